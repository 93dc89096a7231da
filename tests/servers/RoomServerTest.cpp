// The simulated room servers, spoken to byte by byte by plain clients: the room log-on,
// users coming and going, seats, table locks and rules, and what the servers refuse.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "foundation/ClientVersion.h"
#include "foundation/GameListRecords.h"
#include "foundation/WireRecord.h"
#include "servers/Accounts.h"
#include "servers/RoomServer.h"
#include "tests/support/FrameClient.h"
#include "tests/support/SimulatedServer.h"
#include "tests/support/TempFolder.h"
#include "platform/brannic/LittleEndian.h"

using TestSupport::CFrameClient;
using TestSupport::CSimulatedServer;
using TestSupport::PeerMessage;
using Bytes = std::vector<std::uint8_t>;

namespace {

const char* const kMachineId = "0a1b2c3d4e5f60718293a4b5c6d7e8f9";

// The data files are UTF-8.
const char8_t kAccounts[] =
    u8"account\tpassword\tuser_id\tgame_id\tnickname\tgold\tingot\tbank_gold\tface\tmember_order\tlevel\texperience\t"
    u8"score\twins\tlosses\tdraws\tflees\tgm_level\tmaster_right\n"
    u8"alice\t123456\t501\t7501\t阿丽\t10000\t5\t300\t2\t1\t4\t250\t800\t40\t50\t0\t10\t0\t0\n"
    u8"bob\t123456\t502\t7502\t阿博\t20000\t0\t0\t3\t0\t2\t60\t500\t40\t50\t0\t10\t0\t0\n"
    u8"carol\t123456\t503\t7503\t卡萝\t3000\t0\t0\t65535\t0\t1\t0\t0\t0\t0\t0\t0\t0\t0\n"
    // an administrator with every power of the rooms
    u8"dave\t123456\t504\t7504\t大卫\t0\t0\t0\t1\t0\t1\t0\t0\t0\t0\t0\t0\t1\t1081183\n";

// One game of three chairs: an ordinary room and a match room of four tables each, nobody
// simulated in them.
const char8_t kGameList[] =
    u8"type\t1\t1\t1\t休闲游戏\n"
    u8"kind\t1\t10\t1\t1\t1.0.0.0\t0\t斗地主\tLandVD.exe\n"
    u8"room\t10\t1\t0\t-\t30\t测试房\n"
    u8"room\t10\t2\t0\tM\t0\t比赛房\t0\t20:00\t21:00\t每晚\t冠军\n"
    u8"layout\t10\t4\t3\t0\n";

// Records as the room servers write them, field by field from their layouts.
const char* const kAliceStanding =
    "1027000000000000"  // gold 10000
    "2003000000000000"  // score 800
    "f5010000"          // user id 501
    "4d1d0000"          // game id 7501
    "00000000"          // kept
    "00000000"          // custom-face version
    "0200"              // face id 2
    "0400"              // level 4
    "ffff" "ffff"       // no table, no chair
    "00" "01" "01"      // flags, member order 1, standing
    "0000000000"
    "0500" "0d00" "b0a2c0f600"                                                    // nickname 阿丽
    "1400" "3801" "28000000" "32000000" "00000000" "0a000000" "fa000000";          // 40 won, 50 lost, 0, 10 fled, 250 exp.
const char* const kBobStanding =
    "204e000000000000" "f401000000000000" "f6010000" "4e1d0000" "00000000" "00000000" "0300" "0200" "ffff" "ffff"
    "00" "00" "01" "0000000000"
    "0500" "0d00" "b0a2b2a900"
    "1400" "3801" "28000000" "32000000" "00000000" "0a000000" "3c000000";
// A locked table's 8-byte text: its password, "abc" here.
const char* const kLockedText = "6162630000000000";

Bytes Hex(const std::string& text)
{
    Bytes bytes;
    std::string digits;
    for (char c : text) {
        if (c != ' ')
            digits += c;
    }
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    return bytes;
}

// "main/sub hex" of a message, for comparisons that print well.
std::string Show(std::uint16_t main, std::uint16_t sub, const Bytes& data)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string text = std::to_string(main) + "/" + std::to_string(sub) + " ";
    for (std::uint8_t b : data) {
        text += kDigits[b >> 4];
        text += kDigits[b & 15];
    }
    return text;
}
std::string Show(const PeerMessage& message) { return Show(message.main, message.sub, message.data); }
// A text with its terminating zero.
std::string HexText(const char* text)
{
    std::string hex;
    for (const char* c = text;; ++c) {
        char byte[3];
        std::snprintf(byte, sizeof byte, "%02x", static_cast<unsigned char>(*c));
        hex += byte;
        if (*c == 0)
            return hex;
    }
}
std::string Msg(std::uint16_t main, std::uint16_t sub, const std::string& hex = "") { return Show(main, sub, Hex(hex)); }

// The pass token that a log-on at the log-on server gives the account.
std::string PassToken(CSimulatedServer& server, const std::string& account)
{
    return server.PassToken(account, "123456");
}

Bytes RoomLogon(std::uint32_t userId, const std::string& token)
{
    CRecordWriter w;
    w.U32(GetClientVersionWord()).U32(0x1000).U32(userId).U32(0).Text(token, 42).Zeros(2);
    w.AddField(1000, kMachineId, 33, 8192 - 60);
    return w.Data();
}

