// The room's set of dialogs as the room opens them: private chats, the administrator
// dialogs' rights, the whisper feed and closing the room.
#include <QApplication>
#include <QFocusEvent>
#include <QImage>
#include <QMenu>
#include <QPixmap>
#include <QTest>

#include "platform/kavrel/KavrelText.h"
#include "room/dialogs/DlgWhisper.h"
#include "room/dialogs/RoomDialog.h"
#include "room/dialogs/RoomDialogs.h"
#include "tests/room/dialogs/RoomDialogsFixture.h"

namespace {

using roomdialogtest::Hex;
using roomdialogtest::RoomDialogTest;

class DialogSetTest : public RoomDialogTest {
protected:
    void SetUp() override
    {
        RoomDialogTest::SetUp();
        me = room.AddUser(1, "我", 0, true);
        for (std::uint32_t id = 100; id < 112; ++id)
            room.AddUser(id, ("玩家" + std::to_string(id)).c_str());
        dialogs = CreateRoomDialogs(room);
    }
    static std::vector<std::string> OpenTitles()
    {
        std::vector<std::string> titles;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->isVisible())
                titles.push_back(Kavrel::ToGbk(widget->windowTitle()));
        std::sort(titles.begin(), titles.end());
        return titles;
    }

    IUserItem* me = nullptr;
    std::unique_ptr<IRoomDialogs> dialogs;
};

TEST_F(DialogSetTest, TenPrivateChatsAtMostAndWhispersFindTheirs)
{
    for (std::uint32_t id = 100; id < 110; ++id)
        dialogs->OpenPrivateChat(id);
    dialogs->OpenPrivateChat(105);  // the same chat again
    EXPECT_EQ(OpenTitles().size(), 10u);
    EXPECT_TRUE(TakeBoxes().empty());

    dialogs->OpenPrivateChat(110);
    EXPECT_EQ(TakeBoxes(), (std::vector<std::string>{"短信息窗口太多了，请关闭部分短信息窗口再试！"}));
    EXPECT_FALSE(dialogs->WriteWhisper(111, "玩家111", "hello", 0, false)) << "dropped";
    EXPECT_TRUE(dialogs->WriteWhisper(104, "玩家104", "hello", 0, false));
    EXPECT_FALSE(dialogs->WriteWhisper(999, "nobody", "hello", 0, false)) << "not in the room";
    dialogs->OpenPrivateChat(1);  // with oneself: nothing
    EXPECT_EQ(OpenTitles().size(), 10u);

    // A chat closed by the user is reused for the next partner.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && Kavrel::ToGbk(widget->windowTitle()).find("玩家103") != std::string::npos)
            static_cast<CRoomDialog*>(widget)->SendCommand(1028);
    EXPECT_TRUE(dialogs->WriteWhisper(111, "玩家111", "hello", 0, false));
    const auto titles = OpenTitles();
    EXPECT_EQ(titles.size(), 10u);
    EXPECT_EQ(std::count_if(titles.begin(), titles.end(),
                            [](const std::string& title) { return title.find("玩家111") != std::string::npos; }),
              1);

    dialogs->CloseAll();
    EXPECT_TRUE(OpenTitles().empty());
    // The room goes on with new chats after closing them all.
    dialogs->OpenPrivateChat(100);
    EXPECT_EQ(OpenTitles().size(), 1u);
}

