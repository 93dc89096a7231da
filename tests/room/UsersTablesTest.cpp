// User items, the user manager and its shared spare pool, table items, the table view,
// the seat rules and the seat search.
#include <gtest/gtest.h>

#include <cstring>

#include "foundation/FrameSettings.h"
#include "foundation/GameOption.h"
#include "foundation/UiEventSink.h"
#include "foundation/WireRecord.h"
#include "platform/kavrel/SkinImage.h"
#include "room/tables/SeatRules.h"
#include "room/tables/TableView.h"
#include "room/users/UserManager.h"
#include "tests/support/QtTestApp.h"

#include <QPainter>

namespace {

// Turns each callback into "verb id" text in call order, so a test can compare the whole sequence
// of callbacks against one vector.
struct RecordingSink final : IUserManagerSink {
    void OnUserItemActive(IUserItem* item) override { calls.push_back("active " + std::to_string(item->GetUserID())); }
    void OnUserItemUpdate(IUserItem* item) override { calls.push_back("update " + std::to_string(item->GetUserID())); }
    // Keeps the nickname in the text, so the expected list shows whether the record could still be
    // read at delete time.
    void OnUserItemDelete(IUserItem* item) override
    {
        // The item still holds its record during the call.
        calls.push_back("delete " + std::to_string(item->GetUserID()) + " " + item->GetNickName());
    }
    std::vector<std::string> calls;
};

// Builds a sitting-free record; a zero gameId falls back to userId + 100, so Record(2, "乙") gets
// game id 102, the id that SearchUserByGameID looks up below.
UserRecord Record(std::uint32_t userId, const char* name = "玩家", std::uint32_t gameId = 0)
{
    UserRecord record;
    record.dwUserID = userId;
    record.dwGameID = gameId != 0 ? gameId : userId + 100;
    CopyWireText(record.szNickName, name, std::strlen(name));
    return record;
}

TEST(UserManager, ActivatesFindsUpdatesAndDeletes)
{
    RecordingSink sink;
    CUserItemManager manager;
    manager.SetUserManagerSink(&sink);
    UserRecord unnamed = Record(1, "");
    IUserItem* first = manager.ActiveUserItem(unnamed);
    UserRecord second = Record(2, "乙");
    IUserItem* other = manager.ActiveUserItem(second);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->GetNickName(), "请设置昵称");
    EXPECT_STREQ(unnamed.szNickName, "请设置昵称");  // the caller's record too
    EXPECT_EQ(manager.GetActiveUserCount(), 2);
    EXPECT_EQ(manager.SearchUserByUserID(2), other);
    EXPECT_EQ(manager.SearchUserByGameID(102), other);
    EXPECT_EQ(manager.SearchUserByUserID(3), nullptr);
    // EnumUserItem walks the active items by position: index 1 is the second activation, while an
    // index equal to the count or a negative one gives null.
    EXPECT_EQ(manager.EnumUserItem(1), other);
    EXPECT_EQ(manager.EnumUserItem(2), nullptr);
    EXPECT_EQ(manager.EnumUserItem(-1), nullptr);

    // The first value of the status lands in wTableID, and GetView follows it without any separate
    // refresh.
    manager.UpdateUserItemStatus(other, {3, 1, US_SIT});
    EXPECT_EQ(other->GetUserData()->wTableID, 3);
    EXPECT_EQ(other->GetView().wTableID, 3);  // the lobby's view follows the record
    EXPECT_TRUE(manager.DeleteUserItem(other));
    // The second delete finds nothing active, so it returns false and the sink hears nothing; the
    // expected list therefore holds a single delete.
    EXPECT_FALSE(manager.DeleteUserItem(other));  // no longer active: nothing told
    EXPECT_EQ(manager.SearchUserByUserID(2), nullptr);
    // Activation fires "active" for each item, only UpdateUserItemStatus fires "update", and
    // "delete" still carries the nickname "乙".
    EXPECT_EQ(sink.calls, (std::vector<std::string>{"active 1", "active 2", "update 2", "delete 2 乙"}));
}

