// The room host's rules for entering and leaving rooms, the installed-game check, and
// rooms freed only after the message that closed them.
#include "tests/room/RoomFixture.h"

#include "room/host/InstalledGame.h"
#include "room/host/RoomHost.h"
#include "tests/support/TempFolder.h"

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace roomtest {
namespace {

// A room of the host with its own socket and bridge.
struct TestRoom final : IRoomHolder {
    TestRoom(const tagGameServer& server, const tagGameKind* kind, RoomEnvironment env, int* alive,
             std::map<const CRoomSession*, TestRoom*>* index)
        : alive(alive), index(index)
    {
        env.socket = &socket;
        env.bridge = &bridge;
        session = std::make_unique<CRoomSession>(server, kind, std::move(env));
        (*index)[session.get()] = this;
        ++*alive;
    }
    ~TestRoom() override
    {
        index->erase(session.get());
        session.reset();
        --*alive;
    }
    CRoomSession& Session() override { return *session; }
    testsupport::FakeClientSocket socket;
    FakeBridge bridge;
    std::unique_ptr<CRoomSession> session;
    int* alive;
    std::map<const CRoomSession*, TestRoom*>* index;
};

class RoomHostTest : public RoomFixture {
protected:
    void SetUp() override
    {
        RoomFixture::SetUp();
        for (std::uint16_t id = 1; id <= 5; ++id)
            AddToGameList(TestServer(0, id));
        tagGameServer match = TestServer(RT_MATCH, 20);
        match.Match.wFirstMatchNumber = 0;  // a match room whose match field is 0
        AddToGameList(match);
        RoomHostParts parts;
        parts.base = Environment();
        parts.base.host = nullptr;
        parts.createRoom = [this](const tagGameServer& server, const tagGameKind* kind, RoomEnvironment env) {
            if (failMake)
                return std::unique_ptr<IRoomHolder>();
            auto made = std::make_unique<TestRoom>(server, kind, std::move(env), &alive, &holders);
            made->bridge.opens = bridgeOpens;
            made->socket.refuseConnect = refuseConnect;
            return std::unique_ptr<IRoomHolder>(std::move(made));
        };
        parts.postRelease = [this](std::uintptr_t token) {
            posted.push_back(token);
            return true;
        };
        parts.checkGame = [this](const tagGameKind&) { return static_cast<int>(install); };
        if (!programFolder.empty()) {
            // The program's own check, in that folder.
            parts.base.programFolder = programFolder;
            parts.checkGame = nullptr;
        }
        roomHost = std::make_unique<CRoomHost>(std::move(parts));
    }
    void TearDown() override
    {
        roomHost.reset();
        RoomFixture::TearDown();
    }
    CRoomSession* Enter(std::uint16_t serverId)
    {
        return roomHost->EnterGameRoom(kKind, serverId);
    }
    TestRoom& Holder(CRoomSession& session) { return *holders.at(&session); }
    // The room's server accepts the connection and logs the room on.
    void LogOn(CRoomSession& session)
    {
        testsupport::FakeClientSocket& socket = Holder(session).socket;
        socket.Accept();
        socket.Deliver(11, 100);
        socket.Deliver(13, 100, RoomInfo(4, 4));
        socket.Deliver(12, 100, UserCome{.userId = kSelfId, .gameId = 501, .name = "自己"}.Build());
        socket.Deliver(13, 104);
        socket.Deliver(11, 102);
    }
    void ReleasePosted()
    {
        for (std::uintptr_t token : posted)
            roomHost->ReleaseClosedRoom(token);
        posted.clear();
    }

    std::unique_ptr<CRoomHost> roomHost;
    std::vector<std::uintptr_t> posted;
    GameInstall install = GameInstall::Ready;
    bool failMake = false;
    bool bridgeOpens = true;
    bool refuseConnect = false;
    std::string programFolder;  // set before SetUp: the installed-game check looks there
    int alive = 0;
    std::map<const CRoomSession*, TestRoom*> holders;
};

TEST_F(RoomHostTest, PublishesItselfWhileItLives)
{
    EXPECT_EQ(GetRoomHost(), roomHost.get());
    roomHost.reset();
    EXPECT_EQ(GetRoomHost(), nullptr);
}

TEST_F(RoomHostTest, EntersARoomOnceAndBringsItForwardAfterwards)
{
    CRoomSession* room = Enter(1);
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(roomHost->GetRoomAt(0), room);
    EXPECT_EQ(room->GetRoomState(), ROOM_STATE_CONNECTING);
    // The progress shows once, the room's own.
    EXPECT_EQ(notices.Take(), (std::vector<std::string>{"START_PROGRESS 10/1|正在连接房间，请稍候...|取消"}));
    EXPECT_EQ(Enter(1), room);
    EXPECT_EQ(alive, 1);
    EXPECT_EQ(roomHost->GetCurrentRoom(), room);
    EXPECT_EQ(events.Take({"ACTIVE_GAME_ROOM"}), (std::vector<std::string>{"ACTIVE_GAME_ROOM|10|1|false"}));
    EXPECT_EQ(roomHost->FindRoom(kKind, 1), room);
    EXPECT_EQ(roomHost->FindRoom(kKind, 2), nullptr);
}

TEST_F(RoomHostTest, EntryRulesAsATable)
{
    struct Case {
        const char* what;
        std::function<void()> before;
        std::uint16_t serverId;
        bool entered;
        std::vector<std::string> notices;
    };
    const std::vector<Case> cases = {
        {"not logged on", [] { GetSelfUserRecord().dwUserID = 0; }, 1, false,
         {"ERROR|你还没有登录，请先登录游戏大厅！|10"}},
        {"a running game blocks other rooms",
         [this] { Holder(*Enter(1)).bridge.running = true; }, 2, false,
         {"ERROR|您已经在晶豆游戏房间[新手房]，不能同时在进入其他晶豆游戏房间。请先进入[新手房]游戏房间, 然后退出！|10"}},
        {"a room without a running game is left", [this] { Enter(1); }, 2, true, {}},
        {"a match room whose match field is 0 stays", [this] { Holder(*Enter(20)).bridge.running = true; }, 2, true, {}},
        {"three slots at most",
         [this] {
             // Match rooms of match field 0 do not count, so three of them stay open.
             for (std::uint16_t id : {20, 21, 22}) {
                 tagGameServer match = TestServer(RT_MATCH, id);
                 AddToGameList(match);
                 Enter(id);
             }
         },
         2, false, {"ERROR|进入的游戏房间太多了，请关闭部分游戏房间再试！|10"}},
        {"missing game", [this] { install = GameInstall::Missing; }, 1, false, {}},
        {"outdated game", [this] { install = GameInstall::Outdated; }, 1, false, {}},
        {"bad program name", [this] { install = GameInstall::BadName; }, 1, false, {"ERROR|游戏房间创建失败|10"}},
        {"set-up fails", [this] { bridgeOpens = false; }, 1, false, {"ERROR|游戏房间创建失败|0"}},
        {"the room cannot be made", [this] { failMake = true; }, 1, false, {}},
    };
    for (const Case& c : cases) {
        SetUp();
        c.before();
        notices.lines.clear();
        events.lines.clear();
        CRoomSession* room = Enter(c.serverId);
        EXPECT_EQ(room != nullptr, c.entered) << c.what;
        std::vector<std::string> shown;
        for (const std::string& line : notices.Take())
            if (line.rfind("ERROR", 0) == 0)
                shown.push_back(line);
        EXPECT_EQ(shown, c.notices) << c.what;
        TearDown();
        install = GameInstall::Ready;
        failMake = false;
        bridgeOpens = true;
    }
    SetUp();
}

TEST_F(RoomHostTest, AMissingGameIsDownloaded)
{
    install = GameInstall::Missing;
    EXPECT_EQ(Enter(3), nullptr);
    EXPECT_EQ(frame.calls.back(), "DownLoadClient 斗地主 LandVD.exe 10 1 3");
    EXPECT_TRUE(roomHost->HasNoRoom());
}

TEST_F(RoomHostTest, AGameWithoutItsVersionFileIsEnteredEveryTime)
{
    testsupport::TempFolder folder;
    folder.Write("LandVD", "#!/bin/sh\n");
    ::chmod((folder.Path() + "/LandVD").c_str(), 0755);
    TearDown();
    programFolder = folder.Path();
    SetUp();
    // Entered, left and entered again: never sent to a download.
    for (int round = 0; round < 2; ++round) {
        CRoomSession* room = Enter(1);
        ASSERT_NE(room, nullptr) << round;
        roomHost->ForceQuitRoom(*room, false);
        ReleasePosted();
    }
    EXPECT_TRUE(std::none_of(frame.calls.begin(), frame.calls.end(),
                             [](const std::string& call) { return call.rfind("DownLoadClient", 0) == 0; }));
    // A version older than the room asks for still is.
    folder.Write("LandVD.ver", "1.4.0.0\n");
    EXPECT_EQ(Enter(1), nullptr);
    EXPECT_EQ(frame.calls.back(), "DownLoadClient 斗地主 LandVD.exe 10 1 1");
}

TEST_F(RoomHostTest, LeavingAnotherRoomClosesItAndFreesItAfterItsMessage)
{
    CRoomSession* first = Enter(1);
    ASSERT_NE(first, nullptr);
    events.lines.clear();
    CRoomSession* second = Enter(2);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(events.Take({"CLOSE_ROOM"}), (std::vector<std::string>{"CLOSE_ROOM|10|1"}));
    EXPECT_EQ(alive, 2);  // closed, not yet freed
    EXPECT_EQ(posted.size(), 1u);
    ReleasePosted();
    EXPECT_EQ(alive, 1);
    EXPECT_EQ(roomHost->GetRoomAt(0), second);
    roomHost->ReleaseClosedRoom(12345);  // unknown: nothing
    EXPECT_EQ(alive, 1);
}

TEST_F(RoomHostTest, LeavingWithAQuestionWhileTheGameRunsKeepsTheRoom)
{
    CRoomSession* room = Enter(1);
    Holder(*room).bridge.running = true;
    events.lines.clear();
    roomHost->ForceQuitRoom(*room, true);
    EXPECT_EQ(events.Take(), (std::vector<std::string>{
                                 "MESSAGE_BOX|FORCE_QUIT_ROOM|false|您正在【斗地主】房间游戏中，强行退出游戏将被托管，确定要强退吗?|leave"}));
    EXPECT_EQ(roomHost->GetRoomAt(0), room);
    roomHost->ForceQuitRoom(*room, false);
    roomHost->ForceQuitRoom(*room, false);  // a second leave does nothing
    EXPECT_EQ(events.Take({"CLOSE_ROOM"}).size(), 1u);
    EXPECT_EQ(posted.size(), 1u);
    EXPECT_TRUE(roomHost->HasNoRoom());
}

// Leaving the room, closing the lobby and logging off ask the same question about a running
// game, each with what its yes does, and close nothing before the answer: neither the
// room whose game runs nor another one.
TEST_F(RoomHostTest, EveryWayOfClosingAsksAboutARunningGameFirstAndClosesNothing)
{
    CRoomSession* match = Enter(20);  // a match room without a match: it stays beside another
    CRoomSession* room = Enter(1);
    ASSERT_NE(match, nullptr);
    ASSERT_NE(room, nullptr);
    const std::string question = "MESSAGE_BOX|FORCE_QUIT_ROOM|false|您正在【斗地主】房间游戏中，强行退出游戏将被托管，确定要强退吗?|";
    EXPECT_FALSE(roomHost->AskAboutRunningGame(GameQuestionAfter::CloseLobby)) << "no game runs: nothing to ask";
    Holder(*room).bridge.running = true;
    events.lines.clear();
    struct Case {
        const char* what;
        std::function<void()> close;
        const char* after;
    };
    const Case cases[] = {
        {"the lobby's close", [&] { EXPECT_TRUE(roomHost->AskAboutRunningGame(GameQuestionAfter::CloseLobby)); }, "close"},
        {"log-off", [&] { EXPECT_TRUE(roomHost->AskAboutRunningGame(GameQuestionAfter::LogOff)); }, "logoff"},
        {"every room, asking", [&] { roomHost->CloseAllRooms(true); }, "leave"},
        {"the room's leave", [&] { roomHost->ForceQuitRoom(*room, true); }, "leave"},
    };
    for (const Case& c : cases) {
        c.close();
        EXPECT_EQ(events.Take(), (std::vector<std::string>{question + c.after})) << c.what;
        EXPECT_EQ(roomHost->GetRoomAt(0), match) << c.what;
        EXPECT_EQ(roomHost->GetRoomAt(1), room) << c.what;
        EXPECT_TRUE(posted.empty()) << c.what;
    }
    // Once the game has ended nothing is asked and every room closes.
    Holder(*room).bridge.running = false;
    roomHost->CloseAllRooms(true);
    EXPECT_EQ(events.Take({"CLOSE_ROOM"}), (std::vector<std::string>{"CLOSE_ROOM|10|20", "CLOSE_ROOM|10|1"}));
    EXPECT_TRUE(roomHost->HasNoRoom());
}

TEST_F(RoomHostTest, ARefusedLogOnClosesTheRoomFromItsOwnHandlerAndFreesItLater)
{
    CRoomSession* room = Enter(1);
    TestRoom& holder = Holder(*room);
    holder.socket.Accept();
    holder.socket.Deliver(11, 101, Writer().U32(0).Raw({'n', 'o', '!'}));
    EXPECT_TRUE(roomHost->HasNoRoom());
    EXPECT_EQ(alive, 1);  // alive until the frame hands the token back
    ReleasePosted();
    EXPECT_EQ(alive, 0);
}

TEST_F(RoomHostTest, AConnectionThatFailsAtOnceIsToldAndLeavesNoRoom)
{
    refuseConnect = true;
    EXPECT_EQ(Enter(1), nullptr);
    EXPECT_TRUE(roomHost->HasNoRoom());
    const std::vector<std::string> shown = notices.Take();
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown[0], "START_PROGRESS 10/1|正在连接房间，请稍候...|取消");
    EXPECT_EQ(shown[1], "STOP_PROGRESS 10/1");
    EXPECT_EQ(shown.back().rfind("ERROR|", 0), 0u);  // the reason, and no progress left running
    ReleasePosted();
    EXPECT_EQ(alive, 0);
}

// 取消 of a room's entry leaves the room at once (the room list is back: "CLOSE_ROOM"),
// leaves the other rooms alone, and what the old connection brings afterwards (the log-on
// reply of a server that answered late) opens nothing, before and after the room is
// freed. Entering the same room again then works; so does an entry given up at its
// deadline.
TEST_F(RoomHostTest, ACancelledOrGivenUpEntryOpensNothingLaterAndTheRoomCanBeEnteredAgain)
{
    CRoomSession* match = Enter(20);  // a match room stays beside the room entered
    Holder(*match).socket.Accept();
    for (const bool cancel : {true, false}) {
        SCOPED_TRACE(cancel ? "cancel" : "deadline");
        CRoomSession* room = Enter(1);
        ASSERT_NE(room, nullptr);
        TestRoom& holder = Holder(*room);
        holder.socket.Accept();
        events.lines.clear();
        notices.lines.clear();
        if (cancel) {
            EXPECT_EQ(roomHost->CancelRoomEntries(), 2);  // the match room's entry too
            EXPECT_EQ(notices.Take(), (std::vector<std::string>{"STOP_PROGRESS 10/20", "STOP_PROGRESS 10/1"}));
            EXPECT_EQ(events.Take({"CLOSE_ROOM"}), (std::vector<std::string>{"CLOSE_ROOM|10|20", "CLOSE_ROOM|10|1"}));
            EXPECT_TRUE(roomHost->HasNoRoom());
        } else {
            room->OnTimer(ROOM_TIMER_ENTRY_STEP);
            EXPECT_EQ(notices.Take(), (std::vector<std::string>{
                                          "STOP_PROGRESS 10/1", "ERROR|房间服务器没有响应，请稍后再试，或进入其他房间。|10"}));
            EXPECT_EQ(events.Take({"CLOSE_ROOM"}), (std::vector<std::string>{"CLOSE_ROOM|10|1"}));
            EXPECT_EQ(roomHost->FindRoom(kKind, 1), nullptr);
        }
        EXPECT_EQ(holder.socket.status, SOCKET_STATUS_IDLE);
        // The server answers late, on the connection the room had.
        events.lines.clear();
        holder.socket.status = SOCKET_STATUS_CONNECTED;
        holder.socket.Deliver(11, 100);
        holder.socket.Deliver(13, 100, RoomInfo(4, 4));
        holder.socket.Deliver(12, 100, UserCome{.userId = kSelfId, .gameId = 501, .name = "自己"}.Build());
        holder.socket.Deliver(11, 102);
        EXPECT_TRUE(events.Take({"LOGON_ROOM_SUCCESS", "SHOW_ROOM_TABLES"}).empty());
        EXPECT_EQ(roomHost->GetCurrentRoom(), nullptr);
        EXPECT_EQ(roomHost->FindRoom(kKind, 1), nullptr);
        EXPECT_TRUE(notices.Take().empty());
        ReleasePosted();
        if (cancel) {
            match = Enter(20);
            Holder(*match).socket.Accept();
        }

        // The same room again, with a server that answers.
        CRoomSession* again = Enter(1);
        ASSERT_NE(again, nullptr);
        TestRoom& next = Holder(*again);
        next.socket.Accept();
        next.socket.Deliver(11, 100);
        next.socket.Deliver(13, 100, RoomInfo(4, 4));
        next.socket.Deliver(12, 100, UserCome{.userId = kSelfId, .gameId = 501, .name = "自己"}.Build());
        next.socket.Deliver(13, 104);
        next.socket.Deliver(11, 102);
        EXPECT_EQ(again->GetRoomState(), ROOM_STATE_USABLE);
        EXPECT_EQ(roomHost->GetCurrentRoom(), again);
        EXPECT_EQ(events.Take({"LOGON_ROOM_SUCCESS"}).size(), 1u);
        EXPECT_EQ(roomHost->CancelRoomEntries(), 1);  // the match room's only: a room logged on stays
        EXPECT_EQ(roomHost->FindRoom(kKind, 1), again);
        EXPECT_EQ(roomHost->CancelRoomEntries(), 0);
        roomHost->ForceQuitRoom(*again, false);
        ReleasePosted();
        if (!cancel)
            break;
        match = Enter(20);
        Holder(*match).socket.Accept();
    }
}

// A room server that closes the connection before its log-on reply: a first entry and a
// reconnect alike end as at their deadline, with a note that says so, the room left (no
// question about a room the user never saw, no room hidden in its slot); entered again
// from the list, the room logs on.
TEST_F(RoomHostTest, AnEntryCutBeforeTheLogOnReplyLeavesARoomThatCanBeEnteredAgain)
{
    for (const bool reconnect : {false, true}) {
        SCOPED_TRACE(reconnect ? "a reconnect" : "a first entry");
        CRoomSession* room = Enter(1);
        ASSERT_NE(room, nullptr);
        if (reconnect) {
            LogOn(*room);
            Holder(*room).socket.ServerCloses();
            EXPECT_EQ(events.Take({"MESSAGE_BOX"}), (std::vector<std::string>{"MESSAGE_BOX|ROOM_OFFLINE|false"}));
            roomHost->ConnectRoom(room);  // entered again from the list: the room connects again
        }
        Holder(*room).socket.Accept();
        events.lines.clear();
        notices.lines.clear();
        Holder(*room).socket.ServerCloses();
        EXPECT_EQ(notices.Take(),
                  (std::vector<std::string>{
                      "STOP_PROGRESS 10/1",
                      reconnect ? "ERROR|与房间服务器的连接未能恢复（房间服务器断开了连接），请重新进入房间。|10"
                                : "ERROR|房间服务器断开了连接，请稍后再试，或进入其他房间。|10"}));
        EXPECT_EQ(events.Take({"CLOSE_ROOM", "MESSAGE_BOX"}), (std::vector<std::string>{"CLOSE_ROOM|10|1"}));
        EXPECT_TRUE(roomHost->HasNoRoom());
        ReleasePosted();

        CRoomSession* again = Enter(1);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(notices.Take(), (std::vector<std::string>{"START_PROGRESS 10/1|正在连接房间，请稍候...|取消"}));
        LogOn(*again);
        EXPECT_EQ(again->GetRoomState(), ROOM_STATE_USABLE);
        EXPECT_EQ(events.Take({"LOGON_ROOM_SUCCESS"}).size(), 1u);
        EXPECT_EQ(notices.Take(), (std::vector<std::string>{"STOP_PROGRESS 10/1"}));
        roomHost->ForceQuitRoom(*again, false);
        ReleasePosted();
    }
}

// A match room kept beside another room's entry: whatever the kept room does (its server
// closes it, it connects again and logs on, a system message closes its connection, its
// next reconnect is refused), only its own progress starts and stops; the other entry's
// progress and 取消 stay until that entry's own deadline, whose note is its own.
TEST_F(RoomHostTest, AKeptRoomsEventsLeaveAnotherEntrysProgressAlone)
{
    CRoomSession* match = Enter(20);
    ASSERT_NE(match, nullptr);
    LogOn(*match);
    CRoomSession* room = Enter(1);
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(roomHost->FindRoom(kKind, 20), match) << "the match room stays";
    Holder(*room).socket.Accept();
    notices.lines.clear();
    testsupport::FakeClientSocket& kept = Holder(*match).socket;
    kept.ServerCloses();
    roomHost->ConnectRoom(match);
    LogOn(*match);
    kept.Deliver(16, 100, Writer().U16(0x4000).U16(5).Text("维护", 5));
    kept.ServerCloses();
    roomHost->ConnectRoom(match);
    kept.Accept();
    kept.Deliver(11, 101, Writer().U32(0).Raw({'n', 'o', '!'}));
    EXPECT_EQ(notices.Take(), (std::vector<std::string>{"START_PROGRESS 10/20|正在连接房间，请稍候...|取消",
                                                        "STOP_PROGRESS 10/20", "START_PROGRESS 10/20|正在连接房间，请稍候...|取消",
                                                        "STOP_PROGRESS 10/20", "ERROR|no|10"}));
    EXPECT_EQ(roomHost->FindRoom(kKind, 20), nullptr) << "refused, the match room was left";
    EXPECT_TRUE(room->IsEntryUnderWay());
    room->OnTimer(ROOM_TIMER_ENTRY_STEP);
    EXPECT_EQ(notices.Take(), (std::vector<std::string>{"STOP_PROGRESS 10/1",
                                                        "ERROR|房间服务器没有响应，请稍后再试，或进入其他房间。|10"}));
    EXPECT_TRUE(roomHost->HasNoRoom());
    ReleasePosted();
}

// Switching accounts while a room connects ends its entry first: the progress goes with
// the room, and the lobby is not left waiting behind a pop-up.
TEST_F(RoomHostTest, ALogOffDuringAnEntryEndsItsProgress)
{
    ASSERT_NE(Enter(1), nullptr);
    notices.lines.clear();
    roomHost->CloseAllRooms(true);
    EXPECT_EQ(notices.Take(), (std::vector<std::string>{"STOP_PROGRESS 10/1"}));
    EXPECT_TRUE(roomHost->HasNoRoom());
}

TEST_F(RoomHostTest, PlayingRoomsAndLogOff)
{
    CRoomSession* plain = Enter(1);
    CRoomSession* currency = Enter(2);
    (void)plain;
    ASSERT_NE(currency, nullptr);
    EXPECT_EQ(roomHost->IsAnyRoomPlaying(), nullptr);
    currency->m_wRoomTypeFlags = RT_CURRENCY;
    EXPECT_EQ(roomHost->IsAnyRoomPlaying(), nullptr);  // not logged on yet
    currency->m_nRoomState = ROOM_STATE_USABLE;
    EXPECT_EQ(roomHost->IsAnyRoomPlaying(), currency);
    // A server logs the user off: the rooms close, and the frame ends the sign-in as a log-off
    // does (the lobby connection closed, nothing reconnects for nobody).
    roomHost->ForceLogOff();
    EXPECT_TRUE(roomHost->HasNoRoom());
    EXPECT_EQ(GetSelfUserRecord().dwUserID, 0u);
    EXPECT_EQ(frame.calls.back(), "EndSignIn");
}

TEST_F(RoomHostTest, QuickStartOutsideTheLogOnAsksThenEntersAgain)
{
    CRoomSession* room = Enter(1);
    room->QuickStart();
    ASSERT_EQ(questions.asked.size(), 1u);
    EXPECT_EQ(questions.asked.front().text, "与游戏服务器的连接已经中断，是否退出当前游戏房间？");
    questions.Answer(true);
    CRoomSession* again = roomHost->FindRoomSession(kKind, 1);
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, room);
    EXPECT_TRUE(roomHost->IsQuickStartRoom(*again));
    // A question answered after its room closed does nothing.
    again->QuickStart();
    roomHost->ForceQuitRoom(*again, false);
    ReleasePosted();
    questions.Answer(true);
    EXPECT_TRUE(roomHost->HasNoRoom());
}

