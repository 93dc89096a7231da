// The GUI thread's message queue, window timers and the calls of the Windows API on them.
//
// One CMessageQueue is made on the GUI thread after the QCoreApplication and lives until the
// loop has ended; the free functions below act on it. It is driven through Qt's event
// dispatcher: a socket notifier on its eventfd handles posted and sent messages, and one Qt
// timer fires for the next due window timer, so a nested Qt loop (a modal dialog) keeps
// messages and timers running. The render loop drains the queue itself with PeekMessage.
//
// Order: messages sent from other threads are handled first (inside PeekMessage and the Qt
// pump), then posted messages in posting order; WM_TIMER is made only when no posted message
// waits, for the due timer that was due first. A timer's WM_TIMER is made when it is due, at
// most one at a time; its next due time is counted from then.
//
// WM_QUIT (PostQuitMessage, or posted) is taken by PeekMessage like any message. When the Qt
// pump takes it, it stops pumping and keeps the quit pending: the next PeekMessage returns it
// before anything else, and the pump handles nothing more until then. Taken inside a nested
// Qt loop (a modal dialog, a menu), it ends every running Qt loop, and every loop started
// afterwards returns at once (QCoreApplication::exit): the program is ending, and the
// top-level loop takes the quit with PeekMessage.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/win32/Clock.h"
#include "platform/win32/WinTypes.h"

namespace win32 {

class CMessageQueue {
public:
    // Binds the queue to the calling thread (the GUI thread). A QCoreApplication must exist.
    // Only one queue exists at a time; timers read `clock`, which must outlive the queue.
    explicit CMessageQueue(IClock& clock = SystemClock());
    // Messages still queued are dropped; threads blocked in SendMessage get 0.
    ~CMessageQueue();
    CMessageQueue(const CMessageQueue&) = delete;
    CMessageQueue& operator=(const CMessageQueue&) = delete;

    // The queue in place, or null.
    static CMessageQueue* Current();
    bool IsGuiThread() const;

    // Handles what is pending now: sent messages, the posted messages present at the call,
    // then due timers. Stops at WM_QUIT. This is what the Qt pump runs.
    void PumpPending();
    // Lets Qt handle its pending events (sockets, widgets, deferred deletes) without waiting.
    void ProcessHostEvents();
    // Waits until a message arrives, a Qt event (socket, X, Qt timer) is handled, a window
    // timer is due, or `ms` pass; Qt events are handled meanwhile.
    void Wait(DWORD ms);

    // A taken WM_QUIT is waiting for PeekMessage.
    bool IsQuitPending() const;
    // The window of the last message taken from the queue by PeekMessage or the Qt pump
    // (null for a message without a window).
    HWND LastMessageWindow() const;
    // Posted messages waiting (sent messages not counted).
    std::size_t PostedCount() const;
    // The queue's eventfd: readable while something was posted and not yet noticed.
    int EventDescriptor() const;

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

}  // namespace win32

// Any thread. Queues the message for the handle's window, or as a message without a window
// when hWnd is null. FALSE when the handle names no live window or no queue exists.
BOOL PostMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
// On the GUI thread: calls the window procedure directly. On another thread: queues the
// message and waits until the GUI thread has handled it (so a thread that the GUI thread
// waits for must post, never send). 0 for a handle naming no window, or when the queue
// ends before the message was handled.
LRESULT SendMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
// Posts WM_QUIT with the exit code as wParam. Any thread.
void PostQuitMessage(int exitCode);
// GUI thread. Takes the next message (PM_REMOVE) or looks at it (PM_NOREMOVE); sent messages
// are handled inside. FALSE when nothing waits.
BOOL PeekMessage(MSG* msg, UINT removeMsg);
// GUI thread. Hands the message to its window's procedure (or the timer call-back of a
// WM_TIMER made for one); 0 when the window is gone or there is none. A WM_TIMER with an
// lParam that is not the call-back of that window's live timer of that id calls nothing.
LRESULT DispatchMessage(const MSG* msg);
// GUI thread. Starts the window's timer `id` (nonzero), or restarts it with the new interval
// when it runs; intervals below 10 ms are taken as 10 ms. Returns id, or 0 when refused.
UINT_PTR SetTimer(HWND hWnd, UINT_PTR id, UINT elapse, TIMERPROC proc = nullptr);
// GUI thread. Stops the timer; FALSE when it was not running.
BOOL KillTimer(HWND hWnd, UINT_PTR id);

inline BOOL PostMessageA(HWND h, UINT m, WPARAM w, LPARAM l) { return PostMessage(h, m, w, l); }
inline LRESULT SendMessageA(HWND h, UINT m, WPARAM w, LPARAM l) { return SendMessage(h, m, w, l); }
