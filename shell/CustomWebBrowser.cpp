/*
 * Keeps at most one embedded browser in a function-local static: ShowWebPage makes it on first use
 * and moves it on later calls, CloseWebPage destroys it, and GetWebPage lends it out without
 * giving up ownership.
 */
#include "shell/CustomWebBrowser.h"

#include <memory>

namespace {

std::unique_ptr<CCustomWebBrowser>& Browser()
{
    static std::unique_ptr<CCustomWebBrowser> browser;
    return browser;
}

}  // namespace

LRESULT CCustomWebBrowser::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_ERASEBKGND:
        *reinterpret_cast<COLORREF*>(wParam) = kBackground;
        return TRUE;
    case WM_NCPAINT:
        return 0;  // no frame of its own
    default:
        return CWebBrowser::WindowProc(message, wParam, lParam);
    }
}

bool ShowWebPage(HWND frame, const RECT& rect, const char* url)
{
    if (!url || !wke::IsLoadableUrl(url))
        return false;
    auto& browser = Browser();
    if (!browser) {
        // The new browser is stored only after Create succeeds, so a failed creation leaves no
        // half-made window behind.
        auto made = std::make_unique<CCustomWebBrowser>();
        if (!made->Create(frame, rect))
            return false;
        browser = std::move(made);
    } else {
        browser->MoveWindow(rect);
    }
    if (!browser->Navigate(url))
        return false;
    browser->ShowWindow(true);
    return true;
}

void CloseWebPage()
{
    auto& browser = Browser();
    if (!browser)
        return;
    browser->ShowWindow(false);
    // The window is destroyed before the object is released, so the next ShowWebPage builds a
    // fresh browser.
    browser->DestroyWindow();
    browser.reset();
}

CCustomWebBrowser* GetWebPage()
{
    return Browser().get();
}
