// End to end with the simulated platform's room servers on 127.0.0.1: a room of the
// program for one user and a second user at a plain client. They chat and whisper; one
// invites the other, who accepts and is seated; a match runs from the applications to the
// ranking on a schedule of a few hundred milliseconds; a game master's command is answered.
#include "tests/room/ProgramRoomFixture.h"

#include "foundation/ClientVersion.h"
#include "foundation/CustomFaceStore.h"
#include "lobby/GmCommand.h"
#include "lobby/scriptapi/GameListLuaApi.h"
#include "platform/luaplus/LuaPlus.h"
#include "platform/skarn/ScriptManager.h"
#include "servers/Options.h"
#include "tests/support/FrameClient.h"
#include "tests/support/SimulatedServer.h"
#include "tests/support/TempFolder.h"

#include <array>

namespace roomtest {
namespace {

using TestSupport::CFrameClient;
using TestSupport::CSimulatedServer;
using TestSupport::PeerMessage;

// The data files are UTF-8. Bob has a custom face; the game master's account is "gm".
const char8_t kAccounts[] =
    u8"account\tpassword\tuser_id\tgame_id\tnickname\tgold\tingot\tbank_gold\tface\tmember_order\tlevel\texperience\t"
    u8"score\twins\tlosses\tdraws\tflees\tgm_level\tmaster_right\n"
    u8"alice\t123456\t501\t7501\t阿丽\t10000\t5\t300\t2\t1\t4\t250\t800\t40\t50\t0\t10\t0\t0\n"
    u8"bob\t123456\t502\t7502\t阿博\t20000\t0\t0\t65535\t0\t2\t60\t500\t40\t50\t0\t10\t0\t0\n"
    u8"gm\t123456\t503\t7503\t管理员\t0\t0\t0\t1\t0\t1\t0\t0\t0\t0\t0\t0\t1\t16384\n";
const char8_t kGameList[] =
    u8"type\t1\t1\t1\t休闲游戏\n"
    u8"kind\t1\t10\t1\t1\t1.0.0.0\t0\t斗地主\tLandVD.exe\n"
    u8"room\t10\t1\t0\t-\t0\t测试房\n"
    u8"room\t10\t2\t0\tM\t0\t测试赛\t0\t00:00\t23:59\t天天赛\t晶豆\n"
    u8"layout\t10\t4\t3\t0\n";

// Room ids 1 and 2 match the two room rows of the game list, and the script calls below name the
// match room as (10, 2).
constexpr std::uint16_t kRoom = 1;
constexpr std::uint16_t kMatchRoom = 2;

// Builds a chat record as {u32 colour 0, u32 sender, u32 target, u16 length counting the closing
// zero, text, zero, two pad bytes}. For example, "你好" is 6 UTF-8 bytes, so the length field is 7
// and the record is 4+4+4+2+6+1+2 = 23 bytes. The tests compare what Bob receives with this byte
// for byte.
Bytes ChatRecord(std::uint32_t sender, std::uint32_t target, const std::string& text)
{
    Writer out;
    out.U32(0).U32(sender).U32(target).U16(static_cast<std::uint16_t>(text.size() + 1));
    out.Raw(Bytes(text.begin(), text.end())).U8(0).Zeros(2);
    return out;
}

// A user at a plain client.
class PlainClient {
public:
    // Signs a user in the way a plain client does: connect to the room's port, send logon 11/2,
    // then read until 11/102 arrives. The result is false if the connection fails or the messages
    // stop before 11/102.
    bool Enter(CSimulatedServer& server, std::uint16_t room, const char* account, std::uint32_t userId)
    {
        if (!client.Connect(server.RoomPort(kKind, room)))
            return false;
        CRecordWriter logon;
        // The logon holds the client version word, 0x1000, the user id, a zero and the server's
        // pass token for the account in a 42-byte field. The password must be the "123456" of the
        // accounts file.
        logon.U32(GetClientVersionWord()).U32(0x1000).U32(userId).U32(0).Text(server.PassToken(account, "123456"), 42);
        // After two zero bytes comes field 1000, a fixed 32-character text in a 33-byte slot.
        logon.Zeros(2).AddField(1000, "0a1b2c3d4e5f60718293a4b5c6d7e8f9", 33, 1024);
        client.Send(11, 2, logon.Data());
        return WaitFor(11, 102);
    }
    // Reads until a message of main/sub that `wanted` takes (all of them without it).
    bool WaitFor(std::uint16_t main, std::uint16_t sub, const std::function<bool(const PeerMessage&)>& wanted = {})
    {
        // Every message is kept in seen before it is tested, so when this returns true,
        // seen.back() is the matching message.
        for (;;) {
            const std::optional<PeerMessage> message = client.Receive();
            if (!message)
                return false;
            seen.push_back(*message);
            if (message->main == main && message->sub == sub && (!wanted || wanted(*message)))
                return true;
        }
    }
    CFrameClient client;
    std::vector<PeerMessage> seen;
};

class RoomSocialEndToEndTest : public ProgramRoomFixture {
protected:
    // The order matters: the base fixture first, then the settings and GM commands, then the
    // server built from the temp data files. Last, the game list is filled by hand so that its
    // rooms point at the server's address and ports.
    void SetUp() override
    {
        ProgramRoomFixture::SetUp();
        GetFrameSettings().m_nMasterApp = 1;  // game masters keep their level in the rooms
        // The command list is one instance shared by every test in the process, so it is filled
        // only the first time.
        if (CGmCommandList::GetInstance().GetCount() == 0)
            CGmCommandList::GetInstance().Initialize();
        SimServer::ServerOptions options = CSimulatedServer::DemoOptions();
        // The char8_t data is only viewed as char, so the files hold the same UTF-8 bytes.
        options.accountsFile = files.Write("accounts.txt", reinterpret_cast<const char*>(kAccounts));
        options.gameListFile = files.Write("gamelist.txt", reinterpret_cast<const char*>(kGameList));
        // With a 300 ms countdown and 300 ms of play, the match test runs from applications to
        // ranking within RunUntil's waiting.
        options.matchCountdownMs = 300;
        options.matchTimeMs = 300;
        server = std::make_unique<CSimulatedServer>(options);
        // Faces are stored in the temp folder, so a face found there was fetched during this test.
        faces.SetFolder(files.Path());

        CGameListData& list = GetGameListData();
        list.Initialize(nullptr);
        tagGameType type;
        type.wTypeID = 2;
        list.InsertTypes(&type, 1);
        const tagGameKind kind = TestKind();
        list.InsertKinds(&kind, 1);
        for (std::uint16_t id : {kRoom, kMatchRoom}) {
            // Only the match room gets RT_MATCH. Its name and description are what the ranking
            // chat lines quote, as "测试赛" and "晶豆".
            tagGameServer room = TestServer(id == kMatchRoom ? RT_MATCH : 0, id);
            room.dwServerAddr = CSimulatedServer::Address();
            room.wServerPort = server->RoomPort(kKind, id);
            if (id == kMatchRoom) {
                // sizeof takes in the closing zero: 9 UTF-8 bytes plus 1.
                CopyWireText(room.szServerName, "测试赛", sizeof "测试赛");
                CopyWireText(room.Match.szDescription, "晶豆", sizeof "晶豆");
            }
            list.InsertServers(&room, 1);
        }
    }
    // The base fixture is torn down while the simulated server still exists; the server is
    // destroyed last.
    void TearDown() override
    {
        ProgramRoomFixture::TearDown();
        server.reset();
    }
    RoomEnvironment Environment()
    {
        RoomEnvironment env = RoomFixture::Environment();
        env.faces = &faces;
        return env;
    }
    // The program's user signs in and enters a room.
    CRoomSession* Enter(const char* account, std::uint32_t userId, std::uint16_t roomId)
    {
        SelfUserRecord& self = GetSelfUserRecord();
        self.dwUserID = userId;
        const std::string token = server->PassToken(account, "123456");
        CopyWireText(self.szPassToken, token.c_str(), token.size());
        MakeHost();
        CRoomSession* room = roomHost->EnterGameRoom(kKind, roomId);
        if (room == nullptr || !RunUntil([&] { return room->GetRoomState() == ROOM_STATE_USABLE; }))
            return nullptr;
        return room;
    }
    void MakeHost()
    {
        RoomHostParts parts;
        parts.base = Environment();
        parts.base.socket = nullptr;
        parts.base.hosts = &hosts;
        // Release requests are not carried out here; their tokens are collected in posted and
        // reported as accepted.
        parts.postRelease = [this](std::uintptr_t token) {
            posted.push_back(token);
            return true;
        };
        // Every kind is reported as installed, so entering a room never stops at a game install.
        parts.checkGame = [](const tagGameKind&) { return static_cast<int>(GameInstall::Ready); };
        roomHost = std::make_unique<CRoomHost>(std::move(parts));
    }
    // A line counts only if it equals a whole recorded line, in the form "type|speaker|text|game
    // id".
    bool ChatHas(const std::string& line)
    {
        return std::find(chat.lines.begin(), chat.lines.end(), line) != chat.lines.end();
    }
    bool EventSeen(const std::string& line)
    {
        return std::find(events.lines.begin(), events.lines.end(), line) != events.lines.end();
    }

