// The find-user dialog with its list, the table password and the find-seat dialog.
#include <QApplication>
#include <QInputMethodEvent>
#include <QLabel>
#include <QTest>
#include <QScrollBar>
#include <QToolTip>

#include "platform/kavrel/KavrelText.h"

#include "room/dialogs/DlgFindUser.h"
#include "room/dialogs/SeatDialogs.h"
#include "room/dialogs/UserListCtrl.h"
#include "tests/room/dialogs/RoomDialogsFixture.h"

namespace {

using roomdialogtest::RoomDialogTest;
using roomdialogtest::TypeInto;

// Four users, the first of them signed in, with game ids 5001 to 5004, and a find-user dialog
// created on the room.
class FindUserTest : public RoomDialogTest {
protected:
    void SetUp() override
    {
        RoomDialogTest::SetUp();
        room.AddUser(1, "xABy", 5001, true);
        room.AddUser(2, "abc", 5002);
        room.AddUser(3, "大侠", 5003);
        room.AddUser(4, "Zed", 5004);
        dialog.Create();
    }

    // Column 2 of each row is read as the nickname.
    std::vector<std::string> Rows() const
    {
        std::vector<std::string> names;
        for (int row = 0; row < dialog.List()->GetItemCount(); ++row)
            names.push_back(dialog.List()->GetItemText(row, 2));
        return names;
    }

    CDlgFindUser dialog{room};
};

TEST_F(FindUserTest, SearchesByNicknamePartOrGameId)
{
    struct Case {
        const char* nick;
        const char* gameId;
        std::vector<std::string> rows;
        std::vector<std::string> boxes;
    };
    // Traced: "ab" lists xABy and abc, so the nickname part matches regardless of case. Game id
    // "0" matches no one. "abc" with 5002 finds the same user both ways but lists it once. "zed"
    // with 5001 lists Zed and then xABy.
    const Case cases[] = {
        {"", "", {}, {"请输入要查找的 用户名字 或者 游戏ID！"}},
        {"ab", "", {"xABy", "abc"}, {}},
        {"", "5003", {"大侠"}, {}},
        {"", "0", {}, {"找不到适合条件的用户信息！"}},
        {"nobody", "", {}, {"找不到适合条件的用户信息！"}},
        {"abc", "5002", {"abc"}, {}},            // found both ways, listed once
        {"zed", "5001", {"Zed", "xABy"}, {}},
    };
    for (const Case& c : cases) {
        // The list is emptied before each case, so rows from the case before cannot pass for this
        // one's.
        dialog.List()->DeleteAllItems();
        dialog.SetDlgItemText(CDlgFindUser::kNickName, c.nick);
        dialog.SetDlgItemText(CDlgFindUser::kGameId, c.gameId);
        dialog.Search();
        EXPECT_EQ(Rows(), c.rows) << c.nick << "/" << c.gameId;
        EXPECT_EQ(TakeBoxes(), c.boxes) << c.nick << "/" << c.gameId;
    }
}

// Typed as a user types it (letters from the keys, the emoticon from the input method),
// "x😀y" holds a character program text cannot hold: the one-line inputs refuse it with the
// notice the chat inputs give, instead of taking it as "x??y". The table password's
// dialog stays open with the text; the search finds nothing.
TEST_F(FindUserTest, OneLineInputsRefuseCharactersProgramTextCannotHold)
{
    // A letter by key, the emoticon as an input method commit and another letter by key, so the
    // edit ends up holding a character outside program text between two ASCII letters.
    auto typeWithEmoticon = [](QWidget& edit) {
        edit.setFocus();
        QTest::keyClicks(&edit, "x");
        QInputMethodEvent commit;
        commit.setCommitString(QString::fromUcs4(U"\U0001F600"));
        QApplication::sendEvent(&edit, &commit);
        QTest::keyClicks(&edit, "y");
    };
    const std::vector<std::string> refused{"消息中有无法发送的字符（U+1F600），请删去后再试！"};

    CDlgTablePassword password;
    std::string answered = "(none)";
    // answered stays "(none)" unless onOk runs, which shows whether OK was taken.
    password.onOk = [&answered](const char* typed) { answered = typed; };
    password.Create();
    password.ShowWindow(Kavrel::SW_SHOW);
    auto* passwordEdit = password.Item<Kavrel::CSkinEdit>(CDlgTablePassword::kPassword);
    typeWithEmoticon(*passwordEdit);
    QTest::keyClick(passwordEdit, Qt::Key_Return);
    EXPECT_EQ(TakeBoxes(), refused);
    EXPECT_EQ(answered, "(none)");
    EXPECT_TRUE(password.isVisible());
    EXPECT_EQ(passwordEdit->text(), QString::fromUcs4(U"x\U0001F600y"));
    // Deleted, the rest goes.
    QTest::keyClick(passwordEdit, Qt::Key_Backspace);
    QTest::keyClick(passwordEdit, Qt::Key_Backspace);
    QTest::keyClick(passwordEdit, Qt::Key_Return);
    EXPECT_EQ(answered, "x");

    auto* nick = dialog.GetDlgItem(CDlgFindUser::kNickName);
    typeWithEmoticon(*nick);
    dialog.Search();
    EXPECT_EQ(TakeBoxes(), refused);
    EXPECT_TRUE(Rows().empty()) << "not searched for \"x??y\"";
}

TEST_F(FindUserTest, RowsFollowTheirUsersAndARightClickOpensTheUserMenu)
{
    dialog.SetDlgItemText(CDlgFindUser::kNickName, "a");
    dialog.Search();
    ASSERT_EQ(Rows(), (std::vector<std::string>{"xABy", "abc"}));

    IUserItem* abc = room.users.SearchUserByUserID(2);
    // The user's record is changed in place, then OnUserItemUpdate is called so that abc's row
    // (row 1) shows the new table and status.
    abc->GetUserData()->wTableID = 4;
    abc->GetUserData()->cbUserStatus = US_SIT;
    dialog.OnUserItemUpdate(*abc);
    EXPECT_EQ(dialog.List()->GetItemText(1, 5), "5");  // the table, counted from 1
    EXPECT_EQ(dialog.List()->GetItemText(1, 1), "坐");

    dialog.ShowWindow(Kavrel::SW_SHOW);
    Pump();
    CUserListCtrl* list = dialog.List();
    const QRect second = list->visualItemRect(list->topLevelItem(1));
    // The event carries both the row centre in viewport coordinates and its global position, and
    // it goes to the viewport. The expected call is OpenUserMenu for user 2.
    QContextMenuEvent click(QContextMenuEvent::Mouse, second.center(), list->viewport()->mapToGlobal(second.center()));
    QApplication::sendEvent(list->viewport(), &click);
    EXPECT_EQ(room.calls, (std::vector<std::string>{"menu 2"}));
    Look(dialog, "room-find-user");

    // The user leaves the room before the dialog is told, so the row is removed by id alone.
    room.RemoveUser(2);
    dialog.OnUserItemDelete(2);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"xABy"}));
}

