// Another program's windows on a real X server, as the bridge shows, raises and asks about
// its game's windows: a window of this process stands in for the game's.
#include <QApplication>
#include <QWidget>

#include "platform/win32/widgets/ForeignWindow.h"
#include "tests/e2e/XApplication.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <unistd.h>

#include <X11/Xlib.h>

namespace {

// Builds a shown top-level Qt widget with a native child, so both have X window ids, plus a
// separate Xlib connection for asking the server directly.
class ForeignWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY") || !*std::getenv("DISPLAY"))
            GTEST_SKIP() << "needs an X server";
        testsupport::EnsureQtApplication();
        top = std::make_unique<QWidget>();
        child = new QWidget(top.get());
        // Without a native window the child would share its parent's X window, and its winId could
        // not test descendancy.
        child->setAttribute(Qt::WA_NativeWindow);
        top->resize(200, 100);
        top->show();
        // Lets the show reach the server before any test reads the map state.
        QApplication::processEvents();
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
    }
    void TearDown() override
    {
        // SetUp may skip before opening the connection, leaving it null.
        if (display != nullptr)
            XCloseDisplay(display);
        top.reset();
    }
    // The window's map state as the X server has it.
    int MapState(std::uint32_t window)
    {
        XSync(display, False);
        // Zeroed, so a failed query reads as map state 0, which is IsUnmapped.
        XWindowAttributes attributes {};
        XGetWindowAttributes(display, window, &attributes);
        return attributes.map_state;
    }

    std::unique_ptr<QWidget> top;
    QWidget* child = nullptr;
    Display* display = nullptr;
};

TEST_F(ForeignWindow, ItsProcessAndItsChildrenAreKnown)
{
    // winId creates the native window if needed; the ids are cast to the 32-bit form the win32
    // functions take.
    const auto window = static_cast<std::uint32_t>(top->winId());
    const auto inner = static_cast<std::uint32_t>(child->winId());
    EXPECT_EQ(win32::ForeignWindowProcess(window), ::getpid());
    EXPECT_TRUE(win32::IsDescendantWindow(inner, window));
    EXPECT_FALSE(win32::IsDescendantWindow(window, inner));
    // A window is not its own descendant, and id 0 is treated as no parent.
    EXPECT_FALSE(win32::IsDescendantWindow(window, window));
    EXPECT_FALSE(win32::IsDescendantWindow(inner, 0));
}

TEST_F(ForeignWindow, ItIsHiddenShownAndRaised)
{
    const auto window = static_cast<std::uint32_t>(top->winId());
    // Precondition: the shown window is viewable before it is hidden.
    ASSERT_EQ(MapState(window), IsViewable);
    EXPECT_TRUE(win32::ShowForeignWindow(window, false));
    EXPECT_EQ(MapState(window), IsUnmapped);
    EXPECT_TRUE(win32::ShowForeignWindow(window, true));
    EXPECT_EQ(MapState(window), IsViewable);
    EXPECT_TRUE(win32::ActivateForeignWindow(window));
}

TEST_F(ForeignWindow, AnIdThatNamesNoWindowIsAnAnswerNotAFailure)
{
    const std::uint32_t none = 0x7FFFFFF0;
    EXPECT_EQ(win32::ForeignWindowProcess(none), 0);
    EXPECT_FALSE(win32::ShowForeignWindow(none, true));
    EXPECT_FALSE(win32::ActivateForeignWindow(none));
    EXPECT_FALSE(win32::IsDescendantWindow(none, static_cast<std::uint32_t>(top->winId())));
    EXPECT_EQ(win32::ForeignWindowProcess(0), 0);
    // Bad ids must not end the process, so event handling still runs afterwards.
    QApplication::processEvents();  // the program goes on
}

}  // namespace