    testsupport::TempFolder files;
    CCustomFaceStore faces;
    std::unique_ptr<CSimulatedServer> server;
};

TEST_F(RoomSocialEndToEndTest, TwoUsersChatWhisperAndSeeFaces)
{
    CRoomSession* room = Enter("alice", 501, kRoom);
    ASSERT_NE(room, nullptr) << server->Log();
    PlainClient bob;
    ASSERT_TRUE(bob.Enter(*server, kRoom, "bob", 502));
    ASSERT_TRUE(RunUntil([&] { return room->m_UserManager.SearchUserByUserID(502) != nullptr; }));

    // Bob's custom face is asked for, comes compressed and is kept.
    std::array<std::uint8_t, 8100> picture;
    std::uint32_t size = 0;
    // size is set back to the buffer's capacity before each try, because LoadFace is given it as a
    // variable and the check afterwards reads it as the face's length.
    ASSERT_TRUE(RunUntil([&] {
        size = picture.size();
        return faces.LoadFace(502, 1, size, picture.data());
    })) << server->Log();
    // 54 + 32 × 32 × 3 = 3126 bytes: a 54-byte header and 32×32 pixels of 3 bytes. Its first byte
    // is 'B', as a bitmap's is.
    EXPECT_EQ(size, 54u + 32 * 32 * 3);
    EXPECT_EQ(picture[0], 'B');
    EXPECT_TRUE(room->m_FaceRequests.Empty());

    // Alice speaks to the room: Bob hears it from her, and so does she.
    room->SendChatText("大家好");
    ASSERT_TRUE(bob.WaitFor(12, 200));
    EXPECT_EQ(bob.seen.back().data, ChatRecord(501, 0, "大家好"));
    // Alice's own room line arrives from the server as well: type 3, her nickname, her game id
    // 7501.
    ASSERT_TRUE(RunUntil([&] { return ChatHas("3|阿丽|大家好|7501"); }));

    // Bob answers her alone; both see who spoke to whom.
    bob.client.Send(12, 200, ChatRecord(502, 501, "你好"));
    ASSERT_TRUE(RunUntil([&] { return ChatHas("1|[阿博]对你说|你好|7502"); }));
    room->SendChatMessage(502, "<b>再见</b>", 0);
    // The markup stays as text. Type 4 is the signed-in user's own line to another user.
    ASSERT_TRUE(RunUntil([&] { return ChatHas("4|你对[阿博]说|<b>再见</b>|7501"); }));

    // A whisper from Bob takes a private chat of Alice's room (the room's window shows
    // it); hers goes back to him through the room server.
    bob.client.Send(12, 201, ChatRecord(502, 501, "悄悄话"));
    ASSERT_NE(room->Environment().dialogs, nullptr);
    ASSERT_TRUE(RunUntil([&] { return room->Environment().dialogs->IsPrivateChatOpen(502); })) << server->Log();
    const Bytes reply = ChatRecord(501, 502, "收到");
    room->SendRoomData(12, 201, reply.data(), static_cast<std::uint16_t>(reply.size()));
    // Byte 4 is the low byte of the sender field, and 501 is 0x1F5. This skips any 12/201 that is
    // not Alice's reply.
    ASSERT_TRUE(bob.WaitFor(12, 201, [](const PeerMessage& m) { return m.data.size() > 4 && m.data[4] == 0xF5; }));
    EXPECT_EQ(bob.seen.back().data, reply);
    EXPECT_TRUE(server->Violations().empty()) << server->Log();
    // Rooms are closed and released before teardown, so no session outlives the test's server.
    roomHost->CloseAllRooms(false);
    ReleaseClosedRooms();
}

TEST_F(RoomSocialEndToEndTest, AnInvitedUserAcceptsAndIsSeated)
{
    CRoomSession* room = Enter("alice", 501, kRoom);
    ASSERT_NE(room, nullptr) << server->Log();
    PlainClient bob;
    ASSERT_TRUE(bob.Enter(*server, kRoom, "bob", 502));
    ASSERT_TRUE(RunUntil([&] { return room->m_UserManager.SearchUserByUserID(502) != nullptr; }));

    // Bob sits at table 2 and invites Alice; she is asked, says yes and sits beside him.
    bob.client.Send(12, 1, Writer().U16(2).U16(0).U8(0).U8(0));
    ASSERT_TRUE(RunUntil([&] { return room->m_TableView.GetChairUser(2, 0) != nullptr; }));
    // 12/301 invites user 501 to table 2.
    bob.client.Send(12, 301, Writer().U32(501).U16(2).Zeros(2));
    ASSERT_TRUE(RunUntil([&] { return !questions.asked.empty(); })) << server->Log();
    // Table id 2 is shown to people as table 3.
    EXPECT_EQ(questions.asked.front().text, "[ 阿博 ] 邀请你加入第 [ 3 ] 游戏桌进行游戏，是否同意？");
    questions.Answer(true);
    ASSERT_TRUE(RunUntil([&] { return room->OwnTable() == 2; })) << server->Log();
    EXPECT_NE(room->m_TableView.GetChairUser(2, room->OwnUser()->GetUserData()->wChairID), nullptr);

    // Alice invites Bob back through her user menu: he is told.
    bob.client.Send(12, 3);  // he stands up first
    ASSERT_TRUE(RunUntil([&] { return room->m_UserManager.SearchUserByUserID(502)->GetUserData()->wTableID == kNoTable; }));
    room->SetMenuUser(502);
    room->OnCommand(MENU_INVITE);
    ASSERT_TRUE(bob.WaitFor(12, 300));
    // 0xF5 0x01 0 0 is inviter 501 in little-endian order, then 2 0 is table 2, then two pad
    // bytes.
    EXPECT_EQ(bob.seen.back().data, (Bytes{0xF5, 0x01, 0, 0, 2, 0, 0, 0}));
    EXPECT_TRUE(server->Violations().empty()) << server->Log();
    roomHost->CloseAllRooms(false);
    ReleaseClosedRooms();
}

TEST_F(RoomSocialEndToEndTest, AMatchRunsFromTheApplicationsToTheRanking)
{
    CRoomSession* room = Enter("alice", 501, kMatchRoom);
    ASSERT_NE(room, nullptr) << server->Log();
    EXPECT_TRUE(EventSeen("ADD_MATCH_AWARD|1|1000"));
    // GetMatchAward counts from zero: index 2 is the third place's 200, while ranks 1 and 2 below
    // get 1000 and 500.
    EXPECT_EQ(room->GetMatchAward(2), 200u);
    EXPECT_EQ(room->m_dwMatchFee, 100u);
    PlainClient bob;
    ASSERT_TRUE(bob.Enter(*server, kMatchRoom, "bob", 502));
    ASSERT_TRUE(RunUntil([&] { return room->m_UserManager.SearchUserByUserID(502) != nullptr; }));
    // The entry's events are cleared, so the checks below see only what the match causes.
    events.lines.clear();

    // Both apply: the countdown starts with the first application.
    room->SendMatchApply();
    ASSERT_TRUE(RunUntil([&] { return room->IsMatchApplied(); })) << server->Log();
    bob.client.Send(17, 102);
    ASSERT_TRUE(RunUntil([&] { return EventSeen("UPDATE_MATTCH_APPLY_COUNT|2|100"); }));
    EXPECT_TRUE(EventSeen("MATTCH_APPLY_RESULT|1"));

    // The match starts, then ends with the ranking: Alice (score 800) before Bob (500).
    ASSERT_TRUE(RunUntil([&] { return EventSeen("MATTCH_START|1"); })) << server->Log();
    ASSERT_TRUE(RunUntil([&] { return EventSeen("MATTCH_START|0"); })) << server->Log();
    // Ranks follow the accounts' scores of 800 and 500. Each line names the room and the award
    // description set in SetUp.
    EXPECT_TRUE(ChatHas("4|恭喜阿丽在测试赛中夺得第1名，获得1000晶豆"));
    EXPECT_TRUE(ChatHas("4|恭喜阿博在测试赛中夺得第2名，获得500晶豆"));
    EXPECT_TRUE(EventSeen("MATTCH_APPLY_RESULT|0"));
    EXPECT_FALSE(room->IsMatchApplied());
    // The match result takes Bob out of his match group.
    EXPECT_EQ(room->m_UserManager.SearchUserByUserID(502)->GetUserData()->wMatchGroup, kNoMatchGroup);
    ASSERT_TRUE(bob.WaitFor(17, 113));
    EXPECT_TRUE(server->Violations().empty()) << server->Log();
    roomHost->CloseAllRooms(false);
    ReleaseClosedRooms();
}

TEST_F(RoomSocialEndToEndTest, AGameMastersCommandsAreAnswered)
{
    CRoomSession* room = Enter("gm", 503, kRoom);
    ASSERT_NE(room, nullptr) << server->Log();
    // gm_level 1 from the accounts file stays because SetUp sets m_nMasterApp.
    ASSERT_EQ(room->OwnUser()->GetUserData()->cbGmLevel, 1);
    PlainClient bob;
    ASSERT_TRUE(bob.Enter(*server, kRoom, "bob", 502));

    // A line starting with "@" goes out as a GM command, not as chat. The stock answer is shown
    // with thousands separators, so 1234567 becomes "1,234,567".
    room->SendChatText("@showstock 1");
    ASSERT_TRUE(RunUntil([&] { return EventSeen("SHOW_STOCK|1,234,567"); })) << server->Log();
    // The command names Bob by game id 7502. The answer gives user id 502, then his figure raw and
    // formatted, and 500 has no separator to add.
    room->SendChatText("@getwinlost 7502");
    ASSERT_TRUE(RunUntil([&] { return EventSeen("SHOW_WIN_LOST|502|500|500"); })) << server->Log();
    // A broadcast message reaches everyone as a system message.
    room->SendChatText("@gmmsg 今晚维护");
    ASSERT_TRUE(bob.WaitFor(16, 100));
    ASSERT_TRUE(RunUntil([&] { return ChatHas("4|今晚维护"); }));
    // A mistyped command is told, and nothing goes out.
    const std::size_t requests = server->Requests().size();
    room->SendChatText("@kickuser");
    EXPECT_TRUE(ChatHas("4|命令参数错误，用法:kickuser GameId"));
    EXPECT_EQ(server->Requests().size(), requests);
    EXPECT_TRUE(server->Violations().empty()) << server->Log();
    roomHost->CloseAllRooms(false);
    ReleaseClosedRooms();
}

TEST_F(RoomSocialEndToEndTest, TheScriptsRoomFunctionsReachARealRoom)
{
    Skarn::CScriptManager& scripts = Skarn::CScriptManager::Instance();
    ASSERT_TRUE(scripts.Start());
    RegisterGameListRoomsMatchesLuaApi(scripts.GetLuaState());
    CRoomSession* room = Enter("alice", 501, kMatchRoom);
    ASSERT_NE(room, nullptr) << server->Log();
    PlainClient bob;
    ASSERT_TRUE(bob.Enter(*server, kMatchRoom, "bob", 502));
    ASSERT_TRUE(RunUntil([&] { return room->m_UserManager.SearchUserByUserID(502) != nullptr; }));
    // The value returned is DoScript's, so a script error fails the ASSERT around it.
    auto run = [&](const std::string& script) { return scripts.DoScript(script, "test"); };

    // Bob stands, so LuaFindUser gives table -1. Award values a and c match ranks 1 and 3, and d
    // is nil.
    ASSERT_TRUE(run("a, b, c, d = GetMatchRoomAward(10, 2)\n"
                    "table_, chair, name = LuaFindUser(10, 2, 502)\n"
                    "SendRoomChatPacket(10, 2, 0, '脚本的话')\n"));
    LuaPlus::LuaState* state = scripts.GetLuaState();
    EXPECT_EQ(state->GetGlobal("a").GetInteger(), 1000);
    EXPECT_EQ(state->GetGlobal("c").GetInteger(), 200);
    EXPECT_TRUE(state->GetGlobal("d").IsNil());
    EXPECT_EQ(state->GetGlobal("table_").GetInteger(), -1);
    EXPECT_STREQ(state->GetGlobal("name").GetString(), "阿博");
    // A script's room chat goes out as the signed-in user, with colour and target 0.
    ASSERT_TRUE(bob.WaitFor(12, 200));
    EXPECT_EQ(bob.seen.back().data, ChatRecord(501, 0, "脚本的话"));

    // Bob's menu for the scripts, its choices acting on him; nobody's menu for a user not there.
    ASSERT_TRUE(run("menu = GetRoomUserMenu(10, 2, 502)\n"
                    "first, firstText, greyed = menu[1].id, menu[1].text, not menu[1].enabled\n"
                    "none = GetRoomUserMenu(10, 2, 9999)\n"
                    "SendRoomCommand(10, 2, 1325)\n"));
    EXPECT_EQ(state->GetGlobal("first").GetInteger(), 1324);
    EXPECT_STREQ(state->GetGlobal("firstText").GetString(), "发短私聊信息...");
    EXPECT_FALSE(state->GetGlobal("greyed").GetBoolean());
    // A user not in the room gets nil rather than an empty menu.
    EXPECT_TRUE(state->GetGlobal("none").IsNil());
    EXPECT_EQ(clipboard, "阿博") << "the nickname of the menu's user is copied";

    // The match through the scripts: applied, and withdrawn.
    ASSERT_TRUE(run("MatchApply(10, 2, true)"));
    ASSERT_TRUE(RunUntil([&] { return room->IsMatchApplied(); })) << server->Log();
    ASSERT_TRUE(run("applied = GetMatchApply(10, 2)"));
    EXPECT_TRUE(state->GetGlobal("applied").GetBoolean());
    ASSERT_TRUE(run("MatchApply(10, 2, false)"));
    ASSERT_TRUE(RunUntil([&] { return !room->IsMatchApplied(); })) << server->Log();

    // Leaving through the scripts.
    ASSERT_TRUE(run("CloseRoom(10, 2, false)"));
    // This is checked straight after the script with no RunUntil, so the host has no room as soon
    // as CloseRoom returns.
    EXPECT_TRUE(roomHost->HasNoRoom());
    ReleaseClosedRooms();
    // The scripts are stopped before the final check, after the rooms are released.
    scripts.Stop();
    EXPECT_TRUE(server->Violations().empty()) << server->Log();
}

}  // namespace
}  // namespace roomtest
