// Installs that leave the program folder as it was when they fail or are cut off, and
// downloads that are not what they should be: a package cut short, a file that is neither a
// package, an archive nor a program. Real packages from the HTTP test server, real processes
// killed in the middle, and a move's leftovers laid out on the disk as a killed one leaves them.
#include "DownLoadFixture.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <future>
#include <map>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "ArchiveMaker.h"
#include "download/PackageFile.h"
#include "download/StagedInstall.h"
#include "download/ContainedFolder.h"
#include "download/Descriptor.h"
#include "tests/support/ChildTest.h"
#include "tests/support/ProgramOutput.h"
#include "tests/support/RootOnly.h"

using TestSupport::HttpAnswer;

namespace {

HttpAnswer Serving(std::string body, std::int64_t announcedLength = -1)
{
    HttpAnswer answer;
    answer.body = std::move(body);
    answer.announcedLength = announcedLength;
    return answer;
}

// The "placed" file of a move whose record has these lines: each file where it lies now,
// in the program folder or still in the staging folder `staging`.
std::string PlacedLines(const std::string& program, const std::string& staging, const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines) {
        const std::string staged = staging + "/files/" + line;
        text += (line.back() == '/'                 ? std::string("-")
                 : std::filesystem::exists(staged) ? PlacedLine(staged)
                                                   : PlacedLine(program + "/" + line)) +
                "\n";
    }
    return text;
}

}  // namespace

struct ProgramRow {
    const char* name;
    std::string bytes;
    CProgramFile kind;
};

TEST(ProgramFiles, WhatIsNeitherAPackageNorAnArchiveIsJudgedByItsHeaders)
{
    testsupport::TempFolder temp;
    const std::string elf = NativeProgram();
    ASSERT_GT(elf.size(), 4096u);
    const std::string pe = WindowsProgram();
    // A package begun by a program and cut inside its first entry: its trailer is gone.
    auto cutPackage = [](const std::string& program) {
        return MakePackage({{"Res\\a.dat", std::string(5000, 'a')}, {"b.txt", "b"}}, 10, program)
            .substr(0, program.size() + 200);
    };
    std::string noPeHeader = "MZ" + std::string(0x3A, '\0') + std::string("\x40\0\0\0", 4) + std::string(0x40, 'x');
    ASSERT_TRUE(MakeZip(temp / "a.zip", {{"a.txt", std::string(3000, 'z')}}));
    const std::string zip = temp.Read("a.zip");
    const std::vector<ProgramRow> rows = {
        {"a whole ELF program", elf, CProgramFile::Native},
        {"an ELF program followed by bytes of its own", elf + std::string(300, '\xFF'), CProgramFile::Native},
        {"an ELF program cut in half", elf.substr(0, elf.size() / 2), CProgramFile::Cut},
        {"an ELF header alone", elf.substr(0, 64), CProgramFile::Cut},
        {"an ELF program, package entries and no trailer", cutPackage(elf), CProgramFile::Cut},
        {"a whole Windows program", pe, CProgramFile::Windows},
        {"a Windows program cut short", pe.substr(0, 0x300), CProgramFile::Cut},
        {"a Windows program, package entries and no trailer", cutPackage(pe), CProgramFile::Cut},
        {"a DOS header that points past the file", "MZ" + std::string(200, '\x90'), CProgramFile::Cut},
        {"a DOS header without a PE header", noPeHeader, CProgramFile::None},
        {"a text", "a plain text that is no program at all", CProgramFile::None},
        {"a zip archive cut before its end", zip.substr(0, zip.size() / 2), CProgramFile::None},
        {"an empty file", "", CProgramFile::None},
    };
    for (const ProgramRow& row : rows) {
        SCOPED_TRACE(row.name);
        const CFd file(::open(temp.Write("file.EXE", row.bytes).c_str(), O_RDONLY | O_CLOEXEC));
        ASSERT_TRUE(file.IsOpen());
        EXPECT_EQ(InspectProgramFile(file.Get()), row.kind);
        EXPECT_EQ(PackageNumber(file.Get()), -1);
        EXPECT_FALSE(IsZipArchive(file.Get()));
    }
    EXPECT_EQ(InspectProgramFile(-1), CProgramFile::None) << "no file";
}

// The probe: a server whose length was shorter than the package had the download reported
// as a success and the game as a program of another system. A package cut short is a damaged
// package, whatever program it begins with; it is not kept, so the next start downloads it.
TEST_F(DownLoadTest, ABodyShorterThanThePackageIsADamagedPackageDownloadedAgain)
{
    const std::string data = TestSupport::PatternBytes(0, 20000);
    const std::vector<std::pair<const char*, std::string>> programs = {
        {"the tests' stand-in program", "MZ-program-bytes"},
        {"a native program", NativeProgram()},
        {"a Windows program", WindowsProgram()},
    };
    for (const auto& [name, program] : programs) {
        SCOPED_TRACE(name);
        std::filesystem::remove_all(folder / "program");
        const std::string package = GamePackage(program, data);
        http.Route("/down/Game.EXE", Serving(package, static_cast<std::int64_t>(package.size()) - 5000));
        const GameRun cut = RunGameDownload(http.Url("/down/Game.EXE"), 10);
        EXPECT_EQ(cut.ended, 0u);
        EXPECT_EQ(cut.unpacked, 0u);
        EXPECT_EQ(cut.note, "Game安装失败：游戏包已损坏，请重新下载。");
        EXPECT_FALSE(folder.Exists("DownLoad/Game.EXE")) << "a damaged download is not kept";
        EXPECT_FALSE(folder.Exists("program/LandVD"));

        http.Route("/down/Game.EXE", Serving(package));
        const GameRun whole = RunGameDownload(http.Url("/down/Game.EXE"), 10);
        EXPECT_EQ(whole.ended, 1u);
        EXPECT_EQ(whole.unpacked, 1u);
        EXPECT_EQ(folder.Read("program/Res/LandVD/a.dat"), data);
        EXPECT_EQ(folder.Read("program/LandVD.ver"), "1.2.0.0\n");
        EXPECT_FALSE(folder.Exists("DownLoad/Game.EXE")) << "an installed package is not kept";
    }
    EXPECT_EQ(http.CountRequests("/down/Game.EXE"), 6);
}

