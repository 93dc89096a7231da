// The administrator dialogs and the command panel: their checks, requests and clipboard.
#include <QApplication>
#include <QInputMethodEvent>
#include <QToolTip>

#include "platform/kavrel/KavrelText.h"
#include "room/dialogs/AdminDialogs.h"
#include "tests/room/dialogs/RoomDialogsFixture.h"

namespace {

using roomdialogtest::Hex;
using roomdialogtest::RoomDialogTest;

// The fixture adds user 1 as an administrator and a target whose user id 0x01020304 shows up as
// bytes 04 03 02 01 in sent data, with game id 7777.
class AdminTest : public RoomDialogTest {
protected:
    void SetUp() override
    {
        RoomDialogTest::SetUp();
        admin = room.AddUser(1, "管理员", 0, true);
        target = room.AddUser(0x01020304, "捣乱的人", 7777);
    }
    // Types the text in place of what the rich edit holds, as a user does.
    static void Write(CRoomDialog& dialog, int id, const char* gbk)
    {
        auto* edit = dialog.Item<Kavrel::CSkinRichEdit>(id);
        roomdialogtest::ClearByKeys(*edit);
        roomdialogtest::TypeInto(*edit, gbk);
    }
    static std::string Text(CRoomDialog& dialog, int id) { return dialog.Item<Kavrel::CSkinRichEdit>(id)->GetWindowText(); }

    IUserItem* admin = nullptr;
    IUserItem* target = nullptr;
};

TEST_F(AdminTest, AWarningGoesToTheUserOfTheKeptGameId)
{
    CDlgSendWarning dialog(room);
    dialog.Create();
    dialog.SetTargetUser(*target);
    EXPECT_EQ(dialog.GetDlgItemText(CTargetUserDialog::kGameId), "7777");
    EXPECT_EQ(dialog.GetDlgItemText(CTargetUserDialog::kNickName), "捣乱的人");

    dialog.SendCommand(IDOK);
    // An empty text is refused with the same box on OK and on preview.
    EXPECT_EQ(TakeBoxes(), (std::vector<std::string>{"警告消息不能为空，请写入警告消息内容！"}));
    dialog.SendCommand(CDlgSendWarning::kPreview);
    EXPECT_EQ(TakeBoxes(), (std::vector<std::string>{"警告消息不能为空，请写入警告消息内容！"}));

    Write(dialog, CDlgSendWarning::kText, "ab");
    dialog.SendCommand(CDlgSendWarning::kPreview);
    EXPECT_EQ(TakeBoxes(), (std::vector<std::string>{"ab"}));
    dialog.SendCommand(IDOK);
    auto sent = room.TakeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].main, 15);
    EXPECT_EQ(sent[0].sub, 1);
    // The data holds the target's user id, a two-byte length of 3 ("ab" plus its terminator), the
    // text and trailing zeros.
    EXPECT_EQ(Hex(sent[0].data), "04 03 02 01 03 00 61 62 00 00 00");
    EXPECT_EQ(room.copied, (std::vector<std::string>{"ab"}));
    // After a send the text is copied to the clipboard and cleared from the box.
    EXPECT_TRUE(Text(dialog, CDlgSendWarning::kText).empty());
    EXPECT_TRUE(dialog.IsWindow()) << "OK leaves the dialog open";
    // A line break goes out as CR LF.
    Write(dialog, CDlgSendWarning::kText, "a\nb");
    dialog.SendCommand(IDOK);
    sent = room.TakeSent();
    ASSERT_EQ(sent.size(), 1u);
    // The line break becomes CR LF, so "a\nb" counts 5 bytes including the terminator.
    EXPECT_EQ(Hex(sent[0].data), "04 03 02 01 05 00 61 0D 0A 62 00 00 00");

    // The user leaves and comes back under another user id: the game id finds the user.
    room.RemoveUser(0x01020304);
    Write(dialog, CDlgSendWarning::kText, "x");
    dialog.SendCommand(IDOK);
    EXPECT_EQ(TakeBoxes(), (std::vector<std::string>{"目标用户已经离开了游戏房间，无法向此用户发送警告通知！"}));
    EXPECT_TRUE(room.TakeSent().empty());
    // A failed send keeps the text so the administrator can retry.
    EXPECT_EQ(Text(dialog, CDlgSendWarning::kText), "x");
    room.AddUser(0x0A0B0C0D, "捣乱的人", 7777);
    dialog.SendCommand(IDOK);
    sent = room.TakeSent();
    ASSERT_EQ(sent.size(), 1u);
    // The resend picks up the new user id 0x0A0B0C0D through game id 7777, and the length 2 covers
    // "x" and its terminator.
    EXPECT_EQ(Hex(sent[0].data), "0D 0C 0B 0A 02 00 78 00 00 00");

    // Not a "?" in place of a character the code page cannot hold: the text is refused.
    Write(dialog, CDlgSendWarning::kText, "注意");
    // Commits the emoji through the input method, a path that typing into the box does not cover.
    QInputMethodEvent emoji;
    emoji.setCommitString(QString::fromUtf8("\xF0\x9F\x98\xA0"));
    QApplication::sendEvent(dialog.Item<Kavrel::CSkinRichEdit>(CDlgSendWarning::kText), &emoji);
    dialog.SendCommand(IDOK);
    EXPECT_TRUE(room.TakeSent().empty());
    EXPECT_EQ(TakeBoxes(), (std::vector<std::string>{"消息中有无法发送的字符（U+1F620），请删去后再试！"}));

    dialog.ShowWindow(Kavrel::SW_SHOW);
    Write(dialog, CDlgSendWarning::kText, "请文明游戏，不要恶意拖延时间。");
    Look(dialog, "room-send-warning");
    dialog.SendCommand(IDCANCEL);
    // Cancel destroys the window, unlike OK.
    EXPECT_FALSE(dialog.IsWindow());
}

