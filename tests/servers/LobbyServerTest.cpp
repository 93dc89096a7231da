// The simulated lobby server, spoken to byte by byte by plain clients: the lobby log-on and
// what the server refuses.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "foundation/ClientVersion.h"
#include "foundation/LobbyRecords.h"
#include "foundation/UserServiceRecords.h"
#include "foundation/WireRecord.h"
#include "servers/Accounts.h"
#include "servers/ItemCatalog.h"
#include "tests/support/FrameClient.h"
#include "tests/support/SimulatedServer.h"

using TestSupport::CFrameClient;
using TestSupport::CSimulatedServer;
using TestSupport::PeerMessage;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Forwards to the server's log-on body builder. The version defaults to the client's own version
// word, and a test passes 0 to get the version refusal.
Bytes LobbyLogon(std::uint32_t userId, const std::string& password, std::uint32_t version = GetClientVersionWord())
{
    return CSimulatedServer::LobbyLogon(userId, password, version);
}

// Bank requests carry this digest as text in place of the password itself.
std::string Digest(const char* password) { return SimServer::PasswordDigest(password); }

// A user logged on to the lobby server; what the log-on sends is read and dropped.
class LobbyUser {
public:
    // Connects, sends the lobby log-on 27/2, then waits for the log-on reply 27/100 and the online
    // counts 30/5. These checks do not stop the test, so a failed log-on shows up later when Until
    // returns nothing.
    LobbyUser(CSimulatedServer& server, std::uint32_t userId, std::uint32_t gameId, const char* password = "123456")
        : gameId(gameId)
    {
        EXPECT_TRUE(client.Connect(server.LobbyPort()));
        EXPECT_TRUE(client.Send(27, 2, LobbyLogon(userId, password)));
        EXPECT_TRUE(Until(27, 100).has_value());
        EXPECT_TRUE(Until(30, 5).has_value()) << "the online counts end the log-on";
    }

    // The next message of (main, sub), the ones before it dropped.
    std::optional<PeerMessage> Until(std::uint16_t main, std::uint16_t sub)
    {
        // Every other message is discarded. The wait ends as soon as Receive yields no message,
        // and that empty result is returned.
        for (;;) {
            std::optional<PeerMessage> message = client.Receive();
            if (!message || (message->main == main && message->sub == sub))
                return message;
        }
    }
    // The error id of the bank's next operation result.
    std::uint32_t BankError()
    {
        // Waits for 23/10 and returns the u32 that follows its first four bytes. With no answer it
        // returns 0, the same id the tests treat as success, so only the expectation above catches
        // a missing answer.
        std::optional<PeerMessage> result = Until(23, 10);
        EXPECT_TRUE(result.has_value());
        if (!result)
            return 0;
        CRecordReader in(result->data.data(), result->data.size());
        in.Skip(4);
        return in.U32();
    }

    CFrameClient client;
    std::uint32_t gameId;
};

// The keep-alive 10/1 with no data is echoed unchanged, both on a bare connection and on a
// logged-on one. The log check makes sure the server did not record a missing handler for it.
TEST(LobbyServerTest, TheKeepAliveIsAnsweredInKindBeforeAndAfterTheLogOn)
{
    CSimulatedServer server;
    CFrameClient client;
    ASSERT_TRUE(client.Connect(server.LobbyPort()));
    ASSERT_TRUE(client.Send(10, 1, {}));
    std::optional<PeerMessage> answer = client.Receive();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(std::tie(answer->main, answer->sub, answer->data), std::make_tuple(10, 1, Bytes{}));
    LobbyUser user(server, 10001, 20001);
    ASSERT_TRUE(user.client.Send(10, 1, {}));
    EXPECT_TRUE(user.Until(10, 1).has_value());
    EXPECT_EQ(server.Log().find("no handler for 10/1"), std::string::npos);
    EXPECT_TRUE(server.Violations().empty());
}

