// The GUI library's core without a 3D engine: start and stop, the frame-window hook, the
// window tree on CEGUI, drawing through our renderer, images and the regular-expression
// match.
#include "platform/skarn/GuiRenderer.h"
#include "platform/skarn/SkarnCore.h"
#include "tests/support/GuiFixture.h"
#include "tests/support/PngBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// StringMatch searches the text with a regular expression: a match anywhere counts unless anchors
// fix it, and a malformed pattern or a null text or pattern gives false rather than an error.
TEST(StringMatch, FollowsThePatternAndRefusesMalformedOnes)
{
    const char* idLeap18 =
        "^[1-9][0-9]{5}19[0-9]{2}((01|03|05|07|08|10|12)(0[1-9]|[1-2][0-9]|3[0-1])|(04|06|09|11)(0[1-9]|[1-2][0-9]|30)"
        "|02(0[1-9]|[1-2][0-9]))[0-9]{3}[0-9Xx]$";
    // idLeap18 allows days 01 to 29 for month 02, so 29 February matches and 30 does not; the
    // 16-character text is too short for the fixed digit count.
    const struct {
        const char* text;
        const char* pattern;
        bool match;
    } cases[] = {
        {"11010519880229123X", idLeap18, true},
        {"11010519880230123X", idLeap18, false},   // no 30 February
        {"11010520080229123X", idLeap18, false},   // only 19xx years
        {"1101051988022912", idLeap18, false},
        {"x11010519880229123X", idLeap18, false},  // anchors hold
        {"abc123", "[0-9]+", true},                // no anchors: found inside
        {"abc", "(", false},                       // malformed pattern
        {"", "^$", true},
        {nullptr, "a", false},
        {"a", nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text ? c.text : "(null)") + " / " + (c.pattern ? c.pattern : "(null)"));
        EXPECT_EQ(Skarn::StringMatch(c.text, c.pattern), c.match);
    }
}

// A core without a look (no resource file): plain windows only.
class SkarnCore : public ::testing::Test {
protected:
    // An empty resource file gives a core without a look, and Initialize gets null engine
    // pointers; every test then has a running core.
    void SetUp() override
    {
        Skarn::setResourceFile("");
        core = Skarn::Initialize(nullptr, nullptr, nullptr, "");
        ASSERT_NE(core, nullptr);
    }
    void TearDown() override
    {
        // A test that stops the core itself sets core to null, so TearDown stops it only once.
        if (core)
            Skarn::UnInitialize(core);
    }
    Skarn::ISystemCore* core = nullptr;
};

TEST_F(SkarnCore, StartsOnceAndStopsCleanly)
{
    EXPECT_EQ(Skarn::GetSystemCore(), core);
    // A second Initialize while a core runs returns null and leaves the first core in place.
    EXPECT_EQ(Skarn::Initialize(nullptr, nullptr, nullptr, ""), nullptr);  // one core at a time

    Skarn::getWindowSys()->SetRootName("Tarnwick");
    Skarn::Window* root = Skarn::getWindowSys()->GetRootWindow();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetName(), "Tarnwick");
    ASSERT_NE(Skarn::CreateImage("RotatePlate:myface"), nullptr);
    Skarn::InputSys::Instance().InjectMouseMove(0.5f, 0.5f, 0, 0);
    Skarn::getTimerSys()->Update(0.25f);
    EXPECT_NE(Skarn::CScriptManager::Instance().GetLuaState(), nullptr);

    // Stopping must clear every state checked below: root window, named images, frame count, mouse
    // position and the Lua state; the later Initialize in this same process depends on that.
    Skarn::UnInitialize(core);
    core = nullptr;
    EXPECT_EQ(Skarn::GetSystemCore(), nullptr);
    EXPECT_EQ(Skarn::getWindowSys()->GetRootWindow(), nullptr);
    EXPECT_EQ(Skarn::String2Image("RotatePlate:myface"), nullptr);
    EXPECT_EQ(Skarn::getTimerSys()->GetFrameCount(), 0u);
    EXPECT_FLOAT_EQ(Skarn::InputSys::Instance().GetMouseAbsPos().x, 0);
    EXPECT_EQ(Skarn::CScriptManager::Instance().GetLuaState(), nullptr);
    core = Skarn::Initialize(nullptr, nullptr, nullptr, "");  // and can start again
    EXPECT_NE(core, nullptr);
}

