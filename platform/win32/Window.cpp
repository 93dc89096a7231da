/*
 * Ties each CWindow object to a handle from the window table and routes the handle-taking calls
 * through it. Create registers the window first and then sends WM_CREATE, undoing the registration
 * when the answer is -1. DestroyWindow sends WM_DESTROY before retiring the handle, so the handler
 * still runs on a live handle. The free functions at the end look the handle up first, so a
 * retired or unknown handle answers FALSE.
 */
#include "platform/win32/Window.h"

#include "platform/win32/MessageQueue.h"
#include "platform/win32/WindowTable.h"

namespace win32 {

CWindow::~CWindow()
{
    if (m_hWnd != nullptr)
        detail::RetireWindow(m_hWnd);
}

bool CWindow::Create()
{
    if (m_hWnd != nullptr)
        return false;
    // Registration comes before WM_CREATE so that the handler can already post, send and set
    // timers on its own handle.
    m_hWnd = detail::RegisterWindow(this);
    if (m_hWnd == nullptr)
        return false;
    if (WindowProc(WM_CREATE, 0, 0) == -1) {
        detail::RetireWindow(m_hWnd);
        m_hWnd = nullptr;
        return false;
    }
    return true;
}

bool CWindow::DestroyWindow()
{
    if (m_hWnd == nullptr)
        return false;
    // Copied before WM_DESTROY runs, so the handle that gets retired is the one the window had
    // when its destruction began.
    const HWND hWnd = m_hWnd;
    WindowProc(WM_DESTROY, 0, 0);
    detail::RetireWindow(hWnd);
    m_hWnd = nullptr;
    return true;
}

BOOL CWindow::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) { return ::PostMessage(m_hWnd, message, wParam, lParam); }

LRESULT CWindow::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) { return ::SendMessage(m_hWnd, message, wParam, lParam); }

UINT_PTR CWindow::SetTimer(UINT_PTR id, UINT elapse, TIMERPROC proc) { return ::SetTimer(m_hWnd, id, elapse, proc); }

BOOL CWindow::KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }

LRESULT CWindow::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) { return DefWindowProc(message, wParam, lParam); }

LRESULT CWindow::DefWindowProc(UINT message, WPARAM, LPARAM)
{
    // WM_CLOSE goes through DestroyWindow, so a derived window that passes WM_CLOSE on to here
    // also receives WM_DESTROY.
    if (message == WM_CLOSE)
        DestroyWindow();
    return 0;
}

bool CWindow::PreTranslateMessage(const MSG&) { return false; }

CWindow* CWindow::FromHandle(HWND hWnd) { return detail::FindWindowObject(hWnd); }

}  // namespace win32

BOOL IsWindow(HWND hWnd) { return win32::detail::FindWindowObject(hWnd) != nullptr ? TRUE : FALSE; }

BOOL IsIconic(HWND hWnd)
{
    win32::CWindow* window = win32::detail::FindWindowObject(hWnd);
    return window != nullptr && window->IsIconic() ? TRUE : FALSE;
}

BOOL DestroyWindow(HWND hWnd)
{
    win32::CWindow* window = win32::detail::FindWindowObject(hWnd);
    return window != nullptr && window->DestroyWindow() ? TRUE : FALSE;
}