// ResetUserItems pools both items. A later activation takes the most recently pooled one whose
// holder count is zero, and it skips an item a chair still holds.
TEST(UserManager, ReusesTheLatestSpareItemButNeverOneStillHeld)
{
    CUserItemManager manager;
    UserRecord a = Record(11), b = Record(12);
    IUserItem* held = manager.ActiveUserItem(a);
    IUserItem* free = manager.ActiveUserItem(b);
    held->AddHolder();  // a chair still points at it
    manager.ResetUserItems();
    EXPECT_EQ(manager.GetActiveUserCount(), 0);
    UserRecord c = Record(13);
    IUserItem* next = manager.ActiveUserItem(c);
    EXPECT_EQ(next, free);  // the most recently pooled item nothing holds
    UserRecord d = Record(14);
    // held is the only other spare, and its holder count is 1, so the manager has to give out some
    // other item.
    EXPECT_NE(manager.ActiveUserItem(d), held);
    held->DropHolder();
}

// The spare pool is shared between managers: items from a destroyed manager go back to it, and the
// next manager draws on them.
TEST(UserManager, AManagerThatGoesLeavesThePoolToTheOthers)
{
    IUserItem* given = nullptr;
    {
        CUserItemManager gone;
        UserRecord a = Record(21);
        given = gone.ActiveUserItem(a);
        given->SetUserStatus({1, 1, US_SIT});
    }
    CUserItemManager next;
    UserRecord b = Record(22);
    IUserItem* reused = next.ActiveUserItem(b);
    // The same object comes back with only the new record inside: user id 22, and wTableID reset
    // to kNoTable even though table 1 was set before the old manager went away.
    EXPECT_EQ(reused, given);
    EXPECT_EQ(reused->GetUserID(), 22u);
    EXPECT_EQ(reused->GetUserData()->wTableID, kNoTable);
}

TEST(UserFaceImageName, FollowsTheFaceSettings)
{
    // faceAfter is the wFaceID that UserFaceImageName leaves in the record, because the call can
    // rewrite the face id while it picks a name.
    struct Case {
        int ovik, faceType;
        std::uint16_t faceId;
        std::uint8_t flags;
        const char* name;
        std::uint16_t faceAfter;
    };
    const Case cases[] = {
        {1, 0, 25, 0, "faceicon:face_mid_7", 1},  // 25 becomes 1 first, then + 6
        {1, 0, 0, 1, "faceicon:face_mid_1", 1},
        {1, 0, 9, 1, "faceicon:face_mid_6", 6},
        {0, 0, 12, 0, "faceicon:smallface2_frame0", 0},
        {0, 0, 12, 1, "faceicon:smallface2_frame24", 0},
        {0, 0, 5, 0, "faceicon:smallface2_frame5", 5},
    };
    // Each case sets the global frame settings first, because the image name depends on them as
    // well as on the record.
    for (const Case& c : cases) {
        GetFrameSettings().m_nOvikLobby = c.ovik;
        GetFrameSettings().m_nUserFaceType = c.faceType;
        UserRecord record;
        record.wFaceID = c.faceId;
        record.cbUserFlags = c.flags;
        EXPECT_EQ(UserFaceImageName(record, "custom"), c.name) << c.faceId;
        EXPECT_EQ(record.wFaceID, c.faceAfter);
    }
    UserRecord custom;
    custom.wFaceID = kCustomFaceId;
    // The custom face id ignores the settings and returns the caller's custom name unchanged.
    EXPECT_EQ(UserFaceImageName(custom, "user_custom_face1:42"), "user_custom_face1:42");
    // Restores the default global settings so the cases above do not leak into later tests.
    GetFrameSettings() = CFrameSettings{};
}

// Acts as owner, sink and event sink at once. It hides table 3 from this user and records every
// error text and fired event.
struct ViewOwner final : ITableViewOwner, ITableViewSink, IUiEventSink {
    bool IsTableShown(std::uint16_t table) const override { return table != 3; }
    int GetRoomKind() const override { return 0; }
    int GetTableAnimateId() const override { return 519; }
    IUiEventSink& GetEvents() override { return *this; }
    void ShowTableError(const char* text, const char*) override { errors.push_back(text); }
    void Fire(const char* name, std::initializer_list<UiEventValue> values) override
    {
        // Records only the first value and reads it as an int; std::get throws
        // std::bad_variant_access if that value holds some other type.
        events.push_back(std::string(name) + " " + std::to_string(std::get<int>(*values.begin())));
    }
    void OnLButtonHitTable(std::uint16_t, std::uint16_t, bool) override {}
    void OnRButtonHitTable(std::uint16_t, std::uint16_t) override {}
    void OnDoubleHitTable(std::uint16_t, bool) override {}
    std::vector<std::string> errors, events;
};

