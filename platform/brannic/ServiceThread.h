// Service threads and their locks.
//
// A CServiceThread runs its derived class's hooks on a thread of its own: OnThreadStart once,
// then Run again and again while it answers true and no stop was asked, then OnThreadStop
// once. A thread is never killed: stopping asks it to end and waits a bounded time. A thread
// that outlives that wait goes on to the end of its current hook and then ends by itself.
// The object must not be destroyed while its thread runs: the destructor waits for the
// thread (derived classes whose hooks may block for long call StopThread in theirs, and keep
// state that a late hook still touches alive until then).
#pragma once

#include <memory>
#include <mutex>

#include "platform/win32/WinTypes.h"

namespace Brannic {

// A recursive lock (a thread may take it again while it holds it).
class CThreadLock {
public:
    void Lock() { m_mutex.lock(); }
    void UnLock() { m_mutex.unlock(); }

private:
    std::recursive_mutex m_mutex;
};

// Holds a CThreadLock for its scope; Lock/UnLock may be called in pairs in between.
class CThreadLockHandle {
public:
    explicit CThreadLockHandle(CThreadLock* lock, bool lockNow = true);
    ~CThreadLockHandle();
    CThreadLockHandle(const CThreadLockHandle&) = delete;
    CThreadLockHandle& operator=(const CThreadLockHandle&) = delete;

    void Lock();
    void UnLock();
    int GetLockCount() const { return m_count; }

private:
    CThreadLock* m_lock;
    int m_count = 0;
};

class CServiceThread {
public:
    CServiceThread();
    virtual ~CServiceThread();
    CServiceThread(const CServiceThread&) = delete;
    CServiceThread& operator=(const CServiceThread&) = delete;

    // True from a successful start until the thread has run OnThreadStop.
    virtual bool IsRuning();
    // Starts the thread and waits until OnThreadStart has answered; false when the thread
    // runs already, cannot be made, or OnThreadStart answered false (the thread then ends).
    virtual bool StartThead();
    // Asks the thread to end and waits up to `waitMs` (INFINITE: until it ended). True when
    // the thread is not running on return; false when it outlived the wait.
    virtual bool StopThread(DWORD waitMs = INFINITE);
    // Starts the thread and returns at once; false when it runs already or cannot be made.
    virtual bool StartTheadNoWait();

protected:
    // Hooks, all on the service thread.
    virtual bool OnThreadStart() { return true; }
    virtual bool OnThreadStop() { return true; }
    virtual bool Run() = 0;
    // True once a stop was asked; long Run calls may look at it.
    bool IsStopRequested() const;

public:
    struct State;

private:
    bool Start(bool wait);
    std::shared_ptr<State> m_state;
};

}  // namespace Brannic
