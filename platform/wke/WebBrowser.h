// The service library's browser control: a window that shows web pages inside another
// window (the main frame), with the script bindings of Wke.h on the pages of the platform's
// own origins (SetBindingOrigins).
//
// The window object and its rules live here; the pages are shown by a view that the web
// engine makes (platform/wke/engine, a module that the first browser window loads), so
// that code which only holds a browser window does not link the engine. Without an engine
// the window exists but shows nothing.
//
// Only http and https addresses are loaded: Navigate refuses every other scheme, and the
// engine refuses the same for every navigation a page starts (links, scripts, frames).
#pragma once

#include "platform/win32/Window.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace wke {

// What shows the pages of one browser window. Made by the engine; GUI thread only.
class IWebView {
public:
    virtual ~IWebView() = default;
    // Loads a checked http or https address (UTF-8).
    virtual void Load(const std::string& utf8Url) = 0;
    // Place inside the parent window, in its client coordinates.
    virtual void SetBounds(const RECT& rect) = 0;
    virtual void SetVisible(bool visible) = 0;
    // The colour shown where the page has not painted (yet).
    virtual void SetBackground(COLORREF color) = 0;
};

// Makes the view of a browser window inside `parent` (the frame's window; a window
// without a frame widget gets a view of its own on the desktop). Null when it cannot.
using WebViewFactory = std::function<std::unique_ptr<IWebView>(HWND parent)>;
void SetWebViewFactory(WebViewFactory factory);
bool HasWebViewFactory();

// Before the application object exists: what the web engine needs set by then, without
// loading it. Chromium's sandbox cannot run for the root user: only then is it turned off
// (QTWEBENGINE_DISABLE_SANDBOX), and a line says so on standard error.
void PrepareWebEngine();
// The engine as the program has it: the module `name` (a module name as
// win32::LoadLibraryA takes it), loaded when the first browser window makes its view. A
// module that does not load is logged once, and the windows show nothing. False (and no
// factory) without a GUI application.
bool InstallWebEngineModule(const char* name);

// True for an address the browser may load: http or https, as win32::IsOpenableUrl.
bool IsLoadableUrl(std::string_view url);

// The origin of an http or https address (UTF-8) as "scheme://host:port": scheme and host
// in lower case, the host as the address bar's ACE form (IPv6 in brackets), the port always
// written (80 and 443 by default). Empty for any other address.
std::string OriginOf(std::string_view url);

// The origins whose pages get answers from the bindings: the platform's own, from the
// configuration. Only a page whose current address has one of these origins exactly (the
// scheme and the port count: an https origin does not let the same host's http page in) is
// answered; the list is empty at start, and then no page is. Each entry is an http or https
// address of a scheme, a host and at most a port (and a lone "/"); any other entry is
// logged and left out. Answers how many entries were kept. GUI thread.
std::size_t SetBindingOrigins(const std::vector<std::string>& origins);
// True when the page at `url` (UTF-8) may be answered.
bool IsBindingOrigin(std::string_view url);

}  // namespace wke

class CWebBrowser : public win32::CWindow {
public:
    CWebBrowser();
    ~CWebBrowser() override;

    // Creates the window inside `parent` at `rect` (parent's client coordinates), hidden,
    // and its view. Before the view shows anything the window is sent WM_ERASEBKGND with
    // wParam pointing to a COLORREF: a handler that stores a colour there and answers
    // nonzero sets the colour behind the page. False when the window exists already.
    bool Create(HWND parent, const RECT& rect);

    // Loads the address (GBK). False, with a log line naming only the scheme, for any
    // address that is not http or https; nothing is loaded then.
    bool Navigate(const char* url);
    // The last address Navigate accepted (GBK).
    const std::string& LocationURL() const { return m_url; }

    void MoveWindow(const RECT& rect);
    void ShowWindow(bool show);
    bool IsWindowVisible() const { return m_visible; }
    const RECT& WindowRect() const { return m_rect; }
    // Whether the engine made a view for this window.
    bool HasView() const { return m_view != nullptr; }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    std::unique_ptr<wke::IWebView> m_view;
    std::string m_url;
    RECT m_rect;
    bool m_visible = false;
};
