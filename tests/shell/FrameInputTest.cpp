// Input on its way to the GUI: the frame listener's decisions, keys from Qt as keyboard
// scan codes, and typed text as the frame's character messages.
#include "shell/GuiInputRouter.h"
#include "shell/KeyMap.h"
#include "shell/MainFrame.h"
#include "shell/RenderEngine.h"
#include "shell/VideoOptions.h"

#include "platform/skarn/SkarnCore.h"
#include "platform/win32/MessageQueue.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <Qt>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace {

// Everything the GUI's input system was given, as text.
class InputProbe : public Skarn::IInputSink {
public:
    InputProbe() { Skarn::InputSys::Instance().SetSink(this); }
    ~InputProbe() override
    {
        Skarn::InputSys::Instance().SetSink(nullptr);
        Skarn::InputSys::Instance().Reset();
    }
    void OnMouseMove(Skarn::Point p, Skarn::Point d) override
    {
        events.push_back("move " + Num(p.x) + "," + Num(p.y) + " d" + Num(d.x) + "," + Num(d.y));
    }
    void OnMouseWheel(float notches) override { events.push_back("wheel " + Num(notches)); }
    void OnMouseButton(int button, bool down) override
    {
        events.push_back((down ? "down " : "up ") + std::to_string(button));
    }
    void OnKey(int key, bool down) override { events.push_back((down ? "key+ " : "key- ") + std::to_string(key)); }
    void OnChar(unsigned c) override { events.push_back("char " + std::to_string(c)); }

    static std::string Num(float v)
    {
        char text[32];
        std::snprintf(text, sizeof text, "%g", v);
        return text;
    }
    std::vector<std::string> events;
};

// A GUI with a root sheet and one window in its top-left quarter.
class GuiInput : public ::testing::Test {
protected:
    void SetUp() override
    {
        Skarn::setResourceFile("");
        core = Skarn::Initialize(nullptr, nullptr, nullptr, "");
        ASSERT_NE(core, nullptr);
        Skarn::getWindowSys()->SetRootName("Tarnwick");
        Skarn::Window* panel = Skarn::getWindowSys()->GetRootWindow()->AddChild("Logon");
        panel->SetArea({0, 0, 0.5f, 0.5f});
    }
    void TearDown() override { Skarn::UnInitialize(core); }

    CGuiInputRouter MakeRouter(int cursorOverMain = 1)
    {
        CGuiInputRouter::Host host;
        host.cursorOverMainWindow = [cursorOverMain] { return cursorOverMain; };
        host.hitCaption = [] {
            auto* windows = Skarn::getWindowSys();
            return windows->GetWindowAt(Skarn::InputSys::Instance().GetMouseAbsPos(), 0) == windows->GetRootWindow();
        };
        host.debugOutput = [this](const std::string& text) { debug.push_back(text); };
        return CGuiInputRouter(host);
    }

    static MouseSample At(int x, int y, int relX = 0, int relY = 0, int relZ = 0)
    {
        MouseSample m;
        m.absX = x;
        m.absY = y;
        m.relX = relX;
        m.relY = relY;
        m.relZ = relZ;
        m.width = 1000;
        m.height = 500;
        return m;
    }

    Skarn::ISystemCore* core = nullptr;
    InputProbe probe;
    std::vector<std::string> debug;
};

TEST_F(GuiInput, MovesAreFractionsOfTheWindowAndTheWheelTurnsWhereThePointerIs)
{
    CGuiInputRouter router = MakeRouter();
    router.MouseMoved(At(250, 100, 10, -5));
    router.MouseMoved(At(260, 100, 10, 0, 120));   // wheel with motion: the pointer first
    router.MouseMoved(At(260, 100, 0, 0, -240));   // the wheel alone
    const std::vector<std::string> expected{"move 0.25,0.2 d0.01,-0.01", "move 0.26,0.2 d0,0", "wheel 1", "wheel -2"};
    EXPECT_EQ(probe.events, expected);
}

