// Cut-off installs as the room host's installed-game check sees them, where their records
// left the installs' own folder or outlived their older files: another user's update in a
// program folder two users share, this user's in a folder opened to others since, and an
// update whose half-moved data folder the user removed before a version without it came.
// Real processes (of another user too) killed at each rename of their move, and the game's
// room entered as the lobby does: the check, and the download mission when it says so.
#include "DownLoadFixture.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "ArchiveMaker.h"
#include "download/StagedInstall.h"
#include "platform/skarn/Logger.h"
#include "room/host/InstalledGame.h"
#include "tests/support/ChildTest.h"
#include "tests/support/RootOnly.h"
#include "tests/support/ScratchMount.h"
#include "tests/support/Unprivileged.h"
#include "tests/support/helpers/OtherUser.h"

namespace {

using Files = std::map<std::string, std::string>;

// The game at a version: its program (a native one, which the check runs by), its version
// file and its data, in "Res/LandVD" up to 1.2 and in "Data/LandVD" from 1.3 on.
Files GameAt(const std::string& version)
{
    const std::string data = version >= "1.3" ? "Data/LandVD/" : "Res/LandVD/";
    return {{"LandVD", NativeProgram() + "version " + version},
            {"LandVD.ver", version + ".0.0\n"},
            {data + "a.dat", "data a " + version},
            {data + "b.dat", "data b " + version}};
}

// Another game, of files of its own.
Files OtherGame()
{
    return {{"Other", NativeProgram() + "other"}, {"Other.ver", "2.0.0.0\n"}, {"Res/Other/x.dat", "x"}};
}

// The game list's record of the game, which needs version `required` ("1.1").
tagGameKind GameKind(const std::string& required)
{
    tagGameKind kind;
    kind.wKindID = 10;
    std::snprintf(kind.szKindName, sizeof kind.szKindName, "LandVD");
    std::snprintf(kind.szProcessName, sizeof kind.szProcessName, "LandVD.exe");
    const std::optional<GameVersion> version = ParseGameVersion(required);
    kind.dwRequiredVersion = version->major << 24 | version->minor << 16 | version->build << 8;
    return kind;
}

// Writes `files` below `folder`, the program executable.
void WriteFiles(const std::string& folder, const Files& files)
{
    for (const auto& [name, content] : files) {
        const std::filesystem::path path = folder + "/" + name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
        if (name.find('.') == std::string::npos)
            std::filesystem::permissions(path, std::filesystem::perms::owner_exec | std::filesystem::perms::group_exec |
                                                   std::filesystem::perms::others_exec,
                                         std::filesystem::perm_options::add);
    }
}

// The environment of the child tests below.
constexpr const char* kProgramVariable = "TARNWICK_TEST_PROGRAM_FOLDER";
constexpr const char* kUserVariable = "TARNWICK_TEST_USER";
constexpr int kCheckedStatus = 40;  // a child's check ends with this plus the answer

// As the user the environment names (when it does), for good.
void BecomeTheUser()
{
    if (const char* user = std::getenv(kUserVariable)) {
        const auto id = static_cast<uid_t>(std::strtoul(user, nullptr, 10));
        ASSERT_EQ(otheruser::BecomeUser(id, id), "");
    }
}

}  // namespace

// Run by the tests below in a process of their own, as the user TARNWICK_TEST_USER when it is
// set: installs version 1.2 of the game into the program folder, as an install does once it
// has unpacked.
TEST(InstallRecords, DISABLED_ChildUpdatesTheGame)
{
    const char* program = std::getenv(kProgramVariable);
    ASSERT_NE(program, nullptr);
    BecomeTheUser();
    CStagedInstall install(program);
    ASSERT_TRUE(install.IsOpen());
    WriteFiles(install.FilesFolder(), GameAt("1.2"));
    EXPECT_TRUE(install.Commit());
}