TEST(TableView, RefusesRoomsItCannotHold)
{
    ViewOwner owner;
    CTableView view;
    view.SetRoomWindow(&owner, 7);
    for (auto [tables, chairs] : {std::pair{0, 4}, {4, 0}, {4, 121}, {1001, 4}})
        EXPECT_TRUE(view.LoadTableConfig(tables, chairs, {}, &owner).has_value()) << tables << " " << chairs;
    // Refused loads leave the view without tables.
    EXPECT_EQ(view.GetTableCount(), 0);
    // A valid size is still refused when there is no sink.
    EXPECT_TRUE(view.LoadTableConfig(4, 4, {}, nullptr).has_value());
    EXPECT_FALSE(view.LoadTableConfig(1000, 120, {}, &owner).has_value());
    EXPECT_EQ(view.GetChairCount(), 120);
}

TEST(TableView, SeatsCountsAndReportsTables)
{
    ViewOwner owner;
    CTableView view;
    view.SetRoomWindow(&owner, 7);
    ASSERT_FALSE(view.LoadTableConfig(4, 4, {}, &owner).has_value());
    CUserItemManager manager;
    UserRecord a = Record(31);
    IUserItem* user = manager.ActiveUserItem(a);

    std::uint16_t chair = 0;
    // Returns the number of empty chairs and writes one of them to chair. With all four empty it
    // gives chair 3, and after chair 3 is taken it gives chair 2, so the highest free chair is
    // picked.
    EXPECT_EQ(view.GetEmptyChairCount(0, chair), 4);
    EXPECT_EQ(chair, 3);
    ASSERT_TRUE(view.SetChairUser(0, 3, user));
    // Seating a user counts as one holder on the item, and that hold is what keeps it out of the
    // spare pool.
    EXPECT_EQ(user->GetHolderCount(), 1);
    EXPECT_EQ(view.GetEmptyChairCount(0, chair), 3);
    EXPECT_EQ(chair, 2);
    EXPECT_FALSE(view.SetChairUser(0, 120, user));
    EXPECT_FALSE(view.SetChairUser(9, 0, user));
    // Only one error is shown. The next test shows that a chair beyond the count is refused
    // without a word, so this text comes from the missing table 9.
    EXPECT_EQ(owner.errors, (std::vector<std::string>{"读取资源出错，确认大厅是否配置了此游戏的桌子！"}));

    // A user seated twice by a careless server leaves both chairs.
    view.SetChairUser(1, 0, user);
    // Clears every chair that holds the user, not only the named one, and releases one holder per
    // chair, bringing the count back to zero.
    view.RemoveUser(user, 0, 3);
    EXPECT_EQ(view.GetChairUser(0, 3), nullptr);
    EXPECT_EQ(view.GetChairUser(1, 0), nullptr);
    EXPECT_EQ(user->GetHolderCount(), 0);

    view.SetPlayStatus(2, 1);
    view.SetPlayStatus(3, 1);  // not shown to this user
    view.SetPlayStatus(9, 1);  // no such table
    // Table 3 is hidden by IsTableShown and table 9 does not exist, so only table 2 fires an
    // event.
    EXPECT_EQ(owner.events, (std::vector<std::string>{"TABLE_STATUS_CHANGE 2"}));
    EXPECT_EQ(view.GetPlayStatus(2), 1);
}

// A table has the chairs the room information gave it: a seat beyond them is refused
// without a word to the user (the room logs it), and holds nobody.
TEST(TableView, ChairsBeyondTheTablesChairCountAreRefused)
{
    ViewOwner owner;
    CTableView view;
    view.SetRoomWindow(&owner, 7);
    ASSERT_FALSE(view.LoadTableConfig(4, 4, {}, &owner).has_value());
    CUserItemManager manager;
    UserRecord a = Record(41);
    IUserItem* user = manager.ActiveUserItem(a);
    // 4 is the first chair past this table's count, and 0xFFFF is the largest chair id; none of
    // these refusals adds a holder.
    for (std::uint16_t chair : {4, 100, 119, 120, 0xFFFF})
        EXPECT_FALSE(view.SetChairUser(1, chair, user)) << chair;
    EXPECT_EQ(user->GetHolderCount(), 0);
    EXPECT_TRUE(owner.errors.empty());
    EXPECT_TRUE(view.SetChairUser(1, 3, user));
    std::uint16_t empty = 0;
    // Chairs 0–2 remain free after chair 3 is taken.
    EXPECT_EQ(view.GetEmptyChairCount(1, empty), 3);
}

