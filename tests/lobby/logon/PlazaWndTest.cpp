// The log-on window: the choice of server and port, and every reply of the log-on server
// with its size rule and its events, on a stand-in socket and frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "foundation/ClientConfig.h"
#include "foundation/CustomFaceStore.h"
#include "foundation/FrameSettings.h"
#include "foundation/GameOption.h"
#include "foundation/WireRecord.h"
#include "lobby/faces/CustomFaceCache.h"
#include "lobby/IRoomHost.h"
#include "lobby/logon/PlazaWnd.h"
#include "lobby/logon/RegisterForm.h"
#include "lobby/ServerAddresses.h"
#include "lobby/logon/UsersFile.h"
#include "tests/lobby/LobbyFixture.h"
#include "tests/lobby/logon/LogonReplyBytes.h"
#include "tests/lobby/PlazaFakes.h"
#include "tests/support/TempFolder.h"

namespace {

using logonbytes::Bytes;
using logonbytes::kLogonRecord;
using logonbytes::TypeListBody;
// The low byte goes first on the wire, so 0x0A is the first number of the address.
constexpr std::uint32_t kFirst = 0x0100000A;   // 10.0.0.1
constexpr std::uint32_t kSecond = 0x0200000A;  // 10.0.0.2

// Only these event kinds are recorded. Any other event the window fires is invisible to these
// tests.
const std::vector<std::string> kEvents = {
    "START_STATUS_PROGRESS", "STOP_STATUS_PROGRESS", "SHOW_ERROR_STR", "SHOW_LOGIN_IN", "SHOW_REGISTER",
    "DEFAULT_LOGIN_SERVER", "SELECT_LOGIN_SERVER", "BINDMAC_STATE_CHANGE", "LOGON_SUCCESS", "UPDATE_MEMBER_ORDER",
    "USER_FACE_ID_CHANGE", "USER_SIGNIN_DAYS", "SHOW_IPPROMPT", "SHOW_ERROR_ID_MESSAGE"};

// Builds a log-on window over a fake frame and a fake socket. It records connects, sends and
// closes, and feeds the window chosen random draws.
class PlazaWndTest : public LobbyFixture {
protected:
    void SetUp() override
    {
        LobbyFixture::SetUp();
        GetPushedServerList().Clear();
        GetFrameSettings() = CFrameSettings{};
        // A known room limit to start from, so the change a success reply makes can be seen.
        SetRoomLimit(5);
        CPlazaWnd::Parts parts;
        parts.frame = &frame;
        parts.socket = &socket;
        // Hands out the queued draws in order, then 0 once the queue is empty, so a test decides
        // which server and port is picked.
        parts.random = [this] {
            if (draws.empty())
                return 0u;
            const unsigned value = draws.front();
            draws.pop_front();
            return value;
        };
        plaza = std::make_unique<CPlazaWnd>(std::move(parts));
        // Log-ons started through the manager singleton reach this window.
        CLogonManager::GetInstance().SetLogonWindow(plaza.get());
        auto& image = CClientConfig::GetInstance().UsersImage();
        std::memcpy(image.data() + UsersFile::kMachineIdOffset, "a0b1c2", 6);
        Record(kEvents);
    }
    void TearDown() override
    {
        plaza.reset();
        GetPushedServerList().Clear();
        GetFrameSettings() = CFrameSettings{};
        LobbyFixture::TearDown();
    }

    // Replies of the log-on server.
    bool Reply(std::uint16_t main, std::uint16_t sub, const Bytes& body)
    {
        // OnSocketRead takes a non-const pointer. The body is only read, and it must stay alive
        // for the call.
        return plaza->OnSocketRead(CMD_Command{main, sub}, const_cast<std::uint8_t*>(body.data()),
                                   static_cast<std::uint16_t>(body.size()), &socket);
    }
    // One failed connect with error code 111 and the given text; each call makes the window try
    // its next choice or give up.
    void Fail(const char* text = "服务器拒绝了连接") { plaza->OnSocketConnect(111, text, &socket); }
    // Code 0 is a successful connect: the window sends the request the manager builds at this
    // moment.
    void Connected() { plaza->OnSocketConnect(0, "", &socket); }
    // An attempt whose request went out, as the user's log-on makes it: the replies that
    // follow belong to it. What it sent, called and fired so far is forgotten.
    void Begin()
    {
        // Tests that added no server get one, so the attempt has somewhere to connect.
        if (frame.logonServers.count == 0)
            frame.AddServers(1);
        plaza->StartLogon();
        Connected();
        socket.sent.clear();
        socket.connects.clear();
        socket.closes = 0;
        frame.calls.clear();
        // Everything recorded so far is dropped, so a case sees only the effects of the replies it
        // sends next.
        Events();
    }
    std::vector<std::pair<std::uint32_t, std::uint16_t>> TakeConnects()
    {
        // Returns the connects since the last call and forgets them, so each check covers one
        // step.
        auto connects = socket.connects;
        socket.connects.clear();
        return connects;
    }
    // Events without the progress pop-up's.
    std::vector<std::string> Shown()
    {
        std::vector<std::string> shown;
        for (const std::string& event : Events()) {
            // rfind at 0 tests for a prefix, so progress starts with any text are dropped; the
            // stop event is matched whole.
            if (event.rfind("START_STATUS_PROGRESS", 0) != 0 && event != "STOP_STATUS_PROGRESS")
                shown.push_back(event);
        }
        return shown;
    }

