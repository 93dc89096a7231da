// The private chat: what it sends, what it refuses, what it writes, and its chat log.
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolTip>

#include "lobby/SelfUserRecord.h"
#include "platform/kavrel/KavrelText.h"
#include "room/dialogs/DlgFont.h"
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
        // The self record and the dialog's own user both carry id 1001; TearDown puts a default
        // record back so no later test sees this id.
        GetSelfUserRecord().dwUserID = 1001;
        me = room.AddUser(1001, "我自己", 0, true);
        partner = room.AddUser(2002, "对面的人");
        // The dialog is created before its users are set; SetChatUser also titles the window "[
        // partner ] － [ room name ]", as the tests check.
        dialog.Create();
        dialog.SetMyUserItem(*me);
        dialog.SetChatUser(*partner, room.RoomName());
    }
    void TearDown() override
    {
        // The self record is process-wide state, so it is reset here rather than left for the next
        // test.
        GetSelfUserRecord() = SelfUserRecord{};
        RoomDialogTest::TearDown();
    }

    // Returned by reference with no null check, so it is only valid after SetUp has created the
    // dialog.
    Kavrel::CSkinRichEdit& Input() { return *dialog.Item<Kavrel::CSkinRichEdit>(CDlgWhisper::kInput); }
    // The colour and the font the input draws its last typed character in: its character
    // format's where it has one, else the input's own.
    QTextCharFormat TypedFormat()
    {
        // A cursor at the document's end reads the format the next typed character gets, which is
        // what the colour and font checks need after typing and after a send.
        QTextCursor cursor(Input().document());
        cursor.movePosition(QTextCursor::End);
        return cursor.charFormat();
    }
    QColor TypedColour()
    {
        const QTextCharFormat format = TypedFormat();
        // When the character format sets no foreground, the palette's text colour is what is
        // drawn, so it stands in for the format's.
        return format.hasProperty(QTextFormat::ForegroundBrush) ? format.foreground().color()
                                                                : Input().palette().color(QPalette::Text);
    }
    QFont TypedFont()
    {
        // Only boldness is taken from the character format; every other font property is the
        // document's default.
        QFont font = Input().document()->defaultFont();
        const QTextCharFormat format = TypedFormat();
        if (format.hasProperty(QTextFormat::FontWeight))
            font.setBold(format.font().bold());
        return font;
    }
    std::string History() { return dialog.Item<Kavrel::CSkinRichEdit>(CDlgWhisper::kHistory)->GetWindowText(); }
    // Replaces what the input holds by typing, as a user does.
    void Type(const std::string& gbk)
    {
        // Clearing first makes Type a replacement, so each case in a loop starts from an empty
        // input.
        roomdialogtest::ClearByKeys(Input());
        roomdialogtest::TypeInto(Input(), gbk);
    }

    IUserItem* me = nullptr;
    IUserItem* partner = nullptr;
    CDlgWhisper dialog{room};
};