// The probe: an installer that had run stayed in the download folder, and the next download
// of the file, of the server's size, ran it from there again. An installer that ran is
// removed; one kept (the user runs it himself) is downloaded again, never taken from the disk
// for the server's, however alike.
TEST_F(DownLoadTest, AnInstallerIsRemovedOnceRunAndNeverTakenFromTheDisk)
{
    const std::string installer = NativeProgram();
    ASSERT_GT(installer.size(), CDownLoadThread::kBlockSize + 1);
    http.Route("/down/Game.EXE", Serving(installer));
    for (const bool run : {true, false}) {
        SCOPED_TRACE(run ? "installers are run" : "installers are left to the user");
        CInstallSettings settings = manager.GetInstallSettings();
        settings.runNativeInstallers = run;
        manager.SetInstallSettings(settings);
        // Alike in size and in the first block the server sends.
        std::string kept = installer;
        kept[CDownLoadThread::kBlockSize + 1] ^= 0x55;
        folder.Write("DownLoad/Game.EXE", kept);
        const GameRun ran = RunGameDownload(http.Url("/down/Game.EXE"), 10);
        EXPECT_EQ(ran.ended, run ? 1u : 0u);
        if (run)
            EXPECT_FALSE(folder.Exists("DownLoad/Game.EXE")) << "an installer that ran is not kept";
        else
            EXPECT_TRUE(folder.Read("DownLoad/Game.EXE") == installer) << "downloaded, not taken from the disk";
    }
}

// A move into place that fails half way (a folder stands where the new version has a file,
// and the files before it are in place already) puts back every file it moved: the older
// version stays whole and runs, and no folder the move made is left.
TEST_F(DownLoadTest, AnInstallThatCannotBeMovedIntoPlaceLeavesTheOlderVersionWhole)
{
    const std::string older = folder / "program/LandVD";
    folder.Write("program/LandVD", "#!/bin/sh\necho older version\n");
    ASSERT_EQ(::chmod(older.c_str(), 0755), 0);
    folder.Write("program/LandVD.ver", "1.0.0.0\n");
    folder.Write("program/Res/LandVD/a.dat", "older data");
    folder.Write("program/zz/keep.txt", "a folder in the way");
    const std::map<std::string, std::string> before = FilesBelow(folder / "program");
    // Moved in the order of their names: "zz", the last, cannot be.
    const std::string package = MakePackage({{"LandVD", NativeProgram()},
                                             {"LandVD.ver", "1.2.0.0\n"},
                                             {"New\\x.dat", "new"},
                                             {"Res\\LandVD\\a.dat", "newer data"},
                                             {"Res\\LandVD\\b.dat", "b"},
                                             {"zz", "a file"}},
                                            10);
    http.Route("/down/Game.EXE", Serving(package));
    const GameRun run = RunGameDownload(http.Url("/down/Game.EXE"), 10);
    EXPECT_EQ(run.ended, 0u);
    EXPECT_EQ(run.unpacked, 0u);
    EXPECT_EQ(run.note, "Game安装失败：游戏文件无法放入文件夹" + (folder / "program") + "。");
    EXPECT_EQ(FilesBelow(folder / "program"), before);
    EXPECT_FALSE(folder.Exists("program/New")) << "a folder the move made goes with it";
    EXPECT_EQ(InstallLeftovers(), "");
    EXPECT_EQ(testsupport::OutputOf({older}), "older version\n");
    EXPECT_EQ(folder.Read("DownLoad/Game.EXE"), package) << "no damaged package: kept for the next try";
}

