// The private chat: what it sends, what it refuses, what it writes, and its chat log.
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>

#include "lobby/SelfUserRecord.h"
#include "platform/kavrel/KavrelText.h"
#include "room/dialogs/DlgWhisper.h"
#include "sharedsvc/Expression.h"
#include "tests/room/dialogs/RoomDialogsFixture.h"
#include "tests/support/TempFolder.h"

namespace {

using roomdialogtest::Hex;
using roomdialogtest::RoomDialogTest;

class WhisperTest : public RoomDialogTest {
protected:
    void SetUp() override
    {
        RoomDialogTest::SetUp();
        GetSelfUserRecord().dwUserID = 1001;
        me = room.AddUser(1001, "我自己", 0, true);
        partner = room.AddUser(2002, "对面的人");
        dialog.Create();
        dialog.SetMyUserItem(*me);
        dialog.SetChatUser(*partner, room.RoomName());
    }
    void TearDown() override
    {
        GetSelfUserRecord() = SelfUserRecord{};
        RoomDialogTest::TearDown();
    }

    Kavrel::CSkinRichEdit& Input() { return *dialog.Item<Kavrel::CSkinRichEdit>(CDlgWhisper::kInput); }
    std::string History() { return dialog.Item<Kavrel::CSkinRichEdit>(CDlgWhisper::kHistory)->GetWindowText(); }
    void Type(const std::string& gbk) { Input().setPlainText(Kavrel::FromGbk(gbk)); }

    IUserItem* me = nullptr;
    IUserItem* partner = nullptr;
    CDlgWhisper dialog{room};
};

TEST_F(WhisperTest, SendsWhatMayBeSentAndKeepsWhatMayNot)
{
    EXPECT_EQ(dialog.GetWindowText(), "[ 对面的人 ] － [ 欢乐斗地主一区 ]");
    struct Case {
        std::string typed;
        const char* bytes;       // what goes out, or null
        const char* historyHas;  // the line written instead
    };
    const Case cases[] = {
        {"hi", "00 00 00 00 E9 03 00 00 D2 07 00 00 03 00 68 69 00 00 00", nullptr},
        {"a\nb", "00 00 00 00 E9 03 00 00 D2 07 00 00 05 00 61 0D 0A 62 00 00 00", nullptr},
        {"{\\rtf1 x}", nullptr, "不能发送非法字符，发送失败！"},
        {"", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        Type(c.typed);
        dialog.SendChatMessage();
        const auto sent = room.TakeSent();
        if (c.bytes != nullptr) {
            ASSERT_EQ(sent.size(), 1u) << c.typed;
            EXPECT_EQ(sent[0].main, 12);
            EXPECT_EQ(sent[0].sub, 201);
            EXPECT_EQ(Hex(sent[0].data), c.bytes) << c.typed;
            EXPECT_TRUE(Input().GetWindowText().empty()) << "sent: the input empties";
        } else {
            EXPECT_TRUE(sent.empty()) << c.typed;
            EXPECT_EQ(Input().GetWindowText(), c.typed) << "refused: the text stays";
        }
        if (c.historyHas != nullptr) {
            EXPECT_NE(History().find(c.historyHas), std::string::npos) << c.typed;
        }
    }

    // 600 characters go out as 511 and the zero.
    Type(std::string(600, 'z'));
    dialog.SendChatMessage();
    const auto sent = room.TakeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].data.size(), 16u + 512u);