// Enough users for a scroll bar down the side: every column is still in sight, and every
// column but the picture's has a title.
TEST_F(FindUserTest, TheColumnsFitBesideTheScrollBarAndHaveTitles)
{
    // Thirty more users whose names begin with "aa" and whose game ids have nine digits (900000010
    // to 900000039), so searching "aa" lists 30 rows and needs a vertical scroll bar.
    for (std::uint32_t id = 10; id < 40; ++id)
        room.AddUser(id, ("aa玩家" + std::to_string(id)).c_str(), 900000000 + id);
    dialog.ShowWindow(Kavrel::SW_SHOW);
    TypeInto(*dialog.GetDlgItem(CDlgFindUser::kNickName), "aa");
    QTest::keyClick(dialog.GetDlgItem(CDlgFindUser::kNickName), Qt::Key_Return);
    Pump();
    CUserListCtrl* list = dialog.List();
    ASSERT_EQ(list->GetItemCount(), 30);
    EXPECT_TRUE(list->verticalScrollBar()->isVisible());
    EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
    // The summed column widths must stay within the viewport, which is why no horizontal scroll
    // bar appears.
    int widths = 0;
    for (int column = 0; column < list->GetColumnCount(); ++column) {
        widths += list->columnWidth(column);
        if (column > 0) {
            EXPECT_FALSE(list->headerItem()->text(column).isEmpty()) << column;
        }
    }
    EXPECT_LE(widths, list->viewport()->width());
    EXPECT_EQ(Kavrel::ToGbk(list->headerItem()->text(5)), "桌号");
    EXPECT_EQ(list->GetItemText(0, 3), "900000010") << "nine digits in full";
    Look(dialog, "room-find-user-many");
}