std::vector<std::pair<UINT, WPARAM>> g_seen;
// Previous is passed to the hook as the earlier window procedure: it records each message it gets
// and answers lParam * 2, so the returned value shows it was called and with which lParam.
LRESULT Previous(HWND, UINT message, WPARAM wParam, LPARAM lParam)
{
    g_seen.push_back({message, wParam});
    return lParam * 2;
}

// CharProbe keeps the characters the input system hands on and ignores all other input.
class CharProbe : public Skarn::IInputSink {
public:
    void OnMouseMove(Skarn::Point, Skarn::Point) override {}
    void OnMouseWheel(float) override {}
    void OnMouseButton(int, bool) override {}
    void OnKey(int, bool) override {}
    void OnChar(unsigned c) override { chars.push_back(c); }
    std::vector<unsigned> chars;
};

TEST(SkarnHook, SeesEveryMessageAndAnswersWithThePreviousProcedure)
{
    CharProbe probe;
    Skarn::InputSys::Instance().SetSink(&probe);
    g_seen.clear();
    // Before the core is up, characters pass by untouched.
    EXPECT_EQ(Skarn::OgreWndProc(&Previous, nullptr, Skarn::kMsgChar, 'x', 4), 8);
    EXPECT_TRUE(probe.chars.empty());

    Skarn::setResourceFile("");
    Skarn::ISystemCore* core = Skarn::Initialize(nullptr, nullptr, nullptr, "");
    ASSERT_NE(core, nullptr);
    // With the core up, 0x141 reaches the sink as 0x41, its low byte only, and the message still
    // goes on to Previous, which answers 1 * 2.
    EXPECT_EQ(Skarn::OgreWndProc(&Previous, nullptr, Skarn::kMsgChar, 0x141, 1), 2);  // one byte only
    // An IME character reaches the sink whole as 0xD6D0, and Previous answers 0 * 2.
    EXPECT_EQ(Skarn::OgreWndProc(&Previous, nullptr, Skarn::kMsgImeChar, 0xD6D0, 0), 0);
    EXPECT_EQ(Skarn::OgreWndProc(&Previous, nullptr, WM_USER, 5, 21), 42);
    // With no earlier procedure the hook answers 0. g_seen then holds four messages, so every call
    // that had Previous reached it.
    EXPECT_EQ(Skarn::OgreWndProc(nullptr, nullptr, WM_USER, 5, 21), 0);
    EXPECT_EQ(probe.chars, (std::vector<unsigned>{0x41, 0xD6D0}));
    EXPECT_EQ(g_seen.size(), 4u);
    // The sink is cleared before probe goes out of scope, so the singleton is left with no pointer
    // to it.
    Skarn::InputSys::Instance().SetSink(nullptr);
    Skarn::UnInitialize(core);
}

