/*
 * Tests the program's configuration reader and its two INI helpers against files written into a
 * temporary folder. CClientConfig is loaded from a folder and checked for its registry key paths,
 * its defaults when the file or keys are missing, its list of web page origins and its fixed
 * forms. CIniDictionary is checked for typed lookups with defaults, and CIniFile for switching
 * paths, conditional writes, refused values, listing sections and deleting. The table-driven tests
 * make a new folder and object for each row, except the CIniFile fixture, whose rows rewrite
 * test.ini before each write.
 */
#include "foundation/ClientConfig.h"
#include "foundation/IniDictionary.h"
#include "foundation/IniFile.h"
#include "platform/win32/LastError.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// One row of the key-reading table: the file's text and the keyword, identity and QQ flag expected
// from it; rows without those keys expect "vmplay", 0 and 0.
struct ConfigExpectation {
    const char* name;
    const char* ini;  // null: no file
    std::string keyWord;
    std::int32_t identity;
    std::int32_t includeQQ;
};

TEST(ClientConfigTest, ReadsKeysOrDefaults)
{
    // The third row checks that section and key names match in any letter case and that spaces
    // around '=' are dropped ("regpath = Other" gives "Other"); its IncludeQQ is absent, so it
    // stays 0. A non-numeric Identity also falls back to 0.
    const ConfigExpectation cases[] = {
        {"no file", nullptr, "vmplay", 0, 0},
        {"every key", "[GameFrame]\nRegPath=MiravelGame\n[REGISTER]\nIdentity=1\nIncludeQQ=2\n", "MiravelGame", 1, 2},
        {"keys in other letter case", "[gameframe]\nregpath = Other\n[register]\nidentity = 3\n", "Other", 3, 0},
        {"empty file", "", "vmplay", 0, 0},
        {"other sections only", "[PLAZA]\nUserPrivate=x\n", "vmplay", 0, 0},
        {"not a number", "[REGISTER]\nIdentity=abc\n", "vmplay", 0, 0},
    };
    for (const ConfigExpectation& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempFolder folder;
        if (c.ini)
            folder.Write("GameClient.INI", c.ini);
        CClientConfig config;
        // Load reports success even when there is no file, so every row expects true.
        EXPECT_TRUE(config.Load(folder.Path()));
        // The ini path joins the folder and the file name with a backslash, whatever separator the
        // folder uses.
        EXPECT_EQ(config.GetIniPath(), folder.Path() + "\\GameClient.INI");
        EXPECT_EQ(config.GetRegKeyWord(), c.keyWord);
        // Each key path is built from the keyword: with "MiravelGame" the user info key is
        // "Software\MiravelGame\GameClient\UserInfo".
        EXPECT_EQ(config.GetUserInfoKey(), "Software\\" + c.keyWord + "\\GameClient\\UserInfo");
        EXPECT_EQ(config.GetLogonServerKey(), "Software\\" + c.keyWord + "\\GameClient\\LogonServer");
        EXPECT_EQ(config.GetClientKey(), "Software\\" + c.keyWord + "\\GameClient");
        EXPECT_EQ(config.GetUserInfoValueName(), "UserInfo");
        EXPECT_EQ(config.GetIdentity(), c.identity);
        EXPECT_EQ(config.GetIncludeQQ(), c.includeQQ);
        // After any Load, byte 12 of the register form stays below 20 and byte 13 stays 0,
        // whatever the file holds.
        EXPECT_LT(config.RegisterForm()[12], 20);
        EXPECT_EQ(config.RegisterForm()[13], 0);
    }
}

TEST(ClientConfigTest, ReadsTheOriginsOfThePlatformsPages)
{
    struct Case {
        const char* ini;  // null: no file
        std::vector<std::string> origins;
    };
    // Origins are split at commas, trimmed of spaces and tabs, and empty pieces are dropped: the
    // fifth row's five pieces give two origins, and the trailing slash is kept.
    const Case cases[] = {
        {nullptr, {}},
        {"[LOGON]\nServerIP=1.2.3.4\n", {}},
        {"[WEB]\nPageOrigins=\n", {}},
        {"[WEB]\nPageOrigins=https://pay.example.com\n", {"https://pay.example.com"}},
        {"[web]\npageorigins = https://a.example.com:8443 ,\thttp://127.0.0.1:8080/ ,, ,\n",
         {"https://a.example.com:8443", "http://127.0.0.1:8080/"}},
        {"[WEB]\nPageOrigins=,x\n", {"x"}},  // kept as written; the web view checks the form
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini ? c.ini : "(no file)");
        testsupport::TempFolder folder;
        if (c.ini)
            folder.Write("GameClient.INI", c.ini);
        CClientConfig config;
        config.Load(folder.Path());
        EXPECT_EQ(config.GetWebPageOrigins(), c.origins);
        // A second Load on the same object must replace the list, not append to it.
        config.Load(folder.Path());  // read again: not added twice
        EXPECT_EQ(config.GetWebPageOrigins(), c.origins);
    }
}

