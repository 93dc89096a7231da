// The room's timers on the fake clock, the match countdown and ranking, the played-room
// list in the key store, and sequences that reuse a room's state.
#include "tests/room/RoomFixture.h"

#include "lobby/gamelist/PlayedRecords.h"
#include "platform/win32/Registry.h"
#include "tests/support/TempFolder.h"

#include <cstdlib>
#include <optional>

namespace roomtest {
namespace {

class RoomTimersTest : public RoomFixture {};

TEST_F(RoomTimersTest, KeepAliveOnlyAfterTwentyQuietSecondsAndOfflineWhenItCannotGo)
{
    MakeRoom(RT_CONTEST);
    LogOn();
    clock.Advance(19000);
    room->OnTimer(608);
    EXPECT_TRUE(Sent().empty());
    Deliver(13, 104);  // a message resets the quiet time
    clock.Advance(19000);
    room->OnTimer(608);
    EXPECT_TRUE(Sent().empty());
    clock.Advance(1000);
    room->OnTimer(608);
    EXPECT_EQ(Sent(), (std::vector<std::string>{"10/1"}));
    socket.status = SOCKET_STATUS_IDLE;  // the send fails from now on
    clock.Advance(20000);
    room->OnTimer(608);
    room->OnTimer(608);
    EXPECT_EQ(room->GetRoomState(), ROOM_STATE_DOWN);
    EXPECT_EQ(events.Take({"MESSAGE_BOX"}), (std::vector<std::string>{"MESSAGE_BOX|ROOM_OFFLINE|false"}));
    EXPECT_EQ(bridge.calls, (std::vector<std::string>{"stop"}));
}

TEST_F(RoomTimersTest, TheTimerHandlerServesEveryTimer)
{
    MakeRoom();
    LogOn();
    room->m_wSecondFlags = 0x0008;
    room->OnTimer(200);
    EXPECT_EQ(Sent(), (std::vector<std::string>{"12/400 E9030000"}));
    EXPECT_FALSE(timers.Runs(200));
    room->m_dwRewardMinutes = 2;
    room->OnTimer(201);
    EXPECT_EQ(room->m_dwRewardMinutes, 1u);
    EXPECT_EQ(timers.running[201], 60000u);
    room->OnTimer(106);
    EXPECT_EQ(bridge.calls, (std::vector<std::string>{"liveness"}));
    room->OnTimer(284);
    EXPECT_EQ(events.Take(), (std::vector<std::string>{"UPDATE_MATCH_TIME|"}));
}

TEST_F(RoomTimersTest, MatchCountdownTexts)
{
    MakeRoom(RT_MATCH);
    struct Case {
        bool running;
        std::uint64_t matchMs;
        std::uint32_t countdown;
        std::uint64_t passed;
        const char* text;
    };
    const Case cases[] = {
        {true, 3700000, 0, 0, "离比赛结束还有：01:01:40"},
        {true, 61000, 0, 0, "离比赛结束还有：01:01"},
        {true, 60000, 0, 0, "离比赛结束还有：00:60"},
        {true, 10000, 0, 10001, "比赛已经结束！"},
        {false, 0, 90500, 0, "离比赛开始还有：1分30秒"},
        {false, 0, 90500, 100000, "离比赛开始还有：0分0秒"},
        {false, 0, 0xFFFFFFFF, 0, "今日比赛已经结束"},
    };
    for (const Case& c : cases) {
        room->m_qwMatchCountdownTick = clock.NowMs();
        room->m_qwMatchStartTick = clock.NowMs();
        room->m_bMatchRunning = c.running;
        room->m_qwMatchTimeMs = c.matchMs;
        room->m_dwMatchCountdown = c.countdown;
        clock.Advance(c.passed);
        EXPECT_EQ(room->FormatMatchCountdown(), c.text);
    }
    room->m_qwMatchCountdownTick = 0;
    EXPECT_EQ(room->FormatMatchCountdown(), "");
}

TEST_F(RoomTimersTest, MatchRankingKeepsTheManagersOrderForEqualScores)
{
    MakeRoom(RT_MATCH);
    LogOn(4, 4,
          {{.userId = 2, .gameId = 2, .name = "b", .score = 80}, {.userId = 3, .gameId = 3, .name = "c", .score = 80},
           {.userId = 4, .gameId = 4, .name = "d", .status = 4, .score = 999}},
          {.userId = kSelfId, .gameId = 501, .name = "a", .score = 50});
    for (int i = 0; i < room->m_UserManager.GetActiveUserCount(); ++i)
        room->m_UserManager.EnumUserItem(i)->SetMatchGroup(7);
    std::uint32_t count = 0;
    EXPECT_EQ(room->RankMatchGroup(count), 80);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(room->m_UserManager.SearchUserByUserID(kSelfId)->GetRankValue(), 3u);
    EXPECT_EQ(room->m_UserManager.SearchUserByUserID(2)->GetRankValue(), 1u);
    EXPECT_EQ(room->m_UserManager.SearchUserByUserID(3)->GetRankValue(), 2u);
    EXPECT_EQ(room->m_UserManager.SearchUserByUserID(4)->GetRankValue(), 0u);  // looking on
    bridge.window = true;
    room->OnTimer(610);
    ASSERT_EQ(bridge.sent.size(), 1u);
    EXPECT_EQ(bridge.sent[0].data, (Bytes{80, 0, 0, 0, 3, 0, 3, 0}));
}

class PlayedRecordTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const char* old = std::getenv("XDG_CONFIG_HOME"))
            oldConfig = old;
        ::setenv("XDG_CONFIG_HOME", folder.Path().c_str(), 1);
        LoadPlayedRecords(3);
    }
    void TearDown() override
    {
        if (oldConfig)
            ::setenv("XDG_CONFIG_HOME", oldConfig->c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
    }
    static std::string Record(int index)
    {
        const auto record = ReadPlayedRecord(index);
        return record ? std::to_string(record->dwKindID) + "/" + std::to_string(record->dwServerID) + "@" +
                            std::to_string(record->dwTime)
                      : "none";
    }
    testsupport::TempFolder folder;
    std::optional<std::string> oldConfig;
};

