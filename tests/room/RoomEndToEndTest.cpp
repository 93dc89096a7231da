// End to end with the simulated platform's room server on 127.0.0.1: a room of the program
// (its window, the client-socket component) for one user, and a second user at a plain
// client speaking the room protocol byte by byte. They see each other's records, one sits
// and the other sees the seat taken, one leaves and the other sees it go.
#include "tests/room/ProgramRoomFixture.h"

#include "foundation/ClientVersion.h"
#include "servers/Options.h"
#include "platform/ostrel/ChannelFolder.h"
#include "platform/win32/CodePage.h"
#include "tests/support/ChannelFolderPath.h"
#include "tests/support/ChildTest.h"
#include "tests/support/EnvironmentScope.h"
#include "tests/support/FrameClient.h"
#include "tests/support/ScratchMount.h"
#include "tests/support/SimulatedServer.h"
#include "tests/support/TempFolder.h"
#include "tests/support/Unprivileged.h"

#include <cstdlib>
#include <cstring>
#include <fstream>

namespace roomtest {
namespace {

using TestSupport::CFrameClient;
using TestSupport::CSimulatedServer;
using TestSupport::PeerMessage;

// The data files are UTF-8.
const char8_t kAccounts[] =
    u8"account\tpassword\tuser_id\tgame_id\tnickname\tgold\tingot\tbank_gold\tface\tmember_order\tlevel\texperience\t"
    u8"score\twins\tlosses\tdraws\tflees\n"
    u8"alice\t123456\t501\t7501\t阿丽\t10000\t5\t300\t2\t1\t4\t250\t800\t40\t50\t0\t10\n"
    u8"bob\t123456\t502\t7502\t阿博\t20000\t0\t0\t3\t0\t2\t60\t500\t40\t50\t0\t10\n";
const char8_t kGameList[] =
    u8"type\t1\t1\t1\t休闲游戏\n"
    u8"kind\t1\t10\t1\t1\t1.0.0.0\t0\t斗地主\tLandVD.exe\n"
    u8"room\t10\t1\t0\t-\t0\t测试房\n"
    u8"layout\t10\t4\t3\t0\n";

constexpr std::uint16_t kRoom = 1;

// Bob at a plain client.
class PlainClient {
public:
    bool Enter(CSimulatedServer& server)
    {
        if (!client.Connect(server.RoomPort(kKind, kRoom)))
            return false;
        CRecordWriter logon;
        logon.U32(GetClientVersionWord()).U32(0x1000).U32(502).U32(0).Text(server.PassToken("bob", "123456"), 42);
        logon.Zeros(2).AddField(1000, "0a1b2c3d4e5f60718293a4b5c6d7e8f9", 33, 1024);
        client.Send(11, 2, logon.Data());
        return WaitFor([](const PeerMessage& m) { return m.main == 11 && m.sub == 102; });
    }
    // Reads until a message that `wanted` takes; everything read is kept in `seen`.
    template <typename Wanted>
    bool WaitFor(Wanted wanted)
    {
        for (;;) {
            const std::optional<PeerMessage> message = client.Receive();
            if (!message)
                return false;
            seen.push_back(*message);
            if (wanted(*message))
                return true;
        }
    }
    // A 12/101 of this user, table and status.
    static bool IsStatus(const PeerMessage& m, std::uint32_t userId, std::uint16_t table, std::uint8_t status)
    {
        if (m.main != 12 || m.sub != 101 || m.data.size() < 12)
            return false;
        CRecordReader in(m.data.data(), m.data.size());
        const std::uint32_t id = in.U32();
        const std::uint16_t at = in.U16();
        in.Skip(2);
        return id == userId && at == table && in.U8() == status;
    }
    CFrameClient client;
    std::vector<PeerMessage> seen;
};

class RoomEndToEndTest : public ProgramRoomFixture {
protected:
    void SetUp() override
    {
        ProgramRoomFixture::SetUp();
        SimServer::ServerOptions options = CSimulatedServer::DemoOptions();
        options.accountsFile = files.Write("accounts.txt", reinterpret_cast<const char*>(kAccounts));
        options.gameListFile = files.Write("gamelist.txt", reinterpret_cast<const char*>(kGameList));
        server = std::make_unique<CSimulatedServer>(options);

        // Alice is the signed-in user of the program.
        SelfUserRecord& self = GetSelfUserRecord();
        self.dwUserID = 501;
        const std::string token = server->PassToken("alice", "123456");
        ASSERT_FALSE(token.empty()) << server->Log();
        CopyWireText(self.szPassToken, token.c_str(), token.size());
        tagGameServer room = TestServer(0, kRoom);
        room.dwServerAddr = CSimulatedServer::Address();
        room.wServerPort = server->RoomPort(kKind, kRoom);
        AddToGameList(room);
        MakeHost();
    }
    void TearDown() override
    {
        ProgramRoomFixture::TearDown();
        server.reset();
    }

