/*
 * Tests CChildProcess and the URL opener. Each child test starts a helper program by absolute
 * path, picking its behaviour by the first argument ("exit", "args", "signals", "sleep",
 * "stubborn") and often passing a path in a TempFolder where it leaves output or a "ready" marker.
 * Results are read back through Wait, ExitCode, HasEnded and EndDescriptor, and plain kill(pid, 0)
 * probes check whether the process was collected. A child killed by a signal reports 128 plus the
 * signal number as its exit code. The URL tests swap in a recording launcher through
 * SetUrlLauncher, so no browser is started, and reset it to nullptr afterwards.
 */
#include "platform/win32/Process.h"

#include "platform/win32/CodePage.h"
#include "platform/win32/LastError.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <poll.h>
#include <csignal>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace win32;
using testsupport::TempFolder;

namespace {

// As the program names programs: GBK text.
const std::string kHelper = Utf8ToGbk(testsupport::ProgramFolder() + "/tarnwick_test_helper");

TEST(ChildProcess, ReportsTheExitStatus)
{
    // A fresh CChildProcess is used for each code, and 42 shows that the status is passed through
    // whole rather than as a plain success or failure flag.
    for (int code : {0, 1, 42}) {
        CChildProcess child;
        // Streaming kHelper into the failure message shows which path could not be started.
        ASSERT_TRUE(child.Start(kHelper.c_str(), {"exit", std::to_string(code)})) << kHelper;
        EXPECT_TRUE(child.IsStarted());
        EXPECT_EQ(child.Wait(CChildProcess::kWaitForever), CChildProcess::WaitResult::Ended);
        EXPECT_EQ(child.ExitCode(), code);
        EXPECT_FALSE(child.IsRunning());
    }
}

TEST(ChildProcess, ArgumentsArriveByteForByteWithoutAShell)
{
    TempFolder folder;
    // The arguments hold shell metacharacters, an empty string, an embedded blank, quotes, a glob,
    // GBK bytes ending in a 0x5C byte, and an option-like token. Any shell expansion, splitting,
    // escaping or dropping of the empty argument would change the bytes compared below.
    const std::vector<std::string> arguments = {
        "plain", "with space", "", "$HOME", "; rm -rf /", "`id`", "\"quoted\"", "*", "\xD6\xD0\xCE\xC4\x5C", "/UserToken:1#a#b"};
    // The mode and output path lead the list and are not part of the comparison.
    std::vector<std::string> all = {"args", folder / "out"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    CChildProcess child;
    ASSERT_TRUE(child.Start(kHelper.c_str(), all));
    ASSERT_EQ(child.Wait(CChildProcess::kWaitForever), CChildProcess::WaitResult::Ended);
    ASSERT_EQ(child.ExitCode(), 0);
    // The expected file holds each argument followed by a zero byte, so {"plain", ""} would give
    // "plain\0\0": the empty argument shows up as a lone zero.
    std::string expected;
    for (const std::string& argument : arguments)
        expected += argument + '\0';
    EXPECT_EQ(folder.Read("out"), expected);
}

TEST(ChildProcess, StartsWithDefaultSignalHandling)
{
    TempFolder folder;
    // Under POSIX, a signal set to SIG_IGN stays ignored across exec. The helper writing "default"
    // therefore shows that Start resets SIGPIPE in the child rather than letting the parent's
    // setting leak through.
    auto old = std::signal(SIGPIPE, SIG_IGN);
    CChildProcess child;
    ASSERT_TRUE(child.Start(kHelper.c_str(), {"signals", folder / "out"}));
    child.Wait(CChildProcess::kWaitForever);
    std::signal(SIGPIPE, old);
    EXPECT_EQ(folder.Read("out"), "default");
}

// One refused start: the program string to pass (possibly null) and the last-error code Start is
// expected to set.
struct Refused {
    const char* program;
    std::uint32_t error;
};

class ChildProcessRefused : public ::testing::TestWithParam<Refused> {};

TEST_P(ChildProcessRefused, StartsNothing)
{
    CChildProcess child;
    // Clearing the last error first means a match afterwards can only come from Start. Wait(0) on
    // a child that never started must report Failed, not TimedOut.
    SetLastError(0);
    EXPECT_FALSE(child.Start(GetParam().program, {}));
    EXPECT_EQ(GetLastError(), GetParam().error);
    EXPECT_FALSE(child.IsStarted());
    EXPECT_EQ(child.Wait(0), CChildProcess::WaitResult::Failed);
}

// A null program is printed as "null", because streaming a null char pointer is undefined.
void PrintTo(const Refused& r, std::ostream* os) { *os << (r.program ? r.program : "null"); }

// Relative names, the empty string and null are all refused with ERROR_INVALID_PARAMETER before
// any lookup. Only a missing absolute path reaches the file system and gives ERROR_FILE_NOT_FOUND.
INSTANTIATE_TEST_SUITE_P(Cases, ChildProcessRefused,
                         ::testing::Values(Refused{"true", ERROR_INVALID_PARAMETER},  // no PATH search
                                           Refused{"bin/true", ERROR_INVALID_PARAMETER},
                                           Refused{"", ERROR_INVALID_PARAMETER},
                                           Refused{nullptr, ERROR_INVALID_PARAMETER},
                                           Refused{"/no/such/program", ERROR_FILE_NOT_FOUND}));

TEST(ChildProcess, FilesThatAreNoProgramsAreRefused)
{
    TempFolder folder;
    folder.Write("data", "just text");
    folder.Write("script", "just text");
    // The file without an execute bit gives ERROR_ACCESS_DENIED. The executable one holds plain
    // text with no known format.
    ASSERT_EQ(::chmod((folder / "data").c_str(), 0644), 0);
    ASSERT_EQ(::chmod((folder / "script").c_str(), 0755), 0);
    CChildProcess child;
    EXPECT_FALSE(child.Start((folder / "data").c_str(), {}));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // execvp would hand such a file to /bin/sh. Start must instead fail with ERROR_BAD_EXE_FORMAT.
    EXPECT_FALSE(child.Start((folder / "script").c_str(), {}));
    EXPECT_EQ(GetLastError(), ERROR_BAD_EXE_FORMAT) << "never handed to a shell";
    EXPECT_FALSE(child.IsStarted());
}

TEST(ChildProcess, WaitTimesOutThenTerminateEndsIt)
{
    CChildProcess child;
    ASSERT_TRUE(child.Start(kHelper.c_str(), {"sleep"}));
    EXPECT_TRUE(child.IsRunning());
    // A 20 ms wait on a sleeping child must return TimedOut and leave it running.
    EXPECT_EQ(child.Wait(20), CChildProcess::WaitResult::TimedOut);
    EXPECT_TRUE(child.Terminate());
    // Terminate sends SIGKILL, so the code is 128 + 9 = 137.
    EXPECT_EQ(child.ExitCode(), 128 + SIGKILL);
    EXPECT_FALSE(child.IsRunning());
    EXPECT_EQ(child.Wait(0), CChildProcess::WaitResult::Ended);
    EXPECT_TRUE(child.Terminate()) << "ending an ended program is no error";
}

TEST(ChildProcess, StopAsksFirstThenEndsAndAlwaysCollects)
{
    struct Case {
        const char* mode;
        int exitCode;
    } cases[] = {{"sleep", 128 + SIGTERM}, {"stubborn", 128 + SIGKILL}};
    // "sleep" ends on SIGTERM, giving 128 + 15 = 143. "stubborn" ignores SIGTERM, so Stop must
    // follow with SIGKILL after its 100 ms wait, giving 137.
    for (const Case& c : cases) {
        TempFolder folder;
        CChildProcess child;
        // Waiting for the marker only matters for the stubborn child: if SIGTERM arrived before it
        // starts ignoring the signal, it would end with 143 and the case would not test the
        // SIGKILL step.
        ASSERT_TRUE(child.Start(kHelper.c_str(), {c.mode, folder / "ready"}));
        // The stubborn one tells when it ignores SIGTERM (a bounded wait).
        for (int i = 0; i < 5000 && c.exitCode == 128 + SIGKILL && !folder.Exists("ready"); ++i)
            ::usleep(1000);
        EXPECT_FALSE(child.HasEnded());
        EXPECT_GE(child.EndDescriptor(), 0);
        EXPECT_TRUE(child.Stop(100)) << c.mode;
        EXPECT_EQ(child.ExitCode(), c.exitCode) << c.mode;
        // kill(pid, 0) failing shows that Stop also collected the child, so no zombie is left.
        EXPECT_EQ(::kill(child.ProcessId(), 0), -1) << "collected";
    }
}

TEST(ChildProcess, AnEndedProgramIsSeenWithoutCollectingIt)
{
    CChildProcess child;
    ASSERT_TRUE(child.Start(kHelper.c_str(), {"exit", "5"}));
    // The descriptor becomes readable when the child exits. The 5000 ms poll bound keeps a broken
    // descriptor from hanging the test.
    pollfd ended{child.EndDescriptor(), POLLIN, 0};
    ASSERT_EQ(::poll(&ended, 1, 5000), 1) << "the descriptor tells of the end";
    EXPECT_TRUE(child.HasEnded());
    // HasEnded and the descriptor only observe the end. The zombie stays until Wait collects it,
    // which is why signal 0 still succeeds here.
    EXPECT_EQ(::kill(child.ProcessId(), 0), 0) << "not collected yet";
    EXPECT_EQ(child.Wait(0), CChildProcess::WaitResult::Ended);
    EXPECT_EQ(child.ExitCode(), 5);
    EXPECT_TRUE(child.HasEnded());
}

TEST(ChildProcess, WindowsStylePathWorks)
{
    // Every '/' becomes '\', so Start has to turn backslashes back into separators. The test
    // expects the same helper to run and return 7.
    std::string windowsStyle = kHelper;
    for (char& c : windowsStyle)
        if (c == '/')
            c = '\\';
    windowsStyle[0] = '/';  // still absolute
    CChildProcess child;
    ASSERT_TRUE(child.Start(windowsStyle.c_str(), {"exit", "7"}));
    child.Wait(CChildProcess::kWaitForever);
    EXPECT_EQ(child.ExitCode(), 7);
}

// A program let go of while it runs is still collected when it ends (no zombie stays).
TEST(ChildProcess, ClosedProgramIsCollectedWhenItEnds)
{
    CChildProcess child;
    ASSERT_TRUE(child.Start(kHelper.c_str(), {"sleep"}));
    const pid_t pid = child.ProcessId();
    // Moving leaves the source unstarted. Close then releases the child without ending it, which
    // the SIGKILL below confirms.
    CChildProcess moved = std::move(child);
    EXPECT_FALSE(child.IsStarted());
    moved.Close();
    EXPECT_FALSE(moved.IsStarted());
    ASSERT_EQ(::kill(pid, SIGKILL), 0) << "closing does not end the program";
    // A zombie still accepts signal 0; a collected process is gone. Waits for the
    // collector, bounded.
    int tries = 0;
    // The loop allows up to about 5 s (5000 tries of 1 ms) for the collector to reap the child.
    // ESRCH afterwards means the process is gone entirely, not left as a zombie.
    while (::kill(pid, 0) == 0 && tries++ < 5000)
        ::usleep(1000);
    EXPECT_EQ(::kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
}

// Ending a program in the background waits for nobody: the call returns at once, the
// program gets its grace, then SIGTERM and its wait, then SIGKILL, and it is collected.
TEST(ChildProcess, EndInBackgroundKeepsItsTimesAndCollects)
{
    // Worked timings: sleep 300/300 dies at SIGTERM after 300 ms of grace. Stubborn 100/300 gets
    // SIGKILL only after 100 + 300 = 400 ms. Stubborn 0/0 is killed at once. The exit case ends on
    // its own well inside its 5000 ms grace. atMostMs is a generous bound for a slow machine.
    struct Case {
        const char* mode;
        std::uint32_t graceMs, termWaitMs;
        int atLeastMs, atMostMs;  // when it is gone
    } cases[] = {
        {"sleep", 300, 300, 300, 3000},     // ends at SIGTERM, after its grace
        {"stubborn", 100, 300, 400, 3000},  // ignores SIGTERM: SIGKILL after the end wait
        {"stubborn", 0, 0, 0, 3000},        // at once
        {"exit", 5000, 5000, 0, 3000},      // ends by itself within its grace: no signal needed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + std::to_string(c.graceMs));
        TempFolder folder;
        CChildProcess child;
        const std::vector<std::string> arguments =
            std::string(c.mode) == "exit" ? std::vector<std::string>{"exit", "0"}
                                          : std::vector<std::string>{c.mode, folder / "ready"};
        ASSERT_TRUE(child.Start(kHelper.c_str(), arguments));
        for (int i = 0; i < 5000 && std::string(c.mode) == "stubborn" && !folder.Exists("ready"); ++i)
            ::usleep(1000);
        const pid_t pid = child.ProcessId();
        const auto start = std::chrono::steady_clock::now();
        // The call must return within 250 ms whatever the times are, and the object lets go of the
        // child at once. Only the pid taken before the call is left to probe.
        child.EndInBackground(c.graceMs, c.termWaitMs);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250)) << "no wait of its times";
        EXPECT_FALSE(child.IsStarted()) << "let go of at once";
        // The probe loop is capped at 10 s, so a child that is never collected fails the check
        // below instead of hanging.
        while (::kill(pid, 0) == 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds(10))
            ::usleep(1000);
        const auto gone = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(::kill(pid, 0), -1) << "collected";
        EXPECT_GE(gone, std::chrono::milliseconds(c.atLeastMs));
        EXPECT_LE(gone, std::chrono::milliseconds(c.atMostMs));
    }
}

TEST(ChildProcess, WaitingForBackgroundEndsIsBoundedByTheirTimes)
{
    CChildProcess stubborn;
    TempFolder folder;
    ASSERT_TRUE(stubborn.Start(kHelper.c_str(), {"stubborn", folder / "ready"}));
    for (int i = 0; i < 5000 && !folder.Exists("ready"); ++i)
        ::usleep(1000);
    const pid_t pid = stubborn.ProcessId();
    const auto start = std::chrono::steady_clock::now();
    // With 200 ms grace and 200 ms after SIGTERM, the stubborn child cannot be gone before 400 ms.
    // WaitForBackgroundEnds must block until it has been killed and collected.
    stubborn.EndInBackground(200, 200);
    WaitForBackgroundEnds();
    const auto spent = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(::kill(pid, 0), -1) << "ended and collected when the wait is over";
    EXPECT_GE(spent, std::chrono::milliseconds(400));
    // The upper bound adds kKillWaitMs and 1000 ms of slack to the two 200 ms waits.
    EXPECT_LT(spent, std::chrono::milliseconds(400 + CChildProcess::kKillWaitMs + 1000));
    WaitForBackgroundEnds();  // nothing left: at once
}

struct UrlCase {
    const char* url;
    bool openable;
};

class Url : public ::testing::TestWithParam<UrlCase> {};

// RecordLaunch stores every URL that reaches the launcher and always reports success. The count
// afterwards therefore shows whether the URL check let the URL through.
std::vector<std::string> g_launched;
bool RecordLaunch(const std::string& url)
{
    g_launched.push_back(url);
    return true;
}

TEST_P(Url, OnlyWebAddressesReachTheLauncher)
{
    const UrlCase& c = GetParam();
    EXPECT_EQ(IsOpenableUrl(c.url), c.openable);
    g_launched.clear();
    // The recording launcher is put in place before OpenUrl and reset to nullptr after it, so
    // other tests do not record into g_launched.
    SetUrlLauncher(&RecordLaunch);
    EXPECT_EQ(OpenUrl(c.url), c.openable);
    SetUrlLauncher(nullptr);
    EXPECT_EQ(g_launched.size(), c.openable ? 1u : 0u);
}

void PrintTo(const UrlCase& c, std::ostream* os) { *os << c.url; }

// Only http and https are accepted, matched regardless of case, and only with something after
// "//". Other schemes, bare paths, option-like text, a leading or inner blank, a newline and DEL
// are all refused.
INSTANTIATE_TEST_SUITE_P(Cases, Url,
                         ::testing::Values(UrlCase{"http://example.com/pay?id=1&t=2", true},
                                           UrlCase{"https://example.com", true},
                                           UrlCase{"HTTPS://EXAMPLE.COM/", true},
                                           UrlCase{"http://", false}, UrlCase{"https:/x", false},
                                           UrlCase{"ftp://example.com", false},
                                           UrlCase{"file:///etc/passwd", false},
                                           UrlCase{"javascript:alert(1)", false},
                                           UrlCase{"mailto:a@b", false}, UrlCase{"/usr/bin/xterm", false},
                                           UrlCase{"--help", false}, UrlCase{" http://x", false},
                                           UrlCase{"http://x y", false}, UrlCase{"http://x\n-y", false},
                                           UrlCase{"http://x\x7f", false}, UrlCase{"", false}));

TEST(Url, GbkTextReachesTheBrowserAsUtf8)
{
    g_launched.clear();
    SetUrlLauncher(&RecordLaunch);
    // The two GBK bytes in the query are expected to reach the launcher as the three UTF-8 bytes
    // checked below.
    EXPECT_TRUE(OpenUrl("http://example.com/?n=\xD6\xD0"));
    // A null URL fails without reaching the launcher, so only one launch is recorded.
    EXPECT_FALSE(OpenUrl(nullptr));
    SetUrlLauncher(nullptr);
    ASSERT_EQ(g_launched.size(), 1u);
    EXPECT_EQ(g_launched[0], "http://example.com/?n=\xE4\xB8\xAD");
}

}  // namespace