TEST(InstalledGame, ProgramNamesAndVersions)
{
    EXPECT_EQ(GameProgramName("LandVD.exe"), "LandVD");
    EXPECT_EQ(GameProgramName("Land.EXE"), "Land");
    EXPECT_EQ(GameProgramName("Land"), "Land");
    for (const char* bad : {"../x.exe", "a/b.exe", "..", "", "x:y.exe", "a\\b.exe"})
        EXPECT_FALSE(GameProgramName(bad).has_value()) << bad;
    struct Case {
        const char* installed;
        std::uint32_t required;
        bool older;
    };
    const Case cases[] = {
        {"2.0.0.0", 0x01050000, false},  // newer in major: not outdated
        {"1.5.0.3", 0x01050009, false},  // the revision does not count
        {"1.4.9.9", 0x01050000, true},
        {"1.5.0", 0x01050100, true},
        {"0.0.0.0", 0x00000000, false},
    };
    for (const Case& c : cases) {
        const auto version = ParseGameVersion(c.installed);
        ASSERT_TRUE(version.has_value()) << c.installed;
        EXPECT_EQ(IsOlderGame(*version, RequiredGameVersion(c.required)), c.older) << c.installed;
    }
    for (const char* bad : {"", "1.x", "1..2", "a.b.c.d", "1.2.3.4.5"})
        EXPECT_FALSE(ParseGameVersion(bad).has_value()) << bad;
}

