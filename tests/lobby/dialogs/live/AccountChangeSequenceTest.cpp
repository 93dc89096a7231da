// Account changes whose answers carry nothing but a result, over the lobby connection as the
// main frame wires it (the connection, the lobby service, the client-socket component) to a
// lobby server the test plays with literal answers: each answer goes to the change it
// answers, in the order sent, and the digest the lobby keeps is the one its next lobby
// log-on (27/2) sends. The sequences are those where an earlier step decided a later answer:
// two changes in flight, the lobby's own close at a refused version before a new sign-in,
// the user centre closed before its answer and opened again, a failed send before another
// change.
#include "lobby/AccountChanges.h"
#include "lobby/SelfUserRecord.h"
#include "lobby/dialogs/DlgUserCenter.h"
#include "lobby/service/LobbyService.h"
#include "platform/brannic/MD5Encrypt.h"
#include "shell/LobbyServerConnection.h"
#include "tests/lobby/EventFixture.h"
#include "tests/lobby/dialogs/DialogFixture.h"
#include "tests/support/LobbyTimerWindow.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/RoomHostStandIn.h"
#include "tests/support/TestPeer.h"
#include "tests/support/WireLayout.h"

#include <functional>
#include <memory>

namespace {

using namespace dialogtest;
using Lines = std::vector<std::string>;
using Wire = std::vector<std::uint8_t>;

std::string Digest(const char* password)
{
    char digest[CMD5Encrypt::kResultSize];
    CMD5Encrypt::EncryptData(password, digest);
    return digest;
}

// The answers (23/11, 23/13, 25/15, 25/17): +0 u32 result, 0 when the server took the change.
const Wire kTaken = {0x00, 0x00, 0x00, 0x00};
const Wire kRefused = {0x01, 0x00, 0x00, 0x00};
// 27/104: +0 u8, +1 u8 0: this version of the lobby is refused.
const Wire kVersionRefused = {0x00, 0x00};

// What the connection tells the frame: the user's texts, written down.
class Host final : public ILobbyConnectionHost {
public:
    Lines told;
    void OnLobbyState(int, int) override {}
    void ShowErrorText(const char* text) override { told.emplace_back(text); }
    void ShowMessageText(const char* text) override { told.emplace_back(text); }
};

// Hears the replies of one main command after the service, as a dialog does.
class ReplyCount final : public IClientSocketSink {
public:
    int count = 0;
    bool IsValid() override { return true; }
    bool Release() override { return false; }
    void* QueryInterface(const GUID*, std::uint32_t) override { return nullptr; }
    bool OnSocketConnect(int, const char*, IClientSocket*) override { return true; }
    bool OnSocketRead(CMD_Command, void*, std::uint16_t, IClientSocket*) override
    {
        ++count;
        return true;
    }
    bool OnSocketClose(IClientSocket*, bool) override { return true; }
};

class AccountChangeSequenceTest : public EventFixture {
protected:
    void SetUp() override
    {
        EventFixture::SetUp();
        Record({"SHOW_ERROR_STR", "BANK_PASS_CHANGE", "SAVE_IDPASS_RESULT"});
        testsupport::EnsureQtApplication();
        SignIn();
        ASSERT_TRUE(socket.CreateInstance()) << socket.GetErrorText();
        ASSERT_TRUE(window.Create());
        CLobbyServerConnection::Parts parts;
        parts.timerWindow = window.GetSafeHwnd();
        parts.socket = socket.GetInterface();
        parts.service = &service;
        parts.host = &host;
        parts.clock = &env.clock;
        parts.random = [] { return 0u; };
        parts.portBase = peer.Port();
        parts.portCount = 1;
        // As the main frame puts them together.
        connection = std::make_unique<CLobbyServerConnection>(parts);
        window.connection = connection.get();
        service.SetClientSocket(parts.socket);
        SetLobbyConnection(connection.get(), nullptr);
        connection->AddSocketSink(&bankReplies, 23);
        connection->AddSocketSink(&userReplies, 25);
        connection->AddResolvedAddress(TestSupport::CTestPeer::Address());
        ASSERT_EQ(Connect(), DigestField("123456"));
    }
    void TearDown() override
    {
        centre.reset();
        if (connection != nullptr) {
            connection->Shutdown();
            SetLobbyConnection(nullptr, nullptr);
        }
        window.connection = nullptr;
        window.DestroyWindow();
        connection.reset();
        socket.CloseInstance();
        EventFixture::TearDown();
    }