// Run by the tests below in a process of its own, as the user TARNWICK_TEST_USER: that user's
// lobby checks the game (needing 1.1) as the room host does before it enters its room. The
// answer is the exit status, kCheckedStatus + the GameInstall.
TEST(InstallRecords, DISABLED_ChildChecksTheGame)
{
    const char* program = std::getenv(kProgramVariable);
    ASSERT_NE(program, nullptr);
    BecomeTheUser();
    const GameInstall answer = CheckInstalledGame(program, GameKind("1.1"));
    std::fflush(nullptr);
    std::_Exit(kCheckedStatus + static_cast<int>(answer));
}

class InstallRecordsTest : public DownLoadTest {
protected:
    InstallRecordsTest() { ::umask(022); }

    const std::string program = folder / "program";

    // The update to 1.2, by `user`'s lobby, killed as it begins its `renames`-th rename:
    // its exit status (128 + SIGKILL when killed so); -1 when no process can be traced.
    int CutOffUpdate(uid_t user, int renames)
    {
        testsupport::ChildTestOptions options;
        options.environment = {std::string(kProgramVariable) + "=" + program, "ASAN_OPTIONS=detect_leaks=0"};
        if (user != ::geteuid())
            options.environment.push_back(std::string(kUserVariable) + "=" + std::to_string(user));
        std::string why;
        const int status = testsupport::RunChildTestKilledAtRename("InstallRecords.DISABLED_ChildUpdatesTheGame",
                                                                   options, renames, &why);
        if (status < 0)
            std::printf("%s\n", why.c_str());
        return status;
    }

    // What `user`'s lobby answers for the game (needing 1.1): this process's check for this
    // user, else a process of that user's.
    GameInstall CheckAs(uid_t user) const
    {
        if (user == ::geteuid())
            return CheckInstalledGame(program, GameKind("1.1"));
        testsupport::ChildTestOptions options;
        options.environment = {std::string(kProgramVariable) + "=" + program, "ASAN_OPTIONS=detect_leaks=0",
                               std::string(kUserVariable) + "=" + std::to_string(user)};
        std::string why;
        const pid_t child = testsupport::StartChildTest("InstallRecords.DISABLED_ChildChecksTheGame", options, &why);
        EXPECT_GT(child, 0) << why;
        const int answer = child > 0 ? testsupport::WaitForChildTest(child) - kCheckedStatus : -1;
        EXPECT_TRUE(answer >= 0 && answer <= static_cast<int>(GameInstall::BadName)) << answer + kCheckedStatus;
        return static_cast<GameInstall>(answer);
    }

    // The game's files in the program folder (another game's left out).
    Files GameFiles() const
    {
        Files files = FilesBelow(program);
        for (const auto& [name, content] : OtherGame())
            files.erase(name);
        return files;
    }
    bool IsOneVersion() const
    {
        const Files files = GameFiles();
        return std::any_of(kVersions.begin(), kVersions.end(),
                           [&](const char* version) { return files == GameAt(version); });
    }
    // A mixed game never counts as installed.
    void ExpectNoMixedGame(GameInstall answer, const char* who) const
    {
        EXPECT_TRUE(answer != GameInstall::Ready || IsOneVersion())
            << who << " takes a mixed game for installed:" << Told(GameFiles());
    }
    // The files for a failure's message: each name with the end of its content (where the
    // version is).
    static std::string Told(const Files& files)
    {
        std::string text;
        for (const auto& [name, content] : files)
            text += " " + name + " (" + content.substr(content.size() - std::min<std::size_t>(content.size(), 14)) +
                    ")";
        return text;
    }

    // A room of a game entered with the game's package on the server: the download mission
    // installs it.
    GameRun InstallFromTheServer(const Files& files)
    {
        std::vector<PackageEntry> entries;
        for (const auto& [name, content] : files) {
            std::string stored = name;
            std::replace(stored.begin(), stored.end(), '/', '\\');
            entries.push_back({stored, content});
        }
        TestSupport::HttpAnswer answer;
        answer.body = MakePackage(entries, 10);
        http.Route("/down/Game.EXE", answer);
        return RunGameDownload(http.Url("/down/Game.EXE"), 10);
    }