TEST(UserList, RowPicturesFollowClassAndStatus)
{
    struct Case {
        std::uint8_t memberOrder;
        std::uint32_t userRight;
        std::uint8_t status;
        int image;
    };
    const Case cases[] = {
        {0, 0, US_FREE, 0},        {0, 0, US_LEFT, 0},          {0, 0, US_PLAYING, 4},
        {2, 0, US_PLAYING, 25},    {0, 0x01000000, US_LEFT, 35}, {0, 0x01000000, US_LOOKON, 38},
        {1, 0x01000000, US_SIT, 15},  // a member order comes before the right bits
    };
    for (const Case& c : cases) {
        // Only member order, right bits and status are set on each record; the expected picture
        // index for each combination is checked against UserRowImage.
        UserRecord record;
        record.cbMemberOrder = c.memberOrder;
        record.dwUserRight = c.userRight;
        record.cbUserStatus = c.status;
        EXPECT_EQ(UserRowImage(record), c.image) << int(c.memberOrder) << " " << c.userRight << " " << int(c.status);
    }
}

class UserListTest : public RoomDialogTest {
protected:
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (int row = 0; row < list.GetItemCount(); ++row)
            names.push_back(list.GetItemText(row, 2));
        return names;
    }
    IUserItem* Add(std::uint32_t id, const char* name, std::uint8_t memberOrder, std::int64_t score)
    {
        IUserItem* item = room.AddUser(id, name);
        item->GetUserData()->cbMemberOrder = memberOrder;
        item->GetUserData()->lScore = score;
        return item;
    }
    CUserListCtrl list;
};

TEST_F(UserListTest, RowsGoInMemberOrderOrInScoreOrder)
{
    // Before InitListColumns the list refuses rows.
    EXPECT_FALSE(list.InsertUserItem(*Add(9, "none", 0, 0))) << "no columns, no rows";
    list.InitListColumns(kFindUserColumns, 4);
    EXPECT_EQ(list.GetColumnCount(), 6);
    for (auto [id, name, order] : {std::tuple{1u, "A", 0}, {2u, "B", 2}, {3u, "C", 1}, {4u, "D", 0}, {5u, "E", 3}})
        list.InsertUserItem(*Add(id, name, static_cast<std::uint8_t>(order), 0));
    // A higher member order comes first (3, 2, 1). Users of equal order keep the order they were
    // inserted in, so A comes before D.
    EXPECT_EQ(Names(), (std::vector<std::string>{"E", "B", "C", "A", "D"}));
    list.InsertUserItem(*room.users.SearchUserByUserID(2));  // again: updated, not added
    EXPECT_EQ(list.GetItemCount(), 5);

    // Columns set up again leave the list empty; only the score users appear below.
    list.InitListColumns(kFindUserColumns, 4);
    list.SetOrderFlags(CUserListCtrl::kOrderByScore);
    for (auto [id, name, score] : {std::tuple{11u, "s10", 10}, {12u, "s30", 30}, {13u, "s20", 20}, {14u, "t20", 20}})
        list.InsertUserItem(*Add(id, name, 0, score));
    // Descending score. s20 and t20 tie at 20 and keep their insertion order.
    EXPECT_EQ(Names(), (std::vector<std::string>{"s30", "s20", "t20", "s10"}));
    EXPECT_EQ(list.GetItemText(0, 4), "30");
    // Deletion goes by user id; a second delete of the same id finds nothing and returns false.
    EXPECT_TRUE(list.DeleteUserItem(13));
    EXPECT_FALSE(list.DeleteUserItem(13));
    // s25 sorts between s30 and t20, taking the place of the deleted s20.
    list.InsertUserItem(*Add(15, "s25", 0, 25));
    EXPECT_EQ(Names(), (std::vector<std::string>{"s30", "s25", "t20", "s10"}));
}

// ---- table password -------------------------------------------------------------------------

TEST_F(RoomDialogTest, TheTablePasswordKeepsTwelveCharacters)
{
    // Fifteen letters keep the first twelve, and eight Chinese characters keep six, so six Chinese
    // characters take the room of twelve letters.
    for (auto [typed, kept] : {std::pair{"abcdefghijklmno", "abcdefghijkl"}, {"secret", "secret"}, {"", ""},
                               {"密码密码密码密码", "密码密码密码"}}) {
        CDlgTablePassword dialog;
        std::string answered = "(none)";
        dialog.onOk = [&answered](const char* password) { answered = password; };
        dialog.Create();
        dialog.SetDlgItemText(CDlgTablePassword::kPassword, typed);
        dialog.SendCommand(IDOK);
        EXPECT_EQ(answered, kept) << typed;
        EXPECT_STREQ(dialog.m_szPassword, kept);
    }
}