    // The demo user as a log-on leaves it: log-on password 123456, bank password 654321.
    static void SignIn()
    {
        SignInDemoUser();
        SelfUserRecord& user = GetSelfUserRecord();
        CopyWireText(user.szPassword, Digest("123456").c_str(), 32);
        CopyWireText(user.szBankPassword, Digest("654321").c_str(), 32);
    }

    static bool Pump(const std::function<bool()>& done) { return testsupport::RunNestedLoopUntil(done, 10000); }

    std::size_t Count(std::uint16_t main, std::uint16_t sub) const
    {
        std::size_t count = 0;
        for (const TestSupport::PeerMessage& message : peer.Messages())
            count += message.main == main && message.sub == sub ? 1 : 0;
        return count;
    }
    // Waits until the server got one more request of that main and sub than `before`.
    bool Received(std::uint16_t main, std::uint16_t sub, std::size_t before)
    {
        return Pump([&] { return Count(main, sub) > before; });
    }
    // The connection comes up and the lobby logs on: the log-on digest its 27/2 sends
    // (+16, 42 bytes), after checking the user id at +8.
    Wire Connect()
    {
        const std::size_t before = Count(27, 2);
        connection->ConnectPropertyServer();
        if (!Received(27, 2, before))
            return {};
        const Wire logon = peer.Messages().back().data;
        if (logon.size() < 58) {
            ADD_FAILURE() << "a 27/2 of " << logon.size() << " bytes";
            return {};
        }
        EXPECT_EQ(Wire(logon.begin() + 8, logon.begin() + 12),
                  testsupport::WireLayout(4).U32(0, GetSelfUserRecord().dwUserID).bytes);
        return Wire(logon.begin() + 16, logon.begin() + 58);
    }
    // The digest of a password in a 42-byte field.
    static Wire DigestField(const char* password) { return testsupport::WireLayout(42).Text(0, Digest(password)).bytes; }
    // The server ends the connection; the lobby connects again: the digest of its 27/2.
    Wire Reconnect()
    {
        peer.CloseClient();
        EXPECT_TRUE(Pump([&] { return !connection->IsConnected(); }));
        return Connect();
    }
    // The server answers; the service and the dialogs have read it when this returns.
    void Answer(std::uint16_t main, std::uint16_t sub, const Wire& bytes)
    {
        ReplyCount& watch = main == 23 ? bankReplies : userReplies;
        const int before = watch.count;
        peer.Send(main, sub, bytes);
        ASSERT_TRUE(Pump([&] { return watch.count > before; }));
    }