    // The folder the installs' folder was set aside as, "" when none was.
    std::string SetAside() const
    {
        for (const auto& e : std::filesystem::directory_iterator(program))
            if (e.path().filename().string().rfind(".install.damaged-", 0) == 0)
                return e.path().string();
        return "";
    }

    static constexpr std::array<const char*, 3> kVersions = {"1.1", "1.2", "1.3"};
};

namespace {

// The program folder and everything in it shared with the group of `user` (writable by it),
// as two users of one machine set up a folder of games they both play.
void ShareWith(const std::string& folder, uid_t user)
{
    ASSERT_EQ(::chmod(std::filesystem::path(folder).parent_path().c_str(), 0755), 0);
    const auto share = [&](const std::filesystem::path& path) {
        EXPECT_EQ(::lchown(path.c_str(), ::geteuid(), user), 0) << path;
        std::filesystem::permissions(path, std::filesystem::perms::group_write, std::filesystem::perm_options::add);
    };
    share(folder);
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
        share(e.path());
}

// `chmod -R g+w` of the folder: the user opens it to the group.
void OpenToTheGroup(const std::string& folder)
{
    std::filesystem::permissions(folder, std::filesystem::perms::group_write, std::filesystem::perm_options::add);
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
        if (!e.is_symlink())
            std::filesystem::permissions(e.path(), std::filesystem::perms::group_write,
                                         std::filesystem::perm_options::add);
}

}  // namespace

// The probe: in a program folder two users share, one user's update killed in its move left
// a mixed game and its record in ".install", which the other user's lobby would not use: the
// mixed game counted as installed and its room was entered; that user's next install set the
// folder aside and the record was never read again, by either lobby. The same for a user
// whose ".install" was opened to the group after a cut-off update. Killed at each rename of
// the move: neither lobby takes the game for installed while it is mixed, not after the
// folder is set aside by an install of another game either; the game's own install makes it
// whole and installed for both, and what was set aside is left as it was.
TEST_F(InstallRecordsTest, AnUpdateCutOffInAFolderTheLobbyWillNotUseKeepsTheGameNotInstalled)
{
    struct Road {
        const char* name;
        bool anotherUser;  // the update is another user's, in a folder shared with this one's
    };
    for (const Road& road : {Road{"another user's update in a shared program folder", true},
                             Road{"this user's update, the folder opened to the group since", false}}) {
        SCOPED_TRACE(road.name);
        if (!testsupport::CaseCanRun(road.anotherUser, road.name))
            continue;
        const uid_t updater = road.anotherUser ? testsupport::kAnotherUser : ::geteuid();
        const uid_t other = road.anotherUser ? ::geteuid() : testsupport::kAnotherUser;
        int renames = 1;
        for (;; ++renames) {
            SCOPED_TRACE(renames);
            std::filesystem::remove_all(program);
            WriteFiles(program, GameAt("1.1"));
            if (road.anotherUser)
                ShareWith(program, updater);
            const int status = CutOffUpdate(updater, renames);
            if (status < 0)
                GTEST_SKIP() << "no process can be traced here";
            if (!road.anotherUser)
                OpenToTheGroup(program);
            const Files records = FilesBelow(program + "/.install");
            ExpectNoMixedGame(CheckInstalledGame(program, GameKind("1.1")), "the lobby");
            RecoverInstalls(program);
            ExpectNoMixedGame(CheckInstalledGame(program, GameKind("1.1")), "the lobby, started again");

            // Another game's room: its install sets the folder aside.
            const GameRun first = InstallFromTheServer(OtherGame());
            EXPECT_EQ(first.ended, 1u);
            const std::string aside = SetAside();
            ASSERT_NE(aside, "");
            EXPECT_EQ(FilesBelow(aside), records) << "nothing in it touched";
            ExpectNoMixedGame(CheckInstalledGame(program, GameKind("1.1")), "the lobby, after another game's install");
            if (road.anotherUser)
                ExpectNoMixedGame(CheckAs(other), "the other user's lobby");

            // The game's room: the game installed from the server, whole, for both.
            const GameRun run = InstallFromTheServer(GameAt("1.2"));
            EXPECT_EQ(run.ended, 1u);
            EXPECT_EQ(run.unpacked, 1u);
            EXPECT_EQ(GameFiles(), GameAt("1.2"));
            EXPECT_EQ(CheckInstalledGame(program, GameKind("1.1")), GameInstall::Ready);
            if (road.anotherUser) {
                EXPECT_EQ(CheckAs(other), GameInstall::Ready);
            }
            RecoverInstalls(program);
            EXPECT_EQ(GameFiles(), GameAt("1.2"));
            EXPECT_EQ(CheckInstalledGame(program, GameKind("1.1")), GameInstall::Ready);
            EXPECT_EQ(InstallLeftovers(), "");
            EXPECT_EQ(FilesBelow(aside), records);
            if (status == 0)
                break;
            ASSERT_EQ(status, 128 + SIGKILL);
        }
        EXPECT_GE(renames, 11) << "the records' renames and two for each file";
    }
}

