// Log-on from end to end: the script's functions through the real Lua state, the log-on
// window with the real client-socket component, and the simulated platform server on
// 127.0.0.1, which checks every request byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <stdexcept>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <memory>
#include <string>
#include <vector>

#include "foundation/ClientConfig.h"
#include "foundation/FrameSettings.h"
#include "lobby/scriptapi/LogonAccountLuaApi.h"
#include "lobby/logon/PlazaWnd.h"
#include "lobby/ServerAddresses.h"
#include "lobby/logon/UsersFile.h"
#include "platform/win32/MessageQueue.h"
#include "tests/lobby/LobbyFixture.h"
#include "tests/lobby/PlazaFakes.h"
#include "tests/support/widgets/WidgetTestApp.h"
#include "tests/support/FakeClock.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/SimulatedServer.h"

namespace {

// A log-on server that takes every connection and the request on it and never answers;
// it counts the connections taken, the bytes received and the connections the lobby
// closed.
class SilentServer {
public:
    SilentServer()
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_listen, 8) != 0 || ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
            ::pipe2(m_stop, O_CLOEXEC) != 0)
            throw std::runtime_error("the silent server cannot listen");
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { Run(); });
    }
    ~SilentServer()
    {
        (void)!::write(m_stop[1], "x", 1);
        m_thread.join();
        for (int fd : {m_listen, m_stop[0], m_stop[1]})
            ::close(fd);
    }
    std::uint16_t Port() const { return m_port; }
    int Taken() const { return m_taken; }
    int ClosedByClient() const { return m_closed; }
    std::size_t BytesReceived() const { return m_bytes; }

private:
    void Run()
    {
        std::vector<int> open;
        for (;;) {
            std::vector<pollfd> fds{{m_stop[0], POLLIN, 0}, {m_listen, POLLIN, 0}};
            for (int fd : open)
                fds.push_back({fd, POLLIN, 0});
            if (::poll(fds.data(), fds.size(), -1) < 0)
                continue;
            if (fds[0].revents != 0)
                break;
            if (fds[1].revents & POLLIN) {
                const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd >= 0) {
                    open.push_back(fd);
                    ++m_taken;
                }
            }
            for (std::size_t i = 2; i < fds.size(); ++i) {
                if (fds[i].revents == 0)
                    continue;
                char buffer[4096];
                const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
                if (got > 0) {
                    m_bytes += static_cast<std::size_t>(got);
                    continue;
                }
                ::close(fds[i].fd);
                open.erase(std::find(open.begin(), open.end(), fds[i].fd));
                ++m_closed;
            }
        }
        for (int fd : open)
            ::close(fd);
    }

    int m_listen = -1;
    int m_stop[2] = {-1, -1};
    std::uint16_t m_port = 0;
    std::atomic<int> m_taken{0};
    std::atomic<int> m_closed{0};
    std::atomic<std::size_t> m_bytes{0};
    std::thread m_thread;
};

class LogonEndToEndTest : public LobbyFixture {
protected:
    void SetUp() override
    {
        widgettest::EnsureWidgetApplication();
        testsupport::ProgramFolder();  // the client-socket module is loaded from there
        LobbyFixture::SetUp();
        queue = std::make_unique<win32::CMessageQueue>(clock);
        GetPushedServerList().Clear();
        GetFrameSettings() = CFrameSettings{};
        GetFrameSettings().m_nSuccessLogonServer = 1;
        frame.logonServers.Add(TestSupport::CSimulatedServer::Address());
        frame.configInts["LOGON:ServerPort"] = server.LogonPort();
        UsersFile::Load(CClientConfig::GetInstance(), "00163e5a7bc1");
        plaza = std::make_unique<CPlazaWnd>();
        ASSERT_TRUE(plaza->CreateLogonWindow(nullptr));
        RegisterLogOnAccountLuaApi(state);
        Record({"LOGON_SUCCESS", "SHOW_ERROR_STR", "USER_FACE_ID_CHANGE", "SHOW_LOGIN_IN"});
    }
    void TearDown() override
    {
        plaza.reset();
        queue.reset();
        LobbyFixture::TearDown();
    }

