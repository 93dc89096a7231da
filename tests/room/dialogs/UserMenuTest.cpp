// The room's user menu on screen: a room session on fakes with the program's own dialogs,
// the menu opened from the find-user list and from a seat, and choices made on it while
// the room goes on.
#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QMenu>
#include <QPainter>
#include <QTest>

#include <array>
#include <cstdlib>

#include "platform/kavrel/KavrelText.h"
#include "platform/win32/MessageQueue.h"
#include "room/dialogs/RoomDialog.h"
#include "room/dialogs/UserListCtrl.h"
#include "tests/room/RoomFixture.h"
#include "tests/support/widgets/WidgetTestApp.h"

namespace {

using roomtest::UserStatus;

constexpr std::uint32_t kYi = 2002;    // 乙, standing
constexpr std::uint32_t kBing = 2003;  // 丙, standing
constexpr std::uint32_t kDing = 2004;  // 丁, at table 1, chair 0
constexpr std::uint32_t kJia = 2005;   // 甲, who comes later

// 12/100 of 甲 from its layout: the head and the nickname field (13), then its signature (9),
// its group (301) and its four game counters and experience (312), each a packet field.
roomtest::Bytes JiaComes(const char* name, std::array<std::uint32_t, 4> counters = {})
{
    using roomtest::Bytes;
    Bytes come = roomtest::UserCome{.userId = kJia, .gameId = 605, .name = name}.Build();
    testsupport::WireLayout figures(20);
    for (std::size_t i = 0; i < counters.size(); ++i)
        figures.U32(4 * i, counters[i]);
    for (const Bytes& field : {roomtest::TextField(9, "签\a名\n"), roomtest::TextField(301, "\xD6\r社\t团"),
                               roomtest::PacketField(312, figures.bytes)})
        come.insert(come.end(), field.begin(), field.end());
    return come;
}

class UserMenuTest : public roomtest::RoomFixture {
protected:
    static void SetUpTestSuite()
    {
        widgettest::EnsureWidgetApplication();
        widgettest::ApplyShippedSkin();
    }
    void SetUp() override
    {
        RoomFixture::SetUp();
        queue = std::make_unique<win32::CMessageQueue>(clock);
        MakeRoom();
        LogOn(4, 4,
              {{.userId = kYi, .gameId = 602, .name = "乙"},
               {.userId = kBing, .gameId = 603, .name = "丙"},
               {.userId = kDing, .gameId = 604, .name = "丁", .table = 1, .chair = 0, .status = 2}});
        screenDialogs = CreateRoomDialogs(*room);
        room->AttachDialogs(screenDialogs.get());
    }
    void TearDown() override
    {
        if (room != nullptr)
            room->AttachDialogs(nullptr);
        screenDialogs.reset();
        QApplication::closeAllWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        RoomFixture::TearDown();
        queue.reset();
    }

