// A folder that a download or an install works in, swapped for a link to a folder of the
// user's elsewhere while it works (as someone who may rename entries of a shared program
// folder could): ".install", the download folder. The swap is made by this process while
// the one that installs is held at a step of its own (tests/support/ChildTest.h), the same
// step on every run: nothing is read or written through the link, and the install ends
// refused and told, or whole.
#include "DownLoadFixture.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "ArchiveMaker.h"
#include "tests/support/ChildTest.h"

using TestSupport::HttpAnswer;

namespace {

std::string Setting(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// The files below a folder by name, blank-separated: what a failure shows (their contents
// may be whole programs).
std::string NamesBelow(const std::string& root)
{
    std::string names;
    for (const auto& [name, content] : FilesBelow(root))
        names += (names.empty() ? "" : " ") + name;
    return names;
}

}  // namespace

// Run by the tests below in a process of its own, traced: downloads TARNWICK_TEST_URL as
// "Game.EXE" into the download folder TARNWICK_TEST_FOLDER, installs it into the program
// folder TARNWICK_TEST_PROGRAM_FOLDER as game 10 (room 5) and writes how the run ended to
// TARNWICK_TEST_REPORT: WM_USER+13's wParam, the number of WM_USER+16 and the install note,
// a line each.
TEST_F(DownLoadTest, DISABLED_ChildInstallsTheGame)
{
    const std::string url = Setting("TARNWICK_TEST_URL"), into = Setting("TARNWICK_TEST_FOLDER");
    const std::string program = Setting("TARNWICK_TEST_PROGRAM_FOLDER"), report = Setting("TARNWICK_TEST_REPORT");
    ASSERT_FALSE(url.empty() || into.empty() || program.empty() || report.empty());
    CInstallSettings settings;
    settings.programFolder = program;
    manager.SetInstallSettings(settings);
    tagDownLoadTask task = Task(url, "Game.EXE");
    std::snprintf(task.szFolder, sizeof task.szFolder, "%s", into.c_str());
    ASSERT_GT(manager.StartMission(1, &task, 10, 5), 0);
    while (window.Of(WM_DOWNLOAD_END).empty()) {
        queue.Wait(10);
        queue.PumpPending();
    }
    queue.PumpPending();
    const DownLoadMessage end = window.Of(WM_DOWNLOAD_END)[0];
    CDownLoadMission* mission = manager.FindMission(end.lParam);
    ASSERT_NE(mission, nullptr);
    std::ofstream(report) << end.wParam << "\n"
                          << window.Of(WM_DOWNLOAD_PACKAGE_UNPACKED).size() << "\n"
                          << mission->GetInstallNote() << "\n";
}

namespace {

class SwappedFolderTest : public DownLoadTest {
protected:
    const std::string program = folder / "program";
    const std::string outside = folder / "outside";

