// The frame's caption band on an offscreen frame window: a press on the bare GUI sheet in
// the top 129 pixels drags the window once the pointer leaves the double-click distance
// (handed to the window manager when one moves windows, else the frame follows the
// pointer), a double click there maximises and restores; the boss key hides the frame and
// brings it back.
#include "shell/MainFrame.h"

#include "foundation/FrameSettings.h"
#include "tests/support/RoomHostStandIn.h"
#include "platform/win32/widgets/FrameWidget.h"
#include "shell/RenderEngine.h"
#include "tests/support/FakeClientSocket.h"
#include "tests/support/TempFolder.h"
#include "tests/support/widgets/WidgetTestApp.h"

#include <QCursor>

#include <cstdint>
#include <vector>

namespace {

using widgettest::DialogTest;

class FakeEngine final : public CRenderEngine {
public:
    bool HasRenderSurface(HWND) const override { return true; }
    bool Setup(HWND, HWND) override { return true; }
    void RenderOneFrame() override {}
    // A window manager that moves windows on request when `windowManager` is set.
    bool MoveByWindowManager(std::uint64_t topLevel) override
    {
        moves.push_back(topLevel);
        return windowManager;
    }
    bool windowManager = false;
    std::vector<std::uint64_t> moves;  // the windows it was asked to move
};

class SilentMusic final : public IFrameMusicPlayer {
public:
    bool Open(HWND, const std::string&) override { return true; }
    bool Command(int, int) override { return true; }
    void Close() override {}
};

class FrameCaptionTest : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        Skarn::setResourceFile("");
        gui = Skarn::Initialize(nullptr, nullptr, nullptr, "");
        ASSERT_NE(gui, nullptr);
        Skarn::getWindowSys()->SetRootName("Tarnwick");
        Skarn::Window* logon = Skarn::getWindowSys()->GetRootWindow()->AddChild("Logon");
        logon->SetArea({0.5f, 0.0f, 1.0f, 0.5f});  // the right half of the band
        CMainFrame::Parts parts;
        parts.engine = &engine;
        parts.createSocket = [this]() -> IClientSocket* { return &socket; };
        parts.messageBox = [](const char*) {};
        parts.music = &music;
        parts.programFolder = folder.Path();
        parts.startResolver = false;
        parts.createRoomHost = [] { return std::make_unique<CRoomHostStandIn>(); };
        frame = std::make_unique<CMainFrame>(parts);
        ASSERT_TRUE(frame->Create("vmplay", {100, 100, 1124, 840}));
        ASSERT_NE(frame->Widget(), nullptr);
    }
    void TearDown() override
    {
        frame.reset();
        if (gui != nullptr)
            Skarn::UnInitialize(gui);
        DialogTest::TearDown();
    }
    // The left button as the frame hears it, at a position of the render window; the GUI's
    // mouse is put there first (fractions of the 1024 by 740 window).
    void Button(UINT message, int x, int y)
    {
        Skarn::InputSys::Instance().InjectMouseMove(x / 1024.0f, y / 740.0f, 0, 0);
        engine.InputHost().frameButton(message, x, y);
    }
    QPoint Position() const { return frame->Widget()->pos(); }
    // The screen's pointer goes to (x, y) of the render window, where the frame is now.
    void PointAt(int x, int y) { QCursor::setPos(Position() + QPoint(x, y)); }

    testsupport::TempFolder folder;
    Skarn::ISystemCore* gui = nullptr;
    FakeEngine engine;
    SilentMusic music;
    testsupport::FakeClientSocket socket;
    std::unique_ptr<CMainFrame> frame;
};

