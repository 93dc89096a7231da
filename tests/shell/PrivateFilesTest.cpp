// The files of the user's private text as the program writes them: the log of a private chat
// (and its folders below the documents folder), "Tarnwick.log", the crash filter's log and
// the crash dump. Each is mode 0600 in folders of the program's of mode 0700, made so or
// narrowed from what an older version left, and none is written through a link another
// user planted at its name in a folder everyone may write. A link the user made there is
// followed only once its folder is the user's alone (the program makes a private chat's
// folder so first); the crash dump is always a new file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "foundation/GameOption.h"
#include "platform/skarn/Logger.h"
#include "room/dialogs/DlgWhisper.h"
#include "tests/shell/CrashChild.h"
#include "tests/support/RootOnly.h"
#include "tests/support/TempFolder.h"
#include "tests/support/helpers/OtherUser.h"

namespace fs = std::filesystem;

namespace {

mode_t ModeOf(const fs::path& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// One kind of file: where it lies in the case's folder, the folders of the program's that
// hold it, and how the program writes a line of it (true when the program says it did).
struct PrivateFile {
    const char* what;
    fs::path file;
    std::vector<fs::path> folders;
    std::function<bool(const fs::path& folder)> write;
};

const std::vector<PrivateFile>& Files()
{
    static const std::vector<PrivateFile> files = {
        {"a private chat's log",
         "Documents/vmplay/Users/demo1/Whisper/peer2.txt",
         {"Documents/vmplay", "Documents/vmplay/Users", "Documents/vmplay/Users/demo1",
          "Documents/vmplay/Users/demo1/Whisper"},
         [](const fs::path& folder) {
             CGlobalOption options;
             options.SetFolders((folder / "Documents").string(), "vmplay");
             options.SetSignedInUser("demo1", 10001);
             CUserMessageLogFile log(options.GetUserFolder(), "peer2", 20002);
             return log.WriteLine("peer2 12:00:00") && log.WriteLine("私聊 hello");
         }},
        {"Tarnwick.log",
         "Tarnwick.log",
         {},
         [](const fs::path& folder) {
             Skarn::Logger& log = Skarn::Logger::Instance();
             const bool started = log.StartLog((folder / "Tarnwick.log").string(), true);
             log.LogMsg("UI: log-on demo1");
             log.StopLog();
             return started;
         }},
        {"the crash dump and the crash filter's log",
         "PlazMiniDump.dmp",
         {},
         [](const fs::path& folder) {
             if (!fs::exists(folder / "crash_child"))
                 crashchild::CopyInto(folder);
             const int status = crashchild::Run(folder / "crash_child", "abort", (folder / "crash.log").string());
             const std::string log = crashchild::ReadAll(folder / "crash.log");
             return WIFSIGNALED(status) && log.find("Saved dump file") != std::string::npos &&
                    ModeOf(folder / "crash.log") == 0600;
         }},
    };
    return files;
}

TEST(PrivateFiles, AreTheUsersAloneInFoldersOfTheUsersAlone)
{
    ::umask(022);
    for (const PrivateFile& kind : Files()) {
        SCOPED_TRACE(kind.what);
        testsupport::TempFolder temp;
        const fs::path folder = temp.Path();
        ASSERT_TRUE(kind.write(folder));
        EXPECT_EQ(ModeOf(folder / kind.file), 0600u);
        for (const fs::path& below : kind.folders)
            EXPECT_EQ(ModeOf(folder / below), 0700u) << below;

        // What an older version left open to others is narrowed (or, the dump, made anew).
        ASSERT_EQ(::chmod((folder / kind.file).c_str(), 0644), 0);
        for (const fs::path& below : kind.folders)
            ASSERT_EQ(::chmod((folder / below).c_str(), 0755), 0);
        ASSERT_TRUE(kind.write(folder));
        EXPECT_EQ(ModeOf(folder / kind.file), 0600u);
        for (const fs::path& below : kind.folders)
            EXPECT_EQ(ModeOf(folder / below), 0700u) << below;
    }
}

TEST(PrivateFiles, NoneIsWrittenThroughALinkPlantedAtItsName)
{
    ::umask(022);
    for (const bool otherUser : {false, true}) {
        if (!testsupport::CaseCanRun(otherUser, "a link of another user's"))
            continue;
        for (const PrivateFile& kind : Files()) {
            SCOPED_TRACE(std::string(kind.what) + (otherUser ? ", another user's link" : ", a link"));
            testsupport::TempFolder temp;
            const fs::path folder = temp.Path();
            // The folders are there as another user would find them: open to everyone, the
            // file's own folder writable by everyone.
            const fs::path file = folder / kind.file;
            fs::create_directories(file.parent_path());
            for (fs::path open = file.parent_path(); open != folder.parent_path(); open = open.parent_path())
                ASSERT_EQ(::chmod(open.c_str(), 0755), 0);
            ASSERT_EQ(::chmod(file.parent_path().c_str(), 01777), 0);
            const fs::path victim = folder / "victim";
            std::ofstream(victim) << "untouched";
            ASSERT_TRUE(otherUser ? otheruser::PlantLinkAs(65534, victim, file)
                                  : ::symlink(victim.c_str(), file.c_str()) == 0);
            kind.write(folder);
            // The kinds with folders of the program's have them made private before the file
            // is opened.
            const bool followed = !otherUser && !kind.folders.empty();
            EXPECT_EQ(crashchild::ReadAll(victim) == "untouched", !followed) << crashchild::ReadAll(victim);
            EXPECT_EQ(ModeOf(victim), followed ? 0600u : 0644u);
            EXPECT_TRUE(fs::is_symlink(file) || kind.file == "PlazMiniDump.dmp");
        }
    }
}

}  // namespace
