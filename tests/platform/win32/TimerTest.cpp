/*
 * Checks window timers against a clock the tests move by hand. A WM_TIMER appears only when the
 * queue is read after the clock reaches the due time, at most one per timer per read, after posted
 * messages, and in due order and then in the order the timers were set. TakeTicks reads the queue
 * once and keeps only each tick's window and id, so each test sets timers, advances the clock,
 * drains and compares. Killing, restarting, destroying the window and call-backs change which
 * ticks are made or where they go.
 */
#include <gtest/gtest.h>

#include "tests/platform/win32/QueueFixture.h"

namespace {

class TimerTest : public QueueTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(a.Create());
        ASSERT_TRUE(b.Create());
    }

    // (window, timer id) of each WM_TIMER taken by one drain.
    std::vector<std::pair<HWND, UINT_PTR>> TakeTicks()
    {
        std::vector<std::pair<HWND, UINT_PTR>> out;
        // Drain returns every message it took, and the messages that are not timer ticks are left
        // out of the result.
        for (const MSG& m : Drain())
            if (m.message == WM_TIMER)
                out.emplace_back(m.hwnd, m.wParam);
        return out;
    }

    RecordingWindow a, b;
};

using Ticks = std::vector<std::pair<HWND, UINT_PTR>>;

TEST_F(TimerTest, FiresWhenDueAndEveryIntervalAfter)
{
    EXPECT_EQ(a.SetTimer(7, 100), 7u);
    clock.Advance(99);
    EXPECT_TRUE(TakeTicks().empty());
    // The timer is due at 100: nothing comes at 99, and the last 1 reaches the due time exactly.
    clock.Advance(1);
    EXPECT_EQ(TakeTicks(), (Ticks{{a.GetSafeHwnd(), 7}}));
    EXPECT_EQ(a.Of(WM_TIMER).size(), 1u);
    clock.Advance(100);
    EXPECT_EQ(TakeTicks().size(), 1u);
}

TEST_F(TimerTest, NeverMoreThanOneWmTimerHoweverLateTheQueueIsRead)
{
    a.SetTimer(1, 100);
    // Even 1050 late, the read yields a single tick, and the next one is due 100 after that tick
    // was made.
    clock.Advance(10 * 100 + 50);  // ten intervals missed
    EXPECT_EQ(TakeTicks().size(), 1u);
    EXPECT_TRUE(TakeTicks().empty());
    // The next one counts from when the last was made.
    clock.Advance(99);
    EXPECT_TRUE(TakeTicks().empty());
    clock.Advance(1);
    EXPECT_EQ(TakeTicks().size(), 1u);
}

TEST_F(TimerTest, SettingARunningTimerAgainRestartsIt)
{
    a.SetTimer(1, 100);
    clock.Advance(60);
    EXPECT_EQ(a.SetTimer(1, 100), 1u);
    clock.Advance(60);  // 120 after the first set, 60 after the restart
    EXPECT_TRUE(TakeTicks().empty());
    clock.Advance(40);
    // The timer was restarted at 60, so it is due at 160.
    EXPECT_EQ(TakeTicks().size(), 1u);
    // A restart also takes the new interval.
    a.SetTimer(1, 500);
    // The restart at 160 with 500 makes it due at 660, so nothing comes at 260.
    clock.Advance(100);
    EXPECT_TRUE(TakeTicks().empty());
    clock.Advance(400);
    EXPECT_EQ(TakeTicks().size(), 1u);
}

TEST_F(TimerTest, DueTimersComeInDueOrderThenSettingOrder)
{
    a.SetTimer(1, 300);
    b.SetTimer(2, 100);
    a.SetTimer(3, 200);
    b.SetTimer(4, 200);  // due with timer 3; set after it
    clock.Advance(300);
    // The due times are 100, 200, 200 and 300, so timer 2 comes first, then 3 before 4 as they
    // were set, then 1.
    const Ticks expected{{b.GetSafeHwnd(), 2}, {a.GetSafeHwnd(), 3}, {b.GetSafeHwnd(), 4}, {a.GetSafeHwnd(), 1}};
    EXPECT_EQ(TakeTicks(), expected);
}

TEST_F(TimerTest, PostedMessagesComeBeforeDueTimers)
{
    a.SetTimer(1, 100);
    clock.Advance(100);
    a.PostMessage(WM_USER);
    // The posted message and the due tick are ready at once, and the posted one is taken first.
    const auto taken = Drain();
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[0].message, WM_USER);
    EXPECT_EQ(taken[1].message, WM_TIMER);
}

TEST_F(TimerTest, KillStopsTheTimerAndAnswersWhetherItRan)
{
    a.SetTimer(1, 100);
    a.SetTimer(2, 100);
    EXPECT_TRUE(a.KillTimer(1));
    EXPECT_FALSE(a.KillTimer(1));
    EXPECT_FALSE(b.KillTimer(2));  // same id on another window is another timer
    clock.Advance(100);
    EXPECT_EQ(TakeTicks(), (Ticks{{a.GetSafeHwnd(), 2}}));
}

TEST_F(TimerTest, KillingADueTimerBeforeTheQueueIsReadDropsItsTick)
{
    a.SetTimer(1, 100);
    clock.Advance(500);
    // The timer is five intervals overdue, yet killing it before the read leaves no tick.
    a.KillTimer(1);
    EXPECT_TRUE(TakeTicks().empty());
}

