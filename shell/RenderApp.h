// The application's base with the render-paced message loop: one loop on the GUI thread
// that empties the message queue, then renders at most one frame per pass, paced by a budget
// of elapsed milliseconds (one frame per 30 ms), and otherwise waits briefly.
//
// While a nested loop runs instead (a modal dialog, a menu: Qt runs those), the frame keeps
// its pace there: every 30 ms the renderer is asked for a nested frame, unless the window of
// the last message is minimised.
//
// The renderer, the clock and the waiter are seams: the real 3D engine, GetTickCount and the
// message queue's wait in the program, fakes in tests.
#pragma once

#include <cstdint>

#include "platform/win32/Clock.h"
#include "platform/win32/WinTypes.h"

// What the loop renders.
class IFrameRenderer {
public:
    virtual ~IFrameRenderer() = default;
    // Renders one frame.
    virtual void RenderOneFrame() = 0;
    // Whether the window of the last message taken from the queue is minimised (hWnd may be
    // null: a message without a window counts as not minimised).
    virtual bool IsMinimised(HWND hWnd) = 0;
    // Renders a frame while a nested loop runs: what the frame shows, without taking input.
    virtual void RenderNestedFrame() {}
};

// How the loop waits when it has nothing to render.
class ILoopWaiter {
public:
    virtual ~ILoopWaiter() = default;
    // Handles the host toolkit's pending events (sockets, input, deferred deletes).
    virtual void ProcessHostEvents() = 0;
    // Waits up to `ms` for something to do.
    virtual void Wait(DWORD ms) = 0;
};

class CRenderApp {
public:
    static constexpr std::uint32_t kFrameMs = 30;
    static constexpr std::uint32_t kBudgetCapMs = 90;  // three frames' worth
    static constexpr DWORD kIdleWaitMs = 10;

    CRenderApp();
    virtual ~CRenderApp();
    CRenderApp(const CRenderApp&) = delete;
    CRenderApp& operator=(const CRenderApp&) = delete;

    // Seams; unset ones use the real clock and the message queue's wait, and render nothing.
    void SetRenderer(IFrameRenderer* renderer) { m_renderer = renderer; }
    void SetClock(win32::IClock* clock) { m_clock = clock; }
    void SetWaiter(ILoopWaiter* waiter) { m_waiter = waiter; }

    // Runs until WM_QUIT is taken, then returns ExitInstance's result. Needs the message
    // queue (platform/win32/MessageQueue.h) on this thread.
    virtual int Run();
    // Consulted for every message before it is dispatched; true skips the dispatch. By
    // default the message's window decides (win32::CWindow::PreTranslateMessage).
    virtual bool PreTranslateMessage(MSG* msg);
    virtual int ExitInstance() { return 0; }

    std::uint32_t RenderBudget() const { return m_budget; }

private:
    IFrameRenderer* m_renderer = nullptr;
    win32::IClock* m_clock = nullptr;
    ILoopWaiter* m_waiter = nullptr;
    std::uint32_t m_budget = 0;
    std::uint32_t m_lastTick = 0;
    bool m_started = false;
};
