// "记住密码" across the roads that log an account on: the card's 登录 and 游客试玩 (which show
// the box), the registration card, the web page's log-on and its registration (which do
// not). Each sequence runs on the log-on window with the scripts' functions and the log-on
// server's literal replies: a log-on from the card with the box ticked or not, then a log-on
// by another road, then a restart; the card then shows for each account the box and the
// password as the user left them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "foundation/ClientConfig.h"
#include "foundation/Notice.h"
#include "lobby/AccountChanges.h"
#include "lobby/logon/SavedAccounts.h"
#include "lobby/logon/UsersFile.h"
#include "lobby/scriptapi/LogonAccountLuaApi.h"
#include "lobby/service/LobbyService.h"
#include "platform/brannic/XOREncrypt.h"
#include "platform/win32/AtomicFile.h"
#include "platform/win32/Registry.h"
#include "tests/lobby/LobbyServiceFixture.h"
#include "tests/lobby/logon/LogonWindowFixture.h"
#include "tests/support/RootOnly.h"
#include "tests/support/Unprivileged.h"

namespace {

// The web page's token for its account: never a password to be kept.
constexpr const char* kWebToken = "e10adc3949ba59abbe56e057f20f883e";

class RememberRoadsTest : public LogonWindowFixture {
protected:
    void SetUp() override
    {
        LogonWindowFixture::SetUp();
        RegisterLogOnAccountLuaApi(state);
        UsersFile::Load(CClientConfig::GetInstance(), "a0b1c2");
        Record({"UPDATE_HISTORY_PASS", "ADD_HISTORY_ACCOUNT"});
    }

    // --- the roads, each to the end of its log-on as user `userId`
    // The card's 登录 with its box ticked or not; `asStored`: the box as the card filled it,
    // untouched by the user.
    void Card(const std::string& account, const std::string& password, bool ticked, std::uint32_t userId,
              bool asStored = false)
    {
        Run("SetRemeberPass(" + std::string(ticked ? "true" : "false") + ", " + (asStored ? "true" : "false") +
            ") Login('" + account + "', '" + password + "')");
        Connect();
        LoggedOn(userId);
    }
    // The guest of this machine (registered first when there is none); its account.
    std::string Guest(bool ticked, std::uint32_t userId)
    {
        Run("SetRemeberPass(" + std::string(ticked ? "true" : "false") + ") RegisterGuestAccount()");
        Connect();
        const std::string account = CLogonManager::GetInstance().GetAccount();
        if (!socket.sent.empty() && socket.sent.back().sub == CLogonManager::kSubRegister)
            Registered(account);
        LoggedOn(userId, SelfUserRecord::kStatusGuest);
        return account;
    }
    void RegisterCard(const std::string& account, const std::string& password, std::uint32_t userId)
    {
        Run("RegisterAccount('" + account + "', 'nick', '" + password + "', '', '', '', true, '')");
        Connect();
        Registered(account);
        LoggedOn(userId);
    }
    void WebLogOn(const std::string& account, std::uint32_t userId)
    {
        // As the page's binding and the frame's message do.
        CLogonManager::GetInstance().SetWebLogon(account, kWebToken);
        plaza->LogonWithSavedInput();
        Connect();
        LoggedOn(userId);
    }
    void WebRegister(const std::string& account, const std::string& password, std::uint32_t userId)
    {
        auto& form = CClientConfig::GetInstance().WebRegisterForm();
        std::memset(form, 0, sizeof form);
        std::strcpy(form[0], account.c_str());
        std::strcpy(form[1], "nick");
        std::strcpy(form[3], password.c_str());
        plaza->SubmitRegistration();
        Connect();
        Registered(account);
        LoggedOn(userId);
    }

    // The lobby's 设置 changes the signed-in account's log-on password; the lobby server
    // answers 25/15 with `result` (0: taken).
    void ChangePassword(const char* old, const char* fresh, std::uint32_t result)
    {
        CAccountChanges changes;
        RecordingLobbyConnection lobby;
        CLobbyService::Environment environment;
        environment.connection = &lobby;
        environment.clock = &clock;
        environment.accountChanges = &changes;
        CLobbyService service(environment);
        clock.Advance(1000);
        ASSERT_TRUE(service.ChangeLogonPassword(old, fresh));
        std::vector<std::uint8_t> answer = testsupport::WireLayout(4).U32(0, result).bytes;
        ASSERT_TRUE(service.OnUserServiceMessage(CMD_Command{25, 15}, answer.data(),
                                                 static_cast<std::uint16_t>(answer.size()), nullptr));
    }

