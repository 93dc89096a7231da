// The global application object and its helpers.
#include "shell/AppGlobals.h"
#include "shell/MainFrame.h"

#include "platform/skarn/SkarnCore.h"
#include "platform/win32/widgets/HotKeys.h"
#include "tests/support/ScriptFixture.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The address is the process's: the program starts with loopback. Checked in a process of
// its own, whatever the tests before this one set.
TEST(AppGlobals, ServerAddressIsLoopbackWhenTheProgramStarts)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // the child runs this binary afresh
    // The child exits 0 only when a newly made object reports exactly the loopback text; any other
    // value exits 1, which ExitedWithCode(0) rejects.
    EXPECT_EXIT(std::exit(std::strcmp(CAppGlobals().GetServerAddress(), "127.0.0.1") == 0 ? 0 : 1),
                ::testing::ExitedWithCode(0), "");
}

TEST(AppGlobals, ServerAddressKeepsAtMost255Bytes)
{
    CAppGlobals globals;
    // What the tests after this one find is what it found.
    struct Restore {
        // Read when restore is built, before the first SetServerAddress below, so the destructor
        // puts back the value the test started with.
        std::string address = GetPlatformServerAddress();
        ~Restore() { SetPlatformServerAddress(address.c_str()); }
    } restore;
    EXPECT_STREQ(globals.SetServerAddress("lobby.example.test"), "lobby.example.test");

    // 300 bytes go in and the first 255 are kept.
    std::string longName(300, 'a');
    EXPECT_EQ(std::string(globals.SetServerAddress(longName.c_str())), std::string(255, 'a'));
    // A double-byte character across the limit is dropped whole.
    std::string gbk = std::string(254, 'a') + "\xD6\xD0";
    // 254 single bytes plus a two-byte character make 256. The character would need bytes 255 and
    // 256, and only 255 fits, so it goes and 254 remain.
    EXPECT_EQ(std::string(globals.SetServerAddress(gbk.c_str())), std::string(254, 'a'));
    // A null address clears the value to an empty string.
    EXPECT_STREQ(globals.SetServerAddress(nullptr), "");
}

TEST(AppGlobals, StartMakesTheProgramFolderCurrentAndNamesTheSkinFolder)
{
    testsupport::TempFolder folder;
    // The working directory is saved and put back at the end, since Start changes it for the whole
    // process.
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    CAppGlobals globals;
    globals.SetProgramPath(folder / "Tarnwick");
    EXPECT_TRUE(globals.Start());
    EXPECT_EQ(std::string(globals.GetWorkDirectory()), folder.Path());
    EXPECT_EQ(std::string(globals.GetSkinDirectory()), folder / "Skin");
    char now[4096];
    ASSERT_NE(getcwd(now, sizeof now), nullptr);
    EXPECT_EQ(std::string(now), folder.Path());
    ASSERT_EQ(chdir(previous), 0);
}

