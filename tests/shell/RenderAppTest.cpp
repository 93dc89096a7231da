/*
 * Tests CRenderApp's render loop by driving it with a fake clock, a renderer and a waiter that are
 * all injected before Run. The renderer records the clock time and the number of waits so far at
 * each frame. The waiter advances the clock by each wait's 10 ms, plus any stretch, then calls a
 * hook. Test hooks end a run by posting quit, and Run then returns ExitInstance's 7. The cases
 * check 30 ms pacing, frames skipped while the last message's window is minimised, the capped
 * catch-up budget, a quit taken mid-drain, tick wrapping and pre-translation. The last two tests
 * use the real queue or no queue at all.
 */
#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

#include "platform/win32/MessageQueue.h"
#include "platform/win32/Window.h"
#include "shell/RenderApp.h"
#include "tests/support/FakeClock.h"
#include "tests/support/QtTestApp.h"

namespace {

using testsupport::FakeClock;

// Records every message its procedure receives, in order, before the base procedure handles it.
// Tests use this to tell which posted messages were dispatched and which were held back.
class CountingWindow : public win32::CWindow {
public:
    std::vector<UINT> messages;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        messages.push_back(message);
        return CWindow::WindowProc(message, wParam, lParam);
    }
};

// Draws nothing: each frame only logs the fake clock's time and the waiter's count, so pacing can
// be read back after Run.
class FakeRenderer : public IFrameRenderer {
public:
    explicit FakeRenderer(FakeClock& clock) : m_clock(clock) {}
    std::vector<std::uint64_t> frames;       // clock time of each frame
    std::vector<std::size_t> waitsAtFrame;   // waits done before each frame
    std::function<void(std::size_t)> onFrame;  // after frame n (1-based)
    // Set in SetUp to the waiter's counter; while it is null, every entry in waitsAtFrame is 0.
    const std::size_t* waits = nullptr;

    void RenderOneFrame() override
    {
        frames.push_back(m_clock.NowMs());
        waitsAtFrame.push_back(waits ? *waits : 0);
        if (onFrame)
            onFrame(frames.size());
    }
    // Reads the iconic state that the tests set with SetIconic on their windows.
    bool IsMinimised(HWND hWnd) override { return IsIconic(hWnd) != FALSE; }

private:
    FakeClock& m_clock;
};

// Never blocks. Each wait moves the fake clock instead, and the expectation fails any wait the
// loop asks for that is not exactly 10 ms.
class FakeWaiter : public ILoopWaiter {
public:
    explicit FakeWaiter(FakeClock& clock) : m_clock(clock) {}
    std::size_t waits = 0;
    std::uint64_t stretch = 0;       // extra time each wait takes (a stalled thread)
    std::function<void()> onWait;    // after each wait

    void ProcessHostEvents() override {}
    void Wait(DWORD ms) override
    {
        EXPECT_EQ(ms, 10u);
        ++waits;
        // With stretch 60000, one wait moves the clock 60010 ms, so an hour passes in about sixty
        // waits.
        m_clock.Advance(ms + stretch);
        if (onWait)
            onWait();
    }

private:
    FakeClock& m_clock;
};

// ExitInstance's 7 shows that Run ended through it. With skipDispatch set, every message counts as
// pre-translated, so none reaches a window procedure.
class TestApp : public CRenderApp {
public:
    int ExitInstance() override { return 7; }
    bool skipDispatch = false;
    bool PreTranslateMessage(MSG*) override { return skipDispatch; }
};

class RenderLoopTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testsupport::EnsureQtApplication(); }

    void SetUp() override
    {
        ASSERT_TRUE(frame.Create());
        // Lets each frame record how many waits the waiter had done by then.
        renderer.waits = &waiter.waits;
        app.SetClock(&clock);
        app.SetRenderer(&renderer);
        app.SetWaiter(&waiter);
    }

    // Quits once the clock reaches `at`.
    void QuitAt(std::uint64_t at)
    {
        // Checked after every wait. With at = kStart + 10, the first wait brings the clock to
        // 100010 and quit is posted.
        waiter.onWait = [this, at] {
            if (clock.NowMs() >= at)
                PostQuitMessage(0);
        };
    }

    // Frame times are checked as offsets from this start. The queue below reads the same fake
    // clock.
    static constexpr std::uint64_t kStart = 100000;
    FakeClock clock{kStart};
    win32::CMessageQueue queue{clock};
    CountingWindow frame;
    FakeRenderer renderer{clock};
    FakeWaiter waiter{clock};
    TestApp app;
};

TEST_F(RenderLoopTest, FramesAreThirtyMillisecondsApartWithTenMillisecondWaitsBetween)
{
    // Quitting from the tenth frame's hook leaves exactly ten frames. Traced: frame i comes at
    // kStart + 30i after 3i waits, for example frame 1 at 100030 after three 10 ms waits.
    renderer.onFrame = [](std::size_t n) {
        if (n == 10)
            PostQuitMessage(0);
    };
    EXPECT_EQ(app.Run(), 7);
    ASSERT_EQ(renderer.frames.size(), 10u);
    // The first at once (the start's picture), then one per 30 ms.
    for (std::size_t i = 0; i < renderer.frames.size(); ++i) {
        EXPECT_EQ(renderer.frames[i], kStart + 30 * i) << i;
        EXPECT_EQ(renderer.waitsAtFrame[i], 3 * i) << i;
    }
}