    // Runs the loop until an event named `name` was fired; all events so far are returned.
    std::vector<std::string> WaitFor(const std::string& name)
    {
        std::vector<std::string> seen;
        const bool found = testsupport::RunNestedLoopUntil([&] {
            for (const std::string& event : Events())
                seen.push_back(event);
            for (const std::string& event : seen)
                if (event.rfind(name, 0) == 0)
                    return true;
            return false;
        });
        EXPECT_TRUE(found) << name << " never came\n" << server.Log();
        return seen;
    }
    bool WaitUntil(const std::function<bool()>& done) { return testsupport::RunNestedLoopUntil(done); }

    // Lets `ms` pass on the window timers' clock and handles what fell due.
    void Advance(std::uint64_t ms)
    {
        clock.Advance(ms);
        queue->PumpPending();
    }

    TestSupport::CSimulatedServer server;
    testsupport::FakeClock clock;
    FakeMainFrame frame;
    std::unique_ptr<win32::CMessageQueue> queue;
    std::unique_ptr<CPlazaWnd> plaza;
};

}  // namespace

TEST_F(LogonEndToEndTest, LoginReachesTheServerAndFillsTheSignedInUser)
{
    Run("SetRemeberPass(true) Login('demo1', '123456')");
    const auto events = WaitFor("LOGON_SUCCESS");
    EXPECT_NE(std::find(events.begin(), events.end(), "LOGON_SUCCESS|0"), events.end());
    const SelfUserRecord& self = GetSelfUserRecord();
    EXPECT_EQ(self.dwUserID, 10001u);
    EXPECT_EQ(self.dwGameID, 800001u);
    EXPECT_EQ(self.lGold, 100000);
    EXPECT_STREQ(self.szNickName, "演示一号");
    EXPECT_STREQ(self.szAccounts, "demo1");
    EXPECT_EQ(std::string(self.szPassToken).size(), 32u);

    // The request as the server received it: every check passed.
    EXPECT_TRUE(server.Violations().empty());
    const auto requests = server.Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0].main, 71);
    EXPECT_EQ(requests[0].sub, 1);
    EXPECT_EQ(requests[0].data.size(), 104u + 37u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(requests[0].data.data() + 108)), "00163e5a7bc1");

    // The list is in: the lobby server is asked for, the connection closed.
    ASSERT_TRUE(WaitUntil([&] { return plaza->IsUserLoggedOn(); }));
    EXPECT_NE(std::find(frame.calls.begin(), frame.calls.end(), "ConnectPropertyServer"), frame.calls.end());
    EXPECT_NE(std::find(frame.calls.begin(), frame.calls.end(), "SetPropertyServerAddress 127.0.0.1"), frame.calls.end());

    // The account and the password are remembered for the next start.
    EXPECT_TRUE(Holds("select(1, GetRemeberPass()) == true"));
    Run("__r, __a, __p = GetRemeberPass()");
    EXPECT_EQ(Global("__a"), "demo1");
    EXPECT_EQ(Global("__p"), "123456");
}

TEST_F(LogonEndToEndTest, AWrongPasswordShowsTheServersText)
{
    Run("Login('demo1', 'wrong')");
    const auto events = WaitFor("SHOW_ERROR_STR");
    EXPECT_NE(std::find(events.begin(), events.end(), "SHOW_ERROR_STR|30|密码错误，请重新输入！"), events.end());
    EXPECT_EQ(GetSelfUserRecord().dwUserID, 0u);
    EXPECT_TRUE(server.Violations().empty());
}

TEST_F(LogonEndToEndTest, AGuestIsRegisteredLoggedOnAndKnownTheNextTime)
{
    Run("RegisterGuestAccount()");
    WaitFor("LOGON_SUCCESS");
    const SelfUserRecord& self = GetSelfUserRecord();
    EXPECT_TRUE(self.IsGuest());
    const std::string guest = self.szAccounts;
    EXPECT_EQ(guest.substr(0, 2), "GU");
    const auto requests = server.Requests();
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(requests[0].sub, 3);  // registration, then the log-on on the same connection
    EXPECT_EQ(requests[1].sub, 1);
    EXPECT_TRUE(server.Violations().empty());

    // The next guest log-on uses the saved account.
    ASSERT_TRUE(WaitUntil([&] { return plaza->IsUserLoggedOn(); }));
    plaza->CloseLogonConnection();  // logged out
    GetSelfUserRecord().Clear();
    Run("RegisterGuestAccount()");
    WaitFor("LOGON_SUCCESS");
    EXPECT_EQ(std::string(GetSelfUserRecord().szAccounts), guest);
    EXPECT_EQ(server.Requests().back().sub, 1);
}