TEST(CutAtLastSeparator, LeavesTheFolderAndPointsAtTheName)
{
    // Each case gives the text left after the cut and where the name pointer lands. With no
    // separator, the text is untouched and the name is all of it; a trailing separator leaves an
    // empty name.
    const struct {
        const char* path;
        const char* folder;
        const char* name;
    } cases[] = {
        {"C:\\Games\\Tarnwick.exe", "C:\\Games", "Tarnwick.exe"},
        {"/opt/tarnwick/bin/Tarnwick", "/opt/tarnwick/bin", "Tarnwick"},
        {"Res/PlazRes.cfg", "Res", "PlazRes.cfg"},
        {"Tarnwick", "Tarnwick", "Tarnwick"},
        {"dir\\", "dir", ""},
        {"\xB1\x5C.txt", "\xB1\x5C.txt", "\xB1\x5C.txt"},  // 0x5C as a trail byte is no separator
        {"a\\\xB1\x5C", "a", "\xB1\x5C"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::string text = c.path;
        char* name = nullptr;
        // The cut is made in place, so the returned pointer is the caller's own buffer.
        EXPECT_EQ(CutAtLastSeparator(text.data(), &name), text.data());
        EXPECT_STREQ(text.c_str(), c.folder);
        ASSERT_NE(name, nullptr);
        EXPECT_STREQ(name, c.name);
    }
    std::string withoutName = "a/b";
    // The name pointer may be left out, and a null path gives null back.
    EXPECT_STREQ(CutAtLastSeparator(withoutName.data()), "a");
    EXPECT_EQ(CutAtLastSeparator(nullptr), nullptr);
}

TEST(HotKeyCode, MapsToModifiersAndKey)
{
    // The low byte is the virtual key and the high byte holds the modifiers, one bit each as the
    // cases show: 0x01 Shift, 0x02 Ctrl, 0x04 Alt, 0x08 Win. So 0x0F31 is all four with key 0x31.
    const struct {
        unsigned code;
        UINT modifiers;
        UINT key;
    } cases[] = {
        {0x027B, win32::MOD_CONTROL, 0x7B},  // Ctrl+F12, the default boss key
        {0x0844, win32::MOD_WIN, 'D'},
        {0x0141, win32::MOD_SHIFT, 'A'},
        {0x0470, win32::MOD_ALT, 0x70},
        {0x0F31, win32::MOD_SHIFT | win32::MOD_CONTROL | win32::MOD_ALT | win32::MOD_WIN, '1'},
        {0x007B, 0, 0x7B},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // Both outputs start at 99, so a mapping that leaves one unset fails instead of passing by
        // chance.
        UINT modifiers = 99, key = 99;
        HotKeyCodeToChord(c.code, modifiers, key);
        EXPECT_EQ(modifiers, c.modifiers);
        EXPECT_EQ(key, c.key);
    }
    // Letters map to their lower-case symbol, and a key with no mapping gives 0.
    EXPECT_EQ(win32::VirtualKeyToKeySym(0x7B), 0xFFC9ul);  // F12
    EXPECT_EQ(win32::VirtualKeyToKeySym('D'), static_cast<unsigned long>('d'));
    EXPECT_EQ(win32::VirtualKeyToKeySym(0xFF), 0ul);
}

TEST(AppGlobals, ServicesWithoutADesktopAnswerFalse)
{
    // No GUI application object exists here, so the clipboard copy reports false, as does
    // registering the hot key with no window.
    CAppGlobals globals;
    EXPECT_FALSE(globals.CopyTextToClipboard("text"));
    EXPECT_FALSE(globals.RegisterBossHotKey(nullptr, 256, 0x027B));
    EXPECT_FALSE(globals.LoadMyFaceImage("\xFF\xD8\xFF", 3));  // no image "RotatePlate:myface"
}

TEST(AppGlobals, CopiesGbkTextToTheClipboard)
{
    // The offscreen platform lets the GUI application and its clipboard run without a display.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int argc = 1;
    char name[9] = "Tarnwick";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    CAppGlobals globals;
    EXPECT_TRUE(globals.CopyTextToClipboard("ID:\xD6\xD0\xCE\xC4"));
    // The GBK bytes handed in come back from the clipboard as UTF-8.
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "ID:\xE4\xB8\xAD\xE6\x96\x87");
}

class StatusProgress : public ScriptFixture {};

TEST_F(StatusProgress, FiresTheTwoProgressEventsToTheScripts)
{
    // Each handler appends one line to seen, built from the arg1 and arg2 globals its event sets.
    Run("seen = {}\n"
        "RegisterEventHandler('START_STATUS_PROGRESS', function() seen[#seen + 1] = 'start ' .. arg1 .. ' ' .. arg2 end)\n"
        "RegisterEventHandler('STOP_STATUS_PROGRESS', function() seen[#seen + 1] = 'stop ' .. tostring(arg1) end)\n");
    CStatusProgress progress;
    // Only the name and the third argument reach the scripts, as arg1 and arg2; the 7 shows in
    // neither.
    EXPECT_TRUE(progress.StartStatusProgress("Loading", 7, 40));
    EXPECT_TRUE(progress.StopStatusProgress(0));
    Run("result = table.concat(seen, '|')");
    // The stop event leaves arg1 unset, so tostring gives nil.
    EXPECT_EQ(Global("result"), "start Loading 40|stop nil");
}

TEST(StatusProgressDown, WithTheScriptSideDownNothingFiresAndTheAnswerIsStillTrue)
{
    // Without ScriptFixture no scripts are running, yet both calls still report success.
    CStatusProgress progress;
    EXPECT_TRUE(progress.StartStatusProgress("Loading", 0, 1));
    EXPECT_TRUE(progress.StopStatusProgress(0));
}

}  // namespace
