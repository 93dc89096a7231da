// The keys every form answers alike: Tab and Shift+Tab through the fields in reading order,
// Return for the default button, Escape for the cancel button, Space for the button that has
// the keyboard, Ctrl+A in edit boxes, and the keyboard given back when a modal box closes.
// Real CEGUI (headless) and real key events through the input system, scripts in a real
// Lua state.
#include "platform/skarn/SkarnCore.h"
#include "tests/support/GuiFixture.h"

#include <CEGUI/Window.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// A card whose fields are made in another order than they stand: the second row holds two
// fields side by side (the right one made first), a hidden field and a disabled one are
// skipped, and a multi-line box keeps its Return.
const char8_t kCardLayout[] = u8R"(<?xml version="1.0" encoding="UTF-8"?>
<GUILayout version="4">
    <Window type="DefaultWindow" name="Screen">
        <Property name="Area" value="{{0,0},{0,0},{1,0},{1,0}}" />
        <Window type="Tarnwick/Editbox" name="Outside">
            <Property name="Area" value="{{0,10},{0,10},{0,90},{0,36}}" />
        </Window>
        <Window type="Tarnwick/FrameWindow" name="Card">
            <Property name="Area" value="{{0,100},{0,100},{0,600},{0,500}}" />
            <UserString name="DefaultButton" value="Submit" />
            <UserString name="CancelButton" value="Back" />
            <Window type="Tarnwick/Editbox" name="Confirm">
                <Property name="Area" value="{{0,20},{0,130},{0,200},{0,156}}" />
            </Window>
            <Window type="Tarnwick/Editbox" name="Nickname">
                <Property name="Area" value="{{0,220},{0,62},{0,400},{0,88}}" />
            </Window>
            <Window type="Tarnwick/Editbox" name="Account">
                <Property name="Area" value="{{0,20},{0,20},{0,200},{0,46}}" />
                <Property name="Text" value="demo1" />
            </Window>
            <Window type="Tarnwick/Editbox" name="Password">
                <Property name="Area" value="{{0,20},{0,64},{0,200},{0,90}}" />
                <Property name="MaskText" value="true" />
            </Window>
            <Window type="Tarnwick/Editbox" name="Hidden">
                <Property name="Area" value="{{0,20},{0,100},{0,200},{0,126}}" />
                <Property name="Visible" value="false" />
            </Window>
            <Window type="Tarnwick/Editbox" name="Disabled">
                <Property name="Area" value="{{0,220},{0,100},{0,400},{0,126}}" />
                <Property name="Disabled" value="true" />
            </Window>
            <Window type="Tarnwick/Checkbox" name="Agree">
                <Property name="Area" value="{{0,20},{0,170},{0,200},{0,190}}" />
                <Property name="Text" value="同意" />
            </Window>
            <Window type="Tarnwick/MultiLineEditbox" name="Note">
                <Property name="Area" value="{{0,20},{0,200},{0,400},{0,260}}" />
            </Window>
            <Window type="Tarnwick/Editbox" name="Code">
                <Property name="Area" value="{{0,20},{0,270},{0,200},{0,296}}" />
                <UserString name="DefaultButton" value="Check" />
            </Window>
            <Window type="Tarnwick/Button" name="Check">
                <Property name="Area" value="{{0,220},{0,270},{0,300},{0,296}}" />
            </Window>
            <Window type="Tarnwick/Button" name="Submit">
                <Property name="Area" value="{{0,20},{0,330},{0,120},{0,360}}" />
            </Window>
            <Window type="Tarnwick/Button" name="Back">
                <Property name="Area" value="{{0,140},{0,330},{0,240},{0,360}}" />
            </Window>
        </Window>
        <Window type="Tarnwick/FrameWindow" name="Progress">
            <Property name="Area" value="{{0,300},{0,600},{0,600},{0,700}}" />
            <Property name="Visible" value="false" />
        </Window>
        <Window type="DefaultWindow" name="Bar">
            <Property name="Area" value="{{0,620},{0,10},{0,1000},{0,40}}" />
            <UserString name="ButtonBar" value="true" />
            <Window type="Tarnwick/Button" name="Speaker">
                <Property name="Area" value="{{0,0},{0,0},{0,80},{0,30}}" />
            </Window>
            <Window type="Tarnwick/Button" name="Open">
                <Property name="Area" value="{{0,100},{0,0},{0,180},{0,30}}" />
            </Window>
        </Window>
        <Window type="Tarnwick/FrameWindow" name="Panel">
            <Property name="Area" value="{{0,620},{0,100},{0,1000},{0,400}}" />
            <Property name="CloseButtonEnabled" value="true" />
            <Property name="Visible" value="false" />
            <UserString name="DefaultButton" value="Store" />
            <Window type="Tarnwick/Editbox" name="ReadOnly">
                <Property name="Area" value="{{0,20},{0,10},{0,200},{0,36}}" />
                <Property name="ReadOnly" value="true" />
            </Window>
            <Window type="Tarnwick/Editbox" name="Amount">
                <Property name="Area" value="{{0,20},{0,50},{0,200},{0,76}}" />
            </Window>
            <Window type="Tarnwick/Editbox" name="Filter">
                <Property name="Area" value="{{0,20},{0,90},{0,200},{0,116}}" />
                <UserString name="DefaultButton" value="" />
            </Window>
            <Window type="Tarnwick/Button" name="Store">
                <Property name="Area" value="{{0,20},{0,130},{0,120},{0,160}}" />
            </Window>
        </Window>
        <Window type="Tarnwick/Panel" name="Waiting">
            <Property name="Area" value="{{0,620},{0,500},{0,1000},{0,560}}" />
            <Property name="Visible" value="false" />
            <UserString name="CancelButton" value="StopWaiting" />
            <Window type="Tarnwick/Button" name="StopWaiting">
                <Property name="Area" value="{{0,280},{0,10},{0,360},{0,40}}" />
            </Window>
        </Window>
        <Window type="Tarnwick/FrameWindow" name="Security">
            <Property name="Area" value="{{0,100},{0,100},{0,700},{0,400}}" />
            <Property name="Visible" value="false" />
            <Window type="Tarnwick/GroupBox" name="PasswordBox">
                <Property name="Area" value="{{0,10},{0,10},{0.5,-5},{0,200}}" />
                <Window type="Tarnwick/Editbox" name="Old">
                    <Property name="Area" value="{{0,10},{0,10},{1,-10},{0,36}}" />
                </Window>
                <Window type="Tarnwick/Editbox" name="New">
                    <Property name="Area" value="{{0,10},{0,50},{1,-10},{0,76}}" />
                </Window>
            </Window>
            <Window type="Tarnwick/GroupBox" name="ProtectBox">
                <Property name="Area" value="{{0.5,5},{0,10},{1,-10},{0,200}}" />
                <Window type="Tarnwick/Editbox" name="Question">
                    <Property name="Area" value="{{0,10},{0,10},{1,-10},{0,36}}" />
                </Window>
                <Window type="Tarnwick/Editbox" name="Answer">
                    <Property name="Area" value="{{0,10},{0,50},{1,-10},{0,76}}" />
                </Window>
            </Window>
            <Window type="Tarnwick/Editbox" name="Signature">
                <Property name="Area" value="{{0,10},{0,220},{0,300},{0,246}}" />
            </Window>
        </Window>
        <Window type="Tarnwick/FrameWindow" name="Box">
            <Property name="Area" value="{{0,300},{0,200},{0,600},{0,360}}" />
            <Property name="Visible" value="false" />
            <UserString name="DefaultButton" value="OK" />
            <UserString name="CancelButton" value="Cancel" />
            <Window type="Tarnwick/Button" name="OK">
                <Property name="Area" value="{{0,40},{0,90},{0,120},{0,120}}" />
            </Window>
            <Window type="Tarnwick/Button" name="Cancel">
                <Property name="Area" value="{{0,160},{0,90},{0,240},{0,120}}" />
            </Window>
        </Window>
    </Window>