// What a process killed in the middle of a move leaves: a record of a folder to make and four
// files; the folder made, the first file moved in (the older one aside), the second's older
// file put aside and its new one not yet moved, the others untouched. Until the next start
// the files count as an unfinished install; the next start puts the older version back. A
// move that had ended keeps what it placed; a live install's staging folder is not touched.
TEST(StagedInstall, AMoveCutOffWithItsProcessIsPutBackAtTheNextStart)
{
    testsupport::TempFolder folder;
    const std::string program = folder / "program";
    folder.Write("program/LandVD", "older program");
    folder.Write("program/LandVD.ver", "1.0.0.0\n");
    folder.Write("program/Res/a.dat", "older data");
    folder.Write("program/Res/b.dat", "newer b");
    CStagedInstall live(program);
    ASSERT_TRUE(live.IsOpen());
    const std::string unpacked = live.FilesFolder() + "/x.dat";
    std::ofstream(unpacked) << "unpacked";

    const std::string cut = "program/.install/Q7rT2x/";
    folder.Write(cut + "moving", "New/\nLandVD\nLandVD.ver\nNew/x.dat\nRes/a.dat\n");
    std::filesystem::create_directories(folder / "program/New");
    // LandVD: moved in, the older one aside.
    folder.Write(cut + "old/1", "older program");
    folder.Write("program/LandVD", "newer program");
    // LandVD.ver: the older one aside, the new one not moved yet.
    std::filesystem::rename(folder / "program/LandVD.ver", folder / (cut + "old/2"));
    folder.Write(cut + "files/LandVD.ver", "1.2.0.0\n");
    // New/x.dat and Res/a.dat: untouched.
    folder.Write(cut + "files/New/x.dat", "new");
    folder.Write(cut + "files/Res/a.dat", "newer data");
    folder.Write(cut + "placed", PlacedLines(program, folder / cut, {"New/", "LandVD", "LandVD.ver", "New/x.dat",
                                                                      "Res/a.dat"}));
    // A move that ended before its process did: its record was renamed "done".
    folder.Write("program/.install/D0neZz/done", "Res/b.dat\n");
    folder.Write("program/.install/D0neZz/old/0", "older b");

    EXPECT_TRUE(IsUnfinishedInstall(program, {"LandVD"}));
    EXPECT_TRUE(IsUnfinishedInstall(program, {"Res/a.dat"}));
    EXPECT_FALSE(IsUnfinishedInstall(program, {"Res/b.dat"})) << "that move had ended";
    EXPECT_FALSE(IsUnfinishedInstall(program, {"Res", "New", "Other"})) << "no file the record names";

    RecoverInstalls(program);
    EXPECT_EQ(folder.Read("program/LandVD"), "older program");
    EXPECT_EQ(folder.Read("program/LandVD.ver"), "1.0.0.0\n");
    EXPECT_EQ(folder.Read("program/Res/a.dat"), "older data");
    EXPECT_EQ(folder.Read("program/Res/b.dat"), "newer b");
    EXPECT_FALSE(folder.Exists("program/New")) << "the folder the move made";
    EXPECT_FALSE(folder.Exists("program/.install/Q7rT2x"));
    EXPECT_FALSE(folder.Exists("program/.install/D0neZz"));
    EXPECT_FALSE(IsUnfinishedInstall(program, {"LandVD"}));
    EXPECT_TRUE(std::filesystem::exists(unpacked)) << "a live install's staging folder stays";
}

// Run by the test below in a process of its own: begins an install in the program folder of
// TARNWICK_TEST_PROGRAM_FOLDER, unpacks a file, says so in "begun" beside the folder and
// waits to be killed.
TEST(StagedInstall, DISABLED_ChildUnpacksAndWaits)
{
    const char* program = std::getenv("TARNWICK_TEST_PROGRAM_FOLDER");
    ASSERT_NE(program, nullptr);
    CStagedInstall install(program);
    ASSERT_TRUE(install.IsOpen());
    std::FILE* unpacked = std::fopen((install.FilesFolder() + "/LandVD").c_str(), "w");
    ASSERT_NE(unpacked, nullptr);
    std::fclose(unpacked);
    std::fclose(std::fopen((std::string(program) + "/../begun").c_str(), "w"));
    for (;;)
        ::pause();
}