TEST(LobbyServerTest, LogonChecksTheUserThePasswordTheVersionAndTheLayout)
{
    CSimulatedServer server;
    {
        CFrameClient client;
        ASSERT_TRUE(client.Connect(server.LobbyPort()));
        // A wrong password gets 27/101 with four zero bytes, and then the server closes the
        // connection.
        ASSERT_TRUE(client.Send(27, 2, LobbyLogon(10001, "wrong")));
        std::optional<PeerMessage> refused = client.Receive();
        ASSERT_TRUE(refused.has_value());
        EXPECT_EQ(refused->main, 27);
        EXPECT_EQ(refused->sub, 101);
        EXPECT_EQ(refused->data, Bytes(4, 0)) << "refused without a retry";
        EXPECT_TRUE(client.WaitClosed());
    }
    {
        CFrameClient client;
        ASSERT_TRUE(client.Connect(server.LobbyPort() + 2));
        // Version 0 is refused with 27/104 and two zero bytes, followed by a close.
        ASSERT_TRUE(client.Send(27, 2, LobbyLogon(10001, "123456", 0)));
        std::optional<PeerMessage> outdated = client.Receive();
        ASSERT_TRUE(outdated.has_value());
        EXPECT_EQ(outdated->sub, 104);
        EXPECT_EQ(outdated->data, (Bytes{0, 0}));
        EXPECT_TRUE(client.WaitClosed());
    }
    {
        // Bytes where the layout wants zeros: a violation, no answer.
        Bytes bad = LobbyLogon(10001, "123456");
        // Setting byte 4 to 1 breaks the log-on layout. The server records a violation and sends
        // nothing, so the first message received is the reply to the second log-on.
        bad[4] = 1;
        CFrameClient client;
        ASSERT_TRUE(client.Connect(server.LobbyPort()));
        ASSERT_TRUE(client.Send(27, 2, bad));
        ASSERT_TRUE(client.Send(27, 2, LobbyLogon(10002, "123456")));
        std::optional<PeerMessage> first = client.Receive();
        ASSERT_TRUE(first.has_value());
        EXPECT_EQ(first->sub, 100) << "only the good log-on is answered";
    }
    // Exactly one violation is expected from all three connections. The wrong password and the old
    // version are refusals, not violations.
    ASSERT_EQ(server.Violations().size(), 1u);
    EXPECT_NE(server.Violations()[0].find("the word at 4 is not zero"), std::string::npos) << server.Violations()[0];
}

// The fault script's "outdated" is told in the lobby server's own way, 27/104, as a version
// below the least one is: the client's version word need not be old for a test of it.
TEST(LobbyServerTest, AnOutdatedFaultIsToldAsTheLobbysVersionRefusal)
{
    CSimulatedServer server;
    // The fault applies once to 27/2. The first log-on is refused as outdated although its version
    // is current, and the second log-on goes through.
    server.SetFaults("27/2 outdated times=1");
    {
        CFrameClient client;
        ASSERT_TRUE(client.Connect(server.LobbyPort()));
        ASSERT_TRUE(client.Send(27, 2, LobbyLogon(10001, "123456")));
        std::optional<PeerMessage> outdated = client.Receive();
        ASSERT_TRUE(outdated.has_value());
        EXPECT_EQ(outdated->main, 27);
        EXPECT_EQ(outdated->sub, 104);
        EXPECT_EQ(outdated->data, (Bytes{0, 0}));
        EXPECT_TRUE(client.WaitClosed());
    }
    CFrameClient client;
    ASSERT_TRUE(client.Connect(server.LobbyPort()));
    ASSERT_TRUE(client.Send(27, 2, LobbyLogon(10001, "123456")));
    std::optional<PeerMessage> accepted = client.Receive();
    ASSERT_TRUE(accepted.has_value());
    EXPECT_EQ(accepted->sub, 100) << "once only";
}

// The fault script's "logoff" is the lobby server's administrator's kick (30/6, no data)
// after the request's own answer; the connection is the client's to end.
TEST(LobbyServerTest, ALogOffFaultIsAnAdministratorsKickAfterTheAnswer)
{
    CSimulatedServer server;
    // The fault fires once on 24/8: the 24/9 answer is sent first, then the 30/6 kick with no
    // data, and the connection stays open.
    server.SetFaults("24/8 logoff times=1");
    LobbyUser user(server, 10001, 800001);
    ASSERT_TRUE(user.client.Send(24, 8));
    std::optional<PeerMessage> state = user.client.Receive();
    ASSERT_TRUE(state.has_value());
    EXPECT_EQ(state->main, 24);
    EXPECT_EQ(state->sub, 9);
    std::optional<PeerMessage> kick = user.client.Receive();
    ASSERT_TRUE(kick.has_value());
    EXPECT_EQ(kick->main, 30);
    EXPECT_EQ(kick->sub, 6);
    EXPECT_TRUE(kick->data.empty());
    // Once only, and the connection stays.
    ASSERT_TRUE(user.client.Send(24, 8));
    EXPECT_EQ(user.Until(24, 9)->sub, 9);
    ASSERT_TRUE(user.client.Send(10, 1));
    EXPECT_EQ(user.Until(10, 1)->main, 10) << "nothing between the answer and the keep-alive's";
}