TEST_F(PlayedRecordTest, FillsTheOldestRecordAndKeepsARoomAlreadyListed)
{
    SavePlayedRoomRecord(10, 7, 1000, 3);
    SavePlayedRoomRecord(10, 8, 2000, 3);
    SavePlayedRoomRecord(10, 9, 3000, 3);
    EXPECT_EQ(Record(0) + " " + Record(1) + " " + Record(2), "10/7@1000 10/8@2000 10/9@3000");
    SavePlayedRoomRecord(10, 8, 4000, 3);  // listed already: nothing changes
    EXPECT_EQ(Record(1), "10/8@2000");
    SavePlayedRoomRecord(11, 1, 5000, 3);  // over the oldest
    EXPECT_EQ(Record(0), "11/1@5000");
}

TEST_F(RoomTimersTest, TheSameRoomLogsOnAgainAfterItsConnectionFails)
{
    MakeRoom();
    LogOn(4, 4, {{.userId = 2002, .gameId = 602, .name = "乙", .table = 1, .chair = 0, .status = 2}});
    IUserItem* oldOther = room->m_UserManager.SearchUserByUserID(2002);
    socket.ServerCloses();
    EXPECT_EQ(room->GetRoomState(), ROOM_STATE_DOWN);
    // A click on a seat while offline asks to leave, with the lost connection's own question
    // (the interface's box, yes leaves); nothing is left before an answer.
    events.lines.clear();
    room->OnLButtonHitTable(0, 0, false);
    EXPECT_EQ(events.Take({"MESSAGE_BOX"}), (std::vector<std::string>{"MESSAGE_BOX|ROOM_OFFLINE|false"}));
    EXPECT_TRUE(questions.asked.empty());
    EXPECT_TRUE(host.calls.empty());
    EXPECT_TRUE(Sent().empty());
    // The host connects the room again; the new user list replaces the old one.
    host.calls.clear();
    LogOn(4, 4, {{.userId = 2002, .gameId = 602, .name = "乙", .table = 3, .chair = 1, .status = 2}});
    EXPECT_EQ(room->m_UserManager.GetActiveUserCount(), 2);
    EXPECT_EQ(room->m_TableView.GetChairUser(1, 0), nullptr);  // nothing of the old seat is left
    EXPECT_NE(room->m_TableView.GetChairUser(3, 1), nullptr);
    EXPECT_EQ(room->OwnUser()->GetUserID(), kSelfId);
    (void)oldOther;
    // Clicks: an empty seat sits, the own seat stands up, another user's is looked on.
    room->OnLButtonHitTable(0, 0, false);
    EXPECT_EQ(Sent(), (std::vector<std::string>{"12/1 000000000000"}));
    Deliver(12, 101, UserStatus(kSelfId, 0, 0, 2));
    room->OnLButtonHitTable(0, 0, false);
    EXPECT_EQ(Sent(), (std::vector<std::string>{"12/3"}));
}