// A sit or look-on request: no password gives L = 0 (sit only), a text L = its length + 1.
Bytes Seat(std::uint16_t table, std::uint16_t chair, const std::optional<std::string>& password = std::nullopt)
{
    CRecordWriter w;
    w.U16(table).U16(chair);
    if (password)
        w.U8(static_cast<std::uint8_t>(password->size() + 1)).Bytes(password->data(), password->size()).Zeros(2);
    else
        w.U8(0).U8(0);
    return w.Data();
}
Bytes LookOn(std::uint16_t table, std::uint16_t chair, const std::string& password = "")
{
    return Seat(table, chair, password);
}

struct Rule {
    std::int32_t maxScore = 0;
    std::int32_t lessScore = 0;
    std::uint16_t winRate = 0;
    std::uint16_t fleeRate = 0;
    std::string password;
    std::uint8_t passwordOn = 0, limitWin = 0, limitFlee = 0, limitScore = 0, sameAddress = 0;
};
Rule WinRule(std::uint16_t rate)
{
    Rule r;
    r.winRate = rate;
    r.limitWin = 1;
    return r;
}
Rule FleeRule(std::uint16_t rate)
{
    Rule r;
    r.fleeRate = rate;
    r.limitFlee = 1;
    return r;
}
Rule ScoreRule(std::int32_t maxScore, std::int32_t lessScore)
{
    Rule r;
    r.maxScore = maxScore;
    r.lessScore = lessScore;
    r.limitScore = 1;
    return r;
}
Rule SameAddressRule()
{
    Rule r;
    r.sameAddress = 1;
    return r;
}

Bytes RuleBody(const Rule& r)
{
    CRecordWriter w;
    w.I32(r.maxScore).I32(r.lessScore).U16(r.winRate).U16(r.fleeRate).Text(r.password, 42);
    w.U8(r.passwordOn).U8(r.limitWin).U8(r.limitFlee).U8(r.limitScore).U8(r.sameAddress).U8(0);
    return w.Data();
}

// A client in a room.
class RoomClient {
public:
    // Logs the account on at the log-on server for its pass token, then at the room on the
    // room's port plus `offset`; true once the room log-on succeeded (11/102).
    bool Enter(CSimulatedServer& server, const std::string& account, std::uint32_t userId, std::uint16_t kind = 10,
               std::uint16_t room = 1, int offset = 0)
    {
        return Connect(server, kind, room, offset) && LogOn(RoomLogon(userId, PassToken(server, account)));
    }
    bool Connect(CSimulatedServer& server, std::uint16_t kind, std::uint16_t room, int offset = 0)
    {
        return client.Connect(static_cast<std::uint16_t>(server.RoomPort(kind, room) + offset));
    }
    // Sends a room log-on and keeps what comes until its end (11/101, 11/102 or 11/103).
    bool LogOn(const Bytes& body)
    {
        logon.clear();
        client.Send(11, 2, body);
        for (;;) {
            const std::optional<PeerMessage> message = client.Receive();
            if (!message)
                return false;
            logon.push_back(*message);
            if (message->main == 11 && message->sub != 100)
                return message->sub == 102;
        }
    }
    std::string Next()
    {
        const std::optional<PeerMessage> message = client.Receive();
        return message ? Show(*message) : "nothing";
    }
    // Everything that arrives before the answer to a keep-alive sent now.
    std::vector<std::string> Sync()
    {
        client.Send(10, 1);
        std::vector<std::string> before;
        for (;;) {
            const std::string next = Next();
            if (next == "10/1 " || next == "nothing")
                return before;
            before.push_back(next);
        }
    }
    void Send(std::uint16_t main, std::uint16_t sub, const Bytes& body = {}) { client.Send(main, sub, body); }

    CFrameClient client;
    std::vector<PeerMessage> logon;
};

class RoomServerTest : public ::testing::Test {
protected:
    static SimServer::ServerOptions Options(const testsupport::TempFolder& folder)
    {
        SimServer::ServerOptions options = CSimulatedServer::DemoOptions();
        options.accountsFile = folder.Write("accounts.txt", reinterpret_cast<const char*>(kAccounts));
        options.gameListFile = folder.Write("gamelist.txt", reinterpret_cast<const char*>(kGameList));
        return options;
    }

    // Alice, then Bob, in room 10/1, with what Alice is told of Bob read.
    void EnterAliceAndBob(RoomClient& alice, RoomClient& bob)
    {
        ASSERT_TRUE(alice.Enter(server, "alice", 501));
        ASSERT_TRUE(bob.Enter(server, "bob", 502));
        alice.Sync();
    }

    testsupport::TempFolder folder;
    CSimulatedServer server{Options(folder)};
};

TEST_F(RoomServerTest, TheLogonSendsTheRoomThenTheUserThenTheTablesInOrder)
{
    RoomClient alice;
    ASSERT_TRUE(alice.Enter(server, "alice", 501, 10, 1, 2)) << server.Log();
    std::vector<std::string> got;
    for (const PeerMessage& message : alice.logon)
        got.push_back(Show(message));
    EXPECT_EQ(got, (std::vector<std::string>{
                       Msg(11, 100),
                       // base score 200, lowest gold 1000, fee 10, 1 online, 4 tables of 3 chairs
                       Msg(13, 100, "c8000000 e8030000 0a000000 00000000 01000000 0000000000000000 0400 0300 0000 0000"),
                       Msg(12, 100, kAliceStanding),
                       // 5 ingots, 300 in the bank, user 501, 250 exp., no restrictions, no powers
                       Msg(12, 99, "0500000000000000 2c01000000000000 f5010000 fa000000 00000000 00000000 00000000 00 000000"),
                       Msg(14, 100, "0400 00000000"),
                       Msg(13, 104),
                       // the game's online count as the lobby tells it: its rooms' 30 and 0
                       Msg(18, 100, "1e000000 0a000000"),
                       Msg(11, 102),
                   }));
    EXPECT_TRUE(server.Violations().empty());

    // A match room adds the match field (no match group), the longer rights record and the
    // match information.
    RoomClient match;
    ASSERT_TRUE(match.Enter(server, "alice", 501, 10, 2));
    ASSERT_EQ(match.logon.size(), 9u);
    EXPECT_EQ(match.logon[7].main, 17);
    EXPECT_EQ(match.logon[7].sub, 100);
    EXPECT_EQ(Show(match.logon[2]), Msg(12, 100, std::string(kAliceStanding) + "1800 3701" + std::string(40, '0') + "ffff 00 00"));
    EXPECT_EQ(Show(match.logon[3]), Msg(12, 99, "0500000000000000 2c01000000000000 f5010000 fa000000 00000000 00000000 00000000 00 000000" +
                                                     std::string(56, '0')));
}

