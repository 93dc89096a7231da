/*
 * CGlobalOption keeps the global settings in GlobalSetting.ini under the Users folder of the
 * product folder given to SetFolders, and a list of per-game records kept in the signed-in
 * account's own GameOption.ini, one section per game name. FindGameOption returns the record for a
 * game ID, loading it from the account's file or giving it defaults on first use. SetSignedInUser
 * saves the records to the previous account's file, then reloads the same record objects from the
 * new account's file, or resets them to defaults when nobody is signed in. Account names go
 * through MakeUserFolderName, so each becomes one folder inside Users. The fixture gives each test
 * an empty temporary documents folder with "vmplay" as the product folder.
 */
#include "foundation/GameOption.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

class GameOptionTest : public ::testing::Test {
protected:
    // SetFolders comes first, since the setting and game files are found from the paths it sets.
    void SetUp() override { options.SetFolders(documents.Path(), "vmplay"); }

    std::string UsersFolder() const { return documents.Path() + "/vmplay/Users"; }
    bool Exists(const std::string& name) const { return documents.Exists(name); }
    std::string Read(const std::string& name) const { return documents.Read(name); }

    testsupport::TempFolder documents;
    CGlobalOption options;
};

TEST_F(GameOptionTest, GlobalKeysLoadOrKeepTheirDefaults)
{
    struct Case {
        const char* key;
        const char* text;  // null: key absent
        // A pointer to the colour member lets one loop check a different field for each key.
        std::uint32_t CGlobalOption::*colour;
        std::uint32_t expected;
    };
    // Absent keys keep their defaults, and "-1" is taken as the 32-bit pattern 0xFFFFFFFF. For
    // MsgSysString, "0" leaves the default 255 in place; 16711680 is 0xFF0000.
    const Case colourCases[] = {
        {"ChatTX", nullptr, &CGlobalOption::m_crChatTX, 0},
        {"MsgName", nullptr, &CGlobalOption::m_crMsgName, 0xC80000},
        {"MsgSysHead", nullptr, &CGlobalOption::m_crMsgSysHead, 200},
        {"ServerListBK", nullptr, &CGlobalOption::m_crServerListBK, 0xC8C8C8},
        {"ChatTX", "255", &CGlobalOption::m_crChatTX, 255},
        {"MsgNormal", "-1", &CGlobalOption::m_crMsgNormal, 0xFFFFFFFF},
        {"MsgSysString", "0", &CGlobalOption::m_crMsgSysString, 255},
        {"ServerListTX", "16711680", &CGlobalOption::m_crServerListTX, 0xFF0000},
    };
    for (const Case& c : colourCases) {
        SCOPED_TRACE(c.key);
        // Each case writes into its own temporary folder, so a key written for one case cannot
        // reach the next.
        testsupport::TempFolder docs;
        if (c.text)
            docs.Write("vmplay/Users/GlobalSetting.ini", std::string("[GlobalOption]\n") + c.key + "=" + c.text + "\n");
        CGlobalOption o;
        o.SetFolders(docs.Path(), "vmplay");
        o.Load();
        EXPECT_EQ(o.*c.colour, c.expected);
    }

    // Any non-zero number reads as true, as AutoHideServerList=5 shows. The hot key is kept in 16
    // bits: 70000 - 65536 = 4464.
    documents.Write("vmplay/Users/GlobalSetting.ini",
                    "[GlobalOption]\nExpandedList=0\nAcountsRule=3\nLimitDetest=0\nAutoHideServerList=5\n"
                    "SaveWisper=0\nShowInOutMessage=1\nOnlyFriendMessage=1\nHideDetestMessage=0\nAutoSit=0\n"
                    "BossHotKey=70000\nInviteMode=2\n");
    options.Load();
    EXPECT_FALSE(options.m_bExpandedList);
    EXPECT_EQ(options.m_nAcountsRule, 3);
    EXPECT_FALSE(options.m_bLimitDetest);
    EXPECT_TRUE(options.m_bAutoHideServerList);
    EXPECT_FALSE(options.m_bSaveWisper);
    EXPECT_TRUE(options.m_bShowInOutMessage);
    EXPECT_TRUE(options.m_bOnlyFriendMessage);
    EXPECT_FALSE(options.m_bHideDetestMessage);
    EXPECT_FALSE(options.m_bAutoSit);
    EXPECT_EQ(options.m_wBossHotKey, 70000 & 0xFFFF);
    EXPECT_EQ(options.m_nInviteMode, 2);
}