TEST_F(GuiInput, TheEdgesOfTheMouseAreaAreOutside)
{
    const struct {
        int x, y;
        int over;  // window under the screen cursor: 1 main, 0 another, -1 unknown
        bool outside;
    } cases[] = {
        {0, 10, 1, true},      // absolute X 0 counts as outside
        {1, 0, 1, false},      // absolute Y 0 is inside
        {999, 499, 1, false},
        {1000, 10, 1, true},
        {10, 500, 1, true},
        {10, -1, 1, true},
        {500, 250, 0, true},   // another top-level window covers the frame there
        {500, 250, -1, false}, // the cursor could not be read
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + " over " + std::to_string(c.over));
        CGuiInputRouter router = MakeRouter(c.over);
        EXPECT_EQ(router.IsCursorOutsideGui(At(c.x, c.y)), c.outside);
        probe.events.clear();
        router.MouseMoved(At(c.x, c.y));
        router.MousePressed(At(c.x, c.y), 0);
        EXPECT_EQ(probe.events.empty(), c.outside);
    }
}

TEST_F(GuiInput, PressesOnTheBareBackgroundAreNotInjectedNorTheirRelease)
{
    CGuiInputRouter router = MakeRouter();
    router.MouseMoved(At(750, 400));  // over the root sheet only
    probe.events.clear();
    router.MousePressed(At(750, 400), 0);
    router.MouseReleased(At(750, 400), 0);
    EXPECT_TRUE(probe.events.empty());
    EXPECT_FALSE(router.IsPressed());
}

TEST_F(GuiInput, APressLandsWhereItHappenedThoughItsMotionComesLater)
{
    // The device reports a poll's buttons before its motion: a quick move and click.
    CGuiInputRouter router = MakeRouter();
    router.MouseMoved(At(750, 400));  // over the root sheet
    probe.events.clear();
    router.MousePressed(At(100, 100), 0);  // over "Logon"
    router.MouseReleased(At(120, 100), 0);
    router.MouseMoved(At(120, 100, 20, 0));
    const std::vector<std::string> expected{"move 0.1,0.2 d0,0", "down 0", "move 0.12,0.2 d0,0", "up 0",
                                            "move 0.12,0.2 d0.02,0"};
    EXPECT_EQ(probe.events, expected);
}

TEST_F(GuiInput, ButtonsAreMappedAndOnlyTheRightReleaseDropsTheDragItem)
{
    const struct {
        int oisButton;
        int guiButton;
        bool dropsDrag;
    } cases[] = {{0, 0, false}, {1, 2, true}, {2, 1, false}, {3, 0, false}, {7, 0, false}};
    CGuiInputRouter router = MakeRouter();
    router.MouseMoved(At(100, 100));  // over "Logon"
    Skarn::Window* logon = Skarn::getWindowSys()->GetRootWindow()->GetChildAt(0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.oisButton);
        EXPECT_EQ(CGuiInputRouter::MapMouseButton(c.oisButton), c.guiButton);
        Skarn::getWindowSys()->SetDragItem(logon);
        probe.events.clear();
        router.MousePressed(At(100, 100), c.oisButton);
        router.MouseReleased(At(100, 100), c.oisButton);
        const std::vector<std::string> expected{"down " + std::to_string(c.guiButton),
                                                "up " + std::to_string(c.guiButton)};
        EXPECT_EQ(probe.events, expected);
        EXPECT_EQ(Skarn::getWindowSys()->GetDragItem() == nullptr, c.dropsDrag);
    }
}

TEST_F(GuiInput, F3ArmsTheNameProbeForTheNextPressOnly)
{
    CGuiInputRouter router = MakeRouter();
    router.MouseMoved(At(100, 100));
    router.KeyPressed(61);
    router.KeyReleased(61);
    EXPECT_TRUE(router.IsNameProbeArmed());
    router.MousePressed(At(100, 100), 0);
    router.MouseReleased(At(100, 100), 0);
    router.MousePressed(At(100, 100), 0);
    EXPECT_FALSE(router.IsNameProbeArmed());
    // The window's name is the only debug line: presses and releases write none.
    EXPECT_EQ(debug, std::vector<std::string>{"Tarnwick/Logon\n"});
    ASSERT_GE(probe.events.size(), 2u);
    EXPECT_EQ(probe.events[1], "key+ 61");
}

