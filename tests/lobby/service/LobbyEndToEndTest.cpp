// Two lobby clients against the simulated platform server on 127.0.0.1: each logs on at the
// log-on server, then at the lobby server with a lobby service of its own, and they move
// money through the bank, chat, trade and spin the lucky wheel. Balances are checked on
// both clients and on the server, whose total gold stays the same across transfers.
#include "tests/lobby/LobbyServiceFixture.h"

#include "lobby/service/MembershipCard.h"
#include "servers/Accounts.h"
#include "tests/support/FrameClient.h"
#include "tests/support/SimulatedServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <functional>
#include <iterator>

namespace {

using Lines = std::vector<std::string>;

// One user's lobby: a lobby service whose lobby connection is a plain client of the
// simulated lobby server; replies are handed to the service by main command as the main
// frame does.
class LoopbackLobby final : public ILobbyConnection {
public:
    // LogOn runs first because it fills `user` with the figures and ids from the log-on server,
    // and the service reads that record from the first request on. The environment points at this
    // object's own members. `service` is declared after `user`, `clock` and `rooms`, so it is
    // destroyed before them.
    LoopbackLobby(TestSupport::CSimulatedServer& server, const std::string& account, const std::string& password,
                  const char* nickname)
    {
        LogOn(server, account, password, nickname);
        CLobbyService::Environment environment;
        environment.user = &user;
        environment.connection = this;
        environment.roomHost = &rooms;
        environment.clock = &clock;
        // The machine id is a fixed text, so every run and every client reports the same machine.
        environment.machineId = [] { return std::string("0a1b2c3d4e5f60718293a4b5c6d7e8f9"); };
        service = std::make_unique<CLobbyService>(environment);
        clock.Advance(5000);
        // The lobby port is on the same simulated server whose log-on port LogOn used, so both
        // log-ons reach one platform.
        EXPECT_TRUE(lobby.Connect(server.LobbyPort()));
        service->SendUserLogon();
        // The constructor returns only after the log-on notice and the bag have been handled, so
        // each test starts from a client that is fully logged on. A timeout is reported as a
        // failure naming the account.
        EXPECT_TRUE(PumpUntil([&] { return service->GetLogonNoticeValue() != 0 && !service->GetBag().empty(); }))
            << "lobby log-on of " << account;
    }

    // Hands what arrives to the service until `done` holds; false after 5 s without it.
    bool PumpUntil(const std::function<bool()>& done)
    {
        // The deadline is fixed once, so the 5 s cover the whole wait and not each message.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done()) {
            // This is the time still left. For example, after 3200 ms have passed, the next
            // Receive waits at most 1800 ms.
            const int left = static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
            if (left <= 0)
                return false;
            std::optional<TestSupport::PeerMessage> message = lobby.Receive(left);
            // If nothing arrives in time, or the connection yields nothing, the wait fails at once
            // even if time remains.
            if (!message)
                return false;
            // `done` is checked again after each message, so the wait stops at the first message
            // that satisfies it. Messages not yet received are left for a later call.
            Route(*message);
        }
        return true;
    }
    // The next request may go out: the lobby's minimum interval has passed.
    CLobbyService& Next()
    {
        // Each request in the tests goes through Next, so two requests are always at least 1000 ms
        // apart on the fake clock. Returning the service lets a call chain read
        // `a.Next().StoreGold(...)`.
        clock.Advance(1000);
        return *service;
    }

    // These socket hooks do nothing. Replies reach the service only through Route, which PumpUntil
    // calls.
    bool EnsureLobbyConnected() override { return true; }
    void AddSocketSink(IClientSocketSink*, std::uint16_t) override {}
    void RemoveSocketSink(IClientSocketSink*) override {}
    // The bytes are copied into one frame with the given main and sub commands. Null data sends an
    // empty body whatever `size` says.
    bool SendLobbyData(std::uint16_t main, std::uint16_t sub, const void* data, std::uint16_t size) override
    {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        return lobby.Send(main, sub, bytes != nullptr ? std::vector<std::uint8_t>(bytes, bytes + size)
                                                      : std::vector<std::uint8_t>());
    }