TEST_F(FrameCaptionTest, APressOnTheSheetInTheCaptionBandDragsTheFrame)
{
    const QPoint start = Position();
    PointAt(200, 128);
    Button(WM_LBUTTONDOWN, 200, 128);
    PointAt(250, 158);
    Button(WM_MOUSEMOVE, 250, 158);
    EXPECT_EQ(Position(), start + QPoint(50, 30));
    Button(WM_LBUTTONUP, 200, 128);
    QCursor::setPos(400, 400);
    Button(WM_MOUSEMOVE, 300, 300);
    EXPECT_EQ(Position(), start + QPoint(50, 30)) << "released: no more dragging";

    // The log-on page's own margin counts as caption too.
    PointAt(514, 100);
    Button(WM_LBUTTONDOWN, 514, 100);
    PointAt(524, 100);
    Button(WM_MOUSEMOVE, 524, 100);
    Button(WM_LBUTTONUP, 514, 100);
    EXPECT_EQ(Position(), start + QPoint(60, 30));

    // At 129 pixels, or inside the log-on page, a press is an ordinary click.
    const QPoint here = Position();
    for (const QPoint& press : {QPoint(200, 129), QPoint(700, 100)}) {
        PointAt(press.x(), press.y());
        Button(WM_LBUTTONDOWN, press.x(), press.y());
        QCursor::setPos(500, 500);
        Button(WM_MOUSEMOVE, press.x() + 10, press.y() + 10);
        Button(WM_LBUTTONUP, press.x() + 10, press.y() + 10);
        EXPECT_EQ(Position(), here) << press.x() << "," << press.y();
    }

    // A maximised frame is never dragged.
    GetFrameSettings().m_nEnableMaxWindow = 1;
    frame->MaximizeFrame();
    ASSERT_TRUE(frame->IsZoomed());
    const QPoint maximised = Position();
    PointAt(200, 50);
    Button(WM_LBUTTONDOWN, 200, 50);
    QCursor::setPos(500, 500);
    Button(WM_MOUSEMOVE, 400, 350);
    Button(WM_LBUTTONUP, 400, 350);
    EXPECT_EQ(Position(), maximised);
}

// The press is handled a little after it happened (a frame of the loop later), when the
// pointer has moved on already: the point pressed is what follows the pointer.
TEST_F(FrameCaptionTest, ThePointPressedStaysUnderThePointer)
{
    const QPoint start = Position();
    PointAt(230, 70);
    Button(WM_LBUTTONDOWN, 200, 50);
    PointAt(260, 90);
    Button(WM_MOUSEMOVE, 260, 90);
    EXPECT_EQ(Position(), start + QPoint(60, 40));
    Button(WM_LBUTTONUP, 200, 50);
}

TEST_F(FrameCaptionTest, APressThatStaysWithinTheDoubleClickDistanceIsNoDrag)
{
    const QPoint start = Position();
    // A click, then the two clicks of a double click, each a little off the one before.
    const QPoint presses[] = {{200, 50}, {203, 53}, {199, 49}};
    for (const QPoint& press : presses) {
        PointAt(press.x(), press.y());
        Button(WM_LBUTTONDOWN, press.x(), press.y());
        PointAt(press.x() + 4, press.y() - 4);
        Button(WM_MOUSEMOVE, press.x() + 4, press.y() - 4);
        Button(WM_LBUTTONUP, press.x() + 4, press.y() - 4);
    }
    EXPECT_EQ(Position(), start);
    EXPECT_TRUE(engine.moves.empty()) << "the window manager was asked to move the frame";

    // One pixel further, the frame follows the pointer from the press on.
    PointAt(200, 50);
    Button(WM_LBUTTONDOWN, 200, 50);
    PointAt(205, 50);
    Button(WM_MOUSEMOVE, 205, 50);
    EXPECT_EQ(Position(), start + QPoint(5, 0));
    Button(WM_LBUTTONUP, 200, 50);
}