    testsupport::TempFolder files;
    std::unique_ptr<CSimulatedServer> server;
};

TEST_F(RoomEndToEndTest, TwoUsersSeeEachOtherSitAndLeave)
{
    CRoomSession* room = roomHost->EnterGameRoom(kKind, kRoom);
    ASSERT_NE(room, nullptr);
    ASSERT_TRUE(RunUntil([&] { return room->GetRoomState() == ROOM_STATE_USABLE; })) << server->Log();
    ASSERT_NE(room->OwnUser(), nullptr);
    EXPECT_STREQ(room->OwnUser()->GetNickName(), "阿丽");
    EXPECT_EQ(room->m_TableView.GetTableCount(), 4);
    EXPECT_EQ(room->m_TableView.GetChairCount(), 3);

    // Bob comes: each sees the other's record.
    PlainClient bob;
    ASSERT_TRUE(bob.Enter(*server));
    const auto aliceCame = std::find_if(bob.seen.begin(), bob.seen.end(), [](const PeerMessage& m) {
        return m.main == 12 && m.sub == 100 && m.data.size() >= 48 && m.data[16] == 0xF5 && m.data[17] == 0x01;
    });
    EXPECT_NE(aliceCame, bob.seen.end());  // user id 501 at offset 16 of the head
    ASSERT_TRUE(RunUntil([&] { return room->m_UserManager.SearchUserByUserID(502) != nullptr; }));
    const UserRecord& bobRecord = *room->m_UserManager.SearchUserByUserID(502)->GetUserData();
    EXPECT_STREQ(bobRecord.szNickName, "阿博");
    EXPECT_EQ(bobRecord.dwGameID, 7502u);
    EXPECT_EQ(bobRecord.lScore, 500);
    EXPECT_EQ(bobRecord.Flees(), 10u);

    // Alice sits at table 1, chair 0: Bob is told, and the chair is taken for him.
    room->OnLButtonHitTable(1, 0, false);
    ASSERT_TRUE(bob.WaitFor([](const PeerMessage& m) { return PlainClient::IsStatus(m, 501, 1, 2); }));
    ASSERT_TRUE(RunUntil([&] { return room->OwnTable() == 1; }));
    EXPECT_EQ(room->m_TableView.GetChairUser(1, 0), room->OwnUser());
    bob.client.Send(12, 1, Writer().U16(1).U16(0).U8(0).U8(0));
    ASSERT_TRUE(bob.WaitFor([](const PeerMessage& m) { return m.main == 12 && m.sub == 105; }));
    EXPECT_EQ(bob.seen.back().data[8], 4);  // refused: the chair is taken

    // Bob sits beside her; Alice's room shows him there.
    bob.client.Send(12, 1, Writer().U16(1).U16(1).U8(0).U8(0));
    ASSERT_TRUE(RunUntil([&] {
        const IUserItem* seated = room->m_TableView.GetChairUser(1, 1);
        return seated != nullptr && seated->GetUserID() == 502;
    }));

    // Bob goes: Alice's room lets him go and frees his chair.
    bob.client.Close();
    ASSERT_TRUE(RunUntil([&] { return room->m_UserManager.SearchUserByUserID(502) == nullptr; }));
    EXPECT_EQ(room->m_TableView.GetChairUser(1, 1), nullptr);
    EXPECT_EQ(room->m_UserManager.GetActiveUserCount(), 1);
    EXPECT_TRUE(server->Violations().empty()) << server->Log();

    // Alice leaves the room.
    roomHost->CloseAllRooms(false);
    EXPECT_TRUE(roomHost->HasNoRoom());
    ReleaseClosedRooms();
}

// A table that Bob locks with the password of his rules: Alice's room learns the password
// as the table's text, refuses a wrong one itself (nothing reaches the server, the password
// is asked again) and sits with the right one.
TEST_F(RoomEndToEndTest, ALockedTableTakesItsPasswordAndRefusesAWrongOne)
{
    CRoomSession* room = roomHost->EnterGameRoom(kKind, kRoom);
    ASSERT_NE(room, nullptr);
    ASSERT_TRUE(RunUntil([&] { return room->GetRoomState() == ROOM_STATE_USABLE; })) << server->Log();
    PlainClient bob;
    ASSERT_TRUE(bob.Enter(*server));
    // Rules {scores, rates, password "abc", password on, limits off}, then a seat at table 2.
    CRecordWriter rules;
    rules.I32(0).I32(0).U16(0).U16(0).Text("abc", 42).U8(1).U8(0).U8(0).U8(0).U8(0).U8(0);
    bob.client.Send(12, 202, rules.Data());
    bob.client.Send(12, 1, Writer().U16(2).U16(0).U8(0).U8(0));
    ASSERT_TRUE(RunUntil([&] { return room->m_TableView.GetTableLock(2) != 0; })) << server->Log();
    events.Take();

    const auto seatRequests = [&] {
        int count = 0;
        for (const auto& request : server->Requests())
            count += request.main == 12 && request.sub == 1;
        return count;
    };
    const int before = seatRequests();
    room->OnLButtonHitTable(2, 1, false);
    EXPECT_EQ(events.Take({"SHOW_PASS_DLG"}), (std::vector<std::string>{"SHOW_PASS_DLG|10|1|2|1|false"}));
    room->RequestSeatWithPassword(2, 1, false, "abd");
    EXPECT_EQ(events.Take({"SHOW_PASS_DLG"}), (std::vector<std::string>{"SHOW_PASS_DLG|10|1|2|1|false"}));
    EXPECT_EQ(seatRequests(), before) << "a wrong password stays in the client";
    room->RequestSeatWithPassword(2, 1, false, "abc");
    ASSERT_TRUE(RunUntil([&] { return room->OwnTable() == 2; })) << server->Log();
    EXPECT_EQ(room->m_TableView.GetChairUser(2, 1), room->OwnUser());
    EXPECT_EQ(seatRequests(), before + 1);
    EXPECT_TRUE(server->Violations().empty()) << server->Log();

    roomHost->CloseAllRooms(false);
    ReleaseClosedRooms();
}

// The game program plays through the room: Alice sits beside Bob, her game starts and gets
// the room and the table's users; Bob's game message reaches it, its answer reaches Bob;
// Alice stands up and the game ends.
TEST_F(RoomEndToEndTest, TheGameStartsPlaysThroughTheRoomAndEndsWhenTheUserStandsUp)
{
    const std::string log = files / "game.log";
    ::setenv("TARNWICK_TEST_GAME_LOG", log.c_str(), 1);
    ::setenv("TARNWICK_TEST_GAME_SCRIPT", "announce; echo 19/1 19/2", 1);
    auto game = [&log] {
        std::vector<std::string> lines;
        std::ifstream in(log);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    };
    auto gameGot = [&game](const std::string& start) {
        for (const std::string& line : game())
            if (line.rfind(start, 0) == 0)
                return true;
        return false;
    };
    programFolder = win32::Utf8ToGbk(testsupport::ProgramFolder());  // the simulated games are installed there
    MakeHost();
    CRoomSession* room = roomHost->EnterGameRoom(kKind, kRoom);
    ASSERT_NE(room, nullptr);
    ASSERT_TRUE(RunUntil([&] { return room->GetRoomState() == ROOM_STATE_USABLE; })) << server->Log();
    PlainClient bob;
    ASSERT_TRUE(bob.Enter(*server));
    bob.client.Send(12, 1, Writer().U16(1).U16(1).U8(0).U8(0));
    ASSERT_TRUE(bob.WaitFor([](const PeerMessage& m) { return PlainClient::IsStatus(m, 502, 1, 2); }));
    ASSERT_TRUE(RunUntil([&] { return room->m_TableView.GetChairUser(1, 1) != nullptr; }));

    // Alice sits: her game starts and announces itself.
    room->OnLButtonHitTable(1, 0, false);
    ASSERT_TRUE(RunUntil([&] { return room->IsGameProcessRunning() && gameGot("recv 4/1"); })) << server->Log();
    EXPECT_TRUE(gameGot("argv 0 " + testsupport::ProgramFolder() + "/LandVD"));
    EXPECT_TRUE(gameGot("argv 4 /ProcessName:LandVD.exe"));
    // The room record: Alice (501) at table 1, chair 0 of kind 10, room 1; then the users of
    // her table, Alice first.
    std::string record;
    for (const std::string& line : game())
        if (line.rfind("recv 2/1 ", 0) == 0)
            record = line.substr(9);
    ASSERT_EQ(record.size(), 2u * 212) << ::testing::PrintToString(game());
    EXPECT_EQ(record.substr(0, 8), "f5010000");
    EXPECT_EQ(record.substr(40, 16), "0100" "0000" "0a00" "0100");
    std::vector<std::string> users;
    for (const std::string& line : game())
        if (line.rfind("recv 3/1 ", 0) == 0)
            users.push_back(line.substr(9 + 32, 8));
    EXPECT_EQ(users, (std::vector<std::string>{"f5010000", "f6010000"}));

    // Bob's game speaks to Alice's through the room server, and hers answers.
    bob.client.Send(19, 1, {'h', 'i', 0});
    ASSERT_TRUE(RunUntil([&] { return gameGot("recv 1/2 1300" "0100" "686900"); })) << server->Log();
    // Bob reads while Alice's room runs.
    std::optional<PeerMessage> answer;
    ASSERT_TRUE(RunUntil([&] {
        while (std::optional<PeerMessage> message = bob.client.Receive(5)) {
            if (message->main == 19 && message->sub == 2)
                answer = message;
        }
        return answer.has_value();
    })) << ::testing::PrintToString(game()) << server->Log();
    EXPECT_EQ(answer->data, (Bytes{'h', 'i', 0}));
    // A line of Bob's game names him in Alice's: {u32 sender, text}.
    bob.client.Send(19, 1, Writer().U32(502).Raw({'y', 'o', 0}));
    // (The game's log is UTF-8.)
    const std::string line = reinterpret_cast<const char*>(u8"chat 阿博：yo");
    ASSERT_TRUE(RunUntil([&] { return gameGot(line); })) << ::testing::PrintToString(game());

    // Alice stands up: her game is told to stop and ends.
    room->SendStandUp();
    ASSERT_TRUE(RunUntil([&] { return !room->IsGameProcessRunning(); })) << server->Log();
    ASSERT_TRUE(RunUntil([&] { return gameGot("exit 0"); }));
    EXPECT_TRUE(gameGot("recv 4/2"));
    EXPECT_FALSE(room->Environment().bridge->HasGameWindow());
    EXPECT_TRUE(server->Violations().empty()) << server->Log();

    roomHost->CloseAllRooms(false);
    ReleaseClosedRooms();
    ::unsetenv("TARNWICK_TEST_GAME_SCRIPT");
    ::unsetenv("TARNWICK_TEST_GAME_LOG");
}

// A room whose private folder cannot be made is not entered, and the note says so; the
// lobby goes on, and with a folder to be had the next entry works.
TEST_F(RoomEndToEndTest, WithoutAPrivateFolderTheNoteSaysSoAndTheNextEntryWorks)
{
    {
        testsupport::EnvironmentScope scope;
        scope.Set(ostrel::kFolderVariable, files / "missing");
        notices.lines.clear();
        EXPECT_EQ(roomHost->EnterGameRoom(kKind, kRoom), nullptr);
        EXPECT_EQ(notices.Take(), (std::vector<std::string>{
                                      "ERROR|游戏房间创建失败：无法建立存放房间通道的私有文件夹，房间无法打开。原因已记录在日志中。|0"}));
        EXPECT_TRUE(roomHost->HasNoRoom());
    }
    CRoomSession* room = roomHost->EnterGameRoom(kKind, kRoom);
    ASSERT_NE(room, nullptr);
    ASSERT_TRUE(RunUntil([&] { return room->GetRoomState() == ROOM_STATE_USABLE; })) << server->Log();
}

// A lobby without a runtime folder keeps its rooms' names in a folder of its own under a
// /tmp that any local user can fill. Another user fills it: entering a room leaves the lobby
// running (no SIGBUS) and the note says the disk of that folder is full. Once the other
// user's file is gone, the next entry works and the room's game starts, its side of the
// shared block included. In a process of its own, with a /tmp of its own.
TEST(RoomOnAFullTmp, TheNoteSaysTheDiskIsFullAndTheNextEntryWorks)
{
    std::string why;
    const pid_t child = testsupport::StartChildTest(
        "RoomOnAFullTmpTest.DISABLED_TheNoteSaysTheDiskIsFullAndTheNextEntryWorks", {{}, true}, &why);
    if (child < 0)
        GTEST_SKIP() << "no mount namespace here (" << why << "): no /tmp of its own to fill";
    EXPECT_EQ(testsupport::WaitForChildTest(child), 0) << "135 is a SIGBUS";
}

class RoomOnAFullTmpTest : public RoomEndToEndTest {
protected:
    void SetUp() override
    {
        // Before anything of the fixture's is written there.
        tmp = std::make_unique<testsupport::ScratchMount>("/tmp", "size=2m,mode=1777");
        ASSERT_TRUE(tmp->Mounted()) << tmp->Error();
        scope.Set("XDG_RUNTIME_DIR", std::nullopt);
        scope.Set(ostrel::kFolderVariable, std::nullopt);
        RoomEndToEndTest::SetUp();
    }
    testsupport::EnvironmentScope scope;
    std::unique_ptr<testsupport::ScratchMount> tmp;
};

TEST_F(RoomOnAFullTmpTest, DISABLED_TheNoteSaysTheDiskIsFullAndTheNextEntryWorks)
{
    const int filled = testsupport::FillAsNobody("/tmp/filler");
    if (filled == 125)
        GTEST_SKIP() << "another user's ids cannot be taken here";
    ASSERT_EQ(filled, 0) << std::strerror(filled);
    notices.lines.clear();
    EXPECT_EQ(roomHost->EnterGameRoom(kKind, kRoom), nullptr);
    const std::vector<std::string> shown = notices.Take();
    ASSERT_EQ(shown.size(), 1u) << ::testing::PrintToString(shown);
    const std::string folder = testsupport::ChannelFolderPath();
    ASSERT_EQ(folder.rfind("/tmp/tarnwick-", 0), 0u) << folder;
    EXPECT_EQ(shown[0], "ERROR|游戏房间创建失败：磁盘已满，存放房间私有文件夹 " + folder +
                            " 的磁盘没有剩余空间，房间无法打开。请清理出空间后再进入房间。|0");
    EXPECT_TRUE(roomHost->HasNoRoom());

    ASSERT_EQ(::unlink("/tmp/filler"), 0);
    const std::string log = files / "game.log";
    testsupport::EnvironmentScope game;
    game.Set("TARNWICK_TEST_GAME_LOG", log);
    game.Set("TARNWICK_TEST_GAME_SCRIPT", "announce");
    programFolder = win32::Utf8ToGbk(testsupport::ProgramFolder());
    MakeHost();
    CRoomSession* room = roomHost->EnterGameRoom(kKind, kRoom);
    ASSERT_NE(room, nullptr);
    ASSERT_TRUE(RunUntil([&] { return room->GetRoomState() == ROOM_STATE_USABLE; })) << server->Log();
    room->OnLButtonHitTable(1, 0, false);
    ASSERT_TRUE(RunUntil([&] { return room->Environment().bridge->HasGameWindow(); })) << server->Log();
    roomHost->CloseAllRooms(false);
    ReleaseClosedRooms();
}

}  // namespace
}  // namespace roomtest