TEST_F(RoomTimersTest, AGiveUpThatOnlyAsksToLeaveLeavesNoGuardBehind)
{
    // Host names arm the guard on every try; the game runs, so the give-up only asks.
    MakeRoom(0, "a.example");
    portCount = 1;
    bridge.running = true;
    ASSERT_TRUE(room->ConnectRoomServer());
    socket.Refuse();  // the host name's address (not looked up here: the record's)
    ASSERT_TRUE(timers.Runs(283));
    socket.Refuse();  // the last chance
    EXPECT_EQ(notices.Take(), (std::vector<std::string>{"START_PROGRESS 10/7|正在连接房间，请稍候...|取消", "STOP_PROGRESS 10/7",
                                                        "ERROR|服务器拒绝了连接|10"}));
    EXPECT_EQ(host.calls, (std::vector<std::string>{"quit ask"}));
    EXPECT_EQ(host.open, room.get());  // still open: the question is up
    EXPECT_FALSE(timers.Runs(283));
    // A tick of the guard that was already queued gives up nothing a second time.
    room->OnTimer(283);
    EXPECT_TRUE(notices.Take().empty());
    EXPECT_EQ(host.calls.size(), 1u);
    EXPECT_EQ(socket.attempts.size(), 2u);
}

TEST_F(RoomTimersTest, WhileTheConnectionIsDownRequestsAreRefusedWithALineNotDropped)
{
    MakeRoom();
    LogOn();
    socket.ServerCloses();
    chat.lines.clear();
    room->SendChatText("你好");
    room->SendChatMessage(2002, "悄悄话", 0);
    EXPECT_EQ(chat.lines, (std::vector<std::string>{"4|与房间服务器的连接已中断，这句话没有发出：你好",
                                                    "4|与房间服务器的连接已中断，这句话没有发出：悄悄话"}));
    // Connecting again: the room is not usable before its log-on either.
    chat.lines.clear();
    ASSERT_TRUE(room->ConnectRoomServer());
    room->OnLButtonHitTable(0, 0, false);
    room->SendChatText("再说一遍");
    EXPECT_EQ(chat.lines, (std::vector<std::string>{"4|正在连接房间服务器，请稍候再入座",
                                                    "4|正在连接房间服务器，这句话没有发出：再说一遍"}));
    EXPECT_TRUE(Sent().empty());
    // A long line is cut on a character boundary.
    chat.lines.clear();
    std::string longLine;
    for (int i = 0; i < 300; ++i)
        longLine += "字";
    room->SendChatText(longLine.c_str());
    ASSERT_EQ(chat.lines.size(), 1u);
    EXPECT_EQ(chat.lines[0], "4|正在连接房间服务器，这句话没有发出：" + longLine.substr(0, 510));
}

TEST_F(RoomTimersTest, AReconnectionThatFailsTellsTheUserToEnterTheRoomAgain)
{
    MakeRoom();
    portCount = 1;
    LogOn();
    socket.ServerCloses();
    notices.lines.clear();
    ASSERT_TRUE(room->ConnectRoomServer());
    socket.Refuse();
    EXPECT_EQ(notices.Take(), (std::vector<std::string>{"START_PROGRESS 10/7|正在连接房间，请稍候...|取消", "STOP_PROGRESS 10/7",
                                                        "ERROR|与房间服务器的连接未能恢复（服务器拒绝了连接），请重新进入房间。|10"}));
    EXPECT_EQ(host.calls, (std::vector<std::string>{"quit ask"}));
    // A first entry that fails says only why.
    MakeRoom();
    notices.lines.clear();
    ASSERT_TRUE(room->ConnectRoomServer());
    socket.Refuse();
    EXPECT_EQ(notices.Take().back(), "ERROR|服务器拒绝了连接|10");
}

