// The lobby server connection on a fake socket, the frame's window timers on a fake clock
// and a seeded random source: address and port fall-over, pushed addresses, the connect
// guard, the keep-alive, the routing of replies and the registered sinks.
#include "shell/LobbyServerConnection.h"

#include "foundation/HostResolver.h"
#include "lobby/LobbyServiceLink.h"
#include "lobby/LogonWindowLink.h"
#include "platform/win32/MessageQueue.h"
#include "platform/win32/Window.h"
#include "tests/support/FakeClientSocket.h"
#include "tests/support/FakeClock.h"
#include "tests/support/LobbyTimerWindow.h"
#include "tests/support/QtTestApp.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using testsupport::FakeClientSocket;

std::uint32_t Ip(const char* dotted) { return inet_addr(dotted); }

class RecordingService final : public ILobbyServiceLink {
public:
    std::vector<std::string> calls;

    void SetClientSocket(IClientSocket*) override { calls.push_back("socket"); }
    void SetWheelIdle() override { calls.push_back("wheel idle"); }
    void OnLobbyConnectionLost() override { calls.push_back("connection lost"); }
    void SendUserLogon() override { calls.push_back("logon"); }
    void ResetServiceState() override { calls.push_back("reset"); }
    bool OnItemMessage(CMD_Command c, void*, std::uint16_t, IClientSocket*) override { return Got("item", c); }
    bool OnBankMessage(CMD_Command c, void*, std::uint16_t, IClientSocket*) override { return Got("bank", c); }
    bool OnSignInMessage(CMD_Command c, void*, std::uint16_t, IClientSocket*) override { return Got("sign-in", c); }
    bool OnUserServiceMessage(CMD_Command c, void*, std::uint16_t, IClientSocket*) override { return Got("user", c); }
    bool OnLogonNoticeMessage(CMD_Command c, void*, std::uint16_t, IClientSocket*) override { return Got("notice", c); }
    bool OnSystemChatMessage(CMD_Command c, void*, std::uint16_t, IClientSocket*) override { return Got("chat", c); }
    bool OnLuckyWheelMessage(CMD_Command c, void*, std::uint16_t, IClientSocket*) override { return Got("wheel", c); }
    void RefreshTradeItemTimes() override { calls.push_back("trade times"); }
    void FreshGold() override { calls.push_back("gold"); }

private:
    bool Got(const char* what, CMD_Command c)
    {
        calls.push_back(std::string(what) + " " + std::to_string(c.wMainCmdID) + "/" + std::to_string(c.wSubCmdID));
        return true;
    }
};

class RecordingLogon final : public ILogonWindowLink {
public:
    std::vector<std::uint32_t> pushed;
    std::vector<std::string> calls;

    bool CreateLogonWindow(HWND) override { return true; }
    bool IsUserLoggedOn() override { return true; }
    bool IsLogonPending() override { return false; }
    bool StartLogon() override { return true; }
    bool OnGameListMessage(CMD_Command c, void*, std::uint16_t, IClientSocket*) override
    {
        calls.push_back("game list " + std::to_string(c.wMainCmdID) + "/" + std::to_string(c.wSubCmdID));
        return true;
    }
    void OnLogonConnectTimeout() override {}
    void CloseLogonConnection() override {}
    std::uint32_t GetPushedAddressCount() override { return static_cast<std::uint32_t>(pushed.size()); }
    std::uint32_t GetPushedAddress(std::uint32_t index) override { return pushed.at(index); }
    void LoadSavedAccounts() override {}
    void ListHistoryAccounts() override {}
    void ClearAccountText() override {}
    void LogonWithSavedInput() override {}
    void SubmitRegistration() override {}
};

class RecordingHost final : public ILobbyConnectionHost {
public:
    std::vector<std::pair<int, int>> states;
    std::vector<std::string> errors;
    std::vector<std::string> messages;

    void OnLobbyState(int state, int value) override { states.emplace_back(state, value); }
    void ShowErrorText(const char* text) override { errors.emplace_back(text); }
    void ShowMessageText(const char* text) override { messages.emplace_back(text); }
};

