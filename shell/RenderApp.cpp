#include "shell/RenderApp.h"

#include "platform/skarn/Logger.h"
#include "platform/win32/MessageQueue.h"
#include "platform/win32/Window.h"

#include <QAbstractEventDispatcher>
#include <QThread>
#include <QTimer>

namespace {

// The program's waiter: the message queue's wait through the Qt dispatcher.
class CQueueWaiter final : public ILoopWaiter {
public:
    void ProcessHostEvents() override
    {
        if (auto* queue = win32::CMessageQueue::Current())
            queue->ProcessHostEvents();
    }
    void Wait(DWORD ms) override
    {
        if (auto* queue = win32::CMessageQueue::Current())
            queue->Wait(ms);
    }
};

}  // namespace

CRenderApp::CRenderApp() = default;

CRenderApp::~CRenderApp() = default;

bool CRenderApp::PreTranslateMessage(MSG* msg)
{
    // The message's own window is asked first, as MFC's pre-translation asks it.
    win32::CWindow* window = msg != nullptr ? win32::CWindow::FromHandle(msg->hwnd) : nullptr;
    return window != nullptr && window->PreTranslateMessage(*msg);
}

int CRenderApp::Run()
{
    win32::IClock& clock = m_clock != nullptr ? *m_clock : win32::SystemClock();
    CQueueWaiter queueWaiter;
    ILoopWaiter& waiter = m_waiter != nullptr ? *m_waiter : queueWaiter;
    auto tick = [&clock] { return static_cast<std::uint32_t>(clock.NowMs()); };

    if (win32::CMessageQueue::Current() == nullptr) {
        Skarn::Logger::Instance().LogMsg("CRenderApp::Run: no message queue on this thread");
        return ExitInstance();
    }
    if (!m_started) {
        m_lastTick = tick();
        // The first frame is drawn on the first pass: the start's picture does not wait a
        // frame's time.
        m_budget = kFrameMs;
        m_started = true;
    }
    // The frames of nested loops (Qt's loops count their level; this loop is none of
    // them): the timer runs while a nested loop waits, and stops when this one does.
    QTimer nestedFrames;
    nestedFrames.setTimerType(Qt::PreciseTimer);
    nestedFrames.setInterval(static_cast<int>(kFrameMs));
    QObject::connect(&nestedFrames, &QTimer::timeout, [this] {
        if (m_renderer == nullptr || QThread::currentThread()->loopLevel() == 0)
            return;
        auto* queue = win32::CMessageQueue::Current();
        if (queue == nullptr || queue->IsQuitPending())
            return;
        if (!m_renderer->IsMinimised(queue->LastMessageWindow()))
            m_renderer->RenderNestedFrame();
    });
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) {
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, &nestedFrames, [&nestedFrames] {
            const bool nested = QThread::currentThread()->loopLevel() > 0;
            if (nested && !nestedFrames.isActive())
                nestedFrames.start();
            else if (!nested && nestedFrames.isActive())
                nestedFrames.stop();
        });
    }

    bool quit = false;
    while (!quit) {
        // Drain: the toolkit's events (which may run queued messages through the queue's
        // own pump), then every message still waiting. WM_QUIT ends the drain at once.
        waiter.ProcessHostEvents();
        MSG msg;
        while (PeekMessage(&msg, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                quit = true;
                break;
            }
            if (PreTranslateMessage(&msg))
                continue;
            DispatchMessage(&msg);
        }

        const std::uint32_t now = tick();
        m_budget += now - m_lastTick;  // unsigned: a wrapped tick still gives the elapsed time
        m_lastTick = now;
        // After a long stall (minimised, a modal box, a slow frame) only a few frames'
        // worth is caught up, instead of rendering back to back for as long as it lasted.
        if (m_budget > kBudgetCapMs)
            m_budget = kBudgetCapMs;

        if (quit)
            break;
        auto* queue = win32::CMessageQueue::Current();
        const HWND last = queue != nullptr ? queue->LastMessageWindow() : nullptr;
        if (m_renderer != nullptr && m_budget >= kFrameMs && !m_renderer->IsMinimised(last)) {
            m_renderer->RenderOneFrame();
            m_budget -= kFrameMs;
        } else {
            waiter.Wait(kIdleWaitMs);
        }
    }
    return ExitInstance();
}
