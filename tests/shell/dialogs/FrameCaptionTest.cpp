// The frame's caption band on an offscreen frame window: a press on the bare GUI sheet in
// the top 129 pixels drags the window (following the pointer when no window manager moves
// it), a double click there maximises and restores; the boss key hides the frame and brings
// it back.
#include "shell/MainFrame.h"

#include "foundation/FrameSettings.h"
#include "tests/support/RoomHostStandIn.h"
#include "platform/win32/widgets/FrameWidget.h"
#include "shell/RenderEngine.h"
#include "tests/support/FakeClientSocket.h"
#include "tests/support/TempFolder.h"
#include "tests/support/widgets/WidgetTestApp.h"

#include <QCursor>

namespace {

using widgettest::DialogTest;

class FakeEngine final : public CRenderEngine {
public:
    bool HasRenderSurface(HWND) const override { return true; }
    bool Setup(HWND, HWND) override { return true; }
    void RenderOneFrame() override {}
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
    QCursor::setPos(300, 200);
    Button(WM_LBUTTONDOWN, 200, 128);
    QCursor::setPos(350, 230);
    Button(WM_MOUSEMOVE, 250, 158);
    EXPECT_EQ(Position(), start + QPoint(50, 30));
    Button(WM_LBUTTONUP, 250, 158);
    QCursor::setPos(400, 400);
    Button(WM_MOUSEMOVE, 300, 300);
    EXPECT_EQ(Position(), start + QPoint(50, 30)) << "released: no more dragging";

    // The log-on page's own margin counts as caption too.
    QCursor::setPos(300, 200);
    Button(WM_LBUTTONDOWN, 514, 100);
    QCursor::setPos(310, 200);
    Button(WM_MOUSEMOVE, 524, 100);
    Button(WM_LBUTTONUP, 524, 100);
    EXPECT_EQ(Position(), start + QPoint(60, 30));

    // At 129 pixels, or inside the log-on page, a press is an ordinary click.
    const QPoint here = Position();
    for (const QPoint& press : {QPoint(200, 129), QPoint(700, 100)}) {
        QCursor::setPos(300, 200);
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
    QCursor::setPos(300, 200);
    Button(WM_LBUTTONDOWN, 200, 50);
    QCursor::setPos(500, 500);
    Button(WM_MOUSEMOVE, 400, 350);
    Button(WM_LBUTTONUP, 400, 350);
    EXPECT_EQ(Position(), maximised);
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