// This user's update killed at each rename of its move, in a program folder shared with
// another user: that user's lobby reads the record (the staging folder is open to reading)
// and takes the game for installed only when it is one version, until this user's next
// start has put the older version back.
TEST_F(InstallRecordsTest, AnotherUsersLobbyReadsTheRecordOfThisUsersCutOffUpdate)
{
    if (!testsupport::CaseCanRun(true, "another user's lobby"))
        GTEST_SKIP();
    int renames = 1;
    for (;; ++renames) {
        SCOPED_TRACE(renames);
        std::filesystem::remove_all(program);
        WriteFiles(program, GameAt("1.1"));
        ShareWith(program, testsupport::kAnotherUser);
        const int status = CutOffUpdate(::geteuid(), renames);
        if (status < 0)
            GTEST_SKIP() << "no process can be traced here";
        ExpectNoMixedGame(CheckAs(testsupport::kAnotherUser), "the other user's lobby");
        RecoverInstalls(program);
        EXPECT_TRUE(IsOneVersion());
        EXPECT_EQ(CheckAs(testsupport::kAnotherUser), GameInstall::Ready);
        if (status == 0)
            break;
        ASSERT_EQ(status, 128 + SIGKILL);
    }
    EXPECT_GE(renames, 11);
}

// An install that sets aside a folder whose records name the game, on a disk with no room
// for the installs' folder made in its place, its lock or the names carried over: the folder
// set aside takes its name back, untouched, the install fails as on a full folder, and the
// game stays not installed; with room again, the install sets it aside and installs the
// game whole.
TEST_F(InstallRecordsTest, WhatAFolderSetAsideNamesIsNotLostWhenTheDiskHasNoRoomForIt)
{
    for (const int room : {0, 1, 2}) {
        SCOPED_TRACE(std::to_string(room) + " more files or folders fit on the disk");
        std::filesystem::remove_all(program);
        testsupport::ScratchMount mount(program, "size=4m");
        if (!mount.Mounted())
            GTEST_SKIP() << "no tmpfs can be mounted here: " << mount.Error();
        WriteFiles(program, GameAt("1.1"));
        WriteFiles(program + "/.install/Q7rT2x", {{"moving", "LandVD\nLandVD.ver\nRes/LandVD/a.dat\n"}});
        OpenToTheGroup(program + "/.install");
        const Files records = FilesBelow(program + "/.install");
        struct statvfs disk {};
        ASSERT_EQ(::statvfs(program.c_str(), &disk), 0);
        const auto used = static_cast<unsigned long>(disk.f_files - disk.f_ffree);
        ASSERT_TRUE(mount.Resize(("size=4m,nr_inodes=" + std::to_string(used + room)).c_str()));

        const GameRun full = InstallFromTheServer(GameAt("1.2"));
        EXPECT_EQ(full.ended, 0u);
        EXPECT_NE(full.note.find("已满"), std::string::npos) << full.note;
        EXPECT_EQ(SetAside(), "");
        EXPECT_EQ(FilesBelow(program + "/.install"), records);
        EXPECT_EQ(GameFiles(), GameAt("1.1"));
        EXPECT_EQ(CheckInstalledGame(program, GameKind("1.1")), GameInstall::Missing);

        ASSERT_TRUE(mount.Resize("size=4m,nr_inodes=1000"));
        const GameRun run = InstallFromTheServer(GameAt("1.2"));
        EXPECT_EQ(run.ended, 1u);
        EXPECT_EQ(GameFiles(), GameAt("1.2"));
        EXPECT_EQ(CheckInstalledGame(program, GameKind("1.1")), GameInstall::Ready);
        ASSERT_NE(SetAside(), "");
        EXPECT_EQ(FilesBelow(SetAside()), records);
    }
}