    // This is the record the service reads and updates. The tests check its gold, bank gold and
    // membership after replies.
    SelfUserRecord user;
    testsupport::FakeClock clock{1000};
    CRoomHostStandIn rooms;
    std::unique_ptr<CLobbyService> service;

private:
    // The loop skips every message other than main 71, sub 100. A sub of 101 on any main ends the
    // log-on as refused.
    void LogOn(TestSupport::CSimulatedServer& server, const std::string& account, const std::string& password,
               const char* nickname)
    {
        TestSupport::CFrameClient logon;
        ASSERT_TRUE(logon.Connect(server.LogonPort()));
        ASSERT_TRUE(logon.Send(71, 1, TestSupport::CSimulatedServer::AccountLogon(account, password)));
        for (;;) {
            std::optional<TestSupport::PeerMessage> reply = logon.Receive();
            ASSERT_TRUE(reply.has_value()) << "no log-on answer";
            ASSERT_NE(reply->sub, 101) << "log-on refused";
            if (reply->main != 71 || reply->sub != 100)
                continue;
            // The figures and ids of the log-on reply, as the log-on window stores them.
            CRecordReader in(reply->data.data(), reply->data.size());
            // The fields must be read in wire order. The reads and skips below add up to 65 bytes.
            user.lIngot = in.I64();
            user.lGold = in.I64();
            user.lBankGold = in.I64();
            in.Skip(8);
            user.tMemberExpiry = in.I64();
            user.dwUserID = in.U32();
            user.dwGameID = in.U32();
            in.Skip(16);  // face key, a word, experience, face id, status
            user.cbMemberOrder = in.U8();
            ASSERT_TRUE(in.Ok());
            break;
        }
        // The password is kept as the server's digest, not as typed. Both texts go into
        // 32-character wire fields.
        CopyWireText(user.szPassword, SimServer::PasswordDigest(password).c_str(), 32);
        CopyWireText(user.szNickName, nickname, 32);
    }

    // Routing goes by main command as the main frame does. An empty body is passed as a null
    // pointer with size 0. A main command the service has no handler for fails the test but does
    // not stop it.
    void Route(TestSupport::PeerMessage& message)
    {
        const CMD_Command command{message.main, message.sub};
        void* data = message.data.empty() ? nullptr : message.data.data();
        const auto size = static_cast<std::uint16_t>(message.data.size());
        switch (message.main) {
        case 22: service->OnItemMessage(command, data, size, nullptr); break;
        case 23: service->OnBankMessage(command, data, size, nullptr); break;
        case 24: service->OnSignInMessage(command, data, size, nullptr); break;
        case 25: service->OnUserServiceMessage(command, data, size, nullptr); break;
        case 27: service->OnLogonNoticeMessage(command, data, size, nullptr); break;
        case 30: service->OnSystemChatMessage(command, data, size, nullptr); break;
        case 31: service->OnLuckyWheelMessage(command, data, size, nullptr); break;
        default: ADD_FAILURE() << "unexpected main command " << message.main;
        }
    }

    TestSupport::CFrameClient lobby;
};