// An install whose process is killed while it unpacks keeps its staging folder while it
// lives; once it is gone, the next install removes what it left.
TEST(StagedInstall, WhatAKilledInstallUnpackedGoesWhenTheNextBegins)
{
    testsupport::TempFolder folder;
    const std::string program = folder / "program";
    auto staging = [&] {
        int count = 0;
        for (const auto& e : std::filesystem::directory_iterator(folder / "program/.install"))
            count += e.is_directory() ? 1 : 0;
        return count;
    };
    testsupport::ChildTestOptions options;
    options.environment = {"TARNWICK_TEST_PROGRAM_FOLDER=" + program};
    std::string why;
    const pid_t child = testsupport::StartChildTest("StagedInstall.DISABLED_ChildUnpacksAndWaits", options, &why);
    ASSERT_GT(child, 0) << why;
    for (int i = 0; i < 1000 && !folder.Exists("begun"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(folder.Exists("begun"));
    RecoverInstalls(program);
    EXPECT_EQ(staging(), 1) << "its process lives";
    EXPECT_FALSE(IsUnfinishedInstall(program, {"LandVD"})) << "nothing was moved";

    ::kill(child, SIGKILL);
    EXPECT_EQ(testsupport::WaitForChildTest(child), 128 + SIGKILL);
    EXPECT_EQ(staging(), 1);
    {
        CStagedInstall next(program);
        ASSERT_TRUE(next.IsOpen());
        EXPECT_EQ(staging(), 1) << "only the next install's own";
    }
    EXPECT_EQ(staging(), 0);
    EXPECT_EQ(folder.ListNames(), "begun program");
}

// Run by the test below in a process of its own: moves a newer version of a game into the
// program folder of TARNWICK_TEST_PROGRAM_FOLDER, as an install does once it has unpacked.
TEST(StagedInstall, DISABLED_ChildMovesANewerVersion)
{
    const char* program = std::getenv("TARNWICK_TEST_PROGRAM_FOLDER");
    ASSERT_NE(program, nullptr);
    CStagedInstall install(program);
    ASSERT_TRUE(install.IsOpen());
    std::filesystem::create_directories(install.FilesFolder() + "/New");
    std::filesystem::create_directories(install.FilesFolder() + "/Res");
    for (const char* name : {"LandVD", "LandVD.ver", "New/x.dat", "Res/a.dat", "zz"})
        std::ofstream(install.FilesFolder() + "/" + name) << "newer " << name;
    install.Commit();
}

// The probe: a process killed while it put a failed move back (or once it had, before it
// dropped the move's record) left older files that the next start took for moved-in ones:
// it removed them. Each renaming of a move, and of its putting back, is a moment a process
// can die at; killed at each, the game counts as not installed until the next start, and the
// next start leaves the older version whole, or the newer one whose move had ended.
TEST(StagedInstall, AProcessKilledAtAnyStepOfAMoveLeavesAWholeVersionAtTheNextStart)
{
    for (const bool blocked : {false, true}) {
        SCOPED_TRACE(blocked ? "a folder in the way of the last file: the move is put back" : "the move succeeds");
        int renames = 1;
        for (;; ++renames) {
            SCOPED_TRACE(renames);
            testsupport::TempFolder folder;
            const std::string program = folder / "program";
            folder.Write("program/LandVD", "older program");
            folder.Write("program/LandVD.ver", "1.0.0.0\n");
            folder.Write("program/Res/a.dat", "older data");
            folder.Write("program/Res/b.dat", "older b");
            if (blocked)
                folder.Write("program/zz/keep.txt", "in the way");
            const std::map<std::string, std::string> older = FilesBelow(program);
            std::map<std::string, std::string> newer = older;
            for (const char* name : {"LandVD", "LandVD.ver", "New/x.dat", "Res/a.dat", "zz"})
                newer[name] = std::string("newer ") + name;

            testsupport::ChildTestOptions options;
            options.environment = {"TARNWICK_TEST_PROGRAM_FOLDER=" + program, "ASAN_OPTIONS=detect_leaks=0"};
            std::string why;
            const int status =
                testsupport::RunChildTestKilledAtRename("StagedInstall.DISABLED_ChildMovesANewerVersion", options,
                                                        renames, &why);
            if (status < 0)
                GTEST_SKIP() << why;
            const std::map<std::string, std::string> left = FilesBelow(program);
            if (status == 0) {
                EXPECT_EQ(left, blocked ? older : newer) << "the move, not killed";
                break;
            }
            ASSERT_EQ(status, 128 + SIGKILL);
            if (left != older && left != newer) {
                EXPECT_TRUE(IsUnfinishedInstall(program, {"LandVD"})) << "a half-moved game is no game";
            }
            RecoverInstalls(program);
            const std::map<std::string, std::string> started = FilesBelow(program);
            EXPECT_TRUE(started == older || (!blocked && started == newer)) << ::testing::PrintToString(started);
            EXPECT_FALSE(std::filesystem::exists(folder / "program/New")) << "nor a folder it made";
            EXPECT_EQ(folder.ListNames(), "program");
            int staging = 0;
            for (const auto& e : std::filesystem::directory_iterator(folder / "program/.install"))
                staging += e.is_directory() ? 1 : 0;
            EXPECT_EQ(staging, 0);
        }
        EXPECT_GE(renames, blocked ? 12 : 10) << "a rename for the record, the files and the older files";
    }
}

namespace {

// A move cut off with its process, as it lies on the disk: its record names three files;
// LandVD was moved in (the older one aside in old/0), LandVD.ver's older file was put aside
// and its new one not moved yet, Res/a.dat is untouched. The older version's files. Without
// `identities`, the record is an older lobby's, which did not note which file it placed.
std::map<std::string, std::string> LayOutCutMove(testsupport::TempFolder& folder, bool identities = true)
{
    folder.Write("program/LandVD", "older program");
    folder.Write("program/LandVD.ver", "1.0.0.0\n");
    folder.Write("program/Res/a.dat", "older data");
    const std::map<std::string, std::string> older = FilesBelow(folder / "program");
    const std::string cut = "program/.install/Q7rT2x/";
    folder.Write(cut + "moving", "LandVD\nLandVD.ver\nRes/a.dat\n");
    folder.Write(cut + "old/0", "older program");
    folder.Write("program/LandVD", "newer program");
    std::filesystem::rename(folder / "program/LandVD.ver", folder / (cut + "old/1"));
    folder.Write(cut + "files/LandVD.ver", "1.2.0.0\n");
    folder.Write(cut + "files/Res/a.dat", "newer data");
    if (identities)
        folder.Write(cut + "placed",
                     PlacedLines(folder / "program", folder / cut, {"LandVD", "LandVD.ver", "Res/a.dat"}));
    return older;
}

int StagingFolders(const testsupport::TempFolder& folder)
{
    int count = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder / "program/.install"))
        count += e.is_directory() ? 1 : 0;
    return count;
}

}  // namespace

// The probe: a recovery that could not put an older file back (a folder stood at its place)
// only logged it and removed the staging folder, with the older file, the only copy. It
// keeps the staging folder and its record: the game is not installed meanwhile, and a later
// recovery puts the older file back once its place is free.
TEST(StagedInstall, AnOlderFileThatCannotBePutBackWaitsForTheNextRecovery)
{
    testsupport::TempFolder folder;
    const std::string program = folder / "program";
    const std::map<std::string, std::string> older = LayOutCutMove(folder);
    folder.Write("program/LandVD.ver/made.txt", "a folder made where the older file stood");

    RecoverInstalls(program);
    EXPECT_EQ(folder.Read("program/LandVD"), "older program") << "what could be put back is";
    EXPECT_EQ(folder.Read("program/.install/Q7rT2x/old/1"), "1.0.0.0\n");
    EXPECT_TRUE(IsUnfinishedInstall(program, {"LandVD.ver"}));

    std::filesystem::remove_all(folder / "program/LandVD.ver");
    RecoverInstalls(program);
    EXPECT_EQ(FilesBelow(program), older);
    EXPECT_EQ(StagingFolders(folder), 0);
    EXPECT_FALSE(IsUnfinishedInstall(program, {"LandVD.ver"}));
}

