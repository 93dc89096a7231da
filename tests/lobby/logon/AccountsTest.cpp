// "Users.dat", the machine identifier, saved accounts and their remember modes, the
// registration form and guest accounts.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <thread>
#include <vector>

#include "foundation/ClientConfig.h"
#include "foundation/Notice.h"
#include "lobby/logon/LogonManager.h"
#include "lobby/logon/MachineId.h"
#include "lobby/logon/RegisterForm.h"
#include "lobby/logon/SavedAccounts.h"
#include "lobby/logon/UsersFile.h"
#include "platform/win32/AppProfile.h"
#include "platform/win32/AtomicFile.h"
#include "platform/win32/Registry.h"
#include "tests/lobby/LobbyFixture.h"
#include "tests/support/RootOnly.h"
#include "tests/support/Unprivileged.h"

namespace {

class FakeLogonWindow final : public ILogonWindow {
public:
    bool StartLogon() override { return ++starts > 0; }
    const char* GetIdCardText() const override { return ""; }
    int starts = 0;
};

// The file as the writer thread leaves it.
std::string FileBytes(const std::string& path)
{
    win32::WaitForBackgroundWrites();
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return {};
    std::string bytes;
    char chunk[4096];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
        bytes.append(chunk, n);
    std::fclose(file);
    return bytes;
}

class AccountsTest : public LobbyFixture {
protected:
    void SetUp() override
    {
        LobbyFixture::SetUp();
        SetNoticeHandler([this](const std::string& text, const std::string&) { notices.push_back(text); });
        manager.SetLogonWindow(&window);
    }
    void TearDown() override
    {
        SetNoticeHandler({});
        LobbyFixture::TearDown();
    }

    CClientConfig& config = CClientConfig::GetInstance();
    std::string UsersPath() const { return UsersFile::PathOf(CClientConfig::GetInstance()); }
    std::string StoredId()
    {
        char id[33];
        UsersFile::GetMachineID(config, id);
        return id;
    }
    // Logs the signed-in user on as far as the saved account is concerned.
    void SaveAfterLogon(const char* account, const char* password, std::uint32_t userId, std::uint32_t gameId)
    {
        ASSERT_TRUE(manager.Logon(account, password, false));
        GetSelfUserRecord().dwUserID = userId;
        GetSelfUserRecord().dwGameID = gameId;
        std::strcpy(GetSelfUserRecord().szPassToken, "token-of-the-server");
        manager.SaveAccount();
    }
    // Three accounts saved with their passwords, the key store's file written.
    void SaveThreeAccounts()
    {
        UsersFile::Load(config, "abc");
        SetRememberMode(REMEMBER_PASSWORD);
        SaveAfterLogon("demo1", "123456", 10001, 800001);
        SaveAfterLogon("demo2", "123456", 10002, 800002);
        SaveAfterLogon("demo3", "123456", 10003, 800003);
        win32::WaitForBackgroundWrites();
    }
    // The next start (the password key read again from its file) offers demo1's password.
    void ExpectDemo1sPasswordAtTheNextStart()
    {
        CXOREncrypt::SetKey(nullptr, 0);
        UsersFile::Load(config, "abc");
        manager.Reset();
        Events();
        manager.UpdateHistoryPassword(10001);
        EXPECT_EQ(Events(), std::vector<std::string>{"UPDATE_HISTORY_PASS|123456|demo1"});
        EXPECT_EQ(DecipherPassword(UsersFile::RememberedCipher(config).c_str(), 42), "123456");
    }
    bool ReadUserValue(std::uint32_t userId, const char* name, std::string& value)
    {
        win32::HKEY key = nullptr;
        const std::string path = config.GetUserInfoKey() + "\\" + std::to_string(userId);
        if (win32::RegOpenKeyExA(win32::HKEY_CURRENT_USER, path.c_str(), 0, win32::KEY_READ, &key) != 0)
            return false;
        char data[512] = {};
        std::uint32_t size = sizeof data;
        const bool ok = win32::RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<std::uint8_t*>(data), &size) == 0;
        win32::RegCloseKey(key);
        value = data;
        return ok;
    }

    CLogonManager& manager = CLogonManager::GetInstance();
    FakeLogonWindow window;
    std::vector<std::string> notices;
};

}  // namespace

TEST(MachineIdTest, AddressBytesInShortHexAndTheClockWithoutAdapters)
{
    EXPECT_EQ(MakeMachineIdText({{0x00, 0x0A, 0xFF}, {0x10, 0x01}}, 5, 6), "0aff101");
    // No adapter: the time and the tick, each byte little-endian first.
    EXPECT_EQ(MakeMachineIdText({}, 0x11223344, 0x0A000001), "44332211100a");
    EXPECT_LE(MakeMachineIdText({}, 0xFFFFFFFF, 0xFFFFFFFF).size(), 16u);
    const std::string real = GetMachineId();
    EXPECT_FALSE(real.empty());
    EXPECT_EQ(real.find_first_not_of("0123456789abcdef"), std::string::npos) << real;
}