TEST(LobbyServerTest, RequestsBeforeTheLogonAreDropped)
{
    CSimulatedServer server;
    CFrameClient client;
    ASSERT_TRUE(client.Connect(server.LobbyPort()));
    CRecordWriter store;
    // A deposit body is an i64 amount, a u32 game id and a u32 zero. Sent before the log-on, it is
    // dropped without an answer, so the first message received is the log-on reply and the bank
    // still holds 20000.
    store.I64(100).U32(800001).U32(0);
    ASSERT_TRUE(client.Send(23, 1, store.Data()));
    ASSERT_TRUE(client.Send(27, 2, LobbyLogon(10001, "123456")));
    std::optional<PeerMessage> first = client.Receive();
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->main, 27) << "the deposit got no answer";
    EXPECT_EQ(server.Platform().Lobby().FiguresOf(10001)->bankGold, 20000);
}

TEST(LobbyServerTest, ASecondLogonOfTheSameUserEndsTheFirst)
{
    CSimulatedServer server;
    // The second log-on of user 10001 sends 27/110 to the first connection and closes it. Only one
    // user is left online.
    LobbyUser first(server, 10001, 800001);
    LobbyUser second(server, 10001, 800001);
    std::optional<PeerMessage> kicked = first.Until(27, 110);
    ASSERT_TRUE(kicked.has_value());
    EXPECT_TRUE(first.client.WaitClosed());
    EXPECT_EQ(server.Platform().Lobby().OnlineCount(), 1u);
}