// The entry's stages and their deadlines, as a table of every stage, every way back
// (the deadline, 取消) and both kinds of entry (a first one, the reconnect of a room whose
// connection was lost). Whichever way it ends, the connection closes, the progress stops,
// the room is left (with the note at a deadline only), and what the server sends after
// that (a late connection, the log-on's replies) reaches nothing: no log-on request, no
// room made current, no event.
TEST_F(RoomTimersTest, EachStageOfAnEntryHasItsDeadlineAndItsCancel)
{
    enum class Stage { Connecting, Awaiting, ListingSilence, ListingWhole };
    const char* const kNote = "ERROR|房间服务器没有响应，请稍后再试，或进入其他房间。|10";
    const char* const kReconnectNote = "ERROR|与房间服务器的连接未能恢复（房间服务器没有响应），请重新进入房间。|10";
    for (const bool reconnect : {false, true}) {
        for (const Stage stage : {Stage::Connecting, Stage::Awaiting, Stage::ListingSilence, Stage::ListingWhole}) {
            for (const bool cancel : {false, true}) {
                SCOPED_TRACE(::testing::Message() << "reconnect " << reconnect << ", stage " << static_cast<int>(stage)
                                                  << ", cancel " << cancel);
                MakeRoom();
                if (reconnect) {
                    LogOn();
                    socket.ServerCloses();
                }
                notices.lines.clear();
                host.calls.clear();
                events.lines.clear();
                ASSERT_TRUE(room->ConnectRoomServer());
                EXPECT_TRUE(room->IsEntryUnderWay());
                EXPECT_EQ(timers.running.at(ROOM_TIMER_ENTRY_STEP), 60000u);
                unsigned deadline = ROOM_TIMER_ENTRY_STEP;
                if (stage != Stage::Connecting) {
                    socket.Accept();
                    EXPECT_EQ(Sent().size(), 1u);  // 11/2
                    EXPECT_EQ(timers.running.at(ROOM_TIMER_ENTRY_STEP), 60000u);
                    EXPECT_FALSE(timers.Runs(ROOM_TIMER_ENTRY_WHOLE));
                }
                if (stage == Stage::ListingSilence || stage == Stage::ListingWhole) {
                    Deliver(11, 100);
                    EXPECT_EQ(timers.running.at(ROOM_TIMER_ENTRY_WHOLE), 120000u);
                    // Each message of the lists starts the silence anew.
                    timers.running.erase(ROOM_TIMER_ENTRY_STEP);
                    Deliver(13, 100, RoomInfo(4, 4));
                    EXPECT_EQ(timers.running.at(ROOM_TIMER_ENTRY_STEP), 60000u);
                    if (stage == Stage::ListingWhole)
                        deadline = ROOM_TIMER_ENTRY_WHOLE;
                }
                EXPECT_EQ(notices.Take().size(), 1u);  // the progress, shown once
                const int closes = socket.closes;
                if (cancel)
                    EXPECT_TRUE(room->CancelEntry());
                else
                    room->OnTimer(deadline);
                std::vector<std::string> shown{"STOP_PROGRESS 10/7"};
                if (!cancel)
                    shown.push_back(reconnect ? kReconnectNote : kNote);
                EXPECT_EQ(notices.Take(), shown);
                EXPECT_EQ(host.calls, (std::vector<std::string>{cancel ? "quit no-ask" : "quit ask"}));
                EXPECT_GT(socket.closes, closes);
                EXPECT_FALSE(room->IsEntryUnderWay());
                EXPECT_FALSE(timers.Runs(ROOM_TIMER_ENTRY_STEP));
                EXPECT_FALSE(timers.Runs(ROOM_TIMER_ENTRY_WHOLE));
                EXPECT_FALSE(timers.Runs(ROOM_TIMER_KEEP_ALIVE));
                EXPECT_EQ(room->GetRoomState(), ROOM_STATE_DOWN);

                // Late: the other deadline, a second 取消, the connection, the replies.
                room->OnTimer(ROOM_TIMER_ENTRY_STEP);
                room->OnTimer(ROOM_TIMER_ENTRY_WHOLE);
                EXPECT_FALSE(room->CancelEntry());
                host.current = nullptr;
                events.lines.clear();
                socket.Accept();
                Deliver(11, 100);
                Deliver(13, 100, RoomInfo(4, 4));
                Deliver(12, 100, UserCome{.userId = kSelfId, .gameId = 501, .name = "自己"}.Build());
                Deliver(13, 104);
                Deliver(11, 102);
                socket.ServerCloses();
                EXPECT_TRUE(Sent().empty());
                EXPECT_TRUE(notices.Take().empty());
                EXPECT_EQ(host.calls.size(), 1u);
                EXPECT_EQ(host.current, nullptr);
                EXPECT_TRUE(events.Take({"LOGON_ROOM_SUCCESS", "SHOW_ROOM_TABLES", "MESSAGE_BOX"}).empty());
                EXPECT_EQ(room->GetRoomState(), ROOM_STATE_DOWN);
            }
        }
    }
}

