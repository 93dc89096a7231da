// The script functions that act on rooms, games and ids, and the plaza actions, over the
// room host stand-in.
#include "lobby/RoomUserHandles.h"
#include "lobby/service/LobbyService.h"
#include "lobby/SelfUserRecord.h"
#include "platform/win32/MessageQueue.h"
#include "tests/lobby/GameListFixture.h"
#include "tests/support/FakeMainFrameLink.h"
#include "tests/support/widgets/WidgetTestApp.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

namespace {

using Lines = std::vector<std::string>;

RoomUserView User(std::uint32_t id, const char* name, std::uint16_t table, std::uint16_t chair)
{
    RoomUserView user;
    user.dwUserID = id;
    user.strNickName = name;
    user.wTableID = table;
    user.wChairID = chair;
    return user;
}

class GameListFunctions : public GameListFixture {
protected:
    void SetUp() override
    {
        GameListFixture::SetUp();
        // The online counts of the program's lobby service: none from an earlier test.
        CLobbyService::GetInstance().ResetServiceState();
        SendList();
        Events();
        const CGameListServerItem* server = list.FindServer(10, 2);
        room = host.OpenRoom(server->GetServerInfo(), server->GetKindItem()->GetKindInfo());
        room->m_dwManageWord = 0x25;
        room->m_wSecondFlags = 0x0004;
        room->m_MatchAwards[0] = 100;
        room->m_MatchAwards[2] = 50;
        RoomUserView player = User(200, "玩家", 5, 2);
        player.lGold = 5000000000;
        player.dwGameID = 777;
        player.wFaceID = 12;
        player.dwUserRight = 0x29;
        player.dwGameCounters[0] = 1;
        player.dwGameCounters[1] = 2;
        player.dwGameCounters[2] = 3;
        player.dwGameCounters[3] = 4;
        room->m_Users[200] = player;
        room->m_Users[100] = User(100, "自己", 3, 1);
        room->m_Users[300] = User(300, "站着", 0xFFFF, 0xFFFF);
        room->m_Users[400] = User(400, "同桌", 3, 2);
        room->m_dwSelfUserID = 100;
    }

    // The call's results, each through tostring, joined by "|".
    std::string Call(const std::string& call)
    {
        Run("local r = {" + call + "}\n"
            "local parts = {}\n"
            "for i = 1, #r do parts[i] = tostring(r[i]) end\n"
            "__out = table.concat(parts, '|')");
        return Global("__out");
    }