TEST(LobbyServerTest, TheBankRefusesWhatARealBankWould)
{
    CSimulatedServer server;
    LobbyUser user(server, 10001, 800001);
    const std::int64_t total = server.Platform().Lobby().TotalGold();
    // The builders give the three bank bodies. A deposit is the amount, the game id and a zero. A
    // withdrawal is the amount, the game id, the digest in a 42-byte text field and two zero
    // bytes. A transfer is the amount, the sender, the receiver, the digest and six zero bytes.
    auto store = [&](std::int64_t amount) {
        CRecordWriter w;
        w.I64(amount).U32(800001).U32(0);
        return w.Data();
    };
    auto withdraw = [&](std::int64_t amount, const char* password) {
        CRecordWriter w;
        w.I64(amount).U32(800001).Text(Digest(password), 42).Zeros(2);
        return w.Data();
    };
    auto send = [&](std::int64_t amount, std::uint32_t to, const char* password) {
        CRecordWriter w;
        w.I64(amount).U32(800001).U32(to).Text(Digest(password), 42).Zeros(6);
        return w.Data();
    };
    // Each case expects an error id: 10 for an amount of zero or below, 4 for more than is held, 3
    // for a wrong password, 8 for an unknown receiver and 9 for oneself. The limits 100001 and
    // 20001 are one more than the gold of 100000 and the bank gold of 20000 checked below.
    const struct {
        const char* name;
        std::uint16_t sub;
        Bytes body;
        std::uint32_t error;
    } cases[] = {
        {"deposit of 0", 1, store(0), 10},
        {"negative deposit", 1, store(-500), 10},
        {"deposit above the gold", 1, store(100001), 4},
        {"withdrawal with a wrong password", 2, withdraw(5, "654320"), 3},
        {"negative withdrawal", 2, withdraw(-5, "654321"), 10},
        {"withdrawal above the bank", 2, withdraw(20001, "654321"), 4},
        {"transfer with a wrong password", 3, send(5, 800002, "x"), 3},
        {"negative transfer", 3, send(-5, 800002, "654321"), 10},
        {"transfer to nobody", 3, send(5, 899999, "654321"), 8},
        {"transfer to oneself", 3, send(5, 800001, "654321"), 9},
        {"transfer above the bank", 3, send(20001, 800002, "654321"), 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(user.client.Send(23, c.sub, c.body));
        EXPECT_EQ(user.BankError(), c.error);
    }
    // None of the refusals may move gold, whether for this user or in the total.
    EXPECT_EQ(server.Platform().Lobby().TotalGold(), total);
    const auto figures = server.Platform().Lobby().FiguresOf(10001);
    EXPECT_EQ(figures->gold, 100000);
    EXPECT_EQ(figures->bankGold, 20000);
    EXPECT_TRUE(server.Violations().empty());

    // Someone else's game id in the record is a violation.
    CRecordWriter foreign;
    foreign.I64(5).U32(800002).U32(0);
    ASSERT_TRUE(user.client.Send(23, 1, foreign.Data()));
    ASSERT_TRUE(user.client.Send(23, 1, store(5)));
    EXPECT_EQ(user.BankError(), 0u);
    EXPECT_EQ(server.Violations().size(), 1u);
}

// A guest has no bank: every bank request of a guest is answered with error 21 and moves
// nothing, and a transfer to a guest (whose bank could never pay it out) with error 22.
TEST(LobbyServerTest, AGuestHasNoBankAndNoTransferReachesOne)
{
    CSimulatedServer server;
    // The last argument registers the account as a guest. Its log-on password is the one used for
    // the bank digests below.
    const CSimulatedServer::Registered guest = server.Register("GU480317", "游客480317", "480317", true);
    ASSERT_NE(guest.userId, 0u);
    LobbyUser user(server, guest.userId, guest.gameId, "480317");
    const std::int64_t total = server.Platform().Lobby().TotalGold();
    ExchangeRequest exchange;
    exchange.lAmount = 100;
    exchange.dwUserID = guest.userId;
    exchange.strText1 = "张三";
    exchange.strText2 = "13800000000";
    exchange.strText3 = "杭州";
    exchange.strPasswordMD5 = Digest("480317");
    CRecordWriter exchangeBody;
    WriteRecord(exchangeBody, exchange);
    // Each bank or exchange request must get its own answer sub, and that answer's data is
    // compared whole against the expected bytes.
    const struct {
        const char* name;
        std::uint16_t main, sub;
        Bytes body;
        std::uint16_t answer;
        Bytes expected;
    } cases[] = {
        {"deposit", 23, 1, CRecordWriter().I64(500).U32(guest.gameId).U32(0).Data(), 10,
         {0, 0, 0, 0, 0x15, 0, 0, 0, 1, 0, 0, 0}},
        {"withdrawal", 23, 2, CRecordWriter().I64(5).U32(guest.gameId).Text(Digest("480317"), 42).Zeros(2).Data(),
         10, {0, 0, 0, 0, 0x15, 0, 0, 0, 2, 0, 0, 0}},
        {"transfer", 23, 3,
         CRecordWriter().I64(5).U32(guest.gameId).U32(800002).Text(Digest("480317"), 42).Zeros(6).Data(), 10,
         {0, 0, 0, 0, 0x15, 0, 0, 0, 4, 0, 0, 0}},
        {"bank password", 23, 4,
         CRecordWriter().U32(guest.gameId).Text(Digest("480317"), 42).Text(Digest("111111"), 42).Data(), 11,
         {0x15, 0, 0, 0}},
        {"ingots", 23, 7, CRecordWriter().U32(guest.userId).U32(1).Text(Digest("480317"), 42).Zeros(2).Data(), 10,
         {0, 0, 0, 0, 0x15, 0, 0, 0, 5, 0, 0, 0}},
        {"bank password and identity", 23, 9,
         CRecordWriter().Text("110101199003070011", 22).Text(Digest("480317"), 42).Text(Digest("111111"), 42)
             .Text("", 32).Zeros(32).Data(),
         13, {0x15, 0, 0, 0}},
        {"cash-out", 23, 15,
         CRecordWriter().I64(500).U32(guest.userId).Text("杭州", 32).Text("银行", 32).Text("6222", 32)
             .Bytes(Digest("480317").data(), 32).Zeros(4).Data(),
         10, {0, 0, 0, 0, 0x15, 0, 0, 0, 6, 0, 0, 0}},
        {"exchange", 25, 20, exchangeBody.Data(), 21, {0x15, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(user.client.Send(c.main, c.sub, c.body));
        const std::optional<PeerMessage> answer = user.Until(c.main, c.answer);
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(answer->data, c.expected);
    }
    // The guest's gold stays at 1000 and its bank at 0, and the platform's total gold does not
    // change.
    const auto figures = server.Platform().Lobby().FiguresOf(guest.userId);
    ASSERT_TRUE(figures.has_value());
    EXPECT_EQ(figures->gold, 1000);
    EXPECT_EQ(figures->bankGold, 0);
    EXPECT_EQ(server.Platform().Lobby().TotalGold(), total);
    EXPECT_TRUE(server.Violations().empty()) << server.Violations().front();

    // Nobody's transfer reaches the guest; the sender's bank keeps it.
    LobbyUser giver(server, 10001, 800001);
    // User 10001 tries to move 1000 from its bank to the guest. The transfer is refused, 10001's
    // bank stays at 20000 and the guest's bank stays at 0.
    ASSERT_TRUE(giver.client.Send(
        23, 3, CRecordWriter().I64(1000).U32(800001).U32(guest.gameId).Text(Digest("654321"), 42).Zeros(6).Data()));
    const std::optional<PeerMessage> refused = giver.Until(23, 10);
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->data, (Bytes{0, 0, 0, 0, 0x16, 0, 0, 0, 4, 0, 0, 0}));
    EXPECT_EQ(server.Platform().Lobby().FiguresOf(10001)->bankGold, 20000);
    EXPECT_EQ(server.Platform().Lobby().FiguresOf(guest.userId)->bankGold, 0);
}

// An account registered on the log-on card has a bank that works both ways: its password
// starts as the log-on password, and a change of it holds for the next requests.
TEST(LobbyServerTest, ARegisteredAccountsBankOpensWithItsLogOnPassword)
{
    CSimulatedServer server;
    // Passing false registers a full account, whose bank password starts as "secret77".
    const CSimulatedServer::Registered newcomer = server.Register("newbank1", "新来的", "secret77", false);
    ASSERT_NE(newcomer.userId, 0u);
    LobbyUser user(server, newcomer.userId, newcomer.gameId, "secret77");
    auto withdraw = [&](std::int64_t amount, const char* password) {
        EXPECT_TRUE(user.client.Send(
            23, 2, CRecordWriter().I64(amount).U32(newcomer.gameId).Text(Digest(password), 42).Zeros(2).Data()));
        return user.BankError();
    };
    auto change = [&](const char* old, const char* fresh) {
        EXPECT_TRUE(user.client.Send(
            23, 4, CRecordWriter().U32(newcomer.gameId).Text(Digest(old), 42).Text(Digest(fresh), 42).Data()));
        const std::optional<PeerMessage> answer = user.Until(23, 11);
        return answer ? answer->data : Bytes{};
    };
    // Depositing 600 succeeds. Two withdrawals of 100 later leave 400 in the bank. Gold ends at
    // 600, which means it started at 1000: 1000 - 600 + 100 + 100.
    ASSERT_TRUE(user.client.Send(23, 1, CRecordWriter().I64(600).U32(newcomer.gameId).U32(0).Data()));
    EXPECT_EQ(user.BankError(), 0u);
    EXPECT_EQ(withdraw(100, "654321"), 3u) << "the demo accounts' bank password is not everyone's";
    EXPECT_EQ(withdraw(100, "secret77"), 0u);
    // A change sent with the wrong old password is refused. The change from "secret77" succeeds,
    // after which "secret77" no longer opens the bank.
    EXPECT_EQ(change("654321", "bank88"), (Bytes{3, 0, 0, 0}));
    EXPECT_EQ(change("secret77", "bank88"), (Bytes{0, 0, 0, 0}));
    EXPECT_EQ(withdraw(100, "secret77"), 3u);
    EXPECT_EQ(withdraw(100, "bank88"), 0u);
    const auto figures = server.Platform().Lobby().FiguresOf(newcomer.userId);
    ASSERT_TRUE(figures.has_value());
    EXPECT_EQ(figures->gold, 600);
    EXPECT_EQ(figures->bankGold, 400);
    EXPECT_TRUE(server.Violations().empty());
}

TEST(LobbyServerTest, ItemsTheUserHasNotCannotBeSpent)
{
    CSimulatedServer server;
    // The itemError helper reads the first u32 of the 22/601 answer. Send results are not checked
    // in this test, so a failed send shows up as a missing answer.
    LobbyUser user(server, 10003, 800003);  // no items, 2000 gold
    auto itemError = [&] {
        std::optional<PeerMessage> error = user.Until(22, 601);
        EXPECT_TRUE(error.has_value());
        CRecordReader in(error->data.data(), error->data.size());
        return in.U32();
    };
    CRecordWriter notSold;
    notSold.U32(800003).U32(800003).U32(70001).U32(1);
    user.client.Send(22, 612, notSold.Data());
    // Item 70001 gives 7, 10001 gives 4 (too dear for 2000 gold), and using 40001, which is not
    // held, gives 6.
    EXPECT_EQ(itemError(), 7u);
    CRecordWriter tooDear;
    tooDear.U32(800003).U32(800003).U32(10001).U32(1);
    user.client.Send(22, 612, tooDear.Data());
    EXPECT_EQ(itemError(), 4u);
    CRecordWriter use;
    use.U32(800003).U32(40001).U16(0).Zeros(2);
    user.client.Send(22, 623, use.Data());
    EXPECT_EQ(itemError(), 6u);

    // A horn that is not held: the chat goes nowhere.
    CRecordWriter chat;
    // The two u16 values, 2 and 3, add up to the 5 bytes that follow: "a" and "hi", each with its
    // terminating zero.
    chat.U32(800003).U32(20001).U32(0).U16(2).U16(3).Bytes("a\0hi\0", 5);
    user.client.Send(22, 631, chat.Data());
    std::optional<PeerMessage> refused = user.Until(22, 634);
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->data.size(), 8u);

    // The wheel needs a ticket, and stops only the spin it started.
    CRecordWriter start;
    start.U32(1);
    // Starting the wheel without a ticket is answered with 31/20, 132 bytes long. A stop for spin
    // id 12345, which was never started, gets 31/23.
    user.client.Send(31, 10, start.Data());
    std::optional<PeerMessage> noTicket = user.Until(31, 20);
    ASSERT_TRUE(noTicket.has_value());
    EXPECT_EQ(noTicket->data.size(), 132u);
    CRecordWriter stop;
    stop.U32(12345);
    user.client.Send(31, 11, stop.Data());
    EXPECT_TRUE(user.Until(31, 23).has_value());

    // A gift bought for someone else arrives in their bag.
    CRecordWriter gift;
    // Two of item 60001 bought for game id 800002 land in the bag of user 10002. The buyer's gold
    // falls from 2000 to 1800, which is 100 each.
    gift.U32(800003).U32(800002).U32(60001).U32(2);
    user.client.Send(22, 612, gift.Data());
    std::optional<PeerMessage> bought = user.Until(22, 619);
    ASSERT_TRUE(bought.has_value());
    EXPECT_EQ(server.Platform().Lobby().BagCount(10002, 60001), 2u);
    EXPECT_EQ(server.Platform().Lobby().FiguresOf(10003)->gold, 1800);
}

TEST(LobbyServerTest, TheWheelsOutcomesFollowItsSeed)
{
    // Each run starts a fresh server and spins five times as user 10004. The spin id is read after
    // the first four bytes of 31/21 and sent back in 31/11. Each 31/22 result is folded into one
    // number, so two runs must give the same five values in the same order.
    auto outcomes = [] {
        CSimulatedServer server;
        LobbyUser user(server, 10004, 800004, "password");  // ten tickets
        std::vector<std::uint32_t> gold;
        for (int i = 0; i < 5; ++i) {
            CRecordWriter start;
            start.U32(1);
            user.client.Send(31, 10, start.Data());
            std::optional<PeerMessage> started = user.Until(31, 21);
            EXPECT_TRUE(started.has_value());
            CRecordReader in(started->data.data(), started->data.size());
            in.Skip(4);
            CRecordWriter stop;
            stop.U32(in.U32());
            user.client.Send(31, 11, stop.Data());
            std::optional<PeerMessage> result = user.Until(31, 22);
            EXPECT_TRUE(result.has_value());
            CRecordReader record(result->data.data(), result->data.size());
            WheelResultRecord outcome;
            ReadRecord(record, outcome);
            gold.push_back(outcome.dwGold * 1000003u + outcome.dwItemID + outcome.dwIngots);
        }
        return gold;
    };
    EXPECT_EQ(outcomes(), outcomes());
}

// The demo table must have ticket 12005 in the shop at 1000 gold, item 20002 bound, and item 40003
// granting 20001. Id 99999 is not in it.
TEST(ItemCatalogTest, ReadsTheLobbysItemTable)
{
    SimServer::CItemCatalog catalog;
    std::string error;
    ASSERT_TRUE(catalog.LoadFile(CSimulatedServer::DemoItemsFile(), error)) << error;
    const SimServer::CatalogItem* ticket = catalog.Find(12005);
    ASSERT_NE(ticket, nullptr);
    EXPECT_TRUE(ticket->InShop());
    EXPECT_EQ(ticket->goldPrice, 1000);
    EXPECT_TRUE(catalog.Find(20002)->IsBound());
    EXPECT_EQ(catalog.Find(40003)->grantItem, 20001u);
    EXPECT_EQ(catalog.Find(99999), nullptr);

    // Fewer than 15 columns, or nothing at all, leave the catalog as it was.
    EXPECT_FALSE(catalog.LoadText("INT\tSTRING\nid\tname\n1\tx\n", error));
    EXPECT_FALSE(catalog.LoadText("", error));
    EXPECT_NE(catalog.Find(12005), nullptr);

    // Comments and lines without a first cell are skipped; short lines are padded.
    const std::string types = "INT\tINT\tSTRING\tINT\tINT\tINT\tINT\tINT\tINT\tINT\tINT\tINT\tINT\tSTRING\tSTRING\n";
    // The "#" line and the line whose first cell is empty are skipped. Item 7 has only six cells,
    // the rest are padded, and it loads with goldPrice 30 and flags 0.
    ASSERT_TRUE(catalog.LoadText(types + "titles\n# 5\t1\n\t9\n7\t5\thorn\t0\t0\t30\n", error)) << error;
    ASSERT_EQ(catalog.Items().size(), 1u);
    EXPECT_EQ(catalog.Find(7)->goldPrice, 30);
    EXPECT_EQ(catalog.Find(7)->flags, 0);
}

}  // namespace