class RecordingSink final : public IClientSocketSink {
public:
    std::vector<std::string> events;
    bool IsValid() override { return true; }
    bool Release() override { return true; }
    void* QueryInterface(const GUID*, std::uint32_t) override { return nullptr; }
    bool OnSocketConnect(int error, const char* text, IClientSocket*) override
    {
        events.push_back("connect " + std::to_string(error) + " " + text);
        return true;
    }
    bool OnSocketRead(CMD_Command c, void*, std::uint16_t size, IClientSocket*) override
    {
        events.push_back("read " + std::to_string(c.wMainCmdID) + "/" + std::to_string(c.wSubCmdID) + " " +
                         std::to_string(size));
        return true;
    }
    bool OnSocketClose(IClientSocket*, bool byServer) override
    {
        events.push_back(byServer ? "close by server" : "close");
        return true;
    }
};

class LobbyConnectionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testsupport::EnsureQtApplication(); }

    void SetUp() override
    {
        ASSERT_TRUE(window.Create());
        connection = std::make_unique<CLobbyServerConnection>(Parts());
        window.connection = connection.get();
        connection->SetReconnectAllowed(true);
    }
    void TearDown() override
    {
        window.connection = nullptr;
        connection.reset();
        window.DestroyWindow();
    }

    CLobbyServerConnection::Parts Parts()
    {
        CLobbyServerConnection::Parts parts;
        parts.timerWindow = window.GetSafeHwnd();
        parts.socket = &socket;
        parts.service = &service;
        parts.logon = &logon;
        parts.resolver = &resolver;
        parts.host = &host;
        parts.clock = &clock;
        parts.random = [this] { return static_cast<unsigned>(random()); };
        return parts;
    }
    // Lets `ms` pass in steps of 100 ms, handling every timer that falls due.
    void RunFor(std::uint64_t ms)
    {
        for (std::uint64_t done = 0; done < ms;) {
            const std::uint64_t step = std::min<std::uint64_t>(100, ms - done);
            clock.Advance(step);
            done += step;
            MSG msg;
            while (PeekMessage(&msg, PM_REMOVE))
                DispatchMessage(&msg);
        }
    }

    std::size_t Attempts() const { return socket.attempts.size(); }

    testsupport::FakeClock clock;
    win32::CMessageQueue queue{clock};
    std::mt19937 random{20240611};
    testsupport::LobbyTimerWindow window;
    FakeClientSocket socket;
    RecordingService service;
    RecordingLogon logon;
    RecordingHost host;
    CHostResolver resolver;
    std::unique_ptr<CLobbyServerConnection> connection;
};

TEST_F(LobbyConnectionTest, ThreeRefusingAddressesAreEachTriedOnTheirThreePortsThenTheRoundStartsAgain)
{
    const std::uint32_t addresses[] = {Ip("10.0.0.1"), Ip("10.0.0.2"), Ip("10.0.0.3")};
    for (std::uint32_t a : addresses)
        connection->AddResolvedAddress(a);

    connection->ConnectPropertyServer();
    for (int i = 1; i < 9; ++i) {
        ASSERT_EQ(Attempts(), static_cast<std::size_t>(i));
        socket.Refuse(111, "服务器拒绝了连接");
        EXPECT_TRUE(host.errors.empty()) << "attempt " << i;
    }
    ASSERT_EQ(Attempts(), 9u);

    // Each address in turn, on its three ports, before the next.
    std::set<std::uint32_t> seen;
    for (int group = 0; group < 3; ++group) {
        std::set<int> ports;
        for (int i = 0; i < 3; ++i) {
            const auto& attempt = socket.attempts[static_cast<std::size_t>(group * 3 + i)];
            EXPECT_EQ(attempt.address, socket.attempts[static_cast<std::size_t>(group * 3)].address);
            ports.insert(attempt.port);
        }
        EXPECT_EQ(ports, (std::set<int>{9920, 9921, 9922}));
        seen.insert(socket.attempts[static_cast<std::size_t>(group * 3)].address);
    }
    EXPECT_EQ(seen, (std::set<std::uint32_t>(std::begin(addresses), std::end(addresses))));

    // "BANK_STATE" reports the first attempt and each change of address.
    ASSERT_EQ(host.states.size(), 3u);
    for (const auto& state : host.states)
        EXPECT_EQ(state.first, 1);
    EXPECT_LT(host.states[0].second, 3);
    EXPECT_GE(host.states[0].second, 0);

    // The ninth failure shows its text; 3000 ms later the round starts again.
    RecordingSink sink;
    connection->AddSocketSink(&sink, 25);
    socket.Refuse(111, "服务器拒绝了连接");
    EXPECT_EQ(host.errors, std::vector<std::string>{"服务器拒绝了连接"});
    EXPECT_EQ(sink.events, std::vector<std::string>{"connect 111 服务器拒绝了连接"});
    RunFor(2900);
    EXPECT_EQ(Attempts(), 9u);
    RunFor(200);
    EXPECT_EQ(Attempts(), 10u);
}