    // Ctrl+Return sends; Return alone is a new line.
    Type("ok");
    QKeyEvent ctrlReturn(QEvent::KeyPress, Qt::Key_Return, Qt::ControlModifier);
    QApplication::sendEvent(&Input(), &ctrlReturn);
    EXPECT_EQ(room.TakeSent().size(), 1u);
    Type("ok");
    QKeyEvent plainReturn(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(&Input(), &plainReturn);
    EXPECT_TRUE(room.TakeSent().empty());
}

TEST_F(WhisperTest, APartnerWhoLeftGetsNothingUntilBack)
{
    room.RemoveUser(2002);
    Type("still there?");
    dialog.SendChatMessage();
    EXPECT_TRUE(room.TakeSent().empty());
    EXPECT_NE(History().find("目标玩家已经离开，信息发送失败！"), std::string::npos);
    EXPECT_EQ(Input().GetWindowText(), "still there?");

    room.AddUser(2002, "对面的人");  // back under a new item
    dialog.SendChatMessage();
    const auto sent = room.TakeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].data[8], 0xD2);

    room.sendFails = true;
    Type("lost");
    dialog.SendChatMessage();
    EXPECT_NE(History().find("未知异常错误，消息发送失败！"), std::string::npos);
}

TEST_F(WhisperTest, TheHistoryGoesOnlyWithAnotherPartner)
{
    dialog.WriteChatLog("对面的人", "第一句", 0, false);
    EXPECT_NE(History().find("第一句"), std::string::npos);
    dialog.SetChatUser(*partner, room.RoomName());
    EXPECT_NE(History().find("第一句"), std::string::npos) << "the same partner keeps the history";
    Type("half typed");
    IUserItem* other = room.AddUser(3003, "另一个人");
    dialog.SetChatUser(*other, room.RoomName());
    EXPECT_EQ(History().find("第一句"), std::string::npos);
    EXPECT_TRUE(Input().GetWindowText().empty());
    EXPECT_EQ(dialog.GetWindowText(), "[ 另一个人 ] － [ 欢乐斗地主一区 ]");
}

TEST_F(WhisperTest, EmoticonsAndFontsGoIntoTheInput)
{
    Type("看");
    CWindowMessageEvent chosen(CExpression::WM_HIT_EXPMESSTION, 4, 4);
    QApplication::sendEvent(&dialog, &chosen);
    EXPECT_EQ(Input().GetWindowText(), "看/:05");
    dialog.ShowEmoticons();
    dialog.InsertExpression(70);  // none such
    EXPECT_EQ(Input().GetWindowText(), "看/:05");

    QFont bold = dialog.InputFont();
    bold.setBold(true);
    dialog.SetInputFont(bold);
    EXPECT_TRUE(Input().currentFont().bold());
}

TEST_F(WhisperTest, TheChatLogStaysInTheUsersFolder)
{
    testsupport::TempFolder folder;
    const std::string userFolder = folder.Path() + "/";
    // A nickname that is no plain file name stays inside the folder.
    auto log = std::make_unique<CUserMessageLogFile>(userFolder, "../..\\evil", 2002);
    const std::string path = log->NativePath();
    EXPECT_EQ(QFileInfo(QString::fromStdString(path)).absolutePath().toStdString(), folder.Path() + "/Whisper")
        << path;
    EXPECT_FALSE(log->Exists());
    dialog.AttachChatLog(std::move(log));
    EXPECT_FALSE(dialog.IsItemEnabled(CDlgWhisper::kChatLog));

    dialog.WriteChatLog("对面的人", "你好", 0x0000FF, false);
    dialog.WriteChatLog("我自己", "/:01 再见", 0, true);
    EXPECT_TRUE(dialog.IsItemEnabled(CDlgWhisper::kChatLog));
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[0].startsWith(Kavrel::FromGbk("对面的人 "))) << lines[0].toStdString();
    EXPECT_EQ(lines[1], Kavrel::FromGbk("你好"));
    EXPECT_TRUE(lines[2].startsWith(Kavrel::FromGbk("我自己 ")));
    EXPECT_EQ(lines[3], Kavrel::FromGbk("/:01 再见"));

    const std::string history = History();
    EXPECT_NE(history.find("对面的人 "), std::string::npos);
    EXPECT_NE(history.find("你好"), std::string::npos);

    dialog.ShowWindow(Kavrel::SW_SHOW);
    Type("输入法打的中文");
    Look(dialog, "room-whisper");
}

}  // namespace