// The frame hears its own left-button messages beside the GUI: presses, releases, a second
// press at the same place soon after as a double click, and moves.
TEST_F(GuiInput, TheFrameHearsItsLeftButtonAsWindowMessages)
{
    CGuiInputRouter::Host host;
    std::vector<std::string> frame;
    host.frameButton = [&frame](UINT message, int x, int y) {
        const char* name = message == WM_LBUTTONDOWN   ? "down"
                           : message == WM_LBUTTONUP   ? "up"
                           : message == WM_LBUTTONDBLCLK ? "double"
                           : message == WM_MOUSEMOVE   ? "move"
                                                       : "?";
        frame.push_back(std::string(name) + " " + std::to_string(x) + "," + std::to_string(y));
    };
    CGuiInputRouter router(host);
    router.MouseMoved(At(10, 20));
    router.MousePressed(At(10, 20), 0);
    router.MouseReleased(At(10, 20), 0);
    router.MousePressed(At(11, 21), 0);  // soon after, within 4 pixels
    router.MouseReleased(At(11, 21), 0);
    router.MousePressed(At(11, 21), 0);  // a third press starts anew
    router.MousePressed(At(300, 21), 1); // the right button is the GUI's only
    router.MousePressed(At(40, 21), 0);  // far from the last: no double click
    const std::vector<std::string> expected{"move 10,20", "down 10,20", "up 10,20", "double 11,21",
                                            "up 11,21",   "down 11,21", "down 40,21"};
    EXPECT_EQ(frame, expected);
}

// Presses that tell when they happened are counted by those times, not by when they are
// handled: frames drawn slowly between two quick clicks do not part them, and two clicks far
// apart handled at once are two clicks.
TEST_F(GuiInput, ADoubleClickIsCountedByThePressesOwnTimes)
{
    CGuiInputRouter::Host host;
    std::vector<std::string> frame;
    host.frameButton = [&frame](UINT message, int, int) {
        if (message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK)
            frame.push_back(message == WM_LBUTTONDOWN ? "down" : "double");
    };
    CGuiInputRouter router(host);
    const auto pressAt = [](std::uint32_t time) {
        MouseSample sample = At(10, 20);
        sample.time = time;
        return sample;
    };
    const struct {
        std::uint32_t first, second;
        const char* expected;
    } cases[] = {
        {1000, 1100, "down double"},
        {1000, 1000 + CGuiInputRouter::kDoubleClickMs, "down double"},
        {1000, 1001 + CGuiInputRouter::kDoubleClickMs, "down down"},
        {0xFFFFFF00u, 0x00000050u, "down double"},  // the server's clock wrapped between them
    };
    for (const auto& c : cases) {
        frame.clear();
        router.MousePressed(pressAt(c.first), 0);
        router.MouseReleased(pressAt(c.first), 0);
        // Handled well after the double-click time.
        std::this_thread::sleep_for(std::chrono::milliseconds(CGuiInputRouter::kDoubleClickMs + 50));
        router.MousePressed(pressAt(c.second), 0);
        router.MouseReleased(pressAt(c.second), 0);
        std::string seen;
        for (const std::string& message : frame)
            seen += (seen.empty() ? "" : " ") + message;
        EXPECT_EQ(seen, c.expected) << c.first << " then " << c.second;
        // A press far away ends what the case left behind.
        router.MousePressed(At(500, 500), 0);
        router.MouseReleased(At(500, 500), 0);
    }
}