TEST_F(RoomServerTest, UsersSeeEachOtherComeSitAndGo)
{
    RoomClient alice, bob;
    ASSERT_TRUE(alice.Enter(server, "alice", 501));
    ASSERT_TRUE(bob.Enter(server, "bob", 502));
    ASSERT_EQ(bob.logon.size(), 9u);
    EXPECT_EQ(Show(bob.logon[2]), Msg(12, 100, kBobStanding)) << "the own record first";
    EXPECT_EQ(Show(bob.logon[4]), Msg(12, 100, kAliceStanding)) << "then the others";
    EXPECT_EQ(alice.Next(), Msg(12, 100, kBobStanding));

    bob.Send(12, 1, Seat(1, 2));
    for (RoomClient* client : {&bob, &alice}) {
        EXPECT_EQ(client->Next(), Msg(12, 101, "f6010000 0100 0200 02 000000"));
        EXPECT_EQ(client->Next(), Msg(14, 101, "0100 00 00"));
    }
    alice.Send(12, 1, Seat(1, 2));
    EXPECT_EQ(alice.Next(), Msg(12, 105, "00000000 0000 0000 04 000000")) << "the seat is taken";
    alice.Send(12, 1, Seat(1, 0));
    for (RoomClient* client : {&alice, &bob}) {
        EXPECT_EQ(client->Next(), Msg(12, 101, "f5010000 0100 0000 02 000000"));
        EXPECT_EQ(client->Next(), Msg(14, 101, "0100 00 00"));
    }
    alice.Send(12, 1, Seat(4, 0));
    EXPECT_EQ(alice.Next(), Msg(12, 105, "00000000 0000 0000 04 000000")) << "no such table";
    alice.Send(12, 1, Seat(0, 3));
    EXPECT_EQ(alice.Next(), Msg(12, 105, "00000000 0000 0000 04 000000")) << "no such chair";

    bob.client.Close();
    EXPECT_EQ(alice.Next(), Msg(12, 101, "f6010000 ffff ffff 00 000000")) << "bob left the room from his seat";
    EXPECT_EQ(alice.Next(), Msg(14, 101, "0100 00 00"));
    EXPECT_EQ(server.Platform().Room(10, 1)->Users().size(), 1u);
    EXPECT_EQ(server.Platform().Room(10, 1)->Tables()[1].chairs, (std::vector<std::uint32_t>{501, 0, 0}));

    // Back again: a newcomer once more.
    RoomClient again;
    ASSERT_TRUE(again.Enter(server, "bob", 502));
    EXPECT_EQ(alice.Next(), Msg(12, 100, kBobStanding));
    EXPECT_TRUE(server.Violations().empty());
}

TEST_F(RoomServerTest, TheFirstPlayerLocksTheTableWithThePasswordOfItsRules)
{
    RoomClient alice, bob;
    EnterAliceAndBob(alice, bob);

    Rule locked;
    locked.password = "abc";
    locked.passwordOn = 1;
    alice.Send(12, 202, RuleBody(locked));
    EXPECT_TRUE(alice.Sync().empty()) << "rules are not answered";
    alice.Send(12, 1, Seat(2, 0));
    const std::string lockedTable = Msg(14, 101, std::string("0200 02 00") + kLockedText);
    for (RoomClient* client : {&alice, &bob}) {
        EXPECT_EQ(client->Next(), Msg(12, 101, "f5010000 0200 0000 02 000000"));
        EXPECT_EQ(client->Next(), lockedTable);
    }

    const std::string wrongPassword = Msg(12, 105, "00000000 0000 0000 05 000000");
    bob.Send(12, 1, Seat(2, 1));
    EXPECT_EQ(bob.Next(), wrongPassword);
    bob.Send(12, 1, Seat(2, 1, "abd"));
    EXPECT_EQ(bob.Next(), wrongPassword);
    bob.Send(12, 2, LookOn(2, 0));
    EXPECT_EQ(bob.Next(), wrongPassword) << "looking on needs it too";
    bob.Send(12, 1, Seat(2, 1, "abc"));
    EXPECT_EQ(bob.Next(), Msg(12, 101, "f6010000 0200 0100 02 000000"));
    EXPECT_EQ(bob.Next(), lockedTable);
    alice.Sync();

    // A newcomer sees the lock and the table's text, which is its password.
    RoomClient carol;
    ASSERT_TRUE(carol.Enter(server, "carol", 503));
    ASSERT_EQ(carol.logon.size(), 11u);
    EXPECT_EQ(Show(carol.logon[6]), Msg(14, 100, "0400 00 00 02 00"));
    EXPECT_EQ(Show(carol.logon[7]), Msg(14, 102, std::string("0200") + kLockedText));

    // The lock stays while a player is left and goes with the last one.
    alice.Sync();
    bob.Sync();
    alice.Send(12, 3);
    EXPECT_EQ(carol.Next(), Msg(12, 101, "f5010000 ffff ffff 01 000000"));
    EXPECT_EQ(carol.Next(), lockedTable);
    bob.Send(12, 3);
    EXPECT_EQ(carol.Next(), Msg(12, 101, "f6010000 ffff ffff 01 000000"));
    EXPECT_EQ(carol.Next(), Msg(14, 101, "0200 00 00"));

    // The only player at a table opens it with new rules.
    alice.Sync();
    alice.Send(12, 1, Seat(3, 0));
    EXPECT_EQ(alice.Next(), Msg(12, 101, "f5010000 0300 0000 02 000000"));
    EXPECT_EQ(alice.Next(), Msg(14, 101, std::string("0300 02 00") + kLockedText));
    alice.Send(12, 202, RuleBody(Rule{}));
    EXPECT_EQ(alice.Next(), Msg(14, 101, "0300 00 00"));
    EXPECT_TRUE(server.Violations().empty());
}