// Typed as a user types: the keys, the input method's Chinese, Return for OK, Escape to
// cancel; what does not fit is not taken and the user is told so.
TEST_F(RoomDialogTest, TheTablePasswordTakesTypingUpToItsLimit)
{
    struct Case {
        std::vector<std::string> typed;  // ASCII key clicks, or (from "!") an input method's text
        const char* kept;
        bool toldLimit;
    };
    const Case cases[] = {
        {{"8888"}, "8888", false},
        {{"abcdefghijklmno"}, "abcdefghijkl", true},
        {{"ab", "!密码", "cd"}, "ab密码cd", false},
        {{"!密码密码密码", "x"}, "密码密码密码", true},
        {{"!密码密码密码密"}, "密码密码密码", true},
    };
    for (const Case& c : cases) {
        CDlgTablePassword dialog;
        std::string answered = "(none)";
        dialog.onOk = [&answered](const char* password) { answered = password; };
        dialog.Create();
        dialog.ShowWindow(Kavrel::SW_SHOW);
        auto* edit = dialog.Item<Kavrel::CSkinEdit>(CDlgTablePassword::kPassword);
        ASSERT_NE(edit, nullptr);
        edit->setFocus();
        // A tooltip left over from the previous case is hidden, so isVisible reflects only this
        // case's typing.
        QToolTip::hideText();
        for (const std::string& part : c.typed) {
            // A leading "!" marks text to commit through the input method; substr(1) drops the
            // mark.
            if (part[0] == '!') {
                QInputMethodEvent commit;
                commit.setCommitString(Kavrel::FromGbk(part.substr(1)));
                QApplication::sendEvent(edit, &commit);
            } else {
                QTest::keyClicks(edit, QString::fromStdString(part));
            }
        }
        // In the fourth case six Chinese characters already fill the limit, so the following "x"
        // is refused and the tooltip shows.
        EXPECT_EQ(QToolTip::isVisible(), c.toldLimit) << c.kept;
        if (c.toldLimit) {
            EXPECT_EQ(Kavrel::ToGbk(QToolTip::text()), "最多可输入 12 个字母或 6 个汉字");
        }
        QTest::keyClick(edit, Qt::Key_Return);
        EXPECT_EQ(answered, c.kept);
        EXPECT_FALSE(dialog.isVisible());
    }
    QToolTip::hideText();

    // With Escape, onOk must not run and the window must be gone.
    CDlgTablePassword dialog;
    bool answered = false;
    dialog.onOk = [&answered](const char*) { answered = true; };
    dialog.Create();
    dialog.ShowWindow(Kavrel::SW_SHOW);
    QTest::keyClicks(dialog.GetDlgItem(CDlgTablePassword::kPassword), "abc");
    Look(dialog, "room-table-password");
    QTest::keyClick(dialog.GetDlgItem(CDlgTablePassword::kPassword), Qt::Key_Escape);
    EXPECT_FALSE(answered);
    EXPECT_FALSE(dialog.IsWindow());

    // Asked again after a wrong password: the reason stands where the prompt was, above the
    // box that has the keyboard.
    CDlgTablePassword again;
    // The reason is set before Create and appears in the prompt label in place of the usual
    // prompt.
    again.SetReason("桌子密码错误，请重新输入！");
    again.Create();
    again.ShowAndRaise();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&again));
    EXPECT_EQ(Kavrel::ToGbk(again.Item<QLabel>(CDlgTablePassword::kPrompt)->text()), "桌子密码错误，请重新输入！");
    EXPECT_EQ(QApplication::focusWidget(), again.GetDlgItem(CDlgTablePassword::kPassword));
    Look(again, "room-table-password-wrong");
}

// ---- find seat ------------------------------------------------------------------------------

class FindSeatTest : public RoomDialogTest {
protected:
    void Seat(std::uint32_t userId, std::uint16_t table, std::uint16_t chair)
    {
        // The seated user is added to the room and placed in the view's chair, so the search sees
        // an occupied chair.
        IUserItem* user = room.AddUser(userId, "坐下的人");
        room.view.SetChairUser(table, chair, user);
    }
    CDlgFindSeat dialog{room};
};