// Numbers from a digit strip of ten 10 x 12 cells, each its own colour, with magenta
// beside every digit's bar: each digit lands where its alignment puts it.
TEST(TableView, DrawsNumbersFromADigitStrip)
{
    testsupport::EnsureQtApplication();
    // Every 10-pixel cell has six coloured columns (red = digit × 20) followed by four magenta
    // ones, so each drawn pixel shows which digit it came from.
    QImage strip(100, 12, QImage::Format_RGB32);
    strip.fill(QColor(255, 0, 255));
    for (int digit = 0; digit < 10; ++digit)
        for (int x = 0; x < 6; ++x)
            for (int y = 0; y < 12; ++y)
                strip.setPixelColor(digit * 10 + x, y, QColor(digit * 20, 100, 50));
    Kavrel::CSkinImage digits;
    digits.SetImage(strip);
    EXPECT_EQ(CTableView::NumberStartX(100, 10, 2, 3, 1), 66);
    struct Case {
        int align;
        int x;
        int start;  // where 507 begins
    };
    for (const Case& c : {Case{1, 100, 66}, Case{0, 20, 20}, Case{6, 60, 45}}) {
        QImage canvas(160, 20, QImage::Format_RGB32);
        canvas.fill(Qt::white);
        {
            QPainter dc(&canvas);
            // y 4 is the digits' top row: the checks at rows 4 and 15 fall on the first and last
            // rows of the 12-pixel cell.
            CTableView::DrawNumber(dc, digits, c.x, 4, 2, 507, c.align);
        }
        const int expected[] = {5, 0, 7};
        for (int i = 0; i < 3; ++i) {
            const int left = c.start + i * 12;
            EXPECT_EQ(canvas.pixelColor(left, 4), QColor(expected[i] * 20, 100, 50)) << c.align << " digit " << i;
            EXPECT_EQ(canvas.pixelColor(left + 5, 15), QColor(expected[i] * 20, 100, 50)) << c.align << " digit " << i;
            // left + 7 falls in a magenta column, and it stays white, so magenta is not drawn.
            EXPECT_EQ(canvas.pixelColor(left + 7, 4), QColor(Qt::white)) << "magenta is left out";
        }
        EXPECT_EQ(canvas.pixelColor(c.start - 1, 4), QColor(Qt::white)) << c.align;
        // start + 34 is the first pixel past the last digit, which spans start + 24 to start + 33.
        EXPECT_EQ(canvas.pixelColor(c.start + 2 * 12 + 10, 4), QColor(Qt::white)) << c.align;
    }
}

TEST(TableItem, KeepsTableTextsBounded)
{
    CTableItem item;
    item.InitTableItem(0, 4, nullptr, 0);
    // Without a terminator the name is still read for exactly the given 8 bytes.
    const char full[8] = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'};  // no zero in its 8 bytes
    item.SetTableName(full, sizeof full);
    EXPECT_STREQ(item.GetTableName(), "ABCDEFGH");
    // An embedded zero ends the name even though 8 bytes are given.
    item.SetTableName("pw\0junk", 8);
    EXPECT_STREQ(item.GetTableName(), "pw");
    std::string longer(60, 'x');
    item.SetTableName(longer.c_str(), longer.size());
    // 60 bytes are cut to 41 characters, and the result is still terminated.
    EXPECT_EQ(std::strlen(item.GetTableName()), 41u);
}

// Builds a room of 3 tables with 4 chairs each and activates the user's own item as user 1. Tests
// change loggedOn, gameRunning and rules between calls to Check.
class SeatRulesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(view.LoadTableConfig(3, 4, {}, &owner).has_value());
        UserRecord me = Record(1, "我");
        self = manager.ActiveUserItem(me);
    }
    IUserItem* Seat(std::uint16_t table, std::uint16_t chair, std::uint32_t wins, std::uint32_t flees,
                    std::uint32_t games, std::int64_t score, const char* name = "对手")
    {
        // The id 100 + table × 10 + chair keeps the four-chair seats of each table distinct.
        // Counter 1 is derived from the others, so Seat(1, 0, 50, 30, 100, …) stores 50, 20 and 30
        // flees.
        UserRecord record = Record(100 + table * 10 + chair, name);
        record.dwGameCounters[0] = wins;
        record.dwGameCounters[1] = games - wins - flees;
        record.dwGameCounters[3] = flees;
        record.lScore = score;
        record.wTableID = table;
        record.wChairID = chair;
        record.cbUserStatus = US_SIT;
        IUserItem* item = manager.ActiveUserItem(record);
        view.SetChairUser(table, chair, item);
        return item;
    }
    // Judges a seat against the fixture's current state; each call copies loggedOn, gameRunning
    // and rules afresh.
    SeatCheck Check(std::uint16_t table, std::uint16_t chair, bool lookOn = false)
    {
        SeatRulesInput input;
        input.view = &view;
        input.loggedOn = loggedOn;
        input.self = self;
        input.gameRunning = gameRunning;
        input.rules = &rules;
        return CheckSeatRules(input, table, chair, lookOn);
    }

    ViewOwner owner;
    CTableView view;
    CUserItemManager manager;
    IUserItem* self = nullptr;
    CGameOption rules{100, "Varrow"};
    bool loggedOn = true;
    bool gameRunning = false;
};