TEST(LobbyServerTest, TheAccountDialogsGetSettlementsExchangesAndVerificationImages)
{
    CSimulatedServer server;
    LobbyUser user(server, 10002, 800002);

    // Verification images: five chunks of a u32 length and 4096 bytes, then the end.
    for (const auto& [main, sub, chunk, end] : {std::tuple{24, 1, 2, 5}, std::tuple{25, 1, 2, 3}}) {
        const Bytes request = main == 25 ? CRecordWriter().U32(800002).U32(0).Data() : Bytes{};
        ASSERT_TRUE(user.client.Send(static_cast<std::uint16_t>(main), static_cast<std::uint16_t>(sub), request));
        std::size_t bytes = 0;
        for (int i = 0; i < 5; ++i) {
            std::optional<PeerMessage> part = user.Until(static_cast<std::uint16_t>(main), static_cast<std::uint16_t>(chunk));
            ASSERT_TRUE(part.has_value());
            // Each chunk is 4100 bytes, a u32 length followed by 4096 bytes. The five lengths add
            // up to 17646, so the last chunk uses only 1262 of its bytes: 17646 - 4 × 4096.
            ASSERT_EQ(part->data.size(), 4100u);
            CRecordReader in(part->data.data(), part->data.size());
            bytes += in.U32();
        }
        EXPECT_EQ(bytes, 17646u);
        EXPECT_TRUE(user.Until(static_cast<std::uint16_t>(main), static_cast<std::uint16_t>(end)).has_value());
    }

    // The settlement records, settled once: what is left goes into the account.
    ASSERT_TRUE(user.client.Send(25, 10, CRecordWriter().U32(10002).Data()));
    std::optional<PeerMessage> records = user.Until(25, 12);
    ASSERT_TRUE(records.has_value());
    // The 25/12 reply holds three settlement records of kWireSize each.
    EXPECT_EQ(records->data.size(), 3 * SettlementRecord::kWireSize);
    auto settle = [&] {
        EXPECT_TRUE(user.client.Send(25, 11, CRecordWriter().U32(10002).U32(0).Data()));
        std::optional<PeerMessage> result = user.Until(25, 13);
        EXPECT_TRUE(result.has_value() && result->data.size() == 16);
        CRecordReader in(result->data.data(), result->data.size());
        return in.U32();
    };
    // The first settlement pays 5500 and a second one pays 0. The gold of 55500 therefore means
    // the user started with 50000.
    EXPECT_EQ(settle(), 5500u);
    EXPECT_EQ(settle(), 0u);
    EXPECT_EQ(server.Platform().Lobby().FiguresOf(10002)->gold, 55500);

    // The exchange takes bank gold only with the bank password and within the bank.
    auto exchange = [&](std::int64_t amount, const char* password) {
        ExchangeRequest request;
        request.lAmount = amount;
        request.dwUserID = 10002;
        request.strText1 = "张三";
        request.strText2 = "13800000000";
        request.strText3 = "杭州";
        request.strPasswordMD5 = Digest(password);
        CRecordWriter out;
        WriteRecord(out, request);
        EXPECT_TRUE(user.client.Send(25, 20, out.Data()));
        std::optional<PeerMessage> result = user.Until(25, 21);
        EXPECT_TRUE(result.has_value() && result->data.size() == 8);
        CRecordReader in(result->data.data(), result->data.size());
        return in.U32();
    };
    // A wrong password gives 3 and an amount of -1 gives 10. Asking 5001 gives 4 because the bank
    // holds 5000, and the successful 1000 leaves 4000 in it.
    EXPECT_EQ(exchange(1000, "000000"), 3u);
    EXPECT_EQ(exchange(5001, "654321"), 4u);
    EXPECT_EQ(exchange(-1, "654321"), 10u);
    EXPECT_EQ(exchange(1000, "654321"), 0u);
    EXPECT_EQ(server.Platform().Lobby().FiguresOf(10002)->bankGold, 4000);
    EXPECT_TRUE(server.Violations().empty());

    // A text that fills its field to the end breaks the record's layout.
    ExchangeRequest broken;
    broken.dwUserID = 10002;
    CRecordWriter out;
    WriteRecord(out, broken);
    Bytes bytes = out.Data();
    // Starting at offset 12, 31 bytes of 'x' overwrite a text field that the server requires to be
    // at most 30 bytes long.
    std::fill(bytes.begin() + 12, bytes.begin() + 12 + 31, 'x');
    ASSERT_TRUE(user.client.Send(25, 20, bytes));
    // Neither this request nor the broken exchange is answered. The 25/12 received next therefore
    // answers the user's own request, and the two violations arrive in the order they were sent.
    ASSERT_TRUE(user.client.Send(25, 10, CRecordWriter().U32(10001).Data()));  // someone else's
    ASSERT_TRUE(user.client.Send(25, 10, CRecordWriter().U32(10002).Data()));
    EXPECT_TRUE(user.Until(25, 12).has_value());
    const auto violations = server.Violations();
    ASSERT_EQ(violations.size(), 2u);
    EXPECT_NE(violations[0].find("the first text is longer than 30 bytes"), std::string::npos) << violations[0];
    EXPECT_NE(violations[1].find("is not the user's own"), std::string::npos) << violations[1];
}