TEST_F(AccountsTest, UsersFileIsMadeWithTheIdentifierAndKeepsItAcrossStarts)
{
    UsersFile::Load(config, "00163e5a7bc1");
    EXPECT_TRUE(notices.empty());
    const std::string bytes = FileBytes(UsersPath());
    ASSERT_EQ(bytes.size(), 1200u);
    EXPECT_EQ(bytes.substr(0, 8), std::string("PPA\0LRER", 8));
    EXPECT_EQ(bytes.substr(112, 12), "00163e5a7bc1");
    struct stat info {};
    ASSERT_EQ(::stat(UsersPath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // The next start keeps the stored identifier, whatever the adapters say now.
    config = CClientConfig();
    config.Load(program.Path());
    UsersFile::Load(config, "ffffffffffff");
    EXPECT_EQ(StoredId(), "00163e5a7bc1");
    // A 32-character identifier fills its place without a zero; the copy ends at byte 32.
    EXPECT_EQ(FileBytes(UsersPath()).substr(0, 1200), bytes);
}

TEST_F(AccountsTest, DamagedUsersFiles)
{
    struct Case {
        const char* name;
        std::string content;
        std::string idAfter;
        bool signatureSound;
    };
    std::string marked(1200, '\0');
    std::memcpy(marked.data(), "XXXXLRER", 8);
    std::memcpy(marked.data() + 112, "0123456789abcdef0123456789abcdef", 32);
    std::string badUnmarked(1200, '\x7F');
    const Case cases[] = {
        {"1199 bytes: empty, a new identifier", std::string(1199, 'a'), "a1b2c3", true},
        {"1201 bytes: empty", std::string(1201, 'a'), "a1b2c3", true},
        {"bad signature, marked: the identifier stays", marked, "0123456789abcdef0123456789abcdef", true},
        {"bad signature, no mark", badUnmarked, "a1b2c3", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        config = CClientConfig();
        config.Load(program.Path());
        home.Write("documents/vmplay/Users/Users.dat", c.content);
        UsersFile::Load(config, "a1b2c3");
        EXPECT_EQ(StoredId(), c.idAfter);
        const std::string bytes = FileBytes(UsersPath());
        ASSERT_EQ(bytes.size(), 1200u);
        EXPECT_EQ(bytes.substr(0, 4), std::string("PPA\0", 4));
        EXPECT_EQ(bytes.substr(4, 4), "LRER");
    }
    EXPECT_TRUE(notices.empty());
}

TEST_F(AccountsTest, AnUnreadableUsersFileStillGivesAnIdentifier)
{
    // A folder where the file should be: it cannot be read.
    home.Write("documents/vmplay/Users/Users.dat/in-the-way", "x");
    UsersFile::Load(config, "c0ffee");
    EXPECT_EQ(StoredId(), "c0ffee");
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], "读取系统配置文件错误，请重新安装游戏大厅解决此问题！");
}

// "Users.dat" is read only as a plain file, and no further than its size: a FIFO in its
// place is told as a file that cannot be read (nothing waits on it), a link to a device as
// a link that is refused (named, and left as it is), a long file counts as empty, as a
// short one does.
TEST_F(AccountsTest, UsersFilesThatAreNoPlainFiles)
{
    const std::string path = home / "documents/vmplay/Users/Users.dat";
    const std::string refused =
        "系统配置文件“" + path + "”是一个链接，而它或它指向的位置不是你自己的，或者其他用户可以改动，因此没有使用，也没有改动。"
                                "本次登录的帐号和密码不会被记住。";
    struct Case {
        const char* name;
        std::function<void()> make;
        std::string told;  // "" when nothing is
    };
    const Case cases[] = {
        {"a FIFO nobody writes", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
         "读取系统配置文件错误，请重新安装游戏大厅解决此问题！"},
        {"a link to /dev/zero", [&] { ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0); }, refused},
        {"50 MB", [&] { home.Write("documents/vmplay/Users/Users.dat", std::string(50 << 20, 'a')); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::create_directories(home / "documents/vmplay/Users");
        std::filesystem::remove(path);
        c.make();
        config = CClientConfig();
        config.Load(program.Path());
        notices.clear();
        UsersFile::Load(config, "c0ffee");
        EXPECT_EQ(StoredId(), "c0ffee");
        EXPECT_EQ(notices, c.told.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.told});
        win32::WaitForBackgroundWrites();
    }
    char pointsTo[64] = {};
    EXPECT_EQ(::readlink((path + ".damaged").c_str(), pointsTo, sizeof pointsTo - 1), -1) << "the link was moved";
}

TEST_F(AccountsTest, RememberModesAgainstTheStoreAndTheFile)
{
    UsersFile::Load(config, "abc");
    Record({"LOGON_SUCCESS"});
    struct Case {
        int mode;
        bool keyKept;
        bool passwordKept;
    };
    const Case cases[] = {
        {REMEMBER_PASSWORD, true, true},
        {REMEMBER_ACCOUNT, true, false},
        {REMEMBER_UNSET, true, false},
        {REMEMBER_NOTHING, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        SetRememberMode(c.mode);
        SaveAfterLogon("demo1", "123456", 10001, 800001);
        EXPECT_EQ(Events(), std::vector<std::string>{"LOGON_SUCCESS|0"});
        std::string value;
        EXPECT_EQ(ReadUserValue(10001, "UserAccount", value), c.keyKept);
        if (c.keyKept) {
            EXPECT_EQ(value, "demo1");
            ASSERT_TRUE(ReadUserValue(10001, "UserPassToken", value));
            EXPECT_EQ(value, "token-of-the-server");
            ASSERT_TRUE(ReadUserValue(10001, "UserPassword", value));
            EXPECT_EQ(value.empty(), !c.passwordKept);
            EXPECT_EQ(value.find("123456"), std::string::npos) << "never in the clear";
        }
        EXPECT_EQ(UsersFile::RememberedAccount(config), c.passwordKept ? "demo1" : "");
        EXPECT_EQ(UsersFile::RememberedCipher(config).empty(), !c.passwordKept);
        EXPECT_EQ(win32::GetProfileInt("vmplay", "LastUserID", 0), 10001u);
    }
    // The file never holds the password in the clear either.
    SetRememberMode(REMEMBER_PASSWORD);
    SaveAfterLogon("demo1", "123456", 10001, 800001);
    win32::WaitForBackgroundWrites();
    const std::string saved = FileBytes(UsersPath());
    ASSERT_EQ(saved.size(), 1200u);
    EXPECT_EQ(saved.find("123456"), std::string::npos);
    EXPECT_EQ(saved.substr(8, 4), std::string("\x05\0\0\0", 4)) << "the file holds the last save";
    // Four non-guest saves and the one above.
    EXPECT_EQ(UsersFile::ReadWord(config, UsersFile::kSaveCountOffset), 5u);
    // The key file beside the store is the user's alone.
    struct stat info {};
    ASSERT_EQ(::stat(PasswordKeyPath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(AccountsTest, HistoryAccountsAreListedAndTheirPasswordsComeBack)
{
    UsersFile::Load(config, "abc");
    SetRememberMode(REMEMBER_PASSWORD);
    SaveAfterLogon("demo1", "123456", 10001, 800001);
    SetRememberMode(REMEMBER_ACCOUNT);
    SaveAfterLogon("demo2", "654321", 10002, 800002);
    Record({"ADD_HISTORY_ACCOUNT", "SELECT_HISTORY_ACCOUNT", "UPDATE_HISTORY_PASS"});

    // The password key is read again from its file, as after a restart.
    CXOREncrypt::SetKey(nullptr, 0);
    manager.Reset();
    manager.LoadHistoryAccounts();
    EXPECT_EQ(Events(), (std::vector<std::string>{"ADD_HISTORY_ACCOUNT|demo1|10001", "ADD_HISTORY_ACCOUNT|demo2|10002",
                                                  "SELECT_HISTORY_ACCOUNT|10002", "UPDATE_HISTORY_PASS||demo2"}));
    manager.UpdateHistoryPassword(10001);
    EXPECT_EQ(Events(), std::vector<std::string>{"UPDATE_HISTORY_PASS|123456|demo1"});
    EXPECT_STREQ(manager.GetPassword(), "123456");
    manager.UpdateHistoryPassword(424242);
    EXPECT_TRUE(Events().empty());
    EXPECT_STREQ(manager.GetPassword(), "");

    manager.DeleteHistoryAccounts();
    manager.LoadHistoryAccounts();
    EXPECT_EQ(Events(), std::vector<std::string>{"SELECT_HISTORY_ACCOUNT|10002"});
}

// Every byte of every file below these folders, one file after another.
std::string EveryFileBelow(const std::vector<std::string>& folders)
{
    win32::WaitForBackgroundWrites();
    std::string bytes;
    for (const std::string& folder : folders)
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
            if (entry.is_regular_file())
                bytes += FileBytes(entry.path().string());
    return bytes;
}

TEST_F(AccountsTest, ClearingTheRecordsLeavesNoAccountAndNoPasswordInAnyFileAfterARestart)
{
    UsersFile::Load(config, "00163e5a7bc1");
    SetRememberMode(REMEMBER_PASSWORD);
    SaveAfterLogon("demo1", "123456", 10001, 800001);
    SaveAfterLogon("demo2", "654321", 10002, 800002);
    const std::string cipher = UsersFile::RememberedCipher(config);
    ASSERT_GE(cipher.size(), 8u);
    const std::vector<std::string> folders = {home.Path(), program.Path()};
    const char* const secrets[] = {"demo1", "demo2", "token-of-the-server"};
    // Before: the search finds what it looks for.
    const std::string before = EveryFileBelow(folders);
    for (const char* secret : secrets)
        ASSERT_NE(before.find(secret), std::string::npos) << secret;
    ASSERT_NE(before.find(cipher), std::string::npos);

    manager.DeleteHistoryAccounts();
    EXPECT_STREQ(manager.GetPassword(), "");

    // The next start finds nothing to offer.
    config = CClientConfig();
    config.Load(program.Path());
    CXOREncrypt::SetKey(nullptr, 0);
    manager.Reset();
    UsersFile::Load(config, "ffffffffffff");
    EXPECT_EQ(StoredId(), "00163e5a7bc1") << "the machine identifier stays";
    EXPECT_EQ(UsersFile::RememberedAccount(config), "");
    EXPECT_EQ(UsersFile::RememberedCipher(config), "");
    Record({"ADD_HISTORY_ACCOUNT", "UPDATE_HISTORY_PASS"});
    manager.LoadHistoryAccounts();
    EXPECT_TRUE(Events().empty());
    const std::string after = EveryFileBelow(folders);
    for (const char* secret : secrets)
        EXPECT_EQ(after.find(secret), std::string::npos) << secret;
    EXPECT_EQ(after.find(cipher), std::string::npos);
    EXPECT_EQ(FileBytes(UsersPath()).size(), 1200u);
}

// The password key is read only as a plain file of its size: anything else in its place is
// a damaged key, put away for a new one (what it enciphered is lost), never read, waited on
// or written through; a folder there leaves passwords unremembered. (Links: below.)
TEST_F(AccountsTest, APasswordKeyThatIsNoPlainFileIsMadeAfresh)
{
    const std::string path = PasswordKeyPath();
    struct Case {
        const char* name;
        std::function<void()> make;
        bool made;
    };
    const Case cases[] = {
        {"missing", [] {}, true},
        {"too short", [&] { home.Write("config/Tarnwick/password.key", "short"); }, true},
        {"too long", [&] { home.Write("config/Tarnwick/password.key", std::string(4096, 'k')); }, true},
        {"a FIFO nobody writes", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, true},
        {"a folder", [&] { std::filesystem::create_directories(path + "/inside"); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::create_directories(home / "config/Tarnwick");
        std::filesystem::remove_all(path);
        c.make();
        CXOREncrypt::SetKey(nullptr, 0);
        EXPECT_EQ(EnsurePasswordKey(), c.made);
        if (!c.made)
            continue;
        struct stat info {};
        ASSERT_EQ(::lstat(path.c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(info.st_size, 32);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
    }
}

// A password key the user keeps elsewhere and links (a dot-files folder) is read and made
// through the link, which stays; what it enciphered stays readable. A link that is refused
// (to a device, from a folder others may write) is told once by name, no key is made, and
// the passwords it enciphered stay as they are for a run that can read it.
TEST_F(AccountsTest, APasswordKeyBehindALinkIsTheUsersChoiceOrRefused)
{
    const std::string path = PasswordKeyPath();
    const std::string elsewhere = home / "dots/password.key";
    const auto isLink = [&] {
        struct stat info {};
        return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
    };
    std::filesystem::create_directories(home / "config/Tarnwick");
    std::filesystem::create_directories(home / "dots");
    // Made through a link to a name not there yet.
    ASSERT_EQ(::symlink(elsewhere.c_str(), path.c_str()), 0);
    bool made = false;
    EXPECT_TRUE(EnsurePasswordKey(&made));
    EXPECT_TRUE(made);
    EXPECT_TRUE(isLink());
    EXPECT_EQ(home.Read("dots/password.key").size(), 32u);
    // Read through it.
    home.Write("dots/password.key", std::string(32, 'e') + "\n");
    CXOREncrypt::SetKey(nullptr, 0);
    EXPECT_TRUE(EnsurePasswordKey(&made));
    EXPECT_FALSE(made);
    const std::string cipher = EncipherPassword("123456");
    CXOREncrypt::SetKey(std::string(32, 'e').data(), 32);
    EXPECT_EQ(DecipherPassword(cipher.c_str(), 42), "123456") << "the key is the linked file's";
    EXPECT_TRUE(notices.empty());

    struct Case {
        const char* name;
        std::function<void()> make;
    };
    const Case refused[] = {
        {"a link to /dev/zero", [&] { ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0); }},
        {"a link from a folder others may write",
         [&] {
             ASSERT_EQ(::symlink(elsewhere.c_str(), path.c_str()), 0);
             ASSERT_EQ(::chmod((home / "config/Tarnwick").c_str(), 0777), 0);
         }},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(path);
        c.make();
        notices.clear();
        for (int ask = 0; ask < 2; ++ask) {
            CXOREncrypt::SetKey(nullptr, 0);
            EXPECT_FALSE(EnsurePasswordKey(&made));
            EXPECT_FALSE(made);
            EXPECT_EQ(EncipherPassword("123456"), "") << "nothing is enciphered with no key";
        }
        ASSERT_EQ(notices.size(), 1u) << "told once";
        EXPECT_NE(notices[0].find("保存密码的密钥文件“" + path + "”是一个链接"), std::string::npos) << notices[0];
        EXPECT_TRUE(isLink());
        EXPECT_EQ(home.Read("dots/password.key"), std::string(32, 'e') + "\n") << "what it leads to stays";
        EXPECT_FALSE(home.Exists("config/Tarnwick/password.key.damaged"));
        ASSERT_EQ(::chmod((home / "config/Tarnwick").c_str(), 0700), 0);
    }
}

// The password key gone (deleted, or damaged and made afresh): what it enciphered cannot be
// read any more. The next start offers no password that is none (it was offered as one, and
// refused by the server), in "Users.dat" nor for a saved account; the accounts stay, and
// "记住密码" stays ticked for the one "Users.dat" remembers. The next log-on with the box
// ticked stores its password under the new key.
TEST_F(AccountsTest, PasswordsOfAKeyThatIsGoneAreForgottenTheAccountsStay)
{
    Record({"ADD_HISTORY_ACCOUNT", "SELECT_HISTORY_ACCOUNT", "UPDATE_HISTORY_PASS"});
    for (const bool damaged : {false, true}) {
        SCOPED_TRACE(damaged ? "a damaged key" : "no key");
        SaveThreeAccounts();
        std::string cipher;
        ASSERT_TRUE(ReadUserValue(10001, "UserPassword", cipher));
        ASSERT_FALSE(cipher.empty());
        if (damaged)
            home.Write("config/Tarnwick/password.key", "short");
        else
            std::filesystem::remove(PasswordKeyPath());

        // The next start.
        CXOREncrypt::SetKey(nullptr, 0);
        UsersFile::Load(config, "abc");
        manager.Reset();
        Events();
        manager.LoadHistoryAccounts();
        EXPECT_EQ(Events(), (std::vector<std::string>{"ADD_HISTORY_ACCOUNT|demo1|10001", "ADD_HISTORY_ACCOUNT|demo2|10002",
                                                      "ADD_HISTORY_ACCOUNT|demo3|10003", "SELECT_HISTORY_ACCOUNT|10003",
                                                      "UPDATE_HISTORY_PASS||demo3"}));
        EXPECT_EQ(DecipherPassword(UsersFile::RememberedCipher(config).c_str(), 42), "");
        EXPECT_EQ(UsersFile::RememberedAccount(config), "demo3") << "记住密码 stays for the account";
        win32::WaitForBackgroundWrites();
        for (std::uint32_t id : {10001u, 10002u, 10003u}) {
            ASSERT_TRUE(ReadUserValue(id, "UserPassword", cipher)) << id;
            EXPECT_EQ(cipher, "") << id;
        }
        Events();
        manager.UpdateHistoryPassword(10001);
        EXPECT_EQ(Events(), std::vector<std::string>{"UPDATE_HISTORY_PASS||demo1"});

        // Logged on with the box ticked: kept under the new key, offered at the next start.
        SaveAfterLogon("demo1", "123456", 10001, 800001);
        win32::WaitForBackgroundWrites();
        ExpectDemo1sPasswordAtTheNextStart();
    }
}

// A password key that may not be read at the moment is the user's key all the same: kept
// as it is, not made afresh, and the passwords it enciphered stay. The accounts are offered
// without them while it cannot be read, and with them once it can.
TEST_F(AccountsTest, APasswordKeyThatMayNotBeReadIsKeptAndSoAreThePasswords)
{
    SaveThreeAccounts();
    const std::string key = FileBytes(PasswordKeyPath());
    const std::string remembered = UsersFile::RememberedCipher(config);
    std::string cipher;
    ASSERT_TRUE(ReadUserValue(10001, "UserPassword", cipher));
    ASSERT_FALSE(cipher.empty());
    ASSERT_EQ(::chmod(PasswordKeyPath().c_str(), 0), 0);
    Record({"ADD_HISTORY_ACCOUNT", "SELECT_HISTORY_ACCOUNT", "UPDATE_HISTORY_PASS"});
    Events();
    const int result = testsupport::RunUnprivileged(home.Path(), [&] {
        CXOREncrypt::SetKey(nullptr, 0);
        UsersFile::Load(config, "abc");
        manager.Reset();
        manager.LoadHistoryAccounts();
        manager.UpdateHistoryPassword(10001);
        win32::WaitForBackgroundWrites();
        const std::vector<std::string> offered = Events();
        const std::vector<std::string> expected = {
            "ADD_HISTORY_ACCOUNT|demo1|10001", "ADD_HISTORY_ACCOUNT|demo2|10002", "ADD_HISTORY_ACCOUNT|demo3|10003",
            "SELECT_HISTORY_ACCOUNT|10003",    "UPDATE_HISTORY_PASS||demo3",      "UPDATE_HISTORY_PASS||demo1"};
        for (const std::string& event : offered)
            std::fprintf(stderr, "offered: %s\n", event.c_str());
        // A log-on with the box ticked meanwhile cannot keep its password and keeps the
        // one the account had (read back from the store's model: this forked child has no
        // writer thread to write the files).
        SetRememberMode(REMEMBER_PASSWORD);
        SaveAfterLogon("demo1", "123456", 10001, 800001);
        std::string kept;
        ReadUserValue(10001, "UserPassword", kept);
        std::fprintf(stderr, "kept: \"%s\" in the store, \"%s\" in Users.dat\n", kept.c_str(),
                     UsersFile::RememberedCipher(config).c_str());
        return offered == expected && !EnsurePasswordKey() && kept == cipher &&
                       UsersFile::RememberedCipher(config) == remembered
                   ? 0
                   : 1;
    });
    EXPECT_EQ(result, 0);
    ASSERT_EQ(::chmod(PasswordKeyPath().c_str(), 0600), 0);
    EXPECT_EQ(FileBytes(PasswordKeyPath()), key) << "the key is kept as it was";
    UsersFile::Load(config, "abc");
    EXPECT_EQ(UsersFile::RememberedCipher(config), remembered);
    std::string after;
    ASSERT_TRUE(ReadUserValue(10001, "UserPassword", after));
    EXPECT_EQ(after, cipher) << "the password is kept";

    // Once the key may be read, the passwords come back.
    ExpectDemo1sPasswordAtTheNextStart();
}

// A password key with white space after it (a line end an editor added, spaces) is the
// key: the lobby's start offers the remembered passwords, and the file stays as it is.
// Anything else after the key is damage: the file is kept aside, never deleted.
TEST_F(AccountsTest, APasswordKeyWithALineEndAddedKeepsThePasswords)
{
    SaveThreeAccounts();
    const std::string key = FileBytes(PasswordKeyPath());
    ASSERT_EQ(key.size(), 32u);
    Record({"ADD_HISTORY_ACCOUNT", "SELECT_HISTORY_ACCOUNT", "UPDATE_HISTORY_PASS"});
    for (const char* added : {"\n", "\r\n", "  \n", " "}) {
        SCOPED_TRACE(testing::PrintToString(std::string(added)));
        home.Write("config/Tarnwick/password.key", key + added);
        // The next start, as the lobby reads the saved accounts.
        CXOREncrypt::SetKey(nullptr, 0);
        UsersFile::Load(config, "abc");
        manager.Reset();
        Events();
        manager.LoadHistoryAccounts();
        manager.UpdateHistoryPassword(10001);
        EXPECT_EQ(Events(), (std::vector<std::string>{"ADD_HISTORY_ACCOUNT|demo1|10001", "ADD_HISTORY_ACCOUNT|demo2|10002",
                                                      "ADD_HISTORY_ACCOUNT|demo3|10003", "SELECT_HISTORY_ACCOUNT|10003",
                                                      "UPDATE_HISTORY_PASS|123456|demo3",
                                                      "UPDATE_HISTORY_PASS|123456|demo1"}));
        EXPECT_EQ(DecipherPassword(UsersFile::RememberedCipher(config).c_str(), 42), "123456");
        EXPECT_EQ(FileBytes(PasswordKeyPath()), key + added) << "the key file as it was";
        EXPECT_FALSE(home.Exists("config/Tarnwick/password.key.damaged"));
    }

    // More than white space: a damaged key, kept aside for a new one.
    home.Write("config/Tarnwick/password.key", key + "x\n");
    CXOREncrypt::SetKey(nullptr, 0);
    bool made = false;
    EXPECT_TRUE(EnsurePasswordKey(&made));
    EXPECT_TRUE(made);
    EXPECT_EQ(home.Read("config/Tarnwick/password.key.damaged"), key + "x\n");
    EXPECT_EQ(FileBytes(PasswordKeyPath()).size(), 32u);
}

namespace {

// A sound "Users.dat" image with a machine identifier and a guest account.
std::string UsersImage(const char* id, const char* guest)
{
    std::string image(1200, '\0');
    std::memcpy(image.data(), "PPA\0LRER", 8);
    std::memcpy(image.data() + UsersFile::kGuestAccountOffset, guest, std::strlen(guest));
    std::memcpy(image.data() + UsersFile::kMachineIdOffset, id, std::strlen(id));
    return image;
}

}  // namespace

// A "Users.dat" that may not be read (as another user than root) is kept as it is: the
// lobby logs on with an identifier made in memory, and the log-on's save writes nothing
// over the file, so its machine identifier and guest account are there once it may be
// read again.
TEST_F(AccountsTest, AUsersFileThatMayNotBeReadIsNeverWrittenOver)
{
    const std::string image = UsersImage("0123456789abcdef", "guest77");
    home.Write("documents/vmplay/Users/Users.dat", image);
    ASSERT_EQ(::chmod(UsersPath().c_str(), 0), 0);
    const int result = testsupport::RunUnprivileged(home.Path(), [&] {
        config = CClientConfig();
        config.Load(program.Path());
        UsersFile::Load(config, "c0ffee");
        if (StoredId() != "c0ffee" || !config.UsersFileUnreadable() || notices.size() != 1)
            return 1;
        // The log-on's saves: an account with its password remembered, a guest, "清除记录".
        SetRememberMode(REMEMBER_PASSWORD);
        SaveAfterLogon("demo1", "123456", 10001, 800001);
        UsersFile::Save(config, true, "guest99", "", false);
        UsersFile::ForgetRemembered(config);
        win32::WaitForBackgroundWrites();
        return UsersFile::GuestAccount(config) == "guest99" ? 0 : 2;  // in memory
    });
    EXPECT_EQ(result, 0);
    ASSERT_EQ(::chmod(UsersPath().c_str(), 0600), 0);
    EXPECT_EQ(FileBytes(UsersPath()), image) << "kept as it was";
    EXPECT_FALSE(home.Exists("documents/vmplay/Users/Users.dat.damaged"));

    // Once it may be read: the identifier and the guest account are the file's.
    config = CClientConfig();
    config.Load(program.Path());
    UsersFile::Load(config, "ffffff");
    EXPECT_FALSE(config.UsersFileUnreadable());
    EXPECT_EQ(StoredId(), "0123456789abcdef");
    EXPECT_EQ(UsersFile::GuestAccount(config), "guest77");
}

// The user keeps "Users.dat" elsewhere and links it: it is read and written through the
// link (which stays), its identifier and guest account kept.
TEST_F(AccountsTest, AUsersFileTheUserLinkedIsReadAndWrittenThroughTheLink)
{
    const std::string image = UsersImage("0123456789abcdef", "guest77");
    const std::string target = home.Write("elsewhere/Users.dat", image);
    std::filesystem::create_directories(home / "documents/vmplay/Users");
    ASSERT_EQ(::symlink(target.c_str(), UsersPath().c_str()), 0);
    UsersFile::Load(config, "c0ffee");
    EXPECT_TRUE(notices.empty());
    EXPECT_EQ(StoredId(), "0123456789abcdef");
    EXPECT_EQ(UsersFile::GuestAccount(config), "guest77");
    SetRememberMode(REMEMBER_PASSWORD);
    SaveAfterLogon("demo1", "123456", 10001, 800001);
    UsersFile::Save(config, true, "guest99", "", false);
    win32::WaitForBackgroundWrites();

    EXPECT_TRUE(std::filesystem::is_symlink(UsersPath())) << "the link stays";
    const std::string saved = FileBytes(target);
    ASSERT_EQ(saved.size(), 1200u);
    EXPECT_EQ(saved.substr(112, 16), "0123456789abcdef");
    config = CClientConfig();
    config.Load(program.Path());
    UsersFile::Load(config, "ffffff");
    EXPECT_EQ(StoredId(), "0123456789abcdef");
    EXPECT_EQ(UsersFile::GuestAccount(config), "guest99");
}

// Another user who may write in the folder of "Users.dat" (made with a umask of 000, or a
// shared documents folder) swaps the file for a link to a file of the lobby's user while the
// lobby runs. The log-on's save is refused: the user's file stays as it was, and so does
// the link. The next start tells the user which file it is, and keeps the identifier in
// memory.
TEST_F(AccountsTest, ALinkAnotherUserPlantsAtUsersDatNeverLeadsTheSaveElsewhere)
{
    if (!testsupport::CaseCanRun(true, "a link planted by another user"))
        return;
    UsersFile::Load(config, "c0ffee");
    win32::WaitForBackgroundWrites();
    const std::string folder = home / "documents/vmplay/Users";
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    for (const char* passage : {"", "/documents", "/documents/vmplay"})  // others may pass through
        ASSERT_EQ(::chmod((home.Path() + passage).c_str(), 0711), 0);
    const std::string victim = home.Write("private/notes", "the user's own bytes");
    ASSERT_EQ(testsupport::RunAsNobody([&] {
                  return ::unlink(UsersPath().c_str()) == 0 && ::symlink(victim.c_str(), UsersPath().c_str()) == 0 ? 0
                                                                                                                  : 1;
              }),
              0);
    SetRememberMode(REMEMBER_PASSWORD);
    SaveAfterLogon("demo1", "123456", 10001, 800001);
    win32::WaitForBackgroundWrites();
    EXPECT_EQ(home.Read("private/notes"), "the user's own bytes");
    EXPECT_TRUE(std::filesystem::is_symlink(UsersPath())) << "the planted link stays";
    EXPECT_FALSE(std::filesystem::exists(UsersPath() + ".link"));
    EXPECT_FALSE(std::filesystem::exists(UsersPath() + ".damaged"));

    notices.clear();
    config = CClientConfig();
    config.Load(program.Path());
    UsersFile::Load(config, "c0ffee");
    EXPECT_TRUE(config.UsersFileUnreadable());
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find("系统配置文件“" + UsersPath() + "”是一个链接"), std::string::npos) << notices[0];
    EXPECT_EQ(home.Read("private/notes"), "the user's own bytes");
}

// What a write killed half-way left beside the files of the saved accounts (their
// temporaries hold the accounts, the pass tokens, the ciphers, the password key) goes at
// the next start, and again with "清除记录".
TEST_F(AccountsTest, LeftoversOfKilledWritesGoAtTheStartAndWithTheRecords)
{
    const std::vector<std::string> leftovers = {
        "config/Tarnwick/registry.tmp99.0",
        "config/Tarnwick/registry.damaged-20260101-000000.tmp99.1",
        "config/Tarnwick/password.key.tmp99.2",
        "documents/vmplay/Users/Users.dat.tmp99.3",
    };
    const auto leave = [&] {
        for (const std::string& name : leftovers)
            home.Write(name, "demo1 token-of-the-server");
    };
    const auto left = [&] {
        std::vector<std::string> found;
        for (const std::string& name : leftovers)
            if (home.Exists(name))
                found.push_back(name);
        return found;
    };
    leave();
    // The start.
    UsersFile::Load(config, "abc");
    manager.LoadHistoryAccounts();
    EXPECT_EQ(left(), std::vector<std::string>{});

    SetRememberMode(REMEMBER_PASSWORD);
    SaveAfterLogon("demo1", "123456", 10001, 800001);
    win32::WaitForBackgroundWrites();
    leave();
    manager.DeleteHistoryAccounts();
    win32::WaitForBackgroundWrites();
    EXPECT_EQ(left(), std::vector<std::string>{});
    EXPECT_EQ(EveryFileBelow({home.Path()}).find("demo1"), std::string::npos);
}

// One account's key line damaged in the key store's file: that account is lost, the others
// stay, and the user is told once what was lost.
TEST_F(AccountsTest, ADamagedLineOfTheKeyStoreCostsOnlyItsOwnAccount)
{
    SaveThreeAccounts();
    std::string text = FileBytes(win32::KeyStoreFilePath());
    // The key line of user 10002 loses its closing quote; a value line of 10003 its kind.
    const std::size_t key = text.find("\"10002\"\n");
    ASSERT_NE(key, std::string::npos) << text;
    text.erase(key + 6, 1);
    const std::size_t value = text.find("\"GameID\" dword 800003");
    ASSERT_NE(value, std::string::npos) << text;
    text.replace(value + 9, 5, "float");
    {
        FILE* file = std::fopen(win32::KeyStoreFilePath().c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
    }

    // The next start.
    CXOREncrypt::SetKey(nullptr, 0);
    manager.Reset();
    Record({"ADD_HISTORY_ACCOUNT", "SELECT_HISTORY_ACCOUNT", "UPDATE_HISTORY_PASS"});
    manager.LoadHistoryAccounts();
    EXPECT_EQ(Events(), (std::vector<std::string>{"ADD_HISTORY_ACCOUNT|demo1|10001", "ADD_HISTORY_ACCOUNT|demo3|10003",
                                                  "SELECT_HISTORY_ACCOUNT|10003", "UPDATE_HISTORY_PASS|123456|demo3"}));
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find("有 6 行已损坏"), std::string::npos) << notices[0];
    EXPECT_NE(notices[0].find("10003"), std::string::npos) << "the account whose record is not whole";
    EXPECT_NE(notices[0].find("丢失的帐号：demo2"), std::string::npos) << "the account lost with its key line";
    EXPECT_NE(notices[0].find("registry.damaged-"), std::string::npos) << "where the damaged file is kept";

    // Told once: the next start finds a whole file.
    manager.LoadHistoryAccounts();
    Events();
    EXPECT_EQ(notices.size(), 1u);
    manager.UpdateHistoryPassword(10001);
    EXPECT_EQ(Events(), std::vector<std::string>{"UPDATE_HISTORY_PASS|123456|demo1"});

    // The damaged content's copy holds the saved accounts too: clearing the records takes it.
    manager.DeleteHistoryAccounts();
    const std::string after = EveryFileBelow({home.Path(), program.Path()});
    for (const char* account : {"demo1", "demo2", "demo3"})
        EXPECT_EQ(after.find(account), std::string::npos) << account;
}

// The notice names every account whose record lost something, also one whose id stands
// inside another's.
TEST_F(AccountsTest, TheDamageNoticeNamesEachDamagedAccount)
{
    UsersFile::Load(config, "abc");
    SetRememberMode(REMEMBER_PASSWORD);
    SaveAfterLogon("demo1", "123456", 12, 800012);
    SaveAfterLogon("demo2", "123456", 2, 800002);
    win32::WaitForBackgroundWrites();
    std::string text = FileBytes(win32::KeyStoreFilePath());
    for (const char* line : {"\"GameID\" dword 800012", "\"GameID\" dword 800002"}) {
        const std::size_t value = text.find(line);
        ASSERT_NE(value, std::string::npos) << text;
        text.replace(value + 9, 5, "float");
    }
    {
        FILE* file = std::fopen(win32::KeyStoreFilePath().c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
    }
    CXOREncrypt::SetKey(nullptr, 0);
    manager.Reset();
    manager.LoadHistoryAccounts();
    ASSERT_EQ(notices.size(), 1u);
    const std::string label = "（用户ID）：";
    const std::size_t at = notices[0].find(label);
    ASSERT_NE(at, std::string::npos) << notices[0];
    const std::size_t from = at + label.size();
    const std::string named = notices[0].substr(from, notices[0].find("。", from) - from);
    EXPECT_TRUE(named == "12、2" || named == "2、12") << named;
}

namespace {

// Ends the test program when a step hangs (a read that waits for ever), naming the step,
// rather than leaving it to the test runner's timeout.
class HangWatch {
public:
    HangWatch(std::string step, int seconds) : m_step(std::move(step))
    {
        m_thread = std::thread([this, seconds] {
            std::unique_lock lock(m_mutex);
            if (!m_done.wait_for(lock, std::chrono::seconds(seconds), [this] { return m_over; })) {
                std::fprintf(stderr, "hung: %s\n", m_step.c_str());
                std::_Exit(1);
            }
        });
    }
    ~HangWatch()
    {
        {
            std::lock_guard lock(m_mutex);
            m_over = true;
        }
        m_done.notify_all();
        m_thread.join();
    }

private:
    std::string m_step;
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_over = false;
    std::thread m_thread;
};

void WriteBytes(const std::string& path, const std::string& bytes)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

// `text` with the first `what` after `after` replaced by `with`.
std::string Replaced(std::string text, const std::string& after, const std::string& what, const std::string& with)
{
    const std::size_t from = text.find(after);
    const std::size_t at = from == std::string::npos ? from : text.find(what, from);
    if (at != std::string::npos)
        text.replace(at, what.size(), with);
    else
        ADD_FAILURE() << "no " << what << " after " << after;
    return text;
}

}  // namespace

// The key store's file as disks, editors and mistakes leave it, at the next start: the
// saved accounts that can be read are offered, the notice says what was lost (naming the
// accounts where the file's text still tells them), nothing waits on what is no plain
// file, and the store works again afterwards.
TEST_F(AccountsTest, EveryKindOfDamagedKeyStoreKeepsWhatItCanAndTellsWhatItLost)
{
    SaveThreeAccounts();
    const std::string file = win32::KeyStoreFilePath();
    const std::string sound = FileBytes(file);
    const std::string key2 = "\"10002\"\n";
    const std::vector<std::string> all = {"ADD_HISTORY_ACCOUNT|demo1|10001", "ADD_HISTORY_ACCOUNT|demo2|10002",
                                          "ADD_HISTORY_ACCOUNT|demo3|10003"};
    const std::vector<std::string> twoOfThem = {"ADD_HISTORY_ACCOUNT|demo1|10001", "ADD_HISTORY_ACCOUNT|demo3|10003"};
    const std::string other = home / "elsewhere";
    WriteBytes(other, sound);

    struct Case {
        const char* name;
        std::function<void()> make;
        std::vector<std::string> accounts;
        std::vector<std::string> told;  // what the notice says, in parts; none: no notice
        bool unprivileged = false;
    };
    const std::string lost = "保存帐号的记录文件已损坏，无法读取";
    const Case cases[] = {
        {"a damaged first line", [&] { WriteBytes(file, Replaced(sound, "", "keystore 1", "keystorf 1")); }, all,
         {"有 1 行已损坏", "registry.damaged-"}},
        {"a byte-order mark", [&] { WriteBytes(file, "\xEF\xBB\xBF" + sound); }, all, {}},
        {"CR line ends",
         [&] {
             std::string text;
             for (char c : sound)
                 text += c == '\n' ? std::string("\r\n") : std::string(1, c);
             WriteBytes(file, text);
         },
         all, {}},
        {"a key line without its closing quote",
         [&] { WriteBytes(file, Replaced(sound, "", key2, "\"10002\n")); }, twoOfThem,
         {"丢失的帐号：demo2。"}},
        {"a key line with a damaged word",
         [&] {
             const std::size_t line = sound.rfind("\nkey ", sound.find(key2));
             WriteBytes(file, sound.substr(0, line) + "\nkez " + sound.substr(line + 5));
         },
         twoOfThem, {"丢失的帐号：demo2（用户ID 10002）。"}},
        {"a key line and its account's name",
         [&] {
             WriteBytes(file, Replaced(Replaced(sound, "", key2, "\"10002\n"), key2.substr(0, 6),
                                       "\"UserAccount\" sz \"demo2\"", "\"UserAccount\" sz \"demo2"));
         },
         twoOfThem, {"另有 1 个帐号的记录无法辨认，已丢失。"}},
        // What a damaged file tells of an account is named as one clean line.
        {"a key line, its account's name with control bytes and a lone lead byte",
         [&] {
             WriteBytes(file, Replaced(Replaced(sound, "", key2, "\"10002\n"), key2.substr(0, 6),
                                       "\"UserAccount\" sz \"demo2\"",
                                       std::string("\"UserAccount\" sz \"de\x1bmo\r2\x07\x81\"")));
         },
         twoOfThem, {"丢失的帐号：demo2。"}},
        // A saved entry whose account no account can be is not offered.
        {"an account with a control byte",
         [&] {
             WriteBytes(file, Replaced(sound, key2, "\"UserAccount\" sz \"demo2\"",
                                       std::string("\"UserAccount\" sz \"de\x1bmo2\"")));
         },
         twoOfThem, {}},
        {"an account of a megabyte on one line",
         [&] {
             WriteBytes(file, Replaced(sound, key2, "\"UserAccount\" sz \"demo2\"",
                                       "\"UserAccount\" sz \"" + std::string(1 << 20, 'd') + "\""));
         },
         twoOfThem, {}},
        {"a FIFO nobody writes", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }, {}, {lost, "registry.damaged-"}},
        {"a link to /dev/zero", [&] { ASSERT_EQ(::symlink("/dev/zero", file.c_str()), 0); }, {},
         {"保存帐号的记录文件“" + file + "”是一个链接", "本次不提供也不保存帐号和密码。"}},
        {"the user's link to a store elsewhere", [&] { ASSERT_EQ(::symlink(other.c_str(), file.c_str()), 0); }, all,
         {}},
        {"a folder", [&] { std::filesystem::create_directories(file + "/inside"); }, {}, {lost}},
        {"50 MB", [&] { WriteBytes(file, sound + "value \"Pad\" binary \"" + std::string(50 << 20, 'a') + "\"\n"); },
         all, {"记录文件过大", "其后的记录都已丢失"}},
        {"a file that may not be read",
         [&] {
             WriteBytes(file, sound);
             ASSERT_EQ(::chmod(file.c_str(), 0), 0);
         },
         {}, {lost}, true},
    };
    const std::string folder = std::filesystem::path(file).parent_path().string();
    Record({"ADD_HISTORY_ACCOUNT"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // What the case before left: the file as it made it, and the copies.
        std::filesystem::remove_all(file);
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.path().filename().string().rfind("registry.damaged-", 0) == 0)
                std::filesystem::remove_all(entry.path());
        c.make();
        notices.clear();
        Events();
        // The next start, in a process of its own when the file may not be read.
        const auto start = [&]() -> int {
            HangWatch watch(c.name, 60);
            CXOREncrypt::SetKey(nullptr, 0);
            manager.Reset();
            manager.LoadHistoryAccounts();
            std::vector<std::string> accounts = Events();
            bool told = c.told.empty() ? notices.empty() : notices.size() == 1;
            for (const std::string& part : c.told)
                told = told && notices[0].find(part) != std::string::npos;
            if (accounts == c.accounts && told)
                return 0;
            for (const std::string& account : accounts)
                std::fprintf(stderr, "offered: %s\n", account.c_str());
            for (const std::string& notice : notices)
                std::fprintf(stderr, "told: %s\n", notice.c_str());
            return 1;
        };
        EXPECT_EQ(c.unprivileged ? testsupport::RunUnprivileged(home.Path(), start) : start(), 0);
    }
    EXPECT_EQ(FileBytes(other), sound) << "a link's target stays as it was";

    // The store works again, also when its name is a hard link to another file of the
    // user's: that file is read as the store it holds, and the next log-on is saved and
    // offered at the start after it, the other file left as it was.
    std::filesystem::remove_all(file);
    ASSERT_EQ(::link(other.c_str(), file.c_str()), 0);
    Events();
    manager.Reset();
    manager.LoadHistoryAccounts();
    EXPECT_EQ(Events(), all);
    SaveAfterLogon("demo4", "123456", 10004, 800004);
    win32::WaitForBackgroundWrites();
    Events();
    manager.Reset();
    manager.LoadHistoryAccounts();
    const std::vector<std::string> offered = Events();
    EXPECT_NE(std::find(offered.begin(), offered.end(), "ADD_HISTORY_ACCOUNT|demo4|10004"), offered.end());
    EXPECT_EQ(FileBytes(other), sound) << "the file the store's name was linked to";
}

TEST_F(AccountsTest, AWebAccountIsNotSavedInTheStore)
{
    UsersFile::Load(config, "abc");
    manager.SetWebLogon("alice", "tok");
    SaveAfterLogon("alice", "x", 10009, 1);
    std::string value;
    EXPECT_FALSE(ReadUserValue(10009, "UserAccount", value));
}

TEST_F(AccountsTest, RegistrationFormChecks)
{
    WriteIni("[GameFrame]\r\nRegPath=vmplay\r\n[REGISTER]\r\nIdentity=1\r\nIncludeQQ=2\r\n");
    ReloadConfig();
    Record({"SHOW_ERROR_STR"});
    RegisterFormInput good;
    good.account = "newuser";
    good.nickname = "新人";
    good.qq = "12345";
    good.password = "secret1";
    good.idNumber = "110105199003071239";
    struct Case {
        const char* name;
        std::function<void(RegisterFormInput&)> change;
        const char* event;
    };
    const Case cases[] = {
        {"short account", [](RegisterFormInput& f) { f.account = " abcd "; },
         "SHOW_ERROR_STR|10|帐号名字的长度最短为 5 位字符，请重新输入注册帐号！"},
        {"empty nickname", [](RegisterFormInput& f) { f.nickname = "   "; },
         "SHOW_ERROR_STR|10|游戏昵称不能为空，请重新输入游戏昵称！"},
        {"no QQ", [](RegisterFormInput& f) { f.qq.clear(); }, "SHOW_ERROR_STR|10|联系QQ不能为空，请输入你的常用QQ号！"},
        // (a refusal of the password typed: the registration card takes the user back to it)
        {"short password", [](RegisterFormInput& f) { f.password = "12345"; },
         "SHOW_ERROR_STR|10|游戏密码长度最短为 6 位字符，请重新输入游戏密码！|password"},
        {"wrong identity number", [](RegisterFormInput& f) { f.idNumber = "110105199003071238"; },
         "SHOW_ERROR_STR|10|请输入正确的身份证号码！"},
    };
    for (const Case& c : cases) {
        RegisterFormInput input = good;
        c.change(input);
        EXPECT_FALSE(CheckRegisterForm(input)) << c.name;
        EXPECT_EQ(Events(), std::vector<std::string>{c.event}) << c.name;
    }
    EXPECT_EQ(window.starts, 0);
    EXPECT_TRUE(CheckRegisterForm(good));
    EXPECT_EQ(window.starts, 1);
    EXPECT_TRUE(manager.IsRegister());
    EXPECT_FALSE(manager.IsGuestRegister());
    EXPECT_STREQ(manager.GetAccount(), "newuser");
    EXPECT_STREQ(manager.GetPassword(), "secret1");
}

TEST_F(AccountsTest, ABannedWordInTheAccountIsNamed)
{
    // The shipped word list of the program folder.
    Record({"SHOW_ERROR_STR"});
    RegisterFormInput input;
    input.account = "myfuckname";
    input.nickname = "n";
    input.password = "secret1";
    EXPECT_FALSE(CheckRegisterForm(input));
    EXPECT_EQ(Events(), std::vector<std::string>{"SHOW_ERROR_STR|10|你申请的帐号包含非法字符[FUCK]，请重新输入注册帐号！"});
}

TEST_F(AccountsTest, RegistrationsOnAnotherDayStartTheSaveCountAgain)
{
    UsersFile::WriteWord(config, UsersFile::kSaveCountOffset, 4);
    UsersFile::WriteWord(config, UsersFile::kRegisterTimeOffset, 1718452800);  // 2024-06-15 12:00
    RegisterFormInput input;
    input.account = "newuser";
    input.nickname = "n";
    input.password = "secret1";
    ASSERT_TRUE(CheckRegisterForm(input, 1718452800 + 3600));  // same day
    EXPECT_EQ(UsersFile::ReadWord(config, UsersFile::kSaveCountOffset), 4u);
    ASSERT_TRUE(CheckRegisterForm(input, 1718452800 + 86400));  // the next day
    EXPECT_EQ(UsersFile::ReadWord(config, UsersFile::kSaveCountOffset), 0u);
    EXPECT_EQ(UsersFile::ReadWord(config, UsersFile::kRegisterTimeOffset), 1718452800u + 86400u);
}

TEST_F(AccountsTest, GuestAccountsRegisterOnceAndLogOnAfterwards)
{
    UsersFile::Load(config, "abc");
    int next = 0;
    const int digits[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1, 2, 9, 9, 9, 9, 9, 9};
    auto digit = [&] { return digits[next++ % 18]; };

    CreateGuestAccount(false, digit);
    EXPECT_TRUE(manager.IsRegister());
    EXPECT_TRUE(manager.IsGuestRegister());
    EXPECT_STREQ(manager.GetAccount(), "GU123456");
    EXPECT_STREQ(manager.GetPassword(), "480317");
    EXPECT_EQ(config.RegisterForm()[14] & 0x03, 0x03);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(config.RegisterForm().data() + 47)), "游客123456");

    // Logged on: the guest account is kept, the non-guest count is not touched.
    GetSelfUserRecord().dwUserID = 20001;
    manager.SaveAccount();
    EXPECT_EQ(UsersFile::GuestAccount(config), "GU123456");
    EXPECT_EQ(UsersFile::ReadWord(config, UsersFile::kSaveCountOffset), 0u);

    // Next time the saved guest logs on.
    manager.Reset();
    CreateGuestAccount(false, digit);
    EXPECT_FALSE(manager.IsRegister());
    EXPECT_TRUE(manager.IsGuestLogon());
    EXPECT_STREQ(manager.GetAccount(), "GU123456");
    manager.SaveAccount();
    EXPECT_EQ(UsersFile::ReadWord(config, UsersFile::kSaveCountOffset), 0u);

    // Forced: a new one even with one saved.
    CreateGuestAccount(true, digit);
    EXPECT_TRUE(manager.IsRegister());
    EXPECT_STREQ(manager.GetAccount(), "GU999999");
}
