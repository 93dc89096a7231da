#include "platform/win32/SingleInstance.h"

#include "platform/win32/CodePage.h"
#include "platform/win32/Report.h"

#include "tests/support/EnvironmentScope.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/RootOnly.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <string>
#include <vector>
#include <unistd.h>

using namespace win32;
using Role = CSingleInstance::Role;

namespace {

// The names in `folder`, separated by spaces.
std::string NamesIn(const std::string& folder)
{
    std::string names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names += entry.path().filename().string() + " ";
    return names;
}

// Each test has its own runtime folder, and names of its own besides.
class SingleInstance : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        m_old = old ? old : "";
        m_hadOld = old != nullptr;
        ::setenv("XDG_RUNTIME_DIR", m_folder.Path().c_str(), 1);
    }
    void TearDown() override
    {
        if (m_hadOld)
            ::setenv("XDG_RUNTIME_DIR", m_old.c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
    }
    std::string Name(const std::string& text) const { return text + "/" + m_folder.Path(); }

    testsupport::TempFolder m_folder;
    std::string m_old;
    bool m_hadOld = false;
};

TEST_F(SingleInstance, FirstHoldsTheNameAndSecondAsksItToTheFront)
{
    const std::string name = Name("vmplay");
    CSingleInstance first(name.c_str());
    ASSERT_EQ(first.Acquire(), Role::First);
    ASSERT_GE(first.RequestDescriptor(), 0);
    int activations = 0;
    first.SetActivateCallback([&] { ++activations; });
    EXPECT_EQ(first.HandleRequests(), 0) << "nothing asked yet, and it does not block";

    CSingleInstance second(name.c_str());
    EXPECT_EQ(second.Acquire(), Role::Second);
    EXPECT_EQ(second.RequestDescriptor(), -1);
    EXPECT_TRUE(second.AskFirstToActivate());
    EXPECT_TRUE(second.AskFirstToActivate());
    EXPECT_EQ(first.HandleRequests(), 2);
    EXPECT_EQ(activations, 2);
    EXPECT_EQ(first.Acquire(), Role::First) << "acquiring again changes nothing";
}

TEST_F(SingleInstance, NameIsFreeAgainWhenTheFirstGoes)
{
    const std::string name = Name("vmplay");
    {
        CSingleInstance first(name.c_str());
        ASSERT_EQ(first.Acquire(), Role::First);
    }
    CSingleInstance again(name.c_str());
    EXPECT_FALSE(again.AskFirstToActivate()) << "nobody listens any more";
    EXPECT_EQ(again.Acquire(), Role::First);
}

// Two sessions (or two test runs) with their own runtime folders each hold the name, and a
// second instance asks only the first of its own folder.
TEST_F(SingleInstance, EachRuntimeFolderHoldsTheNameForItself)
{
    CSingleInstance elsewhere("vmplay");
    ASSERT_EQ(elsewhere.Acquire(), Role::First);
    int elsewhereAsked = 0;
    elsewhere.SetActivateCallback([&] { ++elsewhereAsked; });

    testsupport::TempFolder other;
    ::setenv("XDG_RUNTIME_DIR", other.Path().c_str(), 1);
    CSingleInstance first("vmplay");
    ASSERT_EQ(first.Acquire(), Role::First);
    EXPECT_GE(first.RequestDescriptor(), 0) << "the request socket is this folder's own";
    int asked = 0;
    first.SetActivateCallback([&] { ++asked; });
    CSingleInstance second("vmplay");
    EXPECT_EQ(second.Acquire(), Role::Second);
    EXPECT_TRUE(second.AskFirstToActivate());
    EXPECT_EQ(first.HandleRequests(), 1);
    EXPECT_EQ(elsewhere.HandleRequests(), 0);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(elsewhereAsked, 0);
}