    static void Pump()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }
    static QMenu* OpenMenu() { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }
    static std::vector<std::string> VisibleTitles()
    {
        std::vector<std::string> titles;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->isVisible() && qobject_cast<QMenu*>(widget) == nullptr)
                titles.push_back(Kavrel::ToGbk(widget->windowTitle()));
        return titles;
    }
    static bool AnyTitleNames(const char* name)
    {
        for (const std::string& title : VisibleTitles())
            if (title.find(name) != std::string::npos)
                return true;
        return false;
    }
    // The menu's rows: "-" for a separator, a greyed item's text with " (greyed)".
    static std::vector<std::string> Rows(const QMenu& menu)
    {
        std::vector<std::string> rows;
        for (QAction* action : menu.actions())
            rows.push_back(action->isSeparator() ? "-"
                                                 : Kavrel::ToGbk(action->text()) + (action->isEnabled() ? "" : " (greyed)"));
        return rows;
    }
    // The same rows from the room's menu data.
    std::vector<std::string> ExpectedRows(std::uint32_t userId) const
    {
        std::vector<std::string> rows;
        for (const UserMenuItem& item : room->UserMenu(userId)) {
            if (item.separatorBefore && !rows.empty())
                rows.push_back("-");
            rows.push_back(item.text + (item.enabled ? "" : " (greyed)"));
        }
        return rows;
    }
    static QAction* Item(QMenu& menu, const char* text)
    {
        for (QAction* action : menu.actions())
            if (Kavrel::ToGbk(action->text()) == text)
                return action;
        ADD_FAILURE() << "no item " << text;
        return nullptr;
    }
    static void Click(QMenu& menu, QAction* action)
    {
        if (action != nullptr)
            QTest::mouseClick(&menu, Qt::LeftButton, Qt::NoModifier, menu.actionGeometry(action).center());
    }

    // The find-user dialog, searched for `nick`, and a right click on row `row` of its list.
    CRoomDialog& FindUser(const char* nick)
    {
        room->ShowFindUser();
        CRoomDialog* found = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->isVisible() && Kavrel::ToGbk(widget->windowTitle()) == "查找用户")
                found = static_cast<CRoomDialog*>(widget);
        EXPECT_NE(found, nullptr);
        found->SetDlgItemText(1018, nick);
        found->SendCommand(IDOK);
        Pump();
        return *found;
    }
    static void RightClickRow(CRoomDialog& dialog, int row)
    {
        auto* list = dialog.Item<CUserListCtrl>(1025);
        ASSERT_NE(list, nullptr);
        ASSERT_LT(row, list->GetItemCount());
        const QPoint at = list->visualItemRect(list->topLevelItem(row)).center();
        QContextMenuEvent click(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
        QApplication::sendEvent(list->viewport(), &click);
    }

    // A picture of the menu over the dialog it was opened from ($KAVREL_SHOTS).
    static void ShotOver(QWidget& dialog, QMenu& menu, const char* name)
    {
        const char* folder = std::getenv("KAVREL_SHOTS");
        if (folder == nullptr || *folder == '\0')
            return;
        const QPoint origin = dialog.mapToGlobal(QPoint(0, 0));
        const QRect menuRect(menu.mapToGlobal(QPoint(0, 0)) - origin, menu.size());
        QPixmap canvas(dialog.rect().united(menuRect).size());
        canvas.fill(Qt::darkGray);
        QPainter painter(&canvas);
        painter.drawPixmap(0, 0, dialog.grab());
        painter.drawPixmap(menuRect.topLeft(), menu.grab());
        painter.end();
        canvas.save(QString::fromStdString(std::string(folder) + "/" + name + ".png"));
    }

    std::unique_ptr<win32::CMessageQueue> queue;
    std::unique_ptr<IRoomDialogs> screenDialogs;
};

TEST_F(UserMenuTest, ARightClickInTheFindUserListShowsTheRoomsMenuAndTheChoiceActs)
{
    CRoomDialog& dialog = FindUser("乙");
    RightClickRow(dialog, 0);
    QMenu* menu = OpenMenu();
    ASSERT_NE(menu, nullptr) << "the menu pops up without waiting";
    const std::vector<std::string> rows = Rows(*menu);
    EXPECT_EQ(rows, ExpectedRows(kYi));
    ASSERT_GE(rows.size(), 5u);
    EXPECT_EQ(rows[0], "发短私聊信息...");
    EXPECT_EQ(menu->defaultAction(), menu->actions().front());
    EXPECT_NE(std::find(rows.begin(), rows.end(), "查看玩家的位置 (greyed)"), rows.end()) << "乙 sits nowhere";
    EXPECT_NE(std::find(rows.begin(), rows.end(), "-"), rows.end());
    Pump();
    ShotOver(dialog, *menu, "room-user-menu");

    // A greyed item cannot be chosen: the menu stays.
    Click(*menu, Item(*menu, "查看玩家的位置"));
    Pump();
    EXPECT_EQ(OpenMenu(), menu);

    Click(*menu, menu->actions().front());
    Pump();
    EXPECT_EQ(OpenMenu(), nullptr);
    EXPECT_TRUE(screenDialogs->IsPrivateChatOpen(kYi));
    EXPECT_TRUE(AnyTitleNames("乙")) << "the private chat with 乙 is on screen";

    // Another menu of the same list: the choice goes to its own user.
    dialog.SetDlgItemText(1018, "丙");
    dialog.SendCommand(IDOK);
    RightClickRow(dialog, 0);
    ASSERT_NE(OpenMenu(), nullptr);
    Click(*OpenMenu(), Item(*OpenMenu(), "拷贝昵称"));
    Pump();
    EXPECT_EQ(clipboard, "丙");
}