TEST_F(GameOptionTest, NewObjectHasTheDefaults)
{
    EXPECT_TRUE(options.m_bExpandedList);
    EXPECT_EQ(options.m_nAcountsRule, 2);
    EXPECT_TRUE(options.m_bLimitDetest);
    EXPECT_FALSE(options.m_bAutoHideServerList);
    EXPECT_TRUE(options.m_bSaveWisper);
    EXPECT_FALSE(options.m_bShowInOutMessage);
    EXPECT_FALSE(options.m_bOnlyFriendMessage);
    EXPECT_TRUE(options.m_bHideDetestMessage);
    EXPECT_TRUE(options.m_bAutoSit);
    EXPECT_EQ(options.m_wBossHotKey, 635);
    EXPECT_EQ(options.m_nInviteMode, 1);
    EXPECT_EQ(options.m_crMsgSysString, 255u);
}

TEST_F(GameOptionTest, SaveThenLoadRoundTrips)
{
    options.m_bAutoSit = false;
    options.m_wBossHotKey = 0x0844;
    options.m_crServerListBK = 0xFFFFFFFF;
    options.m_nAcountsRule = 1;
    options.Save();
    EXPECT_TRUE(Exists("vmplay/Users/GlobalSetting.ini"));

    CGlobalOption again;
    again.SetFolders(documents.Path(), "vmplay");
    again.Load();
    EXPECT_FALSE(again.m_bAutoSit);
    EXPECT_EQ(again.m_wBossHotKey, 0x0844);
    EXPECT_EQ(again.m_crServerListBK, 0xFFFFFFFFu);
    EXPECT_EQ(again.m_nAcountsRule, 1);
    // The default 255 was never changed, yet it is in the file, so Save also writes keys that were
    // left alone.
    EXPECT_NE(Read("vmplay/Users/GlobalSetting.ini").find("MsgSysString=255"), std::string::npos);
}

TEST_F(GameOptionTest, GameRecordsLoadFromTheUsersFolder)
{
    // The section is the game's name. Numbers are read as for the global keys: LessScore stays
    // negative and FleeRate 70000 becomes 4464. The bPassword and Password keys are not loaded.
    documents.Write("vmplay/Users/alice/GameOption.ini",
                    "[斗地主]\nMaxScore=1000\nLessScore=-5\nLimitScore=1\nFleeRate=70000\nLimitFlee=1\n"
                    "bPassword=1\nPassword=secret\nWinRate=30\nLimitWin=2\n");
    options.SetSignedInUser("alice", 7);
    CGameOption* game = options.FindGameOption(200, "斗地主");
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(game->m_lMaxScore, 1000);
    EXPECT_EQ(game->m_lLessScore, -5);
    EXPECT_TRUE(game->m_bLimitScore);
    EXPECT_EQ(game->m_wFleeRate, 70000 & 0xFFFF);
    EXPECT_TRUE(game->m_bLimitFlee);
    EXPECT_FALSE(game->m_bPassword) << "the password switch is not read back";
    EXPECT_STREQ(game->m_szPassword, "");
    EXPECT_EQ(game->m_wWinRate, 30);
    EXPECT_TRUE(game->m_bLimitWin);

    // Records are found by ID: a second lookup of 200 under another name returns the same record,
    // and that record keeps its first name.
    EXPECT_EQ(options.FindGameOption(200, "other name"), game);
    EXPECT_EQ(game->m_strGameName, "斗地主");

    // An ID with no section in the file gets the defaults, and each new ID adds one record.
    CGameOption* fresh = options.FindGameOption(300, "象棋");
    EXPECT_EQ(fresh->m_lMaxScore, 50000000);
    EXPECT_EQ(fresh->m_wFleeRate, 50);
    EXPECT_EQ(options.GetGameOptionCount(), 2);
}