TEST_F(SkarnCore, WindowsAreFoundTopmostFirstAndNamedFromTheRoot)
{
    auto* windows = Skarn::getWindowSys();
    windows->SetRootName("Tarnwick");
    Skarn::Window* root = windows->GetRootWindow();
    Skarn::Window* left = root->AddChild("Left");
    // Areas are left, top, right, bottom as fractions of the parent: Left is the left half of the
    // root, so Ok spans 0.25 to 0.5 across and 0.5 to 1 down in display fractions.
    left->SetArea({0, 0, 0.5f, 1});
    Skarn::Window* button = left->AddChild("Ok");
    button->SetArea({0.5f, 0.5f, 1, 1});  // the bottom-right quarter of "Left"
    Skarn::Window* over = root->AddChild("Over");
    over->SetArea({0.4f, 0, 0.6f, 0.2f});

    const struct {
        float x, y;
        const char* name;
    } cases[] = {
        {0.1f, 0.1f, "Tarnwick/Left"},
        {0.3f, 0.8f, "Tarnwick/Left/Ok"},
        {0.45f, 0.1f, "Tarnwick/Over"},  // later children lie above earlier ones
        {0.8f, 0.8f, "Tarnwick"},
        {1.0f, 0.5f, nullptr},          // outside the render window
    };
    // At 0.45, 0.1 both Left and Over hold the point and Over wins as the later child; at 0.8, 0.8
    // no child covers it, so the root is hit; x = 1.0 lies on the right edge and counts as
    // outside.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "none");
        Skarn::Window* hit = windows->GetWindowAt({c.x, c.y}, 0);
        if (!c.name)
            EXPECT_EQ(hit, nullptr);
        else
            EXPECT_EQ(hit ? hit->GetAbsoluteWindowName() : "", c.name);
    }
    Skarn::Rect r = button->GetAbsoluteRect();
    EXPECT_FLOAT_EQ(r.left, 0.25f);
    EXPECT_FLOAT_EQ(r.top, 0.5f);
    EXPECT_FLOAT_EQ(r.right, 0.5f);
    EXPECT_EQ(button->GetParent(), left);
    // The window system's values: offsets from the parent and sizes, in display fractions.
    EXPECT_FLOAT_EQ(button->GetLeft(), 0.25f);
    EXPECT_FLOAT_EQ(button->GetTop(), 0.5f);
    EXPECT_FLOAT_EQ(button->GetWidth(), 0.25f);
    EXPECT_FLOAT_EQ(button->GetHeight(), 0.5f);

    // The hit test skips hidden windows, so the same point now falls to Left; it is not in Ok,
    // which starts 0.5 down.
    over->SetVisible(false);
    EXPECT_EQ(windows->GetWindowAt({0.45f, 0.1f}, 0)->GetName(), "Left");
    // Found by name anywhere, or by path.
    EXPECT_EQ(windows->GetWindow("Ok"), button);
    EXPECT_EQ(windows->GetWindow("Left/Ok"), button);
    EXPECT_EQ(windows->GetWindow("Tarnwick/Left/Ok"), button);
    EXPECT_EQ(windows->GetWindow("Tarnwick"), root);
    EXPECT_EQ(windows->GetWindow("Missing"), nullptr);
    EXPECT_EQ(windows->GetWindow("Left/Missing"), nullptr);
    // AddChild returns null for a name a sibling already has.
    EXPECT_EQ(root->AddChild("Left"), nullptr) << "names are unique among siblings";
    EXPECT_TRUE(left->IsAncestorOf(button));
    EXPECT_FALSE(button->IsAncestorOf(left));

    // The mouse button map reads back exactly as it was set.
    windows->SetMouseButtonMap({0, 2, 1, 3, 4});
    EXPECT_EQ(windows->GetMouseButtonMap(), (std::vector<int>{0, 2, 1, 3, 4}));
}

// EventRecorder keeps each event it gets; with removeSelf it takes itself off the listener list
// from inside the callback, which this test shows works during dispatch.
struct EventRecorder : Skarn::IWindowEventListener {
    void OnWindowEvent(int type, Skarn::Window* window) override
    {
        seen.push_back({type, window});
        if (removeSelf)
            Skarn::getWindowSys()->RemoveWindowEventListener(this);
    }
    std::vector<std::pair<int, Skarn::Window*>> seen;
    bool removeSelf = false;
};

