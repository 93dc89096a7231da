#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/brannic/ServiceThread.h"

namespace {

// A gate that one thread opens and others wait at.
class Gate {
public:
    void Open()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_open = true;
        m_cv.notify_all();
    }
    void Wait()
    {
        std::unique_lock<std::mutex> guard(m_lock);
        m_cv.wait(guard, [this] { return m_open; });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_cv;
    bool m_open = false;
};

// Records its hooks; Run answers true `runs` times, then false.
class Worker : public Brannic::CServiceThread {
public:
    ~Worker() override { StopThread(INFINITE); }

    int runs = 3;
    bool startAnswer = true;
    Gate* startGate = nullptr;  // OnThreadStart waits here when set
    Gate* runGate = nullptr;    // each Run waits here when set
    bool throwInRun = false;

    std::mutex lock;
    std::vector<std::string> hooks;
    std::thread::id hookThread;
    std::atomic<bool> sawStop{false};
    Gate ended;       // opened by OnThreadStop
    Gate runEntered;  // opened by each Run

    std::vector<std::string> Hooks()
    {
        std::lock_guard<std::mutex> guard(lock);
        return hooks;
    }

protected:
    bool OnThreadStart() override
    {
        Note("start");
        if (startGate)
            startGate->Wait();
        return startAnswer;
    }
    bool Run() override
    {
        Note("run");
        runEntered.Open();
        if (runGate)
            runGate->Wait();
        if (IsStopRequested())
            sawStop = true;
        if (throwInRun)
            throw std::runtime_error("broken");
        return --runs > 0;
    }
    bool OnThreadStop() override
    {
        Note("stop");
        ended.Open();
        return true;
    }

private:
    void Note(const char* what)
    {
        std::lock_guard<std::mutex> guard(lock);
        hooks.emplace_back(what);
        hookThread = std::this_thread::get_id();
    }
};

using Hooks = std::vector<std::string>;

TEST(ServiceThreadTest, RunsStartThenRunWhileTrueThenStopOnItsOwnThread)
{
    Worker w;
    ASSERT_TRUE(w.StartThead());
    w.ended.Wait();
    EXPECT_TRUE(w.StopThread(INFINITE));
    EXPECT_FALSE(w.IsRuning());
    EXPECT_EQ(w.Hooks(), (Hooks{"start", "run", "run", "run", "stop"}));
    EXPECT_NE(w.hookThread, std::this_thread::get_id());
}

TEST(ServiceThreadTest, StartWaitsForTheStartHookAndReportsItsAnswer)
{
    Worker refused;
    refused.startAnswer = false;
    EXPECT_FALSE(refused.StartThead());
    refused.StopThread(INFINITE);
    EXPECT_EQ(refused.Hooks(), (Hooks{"start", "stop"}));
}

TEST(ServiceThreadTest, StartWithoutWaitingReturnsWhileTheStartHookStillRuns)
{
    Gate gate;
    Worker w;
    w.startGate = &gate;
    ASSERT_TRUE(w.StartTheadNoWait());
    EXPECT_TRUE(w.IsRuning());
    EXPECT_FALSE(w.StartTheadNoWait());  // running already
    EXPECT_FALSE(w.StartThead());
    gate.Open();
    EXPECT_TRUE(w.StopThread(INFINITE));
}

TEST(ServiceThreadTest, ABoundedStopThatTimesOutLeavesTheThreadToFinishByItself)
{
    Gate gate;
    Worker w;
    w.runs = 1000;
    w.runGate = &gate;
    ASSERT_TRUE(w.StartThead());
    w.runEntered.Wait();
    EXPECT_FALSE(w.StopThread(20));  // Run is held at the gate
    EXPECT_TRUE(w.IsRuning());
    gate.Open();
    EXPECT_TRUE(w.StopThread(INFINITE));
    EXPECT_TRUE(w.sawStop);
    const Hooks hooks = w.Hooks();
    ASSERT_GE(hooks.size(), 3u);
    EXPECT_EQ(hooks.back(), "stop");
    EXPECT_LT(hooks.size(), 1000u);  // the stop ended the runs early
}

TEST(ServiceThreadTest, CanBeStartedAgainAfterItEnded)
{
    Worker w;
    w.runs = 1;
    ASSERT_TRUE(w.StartThead());
    w.ended.Wait();
    ASSERT_TRUE(w.StopThread(INFINITE));
    w.runs = 1;
    ASSERT_TRUE(w.StartTheadNoWait());
    while (w.IsRuning())
        std::this_thread::yield();
    EXPECT_EQ(w.Hooks(), (Hooks{"start", "run", "stop", "start", "run", "stop"}));
}

TEST(ServiceThreadTest, AnExceptionInRunEndsTheThreadQuietly)
{
    Worker w;
    w.throwInRun = true;
    ASSERT_TRUE(w.StartThead());
    w.ended.Wait();
    ASSERT_TRUE(w.StopThread(INFINITE));
    EXPECT_EQ(w.Hooks(), (Hooks{"start", "run", "stop"}));
}

TEST(ServiceThreadTest, StoppingAThreadThatNeverRanSucceeds)
{
    Worker w;
    EXPECT_FALSE(w.IsRuning());
    EXPECT_TRUE(w.StopThread(0));
}

// Asks its own thread to stop from its start hook, at once, before its owner may have
// learnt which thread it is.
class SelfStopper : public Brannic::CServiceThread {
public:
    ~SelfStopper() override { StopThread(INFINITE); }
    std::atomic<int> stopAnswer{-1};
    Gate ended;

protected:
    bool OnThreadStart() override
    {
        stopAnswer = StopThread(INFINITE) ? 1 : 0;
        return true;
    }
    bool Run() override { return true; }
    bool OnThreadStop() override
    {
        ended.Open();
        return true;
    }
};

TEST(ServiceThreadTest, AHookThatStopsItsOwnThreadDoesNotWaitForItself)
{
    for (int round = 0; round < 200; ++round) {
        SelfStopper s;
        ASSERT_TRUE(s.StartTheadNoWait());
        s.ended.Wait();
        EXPECT_EQ(s.stopAnswer, 0) << "the thread is still running when it asks";
        ASSERT_TRUE(s.StopThread(INFINITE));
    }
}

// Threads come and go all the time (a download is one): one that ended must leave
// nothing mapped behind, neither its stack nor the signal stack it took.
TEST(ServiceThreadTest, ThreadsThatEndedLeaveNoMappingBehind)
{
    // A number of /proc/self/status ("VmSize:" in KiB, "Threads:").
    auto status = [](const char* field) {
        std::ifstream in("/proc/self/status");
        for (std::string line; std::getline(in, line);)
            if (line.rfind(field, 0) == 0)
                return std::stoull(line.substr(std::strlen(field)));
        return 0ull;
    };
    const unsigned long long threadsBefore = status("Threads:");
    auto run = [&](int threads) {
        for (int i = 0; i < threads; ++i) {
            Worker w;
            w.runs = 1;
            ASSERT_TRUE(w.StartThead());
            ASSERT_TRUE(w.StopThread(INFINITE));
            // One thread at a time: a thread that reported its end may still be on its way
            // out, and two alive at once would take two stacks.
            for (int wait = 0; wait < 1000 && status("Threads:") > threadsBefore; ++wait)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    auto mapped = [&] { return status("VmSize:"); };
    // The first threads fill the caches that later ones reuse (thread stacks, allocators).
    run(20);
    const unsigned long long before = mapped();
    constexpr int kThreads = 100;
    run(kThreads);
    const unsigned long long after = mapped();
    // Less than 4 KiB a thread (a page) of growth.
    EXPECT_LT(after, before + kThreads * 4) << kThreads << " threads left " << (after - before) << " KiB mapped";
}

TEST(ThreadLockTest, IsRecursiveAndTheHandleReleasesWhatItTook)
{
    Brannic::CThreadLock lock;
    {
        Brannic::CThreadLockHandle outer(&lock);
        Brannic::CThreadLockHandle inner(&lock);  // same thread: no deadlock
        inner.Lock();
        EXPECT_EQ(inner.GetLockCount(), 2);
        inner.UnLock();
        inner.UnLock();
        inner.UnLock();  // more unlocks than locks are ignored
        EXPECT_EQ(inner.GetLockCount(), 0);
        EXPECT_EQ(outer.GetLockCount(), 1);
    }
    // Released: another thread can take it.
    bool taken = false;
    std::thread([&] {
        Brannic::CThreadLockHandle h(&lock);
        taken = true;
    }).join();
    EXPECT_TRUE(taken);
}

TEST(ThreadLockTest, GuardsSharedCountsAcrossThreads)
{
    Brannic::CThreadLock lock;
    long count = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                Brannic::CThreadLockHandle h(&lock);
                ++count;
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(count, 40000);
}

}  // namespace
