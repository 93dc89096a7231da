// The script functions of the log-on and account pages, called from a real script state.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "foundation/ClientConfig.h"
#include "foundation/FrameSettings.h"
#include "foundation/GameListRecords.h"
#include "lobby/LobbyConnection.h"
#include "lobby/scriptapi/LogonAccountLuaApi.h"
#include "lobby/logon/PlazaWnd.h"
#include "lobby/ServerAddresses.h"
#include "lobby/logon/UsersFile.h"
#include "tests/support/RoomHostStandIn.h"
#include "tests/support/WireLayout.h"
#include "tests/lobby/LobbyFixture.h"
#include "tests/lobby/LobbyServiceFixture.h"
#include "tests/lobby/PlazaFakes.h"

namespace {

class LogonLuaApiTest : public LobbyFixture {
protected:
    // The pushed server list and the frame settings are process-wide, so both are emptied before
    // the plaza window is built and again in TearDown; otherwise one test's addresses or chosen
    // server would show up in the next.
    void SetUp() override
    {
        LobbyFixture::SetUp();
        GetPushedServerList().Clear();
        GetFrameSettings() = CFrameSettings{};
        CPlazaWnd::Parts parts;
        parts.frame = &frame;
        parts.socket = &socket;
        // The plaza window runs over the fixture's fake frame and fake socket, so tests read its
        // connects and calls from those fakes.
        plaza = std::make_unique<CPlazaWnd>(std::move(parts));
        RegisterLogOnAccountLuaApi(state);
    }
    void TearDown() override
    {
        // The plaza window is dropped before the base fixture tears down the state and the
        // singletons it was built over.
        plaza.reset();
        GetPushedServerList().Clear();
        GetFrameSettings() = CFrameSettings{};
        LobbyFixture::TearDown();
    }

    FakeMainFrame frame;
    FakeSocket socket;
    std::unique_ptr<CPlazaWnd> plaza;
};

}  // namespace

TEST_F(LogonLuaApiTest, TheTwentyOneFunctionsAreThere)
{
    // The list holds twenty-one names, and each must be a function in the script state once
    // RegisterLogOnAccountLuaApi has run.
    const char* const names[] = {"Login", "AddRoomServerIP", "IsInvalidString", "GetLogonServerName", "RegisterAccount",
                                 "SetLogonServer", "RegisterGuestAccount", "SetRemeberPass", "GetRemeberPass",
                                 "ChangeLogonPassword", "ChangePasswordProtectInfo", "IsValidIDCard", "SendGetGold",
                                 "LogonGetGold", "RequestLogonAward", "ChangeAccount", "UpdateUserPassWord",
                                 "CloseAllRoom", "DelHistoryAccount", "SetUserCardId", "SavePassAndID"};
    for (const char* name : names)
        EXPECT_TRUE(Holds(std::string("type(") + name + ") == 'function'")) << name;
}

TEST_F(LogonLuaApiTest, ArgumentsOfTheWrongKindDoNothing)
{
    Record({"MESSAGE_BOX", "SHOW_LOGIN_IN", "START_STATUS_PROGRESS"});
    // Every call here has a missing or wrongly typed argument, and none of them may raise an
    // event, connect, or push an address.
    Run("Login() Login('a') Login({}, 'b') SetUserCardId({}) AddRoomServerIP() UpdateUserPassWord('x') "
        "RegisterAccount(1, {}) SetLogonServer('x') LogonGetGold('many')");
    EXPECT_TRUE(Events().empty());
    EXPECT_TRUE(socket.connects.empty());
    EXPECT_EQ(GetPushedServerList().Count(), 0u);
    // GetLogonServerName with a bad index returns no values at all, so select('#') is 0 rather
    // than 1.
    EXPECT_TRUE(Holds("GetLogonServerName('x') == nil and select('#', GetLogonServerName('x')) == 0"));
    EXPECT_TRUE(Holds("IsValidIDCard({}) == false and IsValidIDCard() == false"));
}