    // Downloads and installs the game served at /down/Game.EXE, as this test's manager would
    // (its download and program folders), in a traced process of its own; `change` is made
    // at `step`. How the run ended, from its report.
    GameRun RunHeldAt(const testsupport::ChildStep& step, const std::function<void()>& change)
    {
        GameRun run;
        testsupport::ChildTestOptions options;
        options.environment = {"TARNWICK_TEST_URL=" + http.Url("/down/Game.EXE"),
                               "TARNWICK_TEST_FOLDER=" + (folder / "DownLoad"), "TARNWICK_TEST_PROGRAM_FOLDER=" + program,
                               "TARNWICK_TEST_REPORT=" + (folder / "report"), "ASAN_OPTIONS=detect_leaks=0"};
        std::string why;
        const int status =
            testsupport::RunChildTestChangedAt("DownLoadTest.DISABLED_ChildInstallsTheGame", options, step, change, &why);
        if (status < 0) {
            skipped = why;
            return run;
        }
        EXPECT_EQ(status, 0) << "the child's own checks";
        std::istringstream report(folder.Read("report"));
        report >> run.ended >> run.unpacked;
        report.ignore(1);
        std::getline(report, run.note);
        std::filesystem::remove(folder / "report");
        return run;
    }
    // Why no process could be traced here; "" when one was.
    std::string skipped;
};

}  // namespace

// The probe: while a game was unpacked, ".install" renamed and a link to a folder of the
// user's put in its place had the game's files written into that folder, and the install
// reported done. Swapped as the staging folder is made, and as the unpacking places an
// entry, the install is refused and told (the move's record would lie where no recovery
// looks); swapped once the move has begun, the move ends whole in the folders it holds.
// The next install sets the link aside and installs the game; the link's folder stays as
// it was throughout.
TEST_F(SwappedFolderTest, TheInstallsFolderSwappedForALinkTakesNothingThroughIt)
{
    struct Row {
        const char* name;
        testsupport::ChildStep step;
        bool installed;
    };
    const Row rows[] = {
        {"as the staging folder is made, before the unpacking", {"old"}, false},
        {"as the unpacking places an entry", {"a.dat"}, false},
        {"as the move writes its record", {"placed"}, true},
    };
    const std::string package = GamePackage("MZ-program-bytes", "data of the game");
    HttpAnswer answer;
    answer.body = package;
    http.Route("/down/Game.EXE", answer);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (const char* name : {"program", "outside", "DownLoad"})
            std::filesystem::remove_all(folder / name);
        folder.Write("outside/Documents/letter.txt", "a letter");
        const std::map<std::string, std::string> before = FilesBelow(outside);
        std::filesystem::create_directories(program);

        bool swapped = false;
        const GameRun run = RunHeldAt(row.step, [&] {
            std::filesystem::rename(program + "/.install", program + "/.install.moved");
            std::filesystem::create_directory_symlink(outside, program + "/.install");
            swapped = true;
        });
        if (!skipped.empty())
            GTEST_SKIP() << skipped;
        ASSERT_TRUE(swapped) << "the step never came";
        EXPECT_TRUE(FilesBelow(outside) == before) << "written through the link: " << NamesBelow(outside);
        EXPECT_TRUE(std::filesystem::is_symlink(program + "/.install"));
        EXPECT_EQ(testsupport::TempFolder::ListNamesOf(program + "/.install.moved"), "lock")
            << "the install's own staging folder went with it";
        if (row.installed) {
            EXPECT_EQ(run.ended, 1u);
            EXPECT_EQ(run.unpacked, 1u);
            EXPECT_EQ(run.note, "");
            EXPECT_EQ(folder.Read("program/Res/LandVD/a.dat"), "data of the game");
            EXPECT_EQ(folder.Read("program/LandVD.ver"), "1.2.0.0\n");
        } else {
            EXPECT_EQ(run.ended, 0u);
            EXPECT_EQ(run.unpacked, 0u);
            EXPECT_EQ(run.note, "Game安装失败：安装文件夹" + program + "/.install在安装时被改名或替换，游戏文件未放入，请重试。");
            EXPECT_EQ(testsupport::TempFolder::ListNamesOf(program), ".install .install.moved");
            EXPECT_EQ(folder.Read("DownLoad/Game.EXE"), package) << "no damaged package: kept for the next try";
        }

        // The user tries again.
        const GameRun again = RunGameDownload(http.Url("/down/Game.EXE"), 10);
        EXPECT_EQ(again.ended, 1u);
        EXPECT_EQ(again.unpacked, 1u);
        EXPECT_EQ(folder.Read("program/Res/LandVD/a.dat"), "data of the game");
        EXPECT_TRUE(FilesBelow(outside) == before) << NamesBelow(outside);
        EXPECT_EQ(InstallLeftovers(), "");
    }
}

// The probe: the finished package was read by its path for the install. The download folder
// renamed and a link to a folder of the user's (holding a package of the same name) put in
// its place as the download gives its file its name: the game installed is the one
// downloaded, the folder the link leads to is neither read nor written (no proof of the
// package goes there), and the package and its proof go from the folder that was held.
TEST_F(SwappedFolderTest, TheDownloadFolderSwappedForALinkIsNotReadThrough)
{
    HttpAnswer answer;
    answer.body = GamePackage("MZ-program-bytes", "data of the game");
    answer.etag = "\"v1\"";  // a package with validators gets its proof beside it
    http.Route("/down/Game.EXE", answer);
    folder.Write("outside/Game.EXE", GamePackage("MZ-program-bytes", "a package of the user's"));
    const std::map<std::string, std::string> before = FilesBelow(outside);
    std::filesystem::create_directories(folder / "DownLoad");

    bool swapped = false;
    const GameRun run = RunHeldAt({"Game.EXE"}, [&] {
        std::filesystem::rename(folder / "DownLoad", folder / "DownLoad.moved");
        std::filesystem::create_directory_symlink(outside, folder / "DownLoad");
        swapped = true;
    });
    if (!skipped.empty())
        GTEST_SKIP() << skipped;
    ASSERT_TRUE(swapped) << "the step never came";
    EXPECT_EQ(run.ended, 1u);
    EXPECT_EQ(run.unpacked, 1u);
    EXPECT_EQ(run.note, "");
    EXPECT_EQ(folder.Read("program/Res/LandVD/a.dat"), "data of the game") << "the bytes downloaded";
    EXPECT_TRUE(FilesBelow(outside) == before) << NamesBelow(outside);
    EXPECT_EQ(testsupport::TempFolder::ListNamesOf(folder / "DownLoad.moved"), "")
        << "the installed package and its proof removed where they were written";
}
