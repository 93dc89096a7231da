// The frame on the real 3D engine draws only what changed: an unchanged screen is not drawn
// again, while each kind of change is (the pointer over a button, typing, a blinking caret,
// an animation, a script's timer, a part of the window uncovered, a resize), and drawing
// every frame stays possible. One screen, changed step after step.
//
// SKARN_SHOT=<file.png> keeps pictures of the screen after each change.
#include <QApplication>
#include <QImage>
#include <QWidget>
#include <QWindow>

#include "platform/luaplus/LuaPlus.h"
#include "platform/skarn/ScriptManager.h"
#include "platform/skarn/SkarnCore.h"
#include "shell/MainFrame.h"
#include "platform/win32/widgets/FrameWidget.h"
#include "shell/RenderEngine.h"
#include "tests/e2e/FrameOnScreen.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace {

class IdleFrame : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!FrameOnScreen::HasDisplay())
            GTEST_SKIP() << "needs an X server";
        ASSERT_TRUE(screen.Open("idletest", 1024, 740));
        engine = screen.engine.get();
        windows = Skarn::getWindowSys();
    }

    void Run(const std::string& script)
    {
        ASSERT_TRUE(Skarn::CScriptManager::Instance().DoScript(script, "test")) << screen.Log();
    }
    // One turn of the program's loop: the toolkit's events, then a frame.
    void Turn()
    {
        QCoreApplication::processEvents();
        engine->RenderOneFrame();
    }
    // Turns the loop every 30 ms until `done` holds or `seconds` of real time pass.
    bool TurnUntil(const std::function<bool()>& done, double seconds = 5)
    {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done() && std::chrono::steady_clock::now() < giveUp) {
            Turn();
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        return done();
    }
    // Whether `turns` turns of the loop draw nothing.
    ::testing::AssertionResult StaysStill(int turns = 20)
    {
        const std::uint64_t before = engine->FramesDrawn();
        for (int i = 0; i < turns; ++i)
            Turn();
        if (engine->FramesDrawn() == before)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << engine->FramesDrawn() - before << " frames drawn of an unchanged screen";
    }
    // Whether the next turn draws.
    ::testing::AssertionResult NextTurnDraws()
    {
        const std::uint64_t before = engine->FramesDrawn();
        Turn();
        if (engine->FramesDrawn() > before)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "nothing drawn";
    }
    Skarn::Point Centre(const char* name)
    {
        const Skarn::Rect r = windows->GetWindow(name)->GetAbsoluteRect();
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    QRgb PixelOf(const char* name)
    {
        const Skarn::Point c = Centre(name);
        return screen.Screen().pixel(static_cast<int>(c.x * 1024), static_cast<int>(c.y * 740));
    }

    FrameOnScreen screen;
    CRenderEngine* engine = nullptr;
    Skarn::WindowSys* windows = nullptr;
};

