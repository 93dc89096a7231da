// Cut-off installs as the room host's installed-game check sees them, where their records
// outlived their older files: an update whose half-moved data folder the user removed before
// a version without it came. Real processes killed at each rename of their move, and the
// game's room entered as the lobby does: the check, and the download mission when it says so.
#include "DownLoadFixture.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "ArchiveMaker.h"
#include "InstallFiles.h"
#include "download/StagedInstall.h"
#include "platform/skarn/Logger.h"
#include "room/host/InstalledGame.h"
#include "tests/support/ChildTest.h"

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

// The environment of the child test below.
constexpr const char* kProgramVariable = "TARNWICK_TEST_PROGRAM_FOLDER";

}  // namespace

// Run by the tests below in a process of their own: installs version 1.2 of the game into the
// program folder, as an install does once it has unpacked.
TEST(InstallRecords, DISABLED_ChildUpdatesTheGame)
{
    const char* program = std::getenv(kProgramVariable);
    ASSERT_NE(program, nullptr);
    CStagedInstall install(program);
    ASSERT_TRUE(install.IsOpen());
    WriteFiles(install.FilesFolder(), GameAt("1.2"));
    EXPECT_TRUE(install.Commit());
}

class InstallRecordsTest : public DownLoadTest {
protected:
    InstallRecordsTest() { ::umask(022); }

    const std::string program = folder / "program";

    // The update to 1.2, killed as it begins its `renames`-th rename: its exit status (128 +
    // SIGKILL when killed so); -1 when no process can be traced.
    int CutOffUpdate(int renames)
    {
        testsupport::ChildTestOptions options;
        options.environment = {std::string(kProgramVariable) + "=" + program, "ASAN_OPTIONS=detect_leaks=0"};
        std::string why;
        const int status = testsupport::RunChildTestKilledAtRename("InstallRecords.DISABLED_ChildUpdatesTheGame",
                                                                   options, renames, &why);
        if (status < 0)
            std::printf("%s\n", why.c_str());
        return status;
    }

    // The game's files in the program folder.
    Files GameFiles() const { return FilesBelow(program); }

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
};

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
        const int status = CutOffUpdate(renames);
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