TEST_F(LogonLuaApiTest, LoginStartsTheLogOnWithTheTypedAccount)
{
    frame.AddServers(1);
    // The spaces around the account are trimmed before it is stored, and the one server that
    // AddServers set up gets exactly one connect.
    Run("Login(' demo1 ', '123456')");
    EXPECT_STREQ(CLogonManager::GetInstance().GetAccount(), "demo1");
    EXPECT_EQ(socket.connects.size(), 1u);
    // The 25-character card number is kept to its first 21 characters.
    Run("SetUserCardId('1101051990030712391234567')");
    EXPECT_EQ(std::string(plaza->GetIdCardText()), "110105199003071239123");
}

TEST_F(LogonLuaApiTest, TheLogOnPageChoosesTheGameIdLogOn)
{
    frame.AddServers(1);
    // In mode 1 the all-digit '800001' is taken as a game id and the log-on goes ahead.
    Run("SetLogonMode(1) Login('800001', '123456')");
    EXPECT_EQ(socket.connects.size(), 1u) << "a game id is a log-on by id";
    // Mode 7 and a string mode are both ignored, so the game-id mode chosen before stays.
    Run("SetLogonMode(7) SetLogonMode('x')");
    EXPECT_EQ(CLogonManager::GetInstance().GetLogonMode(), CLogonManager::LOGON_BY_GAME_ID) << "unknown modes are ignored";
    Record({"MESSAGE_BOX"});
    // In game-id mode a non-numeric name is refused with one message box and no log-on.
    Run("Login('demo', '123456')");
    ASSERT_EQ(Events().size(), 1u) << "a name is no game id";
    Run("SetLogonMode(0)");
    EXPECT_EQ(CLogonManager::GetInstance().GetLogonMode(), CLogonManager::LOGON_BY_ACCOUNT);
    EXPECT_TRUE(Holds("type(ShowFindPassword) == 'function'"));
}

TEST_F(LogonLuaApiTest, PushedAddressesServerNamesAndTheChosenServer)
{
    Run("AddRoomServerIP('10.1.2.3') AddRoomServerIP('nonsense') AddRoomServerIP('0.0.0.0')");
    ASSERT_EQ(GetPushedServerList().Count(), 1u);
    EXPECT_EQ(GetPushedServerList().At(0), 0x0302010Au);
    // Duplicates are not merged: 1 + 250 additions stop at the cap of 200 entries.
    for (int i = 0; i < 250; ++i)
        Run("AddRoomServerIP('10.0.0.9')");
    EXPECT_EQ(GetPushedServerList().Count(), 200u);

    // Split as the frame splits the list for its resolver.
    frame.configStrings["LOGON:ServerIP"] = "logon1.example,logon2.example,";
    // The comma list splits into three names, and the third is empty because of the trailing
    // comma.
    EXPECT_TRUE(Holds("GetLogonServerName(0) == 'logon1.example'"));
    EXPECT_TRUE(Holds("GetLogonServerName(1) == 'logon2.example'"));
    EXPECT_TRUE(Holds("GetLogonServerName(2) == nil"));  // the empty last name
    EXPECT_TRUE(Holds("GetLogonServerName(3) == nil and GetLogonServerName(-1) == nil"));

    // The server index is stored as given (2), and the boolean true is stored as the server type
    // 1.
    Run("SetLogonServer('10.0.0.7', 2, true)");
    EXPECT_EQ(GetFrameSettings().m_nSuccessLogonServer, 2);
    EXPECT_EQ(GetFrameSettings().m_nSuccessLogonServerType, 1);
    EXPECT_EQ(CLogonManager::GetInstance().GetLogonServerText(), "10.0.0.7");
}

