// The lobby's embedded browser: the browser window shown over the main frame where the
// lobby shows the platform's pages, drawn without a frame of its own on a sandy
// background until the page paints.
//
// The frame opens and closes it with the two calls below (GUI thread):
// - ShowWebPage(frame, rect, url): shows the page at `rect` of the frame's client area,
//   making the browser on first use; only http and https addresses are loaded.
// - CloseWebPage(): hides and destroys it (also at the frame's closing).
#pragma once

#include "platform/wke/WebBrowser.h"

class CCustomWebBrowser : public CWebBrowser {
public:
    static constexpr COLORREF kBackground = RGB(0xE6, 0xD0, 0x86);  // 0x0086D0E6

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

// False when the address is refused or the browser cannot be made; the browser is then
// left as it was.
bool ShowWebPage(HWND frame, const RECT& rect, const char* url);
void CloseWebPage();
// The browser while it exists, else null.
CCustomWebBrowser* GetWebPage();