TEST(ClientConfigTest, FormsStartZeroedAndTheUsersImageSigned)
{
    CClientConfig config;
    const auto& image = config.UsersImage();
    // Before any Load, the users image starts with 'P', 'P', 'A', 0 and all its other bytes are
    // zero.
    EXPECT_EQ(image[0], 'P');
    EXPECT_EQ(image[1], 'P');
    EXPECT_EQ(image[2], 'A');
    EXPECT_EQ(image[3], 0);
    for (std::size_t i = 4; i < image.size(); ++i)
        ASSERT_EQ(image[i], 0) << i;
    for (std::uint8_t b : config.RegisterForm())
        ASSERT_EQ(b, 0);
    EXPECT_EQ(config.GetUserFolderName(), "vmplay");
}

TEST(ClientConfigTest, LongProgramFoldersFit)
{
    testsupport::TempFolder folder;
    // Two 200-character folder levels make a path of more than 400 characters, so Load must not
    // cut the path short.
    const std::string deep = std::string(200, 'd') + "/" + std::string(200, 'e');
    folder.Write(deep + "/GameClient.INI", "[GameFrame]\nRegPath=Deep\n");
    CClientConfig config;
    config.Load(folder.Path() + "/" + deep);
    EXPECT_EQ(config.GetRegKeyWord(), "Deep");
}

TEST(IniDictionaryTest, ReadsTypedValuesByColonNames)
{
    testsupport::TempFolder folder;
    // The Chinese value checks that a multibyte UTF-8 string reads back unchanged.
    folder.Write("GameClient.INI", "[GameFrame]\nFloatDividend=100\nRatio=2.5\nOn=yes\nName=大厅\n");
    CIniDictionary ini;
    ASSERT_TRUE(ini.Load(folder.Path() + "/GameClient.INI"));
    EXPECT_EQ(ini.GetInt("GameFrame", "FloatDividend", 1), 100);
    EXPECT_EQ(ini.GetInt("GameFrame", "Missing", 7), 7);
    EXPECT_DOUBLE_EQ(ini.GetDouble("GameFrame", "Ratio", 0), 2.5);
    EXPECT_TRUE(ini.GetBool("GameFrame", "On", false));
    EXPECT_EQ(ini.GetString("GameFrame", "Name", ""), "大厅");

    CIniDictionary none;
    // After a failed Load the dictionary holds nothing, so each getter returns the default it is
    // given.
    EXPECT_FALSE(none.Load(folder.Path() + "/Missing.INI"));
    EXPECT_EQ(none.GetString("GameFrame", "Name", "def"), "def");
    EXPECT_EQ(none.GetInt("GameFrame", "FloatDividend", 1), 1);
}

class IniFileTest : public ::testing::Test {
protected:
    // Writes test.ini into the fixture's folder, replacing any earlier content, and returns its
    // path.
    std::string Make(const std::string& content) { return folder.Write("test.ini", content); }

    testsupport::TempFolder folder;
    CIniFile ini;
};

TEST_F(IniFileTest, SetFileKeepsTheOldPathForAMissingFile)
{
    const std::string path = Make("[a]\nk=v\n");
    // SetFile returns 0 on success and 1 when the file is missing; in that case it keeps the
    // earlier path, so reads still use the first file.
    EXPECT_EQ(ini.SetFile(path), 0u);
    EXPECT_EQ(ini.SetFile(folder.Path() + "/none.ini"), 1u);
    EXPECT_EQ(ini.GetFile(), path);
    std::string value;
    ini.GetString(value, "a", "k");
    EXPECT_EQ(value, "v");
    // A missing key sets the output to empty instead of leaving the earlier "v".
    ini.GetString(value, "a", "missing");
    EXPECT_EQ(value, "");
}