TEST_F(RoomServerTest, TheRulesOfThePlayersAtATableDecideWhoMayJoinIt)
{
    RoomClient alice, bob, carol;
    ASSERT_TRUE(alice.Enter(server, "alice", 501));
    ASSERT_TRUE(bob.Enter(server, "bob", 502));     // 100 games: 40 % won, 10 % fled; score 500
    ASSERT_TRUE(carol.Enter(server, "carol", 503)); // no games, score 0
    alice.Send(12, 1, Seat(0, 0));
    alice.Sync();
    bob.Sync();
    carol.Sync();

    struct Case {
        const char* what;
        Rule rule;
        RoomClient* sitter;
        bool admitted;
    };
    Rule unswitched;  // values without their switches refuse nobody
    unswitched.maxScore = -5;
    unswitched.lessScore = 5;
    unswitched.winRate = 10000;
    const Case cases[] = {
        {"limits off", unswitched, &bob, true},
        {"win rate met", WinRule(4000), &bob, true},
        {"win rate short", WinRule(4001), &bob, false},
        {"flee rate met", FleeRule(1000), &bob, true},
        {"flee rate over", FleeRule(999), &bob, false},
        {"score at the top", ScoreRule(500, 0), &bob, true},
        {"score at the bottom", ScoreRule(1000, 500), &bob, true},
        {"score above", ScoreRule(499, 0), &bob, false},
        {"score below", ScoreRule(1000, 501), &bob, false},
        {"same address", SameAddressRule(), &bob, false},
        {"no games, a win rate", WinRule(1), &carol, false},
        {"no games never flee", FleeRule(0), &carol, true},
    };
    for (const Case& c : cases) {
        alice.Send(12, 202, RuleBody(c.rule));
        alice.Sync();
        c.sitter->Send(12, 1, Seat(0, 1));
        const std::string answer = c.sitter->Next();
        if (c.admitted) {
            EXPECT_EQ(answer.substr(0, 7), "12/101 ") << c.what;
            c.sitter->Send(12, 3);
        } else {
            EXPECT_EQ(answer, Msg(12, 105, "00000000 0000 0000 06 000000")) << c.what;
        }
        for (RoomClient* client : {&alice, &bob, &carol})
            client->Sync();
    }

    // Joining anywhere passes over a table whose rules refuse the user.
    alice.Send(12, 202, RuleBody(SameAddressRule()));
    alice.Sync();
    bob.Send(12, 5);
    EXPECT_EQ(bob.Next(), Msg(12, 101, "f6010000 0100 0000 02 000000"));
    EXPECT_EQ(bob.Next(), Msg(14, 101, "0100 00 00"));
    bob.Send(12, 3);
    alice.Send(12, 202, RuleBody(Rule{}));
    alice.Sync();
    bob.Sync();
    bob.Send(12, 5);
    EXPECT_EQ(bob.Next(), Msg(12, 101, "f6010000 0000 0100 02 000000")) << "the table with a player";
    EXPECT_TRUE(server.Violations().empty());
}

TEST_F(RoomServerTest, LookingOnStandingUpLeavingAGameAndJoining)
{
    RoomClient alice, bob;
    EnterAliceAndBob(alice, bob);
    alice.Send(12, 1, Seat(0, 0));
    alice.Sync();
    bob.Sync();

    bob.Send(12, 2, LookOn(0, 0));
    for (RoomClient* client : {&bob, &alice})
        EXPECT_EQ(client->Sync(), (std::vector<std::string>{Msg(12, 101, "f6010000 0000 0000 04 000000")}));
    bob.Send(12, 2, LookOn(0, 1));
    EXPECT_EQ(bob.Next(), Msg(12, 105, "00000000 0000 0000 04 000000")) << "nobody to look on at";

    // The onlooker stands up with the player.
    alice.Send(12, 3);
    for (RoomClient* client : {&alice, &bob}) {
        EXPECT_EQ(client->Sync(), (std::vector<std::string>{
                                      Msg(12, 101, "f5010000 ffff ffff 01 000000"),
                                      Msg(12, 101, "f6010000 ffff ffff 01 000000"),
                                      Msg(14, 101, "0000 00 00"),
                                  }));
    }
    alice.Send(12, 3);
    EXPECT_TRUE(alice.Sync().empty()) << "standing already";
    bob.Send(12, 4);
    EXPECT_TRUE(bob.Sync().empty()) << "not in a game";
    bob.Send(12, 5);
    EXPECT_EQ(bob.Sync(), (std::vector<std::string>{Msg(12, 101, "f6010000 0000 0000 02 000000"), Msg(14, 101, "0000 00 00")}));
    bob.Send(12, 5);
    EXPECT_TRUE(bob.Sync().empty()) << "seated already";
    EXPECT_TRUE(server.Violations().empty());
}