</GUILayout>
)";

constexpr int kTab = 0x0F, kReturn = 0x1C, kEscape = 0x01, kSpace = 0x39, kShift = 0x2A, kControl = 0x1D, kA = 0x1E;

class FormKeys : public GuiFixture {
protected:
    void SetUp() override
    {
        GuiFixture::SetUp();
        folder.Write("Card.layout", reinterpret_cast<const char*>(kCardLayout));
        ASSERT_NE(windows->LoadLayout("Card.layout"), nullptr) << LogText();
        Run(R"(
            pressed = ""
            for _, name in ipairs({ "Submit", "Back", "Check", "OK", "Cancel", "Speaker", "Store", "StopWaiting" }) do
                GetWindow(name):Subscribe("Clicked", function() pressed = pressed .. name .. " " return true end)
            end
        )");
    }
    static void Key(int key, int modifier = 0)
    {
        Skarn::InputSys& input = Skarn::InputSys::Instance();
        if (modifier != 0)
            input.InjectKeyDown(modifier, 0);
        input.InjectKeyDown(key, 0);
        input.InjectKeyUp(key, 0);
        if (modifier != 0)
            input.InjectKeyUp(modifier, 0);
    }
    static void Type(const std::string& text)
    {
        for (unsigned char c : text)
            Skarn::InputSys::Instance().InjectChar(c);
    }
    Skarn::Window* W(const char* name) { return windows->GetWindow(name); }
    // The name of the field or button that has the keyboard.
    std::string Keyboard()
    {
        std::string found;
        for (const char* name : {"Outside", "Account", "Nickname", "Password", "Confirm", "Agree", "Note", "Code",
                                 "Hidden", "Disabled", "OK", "Cancel", "Check", "Speaker", "ReadOnly", "Amount",
                                 "Filter"}) {
            if (windows->GetWindow(name)->GetCEGUIWindow()->isActive())
                found += found.empty() ? name : std::string(" ") + name;
        }
        return found;
    }
    std::string Pressed() { return Global("pressed"); }
    // The buttons that show the keyboard's mark.
    std::string Marked()
    {
        std::string found;
        for (const char* name : {"Check", "Submit", "Back", "OK", "Cancel"}) {
            if (W(name)->GetCEGUIWindow()->getProperty("KeyboardFocus") == "true")
                found += found.empty() ? name : std::string(" ") + name;
        }
        return found;
    }
    // The buttons that show the default look (Return would press them).
    std::string Defaults()
    {
        Skarn::getTimerSys()->Update(0.05f);  // the look follows once a frame
        std::string found;
        for (const char* name : {"Check", "Submit", "Back", "OK", "Cancel", "Speaker", "Open", "Store", "StopWaiting"}) {
            if (W(name)->GetCEGUIWindow()->getProperty("IsDefault") == "true")
                found += found.empty() ? name : std::string(" ") + name;
        }
        return found;
    }
    // A left click in the middle of a window.
    void ClickOn(const char* name)
    {
        const Skarn::Rect r = W(name)->GetAbsoluteRect();
        Click((r.left + r.right) / 2 * 1024, (r.top + r.bottom) / 2 * 740);
    }
    // A left click at a point of the display, in pixels.
    static void Click(float x, float y)
    {
        Skarn::InputSys& input = Skarn::InputSys::Instance();
        input.InjectMouseMove(x / 1024, y / 740, 0, 0);
        input.InjectMouseDown(0, 0);
        input.InjectMouseUp(0, 0);
    }
    // The vertices the GUI draws in a frame.
    std::size_t VerticesDrawn()
    {
        Renderer().SetRecording(true);
        DrawFrame();
        std::size_t vertices = 0;
        for (const Skarn::RecordedBatch& batch : Renderer().Recorded())
            vertices += batch.vertices;
        Renderer().SetRecording(false);
        return vertices;
    }
};

