#include "platform/wke/WebBrowser.h"

#include "platform/skarn/Logger.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/Process.h"

#include <mutex>

namespace wke {

namespace {

std::mutex g_factoryLock;
WebViewFactory& Factory()
{
    static WebViewFactory factory;
    return factory;
}

// The scheme of an address for a log line: the address itself may carry a token.
std::string SchemeOf(std::string_view url)
{
    std::size_t colon = url.find(':');
    if (colon == std::string_view::npos || colon > 16)
        return "(no scheme)";
    return std::string(url.substr(0, colon));
}

}  // namespace

void SetWebViewFactory(WebViewFactory factory)
{
    std::lock_guard guard(g_factoryLock);
    Factory() = std::move(factory);
}

bool HasWebViewFactory()
{
    std::lock_guard guard(g_factoryLock);
    return static_cast<bool>(Factory());
}

bool IsLoadableUrl(std::string_view url)
{
    return win32::IsOpenableUrl(url);
}

}  // namespace wke

CWebBrowser::CWebBrowser() = default;

CWebBrowser::~CWebBrowser()
{
    m_view.reset();
}

bool CWebBrowser::Create(HWND parent, const RECT& rect)
{
    if (IsWindow() || !win32::CWindow::Create())
        return false;
    m_rect = rect;
    wke::WebViewFactory factory;
    {
        std::lock_guard guard(wke::g_factoryLock);
        factory = wke::Factory();
    }
    if (factory)
        m_view = factory(parent);
    if (!m_view)
        return true;
    COLORREF background = 0x00FFFFFF;
    if (SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(&background), 0) != 0)
        m_view->SetBackground(background);
    m_view->SetBounds(rect);
    m_view->SetVisible(false);
    return true;
}

bool CWebBrowser::Navigate(const char* url)
{
    if (!IsWindow())
        return false;
    if (!url || !wke::IsLoadableUrl(url)) {
        Skarn::Logger::Instance().LogFormat("web view: a \"%s:\" address is not loaded", wke::SchemeOf(url ? url : "").c_str());
        return false;
    }
    m_url = url;
    if (m_view)
        m_view->Load(win32::GbkToUtf8(url));
    return true;
}

void CWebBrowser::MoveWindow(const RECT& rect)
{
    m_rect = rect;
    if (m_view)
        m_view->SetBounds(rect);
}

void CWebBrowser::ShowWindow(bool show)
{
    m_visible = show;
    if (m_view)
        m_view->SetVisible(show);
}

LRESULT CWebBrowser::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DESTROY) {
        m_view.reset();
        m_visible = false;
    }
    return win32::CWindow::WindowProc(message, wParam, lParam);
}