TEST_F(RenderLoopTest, NoFrameWhileMinimisedThenAFewFramesCatchUpAfterAnHour)
{
    const std::uint64_t hour = 3600u * 1000u;
    frame.SetIconic(true);
    // Posting to the minimised frame makes it the last message's window, so no frame is drawn
    // until it is restored.
    frame.PostMessage(WM_USER);  // the last message's window is the minimised frame
    waiter.stretch = 60000;      // a minute per pass while nothing is drawn
    std::uint32_t highestBudget = 0;
    waiter.onWait = [&] {
        // Even after the hour without frames, the budget must stay at or below 90 ms, which is
        // three 30 ms frames.
        highestBudget = std::max(highestBudget, app.RenderBudget());
        if (clock.NowMs() >= kStart + hour && frame.IsIconic()) {
            frame.SetIconic(false);
            waiter.stretch = 0;
        }
    };
    renderer.onFrame = [](std::size_t n) {
        if (n == 6)
            PostQuitMessage(0);
    };
    EXPECT_EQ(app.Run(), 7);
    EXPECT_LE(highestBudget, 90u);
    ASSERT_EQ(renderer.frames.size(), 6u);
    const std::uint64_t restored = renderer.frames[0];
    EXPECT_GE(restored, kStart + hour);
    // Three frames back to back (the capped budget), then the normal pace again.
    const std::vector<std::uint64_t> expected{restored, restored, restored, restored + 30, restored + 60, restored + 90};
    EXPECT_EQ(renderer.frames, expected);
    // Equal wait counts at frames 0 and 2 mean the three catch-up frames ran with no wait between
    // them.
    EXPECT_EQ(renderer.waitsAtFrame[0], renderer.waitsAtFrame[2]);
}

TEST_F(RenderLoopTest, QuitTakenMidDrainEndsTheLoopBeforeAnotherFrame)
{
    renderer.onFrame = [&](std::size_t n) {
        if (n != 2)
            return;
        // The first message is dispatched, the quit ends the loop, and the second is never taken;
        // it is the one left counted by PostedCount.
        frame.PostMessage(WM_USER + 1);
        PostQuitMessage(0);
        frame.PostMessage(WM_USER + 2);
        // Without the quit, the 500 ms would give the next pass budget for frames, so two frames
        // prove the quit stopped the loop.
        clock.Advance(500);  // a slow frame: the next pass has budget for more
    };
    EXPECT_EQ(app.Run(), 7);
    EXPECT_EQ(renderer.frames.size(), 2u);
    const auto& got = frame.messages;
    EXPECT_NE(std::find(got.begin(), got.end(), WM_USER + 1), got.end());
    EXPECT_EQ(std::find(got.begin(), got.end(), WM_USER + 2), got.end());
    EXPECT_EQ(queue.PostedCount(), 1u);
}

// One case of which window got the last message. Four frames in 100 ms means frames at 0, 30, 60
// and 90.
struct LastWindowCase {
    const char* name;
    bool secondIconic;      // state of the second window
    int lastTarget;         // 0: no window, 1: the minimised frame, 2: the second window
    bool destroyFrame;      // the frame is destroyed after the messages were taken
    std::size_t frames;     // frames within 100 ms (one due at once, then one per 30 ms)

    friend void PrintTo(const LastWindowCase& c, std::ostream* os) { *os << c.name; }
};

class RenderLoopLastWindowTest : public RenderLoopTest, public ::testing::WithParamInterface<LastWindowCase> {};