// Each test gets its own simulated server and event log. SetUp uses the shipped item tables,
// resets the frame settings and records only the events these tests wait for.
class LobbyEndToEndTest : public EventFixture {
public:
    void SetUp() override
    {
        EventFixture::SetUp();
        UseShippedTables();
        GetFrameSettings() = CFrameSettings{};
        Record({"CHAT_RECV_MSG", "SHOW_ERROR_ID_MESSAGE", "BANK_OPERATE_SUCCESS", "SEND_GOLD_SUCCESS", "RECV_SEND_GOLD",
                "BANK_HISTORY_ADD", "ON_ZHUAN_PAN_START", "ON_ZHUAN_PAN_STOP", "ADD_TRADE_ITEM", "DEL_TRADE_ITEM",
                "RECV_TRADE_ITEM", "MESSAGE_BOX"});
    }
    // Whether an event beginning with `prefix` was fired since the last Forget.
    bool Fired(const std::string& prefix)
    {
        for (std::string& line : Events())
            seen.push_back(std::move(line));
        for (const std::string& line : seen)
            if (line.rfind(prefix, 0) == 0)
                return true;
        return false;
    }
    // This drains events still pending and clears `seen`, so a later Fired sees only what comes
    // after.
    void Forget()
    {
        Events();
        seen.clear();
    }

    std::vector<std::string> seen;

    TestSupport::CSimulatedServer server;
};

TEST_F(LobbyEndToEndTest, DepositWithdrawAndTransferKeepEveryBalanceAndTheTotal)
{
    LoopbackLobby a(server, "demo1", "123456", "演示一号");
    LoopbackLobby b(server, "demo2", "123456", "演示二号");
    ASSERT_EQ(a.user.lGold, 100000);
    ASSERT_EQ(a.user.lBankGold, 20000);
    // The server's total is taken after both log-ons and before any money moves. Every later check
    // compares against it.
    const std::int64_t total = server.Platform().Lobby().TotalGold();
    Forget();

    // Storing 30000 makes the bank 20000 + 30000 = 50000 and the hand 100000 − 30000 = 70000.
    ASSERT_TRUE(a.Next().StoreGold(30000));
    ASSERT_TRUE(a.PumpUntil([&] { return a.user.lBankGold == 50000; }));
    EXPECT_EQ(a.user.lGold, 70000);
    ASSERT_TRUE(a.PumpUntil([&] { return Fired("BANK_OPERATE_SUCCESS|1"); }));

    // Withdrawing 10000 makes the bank 40000 and the hand 80000.
    ASSERT_TRUE(a.Next().WithDrawGold(10000, "654321"));
    ASSERT_TRUE(a.PumpUntil([&] { return a.user.lBankGold == 40000; }));
    EXPECT_EQ(a.user.lGold, 80000);

    // The server refuses a wrong bank password and moves nothing.
    ASSERT_TRUE(a.Next().WithDrawGold(10, "wrong"));
    ASSERT_TRUE(a.PumpUntil([&] { return Fired("SHOW_ERROR_ID_MESSAGE|3"); }));
    EXPECT_EQ(a.user.lBankGold, 40000);

    // A transfer: the sender's bank loses what the receiver's gains.
    ASSERT_EQ(a.Next().SendGold(800002, 15000, "654321"), 0);
    ASSERT_TRUE(a.PumpUntil([&] { return a.user.lBankGold == 25000 && Fired("SEND_GOLD_SUCCESS|800001|演示一号|800002|演示二号|15000"); }));
    ASSERT_TRUE(b.PumpUntil([&] { return b.user.lBankGold == 20000 && Fired("RECV_SEND_GOLD|800001|15,000"); }));
    EXPECT_EQ(b.user.lGold, 50000);
    // Both sides hold 80000 + 25000 + 50000 + 20000 = 175000, the same as the starting 100000 +
    // 20000 + 50000 + 5000.
    EXPECT_EQ(a.user.lGold + a.user.lBankGold + b.user.lGold + b.user.lBankGold, 100000 + 20000 + 50000 + 5000);
    EXPECT_EQ(server.Platform().Lobby().TotalGold(), total);
    // The server keys its figures by user id, 10001 for a and 10002 for b, not by game id.
    const auto serverA = server.Platform().Lobby().FiguresOf(10001);
    const auto serverB = server.Platform().Lobby().FiguresOf(10002);
    ASSERT_TRUE(serverA && serverB);
    EXPECT_EQ(serverA->bankGold, a.user.lBankGold);
    EXPECT_EQ(serverB->bankGold, b.user.lBankGold);

    // Both find the transfer in their bank history.
    const std::string today = CLobbyService::DateDaysAgo(0), yesterday = CLobbyService::DateDaysAgo(1);
    Forget();
    a.Next().RefeshBankRecord(1, yesterday.c_str(), today.c_str());
    // a asks for history kind 1 and b for kind 2. Each waits until page 1 of its kind has state 1
    // before its entries are checked.
    ASSERT_TRUE(a.PumpUntil([&] { return a.service->GetPageState(1, 1) == 1; }));
    EXPECT_TRUE(Fired("BANK_HISTORY_ADD|1|800001|800002|演示一号|演示二号|15,000"));
    b.Next().RefeshBankRecord(2, yesterday.c_str(), today.c_str());
    ASSERT_TRUE(b.PumpUntil([&] { return b.service->GetPageState(2, 1) == 1; }));
    EXPECT_EQ(b.service->GetHistory(2).at(1).lAmount, 15000);
    EXPECT_TRUE(server.Violations().empty()) << server.Violations().front();
}