// A connection that ends before the room's log-on does (the server closes it, or a
// keep-alive finds it gone) gives the entry up as its deadline does, in every stage after
// the connection and for a first entry and a reconnect alike: the progress stops, the note
// says what happened, the room is left; the question a room in use asks never comes (the
// user never saw this room), and nothing the old connection brings later reaches it.
TEST_F(RoomTimersTest, AConnectionThatEndsBeforeTheLogOnGivesTheEntryUpWithItsNote)
{
    enum class Stage { Awaiting, Listing };
    enum class End { ServerCloses, KeepAliveFails };
    const char* const kNote = "ERROR|房间服务器断开了连接，请稍后再试，或进入其他房间。|10";
    const char* const kReconnectNote = "ERROR|与房间服务器的连接未能恢复（房间服务器断开了连接），请重新进入房间。|10";
    for (const bool reconnect : {false, true}) {
        for (const Stage stage : {Stage::Awaiting, Stage::Listing}) {
            for (const End end : {End::ServerCloses, End::KeepAliveFails}) {
                // A room whose loss was told sends no keep-alive until its server accepts it.
                if (reconnect && stage == Stage::Awaiting && end == End::KeepAliveFails)
                    continue;
                SCOPED_TRACE(::testing::Message() << "reconnect " << reconnect << ", stage " << static_cast<int>(stage)
                                                  << ", end " << static_cast<int>(end));
                MakeRoom();
                if (reconnect) {
                    LogOn();
                    socket.ServerCloses();
                }
                ASSERT_TRUE(room->ConnectRoomServer());
                socket.Accept();
                if (stage == Stage::Listing) {
                    Deliver(11, 100);
                    Deliver(13, 100, RoomInfo(4, 4));
                    Deliver(12, 100, UserCome{.userId = kSelfId, .gameId = 501, .name = "自己"}.Build());
                }
                notices.lines.clear();
                host.calls.clear();
                events.lines.clear();
                bridge.calls.clear();
                if (end == End::ServerCloses) {
                    socket.ServerCloses();
                } else {
                    socket.status = SOCKET_STATUS_IDLE;  // the keep-alive cannot go
                    clock.Advance(21000);
                    room->OnTimer(ROOM_TIMER_KEEP_ALIVE);
                }
                EXPECT_EQ(notices.Take(),
                          (std::vector<std::string>{"STOP_PROGRESS 10/7", reconnect ? kReconnectNote : kNote}));
                EXPECT_EQ(host.calls, (std::vector<std::string>{"quit ask"}));
                EXPECT_TRUE(events.Take({"MESSAGE_BOX"}).empty()) << "no question about a room that never came";
                EXPECT_FALSE(room->IsEntryUnderWay());
                EXPECT_FALSE(timers.Runs(ROOM_TIMER_ENTRY_STEP));
                EXPECT_FALSE(timers.Runs(ROOM_TIMER_ENTRY_WHOLE));
                EXPECT_FALSE(timers.Runs(ROOM_TIMER_KEEP_ALIVE));
                EXPECT_EQ(room->GetRoomState(), ROOM_STATE_DOWN);

                // Late: a second close, the deadline, the rest of the log-on.
                socket.status = SOCKET_STATUS_CONNECTED;
                socket.ServerCloses();
                room->OnTimer(ROOM_TIMER_ENTRY_STEP);
                socket.status = SOCKET_STATUS_CONNECTED;
                Deliver(13, 104);
                Deliver(11, 102);
                EXPECT_TRUE(notices.Take().empty());
                EXPECT_EQ(host.calls.size(), 1u);
                EXPECT_TRUE(events.Take({"LOGON_ROOM_SUCCESS", "MESSAGE_BOX"}).empty());
                EXPECT_EQ(room->GetRoomState(), ROOM_STATE_DOWN);
            }
        }
    }
}