    CStandInRoom* room = nullptr;
};

struct RoomCall {
    const char* call;
    std::string results;
    Lines requests;  // what the room 10/2 was asked
};

TEST_F(GameListFunctions, RoomFunctionsReachTheOpenRoomWithTheirArguments)
{
    const RoomCall calls[] = {
        {"QuickStartGame(10, 2)", "", {"QuickStart"}},
        {"QuickStartGame(10, 9)", "", {}},
        {"QuickStartGame('x', 2)", "", {}},
        {"MatchApply(10, 2, true)", "", {"QuickStart"}},
        {"MatchApply(10, 2, false)", "", {"CancelMatchApply"}},
        {"MatchApply(10, 2, 1)", "", {}},
        {"ButtonHitTable(10, 2, 4, 1)", "", {"HitTable 4 1 0"}},
        {"ButtonHitTable(10, 2, 4)", "", {}},
        {"SetTablePassword(10, 2, 4, 1, true, 'pw')", "", {"RequestSeatWithPassword 4 1 1 pw"}},
        {"SetTablePassword(10, 2, 4, 1, true)", "", {}},
        {"AskTablePassword(10, 2, 4, 1, false)", "", {"AskTablePassword 4 1 0"}},
        {"AskTablePassword(10, 9, 4, 1, false)", "", {}},
        {"AskTablePassword(10, 2, 4, 1)", "", {}},
        {"PlaceRoomQuickStart(10, 2, 700, 140, 800, 168)", "", {"ShowQuickStartButton 700 140 800 168"}},
        {"PlaceRoomQuickStart(10, 2)", "", {"HideQuickStartButton"}},
        {"PlaceRoomQuickStart(10, 9, 700, 140, 800, 168)", "", {}},
        {"CloseRoom(10, 2, false)", "", {"ConfirmLeave 0"}},
        {"SendContestSitDownPacket(10, 2)", "", {"SendContestSitDown"}},
        {"ManagerServer(10, 2, 260, true)", "", {"SendManagerCommand 4 1"}},
        {"GetRoomManageSetting(10, 2)", "true|false|false|true|true|false", {}},
        {"GetRoomManageSetting(10, 3)", "", {}},
        {"GetRoomUserInfo(10, 2, 5, 2)", "玩家|777|5000000000|12|{player}", {}},  // the user's handle last
        {"GetRoomUserInfo(10, 2, 5, 3)", "", {}},
        {"LuaFindUser(10, 2, 200)", "5|2|玩家", {}},
        {"LuaFindUser(10, 2, 300)", "-1|-1|站着", {}},
        {"LuaFindUser(10, 2, 999)", "", {}},
        {"GetUserRight(10, 2, 200)", "true|true|false|true", {}},
        {"GetUserRight(10, 2, 0)", "", {}},
        {"GetUserMinMaxWinScore(10, 2, 200)", "", {"QueryUserMinMaxWinScore 200"}},
        {"SetUserMinMaxWinScore(10, 2, 200, '-5', '9000000000')", "", {"SetUserMinMaxWinScore 200 -5 9000000000"}},
        {"SetUserMinMaxWinScore(10, 2, 200, '-5')", "", {}},
        {"SendRoomGMCommand(10, 2, '@kick 5')", "", {"SendChatText @kick 5"}},
        {"SendRoomChatPacket(10, 2, 200, '你好')", "", {"SendChatMessage 200 0 你好"}},
        {"SendRoomChatPacket(10, 2, '你好')", "", {}},
        {"SendRoomCommand(10, 2, 1120)", "", {"OnCommand 1120"}},
        {"SendRoomCommand(10, 2, 1111, 300, 8, 360, 34)", "", {"OnCommandAt 1111 300 8 360 34"}},
        {"SendRoomCommand(10, 2, 1111, 300, 8)", "", {"OnCommand 1111"}},
        {"SendRoomCommand(10, 9, 1120)", "", {}},
        {"SendRoomCommand(10, 2)", "", {}},
        {"GetRoomUserMenu(10, 2, 200)", "", {}},  // a room that offers no menu
        {"GetRoomUserMenu(10, 2, 999)", "", {}},
        {"GetMatchRoomAward(10, 2)", "100|50", {}},
        {"GetMatchApply(10, 2)", "false", {}},
        {"GetMatchRoomInfo(10, 2)", "0|0|0||每天 00:00—00:00|true", {}},
        {"GetMatchRoomInfo(10, 3)", "0|13|23|desc3|周末 20:05—21:30|false", {}},
        {"GetMatchRoomInfo(99, 9)", "0|0|0|||false", {}},
    };
    // Handles are numbered for the process's life: the player's is whatever number it has.
    const std::string playerHandle = std::to_string(GetRoomUserHandles().HandleOf({room, 10, 2, 200}));
    for (const RoomCall& c : calls) {
        const std::size_t before = room->Requests().size();
        std::string results = c.results;
        if (const std::size_t at = results.find("{player}"); at != std::string::npos)
            results.replace(at, 8, playerHandle);
        EXPECT_EQ(Call(c.call), results) << c.call;
        const Lines made(room->Requests().begin() + static_cast<long>(before), room->Requests().end());
        EXPECT_EQ(made, c.requests) << c.call;
    }
    EXPECT_EQ(Events(), Lines{});

    // A user's menu: its items as the room builds them; its commands then act on that user.
    room->m_UserMenu = {{1324, "发短私聊信息...", true, false, true}, {1379, "踢用户下线...", false, true, false}};
    const std::size_t asked = room->Requests().size();
    EXPECT_EQ(Call("(function() local m = GetRoomUserMenu(10, 2, 200) "
                   "return #m, m[1].id, m[1].text, m[1].enabled, m[1].default, m[2].enabled, m[2].separator end)()"),
              "2|1324|发短私聊信息...|true|true|false|true");
    EXPECT_EQ(Lines(room->Requests().begin() + static_cast<long>(asked), room->Requests().end()),
              Lines{"SetMenuUser 200"});
    EXPECT_EQ(Call("GetRoomUserMenu(10, 2, 999)"), "") << "no user, no menu";
    EXPECT_EQ(Call("GetRoomUserMenu(10, 9, 200)"), "") << "no room, no menu";

    room->m_bMatchApplied = true;
    EXPECT_EQ(Call("GetMatchApply(10, 2)"), "true");
    room->m_bPlaying = true;
    EXPECT_EQ(Call("GetMatchApply(10, 2)"), "false");
    room->m_wSecondFlags = 0x0014;  // the match is closed
    EXPECT_EQ(Call("GetMatchRoomInfo(10, 2)"), "0|0|0||每天 00:00—00:00|false");
}

// Before the lobby closes or logs off, the room host is asked about a running game; true
// when it asked. Any other word asks nothing.
TEST_F(GameListFunctions, TheQuestionAboutARunningGameIsTheHostsToAsk)
{
    EXPECT_EQ(Call("AskAboutRunningGame('close')"), "false");
    EXPECT_EQ(host.Requests().back(), "AskAboutRunningGame close");
    host.m_gameRunning = true;
    EXPECT_EQ(Call("AskAboutRunningGame('logoff')"), "true");
    EXPECT_EQ(host.Requests().back(), "AskAboutRunningGame logoff");
    const std::size_t asked = host.Requests().size();
    EXPECT_EQ(Call("AskAboutRunningGame('leave')"), "true");
    EXPECT_EQ(Call("AskAboutRunningGame('quit')"), "false");
    EXPECT_EQ(Call("AskAboutRunningGame()"), "false");
    EXPECT_EQ(host.Requests().size(), asked + 1);
}

TEST_F(GameListFunctions, UserHandlesNameTheUserNotTheRecord)
{
    const std::string handle = Call("select(5, GetRoomUserInfo(10, 2, 5, 2))");
    ASSERT_FALSE(handle.empty());
    EXPECT_EQ(Call("GetUserWinLost(" + handle + ")"), "1|2|3|4");
    EXPECT_EQ(Call("select(5, GetRoomUserInfo(10, 2, 5, 2))"), handle);  // the same user, the same handle
    room->m_Users[200].dwGameCounters[3] = 9;
    EXPECT_EQ(Call("GetUserWinLost(" + handle + ")"), "1|2|3|9");

    room->m_Users.erase(200);  // the user left the room
    EXPECT_EQ(Call("GetUserWinLost(" + handle + ")"), "");
    EXPECT_EQ(Call("GetUserWinLost(0)"), "");
    EXPECT_EQ(Call("GetUserWinLost(12345)"), "");
    EXPECT_EQ(Call("GetUserWinLost(-1)"), "");
}

// The room screens read a listed user's room and seat through its handle, and learn which
// room fired an event.
TEST_F(GameListFunctions, TheScreensReadAUsersSeatAndTheRoomOfAnEvent)
{
    room->m_Users[200].cbUserStatus = 5;
    const std::string player = Call("select(5, GetRoomUserInfo(10, 2, 5, 2))");
    const std::string self = Call("select(5, GetRoomUserInfo(10, 2, 3, 1))");
    EXPECT_EQ(Call("GetRoomUserState(" + player + ")"), "10|2|5|2|5|false|200");
    EXPECT_EQ(Call("GetRoomUserState(" + self + ")"), "10|2|3|1|0|true|100");
    room->m_Users[100].wTableID = room->m_Users[100].wChairID = 0xFFFF;  // stood up
    EXPECT_EQ(Call("GetRoomUserState(" + self + ")"), "10|2|-1|-1|0|true|100");
    room->m_Users.erase(200);
    EXPECT_EQ(Call("GetRoomUserState(" + player + ")"), "");
    EXPECT_EQ(Call("GetRoomUserState()"), "");

    EXPECT_EQ(Call("GetEventRoom()"), "");
    {
        const CFiringRoomScope outer(RoomKey{10, 2});
        EXPECT_EQ(Call("GetEventRoom()"), "10|2");
        {
            const CFiringRoomScope inner(RoomKey{20, 2});
            EXPECT_EQ(Call("GetEventRoom()"), "20|2");
        }
        EXPECT_EQ(Call("GetEventRoom()"), "10|2");
    }
    EXPECT_EQ(Call("GetEventRoom()"), "");
}

TEST_F(GameListFunctions, InRoomsThatHideUsersOnlyTheOwnTableIsSeen)
{
    room->m_wRoomTypeFlags = 0x1000;
    EXPECT_EQ(Call("(GetRoomUserInfo(10, 2, 5, 2))"), "同桌");
    room->m_dwSelfUserID = 0;  // not in the room: the table asked for stands
    EXPECT_EQ(Call("(GetRoomUserInfo(10, 2, 5, 2))"), "玩家");
}

TEST_F(GameListFunctions, RoomsAreEnteredThroughTheRoomHost)
{
    Run("ConnectGameServer(4)");              // the one room with server id 4: 10/4
    Run("EnterLockedRoom(CombineKindIDServerID(1, 9))");  // low half kind 9, high half server 1
    Run("EnterLockedRoom(CombineKindIDServerID(9, 1))");  // kind 1, server 9: not in the list
    Run("ConnectGameServer(77)");
    Run("ConnectGameServer()");
    EXPECT_EQ(host.Requests(), (Lines{"EnterGameRoom 10 4", "EnterGameRoom 9 1"}));
}

// The games 10 and 20 both have a room of server id 2 (an ordinary room and a match room):
// the server id alone names neither, the kind id beside it names each.
TEST_F(GameListFunctions, ARoomIdThatTwoGamesShareIsEnteredByItsGame)
{
    Run("ConnectGameServer(2)");
    EXPECT_EQ(host.Requests(), Lines{});
    EXPECT_NE(LogText().find("ConnectGameServer: rooms of several games have the server id 2"), std::string::npos);
    Run("ConnectGameServer(2, 20)");
    Run("ConnectGameServer(2, 10)");
    Run("ConnectGameServer(2, 9)");  // the game 9 has no room 2
    EXPECT_EQ(host.Requests(), (Lines{"EnterGameRoom 20 2", "EnterGameRoom 10 2"}));
}

TEST_F(GameListFunctions, KindAndServerIdsCombineAndSplit)
{
    EXPECT_EQ(Call("SplitKindIDServerID(7 * 65536 + 9)"), "7|9");
    EXPECT_EQ(Call("CombineKindIDServerID(7, 9)"), "458761");
    for (const char* pair : {"0, 0", "1, 65535", "65535, 65535", "32768, 1", "300, 4000"})
        EXPECT_EQ(Call(std::string("SplitKindIDServerID(CombineKindIDServerID(") + pair + "))"),
                  [&] {
                      std::string p = pair;
                      return p.replace(p.find(", "), 2, "|");
                  }())
            << pair;
    EXPECT_EQ(Call("CombineKindIDServerID(7)"), "");
}

TEST_F(GameListFunctions, GamesAndTypesByIndex)
{
    EXPECT_EQ(Call("GetNextKindID(0)"), "3|103");
    EXPECT_EQ(Call("GetNextKindID(3)"), "9|109");
    EXPECT_EQ(Call("GetNextKindID(4)"), "");
    EXPECT_EQ(Call("GetNextKindID(-1)"), "");
    EXPECT_EQ(Call("GetNextTypeID(2)"), "101|5");
    EXPECT_EQ(Call("GetNextTypeID(3)"), "");
    EXPECT_EQ(Call("GetResourceDirectory(10, 3)"), "Game.exe|true");
    EXPECT_EQ(Call("GetResourceDirectory(10, 2)"), "Game.exe|false");
    EXPECT_EQ(Call("GetResourceDirectory(10, 99)"), "");
}

TEST_F(GameListFunctions, DownloadsOnlineCountsAndLobbyChatGoToTheirOwners)
{
    FakeMainFrameLink frame;
    Run("DownLoadGame(10) DownLoadGame(0) DownLoadGame(77) DownLoadGame('x') CancleGameDownLoad(20)");
    EXPECT_EQ(frame.calls,
              (Lines{"DownLoadClient 斗地主 Game.exe 10 1 0", "DownLoadClient 游戏大厅 (none) 0 1 0", "CancelDownload 20"}));

    // The lobby server's online counts, as the lobby service keeps them.
    CRecordWriter counts;
    WriteRecord(counts, tagOnLineCountInfo{1234, 10, 2});
    WriteRecord(counts, tagOnLineCountInfo{56, 10, 3});
    std::vector<std::uint8_t> body = counts.Data();
    ASSERT_TRUE(CLobbyService::GetInstance().OnSystemChatMessage(CMD_Command{30, 5}, body.data(),
                                                                 static_cast<std::uint16_t>(body.size()), nullptr));
    EXPECT_EQ(Call("GetOnlineCount(10, 2)"), "1234");
    EXPECT_EQ(Call("(GetMatchRoomInfo(10, 3))"), "56");
    EXPECT_EQ(Call("GetOnlineCount(10, 9)"), "0");
    Events();

    // A chat line goes to the lobby service, which answers it (here: no horn, or too soon).
    Record({"CHAT_RECV_MSG"});
    Run("SendGMCommand('大家好') SendGMCommand()");
    EXPECT_EQ(Events().size(), 1u);
}

TEST_F(GameListFunctions, ReconnectIsAskedOfTheMainWindow)
{
    widgettest::EnsureWidgetApplication();  // the widget tests of this binary need its kind
    win32::CMessageQueue queue;
    Run("ReConnectGameServer(10, 2)");  // no main frame: nothing
    FakeMainFrameLink frame;  // its window: none, so the message goes to the queue alone
    Run("ReConnectGameServer(10, 2)");
    Run("ReConnectGameServer(10)");
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, 1));
    EXPECT_EQ(msg.message, WM_RECONNECT_GAME_ROOM);
    EXPECT_EQ(msg.wParam, 10u);
    EXPECT_EQ(msg.lParam, 2);
    EXPECT_FALSE(PeekMessage(&msg, 1));
}