    // The default status carries two bits, 0x0004 and 0x0010. The success test expects only 0x0004
    // to be kept.
    static Bytes SuccessBody(std::uint16_t faceId = 7, std::uint16_t status = 0x0004 | 0x0010, std::uint16_t roomLimit = 9)
    {
        CRecordWriter w;
        w.I64(50).I64(1000).I64(200).I64(4).I64(1700000000).U32(10001).U32(800001).U32(42).U32(0).U32(120)
            .U16(faceId).U16(status).U8(2).U8(0).U16(3).U16(roomLimit).U16(6).U16(9).Zeros(6);
        // Text fields may use what is left of an 8192-byte packet after the fixed part.
        const std::size_t capacity = 8192 - w.Size();
        w.AddTextField(3, "demo1", capacity);
        w.AddTextField(13, "演示一号", capacity);
        w.AddTextField(4, "0123456789abcdef0123456789abcdef", capacity);
        w.AddTextField(15, "trailing   ", capacity);
        w.AddTextField(16, std::string(31, 'x'), capacity);  // fills its 32 bytes
        w.AddTextField(17, std::string(40, 'y'), capacity);  // too long for 32: not taken
        w.AddTextField(28, "127.0.0.1,lobby.example", capacity);
        w.AddTextField(1001, "192.168.1.9", capacity);
        return w.Data();
    }
    static Bytes ErrorBody(std::uint32_t code, const char* text, std::uint16_t flags = 0)
    {
        CRecordWriter w;
        // 4 + 4 + 2 + 2 + 128 = 140 bytes, the only size a refusal is taken at. 77 and 5 appear
        // again in the machine prompt event.
        w.U32(code).U32(77).U16(flags).U16(5).Text(text, 128);
        return w.Data();
    }

    FakeMainFrame frame;
    FakeSocket socket;
    std::deque<unsigned> draws;
    std::unique_ptr<CPlazaWnd> plaza;
};

}  // namespace

TEST_F(PlazaWndTest, OneServerTriesItsThreePortsWithoutAGuardThenShowsTheError)
{
    frame.AddServers(1);
    // With one server the first draw 0 picks it, and draw 1 picks 9911 from 9910 to 9912. After a
    // failure 9910 and 9912 are left, so draw 1 gives 9912, then 0 gives 9910.
    draws = {0, 1, 1, 0};  // server 0, port 1; then ports 2 and 0 of the ones left
    plaza->StartLogon();
    EXPECT_TRUE(plaza->IsLogonPending());
    EXPECT_EQ(TakeConnects(), (decltype(TakeConnects()){{kFirst, 9911}}));
    Fail();
    Fail();
    EXPECT_EQ(TakeConnects(), (decltype(TakeConnects()){{kFirst, 9912}, {kFirst, 9910}}));
    // Clears the progress events so only the last failure's outcome is compared.
    Events();
    Fail("服务器拒绝了连接");
    EXPECT_TRUE(TakeConnects().empty());
    EXPECT_EQ(Shown(), (std::vector<std::string>{"SHOW_ERROR_STR|10|服务器拒绝了连接", "SHOW_LOGIN_IN|true"}));
    EXPECT_TRUE(frame.Guard().empty()) << "no guard";
    EXPECT_FALSE(plaza->IsLogonPending());
}

TEST_F(PlazaWndTest, ServersAreTriedPortsFirstEachAttemptGuarded)
{
    frame.AddServers(3);
    draws = {1, 0};  // server 2 (index 1), port 9910
    plaza->StartLogon();
    EXPECT_EQ(TakeConnects(), (decltype(TakeConnects()){{kSecond, 9910}}));
    EXPECT_EQ(frame.Guard(), std::vector<bool>{true});
    // The guard fires: that server's other ports are skipped.
    draws = {1, 2};  // the second of the untried servers (index 2), port 9912
    plaza->OnLogonConnectTimeout();
    const std::uint32_t third = FakeMainFrame::Address(10, 0, 0, 3);
    EXPECT_EQ(TakeConnects(), (decltype(TakeConnects()){{third, 9912}}));
    EXPECT_EQ(frame.logonServers.tries, 2u);
    // Refused: the other two ports of the third server, then the first server.
    draws = {0, 0, 0, 1};
    Fail();
    Fail();
    Fail();
    EXPECT_EQ(TakeConnects(), (decltype(TakeConnects()){{third, 9910}, {third, 9911}, {kFirst, 9911}}));
    Connected();
    // Connecting stops the guard that was started for the connect.
    EXPECT_EQ(frame.Guard().back(), false);
    ASSERT_EQ(socket.sent.size(), 1u);
    EXPECT_EQ(socket.sent[0].main, 71);
    EXPECT_EQ(socket.sent[0].sub, 1);
}