TEST_F(LobbyConnectionTest, PushedAddressesAreEachTriedOnceWithoutTheOtherPorts)
{
    logon.pushed = {Ip("10.1.0.1"), Ip("10.1.0.2"), Ip("10.1.0.3")};
    connection->AddResolvedAddress(Ip("10.9.9.9"));  // not used while addresses are pushed

    connection->ConnectPropertyServer();
    socket.Refuse();
    socket.Refuse();
    ASSERT_EQ(Attempts(), 3u);
    std::set<std::uint32_t> seen;
    for (const auto& attempt : socket.attempts)
        seen.insert(attempt.address);
    EXPECT_EQ(seen, (std::set<std::uint32_t>(logon.pushed.begin(), logon.pushed.end())));
    socket.Refuse();
    EXPECT_EQ(Attempts(), 3u);
    EXPECT_EQ(host.errors.size(), 1u);
}

TEST_F(LobbyConnectionTest, AnAttemptWithoutAnswerIsGivenUpAfter3000MsAndTheNextAddressTaken)
{
    connection->AddResolvedAddress(Ip("10.0.0.1"));
    connection->AddResolvedAddress(Ip("10.0.0.2"));
    connection->ConnectPropertyServer();
    ASSERT_EQ(Attempts(), 1u);
    RunFor(2900);
    EXPECT_EQ(Attempts(), 1u);
    EXPECT_EQ(socket.closes, 0);
    RunFor(100);
    // Closed, and the other address rather than another port of the silent one.
    EXPECT_EQ(socket.closes, 1);
    ASSERT_EQ(Attempts(), 2u);
    EXPECT_NE(socket.attempts[1].address, socket.attempts[0].address);

    // The last attempt is guarded too: its time-out ends the round.
    RunFor(3000);
    EXPECT_EQ(socket.closes, 2);
    EXPECT_EQ(Attempts(), 2u);
    EXPECT_EQ(host.errors, std::vector<std::string>{"连接超时"});
    RunFor(3000);
    EXPECT_EQ(Attempts(), 3u) << "the round begins again";
}

TEST_F(LobbyConnectionTest, ConnectedItLogsOnAndSendsAKeepAliveOnlyAfter30SecondsOfSilence)
{
    connection->AddResolvedAddress(Ip("10.0.0.1"));
    connection->ConnectPropertyServer();
    socket.Accept();
    EXPECT_EQ(host.states.back(), std::make_pair(3, 0));
    EXPECT_EQ(service.calls, (std::vector<std::string>{"wheel idle", "logon"}));

    // A reply one second in: at the 30 s check only 29 s of silence have passed.
    RunFor(1000);
    socket.Deliver(30, 5);
    RunFor(29000);
    EXPECT_TRUE(socket.sent.empty());
    // At the next check 59 s have passed.
    RunFor(30000);
    ASSERT_EQ(socket.sent.size(), 1u);
    EXPECT_EQ(socket.sent[0].main, 10);
    EXPECT_EQ(socket.sent[0].sub, 1);
    EXPECT_TRUE(socket.sent[0].data.empty());
    // And 30 s of silence to the millisecond are enough.
    RunFor(30000);
    EXPECT_EQ(socket.sent.size(), 2u);
    // The guard of the attempt was stopped when it connected.
    EXPECT_EQ(socket.closes, 0);
}

// Silence counts in whole seconds: a reply just after the check began does not put the
// first keep-alive off to the check after.
TEST_F(LobbyConnectionTest, AReplyJustAfterTheCheckStartedStillGetsItsKeepAliveAtTheNextCheck)
{
    connection->AddResolvedAddress(Ip("10.0.0.1"));
    connection->ConnectPropertyServer();
    socket.Accept();
    clock.Advance(10);
    socket.Deliver(30, 5);
    RunFor(29990);
    EXPECT_EQ(socket.sent.size(), 1u) << "at the first check";
}