TEST_F(LobbyEndToEndTest, LobbyChatFromOneUserReachesTheOther)
{
    LoopbackLobby a(server, "demo1", "123456", "演示一号");
    LoopbackLobby b(server, "demo2", "123456", "演示二号");
    // The demo account starts with five of item 20001. Sending a chat uses one, so the count goes
    // from 5 to 4.
    ASSERT_EQ(a.service->GetMyPropertyCount(20001), 5u) << "horns from the demo account";
    Forget();
    ASSERT_TRUE(a.Next().SendChatMessage("大家好，我是一号"));
    // The receiving side shows the sender's nickname and game id, and it can resolve the name from
    // the id afterwards.
    ASSERT_TRUE(b.PumpUntil([&] { return Fired("CHAT_RECV_MSG|演示一号|大家好，我是一号|2|800001"); }));
    EXPECT_EQ(b.service->GetChatUserName(800001), "演示一号");
    ASSERT_TRUE(a.PumpUntil([&] { return a.service->GetMyPropertyCount(20001) == 4u; })) << "the horn is used up";
    EXPECT_TRUE(server.Violations().empty());
}

TEST_F(LobbyEndToEndTest, TheWheelSpinsAndStopsWithTheServersOutcome)
{
    LoopbackLobby a(server, "demo1", "123456", "演示一号");
    // Three tickets of 12005 allow exactly three spins. Each spin waits for the start reply and
    // then for the stop reply before the next spin.
    ASSERT_EQ(a.service->GetMyPropertyCount(12005), 3u);
    Forget();
    for (int spin = 0; spin < 3; ++spin) {
        ASSERT_TRUE(a.Next().StartRotatePlate());
        ASSERT_TRUE(a.PumpUntil([&] { return a.service->GetWheelSpinValue() != 0; }));
        ASSERT_TRUE(a.Next().StopRotatePlate());
        ASSERT_TRUE(a.PumpUntil([&] { return a.service->GetWheelSpinValue() == 0 && a.service->IsWheelIdle(); }));
        // The newest result the server kept must be the one the client showed when it stopped.
        const WheelResultRecord outcome = server.Platform().Lobby().WheelResults().back();
        const std::string stop = "ON_ZHUAN_PAN_STOP|" + std::to_string(outcome.dwGold) + "|" +
                                 std::to_string(outcome.dwIngots) + "|" + std::to_string(outcome.dwItemID) + "|" +
                                 std::to_string(outcome.dwItemCount);
        EXPECT_TRUE(Fired(stop)) << stop;
    }
    EXPECT_EQ(server.Platform().Lobby().WheelResults().size(), 3u);
    // After three spins the ticket count is 0 both in the client bag and on the server.
    ASSERT_TRUE(a.PumpUntil([&] { return a.service->GetMyPropertyCount(12005) == 0u; }));
    EXPECT_EQ(server.Platform().Lobby().BagCount(10001, 12005), 0u);
    // Without a ticket the server is not asked.
    EXPECT_FALSE(a.Next().StartRotatePlate());
}

