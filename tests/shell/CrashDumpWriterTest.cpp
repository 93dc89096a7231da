#include "shell/CrashDumpWriter.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/stat.h>

#include "tests/shell/CrashChild.h"
#include "tests/support/RootOnly.h"
#include "tests/support/helpers/OtherUser.h"

namespace fs = std::filesystem;

namespace {

using crashchild::ReadAll;

// A program folder of its own holding a copy of the crashing program.
class CrashChild : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/tarnwick-crash-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_folder = pattern;
        m_program = crashchild::CopyInto(m_folder);
    }
    void TearDown() override { fs::remove_all(m_folder); }

    // Runs the copy; returns the wait status.
    int Run(const std::string& how, const std::string& log = {}) { return crashchild::Run(m_program, how, log); }

    fs::path m_folder;
    fs::path m_program;
};

TEST_F(CrashChild, EachFatalSignalWritesTheDumpBesideTheProgramAndStillKillsTheProcess)
{
    const struct {
        const char* how;
        int signal;
        const char* name;
    } cases[] = {
        {"segv", SIGSEGV, "SIGSEGV"}, {"bus", SIGBUS, "SIGBUS"}, {"ill", SIGILL, "SIGILL"},
        {"abort", SIGABRT, "SIGABRT"}, {"fpe", SIGFPE, "SIGFPE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        fs::path dump = m_folder / "PlazMiniDump.dmp";
        fs::remove(dump);
        int status = Run(c.how);
        ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
        EXPECT_EQ(WTERMSIG(status), c.signal);
        ASSERT_TRUE(fs::exists(dump));
        std::string text = ReadAll(dump);
        EXPECT_NE(text.find("signal: " + std::to_string(c.signal) + " " + c.name), std::string::npos)
            << text.substr(0, 400);
        EXPECT_NE(text.find("registers:"), std::string::npos);
        EXPECT_NE(text.find("rip = 0x"), std::string::npos);
        EXPECT_NE(text.find("backtrace:"), std::string::npos);
        // Frames are placed in the program's own file.
        std::size_t trace = text.find("backtrace:");
        EXPECT_NE(text.find(m_program.string() + "+0x", trace), std::string::npos) << text.substr(trace, 800);
        // The memory map names the program's own file.
        std::size_t map = text.find("memory map:");
        ASSERT_NE(map, std::string::npos);
        EXPECT_NE(text.find(m_program.string(), map), std::string::npos);
    }
}

TEST_F(CrashChild, AThreadWhoseStackOverflowedIsReportedFromItsOwnSignalStack)
{
    int status = Run("thread-overflow");
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    std::string text = ReadAll(m_folder / "PlazMiniDump.dmp");
    EXPECT_NE(text.find("signal: 11 SIGSEGV"), std::string::npos) << text.substr(0, 400);
    EXPECT_NE(text.find("memory map:"), std::string::npos) << "the dump was written to its end";
}

TEST_F(CrashChild, SegmentationFaultRecordsTheFaultingAddress)
{
    ASSERT_TRUE(WIFSIGNALED(Run("segv")));
    std::string text = ReadAll(m_folder / "PlazMiniDump.dmp");
    EXPECT_NE(text.find("address: 0x0000000000000000"), std::string::npos);
}

TEST_F(CrashChild, TheLogTellsWhereTheDumpWent)
{
    fs::path log = m_folder / "Tarnwick.log";
    ASSERT_TRUE(WIFSIGNALED(Run("abort", log.string())));
    std::string text = ReadAll(log);
    EXPECT_NE(text.find("begin TopLevelFilter:"), std::string::npos);
    EXPECT_NE(text.find("Saved dump file to '" + (m_folder / "PlazMiniDump.dmp").string() + "'"),
              std::string::npos)
        << text;
}

TEST_F(CrashChild, ADumpThatCannotBeCreatedIsReportedAndTheProcessStillEnds)
{
    // A folder in the dump's place: no user can open it for writing.
    fs::create_directory(m_folder / "PlazMiniDump.dmp");
    fs::path log = m_folder / "Tarnwick.log";
    int status = Run("segv", log.string());
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    std::string text = ReadAll(log);
    EXPECT_NE(text.find("Failed to create dump file '" + (m_folder / "PlazMiniDump.dmp").string() +
                        "' (error 21)"),
              std::string::npos)
        << text;
}

// The dump holds the program's memory map and registers: the user's alone (mode 0600),
// always a new file of the crashed process. Whatever was at its name (an old dump of an
// older version, a link or a hard link to another file, a link planted by another user in a
// program folder everyone may write) is replaced, never written through. The log given to
// the filter is the user's alone too.
TEST_F(CrashChild, TheDumpIsTheUsersAloneAndNeverWrittenThroughALink)
{
    const fs::path dump = m_folder / "PlazMiniDump.dmp";
    const fs::path victim = m_folder / "victim";
    struct Case {
        const char* what;
        bool needsRoot;
        std::function<bool()> plant;
    };
    const Case cases[] = {
        {"nothing there", false, [] { return true; }},
        {"an old dump open to others", false,
         [&] { return std::ofstream(dump) << "old" && chmod(dump.c_str(), 0644) == 0; }},
        {"a link to another file", false, [&] { return symlink(victim.c_str(), dump.c_str()) == 0; }},
        {"a hard link to another file", false, [&] { return link(victim.c_str(), dump.c_str()) == 0; }},
        {"another user's link in a folder everyone may write", true,
         [&] { return chmod(m_folder.c_str(), 01777) == 0 && otheruser::PlantLinkAs(65534, victim, dump); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!testsupport::CaseCanRun(c.needsRoot, c.what))
            continue;
        fs::remove(dump);
        fs::remove(m_folder / "Tarnwick.log");
        std::ofstream(victim) << "untouched";
        ASSERT_TRUE(c.plant());
        const int status = Run("segv", (m_folder / "Tarnwick.log").string());
        ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
        EXPECT_EQ(ReadAll(victim), "untouched");
        struct stat info {};
        ASSERT_EQ(lstat(dump.c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(info.st_mode & 07777, 0600u);
        EXPECT_EQ(info.st_nlink, 1u);
        EXPECT_NE(ReadAll(dump).find("signal: 11 SIGSEGV"), std::string::npos);
        ASSERT_EQ(stat((m_folder / "Tarnwick.log").c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0600u);
        EXPECT_NE(ReadAll(m_folder / "Tarnwick.log").find("Saved dump file to"), std::string::npos);
    }
}

// A program folder that others may write (not sticky) could have anything put at the dump's
// name between two steps: no dump is written there, and the log says so.
TEST_F(CrashChild, NoDumpGoesIntoAFolderOthersMayChange)
{
    ASSERT_EQ(chmod(m_folder.c_str(), 0777), 0);
    const fs::path victim = m_folder / "victim";
    std::ofstream(victim) << "untouched";
    ASSERT_EQ(symlink(victim.c_str(), (m_folder / "PlazMiniDump.dmp").c_str()), 0);
    const fs::path log = m_folder / "Tarnwick.log";
    ASSERT_TRUE(WIFSIGNALED(Run("segv", log.string())));
    EXPECT_EQ(ReadAll(victim), "untouched");
    EXPECT_TRUE(fs::is_symlink(m_folder / "PlazMiniDump.dmp"));
    EXPECT_NE(ReadAll(log).find("Failed to create dump file '" + (m_folder / "PlazMiniDump.dmp").string() +
                                "' (error " + std::to_string(EACCES) + ")"),
              std::string::npos)
        << ReadAll(log);
}

TEST(CrashDumpFolder, IsTheProgramFolderElseTheTemporaryFolder)
{
    EXPECT_EQ(CCrashDumpWriter::DumpFolderFor("/opt/tarnwick/bin/Tarnwick"), "/opt/tarnwick/bin");
    EXPECT_EQ(CCrashDumpWriter::DumpFolderFor("/Tarnwick"), "/");
    const char* temp = std::getenv("TMPDIR");
    EXPECT_EQ(CCrashDumpWriter::DumpFolderFor("Tarnwick"), temp && *temp ? temp : "/tmp");
}

}  // namespace