TEST_F(RoomServerTest, GameMessagesGoToTheOtherUsersOfTheTable)
{
    RoomClient alice, bob, carol;
    EnterAliceAndBob(alice, bob);
    ASSERT_TRUE(carol.Enter(server, "carol", 503));
    RoomClient* clients[] = {&alice, &bob, &carol};
    // A request, then everyone's news of it.
    auto settle = [&](RoomClient& asker) {
        asker.Sync();
        for (RoomClient* client : clients)
            if (client != &asker)
                client->Sync();
    };
    alice.Send(12, 1, Seat(1, 0));
    settle(alice);
    bob.Send(12, 1, Seat(1, 1));
    settle(bob);
    carol.Send(12, 1, Seat(2, 0));
    settle(carol);

    alice.Send(19, 7, Hex("0102"));
    alice.Send(21, 635);
    EXPECT_TRUE(alice.Sync().empty()) << "not back to the sender";
    EXPECT_EQ(bob.Sync(), (std::vector<std::string>{Msg(19, 7, "0102"), Msg(21, 635)}));
    EXPECT_TRUE(carol.Sync().empty()) << "another table's";

    // An onlooker of the table is told as well; a user at no table plays with nobody.
    carol.Send(12, 2, LookOn(1, 0));
    settle(carol);
    bob.Send(19, 1, Hex("ff"));
    bob.Sync();
    EXPECT_EQ(carol.Sync(), (std::vector<std::string>{Msg(19, 1, "ff")}));
    alice.Send(12, 3);
    settle(alice);
    alice.Send(19, 2);
    alice.Sync();
    EXPECT_TRUE(bob.Sync().empty());
    EXPECT_TRUE(server.Violations().empty());
}

TEST_F(RoomServerTest, AScoreRefreshTellsEveryoneTheGoldTheLobbyChanged)
{
    RoomClient alice, bob;
    EnterAliceAndBob(alice, bob);

    // Alice puts 1000 into the bank at the lobby server.
    CFrameClient lobby;
    ASSERT_TRUE(lobby.Connect(server.LobbyPort()));
    CRecordWriter logon;
    logon.U32(GetClientVersionWord()).U32(0).U32(501).U32(0).Text(SimServer::PasswordDigest("123456"), 42).Zeros(2);
    logon.AddField(1000, kMachineId, 33, 8192 - 60);
    lobby.Send(27, 2, logon.Data());
    lobby.Send(23, 1, CRecordWriter().I64(1000).U32(7501).U32(0).Data());
    for (std::optional<PeerMessage> m = lobby.Receive(); m && !(m->main == 23 && m->sub == 10); m = lobby.Receive()) {
    }

    alice.Send(12, 204);
    const std::string refreshed = Msg(12, 102, "f5010000 03000000 2003000000000000 2823000000000000");  // score 800, gold 9000
    EXPECT_EQ(alice.Next(), refreshed);
    EXPECT_EQ(bob.Next(), refreshed);
    EXPECT_TRUE(server.Violations().empty());
}

TEST_F(RoomServerTest, BrokenRequestsAreViolationsAndGetNoAnswer)
{
    RoomClient alice;
    ASSERT_TRUE(alice.Enter(server, "alice", 501));
    struct Case {
        std::uint16_t main, sub;
        std::string hex;
        const char* violation;
    };
    const Case cases[] = {
        {12, 1, "0000 0000 00", "the byte after the password is cut off"},
        {12, 1, "0000 0000 09 616263646566676800 00", "the password length 9 is above 8"},
        {12, 1, "0000 0000 03 616200", "the byte after the password is cut off"},
        {12, 1, "0000 0000 03 610000 00", "the password length does not match its text"},
        {12, 1, "0000 0000 03 616263 00", "the password has no terminating zero"},
        {12, 1, "0000 0000 03 616200 05", "the byte after the password is not zero"},
        {12, 1, "0000 0000 00 00 00", "1 bytes follow the request"},
        {12, 2, "0000 0000 00 00", "the password length is 0"},
        {12, 3, "00", "the request carries 1 bytes"},
        {12, 5, "0000", "the request carries 2 bytes"},
        {12, 204, "00", "the request carries 1 bytes"},
        {12, 202, std::string(59 * 2, '0'), "the padding at 59 is cut off"},
        {12, 202, std::string(59 * 2, '0') + "01", "the padding at 59 is not zero"},
        {12, 202, std::string(12 * 2, '0') + std::string(42 * 2, '6') + std::string(6 * 2, '0'),
         "the table password has no terminating zero"},
        {10, 1, "00", "the keep-alive carries 1 bytes"},
    };
    std::size_t violations = server.Violations().size();
    for (const Case& c : cases) {
        alice.Send(c.main, c.sub, Hex(c.hex));
        EXPECT_TRUE(alice.Sync().empty()) << c.violation;
        const std::vector<std::string> found = server.Violations();
        ASSERT_EQ(found.size(), violations + 1) << c.violation;
        EXPECT_NE(found.back().find(c.violation), std::string::npos) << found.back();
        violations = found.size();
    }

    // Before the room log-on nothing but the keep-alive is answered.
    RoomClient stranger;
    ASSERT_TRUE(stranger.Connect(server, 10, 1));
    stranger.Send(12, 1, Seat(0, 0));
    stranger.Send(12, 5);
    EXPECT_TRUE(stranger.Sync().empty());
    EXPECT_EQ(server.Violations().size(), violations);
}