TEST_F(PlazaWndTest, WithPushedServersEveryFailureMovesToAnotherServer)
{
    frame.AddServers(1);
    ASSERT_TRUE(GetPushedServerList().Add("10.9.9.1"));
    ASSERT_TRUE(GetPushedServerList().Add("10.9.9.2"));
    EXPECT_FALSE(GetPushedServerList().Add("not an address"));
    EXPECT_FALSE(GetPushedServerList().Add("0.0.0.0"));
    plaza->StartLogon();
    const std::uint32_t pushed1 = FakeMainFrame::Address(10, 9, 9, 1), pushed2 = FakeMainFrame::Address(10, 9, 9, 2);
    EXPECT_EQ(TakeConnects(), (decltype(TakeConnects()){{pushed1, 9910}}));
    Fail();
    EXPECT_EQ(TakeConnects(), (decltype(TakeConnects()){{pushed2, 9910}}));
    Fail("连接超时");
    // With both pushed servers failed no further connect is made, not even to the frame's own
    // server.
    EXPECT_TRUE(TakeConnects().empty());
}

TEST_F(PlazaWndTest, TheWantedServerIsTriedFirstAndNoAddressIsAnError)
{
    frame.AddServers(2);
    // The wanted address equals the second server's, so it is tried before any random draw.
    CLogonManager::GetInstance().SetLogonServerText("10.0.0.2");
    plaza->StartLogon();
    EXPECT_EQ(TakeConnects(), (decltype(TakeConnects()){{kSecond, 9910}}));
    bool named = false;
    for (const std::string& event : Events())
        named |= event == "START_STATUS_PROGRESS|正在尝试连接指定的服务器[10.0.0.2]，请稍候...|0|true";
    EXPECT_TRUE(named);

    struct Case {
        const char* wanted;
        int servers;
    };
    // A second window over a frame without servers. Its events go to the same recorder that Shown
    // reads.
    for (const Case& c : {Case{"0.0.0.0", 0}, Case{"no.such.host", 0}}) {
        FakeMainFrame empty;
        CPlazaWnd::Parts parts;
        parts.frame = &empty;
        parts.socket = &socket;
        CPlazaWnd other(std::move(parts));
        CLogonManager::GetInstance().SetLogonServerText(c.wanted);
        GetFrameSettings().m_nSuccessLogonServer = 1;
        other.StartLogon();
        EXPECT_TRUE(TakeConnects().empty()) << c.wanted;
        EXPECT_EQ(Shown(), (std::vector<std::string>{"SHOW_ERROR_STR|10|服务器域名无法解析", "SHOW_LOGIN_IN|true"}))
            << c.wanted;
    }
}

TEST_F(PlazaWndTest, WithoutAnyServerTheScriptsAreAskedForOne)
{
    plaza->StartLogon();
    const auto shown = Shown();
    ASSERT_FALSE(shown.empty());
    // With no server and no wanted address, the first thing shown asks the scripts for a default
    // server.
    EXPECT_EQ(shown[0], "DEFAULT_LOGIN_SERVER|1");
    EXPECT_EQ(GetFrameSettings().m_nSuccessLogonServer, 1);
}

TEST_F(PlazaWndTest, LogonSuccessFillsTheRecordAndSavesTheAccount)
{
    frame.AddServers(1);
    // Starts the attempt through the manager, so the account and password typed are those the
    // record and the saved account take.
    ASSERT_TRUE(CLogonManager::GetInstance().Logon("demo1", "123456", false));
    Connected();
    Events();
    ASSERT_TRUE(Reply(71, 100, SuccessBody()));
    const SelfUserRecord& self = GetSelfUserRecord();
    EXPECT_EQ(self.lIngot, 50);
    EXPECT_EQ(self.lGold, 1000);
    EXPECT_EQ(self.lBankGold, 200);
    EXPECT_EQ(self.tMemberExpiry, 1700000000);
    EXPECT_EQ(self.dwUserID, 10001u);
    EXPECT_EQ(self.dwGameID, 800001u);
    EXPECT_EQ(self.dwFaceKey, 42u);
    EXPECT_EQ(self.dwExperience, 120u);
    EXPECT_EQ(self.wFaceID, 7);
    EXPECT_EQ(self.wStatus, 0x0004) << "the game-master bit needs MasterApp";
    EXPECT_EQ(self.cbMemberOrder, 2);
    EXPECT_EQ(self.wLevel, 3);
    EXPECT_EQ(self.wSignInDays, 6);
    EXPECT_EQ(self.wReplyWord, 9);
    EXPECT_STREQ(self.szAccounts, "demo1");
    EXPECT_STREQ(self.szNickName, "演示一号");
    EXPECT_STREQ(self.szPassToken, "0123456789abcdef0123456789abcdef");
    EXPECT_STREQ(self.szText15, "trailing");
    EXPECT_EQ(std::string(self.szText16), std::string(31, 'x'));
    EXPECT_STREQ(self.szText17, "");
    EXPECT_STREQ(self.szPassword, "e14fcd72fc01736928c70c08a0328de5");
    // The account signed in now chooses the folder the options are read from and saved to.
    EXPECT_EQ(GetGlobalOption().GetSignedInAccount(), "demo1") << "the user's own folder from now on";
    EXPECT_STREQ(GetPlatformServerAddress(), "192.168.1.9");
    EXPECT_EQ(GetRoomLimit(), 3);
    EXPECT_FALSE(plaza->IsLogonPending());
    EXPECT_EQ(Shown(), (std::vector<std::string>{"BINDMAC_STATE_CHANGE|true|false|false|true",
                                                 "SELECT_LOGIN_SERVER|10.0.0.1", "LOGON_SUCCESS|0"}));
    EXPECT_EQ(frame.Calls(), (std::vector<std::string>{"SetPropertyServerAddress 127.0.0.1,lobby.example",
                                                     "SaveSuccessLogonServer"}));
    // The platform address is process-wide, so it is put back for the tests that follow.
    SetPlatformServerAddress("127.0.0.1");
}