TEST_F(LogonEndToEndTest, RegistrationThenLogonOverOneConnection)
{
    Run("RegisterAccount('newplayer', '新玩家', 'secret7', '', '', '', false, '')");
    WaitFor("LOGON_SUCCESS");
    EXPECT_STREQ(GetSelfUserRecord().szAccounts, "newplayer");
    EXPECT_TRUE(server.Violations().empty());
    // And the new account logs on by itself later.
    ASSERT_TRUE(WaitUntil([&] { return plaza->IsUserLoggedOn(); }));
    plaza->CloseLogonConnection();  // logged out
    Run("Login('newplayer', 'secret7')");
    WaitFor("LOGON_SUCCESS");
}

// Guest, then an account, then the guest again: the account is saved as itself and the
// guest keeps its own place in "Users.dat", also for the next start.
TEST_F(LogonEndToEndTest, AnAccountBetweenTwoGuestLogonsLeavesTheGuestItsPlace)
{
    CClientConfig& config = CClientConfig::GetInstance();
    auto logOff = [&] {
        ASSERT_TRUE(WaitUntil([&] { return plaza->IsUserLoggedOn(); }));
        plaza->CloseLogonConnection();
        GetSelfUserRecord().Clear();
    };

    Run("RegisterGuestAccount()");
    WaitFor("LOGON_SUCCESS");
    const std::string guest = GetSelfUserRecord().szAccounts;
    ASSERT_EQ(guest.substr(0, 2), "GU");
    logOff();

    Run("Login('demo1', '123456')");
    WaitFor("LOGON_SUCCESS");
    EXPECT_STREQ(GetSelfUserRecord().szAccounts, "demo1");
    EXPECT_EQ(UsersFile::GuestAccount(config), guest);
    EXPECT_EQ(UsersFile::ReadWord(config, UsersFile::kSaveCountOffset), 1u) << "an ordinary save";
    logOff();

    // The next start reads the same file.
    config = CClientConfig();
    config.Load(program.Path());
    UsersFile::Load(config, "00163e5a7bc1");
    EXPECT_EQ(UsersFile::GuestAccount(config), guest);

    Run("RegisterGuestAccount()");
    const auto events = WaitFor("LOGON_SUCCESS");
    EXPECT_EQ(std::string(GetSelfUserRecord().szAccounts), guest);
    for (const std::string& event : events)
        EXPECT_EQ(event.find("密码错误"), std::string::npos) << event;
    EXPECT_TRUE(server.Violations().empty());
}

// A registration after a guest's registers an ordinary account, with a bank.
TEST_F(LogonEndToEndTest, ARegistrationAfterAGuestMakesAnOrdinaryAccount)
{
    Run("RegisterGuestAccount()");
    WaitFor("LOGON_SUCCESS");
    EXPECT_TRUE(GetSelfUserRecord().IsGuest());
    ASSERT_TRUE(WaitUntil([&] { return plaza->IsUserLoggedOn(); }));
    plaza->CloseLogonConnection();
    GetSelfUserRecord().Clear();

    Run("RegisterAccount('newplayer', '新玩家', 'secret7', '', '', '', true, '')");
    WaitFor("LOGON_SUCCESS");
    EXPECT_STREQ(GetSelfUserRecord().szAccounts, "newplayer");
    EXPECT_FALSE(GetSelfUserRecord().IsGuest());
    const auto requests = server.Requests();
    const auto registration = std::find_if(requests.rbegin(), requests.rend(), [](const auto& r) { return r.sub == 3; });
    ASSERT_NE(registration, requests.rend());
    EXPECT_EQ(registration->data[14], 0x01) << "the form's flag, no guest bit";
}

// A server named by its host name is looked up and tried first; a name that finds nothing
// leaves the configured servers.
TEST_F(LogonEndToEndTest, TheChosenServerMayBeAHostName)
{
    // The configured server answers nothing: only the looked-up name reaches the server.
    frame.logonServers.Clear();
    frame.logonServers.Add(FakeMainFrame::Address(127, 0, 0, 2));
    Run("SetLogonServer('localhost', 0, false) Login('demo1', '123456')");
    WaitFor("LOGON_SUCCESS");
    EXPECT_EQ(plaza->GetServerAddress(), TestSupport::CSimulatedServer::Address());
    ASSERT_TRUE(WaitUntil([&] { return plaza->IsUserLoggedOn(); }));
    plaza->CloseLogonConnection();

    // A name that finds nothing: the configured server is taken.
    frame.logonServers.Clear();
    frame.logonServers.Add(TestSupport::CSimulatedServer::Address());
    Run("SetLogonServer('" + std::string(64, 'a') + ".invalid', 0, false) Login('demo1', '123456')");
    WaitFor("LOGON_SUCCESS");
    EXPECT_EQ(plaza->GetServerAddress(), TestSupport::CSimulatedServer::Address());
}

