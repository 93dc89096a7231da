// The frames of other running lobbies as the desktop lists them: top-level windows of the
// program's class in a frame's role, made by another process.
#include <QApplication>
#include <QPoint>

#include "platform/win32/widgets/FrameWidget.h"
#include "tests/e2e/XApplication.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xutil.h>

// Includes Xlib: after the test framework, whose names Xlib's macros (None, Bool) break.
#include "tests/e2e/PlainWindow.h"

namespace {

using e2etest::AtomOf;
using e2etest::PlainWindow;
using e2etest::SetItems;

// A top-level window as the program makes its frame: its class, role and maker.
class OtherFrames : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!e2etest::HasDisplay())
            GTEST_SKIP() << "needs an X server";
        testsupport::EnsureQtApplication();
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
    }
    void TearDown() override
    {
        windows.clear();
        if (display != nullptr)
            XCloseDisplay(display);
    }
    void Make(int x, int y, const char* className, const char* role, long pid, bool map = true)
    {
        windows.push_back(std::make_unique<PlainWindow>(display, x, y, false));
        const Window window = windows.back()->window;
        XClassHint hint{};
        std::string name = "tarnwick", klass = className;
        hint.res_name = name.data();
        hint.res_class = klass.data();
        XSetClassHint(display, window, &hint);
        if (role != nullptr)
            XChangeProperty(display, window, AtomOf(display, "WM_WINDOW_ROLE"), XA_STRING, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(role), static_cast<int>(std::string(role).size()));
        SetItems(display, window, "_NET_WM_PID", XA_CARDINAL, {pid});
        if (map)
            XMapWindow(display, window);
        XSync(display, False);
    }

    Display* display = nullptr;
    std::vector<std::unique_ptr<PlainWindow>> windows;
};

TEST_F(OtherFrames, AreTheFramesOfOtherProcessesOfTheClass)
{
    const long other = static_cast<long>(getpid()) + 1;
    Make(40, 50, "lobbyclass", win32::kFrameWindowRole, other);
    Make(60, 70, "lobbyclass", "dialog", other);                       // a dialog of that lobby
    Make(80, 90, "lobbyclass", nullptr, other);                        // no role
    Make(100, 110, "another", win32::kFrameWindowRole, other);         // another program
    Make(120, 130, "lobbyclass", win32::kFrameWindowRole, getpid());   // this process's own
    Make(140, 150, "lobbyclass", win32::kFrameWindowRole, other, false);  // not shown
    Make(160, 170, "lobbyclass", win32::kFrameWindowRole, other);
    const std::vector<QPoint> places = win32::OtherFramePlaces("lobbyclass");
    EXPECT_EQ(places, (std::vector<QPoint>{QPoint(40, 50), QPoint(160, 170)}));

    windows.front().reset();  // the first lobby closed
    windows.erase(windows.begin());
    EXPECT_EQ(win32::OtherFramePlaces("lobbyclass"), std::vector<QPoint>{QPoint(160, 170)});
}

}  // namespace