TEST_F(WhisperTest, SendsWhatMayBeSentAndKeepsWhatMayNot)
{
    EXPECT_EQ(dialog.GetWindowText(), "[ 对面的人 ] － [ 欢乐斗地主一区 ]");
    EXPECT_FALSE(Input().isReadOnly());
    EXPECT_TRUE(dialog.Item<Kavrel::CSkinRichEdit>(CDlgWhisper::kHistory)->isReadOnly());
    struct Case {
        std::string typed;
        const char* bytes;       // what goes out, or null
        const char* historyHas;  // the line written instead
    };
    // A sent case empties the input, and a refused one keeps the typed text. The empty case sends
    // nothing and expects no history line. The markup case is refused with a history line instead.
    const Case cases[] = {
        {"hi", "00 00 00 00 E9 03 00 00 D2 07 00 00 03 00 68 69 00 00 00", nullptr},
        {"a\nb", "00 00 00 00 E9 03 00 00 D2 07 00 00 05 00 61 0D 0A 62 00 00 00", nullptr},
        {"abc 你好", "00 00 00 00 E9 03 00 00 D2 07 00 00 09 00 61 62 63 20 C4 E3 BA C3 00 00 00", nullptr},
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
    // No case, not even a refused one, may raise a message box; refusals show only in the history.
    EXPECT_TRUE(TakeBoxes().empty());

    // 600 characters typed: the input stops at 511 and says so; 511 and the zero go out.
    QToolTip::hideText();
    // The input holds 511 characters, so 89 of the 600 are dropped and a tooltip says so.
    Type(std::string(600, 'z'));
    EXPECT_EQ(Input().GetWindowText().size(), 511u);
    EXPECT_TRUE(QToolTip::isVisible());
    dialog.SendChatMessage();
    auto sent = room.TakeSent();
    ASSERT_EQ(sent.size(), 1u);
    // 16 bytes come before the text, then 511 characters and the terminating zero: 528 in all.
    EXPECT_EQ(sent[0].data.size(), 16u + 512u);
    QToolTip::hideText();

    // Pasted text comes in plain, markup and all.
    QMimeData* rich = new QMimeData;
    rich->setHtml("<b>bold</b> <i>text</i>");
    rich->setText("bold text");
    // The clipboard takes ownership of the QMimeData, so it is not deleted here. It holds HTML and
    // plain text, and Ctrl+V must take only the plain text.
    QApplication::clipboard()->setMimeData(rich);
    Input().setFocus();
    QTest::keyClick(&Input(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Input().GetWindowText(), "bold text");
    roomdialogtest::PasteInto(Input(), " 再见");
    EXPECT_EQ(Input().GetWindowText(), "bold text 再见");

    // Ctrl+Return sends; Return alone is a new line.
    QTest::keyClick(&Input(), Qt::Key_Return, Qt::ControlModifier);
    sent = room.TakeSent();
    ASSERT_EQ(sent.size(), 1u);
    // Each byte is written as two hex digits and a space, so skipping 36 characters skips the
    // first 12 bytes.
    EXPECT_EQ(Hex(sent[0].data).substr(36), "0F 00 62 6F 6C 64 20 74 65 78 74 20 D4 D9 BC FB 00 00 00");
    Type("ok");
    QTest::keyClick(&Input(), Qt::Key_Return);
    EXPECT_TRUE(room.TakeSent().empty());
    // Return alone leaves "ok\n" in the input and sends nothing.
    EXPECT_EQ(Input().GetWindowText(), "ok\n");

    // A character the code page cannot hold is refused before anything goes out.
    Type("笑");
    // U+1F600 cannot be typed through GBK, so it is committed through an input method event. The
    // send is refused with a box naming the code point.
    QInputMethodEvent emoji;
    emoji.setCommitString(QString::fromUtf8("\xF0\x9F\x98\x80"));
    QApplication::sendEvent(&Input(), &emoji);
    dialog.SendChatMessage();
    EXPECT_TRUE(room.TakeSent().empty());
    EXPECT_EQ(TakeBoxes(), (std::vector<std::string>{"消息中有无法发送的字符（U+1F600），请删去后再试！"}));
    // Compared as Qt text, since the kept emoji has no GBK form.
    EXPECT_EQ(Input().toPlainText(), Kavrel::FromGbk("笑") + QString::fromUtf8("\xF0\x9F\x98\x80"));
}

TEST_F(WhisperTest, APartnerWhoLeftGetsNothingUntilBack)
{
    // With the partner gone, the send writes a history notice, sends nothing and keeps the text.
    room.RemoveUser(2002);
    Type("still there?");
    dialog.SendChatMessage();
    EXPECT_TRUE(room.TakeSent().empty());
    EXPECT_NE(History().find("目标玩家已经离开，信息发送失败！"), std::string::npos);
    EXPECT_EQ(Input().GetWindowText(), "still there?");

    // No retyping is needed: the refused text is still in the input. Offset 8 holds 0xD2, the low
    // byte of 2002 (0x07D2). The send works with a new item under the same id, so the removed item
    // is not the one used.
    room.AddUser(2002, "对面的人");  // back under a new item
    dialog.SendChatMessage();
    const auto sent = room.TakeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].data[8], 0xD2);

    // A failing room send makes the dialog write its unknown-error line to the history.
    room.sendFails = true;
    Type("lost");
    dialog.SendChatMessage();
    EXPECT_NE(History().find("未知异常错误，消息发送失败！"), std::string::npos);
}