    // The next start of the lobby: the files are read afresh.
    void Restart()
    {
        win32::WaitForBackgroundWrites();
        CXOREncrypt::SetKey(nullptr, 0);
        CClientConfig::GetInstance() = CClientConfig();
        CClientConfig::GetInstance().Load(program.Path());
        UsersFile::Load(CClientConfig::GetInstance(), "a0b1c2");
        CLogonManager::GetInstance().Reset();
        SetRememberMode(REMEMBER_UNSET);
    }
    // What the card shows for the saved account, as the card fills it: "记住密码" and the
    // password "Users.dat" keeps for it, else those of its saved entry.
    std::string Shown(const std::string& account, std::uint32_t userId)
    {
        Run("__r, __a, __p = GetRemeberPass()");
        if (Holds("__r == true and __a == '" + account + "'"))
            return "ticked " + Global("__p");
        Events();
        Run("UpdateUserPassWord(" + std::to_string(userId) + ")");
        std::vector<std::string> events = Events();
        const std::string prefix = "UPDATE_HISTORY_PASS|";
        std::erase_if(events, [&](const std::string& event) { return event.rfind(prefix, 0) != 0; });
        if (events.size() != 1 || events[0].rfind(prefix, 0) != 0)
            return "unticked";
        const std::string password = events[0].substr(prefix.size(), events[0].find('|', prefix.size()) - prefix.size());
        return password.empty() ? "unticked" : "ticked " + password;
    }

    // The saved accounts the card's list is given when it comes back, as "account|user id".
    std::vector<std::string> Listed()
    {
        Events();
        Run("ListHistoryAccounts()");
        std::vector<std::string> listed;
        const std::string prefix = "ADD_HISTORY_ACCOUNT|";
        for (const std::string& event : Events())
            if (event.rfind(prefix, 0) == 0)
                listed.push_back(event.substr(prefix.size()));
        return listed;
    }

private:
    void Connect()
    {
        queue->PumpPending();
        ASSERT_EQ(socket.status, SOCKET_STATUS_CONNECTING);
        Connected();
    }
    void Registered(const std::string& account)
    {
        Reply(71, 104, testsupport::WireLayout(168).U32(0, 0).Text(8, account).bytes);
    }
    void LoggedOn(std::uint32_t userId, std::uint16_t status = 0)
    {
        testsupport::WireLayout layout(logonbytes::kLogonRecord.size());
        layout.bytes = logonbytes::kLogonRecord;
        layout.U32(40, userId).U16(62, status);
        Reply(71, 100, layout.bytes);
        Reply(72, 100, logonbytes::TypeListBody());
        Reply(71, 102, {});
        ASSERT_EQ(GetSelfUserRecord().dwUserID, userId);
        plaza->CloseLogonConnection();
        socket.status = SOCKET_STATUS_IDLE;
    }
};

}  // namespace

// The box ticked on the card, then the web page's log-on of the same account or of another:
// the page shows no box, so each account stays as it was stored (never the page's token as
// its password). Unticked on the card, the web page's log-on keeps it unticked.
TEST_F(RememberRoadsTest, TheWebPagesLogOnKeepsWhatEachAccountHadStored)
{
    Card("demo1", "123456", true, 10001);
    WebLogOn("demo1", 10001);
    Restart();
    EXPECT_EQ(Shown("demo1", 10001), "ticked 123456");

    WebLogOn("demo2", 10002);  // never logged on here before
    Restart();
    EXPECT_EQ(Shown("demo2", 10002), "unticked");
    EXPECT_EQ(Shown("demo1", 10001), "ticked 123456");

    Card("demo1", "123456", false, 10001);
    WebLogOn("demo1", 10001);
    Restart();
    EXPECT_EQ(Shown("demo1", 10001), "unticked");
}

// The box ticked on the card, then a registration from the registration card or from the
// web page: the new account is not remembered, the earlier one stays remembered.
TEST_F(RememberRoadsTest, ARegistrationStoresItsNewAccountUnrememberedAndKeepsTheOthers)
{
    Card("demo1", "123456", true, 10001);
    RegisterCard("newcomer", "654321", 10005);
    Restart();
    EXPECT_EQ(Shown("newcomer", 10005), "unticked");
    EXPECT_EQ(Shown("demo1", 10001), "ticked 123456");

    Card("demo1", "123456", true, 10001);
    WebRegister("webcomer", "777777", 10006);
    Restart();
    EXPECT_EQ(Shown("webcomer", 10006), "unticked");
    EXPECT_EQ(Shown("demo1", 10001), "ticked 123456");
}