TEST_F(RoomServerTest, AServerStartedAgainTakesTheTokensItGaveOutBefore)
{
    const std::string earlier = PassToken(server, "alice");
    const std::string latest = PassToken(server, "alice");
    ASSERT_NE(earlier, latest);
    RoomClient stale;
    ASSERT_TRUE(stale.Connect(server, 10, 1));
    EXPECT_FALSE(stale.LogOn(RoomLogon(501, earlier))) << "while the server runs, only the latest token counts";

    // The same platform started again (the same accounts, no memory of the log-ons).
    CSimulatedServer again{Options(folder)};
    std::string forged = latest;
    forged[31] = forged[31] == '0' ? '1' : '0';
    struct Case {
        std::uint32_t userId;
        std::string token;
        bool admitted;
    };
    const Case cases[] = {
        {501, forged, false},           // not signed by the platform
        {502, latest, false},           // signed, for another account
        {501, latest, true},            // the token of alice's last log-on
        {501, earlier, false},          // from now on it is alice's latest
    };
    for (const Case& c : cases) {
        RoomClient client;
        ASSERT_TRUE(client.Connect(again, 10, 1));
        EXPECT_EQ(client.LogOn(RoomLogon(c.userId, c.token)), c.admitted) << c.userId << " " << c.token;
    }
    EXPECT_TRUE(again.Violations().empty());
}

TEST_F(RoomServerTest, ALogonIsRefusedForAWrongTokenABrokenRecordOrByTheFaultScript)
{
    const std::string token = PassToken(server, "alice");
    struct Case {
        const char* what;
        std::string faults;
        Bytes body;
        std::string answer;
    };
    Bytes broken = RoomLogon(501, token);
    broken[5] = 0;  // the word at 4 is not 0x1000
    const Case cases[] = {
        {"a wrong token", "", RoomLogon(501, "0123456789abcdef0123456789abcdef"),
         Msg(11, 101, "00000000" + HexText("房间登录失败：您的登录凭证已失效，请重新登录大厅！"))},
        {"no such user", "", RoomLogon(999, token), ""},
        {"a broken record", "", broken, ""},
        {"locked in another room", "11/2 error 103 20/5 times=1", RoomLogon(501, token), Msg(11, 103, "1400 0500")},
        {"locked in this room", "11/2 error 103 times=1", RoomLogon(501, token), Msg(11, 103, "0a00 0100")},
        {"refused with a text", "11/2 error 9 维护中 times=1", RoomLogon(501, token),
         Msg(11, 101, "00000000 ceacbba4d6d0 00")},
    };
    for (const Case& c : cases) {
        server.SetFaults(c.faults);
        RoomClient client;
        ASSERT_TRUE(client.Connect(server, 10, 1));
        EXPECT_FALSE(client.LogOn(c.body)) << c.what;
        ASSERT_EQ(client.logon.size(), 1u) << c.what;
        if (!c.answer.empty())
            EXPECT_EQ(Show(client.logon[0]), c.answer) << c.what;
        else
            EXPECT_EQ(client.logon[0].sub, 101) << c.what;
        EXPECT_TRUE(client.client.WaitClosed()) << c.what;
    }
    ASSERT_EQ(server.Violations().size(), 1u);
    EXPECT_NE(server.Violations()[0].find("the word at 4 is not 0x1000"), std::string::npos);
    EXPECT_TRUE(server.Platform().Room(10, 1)->Users().empty());
}

// The fault script's "logoff": the room log-on is answered as always, then a system message
// closes the room's connection, logs the user off and shows the text (flags 0xC002); the
// connection is the client's to end.
TEST_F(RoomServerTest, ALogOffFaultFollowsTheLogOnWithASystemMessageThatLogsTheUserOff)
{
    server.SetFaults("11/2 logoff 请重新登录 times=1");
    RoomClient client;
    ASSERT_TRUE(client.Enter(server, "alice", 501));
    std::vector<std::string> after = client.Sync();
    const auto system = std::find_if(after.begin(), after.end(), [](const std::string& m) { return m.rfind("16/100 ", 0) == 0; });
    ASSERT_NE(system, after.end());
    EXPECT_EQ(*system, Msg(16, 100, "02c0 0b00 c7ebd6d8d0c2b5c7c2bc 00"));
    EXPECT_EQ(std::count_if(after.begin(), after.end(), [](const std::string& m) { return m.rfind("16/100 ", 0) == 0; }), 1);

    // Once only: the next log-on is answered without it.
    RoomClient again;
    ASSERT_TRUE(again.Enter(server, "bob", 502));
    after = again.Sync();
    EXPECT_TRUE(std::none_of(after.begin(), after.end(), [](const std::string& m) { return m.rfind("16/100 ", 0) == 0; }));
}

TEST_F(RoomServerTest, ALogonAgainTakesTheUserOverWithItsSeat)
{
    RoomClient first, bob;
    ASSERT_TRUE(first.Enter(server, "alice", 501));
    ASSERT_TRUE(bob.Enter(server, "bob", 502));
    first.Send(12, 1, Seat(3, 1));
    first.Sync();
    bob.Sync();

    RoomClient second;
    ASSERT_TRUE(second.Enter(server, "alice", 501));
    EXPECT_TRUE(first.client.WaitClosed());
    ASSERT_GE(second.logon.size(), 3u);
    EXPECT_EQ(Show(second.logon[2]).substr(0, 7 + 2 * 36), Msg(12, 100, std::string(kAliceStanding).substr(0, 2 * 36)));
    EXPECT_EQ(Show(second.logon[2]).substr(7 + 2 * 36, 2 * 7), "03000100000102") << "table 3, chair 1, seated";
    EXPECT_TRUE(bob.Sync().empty()) << "nobody came or went";
    EXPECT_EQ(server.Platform().Room(10, 1)->Users().size(), 2u);

    // The old connection's end does not take the user away.
    second.Send(12, 3);
    EXPECT_EQ(second.Next(), Msg(12, 101, "f5010000 ffff ffff 01 000000"));
}

