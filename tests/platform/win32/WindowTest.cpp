/*
 * Exercises the win32 window layer over the queue fixture. A RecordingWindow is created, receives
 * messages through the fixture's queue and records them. The free functions are checked against
 * live, destroyed and invented handles. Drain runs queued messages, so posts made before a destroy
 * show whether dead targets are skipped. The last test runs without the fixture and expects that
 * with no current queue, creation and posting both fail.
 */
#include <gtest/gtest.h>

#include <set>

#include "tests/platform/win32/QueueFixture.h"

namespace {

using WindowTest = QueueTest;

TEST_F(WindowTest, CreateGivesALiveHandleAndDestroyRetiresIt)
{
    RecordingWindow w;
    ASSERT_TRUE(w.Create());
    const HWND h = w.GetSafeHwnd();
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(IsWindow(h));
    // FromHandle maps a handle back to its object only while the window lives; after the destroy
    // the same lookup gives null and GetSafeHwnd is cleared.
    EXPECT_EQ(win32::CWindow::FromHandle(h), &w);
    ASSERT_EQ(w.Of(WM_CREATE).size(), 1u);

    EXPECT_TRUE(DestroyWindow(h));
    EXPECT_EQ(w.Of(WM_DESTROY).size(), 1u);
    EXPECT_FALSE(IsWindow(h));
    EXPECT_EQ(win32::CWindow::FromHandle(h), nullptr);
    EXPECT_EQ(w.GetSafeHwnd(), nullptr);
    // A second destroy of the same handle fails, so WM_DESTROY is not sent twice.
    EXPECT_FALSE(DestroyWindow(h));
}

TEST_F(WindowTest, HandlesOfDeadWindowsAreRefusedEverywhere)
{
    HWND dead;
    {
        RecordingWindow w;
        ASSERT_TRUE(w.Create());
        dead = w.GetSafeHwnd();
    }  // destroyed without DestroyWindow
    // The window above was destroyed with its object, not through DestroyWindow; its old handle
    // must be refused just like a value that never was a handle.
    const HWND bogus = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x7777));
    for (HWND h : {dead, bogus}) {
        SCOPED_TRACE(reinterpret_cast<std::uintptr_t>(h));
        EXPECT_FALSE(IsWindow(h));
        EXPECT_FALSE(IsIconic(h));
        EXPECT_FALSE(PostMessage(h, WM_USER, 1, 2));
        EXPECT_EQ(SendMessage(h, WM_USER, 1, 2), 0);
        EXPECT_EQ(SetTimer(h, 1, 100), 0u);
        EXPECT_FALSE(DestroyWindow(h));
    }
    // None of the refused posts reached the queue.
    EXPECT_EQ(queue.PostedCount(), 0u);
}

TEST_F(WindowTest, HandlesAreNeverReused)
{
    std::set<HWND> seen;
    for (int i = 0; i < 50; ++i) {
        RecordingWindow w;
        ASSERT_TRUE(w.Create());
        // insert's second member is false on a repeat, so each of the 50 handles must be new even
        // though the previous window is gone by then.
        EXPECT_TRUE(seen.insert(w.GetSafeHwnd()).second);
    }
}

TEST_F(WindowTest, CreateRefusedByTheWindowLeavesNoHandle)
{
    RecordingWindow w;
    // Returning -1 for WM_CREATE refuses the creation, so Create fails and no handle is kept.
    w.onMessage = [](UINT m, WPARAM, LPARAM) -> LRESULT { return m == WM_CREATE ? -1 : 0; };
    EXPECT_FALSE(w.Create());
    EXPECT_EQ(w.GetSafeHwnd(), nullptr);
}

TEST_F(WindowTest, MessagesPostedToAWindowDestroyedMeanwhileAreDropped)
{
    RecordingWindow a, b;
    ASSERT_TRUE(a.Create());
    ASSERT_TRUE(b.Create());
    EXPECT_TRUE(a.PostMessage(WM_USER + 1));
    EXPECT_TRUE(b.PostMessage(WM_USER + 2));
    EXPECT_TRUE(a.PostMessage(WM_USER + 3));
    a.DestroyWindow();
    const auto taken = Drain();
    // Only b's message is delivered; both of a's posts were queued before its destroy and are
    // dropped, not run.
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].message, WM_USER + 2u);
    EXPECT_TRUE(a.Of(WM_USER + 1).empty());
    EXPECT_TRUE(a.Of(WM_USER + 3).empty());
}

TEST_F(WindowTest, CloseDestroysByDefaultUnlessTheWindowHandlesIt)
{
    RecordingWindow plain, keeps;
    // Returning 0 for every message, WM_CLOSE included, replaces the default close handling, so
    // this window stays alive while plain is destroyed.
    keeps.onMessage = [](UINT, WPARAM, LPARAM) -> LRESULT { return 0; };  // handles WM_CLOSE itself
    ASSERT_TRUE(plain.Create());
    ASSERT_TRUE(keeps.Create());
    plain.PostMessage(WM_CLOSE);
    keeps.PostMessage(WM_CLOSE);
    Drain();
    EXPECT_FALSE(plain.IsWindow());
    EXPECT_EQ(plain.Of(WM_DESTROY).size(), 1u);
    EXPECT_TRUE(keeps.IsWindow());
}

TEST_F(WindowTest, IconicStateIsReadThroughTheHandle)
{
    RecordingWindow w;
    ASSERT_TRUE(w.Create());
    EXPECT_FALSE(IsIconic(w.GetSafeHwnd()));
    w.SetIconic(true);
    EXPECT_TRUE(IsIconic(w.GetSafeHwnd()));
    // A null handle reads as not iconic rather than failing.
    EXPECT_FALSE(IsIconic(nullptr));
}

TEST(WindowWithoutQueue, CreateFailsAndPostIsRefused)
{
    testsupport::EnsureQtApplication();
    // This test has no fixture, so no queue exists for the thread.
    ASSERT_EQ(win32::CMessageQueue::Current(), nullptr);
    RecordingWindow w;
    EXPECT_FALSE(w.Create());
    EXPECT_FALSE(PostMessage(nullptr, WM_USER, 0, 0));
    MSG msg;
    EXPECT_FALSE(PeekMessage(&msg, PM_REMOVE));
}

}  // namespace