TEST_F(PlazaWndTest, SizeRulesOfTheReplies)
{
    struct Case {
        const char* name;
        std::uint16_t main, sub;
        Bytes body;
        bool handled;  // something happened (an event, a close)
    };
    Bytes error = ErrorBody(3, "密码错误");
    // One byte short of and one past 140, the refusal's only accepted size.
    Bytes shortError(error.begin(), error.end() - 1);
    Bytes longError = error;
    longError.push_back(0);
    Bytes success = SuccessBody();
    const Case cases[] = {
        {"71/100 of 79 bytes", 71, 100, Bytes(success.begin(), success.begin() + 79), false},
        {"71/100 of 80 bytes", 71, 100, Bytes(success.begin(), success.begin() + 80), true},
        {"71/101 of 139 bytes", 71, 101, shortError, false},
        {"71/101 of 141 bytes", 71, 101, longError, false},
        {"71/101 of 140 bytes", 71, 101, error, true},
        {"71/105 of 131 bytes", 71, 105, Bytes(131, 0), false},
        {"71/104 of 39 bytes", 71, 104, Bytes(39, 1), false},
        {"3/100 of 1 byte", 3, 100, Bytes{1}, false},
        {"3/100 allowing the version", 3, 100, Bytes{1, 1}, false},
        {"71/199 unknown", 71, 199, Bytes(200, 0), false},
        {"9/1 unknown main", 9, 1, Bytes(4, 0), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts its own attempt, so closes and events from the previous case don't
        // count.
        Begin();
        Reply(c.main, c.sub, c.body);
        EXPECT_EQ(!Events().empty() || socket.closes > 0, c.handled);
    }
    // A one-byte 3/100 is reported as not handled.
    EXPECT_FALSE(Reply(3, 100, Bytes{1}));
}

TEST_F(PlazaWndTest, RefusedLogons)
{
    struct Case {
        const char* name;
        Bytes body;
        bool guest;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {"wrong password", ErrorBody(3, "密码错误"), false,
         {"SHOW_LOGIN_IN|true", "SHOW_ERROR_STR|30|密码错误"}},
        {"code 0 only returns to the page", ErrorBody(0, "ignored"), false, {"SHOW_LOGIN_IN|true"}},
        {"code 6: the machine prompt, cut", ErrorBody(6, "一二三四五六七八九十", 0x0108), false,
         {"SHOW_LOGIN_IN|true", "SHOW_IPPROMPT|77|true|5|一二三四五六|true"}},
        {"code 6 without flags", ErrorBody(6, "abcdefghijklmnop"), false,
         {"SHOW_LOGIN_IN|true", "SHOW_IPPROMPT|77|false|5|abcdefghijklmnop|false"}},
        {"code 2 of a guest: a new guest account", ErrorBody(2, "没有帐号"), true,
         {"SHOW_LOGIN_IN|true", "SHOW_ERROR_STR|30|没有帐号"}},
    };
    frame.AddServers(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The manager singleton is reset between cases, then pointed back at this window with the
        // case's guest flag.
        CLogonManager::GetInstance().Reset();
        CLogonManager::GetInstance().SetLogonWindow(plaza.get());
        CLogonManager::GetInstance().SetGuestLogon(c.guest);
        Begin();
        Reply(71, 101, c.body);
        EXPECT_EQ(Shown(), c.shown);
        // Every refusal closes the connection.
        EXPECT_GE(socket.closes, 1);
        // A guest with code 2 gets a registration of a new account whose name starts with "GU".
        if (c.guest) {
            EXPECT_TRUE(CLogonManager::GetInstance().IsRegister());
            EXPECT_EQ(std::string(CLogonManager::GetInstance().GetAccount()).substr(0, 2), "GU");
        }
    }
}

TEST_F(PlazaWndTest, LogonFinishConnectsTheLobbyAndAsksForACustomFace)
{
    Begin();
    // A success reply whose face id marks a picture of the user's own.
    Reply(71, 100, SuccessBody(SelfUserRecord::kCustomFace, 0x0002));
    Events();
    frame.calls.clear();
    socket.closes = 0;
    Reply(71, 102, {});
    EXPECT_TRUE(plaza->IsUserLoggedOn());
    EXPECT_EQ(Shown(), (std::vector<std::string>{"UPDATE_MEMBER_ORDER|2", "USER_FACE_ID_CHANGE|-1", "USER_SIGNIN_DAYS|6",
                                                 "SHOW_ERROR_STR|10|该账号属于游客账号，银行功能不能使用!"}));
    EXPECT_EQ(frame.Calls(), (std::vector<std::string>{"UpdateUserInfo", "ConnectPropertyServer"}));
    // The face is asked for on the same connection.
    EXPECT_EQ(socket.closes, 0);
    ASSERT_EQ(socket.sent.size(), 1u);
    EXPECT_EQ(socket.sent[0].sub, 4);
    // The request is the user id 10001 (0x2711) and the face key 42, each as a little-endian U32.
    EXPECT_EQ(socket.sent[0].data, (Bytes{0x11, 0x27, 0, 0, 42, 0, 0, 0}));

    // The picture: its size must lie within the data received.
    struct Case {
        std::uint16_t imageSize, length;
        std::size_t extra;
    };
    // A size larger than the data received, data one byte longer than its length, and an exact
    // fit.
    for (const Case& c : {Case{20, 10, 0}, Case{10, 10, 1}, Case{10, 10, 0}}) {
        CRecordWriter face;
        face.U32(10001).U32(42).U16(c.imageSize).U16(c.length).Zeros(c.length + c.extra);
        socket.closes = 0;
        Reply(71, 103, face.Data());
        EXPECT_EQ(socket.closes, 1) << "closed in every case";
    }

    // A built-in face closes at once; the closed connection is then no failure.
    plaza->ShowLogonPage(false);
    Begin();
    Reply(71, 100, SuccessBody(3, 0));
    Events();
    socket.closes = 0;
    Reply(71, 102, {});
    EXPECT_EQ(socket.closes, 1);
    Events();
    // The first argument true marks a close by the other side, the same kind that is shown as busy
    // before the list; after the list has ended it shows nothing.
    plaza->OnSocketClose(&socket, true);
    EXPECT_TRUE(Shown().empty());

    // With AutoConnect the frame walks into the rooms once the list is in.
    GetFrameSettings().m_nAutoConnect = 1;
    Begin();
    Reply(71, 100, SuccessBody(3, 0));
    frame.calls.clear();
    Reply(71, 102, {});
    EXPECT_EQ(frame.Calls(), (std::vector<std::string>{"UpdateUserInfo", "ConnectPropertyServer", "StartAutoConnect"}));
}

TEST_F(PlazaWndTest, AFaceKeptOnDiskIsShownWithoutAskingTheServerAgain)
{
    testsupport::TempFolder folder;
    CCustomFaceStore::GetInstance().SetFolder(folder.Path());
    // Faces are kept on disk in the temporary folder, in a file named after the user id.
    SetCustomFaceStore(&GetDiskCustomFaceStore());
    auto logOn = [&] {
        Begin();
        Reply(71, 100, SuccessBody(SelfUserRecord::kCustomFace, 0));
        socket.sent.clear();
        socket.closes = 0;
        Reply(71, 102, {});
    };

    // The first time the picture is asked for and kept under its face key.
    logOn();
    ASSERT_EQ(socket.sent.size(), 1u);
    EXPECT_EQ(socket.sent[0].sub, 4);
    CRecordWriter face;
    // A picture of six bytes, with both its size and its length set to 6.
    face.U32(10001).U32(42).U16(6).U16(6).Bytes("\x89PNG!!", 6);
    Reply(71, 103, face.Data());
    EXPECT_TRUE(folder.Exists("CustomFace/10001.DAT"));

    // The next log-on finds it and closes at once.
    plaza->ShowLogonPage(false);
    logOn();
    EXPECT_TRUE(socket.sent.empty());
    EXPECT_EQ(socket.closes, 1);

    // A damaged file counts as no picture: asked for again.
    folder.Write("CustomFace/10001.DAT", "ECAF");
    plaza->ShowLogonPage(false);
    logOn();
    EXPECT_EQ(socket.sent.size(), 1u);

    // The store and its folder are process-wide, so both are put back.
    SetCustomFaceStore(nullptr);
    CCustomFaceStore::GetInstance().SetFolder("");
}

TEST_F(PlazaWndTest, AConnectionClosedByTheServerBeforeTheListIsBusy)
{
    Begin();
    // A close by the server before the list is shown as a busy server.
    plaza->OnSocketClose(&socket, true);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"SHOW_ERROR_STR|10|服务器繁忙，请选择其他服务器登录！", "SHOW_LOGIN_IN|true"}));
    Begin();
    socket.closeReason = SOCKET_CLOSED_BY_FAULT;
    // A close on the client's own fault only returns to the log-on page.
    plaza->OnSocketClose(&socket, false);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"SHOW_LOGIN_IN|true"}));
}