// An entry that logs on ends its deadlines; an entry asked for while one is under way is
// that entry (no second progress, no second connection).
TEST_F(RoomTimersTest, AnEntryThatLogsOnLeavesNoDeadlineAndIsNotStartedTwice)
{
    MakeRoom();
    ASSERT_TRUE(room->ConnectRoomServer());
    socket.Accept();
    ASSERT_TRUE(room->ConnectRoomServer());
    EXPECT_EQ(socket.attempts.size(), 1u);
    EXPECT_EQ(notices.Take(), (std::vector<std::string>{"START_PROGRESS 10/7|正在连接房间，请稍候...|取消"}));
    Deliver(11, 100);
    Deliver(13, 100, RoomInfo(4, 4));
    Deliver(12, 100, UserCome{.userId = kSelfId, .gameId = 501, .name = "自己"}.Build());
    Deliver(13, 104);
    Deliver(11, 102);
    EXPECT_EQ(room->GetRoomState(), ROOM_STATE_USABLE);
    EXPECT_FALSE(room->IsEntryUnderWay());
    EXPECT_FALSE(timers.Runs(ROOM_TIMER_ENTRY_STEP));
    EXPECT_FALSE(timers.Runs(ROOM_TIMER_ENTRY_WHOLE));
    EXPECT_FALSE(room->CancelEntry());
    room->OnTimer(ROOM_TIMER_ENTRY_STEP);  // a tick on its way: nothing
    EXPECT_EQ(room->GetRoomState(), ROOM_STATE_USABLE);
    EXPECT_TRUE(host.calls.empty());
    EXPECT_EQ(notices.Take(), (std::vector<std::string>{"STOP_PROGRESS 10/7"}));
}

// A room closed during its entry (a log-off, another room entered) takes the entry's progress
// and deadlines with it.
TEST_F(RoomTimersTest, ARoomClosedDuringItsEntryStopsItsProgress)
{
    MakeRoom(0, "a.example");
    ASSERT_TRUE(room->ConnectRoomServer());
    notices.lines.clear();
    room->CloseRoom();
    EXPECT_EQ(notices.Take(), (std::vector<std::string>{"STOP_PROGRESS 10/7"}));
    EXPECT_FALSE(room->IsEntryUnderWay());
    for (unsigned timer : {ROOM_TIMER_CONNECT, ROOM_TIMER_LOOK_UP, ROOM_TIMER_ENTRY_STEP, ROOM_TIMER_ENTRY_WHOLE})
        EXPECT_FALSE(timers.Runs(timer)) << timer;
}

TEST_F(RoomTimersTest, LockedTablesAskForTheirPasswordAndCheckIt)
{
    MakeRoom();
    LogOn();
    Deliver(14, 101, Writer().U16(2).U8(0x02).U8(0).Text("secret", 8));
    room->OnLButtonHitTable(2, 0, false);
    EXPECT_EQ(events.Take({"SHOW_PASS_DLG"}), (std::vector<std::string>{"SHOW_PASS_DLG|10|7|2|0|false"}));
    EXPECT_TRUE(Sent().empty());
    // A wrong one: asked again, the reason in the dialog where the next one is typed (a
    // notice of the frame would lie under it); the next asking is a plain one.
    room->RequestSeatWithPassword(2, 0, false, "wrong");
    EXPECT_EQ(events.Take({"SHOW_PASS_DLG"}), (std::vector<std::string>{"SHOW_PASS_DLG|10|7|2|0|false"}));
    EXPECT_TRUE(notices.Take().empty());
    EXPECT_TRUE(Sent().empty());
    room->AskTablePassword(2, 0, false);
    room->OnLButtonHitTable(2, 0, false);
    room->AskTablePassword(2, 0, false);
    EXPECT_EQ(dialogs.calls, (std::vector<std::string>{"table password: 桌子密码错误，请重新输入！", "table password"}));
    dialogs.calls.clear();
    room->RequestSeatWithPassword(2, 0, false, "secret");
    EXPECT_EQ(Sent(), (std::vector<std::string>{"12/1 020000000773656372657400" "00"}));
    room->RequestSeatWithPassword(1, 0, false, "secret");  // not locked: nothing
    EXPECT_TRUE(Sent().empty());
}