TEST_F(LobbyConnectionTest, RepliesGoToTheirHandlerByMainCommandAndOthersNowhere)
{
    connection->AddResolvedAddress(Ip("10.0.0.1"));
    connection->ConnectPropertyServer();
    socket.Accept();
    service.calls.clear();
    const std::map<int, std::string> routes = {{22, "item"},  {23, "bank"},   {24, "sign-in"}, {25, "user"},
                                               {27, "notice"}, {30, "chat"}, {31, "wheel"}};
    for (int main = 0; main <= 80; ++main) {
        SCOPED_TRACE(main);
        service.calls.clear();
        logon.calls.clear();
        const bool handled = socket.Deliver(static_cast<std::uint16_t>(main), 7, {1, 2, 3});
        auto route = routes.find(main);
        if (route != routes.end()) {
            EXPECT_TRUE(handled);
            EXPECT_EQ(service.calls, std::vector<std::string>{route->second + " " + std::to_string(main) + "/7"});
        } else if (main == 72) {
            EXPECT_TRUE(handled);
            EXPECT_EQ(logon.calls, std::vector<std::string>{"game list 72/7"});
        } else {
            EXPECT_FALSE(handled);
            EXPECT_TRUE(service.calls.empty());
            EXPECT_TRUE(logon.calls.empty());
        }
    }
}

TEST_F(LobbyConnectionTest, RegisteredSinksHearTheOutcomeTheirMainCommandAndTheEnd)
{
    RecordingSink exchange, other;
    connection->AddSocketSink(&exchange, 25);
    connection->AddSocketSink(&exchange, 25);  // once only
    connection->AddResolvedAddress(Ip("10.0.0.1"));
    connection->ConnectPropertyServer();
    socket.Accept();
    EXPECT_EQ(exchange.events, std::vector<std::string>{"connect 0 "});

    // Added while connected: told at once.
    connection->AddSocketSink(&other, 24);
    EXPECT_EQ(other.events, std::vector<std::string>{"connect 0 "});

    service.calls.clear();
    socket.Deliver(25, 14, {9, 9});
    socket.Deliver(24, 1);
    EXPECT_EQ(service.calls, (std::vector<std::string>{"user 25/14", "sign-in 24/1"}));
    EXPECT_EQ(exchange.events, (std::vector<std::string>{"connect 0 ", "read 25/14 2"}));
    EXPECT_EQ(other.events, (std::vector<std::string>{"connect 0 ", "read 24/1 0"}));

    connection->RemoveSocketSink(&other);
    service.calls.clear();
    socket.ServerCloses();
    // The service first: what was asked on the connection will not be answered.
    EXPECT_EQ(service.calls, std::vector<std::string>{"connection lost"});
    EXPECT_EQ(exchange.events.back(), "close by server");
    EXPECT_EQ(other.events.size(), 2u);
    EXPECT_EQ(host.states.back(), std::make_pair(2, 3));
}

TEST_F(LobbyConnectionTest, SendingWhileNotConnectedStartsAnAttemptAndTellsTheUser)
{
    connection->AddResolvedAddress(Ip("10.0.0.1"));
    EXPECT_FALSE(connection->SendLobbyData(30, 1, "x", 1));
    EXPECT_EQ(host.errors, std::vector<std::string>{"正在连接大厅服务器，请稍后..."});
    EXPECT_EQ(Attempts(), 1u);
    socket.Accept();
    EXPECT_TRUE(connection->SendLobbyData(30, 1, "x", 1));
    EXPECT_TRUE(connection->SendLobbyData(30, 2, nullptr, 5));
    ASSERT_EQ(socket.sent.size(), 2u);
    EXPECT_EQ(socket.sent[0].data, std::vector<std::uint8_t>{'x'});
    EXPECT_TRUE(socket.sent[1].data.empty());
}

TEST_F(LobbyConnectionTest, AClosedConnectionReconnectsOnlyWhileAllowed)
{
    connection->AddResolvedAddress(Ip("10.0.0.1"));
    connection->ConnectPropertyServer();
    socket.Accept();
    socket.ServerCloses();
    RunFor(3000);
    EXPECT_EQ(Attempts(), 2u);
    socket.Accept();

    connection->SetReconnectAllowed(false);
    socket.ServerCloses();
    RunFor(10000);
    EXPECT_EQ(Attempts(), 2u);
}