TEST_F(FormKeys, TabAndShiftTabGoThroughTheFieldsInReadingOrderAndAround)
{
    W("Account")->Activate();
    const char* forward[] = {"Password", "Nickname", "Confirm", "Agree",
                             "Note",     "Code",     "Account"};
    for (const char* expected : forward) {
        Key(kTab);
        EXPECT_EQ(Keyboard(), expected);
    }
    Key(kTab, kShift);
    EXPECT_EQ(Keyboard(), "Code");
    Key(kTab, kShift);
    EXPECT_EQ(Keyboard(), "Note");
    // Tab never types into a box, nor fires its "accepted" handler, and a field reached by Tab
    // has its text selected: typing replaces it.
    Run(R"(accepted = 0 GetWindow("Account"):Subscribe("TextAccepted", function() accepted = accepted + 1 return true end))");
    W("Account")->Activate();
    Key(kTab);
    Key(kTab, kShift);
    EXPECT_EQ(Keyboard(), "Account");
    EXPECT_TRUE(Holds("accepted == 0"));
    Type("demo2");
    EXPECT_EQ(W("Account")->GetText(), "demo2");
    // A field outside the card moves among the screen's own fields (the card's among them).
    windows->GetWindow("Outside")->Activate();
    Key(kTab);
    EXPECT_EQ(Keyboard(), "Account");
}