TEST_F(UserMenuTest, AChoiceActsOnTheMenusUserEvenWhenTheRoomRememberedAnotherSince)
{
    RightClickRow(FindUser("乙"), 0);
    QMenu* menu = OpenMenu();
    ASSERT_NE(menu, nullptr);
    room->SetMenuUser(kBing);  // the room's screen asked for 丙's menu meanwhile
    Click(*menu, Item(*menu, "拷贝昵称"));
    Pump();
    EXPECT_EQ(clipboard, "乙");
}

TEST_F(UserMenuTest, AUserWhoLeavesWhileTheMenuIsOpenIsNotActedOn)
{
    RightClickRow(FindUser("丙"), 0);
    QMenu* menu = OpenMenu();
    ASSERT_NE(menu, nullptr);
    Deliver(12, 101, UserStatus(kBing, 0xFFFF, 0xFFFF, 0));  // 丙 leaves the room
    ASSERT_EQ(room->UserMenu(kBing).size(), 0u);
    Click(*menu, Item(*menu, "发短私聊信息..."));
    Pump();
    EXPECT_FALSE(screenDialogs->IsPrivateChatOpen(kBing));
    EXPECT_FALSE(AnyTitleNames("丙"));

    // An item greyed since the menu opened (the signed-in user may no longer chat privately).
    room->OpenUserMenu(kYi, 100, 100);
    menu = OpenMenu();
    ASSERT_NE(menu, nullptr);
    room->OwnUser()->GetUserData()->dwUserRight = 0x4;
    Click(*menu, Item(*menu, "发短私聊信息..."));
    Pump();
    EXPECT_FALSE(screenDialogs->IsPrivateChatOpen(kYi));
    room->OwnUser()->GetUserData()->dwUserRight = 0;

    // The same with the menu the room opens itself.
    room->OpenUserMenu(kYi, 100, 100);
    menu = OpenMenu();
    ASSERT_NE(menu, nullptr);
    Deliver(12, 101, UserStatus(kYi, 0xFFFF, 0xFFFF, 0));
    Click(*menu, Item(*menu, "拷贝昵称"));
    Pump();
    EXPECT_EQ(clipboard, "");
}

TEST_F(UserMenuTest, TheRoomClosingTakesTheMenuAndAPendingChoiceWithIt)
{
    room->OpenUserMenu(kYi, 120, 80);
    QMenu* menu = OpenMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->pos(), QPoint(120, 80));
    room->CloseRoom();
    EXPECT_EQ(OpenMenu(), nullptr);

    // A choice made just before the room closed is not run after it.
    room->AttachDialogs(nullptr);
    screenDialogs.reset();
    MakeRoom();
    LogOn(4, 4, {{.userId = kYi, .gameId = 602, .name = "乙"}});
    screenDialogs = CreateRoomDialogs(*room);
    room->AttachDialogs(screenDialogs.get());
    room->OpenUserMenu(kYi, 120, 80);
    menu = OpenMenu();
    ASSERT_NE(menu, nullptr);
    Click(*menu, Item(*menu, "拷贝昵称"));
    room->CloseRoom();
    Pump();
    EXPECT_EQ(clipboard, "");

    // The dialogs of a room whose menu is open go with it.
    room->OpenUserMenu(kYi, 120, 80);
    ASSERT_NE(OpenMenu(), nullptr);
    room->AttachDialogs(nullptr);
    screenDialogs.reset();
    EXPECT_EQ(OpenMenu(), nullptr);
}

TEST_F(UserMenuTest, ARightClickOnASeatShowsTheSeatedUsersMenuAtTheCursor)
{
    QCursor::setPos(210, 160);
    room->HitTable(1, 0, 1);
    QMenu* menu = OpenMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(Rows(*menu), ExpectedRows(kDing));
    EXPECT_EQ(menu->pos(), QCursor::pos());
    Click(*menu, Item(*menu, "拷贝昵称"));
    Pump();
    EXPECT_EQ(clipboard, "丁");

    room->HitTable(2, 0, 1);  // nobody sits there: no menu
    EXPECT_EQ(OpenMenu(), nullptr);
}