TEST_F(SingleInstance, NamesAreIndependentWhateverTheirText)
{
    // Texts that differ only in bytes that cannot be part of a file name must not meet.
    const std::string names[] = {Name("a/b"), Name("a_b"), Name("a\\b"), Name("\xD6\xD0\xCE\xC4"),
                                 Name(std::string(300, 'x')), Name("..")};
    std::vector<std::unique_ptr<CSingleInstance>> held;
    for (const std::string& name : names) {
        held.push_back(std::make_unique<CSingleInstance>(name.c_str()));
        EXPECT_EQ(held.back()->Acquire(), Role::First) << name;
    }
    for (const std::string& name : names) {
        CSingleInstance other(name.c_str());
        EXPECT_EQ(other.Acquire(), Role::Second) << name;
    }
    EXPECT_EQ(NamesIn(m_folder / "tarnwick").find('/'), std::string::npos);
}

// What /proc/net/unix lists for the socket `fd`: its path, "@name" for an abstract one.
std::string ListedName(int fd)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return {};
    std::ifstream in("/proc/net/unix");
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string field, inode, name;
        for (int i = 0; i < 6; ++i)
            fields >> field;
        fields >> inode;
        std::getline(fields >> std::ws, name);
        if (inode == std::to_string(info.st_ino))
            return name;
    }
    return {};
}