// 游客试玩 is on the card: the guest is stored with the box as the card shows it, and the
// account logged on before keeps its own.
TEST_F(RememberRoadsTest, TheGuestTakesTheCardsBoxAndLeavesTheOtherAccounts)
{
    for (bool ticked : {false, true}) {
        SCOPED_TRACE(ticked ? "the box ticked" : "the box unticked");
        Card("demo1", "123456", !ticked, 10001);
        const std::string guest = Guest(ticked, 10007);
        Restart();
        EXPECT_EQ(Shown(guest, 10007), ticked ? "ticked " + std::string(CLogonManager::kGuestPassword) : "unticked");
        EXPECT_EQ(Shown("demo1", 10001), ticked ? "unticked" : "ticked 123456");
    }
}

// In one run, as the card finds the store each time it comes back: demo3 logged on with the
// box ticked, then demo2 without; the list read again offers both, demo3 with its password.
// 登录 with the box as the card filled it keeps demo3's password: ticked with it, and
// unticked too (a card that showed less than the store holds never empties a kept
// password); unticked by the user, it goes. After 清除记录 the list is empty, and the next
// log-on is offered at once.
TEST_F(RememberRoadsTest, TheListAndThePasswordsFollowTheStoreWithinOneRun)
{
    Card("demo3", "123456", true, 10003);
    Card("demo2", "123456", false, 10002);
    EXPECT_EQ(Listed(), (std::vector<std::string>{"demo2|10002", "demo3|10003"}));
    EXPECT_EQ(Shown("demo3", 10003), "ticked 123456");
    EXPECT_EQ(Shown("demo2", 10002), "unticked");

    Card("demo3", "123456", true, 10003, true);
    EXPECT_EQ(Shown("demo3", 10003), "ticked 123456");
    Card("demo2", "123456", false, 10002, true);
    Card("demo3", "123456", false, 10003, true);
    EXPECT_EQ(Shown("demo3", 10003), "ticked 123456") << "a log-on as the card showed emptied the kept password";
    Restart();
    EXPECT_EQ(Shown("demo3", 10003), "ticked 123456");
    Card("demo3", "123456", false, 10003);
    EXPECT_EQ(Shown("demo3", 10003), "unticked");

    Run("DelHistoryAccount()");
    EXPECT_EQ(Listed(), std::vector<std::string>{});
    Card("demo1", "123456", true, 10001);
    EXPECT_EQ(Listed(), std::vector<std::string>{"demo1|10001"});
    EXPECT_EQ(Shown("demo1", 10001), "ticked 123456");
}

namespace {

// The key store, the password key and "Users.dat": the files that remember an account.
std::vector<std::string> Stores()
{
    return {win32::KeyStoreFilePath(), PasswordKeyPath(), UsersFile::PathOf(CClientConfig::GetInstance())};
}

std::string BaseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

std::string FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

// The user keeps the files that remember accounts in a folder of dot files and links each
// from its place: 记住密码 logs on through the links, the next start lists the saved
// accounts with their passwords, and the links stay links. Put back as files (each in its
// link's place), everything is there as before.
TEST_F(RememberRoadsTest, TheStoresTheUserLinkedElsewhereRememberAsTheFilesDo)
{
    std::vector<std::string> notices;
    SetNoticeHandler([&](const std::string& text, const std::string&) { notices.push_back(text); });
    const std::string dots = home / "dots";
    ASSERT_EQ(::mkdir(dots.c_str(), 0700), 0);
    Card("demo1", "123456", true, 10001);
    win32::WaitForBackgroundWrites();
    for (const std::string& store : Stores()) {
        ASSERT_EQ(::rename(store.c_str(), (dots + "/" + BaseName(store)).c_str()), 0) << store;
        ASSERT_EQ(::symlink((dots + "/" + BaseName(store)).c_str(), store.c_str()), 0) << store;
    }
    Restart();
    EXPECT_EQ(Listed(), std::vector<std::string>{"demo1|10001"});
    EXPECT_EQ(Shown("demo1", 10001), "ticked 123456");
    Card("demo2", "654321", true, 10002);
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start == 0 ? "through the links" : "the files put back");
        Restart();
        EXPECT_EQ(Listed(), (std::vector<std::string>{"demo1|10001", "demo2|10002"}));
        EXPECT_EQ(Shown("demo2", 10002), "ticked 654321");
        EXPECT_EQ(Shown("demo1", 10001), "ticked 123456");
        for (const std::string& store : Stores()) {
            EXPECT_EQ(std::filesystem::is_symlink(store), start == 0) << store;
            if (start == 0) {
                ASSERT_EQ(::rename((dots + "/" + BaseName(store)).c_str(), store.c_str()), 0) << store;
            }
        }
    }
    EXPECT_TRUE(std::filesystem::is_empty(dots));
    EXPECT_TRUE(notices.empty());
    SetNoticeHandler({});
}