TEST_F(GameOptionTest, FirstLookupCreatesTheFolders)
{
    // The account folder is made on the first lookup. The getters build Windows-style paths with
    // backslashes on top of the documents path, and the folder path ends in a backslash.
    options.SetSignedInUser("bob", 1);
    options.FindGameOption(1, "g");
    EXPECT_TRUE(Exists("vmplay/Users/bob"));
    EXPECT_EQ(options.GetUserFolder(), documents.Path() + "\\vmplay\\Users\\bob\\");
    EXPECT_EQ(options.GetSettingFile(), documents.Path() + "\\vmplay\\Users\\GlobalSetting.ini");
}

TEST_F(GameOptionTest, ThePasswordIsNeverWritten)
{
    documents.Write("vmplay/Users/carol/GameOption.ini", "[g]\nPassword=old-clear-text\n");
    options.SetSignedInUser("carol", 3);
    CGameOption* game = options.FindGameOption(1, "g");
    std::strcpy(game->m_szPassword, "table-secret");
    game->m_bPassword = true;
    // Save leaves out the password: neither the new one nor the old line already in the file is
    // written. The switch is still saved as bPassword=1, and the password in memory is untouched.
    options.Save();
    const std::string saved = Read("vmplay/Users/carol/GameOption.ini");
    EXPECT_EQ(saved.find("table-secret"), std::string::npos);
    EXPECT_EQ(saved.find("old-clear-text"), std::string::npos);
    EXPECT_NE(saved.find("bPassword=1"), std::string::npos);
    EXPECT_STREQ(game->m_szPassword, "table-secret") << "kept in memory";
}

TEST_F(GameOptionTest, TheFolderFollowsTheSignedInUser)
{
    documents.Write("vmplay/Users/dave/GameOption.ini", "[g]\nMaxScore=111\n");
    documents.Write("vmplay/Users/erin/GameOption.ini", "[g]\nMaxScore=222\n");
    options.SetSignedInUser("dave", 1);
    CGameOption* game = options.FindGameOption(5, "g");
    EXPECT_EQ(game->m_lMaxScore, 111);
    game->m_lLessScore = 9;

    // The switch first saves the record to the previous account's file, then reloads the same
    // object from the new file. Keys missing there go back to their defaults, which is why
    // LessScore reads 0; the pointer held since the lookup stays valid throughout.
    options.SetSignedInUser("erin", 2);
    EXPECT_EQ(options.GetUserFolder(), documents.Path() + "\\vmplay\\Users\\erin\\");
    EXPECT_EQ(game->m_lMaxScore, 222);
    EXPECT_EQ(game->m_lLessScore, 0) << "the first user's values do not carry over";
    EXPECT_NE(Read("vmplay/Users/dave/GameOption.ini").find("LessScore=9"), std::string::npos)
        << "the first user's changes were saved to the first user's file";

    game->m_lMaxScore = 333;
    options.Save();
    EXPECT_NE(Read("vmplay/Users/erin/GameOption.ini").find("MaxScore=333"), std::string::npos);
    EXPECT_EQ(Read("vmplay/Users/dave/GameOption.ini").find("MaxScore=333"), std::string::npos);
}