TEST_F(SeatRulesTest, JudgesEverySeatAsTheTableSays)
{
    Seat(0, 0, 10, 0, 100, 500, "低胜");    // 10 % wins
    Seat(1, 0, 50, 30, 100, 500, "爱跑");   // 30 % flees
    Seat(2, 0, 50, 0, 100, 900, "高分");
    rules.m_bLimitWin = true;
    // Rates are in hundredths of a percent, so 2000 is 20.00 % and the 10 % winner at table 0 is
    // refused by name.
    rules.m_wWinRate = 2000;  // 20.00 %
    EXPECT_EQ(Check(0, 1).text, "[ 低胜 ] 的胜率太低了，与你的设置不符！");
    rules.m_bLimitWin = false;
    rules.m_bLimitFlee = true;
    rules.m_wFleeRate = 2000;  // a 20 % limit refuses 30 %: the rates share one unit
    EXPECT_EQ(Check(1, 1).text, "[ 爱跑 ] 的逃跑率太高了，与你的设置不符！");
    rules.m_wFleeRate = 3000;  // exactly at the limit passes
    EXPECT_EQ(Check(1, 1).verdict, SeatVerdict::Accept);
    rules.m_bLimitFlee = false;
    rules.m_bLimitScore = true;
    rules.m_lMaxScore = 900;
    rules.m_lLessScore = 0;
    // The score limit is inclusive: a score of 900 passes a maximum of 900 but fails one of 899,
    // and a minimum of 901 fails it from below.
    EXPECT_EQ(Check(2, 1).verdict, SeatVerdict::Accept);  // equal to the highest passes
    rules.m_lMaxScore = 899;
    EXPECT_EQ(Check(2, 1).text, "[ 高分 ] 的积分太高了，与你的设置不符！");
    rules.m_lLessScore = 901;
    rules.m_lMaxScore = 5000;
    EXPECT_EQ(Check(2, 1).text, "[ 高分 ] 的积分太低了，与你的设置不符！");
    // Looking on ignores the rules but needs a seated player.
    EXPECT_EQ(Check(2, 0, true).verdict, SeatVerdict::Accept);
    EXPECT_EQ(Check(2, 1, true).verdict, SeatVerdict::Refuse);
    // Taken chairs, bad ids and a room not logged on are refused silently.
    EXPECT_EQ(Check(2, 0).verdict, SeatVerdict::Refuse);
    EXPECT_EQ(Check(3, 0).verdict, SeatVerdict::Refuse);
    EXPECT_EQ(Check(0, 4).verdict, SeatVerdict::Refuse);
    loggedOn = false;
    EXPECT_EQ(Check(0, 1).verdict, SeatVerdict::Refuse);
    EXPECT_TRUE(Check(0, 1).text.empty());
}

TEST_F(SeatRulesTest, RatesNeedGamesAndNeverOverflow)
{
    EXPECT_EQ(WinRateOf(0, 0), 0u);
    EXPECT_EQ(FleeRateOf(5, 0), 0u);
    // 500000 wins in 1000000 games give 5000, that is 50.00 %.
    EXPECT_EQ(WinRateOf(500000, 1000000), 5000u);  // past 429 496 wins in 64 bits
    // Seven flees in three games cannot be real, and the rate is capped at 10000 instead of
    // exceeding 100 %.
    EXPECT_EQ(FleeRateOf(7, 3), 10000u);           // a broken record is held at 100 %
    Seat(0, 0, 0, 0, 0, 0, "新人");
    rules.m_bLimitWin = true;
    rules.m_wWinRate = 1;
    // A newcomer with no games counts as a 0 win rate, so even a limit of 1 (0.01 %) refuses them.
    EXPECT_EQ(Check(0, 1).verdict, SeatVerdict::Refuse);  // no games: win rate 0
    rules.m_bLimitWin = false;
    rules.m_bLimitFlee = true;
    rules.m_wFleeRate = 0;
    EXPECT_EQ(Check(0, 1).verdict, SeatVerdict::Accept);  // no games never fails the flee rule
}