TEST_F(UserMenuTest, AUsersNameAndTextsReachEveryScreenAsOneCleanLine)
{
    // A terminal escape, a line break and lone lead bytes (one before the CR, one at the end).
    GetFrameSettings().m_nShowInOutMessage = 1;
    chat.lines.clear();
    ASSERT_TRUE(Deliver(12, 100, JiaComes("甲\x1b[2J\xD6\r\n戊\xD6")));
    const std::string name = "甲[2J戊";

    // The arrival line, the lobby's chat names and the scripts' user list.
    EXPECT_EQ(chat.lines, (std::vector<std::string>{"7|[ " + name + " ] 进来了"}));
    EXPECT_EQ(lobby.calls.back(), "name 605 " + name);
    const std::vector<std::string> added = events.Take({"ADD_USER_ITEM"});
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].rfind("ADD_USER_ITEM|" + name + "|", 0), 0u) << added[0];

    // A chat line from 甲 to the signed-in user (12/200: {0 u32 colour, 4 u32 sender, 8 u32
    // target, 12 u16 length, 14 text, 2 pad}).
    ASSERT_TRUE(Deliver(12, 200, testsupport::WireLayout(19).U32(4, kJia).U32(8, roomtest::kSelfId).U16(12, 3).Text(14, "hi").bytes));
    EXPECT_EQ(chat.lines.back(), "1|[" + name + "]对你说|hi|605");

    // The find-user list and the menu opened from it.
    CRoomDialog& dialog = FindUser("甲");
    auto* list = dialog.Item<CUserListCtrl>(1025);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetItemCount(), 1);
    EXPECT_EQ(list->GetItemText(0, 2), name);
    RightClickRow(dialog, 0);
    QMenu* menu = OpenMenu();
    ASSERT_NE(menu, nullptr);
    const std::vector<std::string> rows = Rows(*menu);
    EXPECT_EQ(rows, ExpectedRows(kJia));
    for (const std::string& row : {"与 [ " + name + " ] 交谈", "用户昵称：" + name + " [ 普通用户 ]",
                                   std::string("个性签名：签名"), std::string("社团：社团")})
        EXPECT_NE(std::find(rows.begin(), rows.end(), row), rows.end()) << row;
    Pump();
    ShotOver(dialog, *menu, "room-user-menu-clean-name");

    // The private chat opened from the menu is titled with the clean name.
    Click(*menu, Item(*menu, "发短私聊信息..."));
    Pump();
    ASSERT_TRUE(screenDialogs->IsPrivateChatOpen(kJia));
    const std::vector<std::string> titles = VisibleTitles();
    EXPECT_NE(std::find(titles.begin(), titles.end(), "[ " + name + " ] － [ 新手房 ]"), titles.end());
    const char* folder = std::getenv("KAVREL_SHOTS");
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (folder != nullptr && *folder != '\0' && widget->isVisible() &&
            Kavrel::ToGbk(widget->windowTitle()).find(name) != std::string::npos)
            widget->grab().save(QString::fromStdString(std::string(folder) + "/room-private-chat-clean-name.png"));
}

TEST_F(UserMenuTest, GamesAreCountedPast32BitsInTheMenuAndTheList)
{
    struct Case {
        std::array<std::uint32_t, 4> counters;  // wins, losses, draws, flees
        std::string games;
        std::string flees;
    } cases[] = {
        {{4294967295u, 0, 0, 5}, "4294967300", " 0.00%"},
        {{4294967295u, 4294967295u, 0, 4294967295u}, "12884901885", "33.33%"},
        {{2, 1, 0, 1}, "4", "25.00%"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(Deliver(12, 100, JiaComes("甲", c.counters)));
        const IUserItem* jia = room->m_UserManager.SearchUserByUserID(kJia);
        ASSERT_NE(jia, nullptr);
        EXPECT_EQ(UserCellText(*jia->GetUserData(), kColumnGames), c.games);
        std::string score;
        for (const UserMenuItem& item : room->UserMenu(kJia))
            if (item.id == MENU_SCORE)
                score = item.text;
        EXPECT_EQ(score, "积分：0  总局数：" + c.games + "  逃跑率：" + c.flees);
        Deliver(12, 101, UserStatus(kJia, 0xFFFF, 0xFFFF, 0));  // 甲 leaves: the next case comes afresh
    }
}

}  // namespace
