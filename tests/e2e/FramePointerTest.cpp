// The frame's mouse on a real X server, read through the reader's own connection, and a press
// handed to the window manager: a stand-in window manager on the same server is asked to
// move the frame and can take the pointer then, which it cannot while the press is held.
#include "platform/win32/widgets/FramePointer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

// Includes Xlib: after the test framework, whose names Xlib's macros (None, Bool) break.
#include "tests/e2e/PlainWindow.h"

namespace {

using e2etest::AtomOf;
using e2etest::HasDisplay;
using e2etest::PlainWindow;
using e2etest::SetItems;
using win32::FramePointer;

void Shell(const std::string& command)
{
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// What a window manager does of the frame's move: it names itself on the root, says it
// moves windows on request, takes the root's substructure and, asked to move a window,
// tries to take the pointer.
class StandInWindowManager {
public:
    StandInWindowManager()
    {
        m_display = XOpenDisplay(nullptr);
        const Window root = DefaultRootWindow(m_display);
        m_check = XCreateSimpleWindow(m_display, root, 0, 0, 1, 1, 0, 0, 0);
        XSync(m_display, False);
        s_refused = false;
        const XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent* error) {
            if (error->error_code == BadAccess)
                s_refused = true;
            return 0;
        });
        XSelectInput(m_display, root, SubstructureRedirectMask);
        XSync(m_display, False);
        XSetErrorHandler(previous);
        running = !s_refused;  // another window manager runs: the test cannot stand in for it
        if (!running)
            return;
        SetItems(m_display, m_check, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, {static_cast<long>(m_check)});
        SetItems(m_display, root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, {static_cast<long>(m_check)});
        Supports({"_NET_WM_MOVERESIZE"});
        XSync(m_display, False);
    }
    ~StandInWindowManager()
    {
        const Window root = DefaultRootWindow(m_display);
        if (running) {
            XDeleteProperty(m_display, root, AtomOf(m_display, "_NET_SUPPORTING_WM_CHECK"));
            XDeleteProperty(m_display, root, AtomOf(m_display, "_NET_SUPPORTED"));
        }
        if (m_check != 0)
            XDestroyWindow(m_display, m_check);
        XCloseDisplay(m_display);
    }
    void Supports(const std::vector<const char*>& hints)
    {
        std::vector<long> atoms;
        for (const char* hint : hints)
            atoms.push_back(static_cast<long>(AtomOf(m_display, hint)));
        SetItems(m_display, DefaultRootWindow(m_display), "_NET_SUPPORTED", XA_ATOM, atoms);
        XSync(m_display, False);
    }
    // Leaves the way a window manager killed outright does: its check window goes, what it
    // wrote on the root stays.
    void Vanish()
    {
        XDestroyWindow(m_display, m_check);
        XSync(m_display, False);
        m_check = 0;
    }

    struct MoveRequest {
        Window window = 0;
        long data[5] = {};
    };
    // The next _NET_WM_MOVERESIZE sent to the root, waited for up to five seconds.
    bool NextMoveRequest(MoveRequest& request)
    {
        const Atom moveResize = AtomOf(m_display, "_NET_WM_MOVERESIZE");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < deadline) {
            while (XPending(m_display) > 0) {
                XEvent event;
                XNextEvent(m_display, &event);
                if (event.type != ClientMessage || event.xclient.message_type != moveResize)
                    continue;
                request.window = event.xclient.window;
                for (int i = 0; i < 5; ++i)
                    request.data[i] = event.xclient.data.l[i];
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    // Takes the pointer as a window manager does for a move; the grab's result.
    int TakePointer()
    {
        const int result = XGrabPointer(m_display, DefaultRootWindow(m_display), False,
                                        ButtonReleaseMask | PointerMotionMask, GrabModeAsync, GrabModeAsync, None,
                                        None, CurrentTime);
        XSync(m_display, False);
        return result;
    }
    void LetPointerGo()
    {
        XUngrabPointer(m_display, CurrentTime);
        XSync(m_display, False);
    }

    bool running = false;

private:
    static inline bool s_refused = false;
    Display* m_display = nullptr;
    Window m_check = 0;
};

class FramePointerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!HasDisplay())
            GTEST_SKIP() << "needs an X server";
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        window = std::make_unique<PlainWindow>(display);
        std::string error;
        pointer = FramePointer::Open(static_cast<std::uint32_t>(window->window), error);
        ASSERT_NE(pointer, nullptr) << error;
    }
    void TearDown() override
    {
        pointer.reset();
        window.reset();
        if (display != nullptr)
            XCloseDisplay(display);
    }

    static std::string Text(const FramePointer::Event& event)
    {
        const char* kind = event.kind == FramePointer::Kind::Motion  ? "motion"
                           : event.kind == FramePointer::Kind::Press ? "press"
                                                                     : "release";
        std::string text = kind;
        if (event.kind != FramePointer::Kind::Motion)
            text += " " + std::to_string(event.button);
        return text + " at " + std::to_string(event.x) + "," + std::to_string(event.y);
    }
    // The events that came within `ms` milliseconds (motion only when `withMotion`).
    std::vector<std::string> Events(int ms = 500, bool withMotion = true)
    {
        std::vector<std::string> events;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < deadline) {
            FramePointer::Event event;
            while (pointer->Next(event))
                if (withMotion || event.kind != FramePointer::Kind::Motion)
                    events.push_back(Text(event));
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return events;
    }

    Display* display = nullptr;
    std::unique_ptr<PlainWindow> window;
    std::unique_ptr<FramePointer> pointer;
};