// A photo uploaded as the user's face (25/8: u32 user id, u16 JPEG size, u8 1, a spare byte,
// the JPEG) is answered with 25/9 (u32 0, u32 error flag) and kept for review; a record
// that breaks its layout, or one for another user, gets no answer.
TEST(LobbyServerTest, AnUploadedPhotoIsAnsweredAndKeptForReview)
{
    CSimulatedServer server;
    LobbyUser user(server, 10001, 800001);
    const Bytes jpeg{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00, 0xFF, 0xD9};
    const Bytes other{0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x04, 0x00, 0x00, 0xFF, 0xD9};
    const Bytes uploaded{0x11, 0x27, 0x00, 0x00, 0x0D, 0x00, 0x01, 0xCC, 0xFF, 0xD8, 0xFF, 0xE0, 0x00,
                         0x10, 'J',  'F',  'I',  'F',  0x00, 0xFF, 0xD9};
    const Bytes noPicture{0x11, 0x27, 0x00, 0x00, 0x04, 0x00, 0x01, 0x00, 'G', 'I', 'F', '8'};
    const Bytes uploadedAgain{0x11, 0x27, 0x00, 0x00, 0x0A, 0x00, 0x01, 0x00, 0xFF,
                              0xD8, 0xFF, 0xDB, 0x00, 0x04, 0x00, 0x00, 0xFF, 0xD9};
    const Bytes accepted{0, 0, 0, 0, 0, 0, 0, 0};
    const Bytes refused{0, 0, 0, 0, 1, 0, 0, 0};
    const struct {
        const char* name;
        Bytes record;
        Bytes answer;  // empty: none
        Bytes kept;    // the photo kept afterwards
    } cases[] = {
        {"a JPEG file (the spare byte is not read)", uploaded, accepted, jpeg},
        {"no JPEG file", noPicture, refused, jpeg},
        {"kind 2", Bytes{0x11, 0x27, 0, 0, 0x02, 0x00, 0x02, 0x00, 0xFF, 0xD9}, {}, jpeg},
        {"a size past the record", Bytes{0x11, 0x27, 0, 0, 0x03, 0x00, 0x01, 0x00, 0xFF, 0xD9}, {}, jpeg},
        {"a size short of the record", Bytes{0x11, 0x27, 0, 0, 0x01, 0x00, 0x01, 0x00, 0xFF, 0xD9}, {}, jpeg},
        {"cut in its head", Bytes{0x11, 0x27, 0, 0, 0x00}, {}, jpeg},
        {"another user's", Bytes{0x12, 0x27, 0, 0, 0x02, 0x00, 0x01, 0x00, 0xFF, 0xD9}, {}, jpeg},
        {"another JPEG file", uploadedAgain, accepted, other},
    };
    // Each upload is followed by a 24/8 request. If the upload was answered, 25/9 arrives before
    // 24/9; otherwise 24/9 comes first. After each step the kept photo is compared.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(user.client.Send(25, 8, c.record));
        // What is answered comes before the answer to the sign-in state asked next.
        ASSERT_TRUE(user.client.Send(24, 8, {}));
        std::optional<PeerMessage> next = user.client.Receive();
        ASSERT_TRUE(next.has_value());
        if (!c.answer.empty()) {
            EXPECT_EQ(next->main, 25);
            EXPECT_EQ(next->sub, 9);
            EXPECT_EQ(next->data, c.answer);
            next = user.client.Receive();
            ASSERT_TRUE(next.has_value());
        }
        EXPECT_EQ(next->main, 24);
        EXPECT_EQ(next->sub, 9);
        EXPECT_EQ(server.Platform().Lobby().UploadedPhoto(10001), c.kept);
    }
    const auto violations = server.Violations();
    // Only the first two violation texts are checked: the photo kind, and a size that does not
    // match the bytes after it.
    ASSERT_EQ(violations.size(), 4u);
    EXPECT_NE(violations[0].find("the photo kind at 6 is 2"), std::string::npos) << violations[0];
    EXPECT_NE(violations[1].find("does not fill the record"), std::string::npos) << violations[1];
    // The photos are kept per user, and user 10002 uploaded nothing.
    EXPECT_TRUE(server.Platform().Lobby().UploadedPhoto(10002).empty());
}
