// A tooltip follows its window: it tells the tip the window has now, and goes when the window
// no longer has one to tell (its tip emptied, the window hidden, a modal box over it).
// Real CEGUI (headless), the pointer moved through the input system, frames of the GUI's clock.
#include "platform/skarn/SkarnCore.h"
#include "tests/support/GuiFixture.h"

#include <CEGUI/GUIContext.h>
#include <CEGUI/System.h>
#include <CEGUI/widgets/Tooltip.h>

#include <gtest/gtest.h>

#include <string>

namespace {

const char8_t kSeatsLayout[] = u8R"(<?xml version="1.0" encoding="UTF-8"?>
<GUILayout version="4">
    <Window type="DefaultWindow" name="Seats">
        <Property name="Area" value="{{0,0},{0,0},{1,0},{1,0}}" />
        <Window type="Tarnwick/Button" name="Seat">
            <Property name="Area" value="{{0,100},{0,100},{0,200},{0,140}}" />
            <Property name="TooltipText" value="1号位：点击坐下" />
        </Window>
        <Window type="Tarnwick/FrameWindow" name="Panel">
            <Property name="Area" value="{{0,600},{0,400},{0,900},{0,600}}" />
            <Property name="Visible" value="false" />
            <Window type="Tarnwick/Editbox" name="Amount">
                <Property name="Area" value="{{0,20},{0,20},{0,200},{0,46}}" />
            </Window>
        </Window>
        <Window type="Tarnwick/FrameWindow" name="Question">
            <Property name="Area" value="{{0,50},{0,50},{0,500},{0,300}}" />
            <Property name="Visible" value="false" />
            <Property name="AlwaysOnTop" value="true" />
        </Window>
    </Window>
</GUILayout>
)";

class Tooltips : public GuiFixture {
protected:
    void SetUp() override
    {
        GuiFixture::SetUp();
        folder.Write("Seats.layout", reinterpret_cast<const char*>(kSeatsLayout));
        ASSERT_NE(windows->LoadLayout("Seats.layout"), nullptr) << LogText();
        seat = windows->GetWindow("Seat");
        tooltip = CEGUI::System::getSingleton().getDefaultGUIContext().getDefaultTooltipObject();
        ASSERT_NE(tooltip, nullptr);
    }
    // Two seconds of frames: past the time a tooltip waits before it shows.
    static void Frames()
    {
        for (int i = 0; i < 20; ++i)
            Skarn::getTimerSys()->Update(0.1f);
    }
    // The pointer moved a little within the seat, and frames.
    void MoveOnSeat(float by)
    {
        const Skarn::Rect r = seat->GetAbsoluteRect();
        Skarn::InputSys::Instance().InjectMouseMove((r.left + r.right) / 2 + by, (r.top + r.bottom) / 2, 0, 0);
        Frames();
    }
    // The pointer onto the seat (from beside it), and frames.
    void Hover()
    {
        const Skarn::Rect r = seat->GetAbsoluteRect();
        Skarn::InputSys::Instance().InjectMouseMove(r.right + 0.05f, r.bottom + 0.05f, 0, 0);
        Skarn::InputSys::Instance().InjectMouseMove((r.left + r.right) / 2, (r.top + r.bottom) / 2, 0, 0);
        Frames();
    }
    std::string Shown() const
    {
        return tooltip->isVisible() ? std::string(tooltip->getText().c_str()) : std::string("(none)");
    }
    static std::string Utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

    Skarn::Window* seat = nullptr;
    CEGUI::Tooltip* tooltip = nullptr;
};

TEST_F(Tooltips, ATooltipTellsItsWindowsTipNowAndGoesWithIt)
{
    Hover();
    EXPECT_EQ(Shown(), Utf8(u8"1号位：点击坐下"));
    // The user sat down there: the tip shown changes with the seat's.
    seat->SetProperty("TooltipText", "演示一号（1号位）：你的座位，点击站起");
    Frames();
    EXPECT_EQ(Shown(), Utf8(u8"演示一号（1号位）：你的座位，点击站起"));
    // Emptied: no empty box stays.
    seat->SetProperty("TooltipText", "");
    Frames();
    EXPECT_EQ(Shown(), "(none)");
    seat->SetProperty("TooltipText", "1号位：点击坐下");
    Hover();
    EXPECT_EQ(Shown(), Utf8(u8"1号位：点击坐下"));
    // The seat hidden (another page of tables): the tip goes.
    seat->Hide();
    Frames();
    EXPECT_EQ(Shown(), "(none)");
    seat->Show();
}