TEST_F(TimerTest, TimersEndWithTheirWindow)
{
    a.SetTimer(1, 100);
    b.SetTimer(1, 100);
    a.DestroyWindow();
    clock.Advance(100);
    EXPECT_EQ(TakeTicks(), (Ticks{{b.GetSafeHwnd(), 1}}));
}

TEST_F(TimerTest, RefusedSettings)
{
    // A null window is refused with 0, and so is an id of 0.
    EXPECT_EQ(SetTimer(nullptr, 1, 100), 0u);
    EXPECT_EQ(a.SetTimer(0, 100), 0u);
}

TEST_F(TimerTest, ShortIntervalsAreTakenAsTenMilliseconds)
{
    // An interval of 0 acts as 10: nothing comes at 9 and one tick comes at 10.
    a.SetTimer(1, 0);
    clock.Advance(9);
    EXPECT_TRUE(TakeTicks().empty());
    clock.Advance(1);
    EXPECT_EQ(TakeTicks().size(), 1u);
}

TEST_F(TimerTest, LookingWithoutRemovingLeavesTheTimerDue)
{
    a.SetTimer(1, 100);
    clock.Advance(100);
    MSG msg;
    // Looking with PM_NOREMOVE shows the tick twice without using it up, and the drain then takes
    // it once.
    ASSERT_TRUE(PeekMessage(&msg, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_TIMER);
    ASSERT_TRUE(PeekMessage(&msg, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_TIMER);
    EXPECT_EQ(TakeTicks().size(), 1u);
}

int g_procCalls = 0;
UINT_PTR g_procId = 0;
void CountingProc(HWND, UINT, UINT_PTR id, DWORD)
{
    ++g_procCalls;
    g_procId = id;
}

TEST_F(TimerTest, ACallBackTakesTheTickInsteadOfTheWindow)
{
    g_procCalls = 0;
    // The tick is still taken from the queue, but CountingProc gets it with id 9, and a's handler
    // sees no WM_TIMER.
    a.SetTimer(9, 100, &CountingProc);
    clock.Advance(100);
    EXPECT_EQ(TakeTicks().size(), 1u);
    EXPECT_EQ(g_procCalls, 1);
    EXPECT_EQ(g_procId, 9u);
    EXPECT_TRUE(a.Of(WM_TIMER).empty());
}

// Only a call-back given to SetTimer for that window and id is ever called: a WM_TIMER
// posted with any other lParam, or taken before its timer was killed, calls nothing.
TEST_F(TimerTest, OnlyACallBackOfALiveTimerIsCalled)
{
    g_procCalls = 0;
    // The lParam names CountingProc, but a has no timer with that call-back.
    ASSERT_TRUE(a.PostMessage(WM_TIMER, 9, reinterpret_cast<LPARAM>(&CountingProc)));
    Drain();
    EXPECT_EQ(g_procCalls, 0) << "never set as a timer";

    b.SetTimer(9, 100, &CountingProc);
    ASSERT_TRUE(a.PostMessage(WM_TIMER, 9, reinterpret_cast<LPARAM>(&CountingProc)));
    Drain();
    EXPECT_EQ(g_procCalls, 0) << "set for another window";

    a.SetTimer(9, 100, &CountingProc);
    clock.Advance(100);
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, PM_REMOVE));
    ASSERT_EQ(msg.message, WM_TIMER);
    // b's timer 9 was set first, so its tick comes first and reaches the call-back.
    ASSERT_EQ(msg.hwnd, b.GetSafeHwnd());
    DispatchMessage(&msg);
    EXPECT_EQ(g_procCalls, 1);
    ASSERT_TRUE(PeekMessage(&msg, PM_REMOVE));
    ASSERT_EQ(msg.hwnd, a.GetSafeHwnd());
    // The kill comes between taking the tick and dispatching it, so the taken tick calls nothing.
    a.KillTimer(9);
    DispatchMessage(&msg);
    EXPECT_EQ(g_procCalls, 1) << "killed after it was taken";
    EXPECT_TRUE(a.Of(WM_TIMER).empty());
}

TEST_F(TimerTest, AHandlerMayKillOrRestartItsOwnTimer)
{
    int ticks = 0;
    // Timer 1's handler kills it and timer 2's sets it again with 1000, so only timer 2 ticks
    // again, at 100 + 1000.
    a.onMessage = [&](UINT m, WPARAM id, LPARAM) -> LRESULT {
        if (m == WM_TIMER) {
            ++ticks;
            if (id == 1)
                a.KillTimer(1);
            else
                a.SetTimer(2, 1000);
        }
        return 0;
    };
    a.SetTimer(1, 100);
    a.SetTimer(2, 100);
    clock.Advance(100);
    Drain();
    EXPECT_EQ(ticks, 2);
    clock.Advance(999);
    Drain();
    EXPECT_EQ(ticks, 2);
    clock.Advance(1);
    Drain();
    EXPECT_EQ(ticks, 3);
}

}  // namespace

namespace {

TEST_F(TimerTest, ANestedLoopMakesDueTicksWithNothingPosted)
{
    a.SetTimer(1, 10);
    clock.Advance(10);
    // The test drains nothing here, so the nested loop alone must make the due tick and deliver it
    // to a.
    EXPECT_TRUE(testsupport::RunNestedLoopUntil([&] { return !a.Of(WM_TIMER).empty(); }));
    EXPECT_EQ(a.Of(WM_TIMER).size(), 1u);
}

}  // namespace
