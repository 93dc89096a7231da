// Window objects behind handles. A window is a C++ object with a virtual window procedure;
// its handle (HWND) is what other code and other threads hold. A handle is never reused,
// so a handle of a destroyed window is refused instead of reaching another window.
//
// Windows live on the GUI thread: create, destroy and call them there. Other threads only
// post or send messages to their handles (MessageQueue.h). The object model knows nothing of
// widgets; whatever shows a window on screen reports its state (SetIconic) to it.
#pragma once

#include "platform/win32/WinTypes.h"

namespace win32 {

class CWindow {
public:
    CWindow() = default;
    // A window still alive is retired silently: its timers stop and its handle is refused
    // from then on. WM_DESTROY is not sent (the derived part is already gone); call
    // DestroyWindow first to have it handled.
    virtual ~CWindow();
    CWindow(const CWindow&) = delete;
    CWindow& operator=(const CWindow&) = delete;

    // Gives the object its handle and sends it WM_CREATE. False (and no handle) when the
    // window exists already, no message queue lives on this thread, or WM_CREATE answers -1.
    bool Create();
    // Sends WM_DESTROY, stops the window's timers and retires its handle; messages already
    // posted to it are dropped. False when the window does not exist.
    bool DestroyWindow();

    HWND GetSafeHwnd() const { return m_hWnd; }
    bool IsWindow() const { return m_hWnd != nullptr; }

    // The minimised state, kept by whatever shows this window.
    bool IsIconic() const { return m_bIconic; }
    void SetIconic(bool iconic) { m_bIconic = iconic; }

    // The handle-taking calls of MessageQueue.h on this window.
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    UINT_PTR SetTimer(UINT_PTR id, UINT elapse, TIMERPROC proc = nullptr);
    BOOL KillTimer(UINT_PTR id);

    // The window procedure: every message sent or dispatched to this window arrives here.
    // Derived windows handle what they know and pass the rest to the base.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // Default handling: WM_CLOSE destroys the window; everything else answers 0.
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // Consulted by the program's loop before a message taken from the queue for this window
    // is dispatched to it; true keeps it from the window procedure. By default false.
    virtual bool PreTranslateMessage(const MSG& msg);

    // The live window object of a handle, or null. GUI thread only.
    static CWindow* FromHandle(HWND hWnd);

private:
    HWND m_hWnd = nullptr;
    bool m_bIconic = false;
};

}  // namespace win32

// True when the handle names a live window. Any thread.
BOOL IsWindow(HWND hWnd);
// True when the handle names a live, minimised window. GUI thread.
BOOL IsIconic(HWND hWnd);
// CWindow::DestroyWindow on the handle's window. GUI thread.
BOOL DestroyWindow(HWND hWnd);