TEST_P(RenderLoopLastWindowTest, RendersUnlessTheLastMessagesWindowIsMinimised)
{
    const LastWindowCase& c = GetParam();
    CountingWindow second;
    ASSERT_TRUE(second.Create());
    second.SetIconic(c.secondIconic);
    // The frame is always minimised. The second window's message goes first, and lastTarget
    // decides who receives the last one.
    frame.SetIconic(true);
    second.PostMessage(WM_USER);
    frame.PostMessage(WM_USER);
    if (c.lastTarget == 0)
        PostMessage(nullptr, WM_USER, 0, 0);
    else if (c.lastTarget == 2)
        second.PostMessage(WM_USER);
    bool destroyed = false;
    waiter.onWait = [&] {
        // The frame is destroyed on the first wait. Its messages were already taken, yet frames
        // are drawn, as if the last window were not minimised.
        if (c.destroyFrame && !destroyed) {
            destroyed = true;
            frame.DestroyWindow();
        }
        if (clock.NowMs() >= kStart + 100)
            PostQuitMessage(0);
    };
    EXPECT_EQ(app.Run(), 7);
    EXPECT_EQ(renderer.frames.size(), c.frames);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RenderLoopLastWindowTest,
    ::testing::Values(LastWindowCase{"LastToMinimisedFrame", false, 1, false, 0},
                      LastWindowCase{"LastToShownWindow", false, 2, false, 4},
                      LastWindowCase{"LastToMinimisedSecond", true, 2, false, 0},
                      LastWindowCase{"LastWithoutWindow", false, 0, false, 4},
                      LastWindowCase{"LastWindowDestroyed", false, 1, true, 4}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RenderLoopTest, PacingSurvivesTheTickWrapping)
{
    // Starts 45 ms before 2^32, so a 32-bit tick wraps between frame 1 (2^32 - 15) and frame 2
    // (2^32 + 15). The gaps must still be 30 ms.
    clock.Set((std::uint64_t{1} << 32) - 45);
    renderer.onFrame = [](std::size_t n) {
        if (n == 4)
            PostQuitMessage(0);
    };
    TestApp fresh;  // takes its first tick at the new time
    fresh.SetClock(&clock);
    fresh.SetRenderer(&renderer);
    fresh.SetWaiter(&waiter);
    EXPECT_EQ(fresh.Run(), 7);
    ASSERT_EQ(renderer.frames.size(), 4u);
    for (std::size_t i = 1; i < 4; ++i)
        EXPECT_EQ(renderer.frames[i] - renderer.frames[i - 1], 30u);
}

TEST_F(RenderLoopTest, SlowFramesFollowEachOtherWithoutWaiting)
{
    renderer.onFrame = [&](std::size_t n) {
        // Each frame takes 50 ms, longer than the 30 ms pace, so every pass already has budget and
        // the loop never waits.
        clock.Advance(50);
        if (n == 8)
            PostQuitMessage(0);
    };
    EXPECT_EQ(app.Run(), 7);
    ASSERT_EQ(renderer.frames.size(), 8u);
    // No wait before the first frame, none after: every pass has budget.
    EXPECT_EQ(renderer.waitsAtFrame.front(), 0u);
    EXPECT_EQ(renderer.waitsAtFrame.back(), 0u);
    EXPECT_LE(app.RenderBudget(), 90u);
}

TEST_F(RenderLoopTest, PreTranslationThatHandlesAMessageSkipsItsDispatch)
{
    app.skipDispatch = true;
    frame.PostMessage(WM_USER + 5);
    // The posted message was taken before the first wait, and the skip kept it from the frame's
    // procedure.
    QuitAt(kStart + 10);
    EXPECT_EQ(app.Run(), 7);
    EXPECT_EQ(std::find(frame.messages.begin(), frame.messages.end(), WM_USER + 5), frame.messages.end());
}

// Without an application of its own, a message's window pre-translates it: a window that
// takes the Return key keeps it from its procedure, other messages pass.
TEST_F(RenderLoopTest, TheMessagesWindowPreTranslatesItByDefault)
{
    class ReturnKeyWindow : public CountingWindow {
    public:
        // Claims only Return key-downs, so the 'A' key-down (0x41) still reaches this window's
        // procedure.
        bool PreTranslateMessage(const MSG& msg) override { return msg.message == WM_KEYDOWN && msg.wParam == VK_RETURN; }
    };
    class DefaultApp : public CRenderApp {};
    ReturnKeyWindow room;
    ASSERT_TRUE(room.Create());
    DefaultApp loop;
    loop.SetClock(&clock);
    loop.SetRenderer(&renderer);
    loop.SetWaiter(&waiter);
    room.PostMessage(WM_KEYDOWN, VK_RETURN);
    room.PostMessage(WM_KEYDOWN, 0x41);
    frame.PostMessage(WM_KEYDOWN, VK_RETURN);
    QuitAt(kStart + 10);
    loop.Run();
    EXPECT_EQ(room.messages, (std::vector<UINT>{WM_CREATE, WM_KEYDOWN}));
    // The frame does not claim Return, so its key-down is dispatched.
    EXPECT_EQ(std::count(frame.messages.begin(), frame.messages.end(), WM_KEYDOWN), 1);
}

}  // namespace

namespace {

TEST(RenderLoopOnTheRealQueue, WakesForAWorkersPostsAndEndsOnItsQuit)
{
    testsupport::EnsureQtApplication();
    win32::CMessageQueue queue;
    CountingWindow window;
    ASSERT_TRUE(window.Create());
    TestApp app;  // real clock and the queue's own wait; renders nothing
    // Posts from another thread, so the loop must wake from the queue's own wait to take the
    // message and then the quit.
    std::thread worker([h = window.GetSafeHwnd()] {
        PostMessage(h, WM_USER + 9, 0, 0);
        PostQuitMessage(0);
    });
    EXPECT_EQ(app.Run(), 7);
    worker.join();
    EXPECT_NE(std::find(window.messages.begin(), window.messages.end(), WM_USER + 9), window.messages.end());
}

TEST(RenderLoopWithoutQueue, ReturnsAtOnce)
{
    // No queue exists on this thread here, and Run returns ExitInstance's value without looping.
    ASSERT_EQ(win32::CMessageQueue::Current(), nullptr);
    TestApp app;
    EXPECT_EQ(app.Run(), 7);
}

}  // namespace