// Log on, change, log off, log on as another account, log on again as the first: each
// account reads and writes only its own file, and nobody's values are written anywhere.
TEST_F(GameOptionTest, ALogOffLeavesNoUsersFolderAndASwitchNeverTouchesThePreviousFile)
{
    documents.Write("vmplay/Users/frank/GameOption.ini", "[g]\nMaxScore=100\n");
    documents.Write("vmplay/Users/gina/GameOption.ini", "[g]\nMaxScore=200\n");
    options.SetSignedInUser("frank", 1);
    CGameOption* game = options.FindGameOption(5, "g");
    EXPECT_EQ(game->m_lMaxScore, 100);
    game->m_lLessScore = 11;

    // An empty account means nobody is signed in: the first account's record is saved, then reset
    // to defaults.
    options.SetSignedInUser("", 0);  // logged off
    EXPECT_FALSE(options.IsSignedIn());
    EXPECT_NE(Read("vmplay/Users/frank/GameOption.ini").find("LessScore=11"), std::string::npos);
    EXPECT_EQ(game->m_lMaxScore, 50000000) << "nobody's record is a new one";
    // This change is made while nobody is signed in. The later check that the first account reads
    // 11 again shows it was never saved.
    game->m_lLessScore = 99;
    options.FindGameOption(6, "h");
    options.Save();
    EXPECT_FALSE(Exists("vmplay/Users/GameOption.ini")) << "nobody's values are written nowhere";

    options.SetSignedInUser("gina", 2);
    EXPECT_EQ(game->m_lMaxScore, 200);
    EXPECT_EQ(game->m_lLessScore, 0);
    const std::string frankBefore = Read("vmplay/Users/frank/GameOption.ini");
    game->m_lLessScore = 22;
    // After the switch, Save writes only the current account's file, so the earlier account's file
    // keeps every byte.
    options.Save();
    EXPECT_EQ(Read("vmplay/Users/frank/GameOption.ini"), frankBefore) << "the previous account's file is left alone";
    EXPECT_NE(Read("vmplay/Users/gina/GameOption.ini").find("LessScore=22"), std::string::npos);
    EXPECT_FALSE(Exists("vmplay/Users/GameOption.ini"));

    options.SetSignedInUser("", 0);
    options.SetSignedInUser("frank", 1);
    EXPECT_EQ(game->m_lLessScore, 11) << "the first account's own value again";
    EXPECT_EQ(options.GetUserFolder(), documents.Path() + "\\vmplay\\Users\\frank\\");
}

// From the cases: slash, backslash, colon, control bytes and NUL each become one underscore. A
// name made only of dots becomes as many underscores, but dots inside a longer name stay. A valid
// pair stays whole even when its second byte is 0x5C, and a lead byte with no valid second byte
// becomes an underscore while the next byte is read on its own.
TEST(UserFolderNameTest, AccountsBecomeOnePlainFolderName)
{
    struct Case {
        std::string account;
        std::string folder;
    };
    const Case cases[] = {
        {"alice", "alice"},
        {"", ""},
        {"..", "__"},
        {".", "_"},
        {"...", "___"},
        {"a..b", "a..b"},
        {"../etc", ".._etc"},
        {"..\\..\\x", ".._.._x"},
        {"c:x", "c_x"},
        {"a/b", "a_b"},
        {std::string("a\nb\0c", 5), "a_b_c"},
        {"玩家一", "玩家一"},
        // A double-byte character whose second byte is 0x5C stays whole.
        {"\x95\x5C" "x", "\x95\x5C" "x"},
        // A lead byte without a valid second byte is replaced; the next byte is read alone.
        {"\x81/x", "__x"},
        {"ab\x81", "ab_"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MakeUserFolderName(c.account), c.folder) << c.account;
}

TEST_F(GameOptionTest, HostileAccountsStayInsideTheUsersFolder)
{
    // The dots stay but both slashes become underscores, so the result is one folder directly
    // inside Users.
    options.SetSignedInUser("../../escape", 9);
    options.FindGameOption(1, "g");
    options.Save();
    EXPECT_TRUE(Exists("vmplay/Users/.._.._escape/GameOption.ini"));
    EXPECT_FALSE(Exists("escape"));
}

// 0xA2 0x5C is a double-byte pair to the program but no GBK character: its second byte must
// not become a folder separator on the way to the disk.
TEST_F(GameOptionTest, AnUnmappedPairEndingIn5CIsNoSeparator)
{
    // On disk the pair turns into other bytes, and the 0x5C byte is written as a plain backslash
    // character inside that one folder name, so the ".." after it does not name a parent.
    options.SetSignedInUser("\xA2\x5C..", 9);
    options.FindGameOption(1, "g");
    options.Save();
    EXPECT_TRUE(Exists("vmplay/Users/\xEF\xBF\xBD\\../GameOption.ini"));
    EXPECT_FALSE(Exists("vmplay/Users/GameOption.ini"));
}

TEST_F(GameOptionTest, DoubleByteAccountsAreUtf8OnDisk)
{
    // The folder name on disk is the account's text converted to UTF-8.
    options.SetSignedInUser("玩家", 4);
    options.FindGameOption(1, "g");
    options.Save();
    EXPECT_TRUE(Exists("vmplay/Users/\xE7\x8E\xA9\xE5\xAE\xB6/GameOption.ini"));
}

}  // namespace
