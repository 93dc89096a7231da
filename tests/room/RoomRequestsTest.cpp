// Every request of the room as bytes written from its layout.
#include "tests/room/RoomFixture.h"

#include "room/connection/RoomConnection.h"

namespace roomtest {
namespace {

// Each byte becomes two upper-case hex digits, so an empty record gives an empty string and the
// byte 0x0A gives "0A"; comparing text makes a failure show the whole record.
std::string Hex(const Bytes& bytes)
{
    std::string text;
    for (std::uint8_t byte : bytes) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02X", byte);
        text += hex;
    }
    return text;
}

TEST(RoomRecords, SeatRequests)
{
    struct Case {
        const char* password;
        bool lookOn;
        const char* hex;
    };
    // Table and chair go out as little-endian 16-bit values, so table 3 is "0300". A null or empty
    // password with look-on set still writes L = 1 and a lone zero.
    const Case cases[] = {
        // table 3, chair 1; L counts the zero; one zero byte closes the record
        {nullptr, false, "0300" "0100" "00" "00"},
        {nullptr, true, "0300" "0100" "01" "00" "00"},
        {"abc", false, "0300" "0100" "04" "61626300" "00"},
        {"", true, "0300" "0100" "01" "00" "00"},
        // a 10-character password keeps 7 characters, L = 8
        {"0123456789", false, "0300" "0100" "08" "3031323334353600" "00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Hex(BuildSeatRequest(3, 1, c.password, c.lookOn)), c.hex) << (c.password ? c.password : "none");
}

TEST(RoomRecords, UserRule)
{
    // The fields are chosen so each one shows in the bytes: 50000000 is "80F0FA02", -5 is
    // "FBFFFFFF", 2500 is "C409" and 50 is "3200".
    CGameOption rules{100, "Varrow"};
    rules.m_lMaxScore = 50000000;
    rules.m_lLessScore = -5;
    rules.m_wWinRate = 2500;
    rules.m_wFleeRate = 50;
    CopyWireText(rules.m_szPassword, "pw", 2);
    rules.m_bPassword = true;
    rules.m_bLimitWin = true;
    rules.m_bLimitFlee = false;
    rules.m_bLimitScore = true;
    const Bytes record = BuildUserRule(rules, true);
    // The first 16 bytes hold the two scores, the two rates and the password field; the last six
    // bytes are one byte per flag.
    ASSERT_EQ(record.size(), 60u);
    EXPECT_EQ(Hex(Bytes(record.begin(), record.begin() + 16)), "80F0FA02" "FBFFFFFF" "C409" "3200" "7077" "0000");
    EXPECT_EQ(Hex(Bytes(record.begin() + 54, record.end())), "01" "01" "00" "01" "01" "00");
    EXPECT_EQ(record[14], 0);  // the password's zero
}

TEST(RoomRecords, RoomLogon)
{
    // The expected record is built field by field: four 32-bit values (16 bytes), a 42-byte text,
    // two zero bytes, a 16-bit 33 and a 16-bit 1000 (64 bytes so far), then a 33-byte text, for 97
    // bytes.
    const Bytes record = BuildRoomLogon(0x01000001, 1001, 0, "TOKEN-42", "0123456789abcdef0123456789abcdef");
    ASSERT_EQ(record.size(), 97u);
    Bytes expected = Writer().U32(0x01000001).U32(0x1000).U32(1001).U32(0).Text("TOKEN-42", 42).Zeros(2);
    Writer field;
    field.U16(33).U16(1000).Text("0123456789abcdef0123456789abcdef", 33);
    const Bytes tail = field;
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(Hex(record), Hex(expected));
    // A text of 41 bytes or more keeps 41 and its zero; a longer machine id keeps 32.
    const std::string longText(60, 'k');
    const Bytes cut = BuildRoomLogon(0, 0, 0, longText.c_str(), std::string(40, 'm').c_str());
    // The first text starts at byte 16, so offset 56 (16 + 40) is its 41st character and offset 57
    // is its closing zero. The machine id starts at 64, so 95 is its 32nd character and 96 is the
    // zero.
    EXPECT_EQ(cut[16 + 40], 'k');
    EXPECT_EQ(cut[16 + 41], 0);
    EXPECT_EQ(cut[64 + 31], 'm');
    EXPECT_EQ(cut[64 + 32], 0);
}

class RoomRequestsTest : public RoomFixture {};

TEST_F(RoomRequestsTest, SendsEveryRequestAsItsLayoutSays)
{
    MakeRoom();
    // One other user, 2002, is seated at table 1, chair 0 with status 2; several cases below
    // address that user by id.
    LogOn(4, 4, {{.userId = 2002, .gameId = 602, .name = "乙", .table = 1, .chair = 0, .status = 2}});
    struct Case {
        const char* what;
        std::function<void()> send;
        std::vector<std::string> sent;
    };
    // Each case lists the records it should send, as "main/sub" followed by payload hex; 2002
    // shows up as "D2070000". An empty list means the request must send nothing.
    const std::vector<Case> cases = {
        {"sit", [&] { room->RequestSitDown(2, 3); }, {"12/1 020003000000"}},
        {"look on (game master)", [&] {
             // The look-on request goes out only while the own user has a game-master level, so
             // each case sets the field and then clears it again for the cases after it.
             room->OwnUser()->GetUserData()->cbGmLevel = 1;
             room->RequestLookOn(1, 0);
             room->OwnUser()->GetUserData()->cbGmLevel = 0;
         }, {"12/2 01000000010000"}},
        {"look on (no game master): nothing", [&] { room->RequestLookOn(1, 0); }, {}},
        {"stand up", [&] { room->SendStandUp(); }, {"12/3"}},
        {"leave game", [&] { room->SendLeaveGame(); }, {"12/4"}},
        {"join", [&] { room->RequestJoinGame(); }, {"12/5"}},
        {"contest sit-down", [&] { room->SendContestSitDown(); }, {"12/5"}},
        {"revive", [&] { room->RequestRevive(); }, {"12/6"}},
        {"score refresh", [&] { room->RequestScoreRefresh(); }, {"12/204"}},
        {"min/max win score", [&] { room->SetUserMinMaxWinScore(2002, -100, 5000000000); },
         {"12/205 D2070000" "FFFFFF7F" "9CFFFFFF"}},
        {"query min/max", [&] { room->QueryUserMinMaxWinScore(2002); }, {"12/206 D2070000"}},
        {"manager command", [&] {
             room->OwnUser()->GetUserData()->dwMasterRight = 0x2000;
             room->SendManagerCommand(3, 1);
             room->OwnUser()->GetUserData()->dwMasterRight = 0;
         }, {"15/7 0301"}},
        {"manager command (no administrator): nothing", [&] { room->SendManagerCommand(3, 1); }, {}},
        {"chat", [&] { room->SendChatText("hi"); }, {"12/200 00000000" "E9030000" "00000000" "0300" "686900" "0000"}},
        {"invite", [&] {
             // The invite goes out only while the own user is seated. The record holds the invited
             // user 2002 and the own table 2 ("0200").
             room->OwnUser()->SetUserStatus({2, 1, US_SIT});
             room->SetMenuUser(2002);
             room->OnCommand(1329);
             room->OwnUser()->SetUserStatus({kNoTable, kNoChair, US_FREE});
         }, {"12/301 D2070000" "0200" "0000"}},
        {"invite a user at the own table: nothing", [&] {
             room->OwnUser()->SetUserStatus({2, 1, US_SIT});
             IUserItem* other = room->m_UserManager.SearchUserByUserID(2002);
             const UserStatusRecord was{other->GetUserData()->wTableID, other->GetUserData()->wChairID,
                                        other->GetUserData()->cbUserStatus};
             // Putting the other user on the own table 2, even as a looker-on, makes the same
             // invite command send nothing. The saved status is put back so later cases still see
             // 2002 at table 1.
             other->SetUserStatus({2, 0, US_LOOKON});
             room->SetMenuUser(2002);
             room->OnCommand(1329);
             other->SetUserStatus(was);
             room->OwnUser()->SetUserStatus({kNoTable, kNoChair, US_FREE});
         }, {}},
        {"view address", [&] {
             room->OwnUser()->GetUserData()->dwMasterRight = 0x100;
             room->SetMenuUser(2002);
             room->OnCommand(1378);
             room->OnCommand(1379);  // without right 0x100000: nothing
             room->OwnUser()->GetUserData()->dwMasterRight = 0;
         }, {"15/3 D2070000"}},
        {"keep-alive", [&] {
             // Together with the 5000 added by the loop, this advance lets the keep-alive timer
             // send its record.
             clock.Advance(20000);
             room->OnTimer(608);
         }, {"10/1"}},
    };
    for (const Case& c : cases) {
        // Each case runs 5000 ms later than the one before, so the two-second limit on sit
        // requests never refuses a case.
        clock.Advance(5000);  // past the sit throttle
        c.send();
        EXPECT_EQ(Sent(), c.sent) << c.what;
    }
}

TEST_F(RoomRequestsTest, SeatRulesGoOutOnlyWhenLoggedOn)
{
    MakeRoom();
    rules.m_lMaxScore = 1000;
    rules.m_bLimitScore = true;
    // Before log-on the rule record is not sent. After log-on it starts with the maximum score
    // 1000 ("E8030000").
    room->SendUserRuleIfLoggedOn();
    EXPECT_TRUE(Sent().empty());
    LogOn();
    room->SendUserRuleIfLoggedOn();
    const std::vector<std::string> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].substr(0, 15), "12/202 E8030000");
    // Command 1034: the options dialog; its OK sends the rules again.
    room->OnCommand(1034);
    ASSERT_TRUE(dialogs.optionsOk);
    // Confirming the options dialog sends the rule record once more.
    dialogs.optionsOk();
    EXPECT_EQ(Sent().size(), 1u);
}

TEST_F(RoomRequestsTest, SitRequestsWaitTwoSeconds)
{
    MakeRoom();
    LogOn();
    room->RequestSitDown(0, 0);
    // At 1999 ms the second sit is refused with an error notice; at exactly 2000 ms it goes out.
    clock.Advance(1999);
    room->RequestSitDown(1, 0);
    EXPECT_EQ(Sent(), (std::vector<std::string>{"12/1 000000000000"}));
    EXPECT_EQ(notices.Take(), (std::vector<std::string>{"ERROR|你换座位太过频繁,请2秒后再重试！|10"}));
    clock.Advance(1);
    room->RequestSitDown(1, 0);
    EXPECT_EQ(Sent(), (std::vector<std::string>{"12/1 010000000000"}));
}

TEST_F(RoomRequestsTest, MatchRoomsApplyAndRefuseQuickRepeatsOnlyBeforeTheApplication)
{
    MakeRoom(RT_MATCH);
    LogOn();
    room->OwnUser()->SetMatchGroup(kNoMatchGroup);
    // Before the own user has a match group, a sit sends the match application, and a second sit
    // at once is refused with a notice.
    room->RequestSitDown(0, 0);
    room->RequestSitDown(0, 0);
    EXPECT_EQ(Sent(), (std::vector<std::string>{"17/102"}));
    EXPECT_EQ(notices.Take(), (std::vector<std::string>{"ERROR|你申请比赛过快,请2秒后再重试！|10"}));
    room->OwnUser()->SetMatchGroup(4);  // applied: a repeat goes on
    // Once a group is set, a quick repeat is not refused and the application goes out again.
    room->RequestSitDown(0, 0);
    EXPECT_EQ(Sent(), (std::vector<std::string>{"17/102"}));
    EXPECT_TRUE(room->IsMatchApplied());
    room->CancelMatchApply();
    EXPECT_EQ(Sent(), (std::vector<std::string>{"17/110"}));
    room->OwnUser()->SetMatchGroup(kNoMatchGroup);
    // Without a match group, cancelling sends nothing.
    room->CancelMatchApply();
    EXPECT_TRUE(Sent().empty());
}

TEST_F(RoomRequestsTest, ContestRoomsSellTicketsBeforeJoining)
{
    MakeRoom(RT_CONTEST);
    LogOn();
    // In contest state 1 a sit only asks, by message box, whether to buy a ticket. In state 2 it
    // sends the join record and reports the progress.
    room->OwnUser()->GetUserData()->dwContestState = 1;
    room->RequestSitDown(0xFFFF, 0xFFFF);
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(events.Take({"MESSAGE_BOX"}),
              (std::vector<std::string>{"MESSAGE_BOX|CONTEST_APPLY|0|竞技需要花费5晶豆购门票，是否立即购买门票？"}));
    room->OwnUser()->GetUserData()->dwContestState = 2;
    room->RequestSitDown(0xFFFF, 0xFFFF);
    EXPECT_EQ(Sent(), (std::vector<std::string>{"12/5"}));
    EXPECT_EQ(events.Take({"UPDATE_CONTEST_PROGRESS"}), (std::vector<std::string>{"UPDATE_CONTEST_PROGRESS|0|2|10"}));
}

// The win-score query returns what the connection said; the room setting (15/7) tells
// whether it went out (only for a user with a master right), whatever the connection said.
TEST_F(RoomRequestsTest, AdministratorRequestsTellWhatBecameOfThem)
{
    MakeRoom();
    LogOn();
    EXPECT_TRUE(room->QueryUserMinMaxWinScore(2002));
    EXPECT_FALSE(room->SendManagerCommand(3, 1));
    room->OwnUser()->GetUserData()->dwMasterRight = 0x2000;
    EXPECT_TRUE(room->SendManagerCommand(3, 1));
    EXPECT_EQ(Sent(), (std::vector<std::string>{"12/206 D2070000", "15/7 0301"}));
    // After the socket closes, the query returns false, while the manager command still returns
    // true but sends nothing.
    socket.CloseSocket(false);
    EXPECT_FALSE(room->QueryUserMinMaxWinScore(2002));
    EXPECT_TRUE(room->SendManagerCommand(3, 0));
    EXPECT_TRUE(Sent().empty());
}

TEST_F(RoomRequestsTest, ChatNeedsTheRoomsOwnUser)
{
    MakeRoom();
    // Nothing goes out before log-on, since the room has no own user yet.
    room->SendChatText("early");
    EXPECT_TRUE(socket.sent.empty());
    LogOn();
    const std::string longLine(600, 'a');
    room->SendChatMessage(2002, longLine.c_str(), 0);
    ASSERT_EQ(socket.sent.size(), 1u);
    EXPECT_EQ(socket.sent[0].data.size(), 512u + 16u);  // 511 characters and the zero
}

TEST_F(RoomRequestsTest, ReviveOnlyAtTheContestsFirstStep)
{
    MakeRoom(RT_CONTEST);
    LogOn();
    // Revive is sent at step 0.1 but not at step 0.5.
    room->m_TableView.m_fContestStep = 0.5f;
    room->RequestRevive();
    EXPECT_TRUE(Sent().empty());
    room->m_TableView.m_fContestStep = 0.1f;
    room->RequestRevive();
    EXPECT_EQ(Sent(), (std::vector<std::string>{"12/6"}));
}

}  // namespace
}  // namespace roomtest
