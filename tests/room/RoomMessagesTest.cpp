// The room server's replies, family by family: sizes exact, short and long; the state
// before; the state, events, requests and notices after.
#include "tests/room/RoomFixture.h"

#include "foundation/NumberText.h"
#include "lobby/RoomUserHandles.h"
#include "platform/skarn/Logger.h"
#include "tests/support/RoomHostStandIn.h"
#include "tests/support/TempFolder.h"

#include <fstream>
#include <sstream>

namespace roomtest {
namespace {

// Adds nothing to RoomFixture. Each test below builds its room with MakeRoom, logs it on or
// connects it by hand, and feeds the server's replies to it with Deliver.
class RoomMessagesTest : public RoomFixture {};

// --- main 11: the log-on replies

TEST_F(RoomMessagesTest, LogOnMovesTheRoomThroughItsStates)
{
    // The log-on walks five states in this order: CONNECTING after ConnectRoomServer, LOGGING_ON
    // once the socket is accepted (11/2 goes out and timer 608 starts), ACCEPTED on 11/100,
    // DATA_COMPLETE on 13/104 after room info and the own user, and USABLE on 11/102.
    MakeRoom();
    ASSERT_TRUE(room->ConnectRoomServer());
    EXPECT_EQ(room->GetRoomState(), ROOM_STATE_CONNECTING);
    socket.Accept();
    EXPECT_EQ(room->GetRoomState(), ROOM_STATE_LOGGING_ON);
    ASSERT_EQ(socket.sent.size(), 1u);
    EXPECT_EQ(socket.sent[0].main, 11);
    EXPECT_EQ(socket.sent[0].sub, 2);
    EXPECT_TRUE(timers.Runs(608));
    Deliver(11, 100);
    EXPECT_EQ(room->GetRoomState(), ROOM_STATE_ACCEPTED);
    Deliver(13, 100, RoomInfo(4, 4));
    Deliver(12, 100, UserCome{.userId = kSelfId, .gameId = 501, .name = "自己"}.Build());
    Deliver(13, 104);
    EXPECT_EQ(room->GetRoomState(), ROOM_STATE_DATA_COMPLETE);
    // Emptied here so that the checks below see only what 11/102 itself produces: the success
    // event and the progress notice being stopped.
    events.lines.clear();
    notices.lines.clear();
    Deliver(11, 102);
    EXPECT_EQ(room->GetRoomState(), ROOM_STATE_USABLE);
    // The room becomes the host's current room only at 11/102. Until then the host holds no
    // pointer to it.
    EXPECT_EQ(host.current, room.get());
    EXPECT_EQ(room->m_TableView.GetViewFlag(), 1);
    EXPECT_EQ(events.Take(), (std::vector<std::string>{"LOGON_ROOM_SUCCESS|false|斗地主|新手房"}));
    EXPECT_EQ(notices.Take(), (std::vector<std::string>{"STOP_PROGRESS 10/7"}));
    EXPECT_TRUE(bridge.calls.empty());  // not seated: no game
}

TEST_F(RoomMessagesTest, TheAnswerToTheKeepAliveIsHeardQuietly)
{
    // The log goes to a temporary folder so the test can read back which messages were logged and
    // which were not.
    testsupport::TempFolder folder;
    const std::string log = folder / "Tarnwick.log";
    ASSERT_TRUE(Skarn::Logger::Instance().StartLog(log, false));
    MakeRoom();
    LogOn();
    // Each advance is 19 s. The 10/1 reply arrives after the first one, so when timer 608 fires
    // after the second, the last thing heard is only 19 s old and nothing is sent.
    clock.Advance(19000);
    EXPECT_TRUE(Deliver(10, 1));
    clock.Advance(19000);
    room->OnTimer(608);
    EXPECT_TRUE(Sent().empty()) << "the answer counts as something heard";
    // 99 is a main command no handler knows. Deliver still returns true, and the log must carry a
    // "dropped" line for it, while 10/1 leaves no line at all.
    EXPECT_TRUE(Deliver(99, 1));  // a main command nobody knows is still told
    Skarn::Logger::Instance().StopLog();
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str().find("message 10/1"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("message 99/1 (0 bytes) dropped: unknown main command"), std::string::npos) << text.str();
}

TEST_F(RoomMessagesTest, LogOnOfAUserAlreadySeatedStartsTheGame)
{
    MakeRoom(RT_MATCH);
    // A match room whose own user is already seated (table 2, chair 1, status 2) in the log-on
    // data starts the game during the log-on, with no separate seat message.
    LogOn(4, 4, {}, UserCome{.userId = kSelfId, .gameId = 501, .name = "自己", .table = 2, .chair = 1, .status = 2});
    EXPECT_EQ(bridge.calls, (std::vector<std::string>{"start"}));
}

TEST_F(RoomMessagesTest, TheQuickStartRoomSeatsTheUserAtItsLogOn)
{
    MakeRoom();
    // Marking this room as the host's quick-start room makes its log-on send a join request (12/5)
    // and clear the mark, so a later log-on does not ask again.
    host.quickStart = room.get();
    LogOn();
    EXPECT_EQ(host.quickStart, nullptr);
    // Any seat: the join request of a room that seats its users itself.
    EXPECT_EQ(logOnRequests, (std::vector<std::string>{"12/5"}));
    // A room that is not the quick-start room asks for nothing at its log-on.
    MakeRoom();
    LogOn();
    EXPECT_TRUE(logOnRequests.empty());
}

TEST_F(RoomMessagesTest, LogOnRefusalsAndLocksLeaveTheRoom)
{
    // Each case is one log-on reply (sub 101 refusal or sub 103 lock) with its payload and the
    // notices and message-box events it must produce.
    struct Case {
        std::uint16_t sub;
        Bytes data;
        std::vector<std::string> notices;
        std::vector<std::string> events;
    };
    // The first case is a refusal with only its 4-byte code. It shows no error text, only the
    // stopped progress. The 103 case for server 999 puts its error before STOP_PROGRESS, the
    // reverse of the other cases.
    std::vector<Case> cases = {
        {101, Writer().U32(9), {"STOP_PROGRESS 10/7"}, {}},
        // The last received byte gives way to the zero: "ABC!" shows "ABC".
        {101, Writer().U32(9).Raw({'A', 'B', 'C', '!'}), {"STOP_PROGRESS 10/7", "ERROR|ABC|10"}, {}},
        {103, Writer().U16(kKind).U16(kServer),
         {"STOP_PROGRESS 10/7"},
         {"MESSAGE_BOX|ENTER_LOCK_ROOM|false|您的帐号被锁定在: 斗地主[新手房]，是否立即进入?|458762"}},
        {103, Writer().U16(kKind).U16(999),
         {"ERROR|您的帐号被锁定在一个无法识别的游戏房间，请您退出游戏等候20秒后再重新登入，如果问题仍然存在，请您联系客服解除锁定！|10",
          "STOP_PROGRESS 10/7"},
         {}},
    };
    // Each case starts from a freshly connected room. Every refusal or lock must close the socket
    // exactly once, leave the room DOWN and ask the host to quit it.
    for (Case& c : cases) {
        MakeRoom();
        ASSERT_TRUE(room->ConnectRoomServer());
        socket.Accept();
        notices.lines.clear();
        host.calls.clear();
        const int closes = socket.closes;
        Deliver(11, c.sub, c.data);
        EXPECT_EQ(room->GetRoomState(), ROOM_STATE_DOWN) << c.sub;
        EXPECT_EQ(socket.closes, closes + 1);
        EXPECT_EQ(host.calls, (std::vector<std::string>{"quit ask"}));
        EXPECT_EQ(notices.Take(), c.notices);
        EXPECT_EQ(events.Take({"MESSAGE_BOX"}), c.events);
    }
    // Wrong sizes change nothing.
    MakeRoom();
    ASSERT_TRUE(room->ConnectRoomServer());
    socket.Accept();
    host.calls.clear();
    // A 101 shorter than its 4-byte code, and a 103 that is not exactly the 4 bytes of kind and
    // server, are both ignored. The room stays LOGGING_ON and the host is not called.
    Deliver(11, 101, Bytes{1, 2, 3});
    Deliver(11, 103, Bytes{1, 2, 3, 4, 5});
    EXPECT_EQ(room->GetRoomState(), ROOM_STATE_LOGGING_ON);
    EXPECT_TRUE(host.calls.empty());
}

TEST_F(RoomMessagesTest, TheOfflineNoticeComesOncePerLogOn)
{
    // In a contest room each server close also sends the contest progress reset. Only the first
    // close after a log-on adds the offline message box.
    MakeRoom(RT_CONTEST);
    LogOn();
    socket.ServerCloses();
    socket.ServerCloses();
    EXPECT_EQ(events.Take({"MESSAGE_BOX", "UPDATE_CONTEST_PROGRESS"}),
              (std::vector<std::string>{"UPDATE_CONTEST_PROGRESS|0|0|0", "MESSAGE_BOX|ROOM_OFFLINE|false",
                                        "UPDATE_CONTEST_PROGRESS|0|0|0"}));
    EXPECT_EQ(room->GetRoomState(), ROOM_STATE_DOWN);
    // A new log-on shows it again.
    socket.status = SOCKET_STATUS_IDLE;
    LogOn();
    socket.ServerCloses();
    EXPECT_EQ(events.Take({"MESSAGE_BOX"}), (std::vector<std::string>{"MESSAGE_BOX|ROOM_OFFLINE|false"}));
}

// --- main 12: users

TEST_F(RoomMessagesTest, UsersArriveAsTheirHeadAndFieldsSay)
{
    MakeRoom();
    LogOn();
    // The 48-byte head: 0 gold, 8 score, 16 user id, 20 game id, 24 record value 36, 28 face
    // version, 32 face, 34 level, 36 table, 38 chair, 41 member order and 42 status. The record
    // checks below follow these offsets.
    Bytes come = testsupport::WireLayout(48)
                     .I64(0, 1234567).I64(8, -2500).U32(16, 2002).U32(20, 602).U32(24, 77).U32(28, 5)
                     .U16(32, 4).U16(34, 9).U16(36, 1).U16(38, 2).U8(40, 0).U8(41, 6).U8(42, 2)
                     .bytes;
    // Field 312 is read as four game counters followed by the experience (999). Field 311 puts the
    // contest state at offset 8, the match group at 20 and the contest level at 22.
    const Bytes counters = testsupport::WireLayout(20).U32(0, 10).U32(4, 20).U32(8, 30).U32(12, 40).U32(16, 999).bytes;
    const Bytes match =
        testsupport::WireLayout(24).U32(0, 1).U32(4, 2).U32(8, 3).U32(12, 4).U32(16, 5).U16(20, 8).U8(22, 2).bytes;
    // Fields are appended after the head in this order. The 40-byte field 9 exceeds what the
    // record holds, so it is skipped and szText9 stays empty, while later fields are still read.
    for (const Bytes& field : {TextField(13, "乙"), PacketField(9, Bytes(40, 'x')) /* too long: skipped */,
                               TextField(301, "签名"), PacketField(312, counters), PacketField(311, match)})
        come.insert(come.end(), field.begin(), field.end());
    ASSERT_TRUE(Deliver(12, 100, come));
    IUserItem* user = room->m_UserManager.SearchUserByUserID(2002);
    ASSERT_NE(user, nullptr);
    const UserRecord& record = *user->GetUserData();
    EXPECT_EQ(record.lGold, 1234567);
    EXPECT_EQ(record.lScore, -2500);
    EXPECT_EQ(record.dwGameID, 602u);
    EXPECT_EQ(record.dwValue36, 77u);
    EXPECT_EQ(record.dwCustomFaceVersion, 5u);
    EXPECT_EQ(record.wFaceID, 4);
    EXPECT_EQ(record.wLevel, 9);
    EXPECT_EQ(record.cbMemberOrder, 6);
    EXPECT_STREQ(record.szNickName, "乙");
    EXPECT_STREQ(record.szText9, "");
    EXPECT_STREQ(record.szText301, "签名");
    EXPECT_EQ(record.dwGameCounters[3], 40u);
    EXPECT_EQ(record.dwExperience, 999u);
    EXPECT_EQ(record.dwContestState, 3u);
    EXPECT_EQ(record.wMatchGroup, 8);
    EXPECT_EQ(record.cbContestLevel, 2);
    EXPECT_EQ(room->m_TableView.GetChairUser(1, 2), user);
    const unsigned long handle = room->UserHandle(*user);
    // The list item shows the score grouped with a comma (-2,500), level 9, table 1, member order
    // 6 and the level title.
    EXPECT_EQ(events.Take(),
              (std::vector<std::string>{"ROOM_USER_COME|乙|1|2|4|2|faceicon:smallface2_frame4|0|false|6",
                                        "ADD_USER_ITEM|乙|" + std::to_string(handle) + "|-2,500|9|1|6|待业|false"}));
    EXPECT_EQ(lobby.calls.back(), "name 602 乙");
    // Short heads are refused; a user of the room announced again keeps its record.
    Deliver(12, 100, Bytes(47, 0));
    EXPECT_EQ(room->m_UserManager.GetActiveUserCount(), 2);
    // A known user announced again keeps its stored nickname. The re-announcement only refreshes
    // the dialog row for 2002.
    Deliver(12, 100, UserCome{.userId = 2002, .gameId = 602, .name = "改名"}.Build());
    EXPECT_STREQ(room->m_UserManager.SearchUserByUserID(2002)->GetNickName(), "乙");
    EXPECT_EQ(dialogs.rows.back(), 2002u);
}

TEST_F(RoomMessagesTest, TheOwnUserIsTheSignedInUserAndKeepsTheLobbyInStep)
{
    MakeRoom();
    ASSERT_TRUE(room->ConnectRoomServer());
    socket.Accept();
    Deliver(11, 100);
    Deliver(13, 100, RoomInfo(4, 4));
    // A stranger announced first does not become the own user.
    Deliver(12, 100, UserCome{.userId = 3003, .gameId = 703, .name = "丙"}.Build());
    EXPECT_EQ(room->OwnUser(), nullptr);
    // Announcing the own user copies its gold into the signed-in user record (8000) and tells the
    // frame to update the user info.
    Deliver(12, 100, UserCome{.userId = kSelfId, .gameId = 501, .name = "自己", .gold = 8000}.Build());
    ASSERT_NE(room->OwnUser(), nullptr);
    EXPECT_EQ(room->OwnUser()->GetUserID(), kSelfId);
    EXPECT_EQ(GetSelfUserRecord().lGold, 8000);
    EXPECT_NE(std::find(frame.calls.begin(), frame.calls.end(), "UpdateUserInfo"), frame.calls.end());
    // A fresh user list (a second log-on) forgets the own user and every handle.
    const unsigned long oldHandle = room->UserHandle(*room->OwnUser());
    events.lines.clear();
    // A second 11/100 empties the user list. Both users get DEL_USER_ITEM, the own user is
    // forgotten and its handle with it, so the same user announced again gets a different number.
    Deliver(11, 100);
    EXPECT_EQ(room->OwnUser(), nullptr);
    EXPECT_EQ(room->m_UserManager.GetActiveUserCount(), 0);
    EXPECT_EQ(events.Take({"DEL_USER_ITEM"}).size(), 2u);
    EXPECT_FALSE(room->FindUserData(kSelfId).has_value());
    Deliver(12, 100, UserCome{.userId = kSelfId, .gameId = 501, .name = "自己"}.Build());
    EXPECT_NE(room->UserHandle(*room->OwnUser()), oldHandle);
}

TEST_F(RoomMessagesTest, NamesShownToGameMastersAndInHiddenRooms)
{
    struct Case {
        std::uint16_t roomFlags;
        bool gameMasterSees;
        std::uint8_t userFlags;
        const char* name;
    };
    // Display names. A plain room shows the name as sent. A hidden-info room shows a generic name.
    // A game master with the see-tags right sees a prefix for marked or admin users. The own
    // user's name never changes.
    const Case cases[] = {
        {0, false, 0, "乙"},
        {RT_HIDE_USER_INFO, false, 0, "游戏用户"},
        {0, true, USER_FLAG_MARKED, "M-乙"},
        {0, true, USER_FLAG_ADMIN, "管-乙"},
    };
    for (const Case& c : cases) {
        MakeRoom(c.roomFlags);
        LogOn();
        // Both the game-master level and the master right are set on the own user's record before
        // 2002 arrives, because the displayed name is decided when the user comes.
        if (c.gameMasterSees) {
            room->OwnUser()->GetUserData()->cbGmLevel = 1;
            room->OwnUser()->GetUserData()->dwMasterRight = kMasterRightSeeTags;
        }
        Deliver(12, 100, UserCome{.userId = 2002, .gameId = 602, .name = "乙", .flags = c.userFlags}.Build());
        EXPECT_STREQ(room->m_UserManager.SearchUserByUserID(2002)->GetNickName(), c.name) << c.roomFlags;
        EXPECT_STREQ(room->OwnUser()->GetNickName(), "自己");
    }
}

TEST_F(RoomMessagesTest, SeatsStatusesAndDepartures)
{
    MakeRoom();
    LogOn(4, 4, {{.userId = 2002, .gameId = 602, .name = "乙", .table = 1, .chair = 0, .status = 2}});
    IUserItem* other = room->m_UserManager.SearchUserByUserID(2002);
    const std::string handle = std::to_string(room->UserHandle(*other));
    const std::string title = GetLevelTitle(0);
    struct Step {
        Bytes message;
        std::vector<std::string> events;
    };
    // Each step is one 12/101 status message and every event it must raise. A seat move raises
    // leave, come, status change and list update. A status change at the same seat raises only the
    // status change. Standing up shows table -1 in the list. Status 0 deletes the user.
    const std::vector<Step> steps = {
        // moves to another seat
        {UserStatus(2002, 2, 3, 2),
         {"ROOM_USER_LEAVE|1|0|0|4", "ROOM_USER_COME|乙|2|3|3|2|faceicon:smallface2_frame3|0|false|0",
          "USER_STATUS_CHANGE|2|3|2|0", "ADD_USER_ITEM|乙|" + handle + "|0|2|2|0|" + title + "|false"}},
        // same seat, new status
        {UserStatus(2002, 2, 3, 5), {"USER_STATUS_CHANGE|2|3|5|0"}},
        // stands up
        {UserStatus(2002, 0xFFFF, 0xFFFF, 1),
         {"ROOM_USER_LEAVE|2|3|0|4", "ADD_USER_ITEM|乙|" + handle + "|0|2|-1|0|" + title + "|false"}},
        // a user the room does not hold: nothing
        {UserStatus(9999, 1, 1, 2), {}},
        // leaves the room
        {UserStatus(2002, 0xFFFF, 0xFFFF, 0), {"DEL_USER_ITEM|" + handle}},
    };
    for (const Step& step : steps) {
        Deliver(12, 101, step.message);
        EXPECT_EQ(events.Take(), step.events);
    }
    EXPECT_EQ(room->m_UserManager.SearchUserByUserID(2002), nullptr);
}

TEST_F(RoomMessagesTest, AUserLeavingFromASeatTheMessageKeepsLeavesTheChair)
{
    MakeRoom();
    LogOn(4, 4, {{.userId = 2002, .gameId = 602, .name = "乙", .table = 1, .chair = 0, .status = 2}});
    IUserItem* other = room->m_UserManager.SearchUserByUserID(2002);
    events.lines.clear();
    // Status 0 that still names table 1, chair 0 removes the user and frees that chair. No chair
    // keeps the user and its holder count drops to 0.
    Deliver(12, 101, UserStatus(2002, 1, 0, 0));
    EXPECT_EQ(room->m_TableView.GetChairUser(1, 0), nullptr);
    EXPECT_EQ(other->GetHolderCount(), 0);
    EXPECT_EQ(events.Take({"ROOM_USER_LEAVE"}), (std::vector<std::string>{"ROOM_USER_LEAVE|1|0|0|4"}));
}

TEST_F(RoomMessagesTest, TheOwnUsersSeatStartsAndStopsTheGame)
{
    MakeRoom();
    LogOn();
    // The own user taking a seat starts the game, then records the room (kind 10, server 7) as
    // played and refreshes the recent list, in that order.
    Deliver(12, 101, UserStatus(kSelfId, 1, 2, 2));
    EXPECT_EQ(bridge.calls, (std::vector<std::string>{"start"}));
    EXPECT_EQ(recents.calls, (std::vector<std::string>{"played 10 7", "recent"}));
    bridge.calls.clear();
    Deliver(12, 101, UserStatus(kSelfId, 0xFFFF, 0xFFFF, 1));
    EXPECT_EQ(bridge.calls, (std::vector<std::string>{"stop"}));
    // The own user leaving (a server that says so) forgets the own user.
    Deliver(12, 101, UserStatus(kSelfId, 0xFFFF, 0xFFFF, 0));
    EXPECT_EQ(room->OwnUser(), nullptr);
    // With the own user forgotten, chat has no sender, so nothing reaches the socket.
    room->SendChatText("after");
    EXPECT_TRUE(socket.sent.empty());
    // A start that fails stops the handler with a failure.
    MakeRoom();
    LogOn();
    // With the game start failing, the seat handler returns before the played and recent calls, so
    // recents stays empty.
    bridge.startResult = 0;
    recents.calls.clear();
    Deliver(12, 101, UserStatus(kSelfId, 1, 2, 2));
    EXPECT_TRUE(recents.calls.empty());  // the handler stops where the start failed
}

TEST_F(RoomMessagesTest, ScoresUpdateUsersAndTheSignedInUser)
{
    MakeRoom(RT_CURRENCY);
    LogOn(4, 4, {{.userId = 2002, .gameId = 602, .name = "乙"}});
    // 12/107: 8-byte entries {0 u32 user id, 4 i32 score}; two entries and a remainder.
    Deliver(12, 107, testsupport::WireLayout(20).U32(0, 2002).I32(4, -300).U32(8, kSelfId).I32(12, 4500).U32(16, 77).bytes);
    EXPECT_EQ(room->m_UserManager.SearchUserByUserID(2002)->GetUserData()->lScore, -300);
    EXPECT_EQ(room->m_UserManager.SearchUserByUserID(2002)->GetUserData()->lGold, -300);  // currency rooms
    EXPECT_EQ(GetSelfUserRecord().lGold, 4500);
    EXPECT_EQ(events.Take({"UPDATE_USER_ITEM"}).size(), 2u);
    // 12/102: the mask decides the size.
    struct Case {
        Bytes message;
        bool taken;
    };
    // {0 u32 user id, 4 u32 mask, then the values of the set bits in bit order}.
    const Case cases[] = {
        {testsupport::WireLayout(8).U32(0, 2002).U32(4, 0).bytes, false},                     // mask 0, size 8
        {testsupport::WireLayout(16).U32(0, 2002).U32(4, 0x1).I64(8, 1).bytes, true},         // 16
        {testsupport::WireLayout(20).U32(0, 2002).U32(4, 0x1).I64(8, 1).bytes, false},        // long
        {testsupport::WireLayout(24).U32(0, 2002).U32(4, 0x811).I64(8, 70).U32(16, 5).U32(20, 9).bytes, true},
        {testsupport::WireLayout(12).U32(0, 2002).U32(4, 0x1000).bytes, false},  // high bits carry nothing
    };
    for (const Case& c : cases) {
        const std::int64_t before = room->m_UserManager.SearchUserByUserID(2002)->GetUserData()->lScore;
        Deliver(12, 102, c.message);
        const std::int64_t after = room->m_UserManager.SearchUserByUserID(2002)->GetUserData()->lScore;
        // Only refused messages are checked for no change. Accepted ones are checked together
        // after the loop, where the last accepted mask (0x811) left score 70, experience 5 and
        // counter 9.
        if (!c.taken) {
            EXPECT_EQ(after, before);
        }
    }
    const UserRecord& record = *room->m_UserManager.SearchUserByUserID(2002)->GetUserData();
    EXPECT_EQ(record.lScore, 70);
    EXPECT_EQ(record.dwExperience, 5u);
    EXPECT_EQ(record.dwGameCounters[3], 9u);
}

// 3/3 carries the 72-byte score record as a masked score (12/102) left it: every value at
// its own offset, the second amount and the level too, though the user's record keeps
// neither.
TEST_F(RoomMessagesTest, TheGameGetsTheScoreAsTheMessageLeftIt)
{
    MakeRoom();
    LogOn(4, 4, {{.userId = 2002, .gameId = 602, .name = "乙", .table = 1, .chair = 1, .status = 2},
                 {.userId = 3003, .gameId = 703, .name = "丙", .table = 2, .chair = 0, .status = 2}},
          {.userId = kSelfId, .gameId = 501, .name = "自己", .table = 1, .chair = 0, .status = 2});
    // With a game window present, score messages about users at the own table (1) are forwarded to
    // the game as 3/3.
    bridge.window = true;
    bridge.sent.clear();
    // Every bit: {0 user id, 4 mask, 8 i64 score, 16 i64 gold, 24 i64 third amount, 32 i64
    // second amount, 40 experience, 44 level, 48 the value of record 188, 52 the value of
    // record 204, 56 .. 68 the four game counters}.
    const Bytes all = testsupport::WireLayout(72)
                          .U32(0, 2002).U32(4, 0xFFF)
                          .I64(8, 1111111111111).I64(16, 2222222222222).I64(24, 3333333333333).I64(32, 4444444444444)
                          .U32(40, 55).U32(44, 0x00010042).U32(48, 77).U32(52, 88)
                          .U32(56, 101).U32(60, 102).U32(64, 103).U32(68, 104)
                          .bytes;
    ASSERT_TRUE(Deliver(12, 102, all));
    // {0 user id, 4 zero, 8 the record: +0 score, +16 gold, +24 second amount, +32 third
    // amount, +40 the four counters, +56 experience, +60 level, +64 the value of record 204,
    // +68 the value of record 188}.
    const Bytes expected = testsupport::WireLayout(80)
                               .U32(0, 2002)
                               .I64(8, 1111111111111).I64(24, 2222222222222).I64(32, 4444444444444)
                               .I64(40, 3333333333333)
                               .U32(48, 101).U32(52, 102).U32(56, 103).U32(60, 104)
                               .U32(64, 55).U32(68, 0x00010042).U32(72, 88).U32(76, 77)
                               .bytes;
    ASSERT_EQ(bridge.sent.size(), 1u);
    EXPECT_EQ(bridge.sent[0].main, 3);
    EXPECT_EQ(bridge.sent[0].sub, 3);
    EXPECT_EQ(bridge.sent[0].data, expected);
    // The user's record takes the score, gold, third amount, counters, experience and records
    // 188/204, but keeps its own second amount (0) and level (2), even though the game saw the
    // message's values.
    const UserRecord& record = *room->m_UserManager.SearchUserByUserID(2002)->GetUserData();
    EXPECT_EQ(record.lSecondAmount, 0) << "the record keeps its second amount";
    EXPECT_EQ(record.wLevel, 2) << "and its level";
    EXPECT_EQ(record.dwRankValue, 77u);
    EXPECT_EQ(record.dwFurtherScore, 88u);

    // Score, second amount and level only (0x29): the rest is the user's record.
    bridge.sent.clear();
    // Mask 0x29 is bits 0, 3 and 5: score, second amount and level, 8+8+8+4 = 28 bytes. The other
    // values forwarded to the game come from the user's record as the first message left it.
    const Bytes some =
        testsupport::WireLayout(28).U32(0, 2002).U32(4, 0x29).I64(8, 555).I64(16, 777).U32(24, 42).bytes;
    ASSERT_TRUE(Deliver(12, 102, some));
    ASSERT_EQ(bridge.sent.size(), 1u);
    testsupport::WireLayout second(80);
    second.U32(0, 2002).I64(8, 555).I64(24, 2222222222222).I64(32, 777).I64(40, 3333333333333);
    second.U32(48, 101).U32(52, 102).U32(56, 103).U32(60, 104).U32(64, 55).U32(68, 42).U32(72, 88).U32(76, 77);
    EXPECT_EQ(bridge.sent[0].data, second.bytes);

    // A user at another table: the game does not hear of it.
    bridge.sent.clear();
    // User 3003 sits at table 2, not the own table 1, so no 3/3 is sent.
    Deliver(12, 102, testsupport::WireLayout(16).U32(0, 3003).U32(4, 0x1).I64(8, 9).bytes);
    EXPECT_TRUE(bridge.sent.empty());
}

// A user the room holds, announced again at another seat, leaves its old chair; when it
// stands up no chair keeps it, and the seat it had is free for the signed-in user.
TEST_F(RoomMessagesTest, AUserAnnouncedAgainTakesOneSeatAndLeavesItClean)
{
    MakeRoom();
    LogOn(4, 4, {{.userId = 2002, .gameId = 602, .name = "乙", .table = 1, .chair = 0, .status = 2}});
    IUserItem* other = room->m_UserManager.SearchUserByUserID(2002);
    // The re-announcement at 2/3 moves the user: chair 1/0 empties and the record's table and
    // chair follow. A leave event for the old seat comes before the come event.
    Deliver(12, 100, UserCome{.userId = 2002, .gameId = 602, .name = "乙", .table = 2, .chair = 3, .status = 2}.Build());
    EXPECT_EQ(room->m_TableView.GetChairUser(1, 0), nullptr);
    EXPECT_EQ(room->m_TableView.GetChairUser(2, 3), other);
    EXPECT_EQ(other->GetUserData()->wTableID, 2);
    EXPECT_EQ(other->GetUserData()->wChairID, 3);
    EXPECT_EQ(events.Take({"ROOM_USER_LEAVE", "ROOM_USER_COME"}),
              (std::vector<std::string>{"ROOM_USER_LEAVE|1|0|0|4",
                                        "ROOM_USER_COME|乙|2|3|3|2|faceicon:smallface2_frame3|0|false|0"}));
    // Announced again at the same seat: nothing leaves.
    Deliver(12, 100, UserCome{.userId = 2002, .gameId = 602, .name = "乙", .table = 2, .chair = 3, .status = 2}.Build());
    EXPECT_TRUE(events.Take({"ROOM_USER_LEAVE"}).empty());
    // Re-announced at the same seat, the user is held by exactly one chair, not two.
    EXPECT_EQ(other->GetHolderCount(), 1);

    Deliver(12, 101, UserStatus(2002, 0xFFFF, 0xFFFF, 1));
    EXPECT_EQ(room->m_TableView.GetChairUser(2, 3), nullptr);
    EXPECT_EQ(other->GetHolderCount(), 0);
    EXPECT_EQ(events.Take({"ROOM_USER_LEAVE"}), (std::vector<std::string>{"ROOM_USER_LEAVE|2|3|0|4"}));
    // The clock moves 2 s before the click. The sit request then carries table 2 and chair 3 as
    // little-endian 16-bit values followed by two zero bytes.
    clock.Advance(2000);
    room->OnLButtonHitTable(2, 3, false);
    EXPECT_EQ(Sent(), (std::vector<std::string>{"12/1 020003000000"}));

    // Announced again standing: the chair it sat on is emptied.
    Deliver(12, 101, UserStatus(2002, 3, 1, 2));
    Deliver(12, 100, UserCome{.userId = 2002, .gameId = 602, .name = "乙"}.Build());
    EXPECT_EQ(room->m_TableView.GetChairUser(3, 1), nullptr);
    EXPECT_EQ(other->GetUserData()->wTableID, kNoTable);
    EXPECT_EQ(other->GetHolderCount(), 0);
}

// A game master's system message (20/300 with type 0x2) keeps the game program running
// when the user stands up, even when the user sat down after it; any other status of the
// user ends that.
TEST_F(RoomMessagesTest, TheSystemMessageFlagOutlivesTheOwnUsersSeat)
{
    MakeRoom();
    LogOn();
    // Type 0x0002 with length 4 and text "tea" plus its zero sets the system message flag even
    // though the own user is not a game master. The text goes nowhere visible here.
    Deliver(20, 300, testsupport::WireLayout(8).U16(0, 0x0002).U16(2, 4).Text(4, std::string("tea\0", 4)).bytes);
    EXPECT_EQ(room->m_dwSystemMessageFlag, 1u);
    bridge.calls.clear();
    Deliver(12, 101, UserStatus(kSelfId, 1, 2, 2));
    EXPECT_EQ(bridge.calls, (std::vector<std::string>{"start"}));
    EXPECT_EQ(room->m_dwSystemMessageFlag, 1u) << "sitting down keeps it";
    Deliver(12, 101, UserStatus(kSelfId, 0xFFFF, 0xFFFF, 1));
    EXPECT_EQ(bridge.calls, (std::vector<std::string>{"start"})) << "the game runs on";
    // Seated again, then playing: a status at the same seat clears it.
    Deliver(12, 101, UserStatus(kSelfId, 1, 2, 2));
    // The flag survives the sit at 1/2 and the stand-up (the game was not stopped). Status 5 at
    // the same seat clears it, so the next stand-up stops the game.
    Deliver(12, 101, UserStatus(kSelfId, 1, 2, 5));
    EXPECT_EQ(room->m_dwSystemMessageFlag, 0u);
    bridge.calls.clear();
    Deliver(12, 101, UserStatus(kSelfId, 0xFFFF, 0xFFFF, 1));
    EXPECT_EQ(bridge.calls, (std::vector<std::string>{"stop"}));
}

// A seat at a chair the room's tables do not have is refused (logged): the user is listed
// but seated nowhere, and the scripts never hear of that chair.
TEST_F(RoomMessagesTest, AChairBeyondTheTablesChairsIsRefused)
{
    testsupport::TempFolder folder;
    const std::string log = folder.Path() + "/Tarnwick.log";
    ASSERT_TRUE(Skarn::Logger::Instance().StartLog(log, false));
    MakeRoom();
    LogOn();
    // The room has 4 chairs per table, so chair 100 is refused. The user is still listed, with one
    // event only, and no chair holds it.
    Deliver(12, 100, UserCome{.userId = 2002, .gameId = 602, .name = "乙", .table = 1, .chair = 100, .status = 2}.Build());
    ASSERT_NE(room->m_UserManager.SearchUserByUserID(2002), nullptr);
    IUserItem* other = room->m_UserManager.SearchUserByUserID(2002);
    EXPECT_EQ(other->GetHolderCount(), 0);
    EXPECT_EQ(room->m_TableView.GetChairUser(1, 100), nullptr);
    EXPECT_EQ(events.Take({"ROOM_USER_COME", "ADD_USER_ITEM"}).size(), 1u);  // listed only
    struct Step {
        std::uint16_t table, chair;
        std::uint8_t status;
        std::vector<std::string> events;
    };
    // Steps in order. 2/4 is refused and raises nothing. The same refused seat with a new status
    // also raises nothing. 2/3 seats the user. 3/119 is refused but still raises the leave for
    // 2/3.
    const Step steps[] = {
        {2, 4, 2, {}},
        {2, 4, 5, {}},  // the same refused seat, a new status
        {2, 3, 2, {"ROOM_USER_COME|乙|2|3|3|2|faceicon:smallface2_frame3|0|false|0", "USER_STATUS_CHANGE|2|3|2|0"}},
        {3, 119, 2, {"ROOM_USER_LEAVE|2|3|0|4"}},
    };
    for (const Step& step : steps) {
        Deliver(12, 101, UserStatus(2002, step.table, step.chair, step.status));
        EXPECT_EQ(events.Take({"ROOM_USER_COME", "ROOM_USER_LEAVE", "USER_STATUS_CHANGE"}), step.events)
            << step.table << "/" << step.chair;
    }
    EXPECT_EQ(other->GetHolderCount(), 0);
    Skarn::Logger::Instance().StopLog();
    std::ifstream in(log);
    int refused = 0;
    // Only distinct refusals are logged. The repeated 2/4 with a new status adds no line, which
    // gives 3 rather than 4.
    for (std::string line; std::getline(in, line);)
        refused += line.find("user 2002 not seated") != std::string::npos;
    EXPECT_EQ(refused, 3);  // 1/100, 2/4 and 3/119
}

// The handle table through 40 rounds of 5,000 users who come and go, asked for and
// forgotten as a room does: it holds only the handles that live, each names its user
// while it lives, and no number comes twice.
TEST(RoomUserHandles, FortyRoundsOfFiveThousandUsersLeaveNothingBehind)
{
    CRoomHostStandIn host;
    tagGameServer server{};
    server.wKindID = kKind;
    server.wServerID = kServer;
    CStandInRoom* room = host.OpenRoom(server, tagGameKind{});
    ASSERT_NE(room, nullptr);
    CRoomUserHandles& handles = GetRoomUserHandles();
    const std::size_t before = handles.Count();
    int last = 0;
    for (int round = 0; round < 40; ++round) {
        std::vector<int> given;
        for (std::uint32_t id = 10000; id < 15000; ++id)
            given.push_back(handles.HandleOf({room, kKind, kServer, id}));
        ASSERT_EQ(handles.Count(), before + 5000) << round;
        // The first handle of every round is above the last handle of the round before, so numbers
        // keep rising across forgets and none is reused.
        EXPECT_GT(given.front(), last) << "a forgotten number is not given again";
        last = given.back();
        EXPECT_EQ(handles.HandleOf({room, kKind, kServer, 10017}), given[17]) << "the same user, the same number";
        ASSERT_TRUE(handles.Find(given[17]).has_value());
        EXPECT_EQ(handles.Find(given[17])->dwUserID, 10017u);
        for (std::uint32_t id = 10000; id < 15000; ++id)
            handles.Forget(room, id);
        ASSERT_EQ(handles.Count(), before) << round;
        EXPECT_FALSE(handles.Find(given[17]).has_value());
    }
}

// The scripts' handles of a room's users through the room: arrivals and departures leave
// the table as it was, and a number is never given twice. A room that goes forgets its
// own handles only, though a newer room of the same ids is open.
TEST_F(RoomMessagesTest, UserHandlesLiveAsLongAsTheirUsersAndRoom)
{
    MakeRoom();
    LogOn();
    CRoomUserHandles& handles = GetRoomUserHandles();
    const std::size_t before = handles.Count();
    unsigned long last = 0;
    for (int round = 0; round < 3; ++round) {
        for (std::uint32_t id = 0; id < 5000; ++id)
            Deliver(12, 100, UserCome{.userId = 10000 + id, .gameId = 20000 + id, .name = "客"}.Build());
        ASSERT_EQ(handles.Count(), before + 5000) << round;
        const unsigned long first = room->UserHandle(*room->m_UserManager.SearchUserByUserID(10000));
        EXPECT_GT(first, last) << "a forgotten number is not given again";
        last = first;
        for (std::uint32_t id = 0; id < 5000; ++id)
            Deliver(12, 101, UserStatus(10000 + id, 0xFFFF, 0xFFFF, 0));
        ASSERT_EQ(handles.Count(), before) << round;
        EXPECT_FALSE(handles.Find(static_cast<std::int64_t>(first)).has_value());
        // The recorders are emptied each round so they do not keep the events and calls of 15,000
        // users.
        events.lines.clear();
        lobby.calls.clear();
        dialogs.calls.clear();
    }

    // The room closes, a new room of the same ids opens before the old one goes.
    std::unique_ptr<CRoomSession> older = std::move(room);
    MakeRoom();
    LogOn(4, 4, {{.userId = 2002, .gameId = 602, .name = "乙"}});
    const unsigned long newer = room->UserHandle(*room->m_UserManager.SearchUserByUserID(2002));
    const unsigned long old = older->UserHandle(*older->OwnUser());
    // Destroying the old room removes only its own user's handle. The new room's handle for 2002
    // still resolves to that user.
    older.reset();
    EXPECT_FALSE(handles.Find(static_cast<std::int64_t>(old)).has_value());
    ASSERT_TRUE(handles.Find(static_cast<std::int64_t>(newer)).has_value());
    EXPECT_EQ(handles.Find(static_cast<std::int64_t>(newer))->dwUserID, 2002u);
}

TEST_F(RoomMessagesTest, RightsOfTheOwnUserAreToldAndKept)
{
    MakeRoom(RT_PRACTICE);
    LogOn();
    // With the master-app setting on, the rights message in a practice room posts its three chat
    // lines in this order: lobby chat barred, games barred, then the practice-room notice.
    GetFrameSettings().m_nMasterApp = 1;
    const Bytes rights = UserRights{.userId = kSelfId, .second = 11, .third = 22, .experience = 33,
                                    .userRight = 0x1 | 0x8, .masterRight = 0x400, .gmLevel = 2}
                             .Build();
    Deliver(12, 99, rights);
    EXPECT_EQ(chat.lines, (std::vector<std::string>{
                              "4|当前房间禁止大厅聊天！", "4|当前房间禁止游戏！",
                              "4|请注意，这是游戏练习房间，系统赠送你700模拟晶豆，游戏成绩将不会记录到数据库！"}));
    EXPECT_EQ(GetSelfUserRecord().dwMasterRight, 0x400u);
    EXPECT_EQ(GetSelfUserRecord().dwUserRight, 0x9u);
    EXPECT_EQ(room->OwnUser()->GetUserData()->cbGmLevel, 2);
    // 68 bytes only in contest and match rooms.
    chat.lines.clear();
    // The same rights resized to 68 bytes are accepted only in contest and match rooms, so in this
    // practice room they raise no chat line.
    Bytes longer = rights;
    longer.resize(68);
    Deliver(12, 99, longer);
    EXPECT_TRUE(chat.lines.empty());
}

// --- main 12: seat, match, contest and administrator results

TEST_F(RoomMessagesTest, SitResultsTellWhy)
{
    MakeRoom();
    LogOn();
    struct Case {
        std::uint8_t reason;
        std::vector<std::string> notices;
    };
    // Reason codes 1–3 each have their own text (code 2 puts the message's 300 in the text). Any
    // other code, such as 9, gets the generic failure. Every failed sit also sends
    // BEGIN_TABLE_WAIT with 0.
    const Case cases[] = {
        {1, {"ERROR|你正在游戏中，暂时不能离开位置！|10"}},
        {2, {"ERROR|对不起，加入游戏需要300晶豆，您的晶豆不足！|10"}},
        {3, {"ERROR|你没有权限进行游戏，请联系客服了解具体情况！|10"}},
        {9, {"ERROR|加入游戏申请失败！|10"}},
    };
    for (const Case& c : cases) {
        Deliver(12, 105, SitResult(300, 0, 0, c.reason));
        EXPECT_EQ(notices.Take(), c.notices);
        EXPECT_EQ(events.Take({"BEGIN_TABLE_WAIT"}), (std::vector<std::string>{"BEGIN_TABLE_WAIT|0"}));
    }
    // Reason 0 is success and starts the game. Messages one byte short or long (11 and 13 bytes)
    // are dropped without a notice.
    Deliver(12, 105, SitResult(0, 0, 0, 0));
    EXPECT_EQ(bridge.calls, (std::vector<std::string>{"start"}));
    Deliver(12, 105, Bytes(11, 0));
    Deliver(12, 105, Bytes(13, 0));
    EXPECT_TRUE(notices.Take().empty());
}

TEST_F(RoomMessagesTest, ContestResultsMoveTheContestFigures)
{
    MakeRoom(RT_CONTEST);
    LogOn();
    // In a contest room a successful sit also updates the contest level, the progress and the
    // table view's redraw mode (5), and stores contest state 3 on the own user. BEGIN_TABLE_WAIT
    // carries 1 here, not 0.
    Deliver(12, 105, SitResult(4, 3, 5, 0));
    EXPECT_EQ(events.Take({"UPDATE_CONTEST_LEVEL", "UPDATE_CONTEST_PROGRESS", "BEGIN_TABLE_WAIT"}),
              (std::vector<std::string>{"UPDATE_CONTEST_LEVEL|5", "UPDATE_CONTEST_PROGRESS|5|3|0", "BEGIN_TABLE_WAIT|1"}));
    EXPECT_EQ(room->m_TableView.m_dwRedrawMode, 5u);
    EXPECT_EQ(room->OwnUser()->GetUserData()->dwContestState, 3u);
    // A revive stores its total (-200) on the room, the new contest level (3) on the own user, and
    // moves progress and redraw mode to 6.
    Deliver(12, 106, ReviveResult(-200, 4, 6, 0, 3));
    EXPECT_EQ(room->m_lContestReviveTotal, -200);
    EXPECT_EQ(room->OwnUser()->GetUserData()->cbContestLevel, 3);
    EXPECT_EQ(events.Take({"UPDATE_CONTEST_PROGRESS"}), (std::vector<std::string>{"UPDATE_CONTEST_PROGRESS|6|4|10"}));
    EXPECT_EQ(room->m_TableView.m_dwRedrawMode, 6u);
    // A revive with result code 1 shows the not-needed error and sets the table view's contest
    // count to -1.
    Deliver(12, 106, ReviveResult(50, 0, 0, 1, 0));
    EXPECT_EQ(notices.Take(), (std::vector<std::string>{"ERROR|你当前不需要复活！|10"}));
    EXPECT_EQ(room->m_TableView.m_nContestCount, -1);
}

TEST_F(RoomMessagesTest, NoticesWarningsRightsAndGold)
{
    MakeRoom();
    LogOn(4, 4, {{.userId = 2002, .gameId = 602, .name = "乙"}});
    // 12/103: {0 u32 code, 4 the text and its zero}.
    Deliver(12, 103, testsupport::WireLayout(7).U32(0, 19).Text(4, "pay").bytes);  // a text without its zero
    Deliver(12, 103, testsupport::WireLayout(7).U32(0, 1).Text(4, "hi").bytes);
    const Bytes warning = Writer().U32(2002).U16(4).Raw({'s', 't', 'o', 'p'}).Zeros(2);
    Deliver(12, 1, warning);
    // The warning's length field (9) disagrees with the 4 bytes of text that follow, so it is
    // dropped. Only the first warning, naming user 2002, is shown.
    Deliver(12, 1, Writer().U32(2002).U16(9).Raw({'s', 't', 'o', 'p'}).Zeros(2));  // length disagrees
    EXPECT_EQ(notices.Take(), (std::vector<std::string>{"RECHARGE|pay|0", "ERROR|hi|10", "ERROR|[ 管理员警告]：[ 乙 ] stop|0"}));
    Deliver(12, 6, Writer().U32(2002).U32(kSelfId).U32(0x10).U32(0));
    EXPECT_EQ(room->m_UserManager.SearchUserByUserID(2002)->GetUserData()->dwUserRight, 0x10u);
    // 12/8 finds its user by game id (602), not user id, and writes gold 777 into that user's
    // record.
    Deliver(12, 8, Writer().I64(777).U32(602).Zeros(180));
    EXPECT_EQ(room->m_UserManager.SearchUserByUserID(2002)->GetUserData()->lGold, 777);
    // Of the three 17/112 codes, 4 shows the contest-full text, 0 shows nothing and 12 shows the
    // generic failure.
    Deliver(17, 112, Writer().U32(4));
    Deliver(17, 112, Writer().U32(0));
    Deliver(17, 112, Writer().U32(12));
    EXPECT_EQ(notices.Take(), (std::vector<std::string>{"ERROR|房间比赛次数已满，请改日再来参赛！|10",
                                                        "ERROR|加入游戏申请失败！|10"}));
}

// --- main 13: room information

TEST_F(RoomMessagesTest, RoomInformationSetsTheTablesUp)
{
    MakeRoom(RT_HIDE_USER_INFO);
    ASSERT_TRUE(room->ConnectRoomServer());
    socket.Accept();
    Deliver(11, 100);
    events.lines.clear();
    // The info sets 20 tables of 6 chairs and the hidden-info flag, and raises the four events
    // below. It also writes the online count, 42, into the game list's server record.
    Deliver(13, 100, RoomInfo(20, 6, 42));
    EXPECT_EQ(room->m_TableView.GetTableCount(), 20);
    EXPECT_EQ(room->m_TableView.GetChairCount(), 6);
    EXPECT_TRUE(room->IsHideUserInfo());
    EXPECT_EQ(events.Take(), (std::vector<std::string>{"SHOW_ROOM_TABLES|20|10|7|新手房|2|6",
                                                       "TABLE_STATUS_CHANGE|0|false|2|false|6|519",
                                                       "UPDATE_CONTEST_PROGRESS|0|0|0",
                                                       "UPDATE_MATTCH_ROOM_USER_CNT|10|7|42|2|false"}));
    EXPECT_EQ(GetGameListData().FindServer(kKind, kServer)->GetServerInfo().dwOnLineCount, 42u);
}

TEST_F(RoomMessagesTest, RoomsTheLobbyCannotHoldAreLeft)
{
    // A room with 0 chairs, 121 chairs or 60000 tables cannot be shown, so the host is asked to
    // quit it and a question is asked. A yes answer starts the client download.
    for (auto [tables, chairs] : {std::pair<std::uint16_t, std::uint16_t>{4, 0}, {4, 121}, {60000, 4}}) {
        MakeRoom();
        ASSERT_TRUE(room->ConnectRoomServer());
        socket.Accept();
        Deliver(11, 100);
        host.calls.clear();
        Deliver(13, 100, RoomInfo(tables, chairs));
        EXPECT_EQ(host.calls, (std::vector<std::string>{"quit ask"})) << tables << " " << chairs;
        ASSERT_EQ(questions.asked.size(), 1u);
        questions.Answer(true);  // the download starts though the room has gone
        EXPECT_EQ(frame.calls.back(), "DownLoadClient 斗地主 LandVD.exe 10 1 7");
    }
    // Only 35 bytes, so this room information is ignored.
    Deliver(13, 100, Bytes(35, 0));  // short: nothing
}

TEST_F(RoomMessagesTest, AwardsAttributesStatusAndContestLevel)
{
    MakeRoom();
    LogOn();
    // 24 u32 values, 9 u16 values and 2 pad bytes make 116 bytes, which yields 18 events. One byte
    // less (115) yields none.
    Writer awards;
    for (std::uint32_t i = 0; i < 24; ++i)
        awards.U32(i * 10);
    for (std::uint16_t i = 0; i < 9; ++i)
        awards.U16(i);
    awards.Zeros(2);
    Deliver(13, 99, awards);
    const std::vector<std::string> awardEvents = events.Take();
    ASSERT_EQ(awardEvents.size(), 18u);
    EXPECT_EQ(awardEvents[0], "UPDATE_CONTEST_LEVEL_AWARD|0|10");
    EXPECT_EQ(awardEvents[17], "UPDATE_CONTEST_ONLINE|8|8");
    Deliver(13, 99, Bytes(115, 0));
    EXPECT_TRUE(events.Take().empty());

    // A count of 40 followed by 40 entries of 36 bytes is accepted. A count of 2 with only one
    // entry is refused and the attributes stay as they were.
    Writer attributes;
    attributes.U16(40);
    attributes.Zeros(40 * 36);
    Deliver(13, 103, attributes);
    EXPECT_EQ(room->m_TableAttribs.size(), 1154u);
    Deliver(13, 103, Writer().U16(2).Zeros(36));  // count and size disagree
    EXPECT_EQ(room->m_TableAttribs.size(), 1154u);

    // 13/105 stores the manage word (0x80) and raises the online-count and match-room-count
    // events.
    Deliver(13, 105, Writer().U32(0x80));
    EXPECT_EQ(events.Take(), (std::vector<std::string>{"UPDATE_ONLINE_COUNT|10|500|2",
                                                       "UPDATE_MATTCH_ROOM_USER_CNT|10|7|500|2|true"}));
    EXPECT_EQ(room->GetManageWord(), 0x80u);

    // 20/302 raises a contest level of 5, sets the own user's contest state to 2 and is also
    // relayed to the game whole (20 bytes).
    Deliver(20, 302, Writer().U32(900).Zeros(12).U8(1).U8(4).Zeros(2));
    EXPECT_EQ(events.Take(), (std::vector<std::string>{"UPDATE_CONTEST_LEVEL|5"}));
    EXPECT_EQ(room->OwnUser()->GetUserData()->dwContestState, 2u);
    EXPECT_EQ(bridge.calls.back(), "relay 20/302 20");
}

// --- main 14: table status

TEST_F(RoomMessagesTest, TableStatusesAndTexts)
{
    MakeRoom();
    LogOn(4, 16, {{.userId = 2002, .gameId = 602, .name = "乙", .table = 1, .chair = 0, .status = 2}});
    // The count is followed by one status byte per table. Bit 0x01 marks playing and 0x02 locked:
    // table 0 playing, 1 locked, 2 both.
    Deliver(14, 100, Writer().U16(3).U8(0x01).U8(0x02).U8(0x03));
    EXPECT_EQ(room->m_TableView.GetPlayStatus(0), 1);
    EXPECT_EQ(room->m_TableView.GetTableLock(1), 1);
    EXPECT_EQ(events.Take({"TABLE_STATUS_CHANGE"}),
              (std::vector<std::string>{"TABLE_STATUS_CHANGE|0|true|0|false|16|519",
                                        "TABLE_STATUS_CHANGE|1|false|0|true|16|519",
                                        "TABLE_STATUS_CHANGE|2|true|0|true|16|519"}));
    // A count of 3 followed by one byte does not match, so the whole message is dropped and table
    // 0 keeps its playing mark.
    Deliver(14, 100, Writer().U16(3).U8(0));  // count and size disagree
    EXPECT_EQ(room->m_TableView.GetPlayStatus(0), 1);

    // 12 bytes: the lock carries an 8-byte text without a zero.
    Deliver(14, 101, Writer().U16(3).U8(0x02).U8(7).Raw({'1', '2', '3', '4', '5', '6', '7', '8'}));
    EXPECT_STREQ(room->m_TableView.GetTableItem(3)->GetTableName(), "12345678");
    EXPECT_EQ(events.Take({"GAME16_STATUES_CHANGE"}), (std::vector<std::string>{"GAME16_STATUES_CHANGE|3|7"}));
    // 4 bytes: the lock keeps its text.
    Deliver(14, 101, Writer().U16(3).U8(0x02).U8(0));
    EXPECT_STREQ(room->m_TableView.GetTableItem(3)->GetTableName(), "12345678");
    // Clearing the rows first lets the next check see that a status change at table 1 refreshes
    // only the rows of that table's users (2002).
    dialogs.rows.clear();
    Deliver(14, 101, Writer().U16(1).U8(0).U8(0));
    EXPECT_EQ(dialogs.rows, (std::vector<std::uint32_t>{2002}));  // the table's users refreshed
    // The room has tables 0–3, so table 4 is ignored. A 5-byte message (neither 4 nor 12) is also
    // ignored, and table 1 stays not playing.
    Deliver(14, 101, Writer().U16(4).U8(1).U8(0));  // no such table
    Deliver(14, 101, Writer().U16(1).U8(1).U8(0).U8(0));  // 5 bytes
    EXPECT_EQ(room->m_TableView.GetPlayStatus(1), 0);

    // 14/102 repeats table id plus an 8-byte name. The second name has no zero and is kept whole.
    Deliver(14, 102, Writer().U16(0).Text("abc", 8).U16(2).Raw({'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x'}));
    EXPECT_STREQ(room->m_TableView.GetTableItem(0)->GetTableName(), "abc");
    EXPECT_STREQ(room->m_TableView.GetTableItem(2)->GetTableName(), "xxxxxxxx");

    events.lines.clear();
    // Each 4-byte entry raises a status event and a banker event, numbered by position in the
    // message. The first u16 goes to the banker event, with 0xFFFF shown as -1.
    Deliver(14, 110, Writer().U16(0xFFFF).U8(1).U8(0).U16(3).U8(2).U8(0));
    EXPECT_EQ(events.Take(), (std::vector<std::string>{"GAME16_STATUES_CHANGE|0|1", "GAME16_CHANGE_BANKER|0|-1",
                                                       "GAME16_STATUES_CHANGE|1|2", "GAME16_CHANGE_BANKER|1|3"}));
}

TEST_F(RoomMessagesTest, TheGamesTableRecordWaitsOnlyForASeatedUser)
{
    MakeRoom();
    LogOn();
    const Bytes record = Writer().U32(1).U32(2);
    // The own user is not seated, so the record is dropped rather than queued.
    Deliver(14, 103, record);
    EXPECT_TRUE(bridge.calls.empty());  // not seated: dropped
    Deliver(12, 101, UserStatus(kSelfId, 1, 2, 2));
    bridge.calls.clear();
    // Seated with no game window, the record is queued for the game as 3/13 (8 bytes) and tagged
    // with the table it was meant for (1).
    Deliver(14, 103, record);
    EXPECT_EQ(bridge.calls, (std::vector<std::string>{"queue 2 3/13 8"}));
    EXPECT_EQ(room->m_wQueuedTable, 1);
    // A seat change drops what was queued for the old seat.
    Deliver(12, 101, UserStatus(kSelfId, 2, 0, 2));
    EXPECT_NE(std::find(bridge.calls.begin(), bridge.calls.end(), "drop queue"), bridge.calls.end());
    EXPECT_EQ(room->m_wQueuedTable, kNoTable);
    bridge.window = true;
    Deliver(14, 103, record);
    ASSERT_FALSE(bridge.sent.empty());
    EXPECT_EQ(bridge.sent.back().main, 3);
    EXPECT_EQ(bridge.sent.back().sub, 13);
}

// --- mains 15 and 19 to 23

TEST_F(RoomMessagesTest, RelaysAndTheLobbysFamilies)
{
    MakeRoom();
    LogOn();
    // 19, 21 and 20 are relayed to the game. 15/3 and 40/1 reach no relay. 22/622 and 23/6 go to
    // the lobby, and the item call just before 22/622 (22/611, 2 bytes) can only come from 20/303.
    Deliver(19, 5, Bytes{1, 2, 3});
    Deliver(21, 6);
    Deliver(15, 3, Bytes{1, 2, 3, 4});
    Deliver(20, 999, Bytes{9});
    Deliver(20, 303, Bytes{4, 4});
    Deliver(22, 622, Bytes{1});
    Deliver(23, 6, Bytes{1, 2});
    Deliver(40, 1);
    EXPECT_EQ(bridge.calls, (std::vector<std::string>{"relay 19/5 3", "relay 21/6 0", "relay 20/999 1", "relay 20/303 2"}));
    EXPECT_EQ(lobby.calls.back(), "bank 23/6 2");
    EXPECT_EQ(lobby.calls[lobby.calls.size() - 2], "item 22/622 1");
    EXPECT_EQ(lobby.calls[lobby.calls.size() - 3], "item 22/611 2");
}

TEST_F(RoomMessagesTest, SystemMessagesReachGameMastersBounded)
{
    MakeRoom();
    LogOn();
    // Only a game master's chat shows the text of 20/300. Type 0x0102 includes bit 0x2, so the
    // flag is set too.
    room->OwnUser()->GetUserData()->cbGmLevel = 1;
    // The length says 50 but only 5 bytes came: the text stops at what arrived.
    Deliver(20, 300, Writer().U16(0x0102).U16(50).Raw({'h', 'e', 'l', 'l', 'o'}));
    EXPECT_EQ(chat.lines, (std::vector<std::string>{"4|hello"}));
    EXPECT_EQ(room->m_dwSystemMessageFlag, 1u);
    // Three bytes cannot hold the type and length, so the message is only relayed and the chat
    // stays at one line.
    Deliver(20, 300, Bytes{1, 0, 2});  // short: relayed only
    EXPECT_EQ(chat.lines.size(), 1u);
    EXPECT_EQ(bridge.calls.back(), "relay 20/300 3");
}

}  // namespace
}  // namespace roomtest