    // The user centre, opened on its password page.
    void OpenUserCentre()
    {
        centre = std::make_unique<CDlgUserCenter>(env.clock);
        ASSERT_TRUE(centre->Create());
        centre->Attach(connection.get());
        centre->ShowWindow(Kavrel::SW_SHOW);
        centre->TabCtrl()->setCurrentIndex(CDlgUserCenter::kPagePassword);
    }
    // The same user centre, closed before, opened again on its password page.
    void ReopenUserCentre()
    {
        centre->Attach(connection.get());
        centre->ShowWindow(Kavrel::SW_SHOW);
        centre->TabCtrl()->setCurrentIndex(CDlgUserCenter::kPagePassword);
    }
    // The user types the passwords into the user centre and presses "修改密码".
    void UserCentreAsks(const char* current, const char* fresh)
    {
        centre->SetDlgItemText(CDlgUserCenter::kCurrentPassword, current);
        centre->SetDlgItemText(CDlgUserCenter::kNewPassword, fresh);
        centre->SetDlgItemText(CDlgUserCenter::kConfirmPassword, fresh);
        centre->SendCommand(IDOK);
    }
    bool UserCentreCanAsk() const { return centre->GetDlgItem(IDOK)->isEnabled(); }
    // The scripts' "ChangeLogonPassword", a second after the last request.
    bool ScriptsAsk(const char* current, const char* fresh)
    {
        env.clock.Advance(1000);
        return service.ChangeLogonPassword(current, fresh);
    }
    // The 25/14 the server got last: +0 u32 user id, +4 the current digest (42), +46 the new.
    static Wire LogonPasswordRequest(const char* current, const char* fresh)
    {
        return testsupport::WireLayout(88)
            .U32(0, kUserID)
            .Text(4, Digest(current))
            .Text(46, Digest(fresh))
            .bytes;
    }
    Wire LastRequest() const { return peer.Messages().back().data; }

    static std::string KeptDigest() { return GetSelfUserRecord().szPassword; }