// Two group boxes side by side: Tab goes through the left group's fields, then the right
// group's, then the field below them, not row by row across both groups.
TEST_F(FormKeys, TabKeepsAGroupBoxsFieldsTogether)
{
    Skarn::Window* security = W("Security");
    security->Show();
    security->ActivateFirstField();
    const auto keyboard = [this] {
        for (const char* name : {"Old", "New", "Question", "Answer", "Signature"})
            if (W(name)->GetCEGUIWindow()->isActive())
                return std::string(name);
        return std::string("(none)");
    };
    EXPECT_EQ(keyboard(), "Old");
    for (const char* expected : {"New", "Question", "Answer", "Signature", "Old"}) {
        Key(kTab);
        EXPECT_EQ(keyboard(), expected);
    }
    Key(kTab, kShift);
    EXPECT_EQ(keyboard(), "Signature");
    Key(kTab, kShift);
    EXPECT_EQ(keyboard(), "Answer");
    security->Hide();
}

TEST_F(FormKeys, ReturnPressesTheDefaultButtonUnlessTheBoxAnsweredItItself)
{
    W("Password")->Activate();
    Key(kReturn);
    EXPECT_EQ(Pressed(), "Submit ");
    // A field's own default button goes before the form's.
    W("Code")->Activate();
    Key(kReturn);
    EXPECT_EQ(Pressed(), "Submit Check ");
    // A multi-line box keeps its Return for a new line.
    W("Note")->Activate();
    Key(kReturn);
    EXPECT_EQ(Pressed(), "Submit Check ");
    // A box whose script answers Return itself: the form's button stays up.
    Run(R"(GetWindow("Account"):Subscribe("TextAccepted", function() return true end))");
    W("Account")->Activate();
    Key(kReturn);
    EXPECT_EQ(Pressed(), "Submit Check ");
    // A hidden or disabled default button is not pressed.
    W("Submit")->SetEnabled(false);
    W("Password")->Activate();
    Key(kReturn);
    EXPECT_EQ(Pressed(), "Submit Check ");
    // Escape: the cancel button.
    Key(kEscape);
    EXPECT_EQ(Pressed(), "Submit Check Back ");
}

TEST_F(FormKeys, AModalBoxAnswersTheKeysAndGivesTheKeyboardBack)
{
    Skarn::Window* box = windows->GetWindow("Box");
    W("Password")->Activate();
    Type("secret");
    auto open = [&](bool withCancel) {
        windows->GetWindow("Cancel")->SetVisible(withCancel);
        box->Show();
        box->MoveToFront();  // which takes the keyboard already, as the lobby's box does
        box->SetModal(true);
        windows->GetWindow("OK")->Activate();
    };
    auto close = [&] {
        box->SetModal(false);
        box->Hide();
    };
    const struct {
        bool withCancel;
        int key;
        int modifier;
        const char* pressed;
    } cases[] = {
        {true, kReturn, 0, "OK "},
        {true, kEscape, 0, "Cancel "},
        {true, kSpace, 0, "OK "},           // the button that has the keyboard
        {false, kEscape, 0, "OK "},         // a notice closes with its only button
        {true, kTab, 0, ""},                // Tab moves to the next button...
    };
    for (const auto& c : cases) {
        Run("pressed = ''");
        open(c.withCancel);
        Key(c.key, c.modifier);
        EXPECT_EQ(Pressed(), c.pressed) << c.key;
        if (c.key == kTab) {
            EXPECT_EQ(Keyboard(), "Cancel");
            Key(kSpace);  // ...where Space presses it
            EXPECT_EQ(Pressed(), "Cancel ");
        }
        // The keys never reached the field under the box; closing gives the keyboard back to it.
        close();
        EXPECT_EQ(Keyboard(), "Password");
        EXPECT_EQ(W("Password")->GetText(), "secret");
    }
    // The card hidden under a modal progress pop-up and shown again, its field given the
    // keyboard, then a notice over both: closing the notice gives the field the keyboard back.
    Skarn::Window* progress = windows->GetWindow("Progress");
    windows->GetWindow("Card")->Hide();
    progress->Show();
    progress->SetModal(true);
    windows->GetWindow("Card")->Show();
    W("Password")->Activate();
    open(false);
    Key(kReturn);
    close();
    EXPECT_EQ(Keyboard(), "Password");
    progress->SetModal(false);
    progress->Hide();
    EXPECT_EQ(Keyboard(), "Password");
    // A box open twice in a row, the field gone meanwhile: nobody gets the keyboard back.
    open(true);
    W("Password")->Hide();
    close();
    EXPECT_EQ(Keyboard(), "");
}