TEST_F(SkarnCore, APressReachesEachWindowEventListenerOnce)
{
    auto* windows = Skarn::getWindowSys();
    windows->SetRootName("Tarnwick");
    Skarn::Window* panel = windows->GetRootWindow()->AddChild("Panel");
    panel->SetArea({0, 0, 0.5f, 0.5f});
    EventRecorder stays, leaves;
    leaves.removeSelf = true;
    windows->AddWindowEventListener(&stays);
    // stays is added twice, yet each press reaches it only once, so two presses give two entries;
    // leaves removes itself during the first press and hears nothing after.
    windows->AddWindowEventListener(&stays);
    windows->AddWindowEventListener(&leaves);

    Skarn::InputSys::Instance().InjectMouseMove(0.25f, 0.25f, 0, 0);
    // The mouse at 0.25, 0.25 lies inside Panel; only presses are recorded, so the release between
    // the presses adds no entry.
    Skarn::InputSys::Instance().InjectMouseDown(0, 0);
    Skarn::InputSys::Instance().InjectMouseUp(0, 0);
    Skarn::InputSys::Instance().InjectMouseDown(0, 0);
    windows->RemoveWindowEventListener(&stays);

    using Seen = std::vector<std::pair<int, Skarn::Window*>>;
    EXPECT_EQ(stays.seen, (Seen{{Skarn::kWindowEventMouseDown, panel}, {Skarn::kWindowEventMouseDown, panel}}));
    EXPECT_EQ(leaves.seen, (Seen{{Skarn::kWindowEventMouseDown, panel}}));
    // Reset clears the injected pointer and button state, so the singleton does not carry them
    // into later tests.
    Skarn::InputSys::Instance().Reset();
}

struct SizeRecorder : Skarn::ISystemListener {
    void OnDisplaySizeChanged(int width, int height) override { sizes.push_back({width, height}); }
    std::vector<std::pair<int, int>> sizes;
};

TEST_F(SkarnCore, TheSystemListenerHearsOfANewDisplaySize)
{
    SizeRecorder listener;
    Skarn::getWindowSys()->setSystemListener(&listener);
    // SetHeadlessDisplaySize sets the display size with no screen, and each real change reaches
    // the listener as width and height.
    Skarn::RenderSys::Instance().SetHeadlessDisplaySize(1280, 800);
    // Setting the same size again calls no listener, so three calls give two recorded sizes.
    Skarn::RenderSys::Instance().SetHeadlessDisplaySize(1280, 800);  // no change, no call
    EXPECT_FLOAT_EQ(Skarn::RenderSys::Instance().GetPixelWidth(), 1280);
    Skarn::RenderSys::Instance().SetHeadlessDisplaySize(1024, 740);
    Skarn::getWindowSys()->setSystemListener(nullptr);
    EXPECT_EQ(listener.sizes, (std::vector<std::pair<int, int>>{{1280, 800}, {1024, 740}}));
}

// The look of the build, drawn by our renderer without a screen.
using SkarnLook = GuiFixture;

TEST_F(SkarnLook, TheRootDrawsAFillAndWindowsWithImagesDrawThemInTheirColours)
{
    // Recording keeps each drawn batch of the frame; the first batch is the root's fill over the
    // whole 1024 by 740 display.
    Renderer().SetRecording(true);
    DrawFrame();
    const auto& first = Renderer().Recorded();
    ASSERT_FALSE(first.empty());
    EXPECT_FLOAT_EQ(first[0].bounds.left(), 0);
    EXPECT_FLOAT_EQ(first[0].bounds.right(), 1024);
    EXPECT_FLOAT_EQ(first[0].bounds.bottom(), 740);
    EXPECT_EQ(first[0].colour >> 24, 0xFFu) << "an opaque fill under everything";

    Skarn::Window* child = windows->CreateWindow("StaticImage", "Panel");
    ASSERT_NE(child, nullptr);
    child->SetArea({0.5f, 0.5f, 1, 1});
    child->SetBackground("TarnwickLook:White", 0x80FF0000);
    // The child's area from 0.5 to 1 of the 1024 by 740 display gives bounds from 512, 370 to
    // 1024; the part of the image name before the colon names the texture.
    DrawFrame();
    const auto& second = Renderer().Recorded();
    auto found = std::find_if(second.begin(), second.end(), [](const Skarn::RecordedBatch& b) {
        return b.colour == 0x80FF0000u;
    });
    ASSERT_NE(found, second.end()) << "the picture in its tint";
    EXPECT_FLOAT_EQ(found->bounds.left(), 512);
    EXPECT_FLOAT_EQ(found->bounds.top(), 370);
    EXPECT_FLOAT_EQ(found->bounds.right(), 1024);
    EXPECT_EQ(found->texture, "TarnwickLook");

    // The global colours shade everything drawn: diffuse multiplies, ambient adds.
    windows->setGlobalColor(0x80FFFFFF, 0x000010);
    DrawFrame();
    found = std::find_if(Renderer().Recorded().begin(), Renderer().Recorded().end(),
                         [](const Skarn::RecordedBatch& b) { return b.bounds.left() == 512 && b.bounds.top() == 370; });
    ASSERT_NE(found, Renderer().Recorded().end());
    // Traced: alpha 0x80 times 0x80 over 0xFF is 0x40, red 0xFF stays, and the ambient adds 0x10
    // to blue, giving 0x40FF0010.
    EXPECT_EQ(found->colour, 0x40FF0010u);
    // White diffuse and no ambient put the colours back so nothing else drawn is shaded.
    windows->setGlobalColor(0xFFFFFFFF, 0);
}