// Run by the test below in a process of its own: the lobby's start, recovering the program
// folder of TARNWICK_TEST_PROGRAM_FOLDER.
TEST(StagedInstall, DISABLED_ChildRecovers)
{
    const char* program = std::getenv("TARNWICK_TEST_PROGRAM_FOLDER");
    ASSERT_NE(program, nullptr);
    RecoverInstalls(program);
}

// The probe: a recovery removed a staging folder whose record still stood; killed once the
// files it had put back into it were gone, it left a record that the next recovery acted
// upon, taking the older files put back for moved-in ones. Killed at each renaming and each
// removal of a recovery, the next one leaves the older version whole. On a disk's file system
// and on a tmpfs (when there is one): they list a folder's names in other orders, and the
// removal goes in that order.
TEST(StagedInstall, ARecoveryKilledAtAnyStepLeavesTheOlderVersionWhole)
{
    std::vector<std::string> parents = {std::filesystem::temp_directory_path().string()};
    if (::access("/dev/shm", W_OK) == 0)
        parents.push_back("/dev/shm");
    for (const std::string& parent : parents) {
        SCOPED_TRACE(parent);
        int changes = 1;
        for (;; ++changes) {
            SCOPED_TRACE(changes);
            testsupport::TempFolder folder(parent);
            const std::string program = folder / "program";
            const std::map<std::string, std::string> older = LayOutCutMove(folder);
            testsupport::ChildTestOptions options;
            options.environment = {"TARNWICK_TEST_PROGRAM_FOLDER=" + program, "ASAN_OPTIONS=detect_leaks=0"};
            std::string why;
            const int status = testsupport::RunChildTestKilledAtChange("StagedInstall.DISABLED_ChildRecovers",
                                                                       options, changes, &why);
            if (status < 0)
                GTEST_SKIP() << why;
            if (status != 0) {
                ASSERT_EQ(status, 128 + SIGKILL);
            }
            RecoverInstalls(program);
            EXPECT_EQ(FilesBelow(program), older);
            EXPECT_EQ(StagingFolders(folder), 0);
            if (status == 0)
                break;
        }
        EXPECT_GE(changes, 8) << "the putting back's renames, the record's removal and the staging folder's";
    }
}