// The probe: an update killed in its move, the half-moved data folder removed by the user,
// then a version without that folder installed: the program folder held exactly the new
// version, but the record (naming the game, with an older file of the removed folder) stayed
// and the game never counted as installed: each entry of its room installed it again.
// Killed at each rename: once the new version is installed the game counts as installed,
// the older files that could not go back are dropped (the log says which), and the next
// start and entry leave it so.
TEST_F(InstallRecordsTest, ARecordWhoseOlderFilesCanNoLongerGoBackIsSettledByTheNextInstall)
{
    const std::string log = folder / "Tarnwick.log";
    ASSERT_TRUE(Skarn::Logger::Instance().StartLog(log, false));
    const struct LogEnd {
        ~LogEnd() { Skarn::Logger::Instance().StopLog(); }
    } logEnd;
    int renames = 1;
    for (;; ++renames) {
        SCOPED_TRACE(renames);
        std::filesystem::remove_all(program);
        WriteFiles(program, GameAt("1.1"));
        const int status = CutOffUpdate(::geteuid(), renames);
        if (status < 0)
            GTEST_SKIP() << "no process can be traced here";
        // Whether an older file of the data folder waits in the cut-off move's folder.
        const Files records = FilesBelow(program + "/.install");
        const bool olderDataWaits = std::any_of(records.begin(), records.end(), [](const auto& file) {
            return file.first.find("/old/") != std::string::npos && file.second.rfind("data", 0) == 0;
        });
        std::filesystem::remove_all(program + "/Res/LandVD");
        RecoverInstalls(program);
        EXPECT_NE(CheckInstalledGame(program, GameKind("1.3")), GameInstall::Ready);

        std::filesystem::resize_file(log, 0);
        const GameRun run = InstallFromTheServer(GameAt("1.3"));
        EXPECT_EQ(run.ended, 1u);
        EXPECT_EQ(run.unpacked, 1u);
        EXPECT_EQ(GameFiles(), GameAt("1.3"));
        EXPECT_EQ(CheckInstalledGame(program, GameKind("1.3")), GameInstall::Ready) << "installed, not to be again";
        EXPECT_EQ(InstallLeftovers(), "");
        const std::string said = folder.Read("Tarnwick.log");
        EXPECT_EQ(said.find("/Res/LandVD/") != std::string::npos &&
                      said.find("can no longer go back (its folder was removed)") != std::string::npos,
                  olderDataWaits)
            << said;

        RecoverInstalls(program);
        EXPECT_EQ(GameFiles(), GameAt("1.3"));
        EXPECT_EQ(CheckInstalledGame(program, GameKind("1.3")), GameInstall::Ready);
        if (status == 0)
            break;
        ASSERT_EQ(status, 128 + SIGKILL);
    }
    EXPECT_GE(renames, 11);
}
