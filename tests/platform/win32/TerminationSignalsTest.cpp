// SIGTERM and SIGINT become a call on the GUI thread, and their handling is restored after.
#include "platform/win32/TerminationSignals.h"

#include "tests/support/QtTestApp.h"

#include <gtest/gtest.h>

#include <csignal>
#include <thread>
#include <vector>

namespace {

TEST(TerminationSignals, ArriveOnTheGuiThreadOnceEach)
{
    testsupport::EnsureQtApplication();
    std::vector<int> seen;
    std::thread::id thread;
    {
        win32::CTerminationSignals termination([&](int signal) {
            seen.push_back(signal);
            thread = std::this_thread::get_id();
        });
        ASSERT_TRUE(termination.IsInstalled());
        // One at a time: a second object does not take the signals over.
        win32::CTerminationSignals second([](int) {});
        EXPECT_FALSE(second.IsInstalled());
        std::raise(SIGTERM);
        std::raise(SIGINT);
        EXPECT_TRUE(seen.empty()) << "nothing runs inside the handler";
        ASSERT_TRUE(testsupport::RunNestedLoopUntil([&] { return seen.size() == 2; }));
        EXPECT_EQ(seen, (std::vector<int>{SIGTERM, SIGINT}));
        EXPECT_EQ(thread, std::this_thread::get_id());
    }
    struct sigaction now {};
    sigaction(SIGTERM, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
}

}  // namespace
