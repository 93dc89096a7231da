// Replacing files on the writer thread: order, results, and the writes still waiting when
// the program ends.
#include "platform/win32/AtomicFile.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

using testsupport::TempFolder;

namespace {

std::vector<std::string> Names(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

}  // namespace

TEST(BackgroundWrites, LandInTheOrderGivenAndTellTheirResults)
{
    TempFolder folder;
    const std::string path = folder / "state.dat";
    std::mutex mutex;
    std::vector<std::string> results;
    auto note = [&](const std::string& name) {
        return [&, name](int err) {
            std::lock_guard lock(mutex);
            results.push_back(name + ":" + std::to_string(err));
        };
    };
    win32::WriteFileAtomicallyInBackground(path, "one", 0600, note("one"));
    win32::WriteFileAtomicallyInBackground(path, "two", 0600, note("two"));
    win32::WriteFileAtomicallyInBackground(folder / "missing/state.dat", "lost", 0600, note("missing"));
    win32::WriteFileAtomicallyInBackground(path, "three", 0600, note("three"));
    win32::WaitForBackgroundWrites();

    EXPECT_EQ(results, (std::vector<std::string>{"one:0", "two:0", "missing:" + std::to_string(ENOENT), "three:0"}));
    EXPECT_EQ(folder.Read("state.dat"), "three");
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(Names(folder.Path()), std::vector<std::string>{"state.dat"}) << "no temporary file is left";
}

// Run by the test below in a program of its own: hands a write over and ends at once.
TEST(BackgroundWrites, DISABLED_ChildHandsAWriteOverAndEnds)
{
    const char* path = std::getenv("TARNWICK_BACKGROUND_WRITE_PATH");
    ASSERT_NE(path, nullptr);
    win32::WriteFileAtomicallyInBackground(path, std::string(1 << 20, 'x'), 0600);
    std::exit(0);
}

TEST(BackgroundWrites, AWriteStillWaitingWhenTheProgramEndsIsMade)
{
    TempFolder folder;
    const std::string path = folder / "last.dat";
    const std::string variable = "TARNWICK_BACKGROUND_WRITE_PATH=" + path;
    std::vector<std::string> args = {"/proc/self/exe", "--gtest_also_run_disabled_tests",
                                     "--gtest_filter=BackgroundWrites.DISABLED_ChildHandsAWriteOverAndEnds"};
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<char*> env;
    for (char** e = environ; *e != nullptr; ++e)
        env.push_back(*e);
    env.push_back(const_cast<char*>(variable.c_str()));
    env.push_back(nullptr);

    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv.data(), env.data()), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(folder.Read("last.dat"), std::string(1 << 20, 'x'));
}