// The probe: the lobby's start, on its interface's thread, waited for the installs' lock
// while another lobby moved a game into place or cleared what a dead install left. The start
// does not wait: what it would have put back is left to that install, or the next.
TEST(StagedInstall, TheStartDoesNotWaitWhileAnotherLobbyHoldsTheInstalls)
{
    testsupport::TempFolder folder;
    const std::string program = folder / "program";
    folder.Write("program/.install/Dead01/files/LandVD", "unpacked by an install that died");
    // Another lobby's move, holding the lock until this start has returned (or for 20 s).
    const int other = ::open((program + "/.install/lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX), 0);
    std::promise<void> started;
    std::atomic<bool> released{false};
    std::thread move([&, ended = started.get_future()] {
        ended.wait_for(std::chrono::seconds(20));
        released = true;
        ::close(other);
    });
    RecoverInstalls(program);
    const bool waited = released;
    started.set_value();
    move.join();
    EXPECT_FALSE(waited) << "the start waited for the other lobby's move";
    EXPECT_TRUE(folder.Exists("program/.install/Dead01"));

    RecoverInstalls(program);
    EXPECT_FALSE(folder.Exists("program/.install/Dead01"));
}

// The probe: an install took a ".install" that was a link as its own folder and removed
// every folder of the link's target that it could lock (a user's documents and photos). An
// install, as the lobby runs it, renames whatever is not the installs' own folder aside and
// tells the user; nothing in it is touched, and the game is installed in a folder of its own.
// The start's recovery leaves it alone meanwhile; the installed-game check only reads it.
TEST_F(DownLoadTest, AnInstallsFolderThatIsNotTheLobbysOwnIsSetAsideWhole)
{
    struct Row {
        const char* name;
        bool needsRoot;
        std::function<void(const std::string& program, const std::string& outside)> make;
    };
    const std::vector<Row> rows = {
        {"a link to a folder of the user's", false,
         [](const std::string& program, const std::string& outside) {
             std::filesystem::create_directory_symlink(outside, program + "/.install");
         }},
        {"a file", false,
         [](const std::string& program, const std::string&) {
             std::ofstream(program + "/.install") << "a file of the user's\n";
         }},
        {"a folder of another user's", true,
         [](const std::string& program, const std::string& outside) {
             std::filesystem::rename(outside, program + "/.install");
             for (const auto& e : std::filesystem::recursive_directory_iterator(program + "/.install"))
                 ASSERT_EQ(::lchown(e.path().c_str(), 65534, 65534), 0);
             ASSERT_EQ(::chown((program + "/.install").c_str(), 65534, 65534), 0);
         }},
        {"a folder others may write", false,
         [](const std::string& program, const std::string& outside) {
             std::filesystem::rename(outside, program + "/.install");
             ASSERT_EQ(::chmod((program + "/.install").c_str(), 0777), 0);
         }},
    };
    const std::string package = GamePackage("MZ-program-bytes", "data of the game");
    http.Route("/down/Game.EXE", Serving(package));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (!testsupport::CaseCanRun(row.needsRoot, row.name))
            continue;
        std::filesystem::remove_all(folder / "program");
        std::filesystem::remove_all(folder / "outside");
        // The user's folder, with what an unfinished install's folders would hold.
        folder.Write("outside/Documents/letter.txt", "a letter");
        folder.Write("outside/Photos/cat.jpg", "a photo");
        folder.Write("outside/Photos/moving", "LandVD\n");
        const std::map<std::string, std::string> outside = FilesBelow(folder / "outside");
        std::filesystem::create_directories(folder / "program");
        row.make(folder / "program", folder / "outside");
        const std::string program = folder / "program";
        const std::string seen =
            std::filesystem::exists(folder / "outside") ? folder / "outside" : program + "/.install";

        RecoverInstalls(program);
        // A folder there (not through a link) is read for the files its records name: its
        // owner's install, or this user's before the folder was opened to others, may have
        // been cut off in its move. A link or a file names nothing.
        const bool aFolder = std::filesystem::is_directory(std::filesystem::symlink_status(program + "/.install"));
        EXPECT_EQ(IsUnfinishedInstall(program, {"LandVD"}), aFolder);
        if (std::filesystem::is_directory(seen)) {
            EXPECT_EQ(FilesBelow(seen), outside) << "the start";
        }

        const GameRun run = RunGameDownload(http.Url("/down/Game.EXE"), 10);
        EXPECT_EQ(run.ended, 1u);
        EXPECT_EQ(run.unpacked, 1u);
        EXPECT_EQ(folder.Read("program/Res/LandVD/a.dat"), "data of the game");
        EXPECT_FALSE(IsUnfinishedInstall(program, {"LandVD"})) << "installed whole";
        std::string aside;
        for (const auto& e : std::filesystem::directory_iterator(program))
            if (e.path().filename().string().rfind(".install.damaged-", 0) == 0)
                aside = e.path().filename().string();
        ASSERT_NE(aside, "");
        EXPECT_EQ(run.note, "Game" + program + "/.install不是游戏大厅的安装文件夹（链接、文件或其他用户的文件夹），已改名为" +
                                program + "/" + aside + "，其中的内容未被改动。");
        const std::string asidePath = program + "/" + aside;
        if (row.needsRoot || std::string(row.name) == "a folder others may write") {
            EXPECT_EQ(FilesBelow(asidePath), outside);
        } else if (std::string(row.name) == "a file") {
            EXPECT_EQ(folder.Read("program/" + aside), "a file of the user's\n");
        } else {
            EXPECT_TRUE(std::filesystem::is_symlink(asidePath));
            EXPECT_EQ(FilesBelow(folder / "outside"), outside) << "the link's target is whole";
        }
        struct stat info {};
        ASSERT_EQ(::lstat((program + "/.install").c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_EQ(info.st_uid, ::geteuid());
        EXPECT_EQ(InstallLeftovers(), "");
    }
}

// Removing a staging folder goes through descriptors: a link in it is removed, not
// followed; a folder of another user's in it is left whole.
TEST(StagedInstall, ARemovalNeverFollowsALinkNorEntersAnotherUsersFolder)
{
    testsupport::TempFolder folder;
    folder.Write("outside/keep.txt", "kept");
    folder.Write("tree/a/b.txt", "b");
    std::filesystem::create_directory_symlink(folder / "outside", folder / "tree/a/link");
    std::filesystem::create_symlink(folder / "outside/keep.txt", folder / "tree/file-link");
    const bool root = ::geteuid() == 0;
    if (root) {
        folder.Write("tree/theirs/their.txt", "theirs");
        ASSERT_EQ(::chown((folder / "tree/theirs").c_str(), 65534, 65534), 0);
    }
    const int parent = ::open(folder.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(parent, 0);
    EXPECT_EQ(RemoveTreeAt(parent, "tree"), !root);
    EXPECT_EQ(folder.Read("outside/keep.txt"), "kept");
    EXPECT_FALSE(folder.Exists("tree/a"));
    EXPECT_FALSE(folder.Exists("tree/file-link"));
    if (root) {
        EXPECT_EQ(folder.Read("tree/theirs/their.txt"), "theirs");
    }
    // A link at the name itself is removed as a file.
    std::filesystem::create_directory_symlink(folder / "outside", folder / "link");
    EXPECT_TRUE(RemoveTreeAt(parent, "link"));
    EXPECT_FALSE(folder.Exists("link"));
    EXPECT_EQ(folder.Read("outside/keep.txt"), "kept");
    ::close(parent);
}

namespace {

// A game's files at a version: its program, its version file and a folder of data.
std::map<std::string, std::string> GameFiles(const std::string& version)
{
    std::map<std::string, std::string> files = {{"LandVD", "program " + version}, {"LandVD.ver", version + "\n"}};
    for (const char* name : {"a", "b"})
        files[std::string("Res/LandVD/") + name + ".dat"] = std::string("data ") + name + " " + version;
    return files;
}

// Unpacks `files` into an install's staging folder, as the unpacking does.
void Unpack(const CStagedInstall& install, const std::map<std::string, std::string>& files)
{
    for (const auto& [name, content] : files) {
        const std::filesystem::path path = install.FilesFolder() + "/" + name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << content;
    }
}

// Installs `files` into the program folder as an install does; whether it moved them in.
bool Install(const std::string& program, const std::map<std::string, std::string>& files)
{
    CStagedInstall install(program);
    if (!install.IsOpen())
        return false;
    Unpack(install, files);
    return install.Commit();
}

// Whether the files of the game in the program folder are those of one of `versions` (all of
// them, nothing else in the folder).
bool IsOneVersion(const std::map<std::string, std::string>& files, const std::vector<std::string>& versions)
{
    return std::any_of(versions.begin(), versions.end(), [&](const std::string& v) { return files == GameFiles(v); });
}

}  // namespace

// A move cut off by an older lobby, whose record does not note which file it placed: the
// start cannot prove that the file at a place it reached is its own, so it leaves that place
// (and the older file waiting) and the game counts as not installed; an older file whose
// place is free goes back. The game installed again settles it.
TEST(StagedInstall, AnOlderLobbysCutMoveLeavesWhatItCannotProveAndAnInstallSettlesIt)
{
    testsupport::TempFolder folder;
    const std::string program = folder / "program";
    LayOutCutMove(folder, false);
    RecoverInstalls(program);
    EXPECT_EQ(folder.Read("program/LandVD"), "newer program");
    EXPECT_EQ(folder.Read("program/LandVD.ver"), "1.0.0.0\n");
    EXPECT_EQ(folder.Read("program/Res/a.dat"), "older data");
    EXPECT_EQ(folder.Read("program/.install/Q7rT2x/old/0"), "older program");
    EXPECT_TRUE(IsUnfinishedInstall(program, {"LandVD", "LandVD.ver"}));

    const std::map<std::string, std::string> newest = {
        {"LandVD", "newest program"}, {"LandVD.ver", "1.3.0.0\n"}, {"Res/a.dat", "newest data"}};
    EXPECT_TRUE(Install(program, newest));
    RecoverInstalls(program);
    EXPECT_EQ(FilesBelow(program), newest);
    EXPECT_FALSE(IsUnfinishedInstall(program, {"LandVD", "LandVD.ver"}));
    EXPECT_EQ(StagingFolders(folder), 0);
}

// Run by the test below in a process of its own: moves version 1.2 of the game into the
// program folder of TARNWICK_TEST_PROGRAM_FOLDER, as an install does once it has unpacked.
TEST(StagedInstall, DISABLED_ChildInstallsVersion12)
{
    const char* program = std::getenv("TARNWICK_TEST_PROGRAM_FOLDER");
    ASSERT_NE(program, nullptr);
    EXPECT_TRUE(Install(program, GameFiles("1.2")));
}

// The probe: an update killed in the middle of its move, then its half-moved data folder
// removed by the user and the same version installed again (the game counted as missing):
// the next start put the older data back under the newer version file, and the game counted
// as ready. Killed at each rename of its move, and then each of what may come next, the game
// counts as ready only when its files are all of one version, and the start's recovery never
// puts an older file over what a later install placed.
TEST(StagedInstall, WhatComesAfterAMoveKilledAtAnyStepNeverMixesTwoVersions)
{
    struct Then {
        const char* name;
        bool removesData;   // the user removes the half-moved data folder first
        const char* version;  // then this version is installed
        bool secondLobby;   // by a second lobby whose install had begun before the kill
    };
    const Then thens[] = {
        {"the user removes the data folder, the same version is installed again", true, "1.2", false},
        {"the same version is installed again", false, "1.2", false},
        {"another version is installed", false, "1.3", false},
        {"a second lobby installs the same version", false, "1.2", true},
        {"the user removes the data folder, a second lobby installs another version", true, "1.3", true},
    };
    for (const Then& then : thens) {
        SCOPED_TRACE(then.name);
        int renames = 1;
        for (;; ++renames) {
            SCOPED_TRACE(renames);
            testsupport::TempFolder folder;
            const std::string program = folder / "program";
            for (const auto& [name, content] : GameFiles("1.1"))
                folder.Write("program/" + name, content);
            const std::vector<std::string> game = {"LandVD", "LandVD.ver"};
            // The game counts as ready only when it is one version.
            auto check = [&](const char* when) {
                if (!IsUnfinishedInstall(program, game)) {
                    EXPECT_TRUE(IsOneVersion(FilesBelow(program), {"1.1", "1.2", "1.3"}))
                        << when << ": " << ::testing::PrintToString(FilesBelow(program));
                }
            };
            // The second lobby's install begins (recovering what it finds) before the kill.
            std::unique_ptr<CStagedInstall> next;
            if (then.secondLobby) {
                next = std::make_unique<CStagedInstall>(program);
                ASSERT_TRUE(next->IsOpen());
            }

            testsupport::ChildTestOptions options;
            options.environment = {"TARNWICK_TEST_PROGRAM_FOLDER=" + program, "ASAN_OPTIONS=detect_leaks=0"};
            std::string why;
            const int status = testsupport::RunChildTestKilledAtRename("StagedInstall.DISABLED_ChildInstallsVersion12",
                                                                       options, renames, &why);
            if (status < 0)
                GTEST_SKIP() << why;
            check("after the kill");
            if (then.removesData)
                std::filesystem::remove_all(folder / "program/Res/LandVD");
            if (!next)
                next = std::make_unique<CStagedInstall>(program);
            ASSERT_TRUE(next->IsOpen());
            Unpack(*next, GameFiles(then.version));
            EXPECT_TRUE(next->Commit());
            next.reset();
            check("after the next install");
            EXPECT_EQ(FilesBelow(program), GameFiles(then.version)) << "the last install, whole";
            RecoverInstalls(program);
            check("after the next start");
            EXPECT_EQ(FilesBelow(program), GameFiles(then.version)) << "nothing older put back over it";
            EXPECT_FALSE(IsUnfinishedInstall(program, game));
            EXPECT_EQ(StagingFolders(folder), 0);
            if (status == 0)
                break;
            ASSERT_EQ(status, 128 + SIGKILL);
        }
        EXPECT_GE(renames, 10) << "the records' renames and two for each file";
    }
}

// Two games share a file. A move of one cut off with its process, then the other installed:
// the first's recovery never puts its older copy over the second's, whether its record
// notes which file it placed or is an older lobby's that does not; the first counts as not
// installed until an install of it settles what was left.
TEST(StagedInstall, ARecoveryLeavesAFileAnotherGamesInstallPlaced)
{
    for (const bool identities : {true, false}) {
        SCOPED_TRACE(identities ? "a record of this lobby's" : "an older lobby's record");
        testsupport::TempFolder folder;
        const std::string program = folder / "program";
        folder.Write("program/First", "first 1.0");
        folder.Write("program/First.ver", "1.0\n");
        folder.Write("program/common.dll", "common of first 1.0");
        // The first game's move to 1.1 cut off: First and common.dll moved in, First.ver not.
        const std::string cut = "program/.install/Q7rT2x/";
        folder.Write(cut + "moving", "First\nFirst.ver\ncommon.dll\n");
        folder.Write(cut + "old/0", "first 1.0");
        folder.Write("program/First", "first 1.1");
        folder.Write(cut + "old/2", "common of first 1.0");
        folder.Write("program/common.dll", "common of first 1.1");
        folder.Write(cut + "files/First.ver", "1.1\n");
        if (identities)
            folder.Write(cut + "placed", PlacedLines(program, folder / cut, {"First", "First.ver", "common.dll"}));
        // The second game installed over the shared file without settling it (the window
        // between a move's end and its settling, or an older lobby).
        std::filesystem::remove(folder / "program/common.dll");
        folder.Write("program/common.dll", "common of second");
        folder.Write("program/Second", "second 2.0");
        folder.Write("program/Second.ver", "2.0\n");

        RecoverInstalls(program);
        EXPECT_EQ(folder.Read("program/common.dll"), "common of second");
        EXPECT_EQ(folder.Read("program/Second"), "second 2.0");
        EXPECT_FALSE(IsUnfinishedInstall(program, {"Second", "Second.ver"}));
        EXPECT_TRUE(IsUnfinishedInstall(program, {"First", "First.ver"})) << "its older common.dll waits";
        EXPECT_EQ(folder.Read("program/First.ver"), "1.0\n");
        EXPECT_EQ(folder.Read("program/First"), identities ? "first 1.0" : "first 1.1")
            << "only a file proven the move's own goes back";

        // The first game installed again settles it.
        EXPECT_TRUE(Install(program,
                            {{"First", "first 1.1"}, {"First.ver", "1.1\n"}, {"common.dll", "common of first 1.1"}}));
        RecoverInstalls(program);
        EXPECT_EQ(folder.Read("program/First"), "first 1.1");
        EXPECT_EQ(folder.Read("program/First.ver"), "1.1\n");
        EXPECT_EQ(folder.Read("program/common.dll"), "common of first 1.1");
        EXPECT_FALSE(IsUnfinishedInstall(program, {"First", "First.ver"}));
        EXPECT_EQ(StagingFolders(folder), 0);
    }
}

// Run by the test below in a process of its own: moves a version of the first game with
// the file it shares with the second.
TEST(StagedInstall, DISABLED_ChildInstallsTheFirstGame)
{
    const char* program = std::getenv("TARNWICK_TEST_PROGRAM_FOLDER");
    ASSERT_NE(program, nullptr);
    EXPECT_TRUE(Install(program, {{"First", "first 1.1"}, {"First.ver", "1.1\n"}, {"common.dll", "common of first"}}));
}

// Two games share a file; the first's move killed at each rename while a second lobby's
// install of the second game had begun, which then moves it in, and the lobby started again:
// the second game's files are its own, and the first counts as installed only as one
// version.
TEST(StagedInstall, AGameKilledInItsMoveNeverTakesBackASharedFileAnotherGamePlaced)
{
    int renames = 1;
    for (;; ++renames) {
        SCOPED_TRACE(renames);
        testsupport::TempFolder folder;
        const std::string program = folder / "program";
        folder.Write("program/First", "first 1.0");
        folder.Write("program/First.ver", "1.0\n");
        folder.Write("program/common.dll", "common of first 1.0");
        CStagedInstall other(program);
        ASSERT_TRUE(other.IsOpen());
        testsupport::ChildTestOptions options;
        options.environment = {"TARNWICK_TEST_PROGRAM_FOLDER=" + program, "ASAN_OPTIONS=detect_leaks=0"};
        std::string why;
        const int status = testsupport::RunChildTestKilledAtRename("StagedInstall.DISABLED_ChildInstallsTheFirstGame",
                                                                   options, renames, &why);
        if (status < 0)
            GTEST_SKIP() << why;
        const std::map<std::string, std::string> second = {
            {"Second", "second 2.0"}, {"Second.ver", "2.0\n"}, {"common.dll", "common of second"}};
        Unpack(other, second);
        EXPECT_TRUE(other.Commit());
        RecoverInstalls(program);
        for (const auto& [name, content] : second)
            EXPECT_EQ(folder.Read("program/" + name), content) << name;
        EXPECT_FALSE(IsUnfinishedInstall(program, {"Second", "Second.ver"}));
        if (!IsUnfinishedInstall(program, {"First", "First.ver"})) {
            const std::string first = folder.Read("program/First");
            EXPECT_EQ(first == "first 1.0" ? "1.0\n" : "1.1\n", folder.Read("program/First.ver")) << first;
        }
        if (status == 0)
            break;
        ASSERT_EQ(status, 128 + SIGKILL);
    }
    EXPECT_GE(renames, 8);
}