TEST_F(Tooltips, NoTooltipOfAWindowUnderAModalBox)
{
    Skarn::Window* question = windows->GetWindow("Question");
    Hover();
    EXPECT_EQ(Shown(), Utf8(u8"1号位：点击坐下"));
    question->Show();
    question->SetModal(true);
    Frames();
    EXPECT_EQ(Shown(), "(none)");
    // The pointer on the seat again while the box is up: still none.
    Hover();
    EXPECT_EQ(Shown(), "(none)");
    // The box answered: the seat tells its tip again.
    question->SetModal(false);
    question->Hide();
    Hover();
    EXPECT_EQ(Shown(), Utf8(u8"1号位：点击坐下"));
}

// A box comes up while the pointer rests on the seat and is answered by the keyboard: the
// seat's tip does not come back while the pointer rests, nor after a move made while the box
// was up; it does when the pointer moves again on the seat. Twice.
TEST_F(Tooltips, NoTooltipBackAfterABoxUntilThePointerMoves)
{
    Skarn::Window* question = windows->GetWindow("Question");
    for (int round = 0; round < 2; ++round) {
        Hover();
        ASSERT_EQ(Shown(), Utf8(u8"1号位：点击坐下"));
        question->Show();
        question->SetModal(true);
        Frames();
        EXPECT_EQ(Shown(), "(none)");
        if (round == 1)
            MoveOnSeat(0.001f);  // (over the box)
        question->SetModal(false);
        question->Hide();
        Frames();
        EXPECT_EQ(Shown(), "(none)") << "round " << round << ": the pointer rests after the box";
        MoveOnSeat(-0.001f);
        EXPECT_EQ(Shown(), Utf8(u8"1号位：点击坐下")) << "round " << round << ": the pointer moved on the seat";
    }
}

// Another window of the program (a dialog, a pop-up menu) opened: the tooltip goes, none shows
// while it is open, not even under a pointer moved onto the seat, and none comes back when it
// has gone until the pointer moves again over the seat.
TEST_F(Tooltips, NoTooltipWhileAnotherWindowIsOpenNorAfterUntilThePointerMoves)
{
    Skarn::InputSys& input = Skarn::InputSys::Instance();
    for (int round = 0; round < 2; ++round) {
        Hover();
        ASSERT_EQ(Shown(), Utf8(u8"1号位：点击坐下"));
        input.InjectOtherWindows(true);
        EXPECT_EQ(Shown(), "(none)");
        Frames();
        EXPECT_EQ(Shown(), "(none)");
        MoveOnSeat(0.001f);
        Hover();
        EXPECT_EQ(Shown(), "(none)") << "over the seat while the window is open";
        input.InjectOtherWindows(false);
        Frames();
        EXPECT_EQ(Shown(), "(none)") << "the pointer rests";
        MoveOnSeat(-0.001f);
        EXPECT_EQ(Shown(), Utf8(u8"1号位：点击坐下")) << "the pointer moved on the seat";
    }
}

// A window of another form of the GUI takes the keyboard (a panel opens): the tooltip goes
// until the pointer moves again over its window.
TEST_F(Tooltips, APanelTakingTheKeyboardEndsTheTooltip)
{
    Hover();
    ASSERT_EQ(Shown(), Utf8(u8"1号位：点击坐下"));
    Skarn::Window* panel = windows->GetWindow("Panel");
    panel->Show();
    panel->ActivateFirstField();
    Frames();
    EXPECT_EQ(Shown(), "(none)");
    MoveOnSeat(0.001f);
    EXPECT_EQ(Shown(), Utf8(u8"1号位：点击坐下"));
}

}  // namespace