TEST_F(LobbyConnectionTest, AnAccountRefusedForGoodStopsTheReconnectingUntilTheNextLogOn)
{
    connection->AddResolvedAddress(Ip("10.0.0.1"));
    connection->ConnectPropertyServer();
    socket.Accept();
    connection->StopReconnect();  // the lobby log-on was refused for good
    socket.ServerCloses();
    EXPECT_EQ(host.states.back(), std::make_pair(2, 0)) << "closed, and the scripts do not say it reconnects";
    RunFor(30000);
    EXPECT_EQ(Attempts(), 1u) << "no attempt every 3 s";
    // A request of the user's still tries once; its failures start no round either.
    connection->EnsureLobbyConnected();
    EXPECT_EQ(Attempts(), 2u);
    for (int i = 0; i < 10 && socket.status == SOCKET_STATUS_CONNECTING; ++i)
        socket.Refuse();  // the round's ports, one by one
    const std::size_t round = Attempts();
    RunFor(30000);
    EXPECT_EQ(Attempts(), round);
    // The next log-on names the lobby servers again: a lost connection is made again.
    connection->SetPropertyServerAddress("10.0.0.1");
    connection->ConnectPropertyServer();
    EXPECT_EQ(Attempts(), round + 1);
    socket.Accept();
    socket.ServerCloses();
    EXPECT_EQ(host.states.back(), std::make_pair(2, 3));
    RunFor(3000);
    EXPECT_EQ(Attempts(), round + 2);
}