TEST_F(PlazaWndTest, RegistrationResults)
{
    CRecordWriter taken;
    // Code, a value, a 32-byte account and a 128-byte message make 168 bytes. shortRefusal stops
    // after the account at 40 bytes, just past the 39 the size rules refuse.
    taken.U32(5).U32(0).Text("GU123456", 32).Text("已存在", 128);
    CRecordWriter shortRefusal;
    shortRefusal.U32(8).U32(0).Text("newuser", 32);
    CRecordWriter done;
    done.U32(0).U32(0).Text("newuser", 32).Text("注册成功", 128);

    // A guest account that exists already logs on at once.
    frame.AddServers(1);
    // Code 5 for a guest's registration means the account exists, so the window logs on with the
    // account from the reply.
    CreateGuestAccount(true, [] { return 1; });
    Connected();
    socket.connects.clear();
    Events();
    Reply(71, 104, taken.Data());
    EXPECT_TRUE(CLogonManager::GetInstance().IsGuestLogon());
    EXPECT_FALSE(CLogonManager::GetInstance().IsRegister());
    EXPECT_STREQ(CLogonManager::GetInstance().GetAccount(), "GU123456");

    // Another refusal returns to the registration page with its message, or its code.
    std::array<std::uint8_t, 264> body{};
    // Each submission of the form is an attempt of its own.
    auto submit = [&] {
        CLogonManager::GetInstance().StartRegister(false, body);
        Connected();
        Events();
    };
    submit();
    Reply(71, 104, taken.Data());
    EXPECT_EQ(Shown(), (std::vector<std::string>{"SHOW_REGISTER|true", "SHOW_ERROR_STR|30|已存在"}));
    submit();
    Reply(71, 104, shortRefusal.Data());
    // A refusal that carries no message is shown by its code.
    EXPECT_EQ(Shown(), (std::vector<std::string>{"SHOW_REGISTER|true", "SHOW_ERROR_ID_MESSAGE|8"}));

    // Done: the log-on goes out on the same connection.
    submit();
    socket.sent.clear();
    socket.closes = 0;
    Reply(71, 104, done.Data());
    EXPECT_FALSE(CLogonManager::GetInstance().IsRegister());
    EXPECT_FALSE(CLogonManager::GetInstance().GetShowRegisterPage());
    // Code 0: the log-on request is sent at once on the open connection, which stays open.
    ASSERT_EQ(socket.sent.size(), 1u);
    EXPECT_EQ(socket.sent[0].sub, 1);
    EXPECT_EQ(socket.closes, 0);
}