// The same links made by another user: each is refused and named to the user once, the
// log-on goes on without what they hold (no saved account offered, nothing remembered),
// and nothing is read, written or moved through them or over them. Put back, every saved
// account and password is there.
TEST_F(RememberRoadsTest, StoresLinkedByAnotherUserAreRefusedToldAndCostNothing)
{
    if (!testsupport::CaseCanRun(true, "links of another user"))
        return;
    std::vector<std::string> notices;
    SetNoticeHandler([&](const std::string& text, const std::string&) { notices.push_back(text); });
    const std::string dots = home / "dots";
    ASSERT_EQ(::mkdir(dots.c_str(), 0700), 0);
    Card("demo1", "123456", true, 10001);
    Card("demo2", "654321", false, 10002);
    win32::WaitForBackgroundWrites();
    std::vector<std::string> kept;
    for (const std::string& store : Stores()) {
        const std::string target = dots + "/" + BaseName(store);
        ASSERT_EQ(::rename(store.c_str(), target.c_str()), 0) << store;
        ASSERT_EQ(::symlink(target.c_str(), store.c_str()), 0) << store;
        ASSERT_EQ(::lchown(store.c_str(), testsupport::kAnotherUser, testsupport::kAnotherUser), 0) << store;
        kept.push_back(FileBytes(target));
    }
    Restart();
    CLogonManager::GetInstance().LoadHistoryAccounts();
    EXPECT_EQ(Listed(), std::vector<std::string>{});
    EXPECT_EQ(Shown("demo1", 10001), "unticked");
    Card("demo3", "111111", true, 10003);
    win32::WaitForBackgroundWrites();
    ASSERT_EQ(notices.size(), 3u);
    const std::vector<std::string> leads = {"保存帐号的记录文件", "保存密码的密钥文件", "系统配置文件"};
    for (std::size_t i = 0; i < leads.size(); ++i) {
        const std::string named = leads[i] + "“" + Stores()[i] + "”是一个链接";
        EXPECT_EQ(std::count_if(notices.begin(), notices.end(),
                                [&](const std::string& notice) { return notice.find(named) != std::string::npos; }),
                  1)
            << Stores()[i];
    }
    for (std::size_t i = 0; i < Stores().size(); ++i) {
        const std::string store = Stores()[i];
        EXPECT_TRUE(std::filesystem::is_symlink(store)) << store;
        EXPECT_EQ(FileBytes(dots + "/" + BaseName(store)), kept[i]) << store;
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dots), {}), 3) << "nothing moved or made beside them";
    for (const std::string& store : Stores())
        for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(store).parent_path()))
            EXPECT_EQ(entry.path().filename().string().find(".damaged"), std::string::npos) << entry.path();

    // Put back.
    for (const std::string& store : Stores()) {
        ASSERT_EQ(::unlink(store.c_str()), 0);
        ASSERT_EQ(::rename((dots + "/" + BaseName(store)).c_str(), store.c_str()), 0) << store;
    }
    notices.clear();
    Restart();
    CLogonManager::GetInstance().LoadHistoryAccounts();
    EXPECT_EQ(Listed(), (std::vector<std::string>{"demo1|10001", "demo2|10002"}));
    EXPECT_EQ(Shown("demo1", 10001), "ticked 123456");
    EXPECT_EQ(Shown("demo2", 10002), "unticked");
    EXPECT_TRUE(notices.empty());
    SetNoticeHandler({});
}

// 设置 changes the log-on password of an account that has "记住密码": the password kept for
// it, in "Users.dat" and in its saved entry, is the new one, so the card offers the password
// that logs on, in this run and after a restart; a refused change keeps the old one. An
// account without "记住密码" is given none, and the other accounts keep theirs.
TEST_F(RememberRoadsTest, AChangedLogOnPasswordIsTheOneRemembered)
{
    Card("demo1", "123456", true, 10001);
    ChangePassword("123456", "abcdef", 1);
    EXPECT_EQ(Shown("demo1", 10001), "ticked 123456");
    ChangePassword("123456", "abcdef", 0);
    EXPECT_EQ(Shown("demo1", 10001), "ticked abcdef");
    Restart();
    EXPECT_EQ(Shown("demo1", 10001), "ticked abcdef");

    Card("demo2", "123456", false, 10002);
    ChangePassword("123456", "qwerty", 0);
    EXPECT_EQ(Shown("demo2", 10002), "unticked");
    EXPECT_EQ(Shown("demo1", 10001), "ticked abcdef");
    Card("demo3", "123456", true, 10003);
    ChangePassword("123456", "zxcvbn", 0);
    Restart();
    EXPECT_EQ(Shown("demo3", 10003), "ticked zxcvbn");
    EXPECT_EQ(Shown("demo1", 10001), "ticked abcdef");
    EXPECT_EQ(Shown("demo2", 10002), "unticked");
}