// Off line for the rest of the sign-in (27/110, 27/104), from each state the connection may
// be in: every road that connects is closed until the next log-on, a log-off included.
TEST_F(LobbyConnectionTest, OffLineNothingConnectsUntilTheNextLogOn)
{
    enum class From { Connected, Connecting, Reconnecting };
    const struct {
        const char* name;
        From from;
        LobbyOffLine why;
        const char* told;
    } cases[] = {
        {"pushed out while connected", From::Connected, LobbyOffLine::LoggedOnElsewhere,
         "您的帐号已在其他地方登录，本次登录不再连接大厅服务器。"},
        {"pushed out while connecting", From::Connecting, LobbyOffLine::LoggedOnElsewhere,
         "您的帐号已在其他地方登录，本次登录不再连接大厅服务器。"},
        {"version refused while connected", From::Connected, LobbyOffLine::VersionRefused,
         "游戏大厅版本过旧，本次登录不再连接大厅服务器，请安装新版本的游戏大厅后重新登录！"},
        {"version refused after the server closed", From::Reconnecting, LobbyOffLine::VersionRefused,
         "游戏大厅版本过旧，本次登录不再连接大厅服务器，请安装新版本的游戏大厅后重新登录！"},
    };
    connection->AddResolvedAddress(Ip("10.0.0.1"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        connection->SetPropertyServerAddress("10.0.0.1");
        connection->ConnectForLogon();
        if (c.from != From::Connecting)
            socket.Accept();
        connection->SetLogonRetry(true);  // a lobby log-on waits for its answer
        if (c.from == From::Reconnecting)
            socket.ServerCloses();  // timer 430 runs
        RecordingSink sink;
        connection->AddSocketSink(&sink, 25);
        sink.events.clear();
        service.calls.clear();
        host.errors.clear();
        socket.sent.clear();
        const std::size_t attempts = Attempts();
        const bool open = socket.status != SOCKET_STATUS_IDLE;

        connection->TakeOffLine(c.why);
        EXPECT_TRUE(connection->IsOffLine());
        EXPECT_EQ(socket.status, SOCKET_STATUS_IDLE);
        EXPECT_EQ(host.states.back(), std::make_pair(4, static_cast<int>(c.why)));
        // What was open is closed as any close: the service and the sinks hear of it.
        EXPECT_EQ(sink.events, open ? std::vector<std::string>{"close"} : std::vector<std::string>{});
        EXPECT_EQ(service.calls, open ? std::vector<std::string>{"connection lost"} : std::vector<std::string>{});

        // No timer connects, logs on or keeps alive; a resolved address connects nothing.
        RunFor(60000);
        connection->AddResolvedAddress(Ip("10.0.0.2"));
        connection->ConnectPropertyServer();
        // A request: nothing is sent, the reason is on screen, once a request.
        EXPECT_FALSE(connection->EnsureLobbyConnected());
        EXPECT_FALSE(connection->SendLobbyData(24, 6, "\x01", 1));
        EXPECT_EQ(Attempts(), attempts);
        EXPECT_TRUE(socket.sent.empty());
        EXPECT_EQ(std::count(service.calls.begin(), service.calls.end(), "logon"), 0);
        EXPECT_EQ(host.errors, (std::vector<std::string>{c.told, c.told}));
        EXPECT_TRUE(host.messages.empty());

        // A log-off leaves it off line: nobody logs on for a sign-in the server ended.
        connection->Reset();
        connection->ConnectPropertyServer();
        EXPECT_FALSE(connection->EnsureLobbyConnected());
        EXPECT_EQ(Attempts(), attempts);

        // The next log-on connects, and a lost connection is made again as before.
        connection->SetPropertyServerAddress("10.0.0.1");
        connection->ConnectForLogon();
        EXPECT_FALSE(connection->IsOffLine());
        ASSERT_EQ(Attempts(), attempts + 1);
        socket.Accept();
        EXPECT_EQ(std::count(service.calls.begin(), service.calls.end(), "logon"), 1);
        EXPECT_TRUE(connection->SendLobbyData(24, 6, "\x01", 1));
        socket.ServerCloses();
        EXPECT_EQ(host.states.back(), std::make_pair(2, 3));
        RunFor(3000);
        EXPECT_EQ(Attempts(), attempts + 2);
        connection->RemoveSocketSink(&sink);
        connection->Reset();
    }
}

TEST_F(LobbyConnectionTest, AfterShutdownNoTimerFiresAndNothingIsConnected)
{
    RecordingSink sink;
    connection->AddSocketSink(&sink, 25);
    connection->AddResolvedAddress(Ip("10.0.0.1"));
    connection->ConnectPropertyServer();  // guard running
    connection->Shutdown();
    EXPECT_GE(socket.closes, 1);
    RunFor(60000);
    EXPECT_EQ(Attempts(), 1u);
    EXPECT_TRUE(sink.events.empty());
    connection->Shutdown();  // twice is fine
}

TEST_F(LobbyConnectionTest, NothingToConnectToMeansNoAttempt)
{
    connection->ConnectPropertyServer();
    EXPECT_EQ(Attempts(), 0u);
    // Names that have not resolved yet: no attempt and no message box.
    connection->SetPropertyServerAddress("lobby.example.invalid");
    connection->ConnectPropertyServer();
    EXPECT_EQ(Attempts(), 0u);
    EXPECT_TRUE(host.messages.empty());
    // A socket that takes no sink.
    connection->AddResolvedAddress(Ip("10.0.0.1"));
    socket.refuseSink = true;
    connection->ConnectPropertyServer();
    EXPECT_EQ(host.messages, std::vector<std::string>{"网络组件回调接口设置失败"});
    EXPECT_EQ(Attempts(), 0u);
}

TEST_F(LobbyConnectionTest, ServerAddressListsFromTheLogOnServer)
{
    connection->SetPropertyServerAddress(nullptr);
    EXPECT_TRUE(connection->AddressText().empty());
    EXPECT_TRUE(connection->HostNames().empty());

    // Dotted addresses are known at once, and the first name is the one connected to.
    connection->SetPropertyServerAddress("10.2.0.1, 10.2.0.2");
    EXPECT_EQ(connection->HostNames(), (std::vector<std::string>{"10.2.0.1", "10.2.0.2"}));
    EXPECT_EQ(resolver.FindHost("10.2.0.2"), Ip("10.2.0.2"));
    connection->ConnectPropertyServer();
    ASSERT_EQ(Attempts(), 1u);
    EXPECT_EQ(socket.attempts[0].address, Ip("10.2.0.1"));

    // A text longer than its 530-byte field keeps only whole names.
    std::string names;
    for (int i = 0; names.size() < 600; ++i)
        names += (i ? "," : "") + std::string("10.3.0.") + std::to_string(i % 250);
    connection->SetPropertyServerAddress(names.c_str());
    const std::string& kept = connection->AddressText();
    EXPECT_LT(kept.size(), CLobbyServerConnection::kAddressTextSize);
    EXPECT_EQ(names.compare(0, kept.size(), kept), 0);
    EXPECT_EQ(names[kept.size()], ',');
    EXPECT_EQ(connection->HostNames().back(), kept.substr(kept.rfind(',') + 1));
}

// A name that does not resolve, at log-on after log-on (while it is looked up, and after
// its look-up failed): the table holds it once, looked up again at each log-on, and
// leaves room for other names.
TEST_F(LobbyConnectionTest, ANameThatDoesNotResolveIsInTheTableOnceHoweverManyLogOns)
{
    std::atomic<int> lookUps{0};
    CHostResolver failing([&lookUps](const std::string&) {
        ++lookUps;
        return CHostResolver::kNoAddress;
    });
    CLobbyServerConnection::Parts parts = Parts();
    parts.resolver = &failing;
    CLobbyServerConnection logOns(parts);
    const auto count = [&failing](const char* name) {
        int n = 0;
        for (int i = 0; i < failing.GetHostCount(); ++i)
            n += failing.GetHostName(i) == name ? 1 : 0;
        return n;
    };
    const int rounds = CHostResolver::kMaxHosts + 4;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        logOns.SetPropertyServerAddress("lobby.example.invalid");
        logOns.SetPropertyServerAddress("lobby.example.invalid");  // while it is looked up
        for (int wait = 0; wait < 2000 && failing.IsResolving(); ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            MSG msg;
            while (PeekMessage(&msg, PM_REMOVE))
                DispatchMessage(&msg);
        }
        ASSERT_FALSE(failing.IsResolving());
        ASSERT_EQ(count("lobby.example.invalid"), 1);
    }
    EXPECT_EQ(lookUps, rounds) << "looked up again at each log-on";
    EXPECT_EQ(failing.GetHostCount(), 1);
    logOns.SetPropertyServerAddress("other.example.invalid,10.4.0.1");
    EXPECT_EQ(count("other.example.invalid"), 1);
    EXPECT_EQ(failing.FindHost("10.4.0.1"), Ip("10.4.0.1"));
}

