// The room options: both pages filled from what is stored, checked, and stored again with
// nothing lost; the option bar.
#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>
#include <QToolTip>

#include "foundation/GameOption.h"
#include "room/dialogs/DlgOptions.h"
#include "tests/room/dialogs/RoomDialogsFixture.h"

namespace {

using roomdialogtest::RoomDialogTest;

// Fixture that fills the global options and one game's record with values that differ from the
// defaults, with every limit switched on, so any field the dialog loses or rewrites on OK shows up
// in the checks.
class OptionsTest : public RoomDialogTest {
protected:
    void SetUp() override
    {
        RoomDialogTest::SetUp();
        // Read back by the system page as its "save all" choice and, below, as the "invite
        // friends" choice for 2.
        global.m_nAcountsRule = 3;
        global.m_nInviteMode = 2;
        global.m_bShowInOutMessage = true;
        // The high byte holds the modifiers and the low byte the key: 0x02 is Ctrl and 0x41 is A.
        global.m_wBossHotKey = 0x0241;  // Ctrl with A
        global.m_bLimitDetest = true;
        global.m_bAutoHideServerList = true;
        record.m_bPassword = true;
        std::strcpy(record.m_szPassword, "old");
        record.m_bLimitWin = true;
        // Rates are stored in hundredths of a percent, so 5550 appears in its edit as "55.50".
        record.m_wWinRate = 5550;
        record.m_bLimitFlee = true;
        record.m_wFleeRate = 2000;
        record.m_bLimitScore = true;
        record.m_lMaxScore = 900;
        record.m_lLessScore = -50;
    }
    // Builds a new dialog each time it is called, replacing the previous one, so a test can reopen
    // it and see what was stored.
    void Open()
    {
        // The callback stands in for registering the boss key: it records each code it is given
        // and always reports success.
        dialog = std::make_unique<CDlgOptions>(&record, global, "欢乐斗地主一区", [this](std::uint16_t key) {
            registered.push_back(key);
            return true;
        });
        dialog->onOk = [this] { ++oks; };
        // Create must run before the pages or the bar are used.
        dialog->Create();
    }

    // Types a value in place of what an edit of a page holds, as a user does.
    static void Retype(COptionPage& page, int id, const std::string& gbk)
    {
        // Clears and retypes by keystrokes instead of setting the text, so the edit's own input
        // handling runs as it would for a user.
        roomdialogtest::ClearByKeys(*page.Item(id));
        roomdialogtest::TypeInto(*page.Item(id), gbk);
    }