// A button that Tab or Shift+Tab moved the keyboard to shows the look's mark until the
// keyboard leaves it; a click shows none and takes it away; a box closed and opened again
// starts without one; a form with fields marks no button.
TEST_F(FormKeys, ATabbedButtonShowsTheKeyboardMarkUntilTheKeyboardLeavesIt)
{
    Skarn::Window* box = windows->GetWindow("Box");
    auto open = [&] {
        box->Show();
        box->MoveToFront();
        box->SetModal(true);
        W("OK")->Activate();
    };
    auto close = [&] {
        box->SetModal(false);
        box->Hide();
    };
    open();
    const std::size_t unmarked = VerticesDrawn();
    EXPECT_EQ(Marked(), "") << "the keyboard given by the script";
    const struct {
        int key, modifier;
        const char* marked;
    } moves[] = {{kTab, 0, "Cancel"}, {kTab, 0, "OK"}, {kTab, kShift, "Cancel"}, {kTab, kShift, "OK"}};
    for (const auto& move : moves) {
        Key(move.key, move.modifier);
        EXPECT_EQ(Keyboard(), move.marked);
        EXPECT_EQ(Marked(), move.marked) << (move.modifier != 0 ? "Shift+Tab" : "Tab");
    }
    EXPECT_GT(VerticesDrawn(), unmarked) << "the look draws the mark";
    // A click on the marked button: it keeps the keyboard, unmarked, and the look draws no
    // mark; a click on the other button marks nothing either.
    Click(300 + 80, 200 + 130);  // OK, below the title bar
    EXPECT_EQ(Pressed(), "OK ");
    EXPECT_EQ(Keyboard(), "OK");
    EXPECT_EQ(Marked(), "");
    EXPECT_EQ(VerticesDrawn(), unmarked);
    Click(300 + 200, 200 + 130);
    EXPECT_EQ(Pressed(), "OK Cancel ");
    EXPECT_EQ(Marked(), "");
    // Marked again by Tab; a click on the box's bare body takes the mark, not the keyboard.
    Key(kTab);
    EXPECT_EQ(Marked(), "OK");
    Click(300 + 150, 200 + 60);
    EXPECT_EQ(Keyboard(), "OK");
    EXPECT_EQ(Marked(), "");
    // Marked, then the box closed: opened again, it starts without a mark.
    Key(kTab, kShift);
    EXPECT_EQ(Marked(), "Cancel");
    close();
    EXPECT_EQ(Marked(), "");
    open();
    EXPECT_EQ(Marked(), "");
    EXPECT_EQ(VerticesDrawn(), unmarked);
    // Marked, then a script gives another window the keyboard: the mark goes with it.
    Key(kTab);
    EXPECT_EQ(Marked(), "Cancel");
    W("OK")->Activate();
    EXPECT_EQ(Marked(), "");
    close();
    // A form with fields moves among them: its buttons are never marked.
    W("Account")->Activate();
    for (int i = 0; i < 8; ++i) {
        Key(kTab);
        EXPECT_EQ(Marked(), "");
    }
    // A marked button destroyed: nothing is left behind, the next Tab marks the one left.
    open();
    Key(kTab);
    EXPECT_EQ(Marked(), "Cancel");
    windows->DestroyWindow(W("Cancel"));
    Key(kTab);
    EXPECT_EQ(W("OK")->GetCEGUIWindow()->getProperty("KeyboardFocus"), "true");
}