TEST(HostLists, SplitAtCommasWithBlanksDroppedAndABound)
{
    const struct {
        const char* text;
        std::vector<std::string> names;
    } cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a,b,c", {"a", "b", "c"}},
        {" a , b ", {"a", "b"}},
        {"a,,b", {"a", ",b"}},  // a remainder that begins with a comma is one name
        {",a,b", {",a,b"}},
        {"a,", {"a"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SplitHostList(c.text, 120), c.names);
    }
    std::string many;
    for (int i = 0; i < 130; ++i)
        many += "h" + std::to_string(i) + ",";
    auto names = SplitHostList(many, 120);
    ASSERT_EQ(names.size(), 120u);
    EXPECT_EQ(names.back(), "h119");
}

}  // namespace

// A lobby server that went away, as the connection meets it on every round of timer 430.
enum class Lost {
    Refusing,     // each attempt is refused by the peer
    Unreachable,  // no attempt can even start (the network is down)
    Silent,       // nothing ever answers: the guard gives each attempt up
};

struct LostCase {
    const char* name;
    Lost how;
    std::size_t rounds;  // attempts made in 16 s at least

    friend void PrintTo(const LostCase& c, std::ostream* os) { *os << c.name; }
};

class LostServerTest : public LobbyConnectionTest, public ::testing::WithParamInterface<LostCase> {
protected:
    // Lets `ms` pass with the server away in the case's way.
    void Away(std::uint64_t ms)
    {
        socket.refuseConnect = GetParam().how == Lost::Unreachable;
        for (std::uint64_t done = 0; done < ms; done += 100) {
            RunFor(100);
            if (GetParam().how == Lost::Refusing && socket.status == SOCKET_STATUS_CONNECTING)
                socket.Refuse(111, "服务器拒绝了连接");
        }
        socket.refuseConnect = false;
    }
    // The texts the user was shown: the message line's and the boxes'.
    std::size_t Told() const { return host.errors.size() + host.messages.size(); }
    // Lets the server answer the next attempt.
    void Back()
    {
        for (int step = 0; step < 100 && socket.status != SOCKET_STATUS_CONNECTING; ++step)
            RunFor(100);
        ASSERT_EQ(socket.status, SOCKET_STATUS_CONNECTING) << "no attempt within 10 s";
        socket.Accept();
        ASSERT_EQ(host.states.back(), std::make_pair(3, 0)) << "connected again";
    }
};

TEST_P(LostServerTest, TheUserIsToldOnceAnOutageNotOnEveryRound)
{
    const LostCase& c = GetParam();
    connection->AddResolvedAddress(Ip("10.0.0.1"));
    connection->ConnectPropertyServer();
    socket.Accept();

    // The server goes: 16 s of rounds every 3 s, one text.
    socket.ServerCloses();
    std::size_t before = Attempts();
    Away(16000);
    EXPECT_GE(Attempts() - before, c.rounds) << "the rounds go on";
    EXPECT_EQ(Told(), 1u);
    ASSERT_NO_FATAL_FAILURE(Back());

    // Connected in between: the next outage is told again, once.
    socket.ServerCloses();
    before = Attempts();
    Away(16000);
    EXPECT_GE(Attempts() - before, c.rounds);
    EXPECT_EQ(Told(), 2u);

    // A log-off ends the outage too: the next account hears of its own.
    connection->Reset();
    connection->ConnectForLogon();
    Away(16000);
    EXPECT_EQ(Told(), 3u);
}