TEST_F(SkarnCore, ImagesAreFoundByNameAndRefuseWhatTheyCannotDecode)
{
    EXPECT_EQ(Skarn::String2Image("RotatePlate:myface"), nullptr);
    Skarn::Image* image = Skarn::CreateImage("RotatePlate:myface");
    ASSERT_NE(image, nullptr);
    // Creating a name that exists returns the image already made, and a slash finds it like the
    // colon; an empty name or one with no colon is refused.
    EXPECT_EQ(Skarn::CreateImage("RotatePlate:myface"), image);
    EXPECT_EQ(Skarn::String2Image("RotatePlate:myface"), image);
    EXPECT_EQ(Skarn::String2Image("RotatePlate/myface"), image);
    EXPECT_EQ(Skarn::Image2String(image), "RotatePlate:myface");
    EXPECT_EQ(Skarn::CreateImage(""), nullptr);
    EXPECT_EQ(Skarn::CreateImage("nocolon"), nullptr);
    const unsigned char png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0};
    EXPECT_FALSE(image->loadfromfile_inmemory(png, sizeof png));  // truncated
    EXPECT_FALSE(image->loadfromfile_inmemory(nullptr, 10));
    EXPECT_FALSE(image->loadfromfile_inmemory("text", 4));
    // After only refused loads the image still has no size.
    EXPECT_EQ(image->GetWidth(), 0);

    // A picture gives a free-standing image a texture of its own size.
    const std::string picture = testsupport::PngBytes(40, 30, qRgb(200, 10, 10));
    EXPECT_TRUE(image->loadfromfile_inmemory(picture.data(), picture.size()));
    EXPECT_EQ(image->GetWidth(), 40);
    EXPECT_EQ(image->GetHeight(), 30);
    const std::string damaged = picture.substr(0, 40);
    // The first 40 bytes of a valid PNG fail to decode, and the 40 by 30 size from the earlier
    // load stays.
    EXPECT_FALSE(image->loadfromfile_inmemory(damaged.data(), damaged.size()));
    EXPECT_EQ(image->GetWidth(), 40) << "a failed load keeps what the image had";

    // DestroyAllImages drops every named image, so the name no longer resolves.
    Skarn::DestroyAllImages();
    EXPECT_EQ(Skarn::String2Image("RotatePlate:myface"), nullptr);
}

TEST(RenderSys, PixelSizesWithoutAGuiCoreAreOne)
{
    // With no core running, each pixel size is 1 in both directions.
    EXPECT_FLOAT_EQ(Skarn::RenderSys::Instance().GetPixelWidth(), 1);
    EXPECT_FLOAT_EQ(Skarn::RenderSys::Instance().GetPixelHeight(), 1);
}

}  // namespace