// A message to a chat the user is not in takes no keyboard: the window says so in its title
// until the user comes to it. (A chat a message opens is shown without being activated: the
// X11 platform keeps the keyboard where it is, the offscreen one of these tests activates
// every window it shows.) Chats open beside one another.
TEST_F(DialogSetTest, IncomingMessagesMarkTheirChatAndChatsOpenApart)
{
    ASSERT_TRUE(dialogs->WriteWhisper(100, "玩家100", "在吗？", 0, false));
    ASSERT_TRUE(dialogs->WriteWhisper(101, "玩家101", "你好", 0, false));
    Pump();
    CDlgWhisper* first = nullptr;
    CDlgWhisper* second = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* chat = dynamic_cast<CDlgWhisper*>(widget); chat != nullptr && chat->isVisible())
            (chat->PartnerId() == 100 ? first : second) = chat;
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first->pos(), second->pos()) << "never exactly over another chat";

    QWidget elsewhere;  // where the user types meanwhile (the room's chat, a game)
    elsewhere.show();
    elsewhere.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
    ASSERT_TRUE(dialogs->WriteWhisper(100, "玩家100", "还在吗？", 0, false));
    Pump();
    EXPECT_EQ(QApplication::activeWindow(), &elsewhere) << "the keyboard stays where it was";
    EXPECT_TRUE(first->IsMarkedUnread());
    EXPECT_EQ(first->GetWindowText(), "（新消息）[ 玩家100 ] － [ 欢乐斗地主一区 ]");
    Look(*first, "room-whisper-unread");

    // The echo of the user's own line marks nothing; the user's coming to the chat clears it.
    ASSERT_TRUE(dialogs->WriteWhisper(101, "我", "我先说", 0, true));
    EXPECT_FALSE(second->IsMarkedUnread());
    dialogs->OpenPrivateChat(100);
    ASSERT_TRUE(QTest::qWaitForWindowActive(first));
    EXPECT_FALSE(first->IsMarkedUnread());
    EXPECT_EQ(first->GetWindowText(), "[ 玩家100 ] － [ 欢乐斗地主一区 ]");

    // Marked again while elsewhere has the keyboard; the keyboard coming to its input clears it.
    elsewhere.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
    ASSERT_TRUE(dialogs->WriteWhisper(100, "玩家100", "喂", 0, false));
    Pump();
    ASSERT_TRUE(first->IsMarkedUnread());
    QFocusEvent focusIn(QEvent::FocusIn, Qt::MouseFocusReason);
    QApplication::sendEvent(first->GetDlgItem(CDlgWhisper::kInput), &focusIn);
    EXPECT_FALSE(first->IsMarkedUnread());
    EXPECT_EQ(first->GetWindowText(), "[ 玩家100 ] － [ 欢乐斗地主一区 ]");
}

// A chat closed and opened again, by the user who opened it and by one who answers a chat a
// message opened: its lines stay, the keyboard is in its input and what is typed goes out.
// A chat taken over for another partner starts empty.
TEST_F(DialogSetTest, AReopenedChatKeepsItsLinesAndTakesTyping)
{
    auto chatWith = [](std::uint32_t partner) -> CDlgWhisper* {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* chat = dynamic_cast<CDlgWhisper*>(widget); chat != nullptr && chat->PartnerId() == partner)
                return chat;
        return nullptr;
    };
    auto history = [](CDlgWhisper& chat) {
        return chat.Item<Kavrel::CSkinRichEdit>(CDlgWhisper::kHistory)->GetWindowText();
    };
    struct Case {
        const char* how;
        std::uint32_t partner;
        bool openedByMessage;
    };
    for (const Case& c : {Case{"opened by the user", 100, false}, Case{"opened by a message", 101, true}}) {
        SCOPED_TRACE(c.how);
        if (c.openedByMessage)
            ASSERT_TRUE(dialogs->WriteWhisper(c.partner, "对方", "第一句", 0, false));
        else
            dialogs->OpenPrivateChat(c.partner);
        CDlgWhisper* chat = chatWith(c.partner);
        ASSERT_NE(chat, nullptr);
        ASSERT_TRUE(dialogs->WriteWhisper(c.partner, "我", "早先的话", 0, true));
        chat->SendCommand(CDlgWhisper::kClose);
        EXPECT_FALSE(dialogs->IsPrivateChatOpen(c.partner));

        dialogs->OpenPrivateChat(c.partner);
        ASSERT_TRUE(QTest::qWaitForWindowActive(chat));
        EXPECT_TRUE(dialogs->IsPrivateChatOpen(c.partner));
        EXPECT_NE(history(*chat).find("早先的话"), std::string::npos) << "the lines written before stay";
        if (c.openedByMessage) {
            EXPECT_NE(history(*chat).find("第一句"), std::string::npos);
        }
        auto* input = chat->Item<Kavrel::CSkinRichEdit>(CDlgWhisper::kInput);
        ASSERT_EQ(QApplication::focusWidget(), input) << "the keyboard is in the input";
        room.TakeSent();
        QTest::keyClicks(QApplication::focusWidget(), "again");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return, Qt::ControlModifier);
        const auto sent = room.TakeSent();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].sub, 201);
        EXPECT_EQ(Hex(std::vector<std::uint8_t>(sent[0].data.begin() + 8, sent[0].data.end())),
                  Hex({static_cast<std::uint8_t>(c.partner), 0, 0, 0, 6, 0, 'a', 'g', 'a', 'i', 'n', 0, 0, 0}));
        chat->SendCommand(CDlgWhisper::kClose);
    }

    // Ten chats made: one the user closed serves the next partner, without the lines of the
    // one before.
    for (std::uint32_t id = 102; id < 110; ++id)
        dialogs->OpenPrivateChat(id);
    CDlgWhisper* reused = chatWith(100);
    ASSERT_TRUE(dialogs->WriteWhisper(110, "玩家110", "新的", 0, false));
    EXPECT_EQ(reused->PartnerId(), 110u);
    EXPECT_EQ(history(*reused).find("早先的话"), std::string::npos);
    EXPECT_NE(history(*reused).find("新的"), std::string::npos);
}