TEST_F(FrameCaptionTest, UnderAWindowManagerTheDragIsHandedToItOncePerPress)
{
    engine.windowManager = true;
    const QPoint start = Position();
    const auto frameWindow = static_cast<std::uint64_t>(frame->Widget()->winId());
    PointAt(200, 50);
    Button(WM_LBUTTONDOWN, 200, 50);
    PointAt(204, 50);
    Button(WM_MOUSEMOVE, 204, 50);
    EXPECT_TRUE(engine.moves.empty()) << "asked within the double-click distance";
    PointAt(205, 50);
    Button(WM_MOUSEMOVE, 205, 50);
    PointAt(300, 150);
    Button(WM_MOUSEMOVE, 300, 150);
    EXPECT_EQ(engine.moves, std::vector<std::uint64_t>{frameWindow});
    EXPECT_EQ(Position(), start) << "the frame moved itself as well";
    // The press handed over ends for the frame as any other (the frame listener tells it).
    Button(WM_LBUTTONUP, 300, 150);
    QCursor::setPos(500, 500);
    Button(WM_MOUSEMOVE, 400, 350);
    EXPECT_EQ(engine.moves.size(), 1u);

    // The next drag asks again; on the log-on page's margin too.
    for (const QPoint& press : {QPoint(200, 50), QPoint(514, 100)}) {
        Button(WM_LBUTTONDOWN, press.x(), press.y());
        Button(WM_MOUSEMOVE, press.x(), press.y() + 10);
        Button(WM_LBUTTONUP, press.x(), press.y() + 10);
    }
    EXPECT_EQ(engine.moves, (std::vector<std::uint64_t>{frameWindow, frameWindow, frameWindow}));

    // Below the band, inside the log-on page, or with the frame maximised: nothing to ask.
    for (const QPoint& press : {QPoint(200, 129), QPoint(700, 100)}) {
        Button(WM_LBUTTONDOWN, press.x(), press.y());
        Button(WM_MOUSEMOVE, press.x() + 20, press.y() + 20);
        Button(WM_LBUTTONUP, press.x() + 20, press.y() + 20);
    }
    GetFrameSettings().m_nEnableMaxWindow = 1;
    frame->MaximizeFrame();
    ASSERT_TRUE(frame->IsZoomed());
    Button(WM_LBUTTONDOWN, 200, 50);
    Button(WM_MOUSEMOVE, 220, 70);
    Button(WM_LBUTTONUP, 220, 70);
    EXPECT_EQ(engine.moves.size(), 3u);
}

TEST_F(FrameCaptionTest, ADoubleClickInTheBandMaximisesAndRestoresWhenAllowed)
{
    GetFrameSettings().m_nEnableMaxWindow = 0;
    Button(WM_LBUTTONDBLCLK, 200, 50);
    EXPECT_FALSE(frame->IsMaximizedMark());
    GetFrameSettings().m_nEnableMaxWindow = 1;
    Button(WM_LBUTTONDBLCLK, 200, 50);
    EXPECT_TRUE(frame->IsMaximizedMark());
    Button(WM_LBUTTONDBLCLK, 200, 50);
    EXPECT_FALSE(frame->IsMaximizedMark());
    Button(WM_LBUTTONDBLCLK, 200, 300);  // below the band
    EXPECT_FALSE(frame->IsMaximizedMark());
}

TEST_F(FrameCaptionTest, TheFrameIsNeverSmallerThan1024By740)
{
    frame->Widget()->resize(800, 600);
    EXPECT_GE(frame->Widget()->width(), 1024);
    EXPECT_GE(frame->Widget()->height(), 740);
}

TEST_F(FrameCaptionTest, TheBossKeyHidesTheFrameAndItsGamesAndThenBringsThemBack)
{
    auto* host = dynamic_cast<CRoomHostStandIn*>(frame->RoomHost());
    ASSERT_NE(host, nullptr);
    CStandInRoom* room = host->OpenRoom(tagGameServer{}, tagGameKind{});
    ASSERT_NE(room, nullptr);
    ASSERT_FALSE(frame->Widget()->isHidden());

    frame->SendMessage(WM_HOTKEY, CMainFrame::kBossHotKeyId, 0);
    EXPECT_TRUE(frame->Widget()->isHidden());
    EXPECT_EQ(room->Requests(), std::vector<std::string>{"ShowGameWindow 1"}) << "the game hides too";

    frame->SendMessage(WM_HOTKEY, CMainFrame::kBossHotKeyId, 0);
    EXPECT_FALSE(frame->Widget()->isHidden());
    EXPECT_FALSE(frame->Widget()->isMinimized());
    EXPECT_EQ(room->Requests(), (std::vector<std::string>{"ShowGameWindow 1", "ShowGameWindow 0"}));

    // Another hot key is not the boss key.
    frame->SendMessage(WM_HOTKEY, CMainFrame::kBossHotKeyId + 1, 0);
    EXPECT_FALSE(frame->Widget()->isHidden());
    EXPECT_EQ(room->Requests().size(), 2u);
}

}  // namespace
