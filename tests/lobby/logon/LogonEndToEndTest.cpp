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