TEST_F(WhisperTest, TheHistoryGoesOnlyWithAnotherPartner)
{
    dialog.WriteChatLog("对面的人", "第一句", 0, false);
    EXPECT_NE(History().find("第一句"), std::string::npos);
    // Setting the same partner again leaves the history alone.
    dialog.SetChatUser(*partner, room.RoomName());
    EXPECT_NE(History().find("第一句"), std::string::npos) << "the same partner keeps the history";
    Type("half typed");
    IUserItem* other = room.AddUser(3003, "另一个人");
    // Only a different partner clears the history and the half-typed input, and retitles the
    // window.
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
    // An index with no emoticon leaves the input unchanged.
    dialog.InsertExpression(70);  // none such
    EXPECT_EQ(Input().GetWindowText(), "看/:05");

    // The font button: the room's own font dialog, in Chinese; bold ticked, a larger size.
    dialog.ShowWindow(Kavrel::SW_SHOW);
    // The font dialog is reached through FontDialog, which turns null once OK has closed it.
    dialog.SendCommand(CDlgWhisper::kFont);
    CDlgFont* fonts = dialog.FontDialog();
    ASSERT_NE(fonts, nullptr);
    EXPECT_EQ(fonts->GetWindowText(), "字体");
    EXPECT_EQ(fonts->GetDlgItemText(CDlgFont::kBold), "粗体");
    QTest::mouseClick(fonts->GetDlgItem(CDlgFont::kBold), Qt::LeftButton, Qt::NoModifier, QPoint(6, 6));
    auto* size = fonts->Item<Kavrel::CSkinComboBox>(CDlgFont::kSize);
    size->setFocus();
    QTest::keyClick(size, Qt::Key_Down);
    const int chosenSize = size->currentText().toInt();
    // Red, picked from the colour list by keys.
    auto* colours = fonts->Item<Kavrel::CSkinComboBox>(CDlgFont::kColour);
    ASSERT_NE(colours, nullptr);
    EXPECT_EQ(colours->currentText(), Kavrel::FromGbk("黑色")) << "opens on the colour in use";
    colours->setFocus();
    // The colour list opens on black, and nine steps down reach red.
    for (int i = 0; i < 9; ++i)
        QTest::keyClick(colours, Qt::Key_Down);
    EXPECT_EQ(colours->currentText(), Kavrel::FromGbk("红色"));
    Look(*fonts, "room-whisper-font");
    fonts->SendCommand(IDOK);
    EXPECT_EQ(dialog.FontDialog(), nullptr);
    EXPECT_TRUE(dialog.InputFont().bold());
    EXPECT_EQ(dialog.InputFont().pointSize(), chosenSize);
    EXPECT_TRUE(Input().currentFont().bold());
    // TextColour keeps red in its low byte (0x0000FF), while the input shows it as QColor(255, 0,
    // 0).
    EXPECT_EQ(dialog.TextColour(), 0x0000FFu);
    EXPECT_EQ(Input().textColor(), QColor(255, 0, 0));
    // What is typed shows red at once; the chosen colour goes out with the text (12/201's
    // first word); typed after the line went (the input emptied), it is red still.
    Type("hi");
    EXPECT_EQ(TypedColour(), QColor(255, 0, 0)) << "typed after the choice";
    EXPECT_TRUE(TypedFont().bold());
    Look(dialog, "room-whisper-red-input");
    dialog.SendChatMessage();
    const auto sent = room.TakeSent();
    ASSERT_EQ(sent.size(), 1u);
    // The first 11 characters are the first four bytes; "FF 00 00 00" is 0x0000FF written low byte
    // first.
    EXPECT_EQ(Hex(sent[0].data).substr(0, 11), "FF 00 00 00");
    EXPECT_EQ(Input().GetWindowText(), "");
    // No clearing is needed, since the send emptied the input. The red and bold must survive that
    // emptying.
    roomdialogtest::TypeInto(Input(), "again");
    EXPECT_EQ(TypedColour(), QColor(255, 0, 0)) << "typed after a line was sent";
    EXPECT_TRUE(TypedFont().bold());

    dialog.SendCommand(CDlgWhisper::kFont);
    ASSERT_NE(dialog.FontDialog(), nullptr);
    EXPECT_TRUE(dialog.FontDialog()->IsChecked(CDlgFont::kBold)) << "opens on the font in use";
    EXPECT_EQ(dialog.FontDialog()->Item<Kavrel::CSkinComboBox>(CDlgFont::kColour)->currentText(), Kavrel::FromGbk("红色"));
    // Cancel keeps the font chosen before, so bold stays.
    dialog.FontDialog()->SendCommand(IDCANCEL);
    EXPECT_TRUE(dialog.InputFont().bold());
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
    // No file exists before the first line is written. Until then the chat log button stays
    // disabled.
    EXPECT_FALSE(log->Exists());
    dialog.AttachChatLog(std::move(log));
    EXPECT_FALSE(dialog.IsItemEnabled(CDlgWhisper::kChatLog));

    dialog.WriteChatLog("对面的人", "你好", 0x0000FF, false);
    dialog.WriteChatLog("我自己", "/:01 再见", 0, true);
    EXPECT_TRUE(dialog.IsItemEnabled(CDlgWhisper::kChatLog));
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Each message is written as two lines, a header starting with the speaker's name and a space,
    // then the text. Two messages give four lines.
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[0].startsWith(Kavrel::FromGbk("对面的人 "))) << lines[0].toStdString();
    EXPECT_EQ(lines[1], Kavrel::FromGbk("你好"));
    EXPECT_TRUE(lines[2].startsWith(Kavrel::FromGbk("我自己 ")));
    EXPECT_EQ(lines[3], Kavrel::FromGbk("/:01 再见"));

    // The same header and text also appear in the dialog's history view.
    const std::string history = History();
    EXPECT_NE(history.find("对面的人 "), std::string::npos);
    EXPECT_NE(history.find("你好"), std::string::npos);

    dialog.ShowWindow(Kavrel::SW_SHOW);
    Type("输入法打的中文");
    Look(dialog, "room-whisper");
}

}  // namespace
