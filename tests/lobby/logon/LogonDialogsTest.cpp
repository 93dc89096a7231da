// The machine-verification and find-password dialogs, offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <cstdlib>
#include <set>
#include <string>

#include "lobby/logon/DlgFindPassword.h"
#include "lobby/logon/DlgIdCardVerify.h"
#include "lobby/logon/PlazaWnd.h"
#include "platform/kavrel/MessageBox.h"
#include "tests/lobby/LobbyFixture.h"
#include "tests/lobby/PlazaFakes.h"
#include "tests/support/widgets/WidgetTestApp.h"

namespace {

// Saves a picture of the widget into $LOBBY_SHOTS (when set) for a look.
void Shot(QWidget& widget, const std::string& name)
{
    // Nothing is written unless LOBBY_SHOTS is set to a non-empty folder, so the tests run the
    // same without it.
    const char* folder = std::getenv("LOBBY_SHOTS");
    if (folder != nullptr && *folder != '\0')
        widget.grab().save(QString::fromStdString(std::string(folder) + "/" + name + ".png"));
}

// Builds a CPlazaWnd over the fake frame and the fake socket and makes it the log-on manager's
// window. A finished dialog then starts its log-on there, which shows up in socket.connects.
// SHOW_ERROR_STR events are recorded so the dialogs' messages can be compared.
class LogonDialogsTest : public LobbyFixture {
protected:
    void SetUp() override
    {
        // The widget application is made before any fixture state or widget exists.
        widgettest::EnsureWidgetApplication();
        LobbyFixture::SetUp();
        frame.AddServers(1);
        CPlazaWnd::Parts parts;
        parts.frame = &frame;
        parts.socket = &socket;
        plaza = std::make_unique<CPlazaWnd>(std::move(parts));
        CLogonManager::GetInstance().SetLogonWindow(plaza.get());
        Record({"SHOW_ERROR_STR"});
    }
    void TearDown() override
    {
        plaza.reset();
        QApplication::closeAllWindows();
        LobbyFixture::TearDown();
    }
    // Presses the left button on the dialog's own control, so the dialog's handler runs as it
    // would for a user.
    void Click(Kavrel::CSkinDialogEx& dialog, int id) { QTest::mouseClick(dialog.GetDlgItem(id), Qt::LeftButton); }

    FakeMainFrame frame;
    FakeSocket socket;
    std::unique_ptr<CPlazaWnd> plaza;
};

}  // namespace

TEST_F(LogonDialogsTest, TheDigitPadDealsEveryDigitOnceAndTakesAtMost21)
{
    unsigned seed = 7;
    // A linear congruential generator seeded with 7 gives the dialog the same deal of digits on
    // every run.
    CDlgIdCardVerify dialog(plaza.get(), [&] { return seed = seed * 1103515245u + 12345u; });
    ASSERT_TRUE(dialog.Create());
    std::set<int> dealt;
    for (int i = 0; i < 10; ++i) {
        dealt.insert(dialog.DigitOnButton(i));
        EXPECT_EQ(dialog.GetDlgItemText(CDlgIdCardVerify::kFirstDigit + i), std::to_string(dialog.DigitOnButton(i)));
    }
    // Ten different digits over ten buttons means each digit is on exactly one button.
    EXPECT_EQ(dealt.size(), 10u);
    dialog.ShowWindow(Kavrel::SW_SHOW);

    Click(dialog, CDlgIdCardVerify::kFirstDigit + 3);
    Click(dialog, CDlgIdCardVerify::kFirstDigit + 0);
    Click(dialog, CDlgIdCardVerify::kDelete);
    Click(dialog, CDlgIdCardVerify::kFirstDigit + 9);
    const std::string two = std::to_string(dialog.DigitOnButton(3)) + std::to_string(dialog.DigitOnButton(9));
    // Delete took off the digit of button 0, the last one entered, so only the digits of buttons 3
    // and 9 stay, in that order.
    EXPECT_EQ(dialog.EnteredText(), two);
    EXPECT_EQ(dialog.GetDlgItemText(CDlgIdCardVerify::kEdit), "**");
    Shot(dialog, "idcard-verify");

    // With two digits already entered, 19 of these 30 clicks are taken and the rest are ignored,
    // which stops the count at 21.
    for (int i = 0; i < 30; ++i)
        Click(dialog, CDlgIdCardVerify::kFirstDigit + 1);
    EXPECT_EQ(dialog.EnteredText().size(), 21u);
    EXPECT_EQ(dialog.GetDlgItemText(CDlgIdCardVerify::kEdit), std::string(21, '*'));

    const std::string number = dialog.EnteredText();
    socket.connects.clear();
    // OK hands the entered number to the window, empties the entry, hides the dialog and starts a
    // new log-on.
    Click(dialog, IDOK);
    EXPECT_EQ(std::string(plaza->GetIdCardText()), number);
    EXPECT_TRUE(dialog.EnteredText().empty());
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(socket.connects.size(), 1u) << "a new log-on carries the number";
}

TEST_F(LogonDialogsTest, CancellingTheVerificationClosesTheLobby)
{
    CDlgIdCardVerify dialog(plaza.get());
    ASSERT_TRUE(dialog.Create());
    dialog.ShowWindow(Kavrel::SW_SHOW);
    Click(dialog, IDCANCEL);
    EXPECT_FALSE(dialog.isVisible());
    // The frame gets exactly one call, CloseFrame.
    EXPECT_EQ(frame.Calls(), std::vector<std::string>{"CloseFrame"});
}

TEST_F(LogonDialogsTest, FindPasswordChecksThenStartsTheRecovery)
{
    // The dialog is given a source that always returns 4; the new password expected below is what
    // the dialog makes from it.
    CDlgFindPassword dialog([] { return 4; });
    ASSERT_TRUE(dialog.Create());
    dialog.ShowWindow(Kavrel::SW_SHOW);
    EXPECT_EQ(dialog.GetWindowText(), "找回密码");
    dialog.SetDlgItemText(CDlgFindPassword::kAccount, "abcd");
    dialog.SetDlgItemText(CDlgFindPassword::kQuestion, "我的小学");
    dialog.SetDlgItemText(CDlgFindPassword::kAnswer, "春晓小学");
    Shot(dialog, "find-password");
    // With a four-character account, OK shows the message and keeps the dialog open, and no
    // recovery starts.
    Click(dialog, IDOK);
    EXPECT_EQ(Events(), std::vector<std::string>{"SHOW_ERROR_STR|10|请输入你需要找回密码的帐号！"});
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(CLogonManager::GetInstance().IsFindPassword());

    // A five-character account is enough: the recovery starts, the account field is emptied and
    // one connection is made.
    dialog.SetDlgItemText(CDlgFindPassword::kAccount, "abcde");
    socket.connects.clear();
    Click(dialog, IDOK);
    EXPECT_TRUE(CLogonManager::GetInstance().IsFindPassword());
    EXPECT_EQ(CLogonManager::GetInstance().GetNewPassword(), "eeeeee");
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.GetDlgItemText(CDlgFindPassword::kAccount), "");
    EXPECT_EQ(socket.connects.size(), 1u);

    dialog.ShowWindow(Kavrel::SW_SHOW);
    // Cancel on the reopened dialog ends the recovery state that the last OK set.
    Click(dialog, IDCANCEL);
    EXPECT_FALSE(CLogonManager::GetInstance().IsFindPassword());
    EXPECT_FALSE(dialog.isVisible());
}