// ---- the shipped game list

// 16/100 with flags and a program text.
std::string SystemLine(const char* flags, const char* text)
{
    const std::string hex = HexText(text);
    std::uint8_t size[2];
    LittleEndian::PutU16(size, static_cast<std::uint16_t>(hex.size() / 2));
    char length[16];
    std::snprintf(length, sizeof length, "%02x%02x", size[0], size[1]);
    return Msg(16, 100, std::string(flags) + length + hex);
}

TEST_F(RoomServerTest, AnAdministratorsRequestsReachTheirUsersAndTheRoom)
{
    RoomClient alice, bob, dave;
    EnterAliceAndBob(alice, bob);
    ASSERT_TRUE(dave.Enter(server, "dave", 504));
    dave.Sync();  // the others are told of dave before the end of this
    alice.Sync();
    bob.Sync();

    // 15/1 to bob: {u32 502, u16 L 6, "ab" CR LF "c" and its zero, 2 zero bytes}.
    dave.Send(15, 1, Hex("f6010000 0600 6162 0d0a 63 00 0000"));
    EXPECT_EQ(bob.Next(), Msg(16, 100, "0300 0600 61620d0a6300")) << "a line and a box";
    EXPECT_EQ(dave.Sync(), (std::vector<std::string>{SystemLine("0100", "警告已经发送给 [ 阿博 ]")}));
    EXPECT_TRUE(alice.Sync().empty());

    // 15/2 to the room: {u16 L 3, games 0, room 1, "ab" and its zero} is a line for everyone.
    dave.Send(15, 2, Hex("0300 00 01 616200"));
    for (RoomClient* client : {&dave, &alice, &bob})
        EXPECT_EQ(client->Sync(), (std::vector<std::string>{Msg(16, 100, "0100 0300 616200")}));
    // To the games only: the seated users' games hear it (20/300).
    bob.Send(12, 1, Seat(0, 0));
    bob.Sync();
    alice.Sync();
    dave.Sync();
    dave.Send(15, 2, Hex("0300 01 00 636400"));
    dave.Sync();
    EXPECT_EQ(bob.Sync(), (std::vector<std::string>{Msg(20, 300, "0100 0300 636400")}));
    EXPECT_TRUE(alice.Sync().empty());

    // Without the power nothing happens, and the sender hears why.
    alice.Send(15, 2, Hex("0300 00 01 616200"));
    alice.Send(15, 1, Hex("f6010000 0300 6162 00 0000"));
    const std::string noRight = SystemLine("0100", "你没有执行此命令的权限！");
    EXPECT_EQ(alice.Sync(), (std::vector<std::string>{noRight, noRight}));
    EXPECT_TRUE(bob.Sync().empty());

    // 15/3: the user's address, to the asker.
    dave.Send(15, 3, Hex("f5010000"));
    EXPECT_EQ(dave.Sync(), (std::vector<std::string>{SystemLine("0100", "[ 阿丽 ] 的 IP 地址：127.0.0.1")}));

    // 15/7: public chat forbidden (code 1, state 0), told to everyone; alice's line is
    // refused, the administrator's goes out; allowed again (state 1).
    dave.Send(15, 7, Hex("0100"));
    const std::string forbidden = SystemLine("0100", "系统管理员禁止了“大厅公聊”");
    for (RoomClient* client : {&dave, &alice, &bob})
        EXPECT_EQ(client->Sync(), (std::vector<std::string>{forbidden}));
    const Bytes aliceLine = Hex("00000000 f5010000 00000000 0300 616200 0000");
    alice.Send(12, 200, aliceLine);
    EXPECT_EQ(alice.Sync(), (std::vector<std::string>{SystemLine("0100", "系统管理员禁止了“大厅公聊”！")}));
    EXPECT_TRUE(bob.Sync().empty());
    dave.Send(15, 7, Hex("0101"));
    for (RoomClient* client : {&dave, &alice, &bob})
        EXPECT_EQ(client->Sync(), (std::vector<std::string>{SystemLine("0100", "系统管理员允许了“大厅公聊”")}));
    alice.Send(12, 200, aliceLine);
    alice.Sync();
    EXPECT_EQ(bob.Sync(), (std::vector<std::string>{Msg(12, 200, "00000000 f5010000 00000000 0300 616200 0000")}));
    alice.Sync();

    // Games forbidden (code 4): a sit is refused with a line and a box.
    dave.Send(15, 7, Hex("0400"));
    dave.Sync();
    alice.Sync();
    alice.Send(12, 1, Seat(1, 0));
    EXPECT_EQ(alice.Sync(), (std::vector<std::string>{SystemLine("0300", "系统管理员禁止了“进入游戏”！")}));
    // The room closed to newcomers (code 5): carol's log-on is refused.
    dave.Send(15, 7, Hex("0500"));
    dave.Sync();
    RoomClient carol;
    EXPECT_FALSE(carol.Enter(server, "carol", 503));

    // 15/4: bob is put off line: his room closes with a line and a box, the others see him go.
    dave.Sync();
    alice.Sync();
    bob.Sync();
    dave.Send(15, 4, Hex("f6010000"));
    EXPECT_EQ(bob.Next(), SystemLine("0310", "你已被系统管理员请出游戏房间！"));
    EXPECT_EQ(bob.Next(), "nothing") << "the connection ends";
    EXPECT_EQ(dave.Next(), SystemLine("0100", "[ 阿博 ] 已被请出游戏房间"));
    for (RoomClient* client : {&alice, &dave}) {
        EXPECT_EQ(client->Next(), Msg(12, 101, "f6010000 ffff ffff 00 000000")) << "bob left from his seat";
        EXPECT_EQ(client->Next(), Msg(14, 101, "0000 00 00"));
    }
    EXPECT_EQ(server.Platform().Room(10, 1)->Users().size(), 2u);
    EXPECT_TRUE(server.Violations().empty());

    // Broken records are violations without an answer.
    std::size_t violations = server.Violations().size();
    const std::pair<std::uint16_t, const char*> broken[] = {
        {1, "f6010000 0700 6162 00 0000"},  // L 7 in 11 bytes
        {2, "0300 00 00 616200"},           // neither the room nor the games
        {2, "0300 02 01 616200"},
        {7, "010000"},
    };
    for (const auto& [sub, hex] : broken) {
        dave.Send(15, sub, Hex(hex));
        EXPECT_TRUE(dave.Sync().empty()) << hex;
        EXPECT_EQ(server.Violations().size(), ++violations) << hex;
    }
}