// A game folder of its own as the program folder.
class GameFolder : public GameListFixture {
protected:
    void SetUp() override
    {
        GameListFixture::SetUp();
        if (const char* old = std::getenv("TARNWICK_PROGRAM_DIR"))
            m_oldProgram = old;
        ::setenv("TARNWICK_PROGRAM_DIR", program.Path().c_str(), 1);
        using namespace gamelisttest;
        Send(SUB_GP_LIST_TYPE, Body({Type(1, "t"), Type(100, "服务")}));
        Send(SUB_GP_LIST_KIND, Body({Kind(1, 10, "地主", 0, "LandVD.exe"), Kind(1, 11, "象棋", 0, "Chess.exe"),
                                     Kind(1, 12, "坏", 0, "../Evil.exe"), Kind(100, 2, "银行")}));
    }
    void TearDown() override
    {
        if (m_oldProgram)
            ::setenv("TARNWICK_PROGRAM_DIR", m_oldProgram->c_str(), 1);
        else
            ::unsetenv("TARNWICK_PROGRAM_DIR");
        GameListFixture::TearDown();
    }
    std::string Call(const std::string& call)
    {
        Run("local r = {" + call + "} for i = 1, #r do r[i] = tostring(r[i]) end __out = table.concat(r, '|')");
        return Global("__out");
    }
    // The first bytes of a PNG picture of the size.
    static std::string PngHead(std::uint32_t width, std::uint32_t height)
    {
        std::string head("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR", 16);
        for (std::uint32_t v : {width, height})
            for (int shift = 24; shift >= 0; shift -= 8)
                head += static_cast<char>((v >> shift) & 0xFF);
        return head + std::string("\x08\x06\0\0\0", 5);
    }