TEST_F(PlazaWndTest, PasswordRecoveryResults)
{
    frame.AddServers(1);
    // Set ahead of time, because the success message quotes the new password.
    CLogonManager::GetInstance().SetNewPassword("k3m9aa");
    std::array<std::uint8_t, 158> record{};
    auto ask = [&] {
        CLogonManager::GetInstance().StartFindPassword(record);
        Connected();
        Events();
    };
    ask();
    CRecordWriter refused;
    refused.U32(1).Text("答案不对", 128);
    Reply(71, 105, refused.Data());
    // A refusal ends the recovery; its text is shown on the log-on page.
    EXPECT_FALSE(CLogonManager::GetInstance().IsFindPassword());
    EXPECT_EQ(Shown(), (std::vector<std::string>{"SHOW_LOGIN_IN|true", "SHOW_ERROR_STR|10|答案不对"}));
    CRecordWriter accepted;
    accepted.U32(0).Text("", 128);
    ask();
    Reply(71, 105, accepted.Data());
    EXPECT_EQ(Shown(), (std::vector<std::string>{
                           "SHOW_LOGIN_IN|true",
                           "SHOW_ERROR_STR|0|密码取回成功，您帐号的当前密码被重置为k3m9aa，请登入后立即修改！"}));
}

TEST_F(PlazaWndTest, AnOutOfDateLobbyIsToldAndForgetsTheUser)
{
    Begin();
    GetSelfUserRecord().dwUserID = 5;
    // The version flag byte 0 allows no other version: the user is forgotten, the connection
    // closed, and an error with code 0 shown first.
    EXPECT_TRUE(Reply(3, 100, Bytes{1, 0}));
    EXPECT_EQ(GetSelfUserRecord().dwUserID, 0u);
    EXPECT_EQ(socket.closes, 1);
    const auto shown = Shown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].rfind("SHOW_ERROR_STR|0|", 0), 0u);
}