// 4,294,967,295 wins and one loss are 4,294,967,296 games, not 0: a near-perfect player
// passes a win-rate limit.
TEST_F(SeatRulesTest, GamesAreCountedPastThirtyTwoBits)
{
    UserRecord record = Record(300, "老手");
    record.dwGameCounters[0] = 0xFFFFFFFFu;
    record.dwGameCounters[1] = 1;
    record.wTableID = 0;
    record.wChairID = 0;
    record.cbUserStatus = US_SIT;
    view.SetChairUser(0, 0, manager.ActiveUserItem(record));
    // GamesPlayed adds the counters in 64 bits, giving 0x100000000 here.
    EXPECT_EQ(record.GamesPlayed(), 0x100000000ull);
    rules.m_bLimitWin = true;
    // The rate 0xFFFFFFFF / 0x100000000 × 10000 is just under 10000, so a limit of 9999 passes and
    // one of 10000 refuses.
    rules.m_wWinRate = 9999;
    EXPECT_EQ(Check(0, 1).verdict, SeatVerdict::Accept);
    rules.m_wWinRate = 10000;
    EXPECT_EQ(Check(0, 1).text, "[ 老手 ] 的胜率太低了，与你的设置不符！");
}

TEST_F(SeatRulesTest, LockedTablesAskForThePasswordUnlessTheUserSitsThere)
{
    view.SetTableLock(1, 1);
    // A locked table asks for the password with Locked instead of refusing.
    EXPECT_EQ(Check(1, 0).verdict, SeatVerdict::Locked);
    self->SetUserStatus({1, 2, US_SIT});
    // Once the user sits at the locked table, another chair there is accepted without asking for
    // the password.
    view.SetChairUser(1, 2, self);
    EXPECT_EQ(Check(1, 0).verdict, SeatVerdict::Accept);
    // The user's own chair is never judged by the rules.
    rules.m_bLimitWin = true;
    rules.m_wWinRate = 9000;
    EXPECT_EQ(Check(1, 0).verdict, SeatVerdict::Accept);
    self->SetUserStatus({1, 2, US_PLAYING});
    gameRunning = true;
    // A user who is playing while the game runs cannot change seats, and gets this text instead of
    // a silent refusal.
    EXPECT_EQ(Check(1, 0).text, "你正在游戏中，暂时不能换位置，请先结束游戏！");
}

TEST_F(SeatRulesTest, FindSeatWalksFromTheStartAndSkipsTheOwnTable)
{
    // Table 0 has one player, table 1 is empty and table 2 has a single free chair, chair 3.
    Seat(0, 0, 1, 0, 2, 0);
    Seat(2, 0, 1, 0, 2, 0);
    Seat(2, 1, 1, 0, 2, 0);
    Seat(2, 2, 1, 0, 2, 0);
    auto passes = [](std::uint16_t, std::uint16_t) { return true; };
    SeatSearch search;
    search.oneEmpty = true;
    // 0xFFFF as the own table means the user sits nowhere, so no table is skipped.
    EXPECT_TRUE(FindSeat(search, view, 0xFFFF, passes));
    EXPECT_EQ(search.wResultTable, 2);
    EXPECT_EQ(search.wResultChair, 3);
    search = {};
    search.allEmpty = true;
    search.wStartTable = 2;
    // From start table 2 the only fully empty table is 1; when that is the user's own table the
    // search fails.
    EXPECT_FALSE(FindSeat(search, view, 1, passes));  // the empty table 1 is the user's own
    EXPECT_TRUE(FindSeat(search, view, 0xFFFF, passes));
    EXPECT_EQ(search.wResultTable, 1);
    search = {};
    search.anyPlayer = true;
    view.SetPlayStatus(0, 1);
    view.SetPlayStatus(2, 1);
    // Both tables with players are playing, so no seat is found and the result table stays 0xFFFF.
    EXPECT_FALSE(FindSeat(search, view, 0xFFFF, passes));
    EXPECT_EQ(search.wResultTable, 0xFFFF);

    CTableView single;
    ASSERT_FALSE(single.LoadTableConfig(1, 4, {}, &owner).has_value());
    SeatSearch any;
    any.allEmpty = true;
    // With a single table that is the user's own, there is nothing else to search.
    EXPECT_FALSE(FindSeat(any, single, 0, passes));  // its one table is the user's own
}

}  // namespace