    testsupport::TempFolder program;
    std::optional<std::string> m_oldProgram;
};

TEST_F(GameFolder, ConfigInfoComesFromTheGamesOwnFolder)
{
    program.Write("Land/Config.INI", "[TABLE]\nTBTemplate=3\nScaleBack=2\nroommode=100\n");
    program.Write("Land/gamestart.png", PngHead(800, 120));
    program.Write("Chess/Config.INI", "[TABLE]\nTBTemplate=4\nroommode=7\n");
    program.Write("Chess/gamestart.png", PngHead(800, 120));
    program.Write("Evil.exe", "");
    program.Write("Config.INI", "[TABLE]\nTBTemplate=66\n");  // what a path out of the game folder would read

    EXPECT_EQ(Call("GetGameConfigInfo(10)"), "3|2|200|120");
    EXPECT_EQ(Call("GetGameConfigInfo(11)"), "4|1|0|0");  // roommode other than 100
    EXPECT_EQ(Call("GetGameConfigInfo(12)"), "0|1|0|0");  // refused name: not installed
    EXPECT_EQ(Call("GetGameConfigInfo(77)"), "");
    program.Write("Land/gamestart.png", "not a picture");
    EXPECT_EQ(Call("GetGameConfigInfo(10)"), "3|2|0|0");
    EXPECT_EQ(Call("GetResourceDirectory(12, 1)"), "");

    FakeMainFrameLink frame;
    Run("DownLoadGame(12)");  // no download of a file named by a path
    Run("DownLoadGame(11)");
    EXPECT_EQ(frame.calls, (Lines{"DownLoadClient 象棋 Chess.exe 11 1 0"}));
}