TEST(InstalledGame, ChecksTheProgramFolder)
{
    testsupport::TempFolder folder;
    tagGameKind kind = TestKind();
    EXPECT_EQ(CheckInstalledGame(folder.Path(), kind), GameInstall::Missing);
    folder.Write("LandVD", "#!/bin/sh\n");
    ::chmod((folder.Path() + "/LandVD").c_str(), 0755);
    // Without a version it can read, the check takes the game as it is.
    EXPECT_EQ(CheckInstalledGame(folder.Path(), kind), GameInstall::Ready);
    folder.Write("LandVD.ver", "not a version\n");
    EXPECT_EQ(CheckInstalledGame(folder.Path(), kind), GameInstall::Ready);
    folder.Write("LandVD.ver", "1.4.9.9\n");
    EXPECT_EQ(CheckInstalledGame(folder.Path(), kind), GameInstall::Outdated);
    folder.Write("LandVD.ver", "1.5.0.2\n");
    EXPECT_EQ(CheckInstalledGame(folder.Path(), kind), GameInstall::Ready);
    // An install that moves the game into place, or was cut off while it did, names the
    // game's files in its record until it has ended: the game is not there yet.
    for (const char* record : {"LandVD\n", "Res/a.dat\nLandVD.ver\n"}) {
        SCOPED_TRACE(record);
        folder.Write(".install/k3Xq9Z/moving", record);
        EXPECT_EQ(CheckInstalledGame(folder.Path(), kind), GameInstall::Missing);
        std::filesystem::rename(folder / ".install/k3Xq9Z/moving", folder / ".install/k3Xq9Z/done");
        EXPECT_EQ(CheckInstalledGame(folder.Path(), kind), GameInstall::Ready);
        std::filesystem::remove_all(folder / ".install");
    }
    folder.Write(".install/k3Xq9Z/moving", "LandVD.exe\nRes/LandVD\n");
    EXPECT_EQ(CheckInstalledGame(folder.Path(), kind), GameInstall::Ready) << "other files than the game's";
    CopyWireText(kind.szProcessName, "../LandVD.exe", 13);
    EXPECT_EQ(CheckInstalledGame(folder.Path(), kind), GameInstall::BadName);
}

}  // namespace
}  // namespace roomtest
