#include "platform/brannic/ServiceThread.h"

#include "platform/win32/SignalStack.h"

#include <condition_variable>
#include <system_error>
#include <thread>

namespace Brannic {

CThreadLockHandle::CThreadLockHandle(CThreadLock* lock, bool lockNow) : m_lock(lock)
{
    if (lockNow)
        Lock();
}

CThreadLockHandle::~CThreadLockHandle()
{
    while (m_count > 0)
        UnLock();
}

void CThreadLockHandle::Lock()
{
    m_lock->Lock();
    ++m_count;
}

void CThreadLockHandle::UnLock()
{
    if (m_count <= 0)
        return;
    --m_count;
    m_lock->UnLock();
}

// What the service thread and its owner share; the thread holds it until it has ended.
struct CServiceThread::State {
    std::mutex lock;
    std::condition_variable cv;
    bool running = false;
    bool stop = false;
    bool started = false;  // OnThreadStart has answered
    bool startResult = false;
    std::thread::id thread;  // the service thread, as it recorded itself
};

namespace {

void ThreadMain(std::shared_ptr<CServiceThread::State> state, CServiceThread* self,
                bool (*start)(CServiceThread*), bool (*run)(CServiceThread*), void (*end)(CServiceThread*))
{
    // The crash filter's handler needs a stack of its own on this thread too.
    win32::EnsureSignalStack();
    {
        // Before any hook runs, so that a hook that stops its own thread is known as such.
        std::lock_guard<std::mutex> guard(state->lock);
        state->thread = std::this_thread::get_id();
    }
    bool ok = false;
    try {
        ok = start(self);
    } catch (...) {
        ok = false;
    }
    {
        std::lock_guard<std::mutex> guard(state->lock);
        state->started = true;
        state->startResult = ok;
    }
    state->cv.notify_all();
    if (ok) {
        for (;;) {
            {
                std::lock_guard<std::mutex> guard(state->lock);
                if (state->stop)
                    break;
            }
            bool again = false;
            try {
                again = run(self);
            } catch (...) {
                again = false;
            }
            if (!again)
                break;
        }
    }
    try {
        end(self);
    } catch (...) {
    }
    {
        std::lock_guard<std::mutex> guard(state->lock);
        state->running = false;
    }
    state->cv.notify_all();
}

}  // namespace

CServiceThread::CServiceThread() : m_state(std::make_shared<State>()) {}

CServiceThread::~CServiceThread()
{
    // Derived classes stop their thread in their own destructor; this is the last guard.
    StopThread(INFINITE);
}

bool CServiceThread::IsRuning()
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    return m_state->running;
}

bool CServiceThread::IsStopRequested() const
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    return m_state->stop;
}

bool CServiceThread::Start(bool wait)
{
    std::shared_ptr<State> state = m_state;
    {
        std::lock_guard<std::mutex> guard(state->lock);
        if (state->running)
            return false;
        state->running = true;
        state->stop = false;
        state->started = false;
        state->startResult = false;
        state->thread = std::thread::id();  // set by the new thread itself
    }
    struct Hooks {
        static bool Start(CServiceThread* t) { return t->OnThreadStart(); }
        static bool Run(CServiceThread* t) { return t->Run(); }
        static void End(CServiceThread* t) { t->OnThreadStop(); }
    };
    try {
        std::thread(ThreadMain, state, this, &Hooks::Start, &Hooks::Run, &Hooks::End).detach();
    } catch (const std::system_error&) {
        std::lock_guard<std::mutex> guard(state->lock);
        state->running = false;
        return false;
    }
    if (!wait)
        return true;
    std::unique_lock<std::mutex> guard(state->lock);
    state->cv.wait(guard, [&] { return state->started; });
    return state->startResult;
}

bool CServiceThread::StartThead() { return Start(true); }

bool CServiceThread::StartTheadNoWait() { return Start(false); }

bool CServiceThread::StopThread(DWORD waitMs)
{
    std::shared_ptr<State> state = m_state;
    std::unique_lock<std::mutex> guard(state->lock);
    if (!state->running)
        return true;
    state->stop = true;
    // The thread cannot wait for itself to end.
    if (state->thread == std::this_thread::get_id())
        return false;
    auto ended = [&] { return !state->running; };
    if (waitMs == INFINITE)
        state->cv.wait(guard, ended);
    else
        state->cv.wait_for(guard, std::chrono::milliseconds(waitMs), ended);
    return !state->running;
}

}  // namespace Brannic
