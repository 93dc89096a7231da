/*
 * Tests a key store that keeps HKEY_CURRENT_USER keys and values in one text file under the folder
 * named by XDG_CONFIG_HOME. It drives the store through the Reg* calls, the CKeyStoreBatch scope,
 * the damage record from TakeKeyStoreDamage and the profile helpers. The KeyStore fixture gives
 * each test its own folder and sends every report into g_reports, so a test can check both what a
 * call returns and what was told. Reopen copies the file into a fresh folder, so later reads come
 * from the file alone. Parameterized suites feed in damaged files, odd file kinds and refused
 * links, and the last tests cover size limits, leftovers and the application profile.
 */
#include "platform/win32/AppProfile.h"
#include "platform/win32/AtomicFile.h"
#include "platform/win32/Registry.h"
#include "platform/win32/Report.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/RootOnly.h"
#include "tests/support/TempFolder.h"
#include "tests/support/Unprivileged.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <thread>
#include <vector>

using namespace win32;
using testsupport::TempFolder;

namespace {

// Report texts collected by CollectReport in arrival order. SetUp clears it, and tests compare its
// size to count how many times the store told something.
std::vector<std::string> g_reports;
void CollectReport(const char* text) { g_reports.emplace_back(text); }

// Every test gets its own configuration folder, so its own key store file.
class KeyStore : public ::testing::Test {
protected:
    // Saves the caller's XDG_CONFIG_HOME before pointing it at this test's own folder, so TearDown
    // can put it back. The reports are cleared and the sink set before any store call, so no
    // report of the test is missed.
    void SetUp() override
    {
        // The text is copied into a string at once, because the pointer getenv returns may no
        // longer hold it after the setenv in UseFolder.
        const char* old = std::getenv("XDG_CONFIG_HOME");
        // A null pointer, not an empty string, marks a variable that was unset, so TearDown can
        // unset it again instead of setting it empty.
        m_oldConfig = old ? std::make_unique<std::string>(old) : nullptr;
        UseFolder(m_first);
        g_reports.clear();
        SetReportSink(&CollectReport);
    }
    void TearDown() override
    {
        // The sink is cleared before the environment is restored, so no report made after the test
        // reaches g_reports through this fixture.
        SetReportSink(nullptr);
        if (m_oldConfig)
            ::setenv("XDG_CONFIG_HOME", m_oldConfig->c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
    }

    // Reopen and the helpers that write the file by hand rely on KeyStoreFilePath naming the file
    // under the folder set here.
    static void UseFolder(const TempFolder& folder) { ::setenv("XDG_CONFIG_HOME", folder.Path().c_str(), 1); }

    // Continues with a copy of the file in a fresh folder, so what follows is read from
    // the file and not from anything held in memory.
    void Reopen()
    {
        // The new folder is held in m_reopened, so it lives until the next Reopen or the end of
        // the test. The copy is made before UseFolder because until then KeyStoreFilePath still
        // names the old file.
        auto next = std::make_unique<TempFolder>();
        // copy_file fails when the target folder is missing, so the subfolder is made first.
        std::filesystem::create_directories(next->Path() + "/Tarnwick");
        std::filesystem::copy_file(KeyStoreFilePath(), next->Path() + "/Tarnwick/registry");
        UseFolder(*next);
        m_reopened = std::move(next);
    }

    // The key store file's whole content as bytes. It is empty when the file cannot be opened.
    static std::string FileText()
    {
        return TempFolderRead(KeyStoreFilePath());
    }
    // Reads a file in 4096-byte pieces into one string. A missing or unreadable file gives an
    // empty string, which a caller cannot tell from an empty file.
    static std::string TempFolderRead(const std::string& path)
    {
        std::string text;
        FILE* f = std::fopen(path.c_str(), "rb");
        if (!f)
            return text;
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0)
            text.append(buffer, n);
        std::fclose(f);
        return text;
    }

    // Creates or opens a key below HKEY_CURRENT_USER. A failure is recorded together with the path
    // but does not stop the test, and the handle returned is then whatever the call left in a
    // variable that started as null.
    static HKEY Create(const char* path)
    {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, path, &key), ERROR_SUCCESS) << path;
        return key;
    }
    // Opens for reading only and returns the status, so tests can expect failures such as
    // ERROR_FILE_NOT_FOUND.
    static LSTATUS Open(const char* path, HKEY* key) { return RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_READ, key); }
    // A string value of a key, "(none)" when there is no such key or value.
    static std::string StringValue(const char* path, const char* name)
    {
        HKEY key = nullptr;
        if (Open(path, &key) != ERROR_SUCCESS)
            return "(none)";
        char text[64] = {};
        // The call is offered one byte less than the buffer holds, so the zeroed last byte always
        // ends the text. A value longer than 63 bytes gets ERROR_MORE_DATA and so gives "(none)".
        std::uint32_t size = sizeof text - 1;
        const LSTATUS status = RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<std::uint8_t*>(text), &size);
        RegCloseKey(key);
        // The key is closed before the status is looked at, so neither answer leaves a handle
        // open.
        return status == ERROR_SUCCESS ? text : "(none)";
    }

    // Lists subkey names by index in enumeration order and stops at ERROR_NO_MORE_ITEMS. Any other
    // failure is recorded, and the name is still added.
    static std::vector<std::string> SubkeyNames(HKEY key)
    {
        std::vector<std::string> names;
        char name[256];
        for (std::uint32_t i = 0;; ++i) {
            // size is reset on every pass because each call overwrites it with the length of the
            // name it wrote.
            std::uint32_t size = sizeof(name);
            LSTATUS status = RegEnumKeyExA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr);
            if (status == ERROR_NO_MORE_ITEMS)
                break;
            EXPECT_EQ(status, ERROR_SUCCESS);
            // The length reported must be the name's length without its terminating zero.
            EXPECT_EQ(size, std::strlen(name));
            names.emplace_back(name);
        }
        return names;
    }

    // The folder each test starts in. DamagedCopy, WriteStoreFile and the permission checks look
    // here.
    TempFolder m_first;
    // The folder of the latest Reopen; null until the first one.
    std::unique_ptr<TempFolder> m_reopened;
    // The XDG_CONFIG_HOME value found at SetUp; null when the variable was unset.
    std::unique_ptr<std::string> m_oldConfig;
};

// A literal with every byte it holds, zeros included (not its terminating zero).
template <std::size_t N>
std::string B(const char (&text)[N])
{
    // N counts the literal's terminating zero, so dropping just that one keeps any zeros written
    // inside. For example, B("abc\0") has an N of 5 and gives the 4 bytes a, b, c, 0.
    return std::string(text, N - 1);
}

// The 256 byte values 0 to 255 in order. It checks that a binary value keeps every possible byte.
std::string AllBytes()
{
    std::string bytes;
    for (int i = 0; i < 256; ++i)
        bytes += static_cast<char>(i);
    return bytes;
}

// One value of the round-trip test. The bytes written and the bytes expected back differ for
// strings whose terminating zeros the store adds or trims.
struct RoundTrip {
    const char* name;
    std::uint32_t type;
    std::string stored;  // as given to RegSetValueExA
    std::string read;    // as RegQueryValueExA gives it back
};

TEST_F(KeyStore, ValuesRoundTripThroughTheFile)
{
    // Both extremes of a DWORD are checked: all bits set and all bits clear.
    const std::uint32_t big = 0xFFFFFFFFu;
    const std::uint32_t zero = 0;
    // The cases set out the string rules. A REG_SZ without a terminating zero comes back with one:
    // "abc" is 3 bytes in and 4 out. Extra zeros at the end are cut to one, and an empty string
    // comes back as a single zero. Binary and multi-string values come back byte for byte, and the
    // unnamed value and names with quotes and percent signs keep their spelling.
    const std::vector<RoundTrip> cases = {
        {"UserAccount", REG_SZ, B("player one\0"), B("player one\0")},
        {"Gbk", REG_SZ, B("\xD6\xD0\xCE\xC4 \"%\\ \n\r\t"), B("\xD6\xD0\xCE\xC4 \"%\\ \n\r\t\0")},
        {"NoTerminator", REG_SZ, "abc", B("abc\0")},
        {"ManyTerminators", REG_SZ, B("abc\0\0\0"), B("abc\0")},
        {"Empty", REG_SZ, "", B("\0")},
        {"", REG_SZ, B("default value\0"), B("default value\0")},
        {"GameID", REG_DWORD, std::string(reinterpret_cast<const char*>(&big), 4), std::string(reinterpret_cast<const char*>(&big), 4)},
        {"Zero", REG_DWORD, std::string(reinterpret_cast<const char*>(&zero), 4), std::string(reinterpret_cast<const char*>(&zero), 4)},
        {"Blob", REG_BINARY, AllBytes(), AllBytes()},
        {"EmptyBlob", REG_BINARY, "", ""},
        {"Multi", REG_MULTI_SZ, B("a\0b\0\0"), B("a\0b\0\0")},
        {"Name with \"quotes\" and %", REG_DWORD, std::string(reinterpret_cast<const char*>(&zero), 4), std::string(reinterpret_cast<const char*>(&zero), 4)},
    };
    // All values go to one key five levels below the root, so the file must carry the whole path.
    HKEY key = Create("Software\\MiravelGame\\GameClient\\UserInfo\\12345");
    for (const auto& c : cases)
        ASSERT_EQ(RegSetValueExA(key, c.name, 0, c.type, reinterpret_cast<const std::uint8_t*>(c.stored.data()),
                                 static_cast<std::uint32_t>(c.stored.size())),
                  ERROR_SUCCESS)
            << c.name;
    RegCloseKey(key);

    const std::string text = FileText();
    // Every byte of the file must be below 0x80. Names and values holding higher bytes, like the
    // REG_SZ case and AllBytes, must therefore reach the file in some escaped form.
    for (char c : text)
        ASSERT_LT(static_cast<unsigned char>(c), 0x80) << "the file is plain ASCII";
    // From here on, every read comes from the copied file, so the checks test what the file holds
    // and not what the process remembers.
    Reopen();

    // The path is spelled in other cases than at creation, and the open must still find it.
    ASSERT_EQ(Open("software\\MIRAVELGAME\\GameClient\\userinfo\\12345", &key), ERROR_SUCCESS);
    for (const auto& c : cases) {
        std::uint32_t type = 0;
        std::uint32_t size = 0;
        // A query with a null buffer gives the type and the size the value needs, which must match
        // the expected read bytes.
        ASSERT_EQ(RegQueryValueExA(key, c.name, nullptr, &type, nullptr, &size), ERROR_SUCCESS) << c.name;
        EXPECT_EQ(type, c.type) << c.name;
        EXPECT_EQ(size, c.read.size()) << c.name;
        // The buffer is 8 bytes longer than needed and filled with 'X'. The comparison then covers
        // exactly the bytes the call reports in room.
        std::string data(size + 8, 'X');
        std::uint32_t room = static_cast<std::uint32_t>(data.size());
        ASSERT_EQ(RegQueryValueExA(key, c.name, nullptr, &type, reinterpret_cast<std::uint8_t*>(data.data()), &room),
                  ERROR_SUCCESS);
        EXPECT_EQ(data.substr(0, room), c.read) << c.name;
    }
    RegCloseKey(key);
}