// The connect guard belongs to one attempt: once the attempt has ended (every server failed,
// or the user cancelled), the guard is stopped, and a late one changes nothing.
TEST_F(PlazaWndTest, AGuardThatOutlivesItsAttemptDoesNothing)
{
    frame.AddServers(2);
    plaza->StartLogon();
    // Two servers make six server and port pairs, so five failures leave only the last.
    for (int i = 0; i < 5; ++i)
        Fail();
    Events();
    Fail("服务器拒绝了连接");
    EXPECT_EQ(Shown(), (std::vector<std::string>{"SHOW_ERROR_STR|10|服务器拒绝了连接", "SHOW_LOGIN_IN|true"}));
    EXPECT_EQ(frame.Guard().back(), false) << "stopped with the last failure";
    TakeConnects();
    // The guard fires after the attempt ended: no connect, and no second error.
    plaza->OnLogonConnectTimeout();
    EXPECT_TRUE(TakeConnects().empty());
    EXPECT_TRUE(Shown().empty()) << "the error is told once";

    // Cancelled while connecting: no server is tried behind the user's back.
    frame.calls.clear();
    plaza->StartLogon();
    ASSERT_EQ(TakeConnects().size(), 1u);
    // Cancel while the connect is pending: the guard is stopped right after it was started.
    plaza->WindowProc(WM_COMMAND, CPlazaWnd::kCommandCancel, 0);
    EXPECT_EQ(frame.Guard(), (std::vector<bool>{true, false}));
    EXPECT_FALSE(plaza->IsLogonPending());
    plaza->OnLogonConnectTimeout();
    EXPECT_TRUE(TakeConnects().empty());
    EXPECT_TRUE(socket.sent.empty());
}

// A password recovery whose connection failed is over: the registration that follows
// sends a registration.
TEST_F(PlazaWndTest, ARecoveryThatFailedLeavesTheNextRegistrationItsOwn)
{
    frame.AddServers(1);
    std::array<std::uint8_t, 158> record{};
    CLogonManager::GetInstance().StartFindPassword(record);
    // All three ports of the only server fail, which ends the recovery attempt.
    for (int i = 0; i < 3; ++i)
        Fail();
    EXPECT_FALSE(plaza->IsLogonPending());

    RegisterFormInput form;
    form.account = "newplayer";
    form.nickname = "新玩家";
    form.password = "secret7";
    // The accepted form starts the attempt; the connect then sends sub 3, not the failed
    // recovery's sub 5.
    ASSERT_TRUE(CheckRegisterForm(form));
    Connected();
    ASSERT_EQ(socket.sent.size(), 1u);
    EXPECT_EQ(socket.sent[0].sub, 3);
}

// Each log-on fills the signed-in user record from nothing: fields the next account's reply
// does not carry are empty, not the last account's.
TEST_F(PlazaWndTest, EachLogonStartsFromAnEmptyRecord)
{
    Bytes first = SuccessBody();
    CRecordWriter extra;
    // Fields 25 and 24, which SuccessBody lacks, are appended to the first reply only.
    extra.AddTextField(25, "0123456789abcdef0123456789abcdef", 8192);
    extra.AddTextField(24, "代理甲", 8192);
    first.insert(first.end(), extra.Data().begin(), extra.Data().end());
    Begin();
    ASSERT_TRUE(Reply(71, 100, first));
    GetSelfUserRecord().dwMasterRight = 7;  // a room log-on set it
    ASSERT_STREQ(GetSelfUserRecord().szBankPassword, "0123456789abcdef0123456789abcdef");

    // The second success reply on the same window must clear every field it doesn't carry.
    plaza->ShowLogonPage(false);
    ASSERT_TRUE(Reply(71, 100, SuccessBody()));
    const SelfUserRecord& self = GetSelfUserRecord();
    EXPECT_STREQ(self.szBankPassword, "");
    EXPECT_STREQ(self.szAgent, "");
    EXPECT_EQ(self.dwMasterRight, 0u);
    EXPECT_STREQ(self.szNickName, "演示一号");
}

TEST_F(PlazaWndTest, AListEndWithoutAValidLogonReplyEndsTheAttemptWithTheCardBack)
{
    ASSERT_EQ(kLogonRecord.size(), 80u);
    struct Case {
        const char* name;
        std::vector<Bytes> logonReplies;  // 71/100 bodies before the list
    };
    // A 79-byte record, an empty one and none at all must all end the same way at the list's end.
    const Case cases[] = {
        {"a 71/100 one byte short", {Bytes(kLogonRecord.begin(), kLogonRecord.end() - 1)}},
        {"an empty 71/100", {Bytes{}}},
        {"no 71/100 at all", {}},
    };
    frame.AddServers(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plaza->StartLogon();
        Connected();
        Events();
        frame.calls.clear();
        socket.closes = 0;
        for (const Bytes& body : c.logonReplies)
            Reply(71, 100, body);
        // One game type arrives before the list's end, so the failure comes from the missing
        // record alone.
        Reply(72, 100, TypeListBody());
        Reply(71, 102, {});
        EXPECT_FALSE(plaza->IsUserLoggedOn());
        EXPECT_FALSE(plaza->IsLogonPending());
        EXPECT_GE(socket.closes, 1);
        EXPECT_EQ(Shown(), (std::vector<std::string>{
                               "SHOW_LOGIN_IN|true", "SHOW_ERROR_STR|10|登录失败，服务器返回的用户信息不完整，请重新登录！"}));
        EXPECT_TRUE(frame.Calls().empty()) << "no lobby connection for nobody";
    }

    // The next attempt with the whole record logs on.
    plaza->StartLogon();
    Connected();
    Events();
    // The full 80-byte record, the smallest size taken.
    Reply(71, 100, kLogonRecord);
    EXPECT_EQ(GetSelfUserRecord().dwUserID, 10001u);
    EXPECT_EQ(GetSelfUserRecord().dwGameID, 800001u);
    Reply(72, 100, TypeListBody());
    frame.calls.clear();
    Reply(71, 102, {});
    EXPECT_TRUE(plaza->IsUserLoggedOn());
    EXPECT_EQ(frame.Calls(), (std::vector<std::string>{"UpdateUserInfo", "ConnectPropertyServer"}));
}