TEST_F(IniFileTest, WriteWithoutCreateOnlyUpdatesKeysThatExist)
{
    struct Case {
        const char* name;
        const char* key;
        bool create;
        std::string expected;
    };
    // Without create, only a key that exists is changed, even one whose value is empty. With
    // create, a new key is added at the end of its section.
    const Case cases[] = {
        {"absent, no create", "new", false, "[a]\nold=1\nempty=\n"},
        {"absent, create", "new", true, "[a]\nold=1\nempty=\nnew=x\n"},
        {"present, no create", "old", false, "[a]\nold=x\nempty=\n"},
        {"empty value, no create", "empty", false, "[a]\nold=1\nempty=x\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ini.SetFile(Make("[a]\nold=1\nempty=\n"));
        EXPECT_EQ(ini.WriteString("a", c.key, "x", c.create), 0u);
        EXPECT_EQ(folder.Read("test.ini"), c.expected);
    }
}

TEST_F(IniFileTest, AWriteThatFailsIsReported)
{
    ini.SetFile(Make("[a]\nold=1\n"));
    // A value with a line break would add a line of its own: refused, and the file stays.
    EXPECT_EQ(ini.WriteString("a", "old", "x\ny=2", true), win32::ERROR_INVALID_PARAMETER);
    EXPECT_EQ(ini.WriteString("a", "old", "x\ny=2", false), win32::ERROR_INVALID_PARAMETER);
    EXPECT_EQ(folder.Read("test.ini"), "[a]\nold=1\n");

    // The file's folder is gone: the new file cannot be written.
    const std::string path = ini.GetFile();
    std::filesystem::remove_all(folder.Path());
    // Once the folder is removed, the write returns nonzero and no file appears.
    EXPECT_NE(ini.WriteString("a", "new", "x", true), 0u);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(IniFileTest, SectionsSplitAtTheFirstEquals)
{
    // Each line splits at its first '=': "k=a=b" gives key "k" and value "a=b". A line with no '='
    // gives an empty key with the whole line as its value, and so does "=v".
    ini.SetFile(Make("[r]\n1=100\nk=a=b\nbare\n=v\n[s]\nx=1\n"));
    std::vector<std::string> keys, values;
    EXPECT_EQ(ini.GetSection(keys, values, "r"), 4u);
    EXPECT_EQ(keys, (std::vector<std::string>{"1", "k", "", ""}));
    EXPECT_EQ(values, (std::vector<std::string>{"100", "a=b", "bare", "v"}));

    std::vector<std::string> names;
    EXPECT_EQ(ini.GetSectionNames(names), 2u);
    EXPECT_EQ(names, (std::vector<std::string>{"r", "s"}));
}

TEST_F(IniFileTest, LongEntriesAndLongListsAreReadWhole)
{
    // A 5000-character value, 400 keys and 300 sections make results far larger than a small
    // buffer could hold; the count of 401 includes "long".
    std::string content = "[big]\nlong=" + std::string(5000, 'v') + "\n";
    for (int i = 0; i < 400; ++i)
        content += "key" + std::to_string(i) + "=" + std::to_string(i) + "\n";
    for (int i = 0; i < 300; ++i)
        content += "[section" + std::to_string(i) + "]\n";
    ini.SetFile(Make(content));

    std::vector<std::string> keys, values;
    ASSERT_EQ(ini.GetSection(keys, values, "big"), 401u);
    EXPECT_EQ(values[0], std::string(5000, 'v'));
    EXPECT_EQ(keys[400], "key399");
    EXPECT_EQ(values[400], "399");

    std::vector<std::string> names;
    EXPECT_EQ(ini.GetSectionNames(names), 301u);
    EXPECT_EQ(names.back(), "section299");
}

TEST_F(IniFileTest, MissingFileLeavesTheArraysAlone)
{
    // The vectors are filled in advance and no SetFile is called, to show that reading with no
    // file neither clears nor fills them.
    std::vector<std::string> keys{"k"}, values{"v"}, names{"n"};
    ini.GetSection(keys, values, "a");
    ini.GetSectionNames(names);
    EXPECT_EQ(keys, std::vector<std::string>{"k"});
    EXPECT_EQ(values, std::vector<std::string>{"v"});
    EXPECT_EQ(names, std::vector<std::string>{"n"});
}

TEST_F(IniFileTest, DeletesKeysAndSections)
{
    ini.SetFile(Make("[a]\nk=1\nj=2\n[b]\nx=1\n"));
    EXPECT_EQ(ini.DeleteKey("a", "k"), 0u);
    EXPECT_EQ(folder.Read("test.ini"), "[a]\nj=2\n[b]\nx=1\n");
    EXPECT_EQ(ini.DeleteSection("b"), 0u);
    EXPECT_EQ(folder.Read("test.ini"), "[a]\nj=2\n");
    // Deleting all sections leaves a file with none, so listing the section names then returns 0.
    EXPECT_EQ(ini.DeleteAllSections(), 0u);
    std::vector<std::string> names;
    EXPECT_EQ(ini.GetSectionNames(names), 0u);
}

}  // namespace