    CGlobalOption global;
    CGameOption record{200, "斗地主"};
    std::unique_ptr<CDlgOptions> dialog;
    std::vector<std::uint16_t> registered;
    int oks = 0;
};

TEST_F(OptionsTest, OkWithoutChangesStoresWhatWasThere)
{
    Open();
    // OK with no edits must write back exactly the values that were loaded and close the window.
    dialog->SendCommand(IDOK);
    EXPECT_EQ(oks, 1);
    EXPECT_EQ(global.m_nAcountsRule, 3);
    EXPECT_EQ(global.m_nInviteMode, 2);
    EXPECT_TRUE(global.m_bShowInOutMessage);
    EXPECT_EQ(global.m_wBossHotKey, 0x0241);
    // The key is registered again on OK even though it did not change.
    EXPECT_EQ(registered, (std::vector<std::uint16_t>{0x0241}));
    EXPECT_TRUE(global.m_bLimitDetest);
    EXPECT_TRUE(global.m_bAutoHideServerList);
    EXPECT_TRUE(record.m_bPassword);
    EXPECT_STREQ(record.m_szPassword, "old");
    EXPECT_TRUE(record.m_bLimitWin);
    EXPECT_EQ(record.m_wWinRate, 5550);
    EXPECT_TRUE(record.m_bLimitFlee);
    EXPECT_EQ(record.m_wFleeRate, 2000);
    EXPECT_TRUE(record.m_bLimitScore);
    EXPECT_EQ(record.m_lMaxScore, 900);
    EXPECT_EQ(record.m_lLessScore, -50);
    EXPECT_FALSE(dialog->IsWindow());
}

TEST_F(OptionsTest, PagesShowTheStoredValuesAndStoreTheChangedOnes)
{
    Open();
    CSystemOptionPage& system = dialog->SystemPage();
    CTableRuleOptionPage& rules = dialog->TableRulePage();
    EXPECT_TRUE(system.IsChecked(CSystemOptionPage::kSaveAll));
    EXPECT_TRUE(system.IsChecked(CSystemOptionPage::kInviteFriends));
    EXPECT_FALSE(system.IsChecked(CSystemOptionPage::kInviteAll));
    EXPECT_TRUE(system.IsChecked(CSystemOptionPage::kShowInOut));
    EXPECT_EQ(rules.ItemText(CTableRuleOptionPage::kWinRate), "55.50");
    EXPECT_EQ(rules.ItemText(CTableRuleOptionPage::kFleeRate), "20.00");
    EXPECT_EQ(rules.ItemText(CTableRuleOptionPage::kLessScore), "-50");
    EXPECT_EQ(rules.ItemText(CTableRuleOptionPage::kPassword), "old");
    EXPECT_TRUE(rules.IsChecked(CTableRuleOptionPage::kNoSameIp));

    // Choosing "save nothing" stores 1 in m_nAcountsRule and "invite none" stores 3 in
    // m_nInviteMode, as the checks below show.
    system.SetCheck(CSystemOptionPage::kSaveNothing, true);
    system.SetCheck(CSystemOptionPage::kInviteNone, true);
    system.SetCheck(CSystemOptionPage::kShowInOut, false);
    auto* hotKey = static_cast<CHotKeyCtrl*>(system.Item(CSystemOptionPage::kBossKey));
    QTest::keyClick(hotKey, Qt::Key_F12, Qt::ControlModifier | Qt::AltModifier);
    // Ctrl (0x02) with Alt (0x04) makes the high byte 0x06, and 0x7B is the virtual key of F12.
    EXPECT_EQ(hotKey->GetHotKey(), 0x067B);

    Retype(rules, CTableRuleOptionPage::kWinRate, "60");
    Retype(rules, CTableRuleOptionPage::kFleeRate, "100");
    rules.SetCheck(CTableRuleOptionPage::kLimitScore, false);
    Retype(rules, CTableRuleOptionPage::kMaxScore, "100");
    // With the score limit off, a minimum above the maximum is accepted and both numbers are still
    // stored as typed.
    Retype(rules, CTableRuleOptionPage::kLessScore, "100");  // reversed, but the limit is off
    Retype(rules, CTableRuleOptionPage::kPassword, "");       // empty: the old one stays
    rules.SetCheck(CTableRuleOptionPage::kNoDetest, false);
    dialog->SendCommand(IDOK);

    EXPECT_EQ(oks, 1);
    EXPECT_EQ(global.m_nAcountsRule, 1);
    EXPECT_EQ(global.m_nInviteMode, 3);
    EXPECT_FALSE(global.m_bShowInOutMessage);
    EXPECT_EQ(global.m_wBossHotKey, 0x067B);
    EXPECT_EQ(registered, (std::vector<std::uint16_t>{0x067B}));
    EXPECT_FALSE(global.m_bLimitDetest);
    EXPECT_EQ(record.m_wWinRate, 6000);
    EXPECT_EQ(record.m_wFleeRate, 10000) << "100 % is kept, not taken modulo 10000";
    EXPECT_FALSE(record.m_bLimitScore);
    EXPECT_EQ(record.m_lMaxScore, 100);
    EXPECT_EQ(record.m_lLessScore, 100);
    EXPECT_STREQ(record.m_szPassword, "old");
    EXPECT_TRUE(record.m_bPassword);

    // Shown again: what was stored.
    Open();
    // Stored hundredths are shown again with two decimals: 10000 reads as "100.00".
    EXPECT_EQ(dialog->TableRulePage().ItemText(CTableRuleOptionPage::kFleeRate), "100.00");
    EXPECT_EQ(dialog->TableRulePage().ItemText(CTableRuleOptionPage::kWinRate), "60.00");
    EXPECT_TRUE(dialog->SystemPage().IsChecked(CSystemOptionPage::kInviteNone));
}

TEST_F(OptionsTest, RefusedValuesKeepTheDialogOpenAndStoreNothing)
{
    struct Case {
        int id;
        const char* text;
        const char* box;
    };
    const Case cases[] = {
        {CTableRuleOptionPage::kWinRate, "120", "最低胜率设置不正确，请输入 0 到 100 之间的数值！"},
        {CTableRuleOptionPage::kFleeRate, "100.5", "最高逃跑率设置不正确，请输入 0 到 100 之间的数值！"},
        {CTableRuleOptionPage::kFleeRate, "abc", "最高逃跑率设置不正确，请输入 0 到 100 之间的数值！"},
        {CTableRuleOptionPage::kLessScore, "900", "积分限制范围参数不正确，请正确设置积分限制范围！"},
        {CTableRuleOptionPage::kMaxScore, "-60", "积分限制范围参数不正确，请正确设置积分限制范围！"},
    };
    // Every case first changes a system option, so the check on m_nAcountsRule proves that a
    // refusal on one page stores nothing from either page.
    for (const Case& c : cases) {
        Open();
        dialog->SystemPage().SetCheck(CSystemOptionPage::kSaveNothing, true);
        Retype(dialog->TableRulePage(), c.id, c.text);
        dialog->SendCommand(IDOK);
        // A refusal shows exactly one message box with that field's text. The minimum score of 900
        // equals the maximum and is refused, so the minimum must stay below the maximum.
        EXPECT_EQ(TakeBoxes(), (std::vector<std::string>{c.box})) << c.text;
        EXPECT_TRUE(dialog->IsWindow()) << c.text;
        EXPECT_EQ(dialog->Bar().GetActivePage(), &dialog->TableRulePage()) << "the refused page is shown";
        EXPECT_EQ(oks, 0);
        EXPECT_EQ(global.m_nAcountsRule, 3) << c.text;
        EXPECT_EQ(record.m_wWinRate, 5550);
        EXPECT_EQ(record.m_wFleeRate, 2000);
    }

    // A table password with a character program text cannot hold (an emoticon of the input
    // method) is refused as the chat refuses it, not stored as "x??y".
    Open();
    QWidget& password = *dialog->TableRulePage().Item(CTableRuleOptionPage::kPassword);
    roomdialogtest::ClearByKeys(password);
    QTest::keyClicks(&password, "x");
    // An input method commit puts a character outside the BMP into the password edit. The refusal
    // then names its code point, U+1F600.
    QInputMethodEvent commit;
    commit.setCommitString(QString::fromUcs4(U"\U0001F600"));
    QApplication::sendEvent(&password, &commit);
    QTest::keyClicks(&password, "y");
    dialog->SendCommand(IDOK);
    EXPECT_EQ(TakeBoxes(), (std::vector<std::string>{"消息中有无法发送的字符（U+1F600），请删去后再试！"}));
    EXPECT_TRUE(dialog->IsWindow());
    EXPECT_EQ(dialog->Bar().GetActivePage(), &dialog->TableRulePage());
    EXPECT_EQ(oks, 0);
    EXPECT_STREQ(record.m_szPassword, "old");
}

TEST_F(OptionsTest, TheBarSwitchesPagesAndEscapeCloses)
{
    Open();
    dialog->ShowWindow(Kavrel::SW_SHOW);
    Pump();
    COptionBar& bar = dialog->Bar();
    // The system page is active when the dialog opens, and only the active page is visible.
    EXPECT_EQ(bar.GetActivePage(), &dialog->SystemPage());
    EXPECT_TRUE(dialog->SystemPage().isVisible());
    EXPECT_FALSE(dialog->TableRulePage().isVisible());
    Look(*dialog, "room-options-system");

    struct Hit {
        int x, y, row;
    };
    // Going by these points, row 0 spans y 11 to 32, y 33 lies between the rows, and row 1
    // includes y 35. Near the bar's sides x 2 and width-2 miss while width-3 hits.
    for (const Hit& hit : {Hit{10, 10, -1}, {10, 11, 0}, {10, 32, 0}, {10, 33, -1}, {10, 35, 1}, {10, 60, -1},
                           {2, 20, -1}, {bar.width() - 2, 20, -1}, {bar.width() - 3, 20, 0}})
        EXPECT_EQ(bar.HitTest(QPoint(hit.x, hit.y)), hit.row) << hit.x << "," << hit.y;

    // A press at y 45 falls in row 1, which selects the table rule page.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(20, 45), bar.mapToGlobal(QPointF(20, 45)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&bar, &press);
    EXPECT_EQ(bar.GetActivePage(), &dialog->TableRulePage());
    EXPECT_TRUE(dialog->TableRulePage().isVisible());
    EXPECT_FALSE(dialog->SystemPage().isVisible());
    Look(*dialog, "room-options-table-rules");

    // A refused value keeps its page.
    Retype(dialog->TableRulePage(), CTableRuleOptionPage::kWinRate, "101");
    // ActivePage refuses to leave a page whose values fail their check, and shows one message box.
    // Once the value is valid, the switch succeeds.
    EXPECT_FALSE(bar.ActivePage(&dialog->SystemPage()));
    EXPECT_EQ(TakeBoxes().size(), 1u);
    Retype(dialog->TableRulePage(), CTableRuleOptionPage::kWinRate, "10");
    EXPECT_TRUE(bar.ActivePage(&dialog->SystemPage()));

    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&bar, &escape);
    // The checks wait 100 ms of event processing, so the close that follows Escape has taken
    // effect before they run.
    RunFor(100);
    EXPECT_FALSE(dialog->IsWindow());
    EXPECT_EQ(oks, 0);
    EXPECT_EQ(record.m_wWinRate, 5550) << "cancel stores nothing";
}

