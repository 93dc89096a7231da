// Log-on from end to end: the script's functions through the real Lua state, the log-on
// window with the real client-socket component, and the simulated platform server on
// 127.0.0.1, which checks every request byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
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
#include "tests/support/ProgramFolder.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/SimulatedServer.h"

namespace {

class LogonEndToEndTest : public LobbyFixture {
protected:
    void SetUp() override
    {
        widgettest::EnsureWidgetApplication();
        testsupport::ProgramFolder();  // the client-socket module is loaded from there
        LobbyFixture::SetUp();
        queue = std::make_unique<win32::CMessageQueue>();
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

    TestSupport::CSimulatedServer server;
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