TEST_F(FindSeatTest, SearchesGoOnAfterTheLastTableFound)
{
    room.AddUser(1, "我", 0, true);
    // Five tables of four chairs. Table 1 has one player but is locked below, table 3 has two
    // players, and tables 0, 2 and 4 are empty.
    room.MakeTables(5, 4);
    Seat(10, 1, 0);  // tables 1 and 3 have players
    Seat(11, 3, 0);
    Seat(12, 3, 1);
    room.view.SetTableLock(1, 1);  // locked tables are skipped
    dialog.Create();
    dialog.SetCheck(CDlgFindSeat::kNotFull, true);
    EXPECT_FALSE(dialog.IsItemEnabled(CDlgFindSeat::kSitDown));

    std::vector<int> found;
    // With only "not full" checked, table 3 is the one match each time, because locked table 1 is
    // skipped. The search that starts after 3 wraps around and finds 3 again.
    for (int i = 0; i < 3; ++i) {
        dialog.Search();
        found.push_back(dialog.ResultTable());
    }
    EXPECT_EQ(found, (std::vector<int>{3, 3, 3})) << "the only table left, found again after wrapping";
    dialog.SetCheck(CDlgFindSeat::kEmptyTable, true);
    found.clear();
    // With empty tables allowed too, the search resumes after 3: 4, then it wraps to 0, skips
    // locked 1, and goes on to 2, 3 and 4.
    for (int i = 0; i < 5; ++i) {
        dialog.Search();
        found.push_back(dialog.ResultTable());
    }
    EXPECT_EQ(found, (std::vector<int>{4, 0, 2, 3, 4}));
    EXPECT_TRUE(dialog.IsItemEnabled(CDlgFindSeat::kSitDown));
    EXPECT_TRUE(TakeBoxes().empty());
    EXPECT_EQ(room.calls.back(), "show 4/3");

    room.calls.clear();
    // The first sit-down uses the found seat and clears it, so the second gets the box asking for
    // a search first.
    dialog.SendCommand(CDlgFindSeat::kSitDown);
    dialog.SendCommand(CDlgFindSeat::kSitDown);
    EXPECT_EQ(room.calls, (std::vector<std::string>{"sit 4/3"}));
    EXPECT_EQ(TakeBoxes(), (std::vector<std::string>{"请先查找座位！"}));
}

TEST_F(FindSeatTest, ConditionsPlayingAndTwoChairRooms)
{
    IUserItem* me = room.AddUser(1, "我", 0, true);
    // Three tables of two chairs, so the two-empty condition cannot be met at any table.
    room.MakeTables(3, 2);
    dialog.Create();
    dialog.ShowWindow(Kavrel::SW_SHOW);
    Look(dialog, "room-find-seat");

    dialog.SendCommand(CDlgFindSeat::kSitDown);  // before any search: nothing
    EXPECT_TRUE(room.calls.empty());
    EXPECT_TRUE(TakeBoxes().empty());

    dialog.Search();
    EXPECT_EQ(TakeBoxes(), (std::vector<std::string>{"请选择查找条件！"}));

    dialog.SetCheck(CDlgFindSeat::kTwoEmpty, true);  // tables of two chairs: never asked for
    dialog.Search();
    EXPECT_EQ(TakeBoxes(), (std::vector<std::string>{"对不起，没有符合您要求的座位！"}));
    EXPECT_FALSE(dialog.IsItemEnabled(CDlgFindSeat::kSitDown));
    // 0xFFFF is the result with no table found; sit-down stays disabled.
    EXPECT_EQ(dialog.ResultTable(), 0xFFFF);

    dialog.SetCheck(CDlgFindSeat::kEmptyTable, true);
    // While the signed-in user plays, the search is refused with a box and the result is left as
    // it was.
    me->GetUserData()->cbUserStatus = US_PLAYING;
    dialog.Search();
    EXPECT_EQ(TakeBoxes(), (std::vector<std::string>{"你正在游戏中，暂时不能换位置，请先结束游戏！"}));
    me->GetUserData()->cbUserStatus = US_FREE;
    dialog.Search();
    EXPECT_EQ(dialog.ResultTable(), 0);
    EXPECT_TRUE(dialog.IsItemEnabled(CDlgFindSeat::kSitDown));

    // Cancel forgets the result: the next search starts at the first table again.
    dialog.SendCommand(IDCANCEL);
    EXPECT_FALSE(dialog.IsWindow());
    // The dialog is created again after Cancel; with empty tables checked, the search starts again
    // at table 0.
    dialog.Create();
    dialog.SetCheck(CDlgFindSeat::kEmptyTable, true);
    dialog.Search();
    EXPECT_EQ(dialog.ResultTable(), 0);
}

}  // namespace