// The boss key is a chord: a key alone would be taken from every program on the desktop.
// Escape in the field closes the dialog, as anywhere else in it.
TEST_F(OptionsTest, TheBossKeyTakesChordsOnlyAndEscapeCloses)
{
    Open();
    dialog->ShowWindow(Kavrel::SW_SHOW);
    auto* hotKey = static_cast<CHotKeyCtrl*>(dialog->SystemPage().Item(CSystemOptionPage::kBossKey));
    hotKey->setFocus();
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::uint16_t code;  // the field's value afterwards
        bool told;           // the user is told a modifier is needed
    };
    // Codes: 0x0142 is Shift (0x01) with B, and 0x0451 is Alt (0x04) with Q. A bare key leaves the
    // value unchanged and shows a tip. A modifier pressed alone changes nothing and shows no tip.
    // Backspace clears the value to 0.
    const Case cases[] = {
        {Qt::Key_B, Qt::NoModifier, 0x0241, true},
        {Qt::Key_F9, Qt::NoModifier, 0x0241, true},
        {Qt::Key_B, Qt::ShiftModifier, 0x0142, false},
        {Qt::Key_Control, Qt::ControlModifier, 0x0142, false},
        {Qt::Key_Q, Qt::AltModifier, 0x0451, false},
        {Qt::Key_Backspace, Qt::NoModifier, 0, false},
    };
    for (const Case& c : cases) {
        // The tip is hidden and the test waits until it is gone, so its visibility after each key
        // reflects that key alone.
        QToolTip::hideText();  // it fades: gone a moment later
        ASSERT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 2000));
        QTest::keyClick(hotKey, c.key, c.modifiers);
        EXPECT_EQ(hotKey->GetHotKey(), c.code) << c.key;
        EXPECT_EQ(QToolTip::isVisible(), c.told) << c.key;
    }
    QToolTip::hideText();
    QTest::keyClick(hotKey, Qt::Key_Escape);
    RunFor(100);
    EXPECT_FALSE(dialog->IsWindow());
    EXPECT_EQ(oks, 0);
    EXPECT_EQ(global.m_wBossHotKey, 0x0241) << "cancel stores nothing";
}

TEST(HotKeys, CodesReadAsTheirKeys)
{
    // 635 is 0x027B: Ctrl (0x02) in the high byte and F12 (0x7B) in the low byte.
    EXPECT_EQ(HotKeyText(635), "Ctrl + F12");
    EXPECT_EQ(HotKeyText(0x0541), "Shift + Alt + A");
    EXPECT_EQ(HotKeyText(0), "无");
    EXPECT_EQ(VirtualKeyOfQtKey(Qt::Key_F1), 0x70u);
    // A modifier key has no virtual key of its own here and maps to 0.
    EXPECT_EQ(VirtualKeyOfQtKey(Qt::Key_Control), 0u);
}

}  // namespace