TEST_F(RoomTimersTest, UserMenuCommandsActOnTheMenuUserAndCheckRights)
{
    MakeRoom();
    LogOn(4, 4, {{.userId = 2002, .gameId = 602, .name = "乙"}});
    room->SetMenuUser(2002);
    room->OnCommand(1325);
    EXPECT_EQ(clipboard, "乙");
    room->OnCommand(1324);
    room->OnCommand(1375);  // without the right: nothing
    room->OnCommand(1120);
    room->OnCommand(1111);
    room->OnCommandAt(1111, 300, 8, 360, 34);  // from the speaker button: below it
    room->OnCommandAt(1120, 500, 8, 560, 34);
    EXPECT_EQ(dialogs.calls,
              (std::vector<std::string>{"chat 2002", "find seat", "speaker", "speaker at 300,34", "find seat"}));
    room->OwnUser()->GetUserData()->dwMasterRight = 0x40;
    room->OnCommand(1380);
    ASSERT_EQ(questions.asked.size(), 1u);
    EXPECT_EQ(questions.asked.front().text, "确实要冻结 [ 乙 ] 的帐号吗？");
    Deliver(12, 101, UserStatus(2002, 0xFFFF, 0xFFFF, 0));  // leaves before the answer
    questions.Answer(true);
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(chat.lines.back(), "4|用户 [ 乙 ] 已经离开了游戏房间，帐号冻结失败");
    room->OnCommand(1325);  // the menu user left: nothing
    EXPECT_EQ(clipboard, "乙");
}

TEST_F(RoomTimersTest, TheRoomOpensItsOtherDialogsAndHearsTheirAnswers)
{
    MakeRoom();
    LogOn(4, 4, {{.userId = 2002, .gameId = 602, .name = "乙"}});
    Deliver(14, 101, Writer().U16(2).U8(0x02).U8(0).Text("secret", 8));
    room->ShowFindUser();
    room->ShowCommandPanel();
    room->AskTablePassword(2, 0, false);
    room->OpenUserMenu(2002, 5, 6);
    room->OpenUserMenu(9999, 5, 6);  // nobody: no menu
    EXPECT_EQ(dialogs.calls,
              (std::vector<std::string>{"find user", "command panel", "table password", "menu 2002"}));
    ASSERT_TRUE(dialogs.passwordOk);
    dialogs.passwordOk("secret");
    EXPECT_EQ(Sent(), (std::vector<std::string>{"12/1 020000000773656372657400" "00"}));

    // The answer comes after the room closed: nothing.
    room->AskTablePassword(2, 0, false);
    host.open = nullptr;
    dialogs.passwordOk("secret");
    EXPECT_TRUE(Sent().empty());

    dialogs.calls.clear();
    Deliver(12, 101, UserStatus(2002, 0xFFFF, 0xFFFF, 0));
    EXPECT_EQ(dialogs.calls, (std::vector<std::string>{"remove row 2002"}));
}

// What the seat search found goes to the room's screen, which turns to the table and marks
// the seat; quick start's button is placed over the screen and its commands are the room's.
TEST_F(RoomTimersTest, TheScreenShowsTheSeatFoundAndCarriesQuickStartsButton)
{
    MakeRoom();
    LogOn(4, 4, {});
    events.Take({"FIND_SEAT_RESULT"});
    room->ShowSeat(3, 1);
    room->ShowSeat(0xFFFF, 0xFFFF);
    EXPECT_EQ(events.Take({"FIND_SEAT_RESULT"}),
              (std::vector<std::string>{"FIND_SEAT_RESULT|3|1", "FIND_SEAT_RESULT|-1|-1"}));

    dialogs.calls.clear();
    room->ShowQuickStartButton(true, 700, 140, 800, 168);
    room->ShowQuickStartButton(true, 700, 140, 700, 168);  // no width: hidden
    room->ShowQuickStartButton(false, 0, 0, 0, 0);
    room->RunCommand(1120);
    EXPECT_EQ(dialogs.calls, (std::vector<std::string>{"quick start 700 140 800 168", "quick start hidden",
                                                       "quick start hidden", "find seat"}));
}

}  // namespace
}  // namespace roomtest