// Return presses the button that has the keyboard only while its mark shows it; else the
// form's default button. The button Return would press shows the default look, no other.
TEST_F(FormKeys, ReturnPressesOnlyAMarkedButtonElseTheDefaultShownAsSuch)
{
    W("Password")->Activate();
    EXPECT_EQ(Defaults(), "Submit");
    // Another window of the program has the keyboard (a dialog, where Return goes then): no
    // button of the GUI shows as Return's until the keyboard is back.
    for (int round = 0; round < 2; ++round) {
        Skarn::InputSys::Instance().InjectOtherWindows(true);
        EXPECT_EQ(Defaults(), "");
        Skarn::InputSys::Instance().InjectOtherWindows(false);
        EXPECT_EQ(Defaults(), "Submit");
    }
    // A click on a button of the card gives it the keyboard unmarked: Return presses the
    // default button, which keeps its look, not the button clicked.
    for (int round = 0; round < 2; ++round) {
        ClickOn("Check");
        EXPECT_EQ(Keyboard(), "Check");
        EXPECT_EQ(Marked(), "");
        EXPECT_EQ(Defaults(), "Submit");
        Key(kReturn);
    }
    EXPECT_EQ(Pressed(), "Check Submit Check Submit ");
    // A field's own default button; a multi-line box keeps Return: no button shows.
    W("Code")->Activate();
    EXPECT_EQ(Defaults(), "Check");
    W("Note")->Activate();
    EXPECT_EQ(Defaults(), "");
    // In a box: the button Tab marked is Return's and shows as the default.
    Skarn::Window* box = W("Box");
    box->Show();
    box->MoveToFront();
    box->SetModal(true);
    W("OK")->Activate();
    EXPECT_EQ(Defaults(), "OK");
    Key(kTab);
    EXPECT_EQ(Marked(), "Cancel");
    EXPECT_EQ(Defaults(), "Cancel");
    Run("pressed = ''");
    Key(kReturn);
    EXPECT_EQ(Pressed(), "Cancel ");
    // Unmarked (the keyboard left and came back by a click): the default button again.
    W("OK")->Activate();
    ClickOn("Cancel");
    EXPECT_EQ(Keyboard(), "Cancel");
    EXPECT_EQ(Defaults(), "OK");
    Run("pressed = ''");
    Key(kReturn);
    EXPECT_EQ(Pressed(), "OK ");
    // The default button disabled: none shows, Return presses none.
    W("OK")->SetEnabled(false);
    EXPECT_EQ(Defaults(), "");
    Run("pressed = ''");
    Key(kReturn);
    EXPECT_EQ(Pressed(), "");
    W("OK")->SetEnabled(true);
    box->SetModal(false);
    box->Hide();
    // A field whose Return presses no button (its default button named empty): none shows.
    W("Panel")->Show();
    W("Amount")->Activate();
    EXPECT_EQ(Defaults(), "Store");
    W("Filter")->Activate();
    EXPECT_EQ(Defaults(), "");
    Run("pressed = ''");
    Key(kReturn);
    EXPECT_EQ(Pressed(), "");
}