TEST_F(LogonLuaApiTest, RememberingThePassword)
{
    // The account is saved with the password-remember mode, so Users.dat keeps both the account
    // and the password.
    UsersFile::Load(CClientConfig::GetInstance(), "abc");
    // A password is remembered in "Users.dat".
    SetRememberMode(REMEMBER_PASSWORD);
    ASSERT_TRUE(CLogonManager::GetInstance().Logon("demo1", "123456", false));
    GetSelfUserRecord().dwUserID = 10001;
    CLogonManager::GetInstance().SaveAccount();

    // The next start: "记住密码" is what the last log-on stored, before any SetRemeberPass.
    SetRememberMode(REMEMBER_UNSET);
    // Resetting the config and the cipher key and then reloading the users file acts like a new
    // program start, so GetRemeberPass can only answer from what SaveAccount wrote.
    CClientConfig::GetInstance() = CClientConfig();
    CClientConfig::GetInstance().Load(program.Path());
    CXOREncrypt::SetKey(nullptr, 0);
    UsersFile::Load(CClientConfig::GetInstance(), "abc");
    Run("__r, __a, __p = GetRemeberPass()");
    EXPECT_TRUE(Holds("__r == true and __a == 'demo1' and __p == '123456'")) << "what the last log-on stored";
    Run("SetRemeberPass(true) __r, __a, __p = GetRemeberPass()");
    EXPECT_TRUE(Holds("__r == true and __a == 'demo1' and __p == '123456'"));
    // A first argument that is not a boolean counts as unticked, and so does no argument at all.
    Run("SetRemeberPass(1)");
    EXPECT_EQ(GetRememberMode(), REMEMBER_ACCOUNT) << "not a boolean: off";
    Run("SetRemeberPass(true) SetRemeberPass()");
    EXPECT_EQ(GetRememberMode(), REMEMBER_ACCOUNT);
    // Unticked as the card filled it from the store: as the account has it stored.
    Run("SetRemeberPass(false, true)");
    EXPECT_EQ(GetRememberMode(), REMEMBER_UNSET);
    Run("SetRemeberPass(true, true)");
    EXPECT_EQ(GetRememberMode(), REMEMBER_PASSWORD);
    // A second argument that is not a boolean counts as the user's own choice, so false gives
    // REMEMBER_ACCOUNT.
    Run("SetRemeberPass(false, 1)");
    EXPECT_EQ(GetRememberMode(), REMEMBER_ACCOUNT) << "not a boolean: the user's";

    // A log-on with the box unticked keeps neither, also for the start after it.
    Run("SetRemeberPass(false)");
    ASSERT_TRUE(CLogonManager::GetInstance().Logon("demo1", "123456", false));
    CLogonManager::GetInstance().SaveAccount();
    SetRememberMode(REMEMBER_UNSET);
    CClientConfig::GetInstance() = CClientConfig();
    CClientConfig::GetInstance().Load(program.Path());
    UsersFile::Load(CClientConfig::GetInstance(), "abc");
    Run("__r, __a, __p = GetRemeberPass()");
    EXPECT_TRUE(Holds("__r == false and __a == '' and __p == ''"));
}

// A "Users.dat" as an earlier run wrote it, laid out by its offsets: an account at 144 with
// its cipher at 176 means "记住密码" was ticked; the start offers both, ticked. A file that
// keeps no account says it was not.
TEST_F(LogonLuaApiTest, AUsersFileOfAnEarlierRunTellsWhatItRemembers)
{
    const std::string cipher = EncipherPassword("123456");  // under this installation's key
    ASSERT_FALSE(cipher.empty());
    const std::string path = UsersFile::PathOf(CClientConfig::GetInstance());
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    struct Case {
        const char* account;
        const char* script;
    };
    // One case writes an account and its cipher, the other leaves those fields zero, so the same
    // header gives both the remembered and the not-remembered answer.
    for (const Case& c : {Case{"demo1", "__r == true and __a == 'demo1' and __p == '123456'"},
                          Case{"", "__r == false and __a == '' and __p == ''"}}) {
        SCOPED_TRACE(c.script);
        testsupport::WireLayout file(1200);
        // The header fields at offsets 0, 4, 8 and 112 are the same in both cases; only the
        // account and cipher fields differ.
        file.U32(0, 0x00415050).Text(4, "LRER").U32(8, 3).Text(112, "a0b1c2");
        if (*c.account != '\0')
            file.Text(144, c.account).Text(176, cipher);
        // The file is truncated and rewritten on each pass, so the second case never sees the
        // first case's account.
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(file.bytes.data()), static_cast<std::streamsize>(file.bytes.size()));
        CClientConfig::GetInstance() = CClientConfig();
        CClientConfig::GetInstance().Load(program.Path());
        UsersFile::Load(CClientConfig::GetInstance(), "ffffff");
        Run("__r, __a, __p = GetRemeberPass()");
        EXPECT_TRUE(Holds(c.script));
    }
}