// A double click whose first click brings another window under the pointer (a room's screen
// in place of the room list): the second press is not that window's, nor its release. A
// double click on one window reaches it whole, and the next press reaches the new window.
TEST_F(GuiInput, ASecondPressOnAWindowThatAppearedSinceTheFirstIsDropped)
{
    Skarn::Window* root = Skarn::getWindowSys()->GetRootWindow();
    // "Logon" fills the top-left quarter; the screen comes over it.
    Skarn::Window* screen = root->AddChild("Screen");
    screen->SetArea({0, 0, 0.5f, 0.5f});
    screen->Hide();
    CGuiInputRouter router = MakeRouter();
    router.MouseMoved(At(100, 100));
    probe.events.clear();
    router.MousePressed(At(100, 100), 0);
    router.MouseReleased(At(100, 100), 0);
    router.MousePressed(At(101, 100), 0);  // a double click on the same window
    router.MouseReleased(At(101, 100), 0);
    EXPECT_EQ(probe.events, (std::vector<std::string>{"down 0", "up 0", "move 0.101,0.2 d0,0", "down 0", "up 0"}));

    probe.events.clear();
    router.MousePressed(At(100, 100), 0);
    router.MouseReleased(At(100, 100), 0);
    screen->Show();  // the first click brought the screen
    router.MousePressed(At(100, 100), 0);
    EXPECT_FALSE(router.IsPressed());
    router.MouseReleased(At(100, 100), 0);
    router.MousePressed(At(100, 101), 1);  // the right button counts no double click
    router.MouseReleased(At(100, 101), 1);
    EXPECT_EQ(probe.events, (std::vector<std::string>{"move 0.1,0.2 d0,0", "down 0", "up 0", "move 0.1,0.202 d0,0",
                                                      "down 2", "up 2"}));
    // Later presses on the screen are its own.
    probe.events.clear();
    router.MousePressed(At(100, 101), 0);
    router.MouseReleased(At(100, 101), 0);
    EXPECT_EQ(probe.events, (std::vector<std::string>{"down 0", "up 0"}));
}

// A key of the keypad as the frame widget reports it.
constexpr int Keypad(int qtKey) { return qtKey | static_cast<int>(Qt::KeypadModifier); }

TEST(KeyMap, QtKeysBecomeKeyboardScanCodes)
{
    const struct {
        int qtKey;
        std::uint32_t native;
        int ois;
    } cases[] = {
        {Qt::Key_A, 0, 0x1E},        {Qt::Key_Z, 0, 0x2C},       {Qt::Key_0, 0, 0x0B},
        {Qt::Key_1, 0, 0x02},        {Qt::Key_F3, 0, 61},        {Qt::Key_F12, 0, 0x58},
        {Qt::Key_Return, 0, 0x1C},   {Qt::Key_Enter, 0, 0x9C},   {Qt::Key_Backspace, 0, 0x0E},
        {Qt::Key_Escape, 0, 0x01},   {Qt::Key_Up, 0, 0xC8},      {Qt::Key_Delete, 0, 0xD3},
        {Qt::Key_Control, 37, 0x1D}, {Qt::Key_Control, 105, 0x9D}, {Qt::Key_Shift, 62, 0x36},
        {Qt::Key_Exclam, 0, 0x02},   {Qt::Key_Space, 0, 0x39},   {Qt::Key_unknown, 0, 0},
        {Qt::Key_VolumeUp, 0, 0},
        // "*" typed with Shift is the key of "8"; the keypad's keys have codes of their own.
        {Qt::Key_Asterisk, 0, 0x09}, {Keypad(Qt::Key_Asterisk), 0, 0x37},
        {Qt::Key_Plus, 0, 0x0D},     {Keypad(Qt::Key_Plus), 0, 0x4E},
        {Qt::Key_Minus, 0, 0x0C},    {Keypad(Qt::Key_Minus), 0, 0x4A},
        {Qt::Key_Slash, 0, 0x35},    {Keypad(Qt::Key_Slash), 0, 0xB5},
        {Qt::Key_7, 0, 0x08},        {Keypad(Qt::Key_7), 0, 0x47},
        {Keypad(Qt::Key_0), 0, 0x52}, {Keypad(Qt::Key_Period), 0, 0x53},
        {Keypad(Qt::Key_Enter), 0, 0x9C},
        // Num Lock off: the keypad's digits come as movement keys.
        {Keypad(Qt::Key_Home), 0, 0x47}, {Qt::Key_Home, 0, 0xC7},
        {Keypad(Qt::Key_Left), 0, 0x4B}, {Keypad(Qt::Key_Delete), 0, 0x53},
        {Keypad(Qt::Key_NumLock), 0, 0x45},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.qtKey);
        EXPECT_EQ(QtKeyToOisKey(c.qtKey, c.native), c.ois);
    }
}