TEST_F(LobbyEndToEndTest, AnOfferOnTheMarketIsBoughtByTheOtherUser)
{
    LoopbackLobby a(server, "demo1", "123456", "演示一号");
    LoopbackLobby b(server, "demo2", "123456", "演示二号");
    // Both clients ask for the market first, so an offer put up by a reaches b.
    a.Next().RequestTradeItems();
    b.Next().RequestTradeItems();
    // Selling one of item 70001 for 300 makes b's hand go from 50000 to 49700 and a's bank from
    // 20000 to 20300. The total is unchanged.
    ASSERT_TRUE(a.Next().SellItem(70001, 1, 300, 24, 0));
    ASSERT_TRUE(b.PumpUntil([&] { return b.service->GetTradeItems().size() == 1; }));
    // The trade id is taken from what b received, not chosen by the test.
    const std::uint32_t tradeId = b.service->GetTradeItems().begin()->first;
    ASSERT_TRUE(a.PumpUntil([&] { return a.service->GetTradeItems().size() == 1; }));
    EXPECT_EQ(a.service->GetMyPropertyCount(70001), 1u);
    const std::int64_t total = server.Platform().Lobby().TotalGold();
    Forget();

    ASSERT_TRUE(b.Next().BuyTradeItem(tradeId));
    ASSERT_TRUE(b.PumpUntil([&] { return b.service->GetMyPropertyCount(70001) == 1u && b.user.lGold == 49700; }));
    ASSERT_TRUE(a.PumpUntil([&] { return a.user.lBankGold == 20300 && a.service->GetTradeItems().empty(); }));
    EXPECT_TRUE(Fired("MESSAGE_BOX|SELL_TRADE_ITEM|true"));
    EXPECT_EQ(server.Platform().Lobby().TotalGold(), total);
}

TEST_F(LobbyEndToEndTest, AMembershipCardBoughtAndUsedMakesTheUserAMemberOnBothSides)
{
    // `frame` records the calls the service makes to the main frame. It is declared first, so it
    // exists before the lobby client and outlives it.
    FakeMainFrameLink frame;
    LoopbackLobby a(server, "demo1", "123456", "演示一号");
    ASSERT_EQ(a.user.cbMemberOrder, 0);
    ASSERT_TRUE(a.Next().BuyShopItem(30001, 1, 0));
    ASSERT_TRUE(a.PumpUntil([&] { return a.service->GetMyPropertyCount(30001) == 1u; }));
    EXPECT_EQ(server.Platform().Lobby().BagCount(10001, 30001), 1u);

    // The time is taken before the card is used, so the expiry computed locally from it can differ
    // from the server's only by the seconds the exchange took.
    const std::int64_t before = static_cast<std::int64_t>(std::time(nullptr));
    ASSERT_TRUE(a.Next().UseBagItem(30001));
    const std::string used = "OnItemUsed 10001 30001 0 0";
    ASSERT_TRUE(a.PumpUntil([&] { return std::find(frame.calls.begin(), frame.calls.end(), used) != frame.calls.end(); }))
        << "the use reaches the frame";
    EXPECT_EQ(a.service->GetMyPropertyCount(30001), 0u);
    EXPECT_EQ(server.Platform().Lobby().BagCount(10001, 30001), 0u);

    // What the frame makes of the card is what the server keeps.
    const auto card = ReadMembershipCard(GetItemInfo(30001));
    ASSERT_TRUE(card.has_value());
    SelfUserRecord shown = a.user;
    // The card is applied to a copy, leaving `a.user` as the service left it. This shows what the
    // frame would compute from the same card.
    ApplyMembershipCard(shown, *card, 1, before);
    const auto kept = server.Platform().Lobby().FiguresOf(10001);
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->memberOrder, 1);
    EXPECT_EQ(shown.cbMemberOrder, 1);
    // The two expiries may differ by at most 2 s, in either direction.
    EXPECT_LE(std::max(kept->memberExpiry, shown.tMemberExpiry) - std::min(kept->memberExpiry, shown.tMemberExpiry), 2)
        << "the same end, to the clock's seconds";
    EXPECT_TRUE(server.Violations().empty());
}