// A click on a button of a bar leaves the keyboard where it was: typing goes on there and
// Return does not press the bar's button. What the click opened may take the keyboard.
TEST_F(FormKeys, AClickOnABarsButtonLeavesTheKeyboardWhereItWas)
{
    Run(R"(GetWindow("Open"):Subscribe("Clicked", function()
               local panel = GetWindow("Panel")
               panel:Show()
               panel:MoveToFront()
               panel:ActivateFirstField()
               return true
           end))");
    W("Outside")->Activate();
    Type("ab");
    for (int round = 0; round < 2; ++round) {
        ClickOn("Speaker");
        EXPECT_EQ(Keyboard(), "Outside");
        Key(kReturn);
        Type("c");
    }
    EXPECT_EQ(Pressed(), "Speaker Speaker ");
    EXPECT_EQ(W("Outside")->GetText(), "abcc");
    // Pressed and released beside it: no click, the keyboard stays too.
    const Skarn::Rect r = W("Speaker")->GetAbsoluteRect();
    Skarn::InputSys& input = Skarn::InputSys::Instance();
    input.InjectMouseMove((r.left + r.right) / 2, (r.top + r.bottom) / 2, 0, 0);
    input.InjectMouseDown(0, 0);
    input.InjectMouseMove((r.left + r.right) / 2, r.bottom + 0.1f, 0, 0);
    input.InjectMouseUp(0, 0);
    EXPECT_EQ(Keyboard(), "Outside");
    EXPECT_EQ(Pressed(), "Speaker Speaker ");
    // The panel the click opened took the keyboard: it keeps it.
    ClickOn("Open");
    EXPECT_EQ(Keyboard(), "Amount");
    // The keyboard's window gone meanwhile: the click leaves it with the bar's button.
    W("Panel")->Hide();
    ClickOn("Speaker");
    EXPECT_EQ(Keyboard(), "Speaker");
}

// Escape presses the cancel button a window names (not while it is hidden); a frame window
// without one closes as its close button closes it.
TEST_F(FormKeys, EscapeClosesAFrameWindowAsItsCloseButtonDoes)
{
    Run(R"(closes = 0
           GetWindow("Panel"):Subscribe("CloseClicked", function()
               closes = closes + 1
               GetWindow("Panel"):Hide()
               return true
           end))");
    for (int round = 1; round <= 2; ++round) {
        W("Panel")->Show();
        Run("GetWindow('Panel'):ActivateFirstField()");
        Key(kEscape);
        EXPECT_TRUE(Holds("closes == " + std::to_string(round)));
        EXPECT_FALSE(W("Panel")->IsVisible());
    }
    // A waiting panel, modal: Escape presses its Stop while it shows, nothing when it is hidden.
    Skarn::Window* waiting = W("Waiting");
    waiting->Show();
    waiting->SetModal(true);
    Key(kEscape);
    EXPECT_EQ(Pressed(), "StopWaiting ");
    W("StopWaiting")->Hide();
    Key(kEscape);
    EXPECT_EQ(Pressed(), "StopWaiting ");
    waiting->SetModal(false);
    waiting->Hide();
    // The card without a close button: only its cancel button.
    W("Password")->Activate();
    Key(kEscape);
    EXPECT_EQ(Pressed(), "StopWaiting Back ");
}

// A form opened for typing gets the keyboard in its first box to type in (reading order,
// shown, enabled, not read-only), its text selected; one without such a box gets it itself.
TEST_F(FormKeys, TheFirstFieldOfAFormTakesTheKeyboard)
{
    Run("GetWindow('Card'):ActivateFirstField()");
    EXPECT_EQ(Keyboard(), "Account");
    Type("demo2");
    EXPECT_EQ(W("Account")->GetText(), "demo2") << "the text was selected: typing replaced it";
    W("Account")->SetProperty("ReadOnly", "true");
    Run("GetWindow('Card'):ActivateFirstField()");
    EXPECT_EQ(Keyboard(), "Password") << "on the left of the second row";
    W("Panel")->Show();
    Run("GetWindow('Panel'):ActivateFirstField()");
    EXPECT_EQ(Keyboard(), "Amount") << "past the read-only box";
    W("Box")->Show();
    Run("GetWindow('Box'):ActivateFirstField()");
    EXPECT_EQ(Keyboard(), "");
    EXPECT_TRUE(W("Box")->GetCEGUIWindow()->isActive());
}

TEST_F(FormKeys, CtrlASelectsAllAndSpaceTicksABox)
{
    W("Account")->GetCEGUIWindow()->activate();  // by a click: nothing selected
    Key(kA, kControl);
    Type("x");
    EXPECT_EQ(W("Account")->GetText(), "x");
    W("Note")->GetCEGUIWindow()->activate();
    Type("one");
    Key(kA, kControl);
    Type("two");
    EXPECT_EQ(W("Note")->GetText(), "two\n");
    W("Agree")->GetCEGUIWindow()->activate();
    Key(kSpace);
    EXPECT_TRUE(W("Agree")->IsSelected());
    Key(kSpace);
    EXPECT_FALSE(W("Agree")->IsSelected());
}

}  // namespace