TEST(VideoOptions, AreReadBackWithFallbacks)
{
    VideoOptions fallback;
    fallback.width = 1024;
    fallback.height = 740;
    const struct {
        std::map<std::string, std::string> options;
        int width, height, depth;
        bool full;
    } cases[] = {
        {{{"Video Mode", "1024 x 740 @ 32-bit colour"}, {"Full Screen", "No"}}, 1024, 740, 32, false},
        {{{"Video Mode", "800 * 600 @ 16-bit colour"}, {"Full Screen", "Yes"}}, 800, 600, 16, true},
        {{{"Video Mode", "1280 x 1024"}}, 1280, 1024, 0, false},
        {{{"Full Screen", "yes"}}, 1024, 740, 0, false},
        {{{"Video Mode", "garbage"}}, 1024, 740, 0, false},
        {{{"Video Mode", "99999999999 x 5"}}, 1024, 740, 0, false},
        {{{"Video Mode", "640 x"}}, 1024, 740, 0, false},
    };
    for (const auto& c : cases) {
        VideoOptions v = ParseVideoOptions(c.options, fallback);
        SCOPED_TRACE(c.options.count("Video Mode") ? c.options.at("Video Mode") : "(none)");
        EXPECT_EQ(v.width, c.width);
        EXPECT_EQ(v.height, c.height);
        EXPECT_EQ(v.depth, c.depth);
        EXPECT_EQ(v.fullScreen, c.full);
    }
    EXPECT_EQ(FormatVideoMode(1024, 740, 32), "1024 x 740 @ 32-bit colour");
}

// The frame's window without a display: its messages still run through the hook.
class FrameMessages : public ::testing::Test {
protected:
    static LRESULT Record(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        seen.push_back({message, wParam});
        return Skarn::OgreWndProc(previous, hWnd, message, wParam, lParam);
    }
    int argc = 1;
    char name[9] = "Tarnwick";
    char* argv[2] = {name, nullptr};
    QCoreApplication core{argc, argv};
    win32::CMessageQueue queue;
    CRenderEngine engine;
    static inline std::vector<std::pair<UINT, WPARAM>> seen;
    static inline Skarn::WNDPROC previous = nullptr;
};

TEST_F(FrameMessages, TypedTextReachesTheGuiAsGbkCharactersThroughTheHook)
{
    CMainFrame::Parts parts;
    parts.engine = &engine;
    CMainFrame frame(parts);
    ASSERT_TRUE(frame.Create("vmplay", {0, 0, 1024, 740}));
    EXPECT_TRUE(frame.Is3DFailed());
    Skarn::ISystemCore* core = Skarn::Initialize(frame.GetSafeHwnd(), nullptr, nullptr, "");
    ASSERT_NE(core, nullptr);
    InputProbe probe;
    seen.clear();
    previous = frame.Subclass(&Record);

    frame.OnFrameText(u"a\u4e2d\u00e9");  // "a", a Chinese character, a pinyin letter
    const std::vector<std::pair<UINT, WPARAM>> expected{
        {Skarn::kMsgChar, 'a'}, {Skarn::kMsgImeChar, 0xD6D0}, {Skarn::kMsgImeChar, 0xA8A6}};
    EXPECT_EQ(seen, expected);
    const std::vector<std::string> chars{"char 97", "char 54992", "char 43174"};
    EXPECT_EQ(probe.events, chars);

    // Messages the GUI does not take still reach the frame's own procedure.
    seen.clear();
    EXPECT_EQ(frame.SendMessage(WM_USER + 99, 1, 2), 0);
    EXPECT_EQ(seen.size(), 1u);
    Skarn::UnInitialize(core);
    frame.DestroyWindow();
}

}  // namespace