TEST_F(FramePointerTest, TellsMotionPressesAndReleasesWithTheirPlaceAndButton)
{
    Shell("xdotool mousemove 20 20");
    Events(200);
    Shell("xdotool mousemove 150 130");
    EXPECT_EQ(Events(), std::vector<std::string>{"motion at 50,30"});
    int x = 0, y = 0;
    ASSERT_TRUE(pointer->Position(x, y));
    EXPECT_EQ(x, 50);
    EXPECT_EQ(y, 30);

    Shell("xdotool click 1 click 3 click 2");
    EXPECT_EQ(Events(), (std::vector<std::string>{"press 1 at 50,30", "release 1 at 50,30", "press 3 at 50,30",
                                                   "release 3 at 50,30", "press 2 at 50,30", "release 2 at 50,30"}));
    // The wheel's notches are buttons 4 (away) and 5.
    Shell("xdotool click 4 click 5");
    EXPECT_EQ(Events(), (std::vector<std::string>{"press 4 at 50,30", "release 4 at 50,30", "press 5 at 50,30",
                                                   "release 5 at 50,30"}));

    // Held, the press keeps the pointer's motion coming outside the window too.
    Shell("xdotool mousedown 1 mousemove 450 330 mouseup 1");
    EXPECT_EQ(Events(), (std::vector<std::string>{"press 1 at 50,30", "motion at 350,230", "release 1 at 350,230"}));
    Shell("xdotool mousemove 500 400");
    EXPECT_TRUE(Events().empty()) << "motion outside the window came";
    EXPECT_TRUE(pointer->Position(x, y));
    EXPECT_EQ(x, 400);
}

TEST_F(FramePointerTest, AWindowWhosePressesAnotherReaderTakesOrThatIsGoneIsRefused)
{
    std::string error;
    EXPECT_EQ(FramePointer::Open(static_cast<std::uint32_t>(window->window), error), nullptr);
    EXPECT_NE(error.find("cannot be had"), std::string::npos) << error;

    const Window gone = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
    XDestroyWindow(display, gone);
    XSync(display, False);
    error.clear();
    EXPECT_EQ(FramePointer::Open(static_cast<std::uint32_t>(gone), error), nullptr);
    EXPECT_EQ(error, "no window " + std::to_string(gone));
}

TEST_F(FramePointerTest, APressHandedOverLetsTheWindowManagerTakeThePointer)
{
    EXPECT_FALSE(pointer->WindowManagerMoves()) << "a window manager runs on the tests' server";
    StandInWindowManager manager;
    if (!manager.running)
        GTEST_SKIP() << "a window manager runs on this display";
    ASSERT_TRUE(pointer->WindowManagerMoves());

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Shell("xdotool mousemove 130 120 mousedown 1");
        ASSERT_EQ(Events(300, false), std::vector<std::string>{"press 1 at 30,20"});
        // While the reader holds the press, the pointer is not the window manager's to take.
        EXPECT_EQ(manager.TakePointer(), AlreadyGrabbed);

        pointer->HandPressToWindowManager(static_cast<std::uint32_t>(window->window));
        StandInWindowManager::MoveRequest request;
        ASSERT_TRUE(manager.NextMoveRequest(request));
        EXPECT_EQ(request.window, window->window);
        // From the press's place on the screen; 8 a move; button 1; 1 an application's own.
        const std::vector<long> data(request.data, request.data + 5);
        EXPECT_EQ(data, (std::vector<long>{130, 120, 8, 1, 1}));
        EXPECT_EQ(manager.TakePointer(), GrabSuccess);

        // The release goes to the window manager's grab, not to the frame.
        Shell("xdotool mouseup 1");
        EXPECT_TRUE(Events(300, false).empty());
        manager.LetPointerGo();

        pointer->CancelWindowManagerMove(static_cast<std::uint32_t>(window->window));
        ASSERT_TRUE(manager.NextMoveRequest(request));
        EXPECT_EQ(request.data[2], 11) << "not the cancel of a move";
    }
}

TEST_F(FramePointerTest, OnlyARunningWindowManagerThatSaysSoMovesWindows)
{
    StandInWindowManager manager;
    if (!manager.running)
        GTEST_SKIP() << "a window manager runs on this display";
    EXPECT_TRUE(pointer->WindowManagerMoves());
    manager.Supports({"_NET_WM_STATE", "_NET_ACTIVE_WINDOW"});
    EXPECT_FALSE(pointer->WindowManagerMoves());
    manager.Supports({"_NET_WM_STATE", "_NET_WM_MOVERESIZE"});
    EXPECT_TRUE(pointer->WindowManagerMoves());
    manager.Vanish();
    EXPECT_FALSE(pointer->WindowManagerMoves()) << "a window manager that is gone";
}

}  // namespace