// The warning opens with the keyboard in its text (past the target's read-only boxes), what
// is typed at once goes there; so again when it opens after a close.
TEST_F(AdminTest, TheWarningOpensReadyForItsText)
{
    CDlgSendWarning dialog(room);
    // The second pass recreates the dialog, because Cancel destroyed it in the first pass.
    for (const char* typed : {"a", "b"}) {
        if (!dialog.IsWindow())
            dialog.Create();  // as the room's dialogs open it
        dialog.SetTargetUser(*target);
        dialog.ShowAndRaise();
        QApplication::processEvents();
        ASSERT_EQ(dialog.focusWidget(), dialog.GetDlgItem(CDlgSendWarning::kText));
        roomdialogtest::TypeInto(*dialog.focusWidget(), typed);
        EXPECT_EQ(Text(dialog, CDlgSendWarning::kText), typed);
        // Moves focus away before closing, so the next opening must set the focus itself.
        dialog.GetDlgItem(IDCANCEL)->setFocus();
        dialog.SendCommand(IDCANCEL);
        QApplication::processEvents();
    }
}

// Each bit of the administrator's rights enables its own box, and OK is enabled only when at least
// one box is. A master of 0 enables nothing.
TEST_F(AdminTest, TheRightsDialogEnablesWhatTheAdministratorMaySet)
{
    struct Case {
        std::uint32_t master;
        std::vector<int> enabled;
    };
    const Case cases[] = {
        {0x8, {CDlgUserRight::kNoLobbyChat, IDOK}},
        {0x0, {}},
        {0x1 | 0x10 | 0x800, {CDlgUserRight::kNoPlay, CDlgUserRight::kNoGameChat, CDlgUserRight::kBindGame, IDOK}},
        {0x1000 | 0x2 | 0x4,
         {CDlgUserRight::kNoLookOn, CDlgUserRight::kNoLobbyWhisper, CDlgUserRight::kBindAccount, IDOK}},
    };
    const int all[] = {CDlgUserRight::kNoPlay,      CDlgUserRight::kNoLookOn,   CDlgUserRight::kNoLobbyWhisper,
                       CDlgUserRight::kNoLobbyChat, CDlgUserRight::kNoGameChat, CDlgUserRight::kBindGame,
                       CDlgUserRight::kBindAccount, IDOK};
    // The target has bits 0x1 and 0x8. The checks below show those boxes ticked in every case,
    // whatever the master rights allow.
    target->GetUserData()->dwUserRight = 0x1 | 0x8;
    for (const Case& c : cases) {
        CDlgUserRight dialog(room);
        dialog.SetMasterRight(c.master);  // kept while there is no window
        dialog.Create();
        dialog.SetTargetUser(*target);
        for (const int id : all) {
            const bool expected = std::find(c.enabled.begin(), c.enabled.end(), id) != c.enabled.end();
            EXPECT_EQ(dialog.IsItemEnabled(id), expected) << std::hex << c.master << std::dec << " " << id;
        }
        EXPECT_TRUE(dialog.IsChecked(CDlgUserRight::kNoPlay));
        EXPECT_TRUE(dialog.IsChecked(CDlgUserRight::kNoLobbyChat));
        EXPECT_FALSE(dialog.IsChecked(CDlgUserRight::kNoLookOn));
        EXPECT_FALSE(dialog.IsChecked(CDlgUserRight::kNoGameChat));
    }
    CDlgUserRight dialog(room);
    dialog.Create();
    dialog.SetMasterRight(0x1F | 0x1800);
    dialog.SetTargetUser(*target);
    dialog.ShowWindow(Kavrel::SW_SHOW);
    Look(dialog, "room-user-right");
    room.RemoveUser(0x01020304);
    dialog.SendCommand(IDOK);
    // The target is looked up again on OK; once the target has left, OK shows a box and sends
    // nothing.
    EXPECT_EQ(TakeBoxes(), (std::vector<std::string>{"目标用户已经离开了游戏房间，用户权限设置失败！"}));
    EXPECT_TRUE(room.TakeSent().empty());
}