TEST_F(GameFolder, PlazaActionsByNodeKind)
{
    plaza.RunPlazaAction(list.FindKind(10));  // installed: nothing
    plaza.RunPlazaAction(list.FindKind(12));  // refused program name: not installed
    plaza.RunPlazaAction(list.FindType(1));
    plaza.RunPlazaAction(list.GetRootItem(0));
    plaza.RunPlazaAction(nullptr);
    EXPECT_EQ(Events(), (Lines{"SHOW_ERROR_STR|0|【坏】还没有安装，现在是否下载？"}));

    // The user-service game asks to leave the rooms in play first.
    tagGameServer server = gamelisttest::Room(10, 1, "r");
    tagGameKind kind = list.FindKind(10)->GetKindInfo();
    host.OpenRoom(server, kind)->m_wRoomTypeFlags = ROOM_TYPE_CURRENCY;
    server.wServerID = 2;
    host.OpenRoom(server, kind);
    plaza.GetTree().Initialize(&plaza);
    plaza.GetTree().ActivateItem(list.FindKind(2));
    EXPECT_EQ(Events(), (Lines{"SHOW_ERROR_STR|10|请在当前操作前，先退出游戏房间！"}));

    gamelisttest::Bytes room = gamelisttest::Body({gamelisttest::Room(11, 4, "r4")});
    Send(SUB_GP_LIST_SERVER, room);
    plaza.RunPlazaAction(list.FindServer(11, 4));
    EXPECT_EQ(host.Requests(), (Lines{"EnterGameRoom 11 4"}));
}