TEST_F(IdleFrame, AnUnchangedScreenIsNotDrawnAgainAndEveryChangeIs)
{
    Run(R"(
        local dialog = CreateWindow("FrameWindow", "Dialog")
        dialog:SetPosition(100, 100)
        dialog:SetSize(420, 240)
        dialog:SetText("登录")
        local edit = dialog:CreateChild("Editbox", "Input")
        edit:SetPosition(20, 20)
        edit:SetSize(300, 28)
        local ok = dialog:CreateChild("Button", "OK")
        ok:SetPosition(20, 70)
        ok:SetSize(100, 30)
        ok:SetText("确定")
        local label = dialog:CreateChild("StaticText", "Status")
        label:SetPosition(20, 120)
        label:SetSize(300, 28)
        label:SetText("等待")
    )");
    ASSERT_TRUE(TurnUntil([this] { return engine->FramesDrawn() > 0; }));
    ASSERT_TRUE(StaysStill());

    // The pointer over the button lights it.
    const QRgb plain = PixelOf("OK");
    const Skarn::Point button = Centre("OK");
    Skarn::InputSys::Instance().InjectMouseMove(button.x, button.y, 0, 0);
    EXPECT_TRUE(NextTurnDraws()) << "hover";
    EXPECT_NE(PixelOf("OK"), plain) << "the hover look is on screen";
    screen.KeepShot("-hover");
    EXPECT_TRUE(StaysStill());

    // Typing into the edit box.
    const Skarn::Point input = Centre("Input");
    Skarn::InputSys::Instance().InjectMouseMove(input.x, input.y, 0, 0);
    Skarn::InputSys::Instance().InjectMouseDown(0, 0);
    Skarn::InputSys::Instance().InjectMouseUp(0, 0);
    Turn();
    for (char c : std::string("demo1"))
        Skarn::InputSys::Instance().InjectChar(static_cast<unsigned char>(c));
    EXPECT_TRUE(NextTurnDraws()) << "typing";
    screen.KeepShot("-typed");

    // A blinking caret draws at its pace: a frame now and then, not every one.
    windows->GetWindow("Input")->SetProperty("BlinkCaret", "true");
    windows->GetWindow("Input")->SetProperty("BlinkCaretTimeout", "0.2");
    Turn();
    std::uint64_t before = engine->FramesDrawn();
    int turns = 0;
    EXPECT_TRUE(TurnUntil([&] { return ++turns && engine->FramesDrawn() >= before + 3; }));
    EXPECT_LT(engine->FramesDrawn() - before, static_cast<std::uint64_t>(turns)) << "not every frame";
    windows->GetWindow("Input")->SetProperty("BlinkCaret", "false");
    Turn();
    EXPECT_TRUE(StaysStill());

    // A script's timer changes a text a little later.
    Run(R"(SetTimer(150, function() GetWindow("Status"):SetText("已连接") end))");
    before = engine->FramesDrawn();
    EXPECT_TRUE(TurnUntil([&] { return windows->GetWindow("Status")->GetText() == "已连接"; }));
    Turn();
    EXPECT_GT(engine->FramesDrawn(), before) << "the timer's change";
    EXPECT_TRUE(StaysStill());

    // An animation plays frame after frame.
    Run(R"(
        local face = GetWindow("Dialog"):CreateChild("StaticImage", "Face")
        face:SetPosition(340, 20)
        face:SetSize(48, 48)
        playing = face:PlayAnimation(1)
    )");
    if (Skarn::CScriptManager::Instance().GetLuaState()->GetGlobal("playing").GetBoolean()) {
        before = engine->FramesDrawn();
        EXPECT_TRUE(TurnUntil([&] { return engine->FramesDrawn() >= before + 3; }, 10)) << "the animation's frames";
        screen.KeepShot("-animation");
        Run(R"(GetWindow("Face"):StopAnimation())");
        Turn();
    }
    EXPECT_TRUE(StaysStill());

    // A window of another program over the frame goes away: the part it covered is drawn.
    {
        QWidget cover;
        cover.setWindowFlags(Qt::FramelessWindowHint | Qt::Tool);
        cover.setGeometry(screen.frame->Widget()->geometry().topLeft().x() + 50,
                          screen.frame->Widget()->geometry().topLeft().y() + 50, 300, 200);
        cover.show();
        TurnUntil([&] { return cover.isVisible() && cover.windowHandle() != nullptr && cover.windowHandle()->isExposed(); }, 2);
        EXPECT_TRUE(StaysStill(5)) << "covered: nothing to draw";
        before = engine->FramesDrawn();
        cover.hide();
        EXPECT_TRUE(TurnUntil([&] { return engine->FramesDrawn() > before; })) << "uncovered";
    }
    EXPECT_TRUE(StaysStill());

    // A resize (the GUI lays itself out again in the frame after).
    screen.frame->OnRenderSurfaceResized(1000, 730);
    EXPECT_TRUE(NextTurnDraws()) << "resized";
    Turn();
    EXPECT_TRUE(StaysStill());

    // The yardstick: every frame drawn.
    engine->SetDrawEveryFrame(true);
    before = engine->FramesDrawn();
    for (int i = 0; i < 5; ++i)
        Turn();
    EXPECT_EQ(engine->FramesDrawn(), before + 5);
}

}  // namespace
