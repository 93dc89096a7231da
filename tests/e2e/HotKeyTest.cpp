// The boss key's global hot key on a real X server: the configured chord reaches the
// frame's window as WM_HOTKEY, and a chord another client holds is refused.
#include <QApplication>

#include "platform/win32/MessageQueue.h"
#include "platform/win32/Window.h"
#include "platform/win32/widgets/HotKeys.h"
#include "tests/e2e/XApplication.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <vector>

#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace {

class HotKeyWindow : public win32::CWindow {
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_HOTKEY)
            hotKeys.push_back({wParam, lParam});
        return CWindow::WindowProc(message, wParam, lParam);
    }
    std::vector<std::pair<WPARAM, LPARAM>> hotKeys;
};

class GlobalHotKey : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY") || !*std::getenv("DISPLAY"))
            GTEST_SKIP() << "needs an X server";
        testsupport::EnsureQtApplication();
        queue = std::make_unique<win32::CMessageQueue>();
        ASSERT_TRUE(window.Create());
    }
    void TearDown() override
    {
        if (window.IsWindow())
            window.DestroyWindow();
        queue.reset();
    }
    // Handles messages until a hot key arrived or five seconds passed (a wait ends early
    // whenever any event is handled, so it is the clock that counts, not the waits).
    void PumpForHotKey()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (window.hotKeys.empty() && std::chrono::steady_clock::now() < deadline) {
            queue->Wait(10);
            MSG msg;
            while (PeekMessage(&msg, PM_REMOVE))
                DispatchMessage(&msg);
        }
    }

    std::unique_ptr<win32::CMessageQueue> queue;
    HotKeyWindow window;
};

TEST_F(GlobalHotKey, TheChordReachesTheWindowAsWmHotKey)
{
    ASSERT_TRUE(RegisterHotKey(window.GetSafeHwnd(), 256, win32::MOD_CONTROL, 0x7B));  // Ctrl+F12
    ASSERT_EQ(std::system("xdotool key ctrl+F12"), 0);
    PumpForHotKey();
    ASSERT_EQ(window.hotKeys.size(), 1u);
    EXPECT_EQ(window.hotKeys[0].first, 256u);
    EXPECT_EQ(window.hotKeys[0].second, static_cast<LPARAM>(win32::MOD_CONTROL | (0x7B << 16)));

    // The same key without the modifier is not the chord.
    window.hotKeys.clear();
    ASSERT_EQ(std::system("xdotool key F12"), 0);
    for (int i = 0; i < 30; ++i)
        queue->Wait(10);
    MSG msg;
    while (PeekMessage(&msg, PM_REMOVE))
        DispatchMessage(&msg);
    EXPECT_TRUE(window.hotKeys.empty());
    EXPECT_TRUE(UnregisterHotKey(window.GetSafeHwnd(), 256));
    EXPECT_FALSE(UnregisterHotKey(window.GetSafeHwnd(), 256));
}

TEST_F(GlobalHotKey, AChordHeldByAnotherClientIsRefused)
{
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    Window root = DefaultRootWindow(other);
    int keycode = XKeysymToKeycode(other, XK_F11);
    XGrabKey(other, keycode, ControlMask | Mod1Mask, root, False, GrabModeAsync, GrabModeAsync);
    XSync(other, False);
    EXPECT_FALSE(RegisterHotKey(window.GetSafeHwnd(), 300, win32::MOD_CONTROL | win32::MOD_ALT, 0x7A));
    XCloseDisplay(other);
    // Once released, the chord can be had.
    EXPECT_TRUE(RegisterHotKey(window.GetSafeHwnd(), 300, win32::MOD_CONTROL | win32::MOD_ALT, 0x7A));
    EXPECT_TRUE(UnregisterHotKey(window.GetSafeHwnd(), 300));
    EXPECT_FALSE(RegisterHotKey(nullptr, 301, win32::MOD_CONTROL, 0x7A));  // no window
    EXPECT_FALSE(RegisterHotKey(window.GetSafeHwnd(), 302, win32::MOD_CONTROL, 0xFF));  // no such key
}

}  // namespace