    DialogEnvironment env;
    TestSupport::CTestPeer peer;
    Host host;
    CSocketComponentHelper socket;
    CRoomHostStandIn rooms;
    CLobbyService service{[this] {
        CLobbyService::Environment environment;
        environment.roomHost = &rooms;
        environment.clock = &env.clock;
        environment.machineId = [] { return std::string("0a1b2c3d4e5f"); };
        environment.rememberPassword = [this](std::uint32_t userId, const std::string& password) {
            env.remembered.push_back(std::to_string(userId) + "|" + password);
        };
        return environment;
    }()};
    testsupport::LobbyTimerWindow window;
    std::unique_ptr<CLobbyServerConnection> connection;
    ReplyCount bankReplies, userReplies;
    std::unique_ptr<CDlgUserCenter> centre;
};

TEST_F(AccountChangeSequenceTest, TwoChangesInFlightAreAnsweredInTheOrderSent)
{
    // 123456 -> bbbbbb, then 123456 -> cccccc before the first answer; the server takes the
    // first and refuses the second (its old password is no longer right there).
    struct Case {
        const char* askers;
        bool centreFirst, centreSecond;
    } cases[] = {
        {"scripts, scripts", false, false},
        {"user centre, scripts", true, false},
        {"scripts, user centre", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.askers);
        SignIn();
        OpenUserCentre();
        const std::size_t sent = Count(25, 14);
        if (c.centreFirst)
            UserCentreAsks("123456", "bbbbbb");
        else
            ASSERT_TRUE(ScriptsAsk("123456", "bbbbbb"));
        ASSERT_TRUE(Received(25, 14, sent));
        EXPECT_EQ(LastRequest(), LogonPasswordRequest("123456", "bbbbbb"));
        if (c.centreSecond)
            UserCentreAsks("123456", "cccccc");
        else
            ASSERT_TRUE(ScriptsAsk("123456", "cccccc"));
        ASSERT_TRUE(Received(25, 14, sent + 1));
        EXPECT_EQ(LastRequest(), LogonPasswordRequest("123456", "cccccc"));
        EXPECT_EQ(GetAccountChanges().Count(), 2u);

        Answer(25, 15, kTaken);
        EXPECT_EQ(KeptDigest(), Digest("bbbbbb"));
        Answer(25, 15, kRefused);
        EXPECT_EQ(KeptDigest(), Digest("bbbbbb"));
        // The scripts' refused change sends their form back to the password ("password"); the
        // user centre tells its own.
        const std::string refused = c.centreSecond ? "SHOW_ERROR_STR|10|密码修改失败，请确认旧密码是否正确！"
                                                   : "SHOW_ERROR_STR|10|密码修改失败，请确认旧密码是否正确！|password";
        EXPECT_EQ(Events(), (Lines{"SHOW_ERROR_STR|10|密码修改成功！", refused}));
        EXPECT_EQ(env.remembered, Lines{std::to_string(kUserID) + "|bbbbbb"}) << "only the change taken is remembered";
        env.remembered.clear();
        EXPECT_EQ(GetAccountChanges().Count(), 0u);
        EXPECT_TRUE(UserCentreCanAsk());
        EXPECT_EQ(Reconnect(), DigestField("bbbbbb"));
        centre.reset();
    }
}

TEST_F(AccountChangeSequenceTest, ARefusedVersionEndsTheConnectionAndWhatWasAskedOnIt)
{
    // Each change the scripts ask for, then 27/104, a new sign-in and the answer that the
    // change would have had: it answers nothing.
    struct Case {
        const char* name;
        std::function<bool(CLobbyService&)> ask;
        std::uint16_t main, request, answer;
    } cases[] = {
        {"bank password", [](CLobbyService& s) { return s.ChangeBankPass("654321", "bbbbbb"); }, 23, 4, 11},
        {"log-on password", [](CLobbyService& s) { return s.ChangeLogonPassword("123456", "bbbbbb"); }, 25, 14, 15},
        {"identity", [](CLobbyService& s) { return s.SavePassAndID("330106199001011234", "bbbbbb", "张三"); }, 23, 9, 13},
        {"protection", [](CLobbyService& s) { return s.ChangePasswordProtectInfo("123456", "问题", "答案"); }, 25, 16, 17},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        env.clock.Advance(2000);
        const std::size_t sent = Count(c.main, c.request);
        ASSERT_TRUE(c.ask(service));
        ASSERT_TRUE(Received(c.main, c.request, sent));

        peer.Send(27, 104, kVersionRefused);
        ASSERT_TRUE(Pump([&] { return !connection->IsConnected(); }));
        EXPECT_EQ(GetAccountChanges().Count(), 0u);
        EXPECT_EQ(GetSelfUserRecord().dwUserID, 0u);
        EXPECT_EQ(env.frame.calls, (Lines{"TakeLobbyOffLine 2", "EndSignIn"}));
        env.frame.calls.clear();
        EXPECT_EQ(Events(), Lines{"SHOW_ERROR_STR|0|游戏大厅版本过旧，请安装新版本的游戏大厅后再登录！"});

        // The same account signs in again, and the lobby connects.
        SignIn();
        EXPECT_EQ(Connect(), DigestField("123456"));
        Answer(c.main, c.answer, kTaken);
        const SelfUserRecord& user = GetSelfUserRecord();
        EXPECT_EQ(KeptDigest(), Digest("123456"));
        EXPECT_STREQ(user.szBankPassword, Digest("654321").c_str());
        EXPECT_STREQ(user.szIdentity, "");
        EXPECT_STREQ(user.szProtectQuestion, "");
        EXPECT_TRUE(Events().empty());
        EXPECT_EQ(Reconnect(), DigestField("123456"));
    }
}

// The user centre closed before its answer (or destroyed): the answer still counts and is
// told once; the closed centre, opened again, asks again and is answered.
TEST_F(AccountChangeSequenceTest, TheUserCentreClosedBeforeItsAnswerIsToldItOnceAndAsksAgainWhenOpened)
{
    struct Case {
        const char* how;
        Wire answer;
        const char* kept;
        const char* told;
    } cases[] = {
        {"closed", kTaken, "bbbbbb", "SHOW_ERROR_STR|10|密码修改成功！"},
        {"closed", kRefused, "123456", "SHOW_ERROR_STR|10|密码修改失败，请确认旧密码是否正确！"},
        {"destroyed", kTaken, "bbbbbb", "SHOW_ERROR_STR|10|密码修改成功！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.how) + ", " + c.kept);
        SignIn();
        OpenUserCentre();
        const std::size_t sent = Count(25, 14);
        UserCentreAsks("123456", "bbbbbb");
        ASSERT_TRUE(Received(25, 14, sent));
        EXPECT_EQ(LastRequest(), LogonPasswordRequest("123456", "bbbbbb"));
        const bool closed = std::string(c.how) == "closed";
        if (closed)
            centre->SendCommand(CDlgUserCenter::kClose);
        else
            centre.reset();

        Answer(25, 15, c.answer);
        EXPECT_EQ(KeptDigest(), Digest(c.kept));
        EXPECT_EQ(Events(), Lines{c.told});
        EXPECT_TRUE(env.TakeBoxes().empty());
        EXPECT_EQ(GetAccountChanges().Count(), 0u);
        EXPECT_EQ(Reconnect(), DigestField(c.kept));
        if (!closed)
            continue;

        // Opened again, it asks again, and that answer is its own.
        ReopenUserCentre();
        ASSERT_TRUE(UserCentreCanAsk());
        const std::size_t again = Count(25, 14);
        UserCentreAsks(c.kept, "cccccc");
        ASSERT_TRUE(Received(25, 14, again));
        EXPECT_FALSE(UserCentreCanAsk());
        Answer(25, 15, kTaken);
        EXPECT_EQ(KeptDigest(), Digest("cccccc"));
        EXPECT_EQ(Events(), Lines{"SHOW_ERROR_STR|10|密码修改成功！"});
        EXPECT_TRUE(UserCentreCanAsk());
        EXPECT_EQ(Reconnect(), DigestField("cccccc"));
    }
}

// The user centre opened again while its change waits: "修改密码" stays off until the
// server's answer, and then works.
TEST_F(AccountChangeSequenceTest, TheUserCentreOpenedAgainWhileItsChangeWaitsWaitsForTheAnswer)
{
    OpenUserCentre();
    const std::size_t sent = Count(25, 14);
    UserCentreAsks("123456", "bbbbbb");
    ASSERT_TRUE(Received(25, 14, sent));
    centre->SendCommand(CDlgUserCenter::kClose);
    ReopenUserCentre();
    EXPECT_FALSE(UserCentreCanAsk());
    Answer(25, 15, kTaken);
    EXPECT_EQ(Events(), Lines{"SHOW_ERROR_STR|10|密码修改成功！"});
    EXPECT_TRUE(UserCentreCanAsk());
    EXPECT_EQ(KeptDigest(), Digest("bbbbbb"));
}

TEST_F(AccountChangeSequenceTest, AChangeWhoseSendFailedKeepsNothingForTheNextOne)
{
    OpenUserCentre();
    peer.CloseClient();
    ASSERT_TRUE(Pump([&] { return !connection->IsConnected(); }));

    // The user centre's change cannot go: the connection is down (an attempt starts).
    const std::size_t logons = Count(27, 2);
    UserCentreAsks("123456", "bbbbbb");
    EXPECT_EQ(GetAccountChanges().Count(), 0u);
    EXPECT_TRUE(UserCentreCanAsk());
    EXPECT_EQ(host.told, Lines{"正在连接大厅服务器，请稍后..."});

    // Connected again, the scripts change the password; its answer keeps its own digest.
    ASSERT_TRUE(Received(27, 2, logons));
    const std::size_t sent = Count(25, 14);
    ASSERT_TRUE(ScriptsAsk("123456", "cccccc"));
    ASSERT_TRUE(Received(25, 14, sent));
    EXPECT_EQ(LastRequest(), LogonPasswordRequest("123456", "cccccc"));
    Answer(25, 15, kTaken);
    EXPECT_EQ(KeptDigest(), Digest("cccccc"));
    EXPECT_EQ(Events(), Lines{"SHOW_ERROR_STR|10|密码修改成功！"});
    EXPECT_EQ(GetAccountChanges().Count(), 0u);
    EXPECT_EQ(Reconnect(), DigestField("cccccc"));
}

}  // namespace
