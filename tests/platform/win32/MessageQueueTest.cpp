/*
 * Tests the emulated message queue through its Win32-style calls. It covers the order of posted
 * messages, direct and cross-thread sends, and how WM_QUIT stops draining and pumping. It also
 * checks that posts, window timers and descriptor watches keep running inside nested loops driven
 * by the Qt dispatcher. Messages reach windows either through the test's own
 * PeekMessage/DispatchMessage drain or through the queue's pump on the Qt side, and several tests
 * use both. Worker threads only post or send, and every check of delivery is made on the test
 * thread.
 */
#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <QTimer>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/win32/DescriptorWatch.h"
#include "platform/win32/Tick.h"
#include "tests/platform/win32/QueueFixture.h"

namespace {

using MessageQueueTest = QueueTest;

TEST_F(MessageQueueTest, PostedMessagesArriveInOrderWithPointerWideParameters)
{
    RecordingWindow w;
    ASSERT_TRUE(w.Create());
    int object = 0;
    // All 64 bits carry a varied pattern, so a parameter cut to 32 bits would show in the
    // comparison.
    const WPARAM wide = 0xFEDCBA9876543210ull;
    const LPARAM pointer = reinterpret_cast<LPARAM>(&object);
    ASSERT_TRUE(w.PostMessage(WM_USER + 1, wide, -5));
    ASSERT_TRUE(w.PostMessage(WM_USER + 2, 0, pointer));
    ASSERT_TRUE(PostMessage(nullptr, WM_USER + 3, 1, 1));  // no window: taken, not dispatched
    const auto taken = Drain();
    // The drain returns every message taken, including the windowless one that no procedure saw.
    // The window's log starts with WM_CREATE, so the two posts sit at indices 1 and 2.
    ASSERT_EQ(taken.size(), 3u);
    EXPECT_EQ(taken[2].hwnd, nullptr);
    EXPECT_EQ(taken[2].message, WM_USER + 3u);
    ASSERT_EQ(w.log.size(), 3u);  // WM_CREATE and the two posts
    EXPECT_EQ(w.log[1].message, WM_USER + 1u);
    EXPECT_EQ(w.log[1].wParam, wide);
    EXPECT_EQ(w.log[1].lParam, -5);
    // The address comes back unchanged, so LPARAM is wide enough to carry a pointer.
    EXPECT_EQ(reinterpret_cast<int*>(w.log[2].lParam), &object);
}

TEST_F(MessageQueueTest, SendOnTheGuiThreadCallsTheProcedureAtOnce)
{
    RecordingWindow w;
    w.onMessage = [](UINT, WPARAM wp, LPARAM) -> LRESULT { return static_cast<LRESULT>(wp) * 2; };
    ASSERT_TRUE(w.Create());
    // The procedure doubles 21. Nothing is queued, because a send from the queue's own thread
    // calls the procedure directly.
    EXPECT_EQ(w.SendMessage(WM_USER, 21), 42);
    EXPECT_EQ(queue.PostedCount(), 0u);
}

TEST_F(MessageQueueTest, QuitTakenMidDrainLeavesTheRestQueued)
{
    RecordingWindow w;
    ASSERT_TRUE(w.Create());
    w.PostMessage(WM_USER + 1);
    PostQuitMessage(3);
    w.PostMessage(WM_USER + 2);

    MSG msg;
    // PeekMessage takes messages in post order. After WM_QUIT is taken with its exit code 3, the
    // later post is still counted as queued.
    ASSERT_TRUE(PeekMessage(&msg, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER + 1u);
    ASSERT_TRUE(PeekMessage(&msg, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 3u);
    EXPECT_EQ(queue.PostedCount(), 1u);
}

TEST_F(MessageQueueTest, ThePumpStopsAtQuitAndKeepsItForPeekMessage)
{
    RecordingWindow w;
    ASSERT_TRUE(w.Create());
    w.PostMessage(WM_USER + 1);
    PostQuitMessage(0);
    w.PostMessage(WM_USER + 2);
    // The pump dispatches up to the quit, then stops and leaves the quit pending; PeekMessage, by
    // contrast, takes the quit itself.
    queue.PumpPending();
    EXPECT_EQ(w.Of(WM_USER + 1).size(), 1u);
    EXPECT_TRUE(w.Of(WM_USER + 2).empty());
    EXPECT_TRUE(queue.IsQuitPending());
    queue.PumpPending();  // nothing more while the quit waits
    EXPECT_TRUE(w.Of(WM_USER + 2).empty());
    // Later posts stay queued too, without keeping the descriptor readable (which would
    // spin a modal loop that is open meanwhile).
    w.PostMessage(WM_USER + 3);
    queue.PumpPending();
    // A zero-timeout poll returns 0 when the event descriptor is not readable, which is what must
    // hold while the quit waits.
    pollfd p{queue.EventDescriptor(), POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 0), 0);

    MSG msg;
    // PeekMessage takes the held quit first, then the two posts left behind it, in order.
    ASSERT_TRUE(PeekMessage(&msg, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_FALSE(queue.IsQuitPending());
    ASSERT_TRUE(PeekMessage(&msg, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER + 2u);
    ASSERT_TRUE(PeekMessage(&msg, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER + 3u);
}

TEST_F(MessageQueueTest, LastMessageWindowFollowsBothWaysOfTaking)
{
    RecordingWindow a, b;
    ASSERT_TRUE(a.Create());
    ASSERT_TRUE(b.Create());
    a.PostMessage(WM_USER);
    Drain();
    // LastMessageWindow follows the last message taken, whether the drain or the pump took it. A
    // windowless post sets it back to null.
    EXPECT_EQ(queue.LastMessageWindow(), a.GetSafeHwnd());
    b.PostMessage(WM_USER);
    queue.PumpPending();
    EXPECT_EQ(queue.LastMessageWindow(), b.GetSafeHwnd());
    PostMessage(nullptr, WM_USER, 0, 0);
    Drain();
    EXPECT_EQ(queue.LastMessageWindow(), nullptr);
}

// The program's loop in small: wait through the Qt dispatcher, then drain; until `done` or
// a safety bound.
template <class Done>
bool WaitAndDrainUntil(win32::CMessageQueue& queue, Done done)
{
    // Returns false if done() is still false once GetTickCount64 passes 20000 past the start;
    // otherwise it keeps waiting and draining.
    const std::uint64_t limit = GetTickCount64() + 20000;
    while (!done()) {
        if (GetTickCount64() > limit)
            return false;
        queue.Wait(1000);
        MSG msg;
        while (PeekMessage(&msg, PM_REMOVE))
            DispatchMessage(&msg);
    }
    return true;
}

TEST_F(MessageQueueTest, PostsFromWorkerThreadsArriveOnTheGuiThreadInEachThreadsOrder)
{
    RecordingWindow w;
    ASSERT_TRUE(w.Create());
    // 4 threads × 5000 posts = 20000 messages. The final target is 1 + 20000 because WM_CREATE is
    // logged first, and the pump phase ends just past 10000.
    constexpr int kThreads = 4;
    constexpr int kEach = 5000;
    const HWND h = w.GetSafeHwnd();
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t)
        workers.emplace_back([h, t] {
            for (int i = 0; i < kEach; ++i)
                while (!PostMessage(h, WM_USER, static_cast<WPARAM>(t), i)) {
                }
        });
    // Half through the Qt pump (as inside a modal dialog), half through the loop's drain.
    const bool pumped = testsupport::RunNestedLoopUntil([&] { return w.log.size() > kThreads * kEach / 2; }, 20000);
    const bool drained = WaitAndDrainUntil(queue, [&] { return w.log.size() == 1 + kThreads * kEach; });
    for (auto& worker : workers)
        worker.join();
    ASSERT_TRUE(pumped);
    ASSERT_TRUE(drained);
    std::vector<LPARAM> next(kThreads, 0);
    // next[t] is the index expected next from thread t. Each thread's indices must arrive as 0, 1,
    // 2 and so on while the threads interleave, and every handler must run on the test thread.
    for (const Received& r : w.Of(WM_USER)) {
        EXPECT_EQ(r.thread, std::this_thread::get_id());
        EXPECT_EQ(r.lParam, next[r.wParam]++);
    }
}

TEST_F(MessageQueueTest, SendFromAWorkerWaitsForTheGuiThreadsAnswer)
{
    RecordingWindow w;
    w.onMessage = [](UINT m, WPARAM wp, LPARAM) -> LRESULT { return m == WM_USER ? static_cast<LRESULT>(wp) + 1 : 0; };
    ASSERT_TRUE(w.Create());
    const HWND h = w.GetSafeHwnd();
    std::atomic<LRESULT> answer{-1};
    std::atomic<LRESULT> deadAnswer{-1};
    std::thread worker([&] {
        answer = SendMessage(h, WM_USER, 41, 0);
        // This send's result is expected to be 0. It runs after the first send, so deadAnswer
        // leaving -1 means both of the worker's sends have returned.
        deadAnswer = SendMessage(reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x5555)), WM_USER, 1, 0);
    });
    const bool answered = testsupport::RunNestedLoopUntil([&] { return deadAnswer.load() != -1; }, 20000);
    worker.join();
    ASSERT_TRUE(answered);
    EXPECT_EQ(answer.load(), 42);
    EXPECT_EQ(deadAnswer.load(), 0);
    ASSERT_EQ(w.Of(WM_USER).size(), 1u);
    // The handler ran exactly once, on the test thread, although the send came from the worker.
    EXPECT_EQ(w.Of(WM_USER)[0].thread, std::this_thread::get_id());
}

TEST_F(MessageQueueTest, SentMessagesAreHandledBeforePostedOnes)
{
    RecordingWindow w;
    ASSERT_TRUE(w.Create());
    w.PostMessage(WM_USER + 1);
    const HWND h = w.GetSafeHwnd();
    std::thread worker([h] { SendMessage(h, WM_USER + 2, 0, 0); });
    // Look at the queue until the send has come in: looking handles sent messages.
    const std::uint64_t limit = GetTickCount64() + 20000;
    while (w.Of(WM_USER + 2).empty() && GetTickCount64() < limit) {
        MSG msg;
        PeekMessage(&msg, PM_NOREMOVE);
        std::this_thread::yield();
    }
    worker.join();
    Drain();
    ASSERT_EQ(w.log.size(), 3u);
    // The order is WM_CREATE, then the sent message, then the earlier post: peeking handled the
    // send before the post was dispatched.
    EXPECT_EQ(w.log[1].message, WM_USER + 2u);
    EXPECT_EQ(w.log[2].message, WM_USER + 1u);
}

TEST(MessageQueueShutdown, ASenderBlockedWhenTheQueueEndsGetsZero)
{
    // Builds its own queue instead of the fixture's, so the queue can be destroyed while a send is
    // blocked in it.
    testsupport::EnsureQtApplication();
    testsupport::FakeClock clock;
    auto queue = std::make_unique<win32::CMessageQueue>(clock);
    RecordingWindow w;
    ASSERT_TRUE(w.Create());
    const HWND h = w.GetSafeHwnd();
    std::atomic<LRESULT> answer{-1};
    std::thread worker([&] { answer = SendMessage(h, WM_USER, 0, 0); });
    pollfd p{queue->EventDescriptor(), POLLIN, 0};
    // Waits up to 10000 ms for the event descriptor to become readable, which shows the send has
    // reached the queue, before destroying it.
    ASSERT_EQ(poll(&p, 1, 10000), 1);
    queue.reset();
    worker.join();
    // Destroying the queue releases the blocked sender with 0, and the procedure never runs.
    EXPECT_EQ(answer.load(), 0);
    EXPECT_TRUE(w.Of(WM_USER).empty());
}

// A handler that opens a modal loop: posted messages, window timers and watched descriptors
// must keep running inside it, whether the outer message came through PeekMessage (the
// render loop) or through the Qt pump (another modal loop).
class NestedLoopTest : public QueueTest, public ::testing::WithParamInterface<bool> {};

TEST_P(NestedLoopTest, KeepsMessagesTimersAndDescriptorsRunning)
{
    // true delivers the outer message through the Qt pump; false delivers it through the fixture's
    // drain.
    const bool outerFromPump = GetParam();
    RecordingWindow w;
    ASSERT_TRUE(w.Create());
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    win32::CDescriptorWatch watch(fds[0]);
    bool readable = false;
    watch.SetReadable([&] {
        char c;
        EXPECT_EQ(read(fds[0], &c, 1), 1);
        readable = true;
    });

    bool nestedDone = false;
    w.onMessage = [&](UINT m, WPARAM, LPARAM) -> LRESULT {
        if (m != WM_USER + 1)
            return 0;
        // Sets timer 5 at 20, then moves the fake clock 20 forward so the timer is due without
        // real waiting. Exactly one WM_TIMER is expected afterwards.
        w.SetTimer(5, 20);
        clock.Advance(20);
        w.PostMessage(WM_USER + 2);
        // Joined, so the worker's post is already queued when the nested loop starts.
        std::thread([h = w.GetSafeHwnd()] { PostMessage(h, WM_USER + 3, 0, 0); }).join();
        EXPECT_EQ(write(fds[1], "x", 1), 1);
        nestedDone = testsupport::RunNestedLoopUntil([&] {
            return !w.Of(WM_USER + 2).empty() && !w.Of(WM_USER + 3).empty() && !w.Of(WM_TIMER).empty() && readable;
        });
        return 0;
    };
    w.PostMessage(WM_USER + 1);
    if (outerFromPump)
        testsupport::RunNestedLoopUntil([&] { return !w.Of(WM_USER + 1).empty() && nestedDone; });
    else
        Drain();
    EXPECT_TRUE(nestedDone);
    EXPECT_EQ(w.Of(WM_TIMER).size(), 1u);
    watch.SetReadable(nullptr);
    close(fds[0]);
    close(fds[1]);
}

INSTANTIATE_TEST_SUITE_P(Outer, NestedLoopTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "FromQtPump" : "FromPeekMessage"; });

}  // namespace

// A quit posted while a handler's nested loop runs (a modal box up when the program is told
// to end): the loop ends, loops opened afterwards end at once, and the quit waits for
// PeekMessage; what was posted before it still arrives in order.
TEST_F(MessageQueueTest, AQuitTakenInsideANestedLoopEndsItAndEveryLoopAfter)
{
    RecordingWindow w;
    ASSERT_TRUE(w.Create());
    bool firstEnded = false, secondEnded = false;
    std::chrono::steady_clock::duration firstTook{}, secondTook{};
    w.onMessage = [&](UINT m, WPARAM, LPARAM) -> LRESULT {
        if (m != WM_USER + 1)
            return 0;
        std::thread([h = w.GetSafeHwnd()] {
            PostMessage(h, WM_USER + 2, 0, 0);
            // WM_USER + 2 is posted before the quit, so it is handled inside the first nested loop
            // before the quit ends that loop.
            PostQuitMessage(4);
        }).join();
        auto start = std::chrono::steady_clock::now();
        // Neither loop ends on its own before its bound of 3000. Each must end early because of
        // the quit, as the 2-second checks below require.
        testsupport::RunNestedLoopUntil([] { return false; }, 3000);
        firstTook = std::chrono::steady_clock::now() - start;
        firstEnded = true;
        start = std::chrono::steady_clock::now();
        testsupport::RunNestedLoopUntil([] { return false; }, 3000);
        secondTook = std::chrono::steady_clock::now() - start;
        secondEnded = true;
        return 0;
    };
    w.PostMessage(WM_USER + 1);
    const auto taken = Drain();
    EXPECT_TRUE(firstEnded && secondEnded);
    EXPECT_LT(firstTook, std::chrono::seconds(2)) << "the quit did not end the nested loop";
    EXPECT_LT(secondTook, std::chrono::seconds(2)) << "a loop opened after the quit ran";
    EXPECT_EQ(w.Of(WM_USER + 2).size(), 1u) << "handled inside the nested loop, before the quit";
    // The drain takes only the outer message and the quit; WM_USER + 2 was dispatched inside the
    // nested loop.
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[0].message, WM_USER + 1u);
    EXPECT_EQ(taken[1].message, WM_QUIT);
    EXPECT_EQ(taken[1].wParam, 4u);
    EXPECT_FALSE(queue.IsQuitPending());

    // After this call a nested loop runs until its condition holds again, as the 20 ms single shot
    // below shows.
    testsupport::AllowLoopsAgain();
    bool ran = false;
    QTimer::singleShot(20, [&ran] { ran = true; });
    EXPECT_TRUE(testsupport::RunNestedLoopUntil([&ran] { return ran; }));
}
