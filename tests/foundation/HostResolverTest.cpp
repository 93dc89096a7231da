/*
 * CHostResolver keeps a bounded table of host names, each either queued by AddHost for a look-up
 * or proven by AddResolvedHost with an address already known. Start runs a thread that looks up
 * the queued names, with the system look-up or a function given to the constructor, and posts
 * kResultMessage to the window set by SetNotifyWindow, with the entry's index in wParam and the
 * address in lParam. FindHost answers only for entries already handled, ignoring letter case. Stop
 * ends a run without waiting and returns the names still being looked up, and ResetCursor queues
 * the looked-up names again. Each test logs to a fresh temporary folder and searches that log for
 * the resolver's lines.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/HostResolver.h"
#include "platform/skarn/Logger.h"
#include "platform/win32/MessageQueue.h"
#include "platform/win32/Window.h"
#include "tests/support/HangingNameServer.h"
#include "tests/support/QtTestApp.h"

namespace {

constexpr std::uint32_t kNone = CHostResolver::kNoAddress;
const std::uint32_t kLoopback = inet_addr("127.0.0.1");
// A label longer than 63 bytes: refused by the resolver library before any query is sent.
const std::string kUnresolvable = std::string(64, 'a') + ".invalid";

struct Result {
    WPARAM index;
    std::uint32_t address;
};

class ResultWindow : public win32::CWindow {
public:
    std::vector<Result> results;
    // Each result is recorded, and the message still goes on to the base window procedure.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == CHostResolver::kResultMessage)
            results.push_back({wParam, static_cast<std::uint32_t>(lParam)});
        return CWindow::WindowProc(message, wParam, lParam);
    }
};

class HostResolverTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testsupport::EnsureQtApplication(); }

    void SetUp() override
    {
        // The window is created before SetNotifyWindow because the resolver needs its handle.
        ASSERT_TRUE(window.Create());
        resolver.SetNotifyWindow(window.GetSafeHwnd());
        // mkdtemp fills in the XXXXXX in place, so the name must be a writable array.
        char dir[] = "/tmp/resolverXXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        logDir = dir;
        ASSERT_TRUE(Skarn::Logger::Instance().StartLog(logDir + "/Tarnwick.log", false));
    }
    void TearDown() override
    {
        // The resolver is stopped before the log is closed and its file and folder are removed.
        resolver.Stop();
        Skarn::Logger::Instance().StopLog();
        std::remove((logDir + "/Tarnwick.log").c_str());
        rmdir(logDir.c_str());
    }

    std::string Log()
    {
        std::ifstream in(logDir + "/Tarnwick.log");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // Runs the GUI loop until `count` results arrived and the thread has ended.
    bool WaitForResults(std::size_t count)
    {
        // Waiting for the thread to end as well as for the results means later checks see a
        // finished table; the limit is 20 seconds.
        return testsupport::RunNestedLoopUntil(
            [&] { return window.results.size() >= count && !resolver.IsResolving(); }, 20000);
    }

    win32::CMessageQueue queue;
    ResultWindow window;
    CHostResolver resolver;
    std::string logDir;
};

TEST_F(HostResolverTest, RefusesWhatTheTableCannotHold)
{
    struct Case {
        const char* what;
        std::string name;
        bool accepted;
    };
    // A name of up to 259 bytes fits and 260 does not; both calls accept the empty name.
    const std::vector<Case> cases{
        {"longest name", std::string(259, 'n'), true},
        {"name one byte too long", std::string(260, 'n'), false},
        {"empty name", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(resolver.AddHost(c.name.c_str(), 1) >= 0, c.accepted);
        EXPECT_EQ(resolver.AddResolvedHost(c.name.c_str(), kLoopback) >= 0, c.accepted);
    }
    EXPECT_EQ(resolver.AddHost(nullptr, 1), -1);
    EXPECT_EQ(resolver.AddResolvedHost(nullptr, kLoopback), -1);

    // The same name may be added again and again; only the count limits the table, and a refused
    // add leaves a line in the log.
    while (resolver.GetHostCount() < CHostResolver::kMaxHosts)
        ASSERT_GE(resolver.AddHost("host", 1), 0);
    EXPECT_EQ(resolver.AddHost("one.more", 1), -1);
    EXPECT_EQ(resolver.AddResolvedHost("one.more", kLoopback), -1);
    EXPECT_EQ(resolver.GetHostCount(), CHostResolver::kMaxHosts);
    EXPECT_NE(Log().find("one.more refused (table full)"), std::string::npos);
}

TEST_F(HostResolverTest, FindHostSeesOnlyHandledEntriesIgnoringCase)
{
    resolver.AddHost("queued.example", 1);
    resolver.AddResolvedHost("Proven.Example", 0x0A0B0C0D);
    EXPECT_EQ(resolver.FindHost("proven.example"), 0x0A0B0C0Du);
    EXPECT_EQ(resolver.FindHost("PROVEN.EXAMPLE"), 0x0A0B0C0Du);
    // A name that is queued but not yet looked up is not found, though it is in the table.
    EXPECT_EQ(resolver.FindHost("queued.example"), kNone);
    EXPECT_EQ(resolver.FindHost(""), kNone);
    EXPECT_EQ(resolver.FindHost(nullptr), kNone);
    // An index outside the table gives an empty name or kNone rather than an error.
    EXPECT_EQ(resolver.GetHostName(5), "");
    EXPECT_EQ(resolver.GetHostName(-1), "");
    EXPECT_EQ(resolver.GetHostAddress(7), kNone);
}

TEST_F(HostResolverTest, ResolvesOnItsThreadAndPostsEachResult)
{
    resolver.AddHost("127.0.0.1", 1);
    resolver.AddHost("localhost", 2);
    resolver.AddHost("LOCALHOST", 3);  // the same host again: taken from the first
    resolver.AddHost(kUnresolvable.c_str(), 1);
    ASSERT_TRUE(resolver.Start());
    ASSERT_TRUE(WaitForResults(4));

    std::map<WPARAM, std::uint32_t> got;
    for (const Result& r : window.results)
        EXPECT_TRUE(got.emplace(r.index, r.address).second) << "index posted twice: " << r.index;
    const std::map<WPARAM, std::uint32_t> expected{{0, kLoopback}, {1, kLoopback}, {2, kLoopback}, {3, kNone}};
    EXPECT_EQ(got, expected);
    EXPECT_EQ(resolver.FindHost("LocalHost"), kLoopback);
    EXPECT_EQ(resolver.GetHostAddress(3), kNone);
    EXPECT_EQ(resolver.GetHostState(2), 3u);
    EXPECT_EQ(resolver.FindHost(kUnresolvable.c_str()), kNone);

    // The failed name gets a log line, but localhost, which resolved, leaves none.
    const std::string log = Log();
    EXPECT_NE(log.find("URL:(" + kUnresolvable + ") failed with error"), std::string::npos);
    EXPECT_EQ(log.find("URL:(localhost)"), std::string::npos);
}

TEST_F(HostResolverTest, AddingAProvenAddressWhileNamesWaitKeepsThem)
{
    resolver.AddHost("127.0.0.1", 1);
    resolver.AddHost("127.0.0.2", 1);
    // The proven entry takes the next index, 2, and the queued entries keep their places.
    EXPECT_EQ(resolver.AddResolvedHost("proven.example", 0x01020304), 2);
    EXPECT_EQ(resolver.GetHostName(0), "127.0.0.1");
    EXPECT_EQ(resolver.GetHostName(1), "127.0.0.2");
    ASSERT_TRUE(resolver.Start());
    ASSERT_TRUE(WaitForResults(2));
    // Only the two queued names are posted.
    EXPECT_EQ(window.results.size(), 2u);  // the proven entry needs no look-up
    EXPECT_EQ(resolver.GetHostAddress(0), kLoopback);
    EXPECT_EQ(resolver.GetHostAddress(1), inet_addr("127.0.0.2"));
    EXPECT_EQ(resolver.FindHost("proven.example"), 0x01020304u);
}

TEST_F(HostResolverTest, RemovingAProvenEntryMovesTheLastIntoItsPlace)
{
    resolver.AddResolvedHost("first", 1);
    resolver.AddHost("queued", 1);
    resolver.AddResolvedHost("second", 2);
    resolver.AddHost("last", 1);
    // Only proven entries are removed, matched without regard to letter case. The table's last
    // entry moves into the freed slot, so first, queued, second, last becomes last, queued,
    // second, and an index held from before may now name a different host.
    resolver.RemoveResolvedHost("queued");  // not a proven entry: kept
    EXPECT_EQ(resolver.GetHostCount(), 4);
    resolver.RemoveResolvedHost("FIRST");
    ASSERT_EQ(resolver.GetHostCount(), 3);
    EXPECT_EQ(resolver.GetHostName(0), "last");
    EXPECT_EQ(resolver.GetHostName(1), "queued");
    EXPECT_EQ(resolver.GetHostName(2), "second");
    EXPECT_EQ(resolver.FindHost("first"), kNone);
    resolver.RemoveResolvedHost("second");
    resolver.RemoveResolvedHost("nothing");
    EXPECT_EQ(resolver.GetHostCount(), 2);
}

TEST_F(HostResolverTest, ResetCursorResolvesQueuedNamesAgainButKeepsProvenOnes)
{
    resolver.AddHost("127.0.0.1", 1);
    resolver.AddResolvedHost("proven", 0x01020304);
    ASSERT_TRUE(resolver.Start());
    ASSERT_TRUE(WaitForResults(1));
    // Started again with nothing left: it ends at once and posts nothing.
    ASSERT_TRUE(resolver.Start());
    ASSERT_TRUE(WaitForResults(1));
    EXPECT_EQ(window.results.size(), 1u);

    // The looked-up name loses its address and is queued again, so it is not found until the next
    // run posts index 0 once more; the proven entry keeps its address.
    resolver.ResetCursor();
    EXPECT_EQ(resolver.FindHost("127.0.0.1"), kNone);
    EXPECT_EQ(resolver.FindHost("proven"), 0x01020304u);
    ASSERT_TRUE(resolver.Start());
    ASSERT_TRUE(WaitForResults(2));
    ASSERT_EQ(window.results.size(), 2u);
    EXPECT_EQ(window.results[1].index, 0u);
    EXPECT_EQ(window.results[1].address, kLoopback);
}

TEST_F(HostResolverTest, TheGuiThreadMayChangeTheTableWhileNamesAreLookedUp)
{
    // Each name "nN.example" is 10.0.0.N, found after a while on its own thread.
    CHostResolver slow([](const std::string& name) -> std::uint32_t {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // For "n13.example" the substring runs from position 1 up to the dot, giving "13" and so
        // 10.0.0.13.
        return inet_addr(("10.0.0." + name.substr(1, name.find('.') - 1)).c_str());
    });
    slow.SetNotifyWindow(window.GetSafeHwnd());
    std::vector<std::string> names;
    for (int i = 1; i <= 20; ++i)
        names.push_back("n" + std::to_string(i) + ".example");
    for (const std::string& n : names)
        ASSERT_GE(slow.AddHost(n.c_str(), 1), 0);
    ASSERT_TRUE(slow.Start());
    EXPECT_TRUE(slow.IsResolving());
    // Runs for at least 200 rounds and for as long as the thread is busy. Each round adds a proven
    // name and removes it again, so the table ends with just the 20 queued names, and PumpPending
    // lets the results arrive in the meantime.
    for (int round = 0; round < 200 || slow.IsResolving(); ++round) {
        const std::string proven = "proven" + std::to_string(round % 7);
        slow.AddResolvedHost(proven.c_str(), 0x05060708);
        slow.FindHost(names[static_cast<std::size_t>(round) % names.size()].c_str());
        slow.RemoveResolvedHost(proven.c_str());
        queue.PumpPending();
    }
    ASSERT_TRUE(testsupport::RunNestedLoopUntil([&] { return window.results.size() >= names.size(); }, 20000));
    EXPECT_EQ(window.results.size(), names.size());
    ASSERT_EQ(slow.GetHostCount(), static_cast<int>(names.size()));
    // Each address is checked against the name at the same index, so a result stored under the
    // wrong index would show up here.
    for (int i = 0; i < slow.GetHostCount(); ++i) {
        const std::string name = slow.GetHostName(i);
        EXPECT_EQ(slow.GetHostAddress(i), inet_addr(("10.0.0." + name.substr(1, name.find('.') - 1)).c_str())) << name;
    }
}

// A name whose look-up hangs holds up no other name, is looked up once for the two entries
// that name it (letter case aside), and is left behind by Stop and by the resolver's end:
// the late answer reaches nobody, and the thread ends by itself, touching nothing that went.
TEST_F(HostResolverTest, AHungLookUpHoldsUpNothingAndIsLeftBehind)
{
    auto hung = std::make_shared<testsupport::HangingNameServer>(inet_addr("10.9.9.9"));
    const std::weak_ptr<testsupport::HangingNameServer> watch = hung;
    // The counter is held by a shared pointer so that the lambda's copy keeps it alive after the
    // resolver has gone.
    auto returned = std::make_shared<std::atomic<int>>(0);  // look-ups of the hung server that returned
    {
        // The lambda holds copies of both shared pointers, so watch expires only once every copy,
        // including the one kept for the look-up, is gone.
        CHostResolver hanging([hung, returned](const std::string& name) -> std::uint32_t {
            if (name == "fast.example")
                return inet_addr("10.1.1.1");
            const std::uint32_t address = testsupport::HangingNameServer::LookUpOn(hung)(name);
            ++*returned;
            return address;
        });
        hanging.SetNotifyWindow(window.GetSafeHwnd());
        hanging.AddHost("hung.example", 1);
        hanging.AddHost("fast.example", 2);
        hanging.AddHost("HUNG.example", 3);
        ASSERT_TRUE(hanging.Start());
        ASSERT_TRUE(testsupport::RunNestedLoopUntil([&] { return window.results.size() == 1; }));
        // The fast name, at index 1, answers while the hung one is still waiting.
        EXPECT_EQ(window.results[0].index, 1u);
        EXPECT_EQ(window.results[0].address, inet_addr("10.1.1.1"));
        EXPECT_TRUE(hanging.IsResolving());
        // The hung name's thread may not have asked yet when the fast answer is in.
        ASSERT_TRUE(testsupport::RunNestedLoopUntil([&] { return hung->Asked() >= 1; }));
        // The condition is never true; this only gives a second look-up 100 ms in which to start.
        testsupport::RunNestedLoopUntil([] { return false; }, 100);  // room for a second look-up
        EXPECT_EQ(hung->Asked(), 1) << "one look-up for both entries of the name";

        // Stopped: nothing is waited for; the name is queued again and its answer dropped.
        EXPECT_EQ(hanging.Stop(), std::vector<std::string>{"hung.example"});
        EXPECT_FALSE(hanging.IsResolving());
        hung->Answer();
        // The late answer comes back, yet no result is posted and the name stays unfound.
        ASSERT_TRUE(testsupport::RunNestedLoopUntil([&] { return *returned == 1; }, 10000));
        testsupport::RunNestedLoopUntil([] { return false; }, 300);  // its answer arrives
        EXPECT_EQ(window.results.size(), 1u);
        EXPECT_EQ(hanging.FindHost("hung.example"), kNone);

        // Started again, it hangs again; this time the resolver itself goes.
        hung->Hang();
        ASSERT_TRUE(hanging.Start());
        // The second run asks again, and leaving the block destroys the resolver while that
        // look-up hangs.
        ASSERT_TRUE(testsupport::RunNestedLoopUntil([&] { return hung->Asked() == 2; }));
    }
    hung->Answer();
    hung.reset();
    // watch can expire only after the look-up thread has released its copy, which shows that the
    // thread ended.
    ASSERT_TRUE(testsupport::RunNestedLoopUntil([&] { return watch.expired(); }, 10000)) << "the thread never ended";
    queue.PumpPending();
    // Still one result: neither late answer reached the window.
    EXPECT_EQ(window.results.size(), 1u);
}

}  // namespace