TEST_F(DialogSetTest, AdministratorDialogsNeedTheirPowers)
{
    dialogs->ShowSystemMessage();
    dialogs->ShowSendWarning(100);
    dialogs->ShowCommandPanel();
    EXPECT_TRUE(OpenTitles().empty());

    me->GetUserData()->dwMasterRight = 0x200 | 0x400;
    dialogs->ShowSystemMessage();
    dialogs->ShowSendWarning(100);
    dialogs->ShowSendWarning(999);  // no such user: nothing more
    dialogs->ShowUserRight(100);
    dialogs->ShowCommandPanel();
    std::vector<std::string> expected{"发送警告信息", "房间管理", "用户权限设置", "系统消息："};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(OpenTitles(), expected);

    dialogs->ShowFindSeat();
    dialogs->ShowFindUser();
    EXPECT_EQ(OpenTitles().size(), 6u);
    dialogs->CloseAll();
    EXPECT_TRUE(OpenTitles().empty());
}

// The speaker menu (room command 1111): its two items below the speaker button wherever the
// pointer is (at the pointer when no button is named), both greyed: no request for either is
// known. The pointer on them highlights nothing and a click runs nothing; the menu stays
// until the user closes it, each time it opens.
TEST_F(DialogSetTest, TheSpeakerMenuShowsTheTwoSpeakersGreyedBelowItsButton)
{
    for (int round = 1; round <= 2; ++round) {
        dialogs->ShowSpeakerMenu(120, 40, 180, 66);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr) << "the menu pops up without waiting";
        std::vector<std::string> rows;
        for (QAction* action : menu->actions())
            rows.push_back(Kavrel::ToGbk(action->text()) + " " + std::to_string(action->data().toUInt()) +
                           (action->isEnabled() ? "" : " greyed"));
        EXPECT_EQ(rows, (std::vector<std::string>{"小喇叭 1340 greyed", "大喇叭 1341 greyed"}));
        EXPECT_EQ(menu->pos(), QPoint(120, 66)) << "below the button, not by the pointer";
        const QImage unhovered = menu->grab().toImage();
        for (QAction* action : menu->actions()) {
            const QPoint centre = menu->actionGeometry(action).center();
            QTest::mouseMove(menu, centre);
            Pump();
            EXPECT_EQ(menu->activeAction(), nullptr) << "round " << round << ": a greyed item is highlighted";
            EXPECT_EQ(menu->grab().toImage().pixel(centre.x() - menu->actionGeometry(action).width() / 3, centre.y()),
                      unhovered.pixel(centre.x() - menu->actionGeometry(action).width() / 3, centre.y()))
                << "round " << round << ": the pointer changes a greyed item's look";
            QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, centre);
            Pump();
            EXPECT_EQ(QApplication::activePopupWidget(), menu) << "a click on a greyed item closed the menu";
        }
        EXPECT_TRUE(room.calls.empty()) << "round " << round << ": " << room.calls.front();
        menu->close();
        Pump();
    }
    QCursor::setPos(300, 400);
    Pump();
    constexpr int kAt = IRoomDialogs::kAtCursor;
    dialogs->ShowSpeakerMenu(kAt, kAt, kAt, kAt);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->pos(), QCursor::pos());
    dialogs->CloseAll();
    Pump();
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "the room's menus close with the room";
}

TEST_F(DialogSetTest, TheFindUserListFollowsTheRoom)
{
    dialogs->ShowFindUser();
    QWidget* found = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible())
            found = widget;
    ASSERT_NE(found, nullptr);
    auto& dialog = *static_cast<CRoomDialog*>(found);
    dialog.SetDlgItemText(1018, "玩家10");
    dialog.SendCommand(IDOK);
    auto* list = dialog.Item<Kavrel::CSkinListCtrl>(1025);
    ASSERT_EQ(list->GetItemCount(), 10);
    room.users.SearchUserByUserID(101)->GetUserData()->lScore = 77;
    dialogs->RefreshUserRow(101);
    EXPECT_EQ(list->GetItemText(1, 4), "77");
    dialogs->RemoveUserRow(101);
    EXPECT_EQ(list->GetItemCount(), 9);
}

}  // namespace