TEST_F(GameFolder, AMatchKindStartsItsOwnProgramWithTheUserToken)
{
    // The game: a script that writes its arguments into a pipe the test reads.
    const std::string pipe = program / "args.fifo";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    program.Write("Match.exe", "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > \"$(dirname \"$0\")/args.fifo\"\n");
    ASSERT_EQ(::chmod((program / "Match.exe").c_str(), 0700), 0);
    const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);

    SelfUserRecord& user = GetSelfUserRecord();
    user.Clear();
    user.dwUserID = 42;
    std::strcpy(user.szAccounts, "alice bob");
    std::strcpy(user.szPassToken, "tok;en");
    Send(SUB_GP_LIST_MATCH_KIND, gamelisttest::Body({gamelisttest::MatchKind(1, 501, "比赛", "Match.exe")}));
    plaza.RunPlazaAction(list.FindMatchKind(501));
    user.Clear();

    std::string arguments;
    char buffer[512];
    for (;;) {
        pollfd wait{reader, POLLIN, 0};
        ASSERT_GT(::poll(&wait, 1, 10000), 0) << "the game did not write its arguments";
        const ssize_t n = ::read(reader, buffer, sizeof buffer);
        if (n > 0)
            arguments.append(buffer, static_cast<std::size_t>(n));
        else if (n == 0 && (wait.revents & POLLHUP) != 0)
            break;  // the game closed its end
    }
    ::close(reader);
    EXPECT_EQ(arguments, program / "Match.exe" + "\n/UserToken:42#alice bob#tok;en\n/KindID:501\n/WndPlaza:0\n");
    EXPECT_EQ(Events(), Lines{});

    // A program that is not there, and one named by a path, are reported as not installed.
    Send(SUB_GP_LIST_MATCH_KIND, gamelisttest::Body({gamelisttest::MatchKind(1, 502, "缺", "Missing.exe"),
                                                     gamelisttest::MatchKind(1, 503, "外", "/bin/true")}));
    plaza.RunPlazaAction(list.FindMatchKind(502));
    plaza.RunPlazaAction(list.FindMatchKind(503));
    EXPECT_EQ(Events(), (Lines{"SHOW_ERROR_STR|0|【缺】还没有安装，现在是否下载？",
                               "SHOW_ERROR_STR|0|【外】还没有安装，现在是否下载？"}));
    EXPECT_FALSE(StartStandAloneGame("../Match.exe", 501, nullptr));
}

}  // namespace