TEST_F(KeyStore, QuerySizesFollowTheWindowsRules)
{
    HKEY key = Create("Software\\T");
    const char text[] = "0123456789";
    // sizeof(text) is 11: ten digits and the terminating zero.
    ASSERT_EQ(RegSetValueExA(key, "S", 0, REG_SZ, reinterpret_cast<const std::uint8_t*>(text), sizeof(text)), ERROR_SUCCESS);
    char buffer[16];
    std::memset(buffer, 'X', sizeof(buffer));
    // Five bytes is too small for the 11-byte value. The call must answer ERROR_MORE_DATA, put the
    // needed 11 into size and leave the buffer untouched.
    std::uint32_t size = 5;
    std::uint32_t type = 0;
    EXPECT_EQ(RegQueryValueExA(key, "S", nullptr, &type, reinterpret_cast<std::uint8_t*>(buffer), &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 11u);
    EXPECT_EQ(buffer[0], 'X') << "nothing written on ERROR_MORE_DATA";
    // A missing value is ERROR_FILE_NOT_FOUND even when the caller gives only a size.
    EXPECT_EQ(RegQueryValueExA(key, "missing", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegQueryValueExA(key, "S", nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS) << "only asks whether it exists";

    const std::uint8_t three[3] = {1, 2, 3};
    // A REG_DWORD must be exactly 4 bytes, so 3 bytes are refused.
    EXPECT_EQ(RegSetValueExA(key, "D", 0, REG_DWORD, three, 3), ERROR_INVALID_PARAMETER);
    // A nonzero size with no data is refused.
    EXPECT_EQ(RegSetValueExA(key, "D", 0, REG_BINARY, nullptr, 3), ERROR_INVALID_PARAMETER);
    // Values cannot be set on the root handle itself.
    EXPECT_EQ(RegSetValueExA(HKEY_CURRENT_USER, "D", 0, REG_BINARY, three, 3), ERROR_ACCESS_DENIED);
    RegCloseKey(key);
}

TEST_F(KeyStore, NamesIgnoreCaseKeepTheirSpellingAndEnumerateSorted)
{
    // "SOFTWARE\\p\\B\\x" reaches the keys created as "Software", "P" and "b" in other case. It
    // adds "x" below "b" and no new name under P.
    for (const char* name : {"Software\\P\\b", "Software\\P\\A", "Software\\P\\c", "Software\\P\\10", "Software\\P\\9",
                             "SOFTWARE\\p\\B\\x"})
        RegCloseKey(Create(name));
    // A GBK name whose second byte is "\" is one name, not a path.
    RegCloseKey(Create("Software\\P\\\x81\x5C"));
    // Second bytes that look like letters are not folded.
    RegCloseKey(Create("Software\\P\\\xD6\x41"));
    // "\xD6\x41" and "\xD6\x61" stay two keys because their second bytes are not folded.
    RegCloseKey(Create("Software\\P\\\xD6\x61"));
    HKEY parent = nullptr;
    ASSERT_EQ(Open("Software\\P", &parent), ERROR_SUCCESS);
    // The order compares bytes: "10" comes before "9", letters sort whatever their case ("A", "b",
    // "c"), and names with bytes of 0x80 or more come after them. "b" keeps the spelling it was
    // created with.
    EXPECT_EQ(SubkeyNames(parent),
              (std::vector<std::string>{"10", "9", "A", "b", "c", "\x81\x5C", "\xD6\x41", "\xD6\x61"}));

    std::uint32_t value = 7;
    // "ALPHA" sets the value first created as "alpha", so three names remain and the first
    // spelling stays.
    for (const char* name : {"Zeta", "alpha", "Beta", "ALPHA"})
        ASSERT_EQ(RegSetValueExA(parent, name, 0, REG_DWORD, reinterpret_cast<std::uint8_t*>(&value), 4), ERROR_SUCCESS);
    std::vector<std::string> values;
    char name[64];
    // Enumerates values until any failure, which here is the end of the list.
    for (std::uint32_t i = 0;; ++i) {
        std::uint32_t size = sizeof(name);
        std::uint32_t type = 0;
        if (RegEnumValueA(parent, i, name, &size, nullptr, &type, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        EXPECT_EQ(type, static_cast<std::uint32_t>(REG_DWORD));
        values.emplace_back(name);
    }
    // Values also enumerate in order regardless of case: "alpha", then "Beta", then "Zeta".
    EXPECT_EQ(values, (std::vector<std::string>{"alpha", "Beta", "Zeta"}));

    // Two characters of room is too small for the first subkey name "10" with its terminating
    // zero, so the answer is ERROR_MORE_DATA.
    std::uint32_t small = 2;
    EXPECT_EQ(RegEnumKeyExA(parent, 0, name, &small, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    // Index 99 is past the eight subkeys created above.
    EXPECT_EQ(RegEnumKeyA(parent, 99, name, sizeof(name)), ERROR_NO_MORE_ITEMS);
    RegCloseKey(parent);
}

TEST_F(KeyStore, CreateTellsWhetherTheKeyIsNew)
{
    HKEY key = nullptr;
    std::uint32_t disposition = 0;
    // All four levels are created in one call, and the disposition tells that the deepest key is
    // new.
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\N\\Deep\\Key", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, static_cast<std::uint32_t>(REG_CREATED_NEW_KEY));
    RegCloseKey(key);
    // The same path in lower case opens the key just created, and the disposition says so.
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "software\\n\\deep\\key", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, static_cast<std::uint32_t>(REG_OPENED_EXISTING_KEY));
    HKEY child = nullptr;
    ASSERT_EQ(RegCreateKeyA(key, "Below", &child), ERROR_SUCCESS) << "relative to an open key";
    RegCloseKey(child);
    RegCloseKey(key);
    // The key made relative to the open handle is found by its full path from the root.
    EXPECT_EQ(Open("Software\\N\\Deep\\Key\\Below", &key), ERROR_SUCCESS);
    RegCloseKey(key);
}

TEST_F(KeyStore, DeletingATreeTakesEverythingBelowAndNothingElse)
{
    std::uint32_t one = 1;
    // Three keys, each given a value "V": two below UserInfo, one beside it.
    for (const char* path : {"Software\\X\\GameClient\\UserInfo\\1\\deep", "Software\\X\\GameClient\\UserInfo\\2",
                             "Software\\X\\GameClient\\LogonServer"}) {
        HKEY key = Create(path);
        RegSetValueExA(key, "V", 0, REG_DWORD, reinterpret_cast<std::uint8_t*>(&one), 4);
        RegCloseKey(key);
    }
    HKEY client = nullptr;
    ASSERT_EQ(Open("Software\\X\\GameClient", &client), ERROR_SUCCESS);
    HKEY stale = nullptr;
    // This handle stays open while its key is deleted, to check what a handle to a deleted key
    // answers.
    ASSERT_EQ(Open("Software\\X\\GameClient\\UserInfo\\2", &stale), ERROR_SUCCESS);

    EXPECT_EQ(RegDeleteKeyA(client, "UserInfo"), ERROR_ACCESS_DENIED) << "a key with subkeys needs the tree call";
    // The tree call matches the name regardless of case and removes UserInfo with both its subkeys
    // and their values.
    EXPECT_EQ(RegDeleteTreeA(client, "userinfo"), ERROR_SUCCESS);
    // A second delete of the same tree finds nothing.
    EXPECT_EQ(RegDeleteTreeA(client, "UserInfo"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(SubkeyNames(client), (std::vector<std::string>{"LogonServer"}));

    std::uint32_t size = 4;
    // Reading through the stale handle answers ERROR_KEY_DELETED rather than the old value.
    EXPECT_EQ(RegQueryValueExA(stale, "V", nullptr, nullptr, reinterpret_cast<std::uint8_t*>(&one), &size),
              ERROR_KEY_DELETED);
    RegCloseKey(stale);

    // LogonServer has no subkeys, so the plain delete works.
    EXPECT_EQ(RegDeleteKeyA(client, "LogonServer"), ERROR_SUCCESS);
    // GameClient itself never had a value "V"; only the keys below it did.
    EXPECT_EQ(RegDeleteValueA(client, "V"), ERROR_FILE_NOT_FOUND);
    // After Reopen the deletes must be in the file: UserInfo is gone and GameClient has no subkeys
    // left.
    Reopen();
    HKEY key = nullptr;
    EXPECT_EQ(Open("Software\\X\\GameClient\\UserInfo", &key), ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(Open("Software\\X\\GameClient", &key), ERROR_SUCCESS);
    EXPECT_TRUE(SubkeyNames(key).empty());
    RegCloseKey(key);
    RegCloseKey(client);
}

TEST_F(KeyStore, DeletingBelowAKeyKeepsTheKey)
{
    HKEY key = Create("Software\\Y\\Z");
    std::uint32_t one = 1;
    RegSetValueExA(key, "V", 0, REG_DWORD, reinterpret_cast<std::uint8_t*>(&one), 4);
    RegCloseKey(key);
    ASSERT_EQ(Open("Software\\Y", &key), ERROR_SUCCESS);
    RegSetValueExA(key, "W", 0, REG_DWORD, reinterpret_cast<std::uint8_t*>(&one), 4);
    // With a null subkey, the tree call empties the open key. Its subkey "Z" and its own value "W"
    // go, while the key itself stays, as the open below shows.
    EXPECT_EQ(RegDeleteTreeA(key, nullptr), ERROR_SUCCESS);
    EXPECT_TRUE(SubkeyNames(key).empty());
    EXPECT_EQ(RegQueryValueExA(key, "W", nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
    EXPECT_EQ(Open("Software\\Y", &key), ERROR_SUCCESS);
    RegCloseKey(key);
}

TEST_F(KeyStore, HandlesAndRoots)
{
    HKEY key = nullptr;
    EXPECT_EQ(Open("Software\\Missing", &key), ERROR_FILE_NOT_FOUND);
    // A failed open leaves the handle null.
    EXPECT_EQ(key, nullptr);
    // HKEY_CLASSES_ROOT holds nothing in this store.
    EXPECT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, ".htm", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    // HKEY_LOCAL_MACHINE cannot be written.
    EXPECT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, "Software\\A", &key), ERROR_ACCESS_DENIED);
    key = Create("Software\\H");
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    // A handle closed once is no longer valid for a second close or for any query.
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegQueryValueExA(key, "V", nullptr, nullptr, nullptr, nullptr), ERROR_INVALID_HANDLE);
    // Closing the predefined root handle is accepted.
    EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
    std::string tooLong(256, 'k');
    // A single key name of 256 characters is refused.
    EXPECT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, tooLong.c_str(), &key), ERROR_INVALID_PARAMETER);
}

TEST_F(KeyStore, FileIsPrivate)
{
    RegCloseKey(Create("Software\\M"));
    struct stat st;
    ASSERT_EQ(::stat(KeyStoreFilePath().c_str(), &st), 0);
    // The file can be read and written by its owner only, and the folder holding it can be entered
    // by its owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat((m_first.Path() + "/Tarnwick").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(KeyStore, FailedWriteKeepsTheOldFileAndTheOldValues)
{
    HKEY key = Create("Software\\MiravelGame\\GameClient");
    const char old[] = "old";
    ASSERT_EQ(RegSetValueExA(key, "S", 0, REG_SZ, reinterpret_cast<const std::uint8_t*>(old), sizeof(old)), ERROR_SUCCESS);
    // The file's bytes after the last good write, kept to compare after the failed one.
    const std::string before = FileText();

    const std::string big(64 * 1024, 'n');
    {
        // While limit is in scope, the 64 KiB value cannot be written and the call answers
        // ERROR_DISK_FULL.
        testsupport::FileSizeLimit limit(before.size() + 16);
        EXPECT_EQ(RegSetValueExA(key, "S", 0, REG_SZ, reinterpret_cast<const std::uint8_t*>(big.c_str()),
                                 static_cast<std::uint32_t>(big.size() + 1)),
                  ERROR_DISK_FULL);
        HKEY other = nullptr;
        // A new key with a 200-character name must also fail under the limit, whatever the status.
        EXPECT_NE(RegCreateKeyA(HKEY_CURRENT_USER, std::string("Software\\" + std::string(200, 'k')).c_str(), &other),
                  ERROR_SUCCESS);
    }
    // The failed writes leave the file byte for byte as it was.
    EXPECT_EQ(FileText(), before);
    std::filesystem::path folder = std::filesystem::path(KeyStoreFilePath()).parent_path();
    // Only the store file and its lock file may remain in the folder; no temporary from the failed
    // writes.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "registry" || name == "registry.lock") << "left behind: " << name;
    }

    char buffer[8] = {};
    std::uint32_t size = sizeof(buffer);
    // The value read back is the old one, so the refused write did not change what the store holds
    // in memory either.
    ASSERT_EQ(RegQueryValueExA(key, "S", nullptr, nullptr, reinterpret_cast<std::uint8_t*>(buffer), &size), ERROR_SUCCESS);
    EXPECT_STREQ(buffer, "old") << "the store does not believe in a change that never reached the disk";
    RegCloseKey(key);
}

// Two processes changing the store at once lose nothing of each other's changes.
TEST_F(KeyStore, ChangesOfTwoProcessesAllArrive)
{
    RegCloseKey(Create("Software\\Shared"));
    // Each process writes 40 values under its own prefix, so 80 in all must arrive.
    constexpr int kEach = 40;
    // Returns false at the first failed call, so the child's exit status tells whether all its
    // writes went through.
    auto writeValues = [](const char* prefix) {
        HKEY key = nullptr;
        if (RegOpenKeyA(HKEY_CURRENT_USER, "Software\\Shared", &key) != ERROR_SUCCESS)
            return false;
        for (int i = 0; i < kEach; ++i) {
            std::uint32_t value = static_cast<std::uint32_t>(i);
            std::string name = prefix + std::to_string(i);
            if (RegSetValueExA(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<std::uint8_t*>(&value), 4) !=
                ERROR_SUCCESS)
                return false;
        }
        RegCloseKey(key);
        return true;
    };
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves with _exit, so it runs no exit handlers and none of the test framework's
    // teardown in its copy of the parent.
    if (child == 0)
        ::_exit(writeValues("child") ? 0 : 1);
    EXPECT_TRUE(writeValues("parent"));
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The child must have ended normally with status 0.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // The count is read from a copy of the file, so it shows the changes that reached the file and
    // not this process's memory.
    Reopen();
    HKEY key = nullptr;
    ASSERT_EQ(Open("Software\\Shared", &key), ERROR_SUCCESS);
    std::uint32_t count = 0;
    char name[64];
    for (;; ++count) {
        std::uint32_t size = sizeof(name);
        if (RegEnumValueA(key, count, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
    }
    // 80 values: none of either process was lost.
    EXPECT_EQ(count, 2u * kEach);
    RegCloseKey(key);
}

// Inode number of a file, or 0 when stat fails. The test below uses a changed inode to see that
// the file was written again as a new file.
std::uint64_t InodeOf(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_ino) : 0;
}

TEST_F(KeyStore, ABatchWritesItsChangesOnceWhenItEnds)
{
    HKEY key = Create("Software\\Batch");
    const std::uint64_t before = InodeOf(KeyStoreFilePath());
    const std::string textBefore = FileText();
    {
        // Changes inside this scope are not written until it ends.
        CKeyStoreBatch batch;
        {
            CKeyStoreBatch inner;  // nested: only the outermost one writes
            std::uint32_t one = 1;
            ASSERT_EQ(RegSetValueExA(key, "One", 0, REG_DWORD, reinterpret_cast<std::uint8_t*>(&one), 4), ERROR_SUCCESS);
        }
        const char text[] = "two";
        ASSERT_EQ(RegSetValueExA(key, "Two", 0, REG_SZ, reinterpret_cast<const std::uint8_t*>(text), sizeof(text)),
                  ERROR_SUCCESS);
        // Creating a key is held back just like setting a value.
        HKEY below = Create("Software\\Batch\\Below");
        RegCloseKey(below);

        // The thread sees its changes at once; the file is still the one it was.
        char buffer[8] = {};
        std::uint32_t size = sizeof(buffer);
        EXPECT_EQ(RegQueryValueExA(key, "Two", nullptr, nullptr, reinterpret_cast<std::uint8_t*>(buffer), &size),
                  ERROR_SUCCESS);
        EXPECT_STREQ(buffer, "two");
        // While the batch lives, neither the inode nor the content changes.
        EXPECT_EQ(InodeOf(KeyStoreFilePath()), before);
        EXPECT_EQ(FileText(), textBefore);
    }
    // When the outer batch ends, the file is written as a new file with another inode.
    EXPECT_NE(InodeOf(KeyStoreFilePath()), before);
    RegCloseKey(key);

    // Read from the file alone, the value set in the inner batch and the key made in the outer one
    // are both there.
    Reopen();
    ASSERT_EQ(Open("Software\\Batch\\Below", &key), ERROR_SUCCESS);
    RegCloseKey(key);
    ASSERT_EQ(Open("Software\\Batch", &key), ERROR_SUCCESS);
    std::uint32_t one = 0, size = 4;
    EXPECT_EQ(RegQueryValueExA(key, "One", nullptr, nullptr, reinterpret_cast<std::uint8_t*>(&one), &size), ERROR_SUCCESS);
    EXPECT_EQ(one, 1u);
    RegCloseKey(key);
}

TEST_F(KeyStore, AnotherThreadsChangeWaitsForTheBatchAndBothArrive)
{
    HKEY key = Create("Software\\Shared");
    // Set by the other thread only when both its open and its set succeed.
    std::atomic<bool> written{false};
    std::thread other;
    {
        CKeyStoreBatch batch;
        // The thread starts while this thread's batch is open; its change must wait for the batch
        // and still arrive.
        other = std::thread([&] {
            std::uint32_t value = 2;
            HKEY own = nullptr;
            if (RegOpenKeyA(HKEY_CURRENT_USER, "Software\\Shared", &own) == ERROR_SUCCESS &&
                RegSetValueExA(own, "Other", 0, REG_DWORD, reinterpret_cast<std::uint8_t*>(&value), 4) == ERROR_SUCCESS)
                written = true;
            RegCloseKey(own);
        });
        std::uint32_t value = 1;
        ASSERT_EQ(RegSetValueExA(key, "Mine", 0, REG_DWORD, reinterpret_cast<std::uint8_t*>(&value), 4), ERROR_SUCCESS);
    }
    // The join comes only after the batch has ended. If the thread waits for the batch, joining
    // inside it would never return.
    other.join();
    EXPECT_TRUE(written);
    RegCloseKey(key);

    // Both values must be in the file.
    Reopen();
    ASSERT_EQ(Open("Software\\Shared", &key), ERROR_SUCCESS);
    for (const char* name : {"Mine", "Other"}) {
        std::uint32_t value = 0, size = 4;
        EXPECT_EQ(RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<std::uint8_t*>(&value), &size),
                  ERROR_SUCCESS)
            << name;
    }
    RegCloseKey(key);
}


TEST_F(KeyStore, ABatchWrittenInTheBackgroundIsReadAtOnceAndLandsBeforeTheNextWriter)
{
    HKEY key = Create("Software\\Later");
    {
        // This batch's file write is left to the background writer after the scope ends.
        CKeyStoreBatch batch(CKeyStoreBatch::Write::InBackground);
        const char text[] = "token";
        ASSERT_EQ(RegSetValueExA(key, "Token", 0, REG_SZ, reinterpret_cast<const std::uint8_t*>(text), sizeof(text)),
                  ERROR_SUCCESS);
    }
    // This process reads the change at once, whether the file has it yet or not.
    char buffer[8] = {};
    std::uint32_t size = sizeof(buffer);
    ASSERT_EQ(RegQueryValueExA(key, "Token", nullptr, nullptr, reinterpret_cast<std::uint8_t*>(buffer), &size),
              ERROR_SUCCESS);
    EXPECT_STREQ(buffer, "token");
    // A change made right after waits for the batch's file and keeps what it holds.
    std::uint32_t one = 1;
    // This write is made while the batch's write may still be pending. It must land after that
    // write and keep "Token".
    ASSERT_EQ(RegSetValueExA(key, "After", 0, REG_DWORD, reinterpret_cast<std::uint8_t*>(&one), 4), ERROR_SUCCESS);
    // Waits for the writer, so the file can be checked.
    WaitForBackgroundWrites();
    // The string value appears in the file in quotes.
    EXPECT_NE(FileText().find("\"token\""), std::string::npos) << FileText();
    // No write reported a failure.
    EXPECT_TRUE(g_reports.empty());
    RegCloseKey(key);

    Reopen();
    ASSERT_EQ(Open("Software\\Later", &key), ERROR_SUCCESS);
    size = sizeof(buffer);
    EXPECT_EQ(RegQueryValueExA(key, "Token", nullptr, nullptr, reinterpret_cast<std::uint8_t*>(buffer), &size),
              ERROR_SUCCESS);
    EXPECT_STREQ(buffer, "token");
    one = 0;
    size = 4;
    EXPECT_EQ(RegQueryValueExA(key, "After", nullptr, nullptr, reinterpret_cast<std::uint8_t*>(&one), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(one, 1u);
    RegCloseKey(key);
}

TEST_F(KeyStore, ABatchWhoseWriteFailsDropsItsChangesAndTells)
{
    HKEY key = Create("Software\\MiravelGame\\GameClient");
    // Both kinds of batch are put through the same failure.
    for (const CKeyStoreBatch::Write write : {CKeyStoreBatch::Write::Now, CKeyStoreBatch::Write::InBackground}) {
        SCOPED_TRACE(write == CKeyStoreBatch::Write::Now ? "written now" : "written in the background");
        // Reports are cleared for each kind, so exactly one report per run is expected.
        g_reports.clear();
        const char old[] = "old";
        ASSERT_EQ(RegSetValueExA(key, "S", 0, REG_SZ, reinterpret_cast<const std::uint8_t*>(old), sizeof(old)),
                  ERROR_SUCCESS);
        const std::string before = FileText();
        const std::string big(64 * 1024, 'n');
        {
            // The same limit as in the failed-write test; the 64 KiB value cannot fit under it.
            testsupport::FileSizeLimit limit(before.size() + 16);
            {
                CKeyStoreBatch batch(write);
                EXPECT_EQ(RegSetValueExA(key, "S", 0, REG_SZ, reinterpret_cast<const std::uint8_t*>(big.c_str()),
                                         static_cast<std::uint32_t>(big.size() + 1)),
                          ERROR_SUCCESS)
                    << "within the batch the change is taken";
            }
            WaitForBackgroundWrites();  // while the limit holds
        }
        // Whichever way the batch was written, the file keeps its old content.
        EXPECT_EQ(FileText(), before);
        ASSERT_EQ(g_reports.size(), 1u);
        // The single report says the change could not be written.
        EXPECT_NE(g_reports[0].find("could not be written"), std::string::npos) << g_reports[0];
        // After the failure, the change the batch had taken is gone from memory too.
        char buffer[8] = {};
        std::uint32_t size = sizeof(buffer);
        ASSERT_EQ(RegQueryValueExA(key, "S", nullptr, nullptr, reinterpret_cast<std::uint8_t*>(buffer), &size),
                  ERROR_SUCCESS);
        EXPECT_STREQ(buffer, "old") << "the store reads the file again";
    }
    RegCloseKey(key);
}

// A named file content for the damaged-file suite; name labels the case in output and in the
// test's name.
struct Damage {
    const char* name;
    const char* text;
};

// Writes content as the key store file after creating the subfolder under folder. The file written
// is the one KeyStoreFilePath names.
void WriteStoreFile(const std::string& folder, const std::string& content)
{
    std::filesystem::create_directories(folder + "/Tarnwick");
    FILE* f = std::fopen(KeyStoreFilePath().c_str(), "wb");
    // An ASSERT in a void helper ends only this helper, not the test that called it.
    ASSERT_NE(f, nullptr);
    std::fwrite(content.data(), 1, content.size(), f);
    std::fclose(f);
}

// Path of a file in the store's subfolder whose name starts with "registry.damaged-", or empty
// when there is none. With several, it gives the last one the directory listing yields.
std::string DamagedCopy(const std::string& folder)
{
    std::string aside;
    for (const auto& entry : std::filesystem::directory_iterator(folder + "/Tarnwick"))
        if (entry.path().filename().string().rfind("registry.damaged-", 0) == 0)
            aside = entry.path().string();
    return aside;
}

// A file whose first line is not the store's: nothing of it can be read.
class DamagedKeyStore : public KeyStore, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedKeyStore, IsKeptAsideReportedAndReplaced)
{
    const std::string content = GetParam().text;
    // The damaged content is in place before any call, so the first call reads it.
    WriteStoreFile(m_first.Path(), content);
    HKEY key = nullptr;
    // Nothing of the file is read, so the key is missing.
    EXPECT_EQ(Open("Software\\A", &key), ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(g_reports.size(), 1u);
    // The one report calls the file damaged.
    EXPECT_NE(g_reports[0].find("damaged"), std::string::npos) << g_reports[0];

    const std::string aside = DamagedCopy(m_first.Path());
    ASSERT_FALSE(aside.empty()) << "the damaged file is kept";
    // The copy put aside holds the damaged content byte for byte.
    EXPECT_EQ(TempFolderRead(aside), content);
    const auto damage = TakeKeyStoreDamage();
    ASSERT_TRUE(damage.has_value());
    // The whole file counts as damaged, not single lines.
    EXPECT_TRUE(damage->wholeFile);
    EXPECT_EQ(damage->keptAs, aside);
    EXPECT_FALSE(TakeKeyStoreDamage().has_value()) << "told once";

    // The store starts afresh: a key can be made and opened, and no further report is sent.
    RegCloseKey(Create("Software\\A"));
    EXPECT_EQ(Open("Software\\A", &key), ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(g_reports.size(), 1u);
}

// Names a case by its name in test output.
void PrintTo(const Damage& d, std::ostream* os) { *os << d.name; }

// Makes a test name from a case name by turning every byte that is not a letter or digit into '_'.
// For example, "a FIFO nobody writes" becomes "a_FIFO_nobody_writes".
std::string CaseName(const char* name)
{
    std::string n;
    for (const char* p = name; *p; ++p)
        n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return n;
}

// Contents judged damaged as a whole, from an empty file to files whose damaged lines are as many
// as those that read.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedKeyStore,
    ::testing::Values(Damage{"empty", ""}, Damage{"other header", "[Software]\nA=1\n"},
                      Damage{"binary noise", "\x7f" "ELF\x01\x02\x00\xff"},
                      Damage{"a damaged first line and nothing after it that reads",
                             "tarnwick-keystore 2\nkex \"A\"\nvalue \"V\" dword 1\n"},
                      Damage{"as many lines lost as read", "tarnwick-keystor\nkey \"A\"\nfoo\n"}),
    [](const auto& info) { return CaseName(info.param.name); });

// Damaged lines of a file that is the store's: they are left out, with the values of a
// key whose line is damaged; every other line stays, the content is copied aside and the
// file rewritten with what was kept, and the loss is there to be told once.
struct LineDamage {
    // Case label, also used for the test's name.
    const char* name;
    const char* lines;  // after the header, before a sound key "Later"
    // How many lines the damage record must count as lost.
    std::size_t lost;
    std::vector<std::string> keys;  // keys that lost values
};

class DamagedKeyStoreLines : public KeyStore, public ::testing::WithParamInterface<LineDamage> {};

TEST_P(DamagedKeyStoreLines, KeepTheLinesThatRead)
{
    const LineDamage& c = GetParam();
    // The damaged lines sit between the first line and a sound key "Later" with a subkey, which
    // must read whatever comes before.
    const std::string content = std::string("tarnwick-keystore 1\n") + c.lines +
                                "\nkey \"Later\"\nvalue \"L\" sz \"kept\"\nkey \"Later\" \"Sub\"\nvalue \"N\" dword 7\n";
    WriteStoreFile(m_first.Path(), content);

    HKEY key = nullptr;
    // The sound lines after the damage are still read.
    ASSERT_EQ(Open("Later", &key), ERROR_SUCCESS);
    char text[16] = {};
    std::uint32_t size = sizeof text;
    EXPECT_EQ(RegQueryValueExA(key, "L", nullptr, nullptr, reinterpret_cast<std::uint8_t*>(text), &size), ERROR_SUCCESS);
    EXPECT_STREQ(text, "kept");
    RegCloseKey(key);
    ASSERT_EQ(Open("Later\\Sub", &key), ERROR_SUCCESS);
    RegCloseKey(key);

    ASSERT_EQ(g_reports.size(), 1u);
    // The one report speaks of damaged lines.
    EXPECT_NE(g_reports[0].find("damaged lines"), std::string::npos) << g_reports[0];
    const std::string aside = DamagedCopy(m_first.Path());
    ASSERT_FALSE(aside.empty());
    EXPECT_EQ(TempFolderRead(aside), content) << "the damaged content is kept";
    const auto damage = TakeKeyStoreDamage();
    ASSERT_TRUE(damage.has_value());
    EXPECT_FALSE(damage->wholeFile);
    // The lost count must match the case's own count of damaged lines.
    EXPECT_EQ(damage->lostLines, c.lost);
    // keys lists only keys that were kept but lost values. A key whose own line is damaged is not
    // listed there.
    EXPECT_EQ(damage->keys, c.keys);
    EXPECT_EQ(damage->keptAs, aside);
    EXPECT_FALSE(TakeKeyStoreDamage().has_value()) << "told once";

    // The file holds what was kept: read afresh, it is whole.
    Reopen();
    // The rewritten file reads without damage, and nothing more is reported.
    ASSERT_EQ(Open("Later", &key), ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_FALSE(TakeKeyStoreDamage().has_value());
    EXPECT_EQ(g_reports.size(), 1u);
}

void PrintTo(const LineDamage& d, std::ostream* os) { *os << d.name; }

// The lost counts follow the lines. In "a damaged key drops its values only", key "B" lacks its
// closing quote, so its line and its two values are lost: 3 lines. Key "A" and its value stay, so
// keys is empty. A bad value line under a sound key puts that key in keys, as "A\\B" for a key of
// two names.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedKeyStoreLines,
    ::testing::Values(LineDamage{"unknown line", "key \"A\"\nfoo \"x\"", 1, {}},
                      LineDamage{"value before any key", "value \"V\" dword 1", 1, {}},
                      LineDamage{"missing quote: the key and its value", "key \"A\nvalue \"V\" dword 1", 2, {}},
                      LineDamage{"bad escape", "key \"A%G1\"", 1, {}},
                      LineDamage{"cut escape", "key \"A%4\"", 1, {}},
                      LineDamage{"number too big", "key \"A\"\nvalue \"V\" dword 4294967296", 1, {"A"}},
                      LineDamage{"negative number", "key \"A\"\nvalue \"V\" dword -1", 1, {"A"}},
                      LineDamage{"odd hex", "key \"A\" \"B\"\nvalue \"V\" binary \"abc\"", 1, {"A\\B"}},
                      LineDamage{"unknown kind", "key \"A\"\nvalue \"V\" float \"1\"", 1, {"A"}},
                      LineDamage{"value twice", "key \"A\"\nvalue \"V\" dword 1\nvalue \"v\" dword 2", 1, {"A"}},
                      LineDamage{"empty key name", "key \"\"", 1, {}},
                      LineDamage{"zero in a key name", "key \"A%00B\"", 1, {}},
                      LineDamage{"zero in a value name", "key \"A\"\nvalue \"%00V\" dword 1", 1, {"A"}},
                      LineDamage{"key without names", "key", 1, {}},
                      LineDamage{"value line cut in the middle", "key \"A\"\nvalue \"V\" sz \"ab", 1, {"A"}},
                      LineDamage{"a damaged key drops its values only",
                                 "key \"A\"\nvalue \"V\" dword 1\nkey \"B\nvalue \"W\" dword 2\nvalue \"X\" dword 3", 3, {}}),
    [](const auto& info) { return CaseName(info.param.name); });

// A store's file whose first line an editor or a disk touched: the lines after it are
// kept. A byte-order mark and CR line ends lose nothing; a damaged or missing first line
// is one lost line, the file copied aside and rewritten whole.
struct FirstLine {
    const char* name;
    // The whole file to write, first line included.
    std::string content;
    std::size_t lost;  // 0: no damage at all
};

class KeyStoreFirstLine : public KeyStore, public ::testing::WithParamInterface<FirstLine> {};

// Two keys below the first line, "A" with a string and "A\\B" with a number, which every case must
// read.
const std::string kBody = "key \"A\"\nvalue \"S\" sz \"kept\"\nkey \"A\" \"B\"\nvalue \"N\" dword 7\n";

// Puts '\r' before each '\n', and the search goes on two places further to skip the newline just
// moved. For example, "a\nb\n" becomes "a\r\nb\r\n".
std::string WithCrLf(std::string text)
{
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2))
        text.insert(at, 1, '\r');
    return text;
}

TEST_P(KeyStoreFirstLine, KeepsTheLinesAfterIt)
{
    const FirstLine& c = GetParam();
    WriteStoreFile(m_first.Path(), c.content);
    // Whatever happened to the first line, the string under "A" is read.
    EXPECT_EQ(StringValue("A", "S"), "kept");
    HKEY key = nullptr;
    ASSERT_EQ(Open("A\\B", &key), ERROR_SUCCESS);
    std::uint32_t number = 0;
    std::uint32_t size = sizeof number;
    EXPECT_EQ(RegQueryValueExA(key, "N", nullptr, nullptr, reinterpret_cast<std::uint8_t*>(&number), &size), ERROR_SUCCESS);
    EXPECT_EQ(number, 7u);
    RegCloseKey(key);

    const auto damage = TakeKeyStoreDamage();
    // A case without loss leaves no record, no report and no copy aside.
    if (c.lost == 0) {
        EXPECT_FALSE(damage.has_value());
        EXPECT_TRUE(g_reports.empty());
        EXPECT_TRUE(DamagedCopy(m_first.Path()).empty());
        return;
    }
    ASSERT_TRUE(damage.has_value());
    EXPECT_FALSE(damage->wholeFile);
    // Exactly the case's count of lines is lost.
    EXPECT_EQ(damage->lostLines, c.lost);
    // The copy aside holds the file as it was written, mark and CRs included.
    EXPECT_EQ(TempFolderRead(damage->keptAs), c.content);
    ASSERT_EQ(g_reports.size(), 1u);
    // The one report says the file was rewritten.
    EXPECT_NE(g_reports[0].find("rewritten"), std::string::npos) << g_reports[0];
    // The rewrite drops the mark, the CRs and the bad first line, and puts the store's own first
    // line above the body.
    EXPECT_EQ(FileText(), "tarnwick-keystore 1\n" + kBody) << "the lines that read, under the store's first line";
}

void PrintTo(const FirstLine& c, std::ostream* os) { *os << c.name; }

// A byte-order mark or CR line ends alone cost nothing. A first line with one letter changed, cut
// short or missing costs one line, and the body is kept.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeyStoreFirstLine,
    ::testing::Values(FirstLine{"a byte-order mark", "\xEF\xBB\xBF" "tarnwick-keystore 1\n" + kBody, 0},
                      FirstLine{"CR line ends", WithCrLf("tarnwick-keystore 1\n" + kBody), 0},
                      FirstLine{"both", "\xEF\xBB\xBF" + WithCrLf("tarnwick-keystore 1\n" + kBody), 0},
                      FirstLine{"one letter changed", "tarnwick-keystorf 1\n" + kBody, 1},
                      FirstLine{"cut short", "tarnwick-keystore\n" + kBody, 1},
                      FirstLine{"a letter changed, with a mark and CRs",
                                "\xEF\xBB\xBF" + WithCrLf("tarnwick-keyst0re 1\n" + kBody), 1},
                      FirstLine{"missing", kBody, 1}),
    [](const auto& info) { return CaseName(info.param.name); });

// What a damaged key line still tells of its key, for the program to name what was lost:
// its path as far as the line reads, and the values after it.
TEST_F(KeyStore, ADamagedKeyLineTellsWhatItsTextStillShows)
{
    // Eight lines are lost. They are the 10002 key line and its three values, the "kex" line and
    // its value, and the "%zz" key line and its value. The 10004 key and its value read.
    WriteStoreFile(m_first.Path(), "tarnwick-keystore 1\n"
                                   "key \"S\" \"G\" \"UserInfo\" \"10002\n"
                                   "value \"UserAccount\" sz \"demo2\"\n"
                                   "value \"GameID\" dword 800002\n"
                                   "value \"Bad\" sz \"x\n"
                                   "kex \"S\" \"G\" \"UserInfo\" \"10003\"\n"
                                   "value \"UserAccount\" sz \"demo3\"\n"
                                   "key \"S\" \"G\" \"UserInfo\" \"10004\"\n"
                                   "value \"UserAccount\" sz \"demo4\"\n"
                                   "key \"%zz\" \"10005\"\n"
                                   "value \"GameID\" dword 800005\n");
    HKEY key = nullptr;
    ASSERT_EQ(Open("S\\G\\UserInfo\\10004", &key), ERROR_SUCCESS);
    RegCloseKey(key);
    const auto damage = TakeKeyStoreDamage();
    ASSERT_TRUE(damage.has_value());
    EXPECT_EQ(damage->lostLines, 8u);
    using Strings = std::vector<std::pair<std::string, std::string>>;
    // One lost key for each of the three damaged key lines, in the order of the text.
    ASSERT_EQ(damage->lostKeys.size(), 3u);
    EXPECT_EQ(damage->lostKeys[0].path, "S\\G\\UserInfo") << "a name without its closing quote does not read";
    // Its three value lines include the "Bad" line that is cut short.
    EXPECT_EQ(damage->lostKeys[0].valueLines, 3u);
    // Of those lines, only UserAccount comes back as a string: GameID is a number and "Bad" does
    // not read.
    EXPECT_EQ(damage->lostKeys[0].strings, (Strings{{"UserAccount", "demo2"}}));
    // A line starting "kex" still gives the names it holds.
    EXPECT_EQ(damage->lostKeys[1].path, "S\\G\\UserInfo\\10003");
    EXPECT_EQ(damage->lostKeys[1].valueLines, 1u);
    EXPECT_EQ(damage->lostKeys[1].strings, (Strings{{"UserAccount", "demo3"}}));
    // A first name with a bad escape reads nothing, so the path is empty while its value line is
    // still counted.
    EXPECT_EQ(damage->lostKeys[2].path, "");
    EXPECT_EQ(damage->lostKeys[2].valueLines, 1u);
    EXPECT_TRUE(damage->lostKeys[2].strings.empty());
}

// Of a lost key's strings only its account is kept for the notice: no password's cipher
// nor token stays in memory with the damage.
TEST_F(KeyStore, ALostKeyKeepsOnlyTheStringThatNamesIt)
{
    WriteStoreFile(m_first.Path(), "tarnwick-keystore 1\n"
                                   "key \"S\" \"10002\n"
                                   "value \"UserPassword\" sz \"cipher\"\n"
                                   "value \"useraccount\" sz \"demo2\"\n"
                                   "value \"UserPassToken\" sz \"token\"\n");
    HKEY key = nullptr;
    // The only key line is lost, so not even its first name "S" exists.
    EXPECT_EQ(Open("S", &key), ERROR_FILE_NOT_FOUND);
    const auto damage = TakeKeyStoreDamage();
    ASSERT_TRUE(damage.has_value());
    ASSERT_EQ(damage->lostKeys.size(), 1u);
    // All three value lines count, whatever they hold.
    EXPECT_EQ(damage->lostKeys[0].valueLines, 3u);
    using Strings = std::vector<std::pair<std::string, std::string>>;
    // Of three string values only the account stays. It is found regardless of case and kept in
    // the file's spelling.
    EXPECT_EQ(damage->lostKeys[0].strings, (Strings{{"useraccount", "demo2"}}));
}

// What stands where the store's file should be and is no plain file of the user's: it is
// never read (no wait on a FIFO, no read of a device or through a link), it is moved aside
// whole and reported as damaged, and the store starts afresh beside it.
struct OddStore {
    const char* name;
    // Puts the odd thing at the store file's path.
    std::function<void(const std::string& file)> make;
};

class OddKeyStore : public KeyStore, public ::testing::WithParamInterface<OddStore> {};

TEST_P(OddKeyStore, IsReportedKeptAsideAndReplaced)
{
    // The subfolder is made by hand because the case puts its own thing at the file path.
    std::filesystem::create_directories(m_first.Path() + "/Tarnwick");
    GetParam().make(KeyStoreFilePath());
    HKEY key = nullptr;
    // Whatever stands there is not read, so the key is missing.
    EXPECT_EQ(Open("A", &key), ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_NE(g_reports[0].find("damaged"), std::string::npos) << g_reports[0];
    const auto damage = TakeKeyStoreDamage();
    ASSERT_TRUE(damage.has_value());
    // Counted as whole-file damage.
    EXPECT_TRUE(damage->wholeFile);
    // The odd thing is what was moved aside, under the name DamagedCopy finds.
    EXPECT_EQ(damage->keptAs, DamagedCopy(m_first.Path()));
    EXPECT_FALSE(damage->keptAs.empty());

    // The store starts a new file in its place, and a fresh read finds it whole.
    RegCloseKey(Create("A"));
    Reopen();
    EXPECT_EQ(Open("A", &key), ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_FALSE(TakeKeyStoreDamage().has_value());
}

void PrintTo(const OddStore& c, std::ostream* os) { *os << c.name; }

INSTANTIATE_TEST_SUITE_P(
    Cases, OddKeyStore,
    ::testing::Values(OddStore{"a FIFO nobody writes", [](const std::string& file) { ::mkfifo(file.c_str(), 0600); }},
                      OddStore{"a folder",
                               [](const std::string& file) {
                                   // A folder with something inside, so it is not empty.
                                   std::filesystem::create_directories(file + "/inside");
                               }}),
    [](const auto& info) { return CaseName(info.param.name); });

// The user keeps the store elsewhere (a dot-files folder) and links it from its place: what
// the link leads to is read and replaced, and the link stays a link. A damaged file there is
// moved aside beside itself (never the link), the store starts afresh through the link, and
// the copies beside it go with RemoveKeyStoreCopies.
TEST_F(KeyStore, ALinkTheUserMadeLeadsTheStoreToWhatItLeadsTo)
{
    std::filesystem::create_directories(m_first.Path() + "/Tarnwick");
    std::filesystem::create_directories(m_first.Path() + "/dots");
    const std::string target = m_first.Path() + "/dots/keystore";
    const std::string content = "tarnwick-keystore 1\nkey \"A\"\nvalue \"S\" sz \"kept\"\n";
    {
        FILE* f = std::fopen(target.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(content.data(), 1, content.size(), f);
        std::fclose(f);
    }
    // The link's text is relative: from the store's subfolder, "../dots/keystore" reaches the
    // target in the folder beside it.
    ASSERT_EQ(::symlink("../dots/keystore", KeyStoreFilePath().c_str()), 0);
    // Reading through the link gives the target's value.
    EXPECT_EQ(StringValue("A", "S"), "kept");
    RegCloseKey(Create("B"));
    // A change writes through the link, and the target gains the new key line at its end.
    EXPECT_EQ(TempFolderRead(target), content + "key \"B\"\n");
    struct stat info {};
    ASSERT_EQ(::lstat(KeyStoreFilePath().c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode)) << "the link stays";
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    // The target written through the link is private to its owner.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_TRUE(g_reports.empty());
    EXPECT_FALSE(TakeKeyStoreDamage().has_value());

    // What it leads to damaged (written by another program): kept aside beside it.
    {
        FILE* f = std::fopen(target.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("[Software]\nA=1\n", f);
        std::fclose(f);
    }
    HKEY key = nullptr;
    // The target now holds another format, so nothing of it is read.
    EXPECT_EQ(Open("A", &key), ERROR_FILE_NOT_FOUND);
    const auto damage = TakeKeyStoreDamage();
    ASSERT_TRUE(damage.has_value());
    EXPECT_TRUE(damage->wholeFile);
    EXPECT_FALSE(damage->refusedLink);
    // The copy aside sits beside the target and is named after it, not after the link.
    EXPECT_EQ(damage->keptAs, m_first.Path() + "/dots/keystore.damaged-whole");
    EXPECT_EQ(TempFolderRead(damage->keptAs), "[Software]\nA=1\n");
    ASSERT_EQ(::lstat(KeyStoreFilePath().c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode)) << "the link is never moved aside";
    // Nothing is put aside in the store's own folder.
    EXPECT_EQ(DamagedCopy(m_first.Path()), "");
    RegCloseKey(Create("C"));
    // The store starts afresh in the target, which now holds only the first line and the new key.
    EXPECT_EQ(TempFolderRead(target), "tarnwick-keystore 1\nkey \"C\"\n");
    // One copy removed: the one beside the target.
    EXPECT_EQ(RemoveKeyStoreCopies(), 1);
    EXPECT_FALSE(std::filesystem::exists(m_first.Path() + "/dots/keystore.damaged-whole"));
}

struct RefusedStoreLink {
    const char* name;
    // Whether the case can be set up only as root; CaseCanRun decides whether it runs here.
    bool needsRoot;
    // Makes the link at `file` to the store at `target`, or to something else.
    std::function<void(const std::string& file, const std::string& target)> make;
};

class RefusedKeyStoreLink : public KeyStore, public ::testing::WithParamInterface<RefusedStoreLink> {};

// A link the user did not make, or that leads to no plain file of the user's, is refused as
// a file that may not be read: told once, nothing read, written or moved through it or over
// it, calls and batches fail until it is gone. The file put back in its place, everything
// it held is there.
TEST_P(RefusedKeyStoreLink, IsToldAndCostsNothing)
{
    // A case that cannot run here ends without checks.
    if (!testsupport::CaseCanRun(GetParam().needsRoot, GetParam().name))
        return;
    std::filesystem::create_directories(m_first.Path() + "/Tarnwick");
    std::filesystem::create_directories(m_first.Path() + "/dots");
    const std::string content = "tarnwick-keystore 1\nkey \"A\"\nvalue \"S\" sz \"kept\"\n";
    const std::string target = m_first.Path() + "/dots/registry";
    {
        FILE* f = std::fopen(target.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(content.data(), 1, content.size(), f);
        std::fclose(f);
    }
    // The link made here stands at the store file's path and leads to the target or elsewhere.
    GetParam().make(KeyStoreFilePath(), target);
    HKEY key = nullptr;
    // ERROR_CANTREAD, not ERROR_FILE_NOT_FOUND: the store does not start afresh over a refused
    // link.
    EXPECT_EQ(Open("A", &key), ERROR_CANTREAD);
    const auto damage = TakeKeyStoreDamage();
    ASSERT_TRUE(damage.has_value());
    EXPECT_TRUE(damage->wholeFile);
    // Both unreadable and refusedLink are set, setting this case apart from a damaged file.
    EXPECT_TRUE(damage->unreadable);
    EXPECT_TRUE(damage->refusedLink);
    // Nothing was copied aside, so keptAs is empty.
    EXPECT_EQ(damage->keptAs, "");
    // Creates fail the same way, directly and inside a background batch.
    EXPECT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, "B", &key), ERROR_CANTREAD);
    {
        CKeyStoreBatch batch(CKeyStoreBatch::Write::InBackground);
        EXPECT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, "C", &key), ERROR_CANTREAD);
    }
    WaitForBackgroundWrites();
    EXPECT_FALSE(TakeKeyStoreDamage().has_value()) << "told once";
    ASSERT_FALSE(g_reports.empty());
    // The first report says the link was not followed.
    EXPECT_NE(g_reports[0].find("not followed"), std::string::npos) << g_reports[0];
    // Every report names the store file's path.
    for (const std::string& report : g_reports)
        EXPECT_NE(report.find(KeyStoreFilePath()), std::string::npos) << report;
    struct stat info {};
    ASSERT_EQ(::lstat(KeyStoreFilePath().c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode)) << "the link stays";
    // The target is untouched.
    EXPECT_EQ(TempFolderRead(target), content);
    EXPECT_EQ(DamagedCopy(m_first.Path()), "") << "nothing moved aside";
    // The dots folder's first entry is still the target.
    EXPECT_EQ(std::filesystem::directory_iterator(m_first.Path() + "/dots")->path(), target);

    // Put back: the file in the link's place.
    ASSERT_EQ(::rename(target.c_str(), KeyStoreFilePath().c_str()), 0);
    EXPECT_EQ(StringValue("A", "S"), "kept");
    RegCloseKey(Create("B"));
    EXPECT_EQ(StringValue("A", "S"), "kept");
    EXPECT_FALSE(TakeKeyStoreDamage().has_value());
}

void PrintTo(const RefusedStoreLink& c, std::ostream* os) { *os << c.name; }

// Refused links: one to a device, one owned by another user (which only root can make), one into a
// folder anyone may write, and one whose way passes through a folder anyone may write.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedKeyStoreLink,
    ::testing::Values(
        RefusedStoreLink{"a link to dev zero", false,
                         [](const std::string& file, const std::string&) { (void)!::symlink("/dev/zero", file.c_str()); }},
        RefusedStoreLink{"a link of another user",
                         true,
                         [](const std::string& file, const std::string& target) {
                             (void)!::symlink(target.c_str(), file.c_str());
                             (void)!::lchown(file.c_str(), testsupport::kAnotherUser, testsupport::kAnotherUser);
                         }},
        RefusedStoreLink{"a link into a folder others may write", false,
                         [](const std::string& file, const std::string& target) {
                             (void)!::symlink(target.c_str(), file.c_str());
                             (void)!::chmod(std::filesystem::path(target).parent_path().c_str(), 0777);
                         }},
        RefusedStoreLink{"a link whose way another user may change", false,
                         [](const std::string& file, const std::string& target) {
                             // The shared folder sits beside the dots folder. mkdir is followed by
                             // chmod because the umask may cut the mode bits mkdir gets.
                             const std::string shared = std::filesystem::path(target).parent_path().parent_path() / "shared";
                             (void)!::mkdir(shared.c_str(), 0777);
                             (void)!::chmod(shared.c_str(), 0777);
                             (void)!::symlink((std::filesystem::path(target).parent_path()).c_str(),
                                              (shared + "/dots").c_str());
                             (void)!::symlink((shared + "/dots/registry").c_str(), file.c_str());
                         }}),
    [](const auto& info) { return CaseName(info.param.name); });

// A file that may not be read (as a user other than root, who reads it all the same) is
// the user's store all the same: told once, left where it is as it is, and neither read
// nor written over (by a change or a batch) until it may be read again.
TEST_F(KeyStore, AFileThatMayNotBeReadIsToldAndLeftAsItIs)
{
    const std::string content = "tarnwick-keystore 1\nkey \"A\"\nvalue \"S\" sz \"kept\"\n";
    WriteStoreFile(m_first.Path(), content);
    // With mode 0 no one but root may read the file, so the checks run in a process without root.
    ASSERT_EQ(::chmod(KeyStoreFilePath().c_str(), 0), 0);
    // The lambda's result comes back here: 0 means every check passed, and each other number names
    // the first check that failed.
    const int result = testsupport::RunUnprivileged(m_first.Path(), [] {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, "A", 0, KEY_READ, &key) != ERROR_CANTREAD)
            return 1;
        const auto damage = TakeKeyStoreDamage();
        // The record marks the whole file as unreadable and names no copy aside.
        if (!damage || !damage->wholeFile || !damage->unreadable || !damage->keptAs.empty())
            return 2;
        // The one report says the file may not be read.
        if (g_reports.size() != 1 || g_reports[0].find("may not be read") == std::string::npos)
            return 3;
        if (RegCreateKeyA(HKEY_CURRENT_USER, "B", &key) != ERROR_CANTREAD)
            return 4;
        {
            // A batch fails the same way as a plain call.
            CKeyStoreBatch batch;
            if (RegCreateKeyA(HKEY_CURRENT_USER, "C", &key) != ERROR_CANTREAD)
                return 5;
        }
        // Still one report, and no second damage record.
        if (g_reports.size() != 1 || TakeKeyStoreDamage().has_value())
            return 6;  // told once
        return 0;
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(DamagedCopy(m_first.Path()), "") << "nothing moved aside";
    // The mode is restored so this process can read the file.
    ASSERT_EQ(::chmod(KeyStoreFilePath().c_str(), 0600), 0);
    EXPECT_EQ(TempFolderRead(KeyStoreFilePath()), content) << "left as it was";
    // Once it can be read again, the file gives its value.
    EXPECT_EQ(StringValue("A", "S"), "kept");
}

// A file longer than the store reads: its start is read as far as whole lines go, the
// whole file is kept aside, and the loss is told; nothing past the limit is read.
TEST_F(KeyStore, AFileLongerThanTheStoreReadsKeepsItsStart)
{
    // The binary value's text is twice kKeyStoreMaxSize long, so its line cannot end within what
    // is read, while the lines before it are whole.
    std::string content = "tarnwick-keystore 1\nkey \"A\"\nvalue \"S\" sz \"kept\"\nkey \"Big\"\nvalue \"B\" binary \"";
    content.append(kKeyStoreMaxSize * 2, 'a');
    content += "\"\nkey \"Later\"\n";
    WriteStoreFile(m_first.Path(), content);
    EXPECT_EQ(StringValue("A", "S"), "kept");
    HKEY key = nullptr;
    // The key line before the long one reads, but its value is lost and "Later" after it is never
    // reached.
    ASSERT_EQ(Open("Big", &key), ERROR_SUCCESS);
    std::uint32_t size = 0;
    EXPECT_EQ(RegQueryValueExA(key, "B", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
    EXPECT_EQ(Open("Later", &key), ERROR_FILE_NOT_FOUND);

    const auto damage = TakeKeyStoreDamage();
    ASSERT_TRUE(damage.has_value());
    EXPECT_FALSE(damage->wholeFile);
    // The loss is marked as a cut, and no line counts as lost.
    EXPECT_TRUE(damage->cut);
    EXPECT_EQ(damage->lostLines, 0u);
    EXPECT_EQ(TempFolderRead(damage->keptAs), content) << "the whole file, kept aside";
    ASSERT_EQ(g_reports.size(), 1u);
    // The report says the file is longer than the store reads.
    EXPECT_NE(g_reports[0].find("longer than"), std::string::npos) << g_reports[0];
    // The rewritten file holds the whole lines that read, ending with key "Big" without its value.
    EXPECT_EQ(FileText(), "tarnwick-keystore 1\nkey \"A\"\nvalue \"S\" sz \"kept\"\nkey \"Big\"\n");
}

// A store file of readable lines, in the form the store writes: key "A" with "S" = `s`,
// then key "Big" with values of 1000 bytes until the file is at least `size` bytes long.
std::string StoreOfLines(const std::string& s, std::size_t size)
{
    // Each value line is 1023 bytes: `value "` (7), a name like "V0000000" (8), `" sz "` (6), 1000
    // 'x' and the closing quote and newline (2). Lines are added while the text is shorter than
    // size, so the result can pass size by up to 1022 bytes.
    std::string content = "tarnwick-keystore 1\nkey \"A\"\nvalue \"S\" sz \"" + s + "\"\nkey \"Big\"\n";
    char name[16];
    for (int n = 0; content.size() < size; ++n) {
        std::snprintf(name, sizeof name, "V%07d", n);
        content += "value \"" + std::string(name) + "\" sz \"" + std::string(1000, 'x') + "\"\n";
    }
    return content;
}

// The store never writes a file longer than it reads, whatever road a change takes (a call
// of its own, a batch written now or on the writer thread): the change is refused and told,
// the file stays byte for byte as it was, and what is read is still the file's content. A
// change that makes the file shorter goes through.
TEST_F(KeyStore, AChangeThatWouldOutgrowWhatTheStoreReadsIsRefused)
{
    // The file is at least 1500 bytes under the limit, and the check below confirms it ends within
    // it. A 2000-byte value added to it would pass the limit.
    const std::string content = StoreOfLines("kept", kKeyStoreMaxSize - 1500);
    ASSERT_LE(content.size(), kKeyStoreMaxSize);
    WriteStoreFile(m_first.Path(), content);
    EXPECT_EQ(StringValue("A", "S"), "kept");
    EXPECT_FALSE(TakeKeyStoreDamage().has_value());
    const std::string big(2000, 'y');
    // Sets a 2001-byte string (2000 'y' and its zero) on key "A" and returns the status.
    const auto setBig = [&](const char* name) {
        HKEY key = nullptr;
        EXPECT_EQ(Open("A", &key), ERROR_SUCCESS);
        const LSTATUS status = RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const std::uint8_t*>(big.c_str()),
                                              static_cast<std::uint32_t>(big.size() + 1));
        RegCloseKey(key);
        return status;
    };
    struct Road {
        const char* what;
        std::function<void()> change;
    };
    // Three roads to the same change. A plain call is refused at once with ERROR_DISK_FULL. A
    // batch takes the change and is refused at its end. A background batch is refused on the
    // writer.
    const Road roads[] = {
        {"a call", [&] { EXPECT_EQ(setBig("New"), ERROR_DISK_FULL); }},
        {"a batch",
         [&] {
             CKeyStoreBatch batch;
             EXPECT_EQ(setBig("New"), ERROR_SUCCESS) << "seen by the batch's own thread";
         }},
        {"a batch written on the writer thread",
         [&] {
             {
                 CKeyStoreBatch batch(CKeyStoreBatch::Write::InBackground);
                 setBig("New");
             }
             WaitForBackgroundWrites();
         }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.what);
        // Reports are cleared for each road, so each must tell its own "not stored".
        g_reports.clear();
        road.change();
        EXPECT_EQ(FileText(), content) << "the file as it was";
        ASSERT_FALSE(g_reports.empty());
        EXPECT_NE(g_reports[0].find("not stored"), std::string::npos) << g_reports[0];
        // On no road is the refused value read back, even when its batch had taken it.
        EXPECT_EQ(StringValue("A", "New"), "(none)");
        EXPECT_EQ(StringValue("A", "S"), "kept");
    }
    EXPECT_EQ(DamagedCopy(m_first.Path()), "") << "no copy of a file that is whole";

    // Shorter: written.
    HKEY key = nullptr;
    ASSERT_EQ(Open("Big", &key), ERROR_SUCCESS);
    // Dropping one 1023-byte value line makes the file shorter, and that write goes through.
    EXPECT_EQ(RegDeleteValueA(key, "V0000000"), ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_LT(FileText().size(), content.size());
}

// A file of readable lines longer than the store reads, found at start after start (another
// program's, or a copy of an old one put back): each start reads its start and keeps the
// whole file aside, and the copy of the start before is replaced, never added to. The lines
// read are written back no longer than the store reads, so the next start reads them whole.
TEST_F(KeyStore, StartAfterStartWithAnOverlongFileKeepOneCopy)
{
    // Three starts in a row, each with a new overlong file in the first folder.
    for (int start = 0; start < 3; ++start) {
        SCOPED_TRACE(start);
        // The file is 20000 bytes over the limit, and its text names the start, so each start's
        // file and copy differ.
        const std::string content = StoreOfLines("start " + std::to_string(start), kKeyStoreMaxSize + 20000);
        WriteStoreFile(m_first.Path(), content);
        EXPECT_EQ(StringValue("A", "S"), "start " + std::to_string(start));
        const auto damage = TakeKeyStoreDamage();
        ASSERT_TRUE(damage.has_value());
        EXPECT_TRUE(damage->cut);
        std::vector<std::string> copies;
        for (const auto& entry : std::filesystem::directory_iterator(m_first.Path() + "/Tarnwick"))
            if (entry.path().filename().string().rfind("registry.damaged-", 0) == 0)
                copies.push_back(entry.path().string());
        // Exactly one copy: each start's copy replaces the one before.
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_EQ(copies[0], damage->keptAs);
        EXPECT_EQ(TempFolderRead(copies[0]), content) << "this start's file, whole";
        const std::string kept = FileText();
        // What is written back fits within what the store reads.
        EXPECT_LE(kept.size(), kKeyStoreMaxSize);
        // The kept file is a prefix of the written content: the lines read, as they were.
        EXPECT_EQ(content.rfind(kept, 0), 0u) << "the lines read, as they were";

        // The next start of a program reads that file whole: nothing more is cut or copied.
        Reopen();
        EXPECT_EQ(StringValue("A", "S"), "start " + std::to_string(start));
        EXPECT_FALSE(TakeKeyStoreDamage().has_value());
        // Back to the first folder, where the next start writes its file.
        UseFolder(m_first);
    }
}

// A file longer than the store reads whose lines read but are written longer by the store
// (bytes another program left unescaped in its texts): its repair leaves out the last
// accounts of its text until it fits, so the file written is read whole at the next start
// and told once; the accounts left out are told by name, and the rest can be changed.
TEST_F(KeyStore, TheRepairOfAnOverlongFileFitsWhatTheStoreReads)
{
    std::string content = "tarnwick-keystore 1\n";
    const std::string raw(300, '\xB0');  // written "%b0" by the store
    // Accounts run from 100000 upward, each key with an account string and a 300-byte note, until
    // the file is 20000 bytes over the limit. Each note line reads as it is, but the store writes
    // it 600 bytes longer, three bytes for each raw byte.
    for (int id = 100000; content.size() < kKeyStoreMaxSize + 20000; ++id)
        content += "key \"UserInfo\" \"" + std::to_string(id) + "\"\nvalue \"UserAccount\" sz \"acct" +
                   std::to_string(id) + "\"\nvalue \"Note\" sz \"" + raw + "\"\n";
    WriteStoreFile(m_first.Path(), content);
    EXPECT_EQ(StringValue("UserInfo\\100000", "UserAccount"), "acct100000");
    const auto damage = TakeKeyStoreDamage();
    ASSERT_TRUE(damage.has_value());
    EXPECT_TRUE(damage->cut);
    // At least one account had to be left out for the repair to fit.
    ASSERT_FALSE(damage->lostKeys.empty());
    // The accounts left out are the last ones, named in the order of the text.
    const std::string repaired = FileText();
    ASSERT_LE(repaired.size(), kKeyStoreMaxSize);
    // The repair ends on a whole line.
    EXPECT_EQ(repaired.back(), '\n');
    // substr(9) skips "UserInfo\\", 8 letters and a backslash, leaving the number of the first key
    // left out.
    const std::size_t firstLost = std::stoul(damage->lostKeys.front().path.substr(9));
    EXPECT_EQ(damage->lostKeys.front().path, "UserInfo\\" + std::to_string(firstLost));
    // Each left-out key had two value lines, its account and its note.
    EXPECT_EQ(damage->lostKeys.front().valueLines, 2u);
    ASSERT_EQ(damage->lostKeys.front().strings.size(), 1u);
    // Only the account string is kept, not the note.
    EXPECT_EQ(damage->lostKeys.front().strings[0].second, "acct" + std::to_string(firstLost));
    // The account just before the first one left out is still read, and the first one left out is
    // gone.
    EXPECT_EQ(StringValue(("UserInfo\\" + std::to_string(firstLost - 1)).c_str(), "UserAccount"),
              "acct" + std::to_string(firstLost - 1));
    EXPECT_EQ(StringValue(("UserInfo\\" + std::to_string(firstLost)).c_str(), "UserAccount"), "(none)");
    EXPECT_NE(repaired.find("\"UserInfo\" \"" + std::to_string(firstLost - 1) + "\"\n"), std::string::npos);
    // The keys left out follow one another by number, in the order of the text.
    for (std::size_t i = 1; i < damage->lostKeys.size(); ++i)
        EXPECT_EQ(damage->lostKeys[i].path, "UserInfo\\" + std::to_string(firstLost + i));

    // The next start reads it whole: nothing more is cut, copied or told, and a value is
    // changed within what the store reads.
    Reopen();
    EXPECT_EQ(StringValue("UserInfo\\100000", "UserAccount"), "acct100000");
    // The repaired file reads without damage.
    EXPECT_FALSE(TakeKeyStoreDamage().has_value());
    HKEY key = nullptr;
    ASSERT_EQ(Open("UserInfo\\100000", &key), ERROR_SUCCESS);
    // The value is 11 bytes, 10 letters and the zero, the same length as "acct100000", so the file
    // does not grow past what it was.
    EXPECT_EQ(RegSetValueExA(key, "UserAccount", 0, REG_SZ, reinterpret_cast<const std::uint8_t*>("acctXXXXXX"), 11),
              ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(StringValue("UserInfo\\100000", "UserAccount"), "acctXXXXXX");
}

// What writers that died left beside the store (its temporaries, and those of the damaged
// content's copies) goes when a process first reads the store, and with the copies when
// they are removed; a temporary that a live writer holds stays.
TEST_F(KeyStore, LeftoversOfDeadWritersGoThoseOfLiveOnesStay)
{
    WriteStoreFile(m_first.Path(), "tarnwick-keystore 1\nkey \"A\"\n");
    const std::string folder = m_first.Path() + "/Tarnwick/";
    const auto write = [&](const std::string& name) {
        FILE* f = std::fopen((folder + name).c_str(), "wb");
        std::fputs("tarnwick-keystore 1\nkey \"Secret\"\n", f);
        std::fclose(f);
    };
    // Temporaries and a copy's temporary whose writers hold no lock, a copy put aside earlier, and
    // a name that does not match the temporaries' form.
    write("registry.tmp4242.0");
    write("registry.tmp4242.1");
    write("registry.damaged-20260101-000000.tmp4243.0");
    write("registry.damaged-20260101-000000");
    write("registry.tmpx");
    // A writer at work: it holds its temporary's lock.
    write("registry.tmp4244.0");
    // The live writer's lock is held through an open descriptor, and closing it below lets that
    // temporary go.
    const int live = ::open((folder + "registry.tmp4244.0").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(live, LOCK_EX), 0);

    HKEY key = nullptr;
    // The first read of the store sweeps the folder.
    ASSERT_EQ(Open("A", &key), ERROR_SUCCESS);
    RegCloseKey(key);
    const auto names = [&] {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            found.push_back(entry.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
    };
    // The dead writers' temporaries are gone. The damaged copy, the locked temporary and
    // "registry.tmpx" stay.
    EXPECT_EQ(names(), (std::vector<std::string>{"registry", "registry.damaged-20260101-000000", "registry.tmp4244.0",
                                                 "registry.tmpx"}));
    ASSERT_EQ(g_reports.size(), 1u);
    // The removal is told in one report.
    EXPECT_NE(g_reports[0].find("Left-over"), std::string::npos);

    write("registry.damaged-20260101-000000.tmp4245.0");
    // Removing copies takes the damaged copy and its new temporary: 2 files.
    EXPECT_EQ(RemoveKeyStoreCopies(), 2);
    EXPECT_EQ(names(), (std::vector<std::string>{"registry", "registry.tmp4244.0", "registry.tmpx"}));
    ::close(live);
    EXPECT_EQ(RemoveKeyStoreCopies(), 1) << "its writer gone, the temporary goes";
    EXPECT_EQ(names(), (std::vector<std::string>{"registry", "registry.tmpx"}));
}

TEST_F(KeyStore, ApplicationProfileLivesUnderTheRegistryKey)
{
    // Before SetRegistryKey the profile has no place: reads give the default and writes fail.
    EXPECT_EQ(GetProfileInt("vmplay", "LogonMode", 7), 7u) << "before SetRegistryKey";
    EXPECT_FALSE(WriteProfileInt("vmplay", "LogonMode", 1));

    SetRegistryKey("MiravelGame", "Tarnwick");
    EXPECT_EQ(GetProfileInt("vmplay", "LastUserID", 0), 0u);
    ASSERT_TRUE(WriteProfileInt("vmplay", "LogonMode", 1));
    // -2 is stored as a 32-bit number, so it reads back as 0xFFFFFFFE.
    ASSERT_TRUE(WriteProfileInt("vmplay", "LastUserID", -2));
    ASSERT_TRUE(WriteProfileString("vmplay", "Name", "\xD6\xD0\xCE\xC4"));
    Reopen();
    // Section and entry names are matched regardless of case.
    EXPECT_EQ(GetProfileInt("VMPLAY", "logonmode", 0), 1u);
    EXPECT_EQ(GetProfileInt("vmplay", "LastUserID", 0), 0xFFFFFFFEu);
    EXPECT_EQ(GetProfileString("vmplay", "Name"), "\xD6\xD0\xCE\xC4");
    // Reads check the type: a number read of a string gives the default.
    EXPECT_EQ(GetProfileInt("vmplay", "Name", 5), 5u) << "a string is not a number";
    EXPECT_EQ(GetProfileString("vmplay", "LogonMode", "d"), "d") << "a number is not a string";

    HKEY key = nullptr;
    // The profile section is a key under Software, below the two names given to SetRegistryKey.
    ASSERT_EQ(Open("Software\\MiravelGame\\Tarnwick\\vmplay", &key), ERROR_SUCCESS);
    std::uint32_t mode = 0;
    std::uint32_t size = 4;
    EXPECT_EQ(RegQueryValueExA(key, "LogonMode", nullptr, nullptr, reinterpret_cast<std::uint8_t*>(&mode), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(mode, 1u);
    RegCloseKey(key);

    // A null value removes the entry, so the default comes back.
    EXPECT_TRUE(WriteProfileString("vmplay", "Name", nullptr));
    EXPECT_EQ(GetProfileString("vmplay", "Name", "gone"), "gone");
    // A null entry removes the whole section key and the values in it.
    EXPECT_TRUE(WriteProfileString("vmplay", nullptr, nullptr));
    EXPECT_EQ(Open("Software\\MiravelGame\\Tarnwick\\vmplay", &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(GetProfileInt("vmplay", "LogonMode", 3), 3u);
    // The profile key is cleared so later tests start without one.
    SetRegistryKey(nullptr);
}

}  // namespace