TEST(ShippedRoomsTest, EveryRoomListensOnItsPortsAndTheListSaysWhere)
{
    CSimulatedServer server;
    CFrameClient logon;
    ASSERT_TRUE(logon.Connect(server.LogonPort()));
    logon.Send(71, 1, CSimulatedServer::AccountLogon("demo1", "123456"));
    std::size_t rooms = 0;
    for (std::optional<PeerMessage> m = logon.Receive(); m && !(m->main == 71 && m->sub == 102); m = logon.Receive()) {
        if (m->main != 72 || m->sub != SUB_GP_LIST_SERVER)
            continue;
        CRecordReader in(m->data.data(), m->data.size());
        while (in.Remaining() != 0) {
            tagGameServer room;
            ReadRecord(in, room);
            ASSERT_TRUE(in.Ok());
            ++rooms;
            const std::uint16_t port = server.RoomPort(room.wKindID, room.wServerID);
            ASSERT_NE(port, 0) << room.wKindID << "/" << room.wServerID;
            EXPECT_EQ(room.wServerPort, port);
            EXPECT_EQ(room.dwServerAddr, CSimulatedServer::Address());
            for (int offset = 0; offset < 3; ++offset) {
                CFrameClient client;
                EXPECT_TRUE(client.Connect(static_cast<std::uint16_t>(port + offset))) << port + offset;
            }
        }
    }
    EXPECT_EQ(rooms, server.Platform().GameList().Rooms().size());
    EXPECT_GE(rooms, 300u);
}

TEST(ShippedRoomsTest, ARoomOfTheDemoIsAliveWithPlayersAPlayingTableAndALockedOne)
{
    CSimulatedServer server;
    RoomClient demo;
    ASSERT_TRUE(demo.Enter(server, "demo1", 10001, 10, 101));
    int users = 0, seated = 0, playing = 0;
    std::vector<std::uint8_t> flags;
    std::vector<std::uint16_t> lockedTables;
    for (const PeerMessage& m : demo.logon) {
        if (m.main == 13 && m.sub == 100) {
            CRecordReader in(m.data.data(), m.data.size());
            in.Skip(28);
            EXPECT_EQ(in.U16(), 30);  // tables of the game's layout
            EXPECT_EQ(in.U16(), 3);   // chairs
        }
        if (m.main == 12 && m.sub == 100) {
            ++users;
            seated += m.data[42] == 2 || m.data[42] == 3;
            playing += m.data[42] == 5;
        }
        if (m.main == 14 && m.sub == 100)
            flags.assign(m.data.begin() + 2, m.data.end());
        if (m.main == 14 && m.sub == 102) {
            for (std::size_t at = 0; at + 10 <= m.data.size(); at += 10) {
                lockedTables.push_back(LittleEndian::GetU16(m.data.data() + at));
                // The text is the demo's table password, "8888".
                EXPECT_EQ(Bytes(m.data.begin() + static_cast<std::ptrdiff_t>(at) + 2,
                                m.data.begin() + static_cast<std::ptrdiff_t>(at) + 10),
                          Hex("3838383800000000"));
            }
        }
    }
    EXPECT_EQ(users, 17);  // 16 simulated and the user
    EXPECT_EQ(playing, 3);
    EXPECT_GT(seated, 0);
    ASSERT_EQ(flags.size(), 30u);
    EXPECT_EQ(std::count(flags.begin(), flags.end(), 0x01), 1);
    ASSERT_EQ(lockedTables.size(), 1u);
    EXPECT_EQ(flags[lockedTables[0]], 0x02);

    // The demo's table password opens the locked table.
    const std::vector<SimServer::CRoomServer::TableState> tables = server.Platform().Room(10, 101)->Tables();
    const auto& chairs = tables[lockedTables[0]].chairs;
    const auto chair = static_cast<std::uint16_t>(std::find(chairs.begin(), chairs.end(), 0u) - chairs.begin());
    ASSERT_LT(chair, 3);
    demo.Send(12, 1, Seat(lockedTables[0], chair, SimServer::CRoomServer::kSimulatedTablePassword));
    EXPECT_EQ(demo.Next().substr(0, 7), "12/101 ");
    EXPECT_TRUE(server.Violations().empty());
}

}  // namespace