// The lobby service shows what the server answers to a photo uploaded as the face: done,
// then refused for a file that is no JPEG, then done again with another picture.
TEST_F(LobbyEndToEndTest, APhotoUploadedAsTheFaceIsAnsweredInTheLobby)
{
    LoopbackLobby a(server, "demo1", "123456", "演示一号");
    // SHOW_ERROR_STR is recorded on top of the fixture's list, for this test only.
    Record({"SHOW_ERROR_STR"});
    const std::string done = "SHOW_ERROR_STR|10|头像文件上传完成，管理员将在24小时内审核!";
    const std::string failed = "SHOW_ERROR_STR|10|头像文件上传错误，请你尝试重新上传或取消!";
    // The photo record: user id 10001, the file's size, 1, a spare byte, the file.
    const std::vector<std::uint8_t> first{0x11, 0x27, 0x00, 0x00, 0x06, 0x00, 0x01, 0x00,
                                          0xFF, 0xD8, 0xFF, 0xE0, 0xFF, 0xD9};
    const std::vector<std::uint8_t> notJpeg{0x11, 0x27, 0x00, 0x00, 0x04, 0x00, 0x01, 0x00, 0x89, 'P', 'N', 'G'};
    const std::vector<std::uint8_t> second{0x11, 0x27, 0x00, 0x00, 0x07, 0x00, 0x01, 0x00,
                                           0xFF, 0xD8, 0xFF, 0xDB, 0x07, 0xFF, 0xD9};
    // Each case holds the record sent, the one message the lobby must show and the photo the
    // server must keep afterwards. The refused case expects the first photo to still be kept.
    const struct {
        const char* name;
        const std::vector<std::uint8_t>& record;
        const std::string& shown;
        std::vector<std::uint8_t> kept;
    } uploads[] = {
        {"a JPEG file", first, done, {0xFF, 0xD8, 0xFF, 0xE0, 0xFF, 0xD9}},
        {"no JPEG file", notJpeg, failed, {0xFF, 0xD8, 0xFF, 0xE0, 0xFF, 0xD9}},
        {"another JPEG file", second, done, {0xFF, 0xD8, 0xFF, 0xDB, 0x07, 0xFF, 0xD9}},
    };
    for (const auto& upload : uploads) {
        SCOPED_TRACE(upload.name);
        Forget();
        // The record goes straight out through the connection with main 25, sub 8, bypassing the
        // service's request methods. Only the reply goes through the service.
        ASSERT_TRUE(a.SendLobbyData(25, 8, upload.record.data(), static_cast<std::uint16_t>(upload.record.size())));
        ASSERT_TRUE(a.PumpUntil([&] { return Fired("SHOW_ERROR_STR"); }));
        std::vector<std::string> shown;
        std::copy_if(seen.begin(), seen.end(), std::back_inserter(shown),
                     [](const std::string& line) { return line.rfind("SHOW_ERROR_STR", 0) == 0; });
        // Exactly one SHOW_ERROR_STR must appear for each upload, and it must be the expected one.
        EXPECT_EQ(shown, std::vector<std::string>{upload.shown});
        EXPECT_EQ(server.Platform().Lobby().UploadedPhoto(10001), upload.kept);
    }
    EXPECT_TRUE(server.Violations().empty());
}

}  // namespace
