#include "shell/CrashDumpWriter.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A program folder of its own holding a copy of the crashing program.
class CrashChild : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/tarnwick-crash-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_folder = pattern;
        m_program = m_folder / "crash_child";
        fs::copy_file(TARNWICK_CRASH_CHILD, m_program);
    }
    void TearDown() override { fs::remove_all(m_folder); }

    // Runs the copy; returns the wait status.
    int Run(const std::string& how, const std::string& log = {})
    {
        std::string program = m_program.string();
        std::vector<char*> argv{program.data(), const_cast<char*>(how.c_str())};
        if (!log.empty())
            argv.push_back(const_cast<char*>(log.c_str()));
        argv.push_back(nullptr);
        // The sanitizers' own fault reports would run instead of the filter otherwise.
        std::vector<std::string> env{"ASAN_OPTIONS=handle_segv=0:handle_abort=0:handle_sigbus=0:"
                                     "handle_sigill=0:handle_sigfpe=0:detect_leaks=0:use_sigaltstack=0",
                                     "UBSAN_OPTIONS=handle_segv=0"};
        std::vector<char*> envp;
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        pid_t pid = 0;
        if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0)
            return -1;
        int status = 0;
        waitpid(pid, &status, 0);
        return status;
    }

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

TEST(CrashDumpFolder, IsTheProgramFolderElseTheTemporaryFolder)
{
    EXPECT_EQ(CCrashDumpWriter::DumpFolderFor("/opt/tarnwick/bin/Tarnwick"), "/opt/tarnwick/bin");
    EXPECT_EQ(CCrashDumpWriter::DumpFolderFor("/Tarnwick"), "/");
    const char* temp = std::getenv("TMPDIR");
    EXPECT_EQ(CCrashDumpWriter::DumpFolderFor("Tarnwick"), temp && *temp ? temp : "/tmp");
}

}  // namespace