TEST_F(PlazaWndTest, CancelEndsTheAttemptAtEveryStageUntilTheLogOnCompletes)
{
    frame.AddServers(2);
    struct Case {
        const char* name;
        bool connected, accepted;
    };
    for (const Case& c : {Case{"connecting", false, false}, Case{"awaiting the reply", true, false},
                          Case{"loading the list", true, true}}) {
        SCOPED_TRACE(c.name);
        draws = {0, 0};
        plaza->StartLogon();
        if (c.connected)
            Connected();
        if (c.accepted)
            Reply(71, 100, kLogonRecord);
        Events();
        // frame.calls is cleared after the start, so any guard call seen below is made by the
        // Cancel.
        frame.calls.clear();
        socket.closes = 0;
        plaza->WindowProc(WM_COMMAND, CPlazaWnd::kCommandCancel, 0);
        EXPECT_GE(socket.closes, 1);
        EXPECT_FALSE(plaza->IsLogonPending());
        EXPECT_FALSE(plaza->IsUserLoggedOn());
        EXPECT_EQ(GetSelfUserRecord().dwUserID, 0u) << "nobody stays signed in";
        const std::vector<std::string> events = Events();
        EXPECT_NE(std::find(events.begin(), events.end(), "STOP_STATUS_PROGRESS"), events.end());
        EXPECT_NE(std::find(events.begin(), events.end(), "SHOW_LOGIN_IN|true"), events.end());
        // Connecting already stopped the guard, so after the clear nothing is left; while still
        // connecting, the Cancel's stop is the only call.
        if (c.connected)
            EXPECT_TRUE(frame.Guard().empty());
        else
            EXPECT_EQ(frame.Guard(), std::vector<bool>{false}) << "the guard ends with the attempt";
        // A guard that fires afterwards does nothing.
        const std::size_t connects = TakeConnects().size();
        plaza->OnLogonConnectTimeout();
        EXPECT_TRUE(TakeConnects().empty());
        // A connect was made earlier, so the empty list after the timeout shows the guard did
        // nothing.
        EXPECT_GT(connects, 0u);
    }

    // After a Cancel the next log-on goes through.
    plaza->StartLogon();
    Connected();
    Reply(71, 100, kLogonRecord);
    Reply(71, 102, {});
    EXPECT_TRUE(plaza->IsUserLoggedOn());

    // A Cancel that comes once the log-on completed changes nothing.
    socket.closes = 0;
    Events();
    plaza->WindowProc(WM_COMMAND, CPlazaWnd::kCommandCancel, 0);
    EXPECT_TRUE(plaza->IsUserLoggedOn());
    EXPECT_TRUE(Events().empty());
    EXPECT_EQ(socket.closes, 0);
}

// The server closes the connection after its log-on reply, before the list's end: the
// attempt ends with nobody signed in, and the next log-on goes through.
TEST_F(PlazaWndTest, AConnectionLostWhileTheListLoadsLeavesNobodySignedIn)
{
    frame.AddServers(1);
    plaza->StartLogon();
    Connected();
    Reply(71, 100, kLogonRecord);
    ASSERT_NE(GetSelfUserRecord().dwUserID, 0u);
    // Closed by the server after the record and before the list's end.
    plaza->OnSocketClose(&socket, true);
    EXPECT_EQ(GetSelfUserRecord().dwUserID, 0u);
    EXPECT_FALSE(plaza->IsLogonPending());

    plaza->StartLogon();
    Connected();
    Reply(71, 100, kLogonRecord);
    Reply(71, 102, {});
    EXPECT_TRUE(plaza->IsUserLoggedOn());
    EXPECT_NE(GetSelfUserRecord().dwUserID, 0u);
}

TEST_F(PlazaWndTest, TheLogOnProgressOffersACancel)
{
    frame.AddServers(1);
    plaza->StartLogon();
    const std::vector<std::string> events = Events();
    ASSERT_FALSE(events.empty());
    // The first event of an attempt is its progress text, with its last value true.
    EXPECT_EQ(events.front(), "START_STATUS_PROGRESS|正在连接服务器，请耐心等候1分钟...|0|true");
}