INSTANTIATE_TEST_SUITE_P(Ways, LostServerTest,
                         ::testing::Values(LostCase{"Refusing", Lost::Refusing, 4}, LostCase{"Unreachable", Lost::Unreachable, 4},
                                           LostCase{"Silent", Lost::Silent, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LobbyConnectionTest, ALogOffWhileTheLobbyConnectsLeavesNothingRunningAndTheNextLogOnLogsOnItsUser)
{
    connection->SetPropertyServerAddress("10.0.0.1");
    connection->AddResolvedAddress(Ip("10.0.0.1"));
    connection->ConnectForLogon();  // the first user's log-on completed
    ASSERT_EQ(Attempts(), 1u);      // the server holds the attempt unanswered
    RunFor(1000);

    connection->Reset();  // the user logs off while "正在连接大厅服务器…" shows
    const int closes = socket.closes;
    RunFor(60000);
    EXPECT_EQ(Attempts(), 1u) << "no guard, no reconnect after the log-off";
    EXPECT_EQ(socket.closes, closes);
    EXPECT_TRUE(host.errors.empty()) << "no \"连接超时\" on the log-on card";
    EXPECT_TRUE(host.messages.empty());
    EXPECT_TRUE(socket.sent.empty());
    EXPECT_EQ(std::count(service.calls.begin(), service.calls.end(), "logon"), 0);
    // Nor does anything of the ended sign-in connect: a resolved address, a late request
    // (refused, with the reason), the frame's connect.
    connection->AddResolvedAddress(Ip("10.0.0.2"));
    connection->ConnectPropertyServer();
    EXPECT_FALSE(connection->EnsureLobbyConnected());
    EXPECT_FALSE(connection->SendLobbyData(31, 11));
    EXPECT_EQ(Attempts(), 1u);
    EXPECT_EQ(host.errors, (std::vector<std::string>{"你还没有登录，请先登录游戏大厅！", "你还没有登录，请先登录游戏大厅！"}));
    host.errors.clear();

    // The next user logs on: the lobby log-on goes out for that user, and the keep-alive
    // runs again.
    connection->SetPropertyServerAddress("10.0.0.1");
    connection->ConnectForLogon();
    ASSERT_EQ(Attempts(), 2u);
    socket.Accept();
    EXPECT_EQ(std::count(service.calls.begin(), service.calls.end(), "logon"), 1);
    RunFor(30000);
    ASSERT_EQ(socket.sent.size(), 1u);
    EXPECT_EQ(socket.sent[0].main, 10);
}

TEST_F(LobbyConnectionTest, ALogOnWhoseLobbySocketIsStillOpenRenewsItAndLogsOnAgain)
{
    connection->AddResolvedAddress(Ip("10.0.0.1"));
    struct Case {
        const char* name;
        int status;  // what the socket is doing when the log-on completes
    };
    for (const Case& c : {Case{"connected", SOCKET_STATUS_CONNECTED}, Case{"connecting", SOCKET_STATUS_CONNECTING}}) {
        SCOPED_TRACE(c.name);
        service.calls.clear();
        const std::size_t attempts = Attempts();
        const int closes = socket.closes;
        socket.status = c.status;
        connection->SetLogonRetry(true);  // the earlier lobby log-on still waits for its answer
        connection->ConnectForLogon();
        EXPECT_EQ(socket.closes, closes + 1) << "what was open is closed";
        ASSERT_EQ(Attempts(), attempts + 1) << "and a new attempt made";
        socket.Accept();
        EXPECT_EQ(std::count(service.calls.begin(), service.calls.end(), "logon"), 1);
        // The guard of the closed attempt does not end the new connection, and the earlier
        // log-on's retry sends nothing on it.
        RunFor(5000);
        EXPECT_TRUE(connection->IsConnected());
        EXPECT_EQ(Attempts(), attempts + 1);
        RunFor(CLobbyServerConnection::kLogonRetryMs);
        EXPECT_EQ(std::count(service.calls.begin(), service.calls.end(), "logon"), 1);
    }
}