TEST_F(AdminTest, ASystemMessageNeedsATextAndAKind)
{
    CDlgSystemMessage dialog(room);
    dialog.Create();
    EXPECT_EQ(dialog.GetWindowText(), "系统消息：");
    struct Case {
        const char* text;
        bool room, game;
        const char* box;
        const char* bytes;
    };
    // The data holds a two-byte length, a game-message flag, a room-message flag and the
    // terminated text. Room only gives 00 01, game only gives 01 00.
    const Case cases[] = {
        {"", true, false, "系统消息不能为空，请写入系统消息内容！", nullptr},
        {"ab", false, false, "发送失败，请选择系统消息的类型！", nullptr},
        {"ab", true, false, nullptr, "03 00 00 01 61 62 00"},
        {"ab", false, true, nullptr, "03 00 01 00 61 62 00"},
        {"维护", true, true, nullptr, "05 00 01 01 CE AC BB A4 00"},
        // a line break goes out as CR LF
        {"a\nb", true, false, nullptr, "05 00 00 01 61 0D 0A 62 00"},
    };
    for (const Case& c : cases) {
        Write(dialog, CDlgSystemMessage::kText, c.text);
        dialog.SetCheck(CDlgSystemMessage::kRoomMessage, c.room);
        dialog.SetCheck(CDlgSystemMessage::kGameMessage, c.game);
        dialog.SendCommand(IDOK);
        const auto sent = room.TakeSent();
        EXPECT_EQ(TakeBoxes(), c.box != nullptr ? std::vector<std::string>{c.box} : std::vector<std::string>{})
            << c.text;
        if (c.bytes != nullptr) {
            ASSERT_EQ(sent.size(), 1u) << c.text;
            EXPECT_EQ(sent[0].sub, 2);
            EXPECT_EQ(Hex(sent[0].data), c.bytes);
            EXPECT_EQ(room.copied.back(), c.text);
            EXPECT_TRUE(Text(dialog, CDlgSystemMessage::kText).empty());
        } else {
            EXPECT_TRUE(sent.empty()) << c.text;
        }
    }
    QToolTip::hideText();
    Write(dialog, CDlgSystemMessage::kText, std::string(150, 'x').c_str());
    // Typing past 100 characters stops at 100 and shows the limit in a tooltip.
    EXPECT_EQ(Text(dialog, CDlgSystemMessage::kText).size(), 100u);
    EXPECT_EQ(Kavrel::ToGbk(QToolTip::text()), "最多可输入 100 个字") << "the limit is shown";
    QToolTip::hideText();
    Write(dialog, CDlgSystemMessage::kText, std::string(60, 'y').c_str());
    roomdialogtest::PasteInto(*dialog.Item<Kavrel::CSkinRichEdit>(CDlgSystemMessage::kText), std::string(60, 'z'));
    // A paste keeps only the 40 characters that still fit under the limit.
    EXPECT_EQ(Text(dialog, CDlgSystemMessage::kText), std::string(60, 'y') + std::string(40, 'z'));
    QToolTip::hideText();

    Write(dialog, CDlgSystemMessage::kText, "服务器将于今晚 23:00 维护，请提前退出游戏。");
    dialog.SetCheck(CDlgSystemMessage::kRoomMessage, true);
    dialog.ShowWindow(Kavrel::SW_SHOW);
    Look(dialog, "room-system-message");
}

TEST_F(AdminTest, ThePanelSendsOneSettingPerButton)
{
    CAdminCommandPanel panel(room);
    panel.Create();
    // Both buttons send main 15 sub 7 with two bytes each; the command given through
    // OnPanelCommand is handled but sends nothing, so only two messages go out.
    panel.SendCommand(1085);
    panel.SendCommand(1110);
    EXPECT_TRUE(panel.OnPanelCommand(1087));
    const auto sent = room.TakeSent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].main, 15);
    EXPECT_EQ(sent[0].sub, 7);
    EXPECT_EQ(Hex(sent[0].data), "06 01");
    EXPECT_EQ(Hex(sent[1].data), "01 01");
    panel.ShowWindow(Kavrel::SW_SHOW);
    Look(panel, "room-command-panel");
}

}  // namespace