TEST_F(LogonLuaApiTest, TextChecks)
{
    // Clean text returns no values at all; text with a filtered word returns that word in
    // capitals.
    EXPECT_TRUE(Holds("select('#', IsInvalidString('hello there')) == 0"));
    EXPECT_TRUE(Holds("IsInvalidString('what the fuck') == 'FUCK'"));
    EXPECT_TRUE(Holds("IsValidIDCard('11010519491231002X') == true"));
    EXPECT_TRUE(Holds("IsValidIDCard('110105199003071238') == false"));
}

TEST_F(LogonLuaApiTest, RoomsAreClosedAskingAndTheSignInEndsOnlyWhenNoneStays)
{
    CRoomHostStandIn host;
    // With no room open, CloseAllRoom reports success, and ChangeAccount ends the sign-in at once.
    EXPECT_TRUE(Holds("CloseAllRoom() == true"));
    Run("ChangeAccount()");
    EXPECT_EQ(frame.Calls(), std::vector<std::string>{"EndSignIn"});

    tagGameServer server{};
    tagGameKind kind{};
    ASSERT_NE(host.OpenRoom(server, kind), nullptr);
    frame.calls.clear();
    // The stand-in's user always stays in the room when asked.
    EXPECT_TRUE(Holds("CloseAllRoom() == false"));
    Run("ChangeAccount()");
    EXPECT_TRUE(frame.Calls().empty());
    EXPECT_EQ(host.Requests().back(), "CloseAllRooms 1");
    // After the user said yes to the question about a running game: closed without asking.
    Run("ChangeAccount(false)");
    EXPECT_EQ(host.Requests().back(), "CloseAllRooms 0");
    EXPECT_EQ(frame.Calls(), std::vector<std::string>{"EndSignIn"});
}

TEST_F(LogonLuaApiTest, AccountRequestsGoToTheLobbyService)
{
    RecordingLobbyConnection connection;
    SetLobbyConnection(&connection, nullptr);
    GetSelfUserRecord().dwUserID = 10001;
    GetSelfUserRecord().dwGameID = 800001;
    // Each of these calls has a wrongly typed argument, so nothing is sent on the connection.
    Run("ChangeLogonPassword({}, 'new') ChangePasswordProtectInfo('q', {}) LogonGetGold('many') SavePassAndID({}, 'x')");
    EXPECT_TRUE(connection.sent.empty());
    // The amount goes out as one byte, 5, on main 24 and sub 6.
    Run("LogonGetGold(5)");
    ASSERT_EQ(connection.sent.size(), 1u);
    EXPECT_EQ(connection.sent[0].main, 24);
    EXPECT_EQ(connection.sent[0].sub, 6);
    EXPECT_EQ(connection.sent[0].data, std::vector<std::uint8_t>{5});
    // The global connection is reset so that it does not point at the local connection after this
    // test ends.
    SetLobbyConnection(nullptr, nullptr);
}

TEST_F(LogonLuaApiTest, SavedAccountsThroughTheScripts)
{
    UsersFile::Load(CClientConfig::GetInstance(), "abc");
    SetRememberMode(REMEMBER_PASSWORD);
    ASSERT_TRUE(CLogonManager::GetInstance().Logon("demo2", "654321", false));
    GetSelfUserRecord().dwUserID = 10002;
    CLogonManager::GetInstance().SaveAccount();
    Record({"UPDATE_HISTORY_PASS"});
    // The event carries the stored password and then the account for the user id 10002 saved
    // above.
    Run("UpdateUserPassWord(10002)");
    EXPECT_EQ(Events(), std::vector<std::string>{"UPDATE_HISTORY_PASS|654321|demo2"});
    // After DelHistoryAccount the same lookup finds nothing to report.
    Run("DelHistoryAccount() UpdateUserPassWord(10002)");
    EXPECT_TRUE(Events().empty());
}