// The first instance in a process of its own, killed: the second instance reaches it
// while it runs, and once it is killed (its socket file left behind, its lock gone) the
// next instance is the first and is reached in turn, on a socket file in the private
// folder, never under an abstract name.
TEST_F(SingleInstance, ASecondReachesTheFirstAndAKilledFirstsSocketIsReplaced)
{
    const std::string name = Name("killed");
    int ready[2];
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    const pid_t first = ::fork();
    if (first == 0) {
        CSingleInstance held(name.c_str());
        const char answer = held.Acquire() == Role::First && held.RequestDescriptor() >= 0 ? '1' : '0';
        (void)!::write(ready[1], &answer, 1);
        for (;;)
            ::pause();
    }
    ASSERT_GT(first, 0);
    ::close(ready[1]);
    char answer = '0';
    ASSERT_EQ(::read(ready[0], &answer, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(answer, '1');
    {
        CSingleInstance second(name.c_str());
        EXPECT_EQ(second.Acquire(), Role::Second);
        EXPECT_TRUE(second.AskFirstToActivate()) << "the first, in its own process, is reached";
    }
    ::kill(first, SIGKILL);
    ::waitpid(first, nullptr, 0);
    const std::string folder = m_folder / "tarnwick";
    struct stat info {};
    ASSERT_EQ(::lstat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u) << "a private folder";
    EXPECT_NE(NamesIn(folder).find(".sock"), std::string::npos) << "the killed first's socket is left";

    CSingleInstance next(name.c_str());
    ASSERT_EQ(next.Acquire(), Role::First);
    ASSERT_GE(next.RequestDescriptor(), 0) << "its socket file is replaced";
    // Bound through the folder's descriptor, which no change of a path can redirect.
    const std::string listed = ListedName(next.RequestDescriptor());
    EXPECT_EQ(listed.rfind("/proc/self/fd/", 0), 0u) << listed;
    EXPECT_NE(NamesIn(folder).find(listed.substr(listed.rfind('/') + 1) + " "), std::string::npos) << listed;
    int activations = 0;
    next.SetActivateCallback([&] { ++activations; });
    CSingleInstance second(name.c_str());
    EXPECT_EQ(second.Acquire(), Role::Second);
    EXPECT_TRUE(second.AskFirstToActivate());
    EXPECT_EQ(next.HandleRequests(), 1);
    EXPECT_EQ(activations, 1);
}

std::vector<std::string> g_reports;
void KeepReport(const char* gbkText) { g_reports.emplace_back(gbkText); }

// Reports are program text: a folder name outside ASCII reaches the log as it is on disk.
TEST_F(SingleInstance, ALockThatCannotBeMadeIsReportedWithItsPath)
{
    const std::string utf8Name = "\xE6\xA1\xA3\xE6\xA1\x88";
    ASSERT_EQ(::mkdir((m_folder / utf8Name).c_str(), 0700), 0);
    m_folder.Write(utf8Name + "/tarnwick", "");  // a file, not a folder
    ::setenv("XDG_RUNTIME_DIR", (m_folder / utf8Name).c_str(), 1);
    g_reports.clear();
    SetReportSink(&KeepReport);
    CSingleInstance instance(Name("blocked").c_str());
    const Role role = instance.Acquire();
    SetReportSink(nullptr);
    EXPECT_EQ(role, Role::Failed);
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_NE(GbkToUtf8(g_reports[0]).find(m_folder / utf8Name + "/tarnwick is not a folder"), std::string::npos)
        << GbkToUtf8(g_reports[0]);
}

// A runtime folder that cannot be trusted is not used: the lock and its socket are in the
// configuration folder, the reason is kept for the log, and the name is held and heard
// all the same. Another user who made "tarnwick" first in a shared sticky folder stops
// nothing.
TEST_F(SingleInstance, ARuntimeFolderThatCannotBeTrustedIsPassedOver)
{
    struct Case {
        const char* what;
        std::function<std::string()> make;  // XDG_RUNTIME_DIR
        const char* reason;
        bool needsRoot;
    };
    const Case cases[] = {
        {"a file", [&] { return m_folder.Write("runtime-file", ""); }, "is not a folder", false},
        {"a shared sticky folder with another user's \"tarnwick\"",
         [&] {
             const std::string shared = m_folder / "shared";
             ::mkdir(shared.c_str(), 01777);
             ::chmod(shared.c_str(), 01777);
             ::mkdir((shared + "/tarnwick").c_str(), 0700);
             (void)!::chown((shared + "/tarnwick").c_str(), 65534, 65534);
             return shared;
         },
         "may be written by other users (mode 1777)", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!testsupport::CaseCanRun(c.needsRoot, c.what))
            continue;
        testsupport::TempFolder config;
        const std::string runtime = c.make();
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        testsupport::EnvironmentScope scope;
        scope.Set("XDG_CONFIG_HOME", config.Path());
        const std::string name = Name("passed over");
        CSingleInstance first(name.c_str());
        ASSERT_EQ(first.Acquire(), Role::First);
        EXPECT_NE(first.FolderNote().find("XDG_RUNTIME_DIR (" + runtime + ") is not used: "), std::string::npos)
            << first.FolderNote();
        EXPECT_NE(first.FolderNote().find(c.reason), std::string::npos) << first.FolderNote();
        const std::string folder = config / "Tarnwick/instance";
        EXPECT_NE(NamesIn(folder).find(".lock"), std::string::npos);
        EXPECT_NE(NamesIn(folder).find(".sock"), std::string::npos);
        CSingleInstance second(name.c_str());
        EXPECT_EQ(second.Acquire(), Role::Second);
        EXPECT_TRUE(second.AskFirstToActivate());
        EXPECT_EQ(first.HandleRequests(), 1);
    }
}

// The program's folder in the runtime folder, open to others, is refused: no lock and no
// socket are made there.
TEST_F(SingleInstance, AProgramFolderOpenToOthersIsRefused)
{
    ASSERT_EQ(::mkdir((m_folder / "tarnwick").c_str(), 0755), 0);
    ::chmod((m_folder / "tarnwick").c_str(), 0755);
    g_reports.clear();
    SetReportSink(&KeepReport);
    CSingleInstance instance(Name("open").c_str());
    const Role role = instance.Acquire();
    SetReportSink(nullptr);
    EXPECT_EQ(role, Role::Failed);
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_NE(g_reports[0].find("is open to others (mode 755)"), std::string::npos) << g_reports[0];
    EXPECT_EQ(NamesIn(m_folder / "tarnwick"), "");
}

TEST_F(SingleInstance, RequestsArriveThroughTheGuiThreadsWatch)
{
    testsupport::EnsureQtApplication();
    const std::string name = Name("watched");
    CSingleInstance first(name.c_str());
    ASSERT_EQ(first.Acquire(), Role::First);
    int activations = 0;
    first.WatchRequests([&] { ++activations; });
    CSingleInstance second(name.c_str());
    ASSERT_EQ(second.Acquire(), Role::Second);
    ASSERT_TRUE(second.AskFirstToActivate());
    EXPECT_TRUE(testsupport::RunNestedLoopUntil([&] { return activations == 1; }));
}

}  // namespace