// A log-on server that takes the request and never answers: the progress's Cancel brings
// the log-on card back at once, the reply's deadline after 60 s; each time the connection
// is closed, and the next log-on goes through.
TEST_F(LogonEndToEndTest, ASilentServerIsLeftByCancelOrByTheDeadline)
{
    SilentServer silent;
    frame.configInts["LOGON:ServerPort"] = silent.Port();
    frame.configInts["LOGON:ServerPortCount"] = 1;
    Record({"STOP_STATUS_PROGRESS"});
    auto logOnToSilence = [&](int attempt) {
        Run("Login('demo1', '123456')");
        ASSERT_TRUE(WaitUntil([&] { return silent.Taken() == attempt && silent.BytesReceived() > 0; }));
        EXPECT_TRUE(plaza->IsLogonPending());
        Events();
    };

    // Cancel, as the progress pop-up's button calls it.
    logOnToSilence(1);
    Run("CancelLogonConnect()");
    auto events = WaitFor("SHOW_LOGIN_IN|true");
    EXPECT_NE(std::find(events.begin(), events.end(), "STOP_STATUS_PROGRESS"), events.end());
    EXPECT_TRUE(WaitUntil([&] { return silent.ClosedByClient() == 1; }));
    EXPECT_FALSE(plaza->IsLogonPending());

    // The deadline: nothing for 59 s, then the attempt fails.
    logOnToSilence(2);
    Advance(59000);
    EXPECT_TRUE(Events().empty());
    EXPECT_TRUE(plaza->IsLogonPending());
    Advance(1000);
    events = WaitFor("SHOW_ERROR_STR");
    EXPECT_NE(std::find(events.begin(), events.end(), "SHOW_LOGIN_IN|true"), events.end());
    EXPECT_NE(std::find(events.begin(), events.end(), "SHOW_ERROR_STR|10|服务器没有响应，请稍后再试或选择其他服务器登录！"),
              events.end());
    EXPECT_TRUE(WaitUntil([&] { return silent.ClosedByClient() == 2; }));
    EXPECT_FALSE(plaza->IsLogonPending());
    Advance(120000);
    EXPECT_TRUE(Events().empty()) << "the deadline ended with its attempt";

    // A server that answers: the next log-on goes through.
    frame.configInts["LOGON:ServerPort"] = server.LogonPort();
    Run("Login('demo1', '123456')");
    WaitFor("LOGON_SUCCESS");
    ASSERT_TRUE(WaitUntil([&] { return plaza->IsUserLoggedOn(); }));
    EXPECT_TRUE(server.Violations().empty());
}

// The log-on reply and the game list come, the end of the list never does: the deadline
// brings the log-on card back, and nobody stays signed in.
TEST_F(LogonEndToEndTest, AListThatNeverEndsIsGivenUpAfterItsDeadline)
{
    server.SetFaults("71/1 sub 999 reply=71/102 times=1\n");
    Run("Login('demo1', '123456')");
    WaitFor("LOGON_SUCCESS");
    EXPECT_TRUE(WaitUntil([&] { return GetGameListData().GetTypeCount() > 0; }));
    Events();
    Advance(59000);
    EXPECT_TRUE(Events().empty());
    Advance(1000);
    const auto events = WaitFor("SHOW_ERROR_STR");
    EXPECT_NE(std::find(events.begin(), events.end(), "SHOW_LOGIN_IN|true"), events.end());
    EXPECT_FALSE(plaza->IsUserLoggedOn());
    EXPECT_EQ(GetSelfUserRecord().dwUserID, 0u);
    EXPECT_EQ(std::count(frame.calls.begin(), frame.calls.end(), "ConnectPropertyServer"), 0);

    Run("Login('demo1', '123456')");
    WaitFor("LOGON_SUCCESS");
    ASSERT_TRUE(WaitUntil([&] { return plaza->IsUserLoggedOn(); }));
}
