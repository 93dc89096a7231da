/*
 * Checks the descriptor watch against one end of a nonblocking Unix socket pair that each test
 * gets fresh. Read and write callbacks run when the queue fixture processes events. They fire
 * again only on new data or continued writability, and they stop once their callback is set to
 * null. A callback may also destroy the watch that called it.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <memory>

#include "platform/win32/DescriptorWatch.h"
#include "tests/platform/win32/QueueFixture.h"

namespace {

class DescriptorWatchTest : public QueueTest {
protected:
    void SetUp() override { ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, fds), 0); }
    void TearDown() override
    {
        close(fds[0]);
        close(fds[1]);
    }
    int fds[2] = {-1, -1};
};

TEST_F(DescriptorWatchTest, ReadableCallsBackOnTheGuiThreadOncePerArrival)
{
    win32::CDescriptorWatch watch(fds[0]);
    std::string got;
    int calls = 0;
    watch.SetReadable([&] {
        ++calls;
        char buf[16];
        ssize_t n = read(fds[0], buf, sizeof buf);
        if (n > 0)
            got.append(buf, static_cast<std::size_t>(n));
    });
    EXPECT_TRUE(watch.IsWatchingRead());
    // The write comes from another thread and is joined before waiting starts, so all three bytes
    // are already in the socket when the loop runs.
    std::thread([this] { ASSERT_EQ(write(fds[1], "abc", 3), 3); }).join();
    ASSERT_TRUE(testsupport::RunNestedLoopUntil([&] { return got == "abc"; }));
    // The count is taken once all three bytes are read. The watch is still on, yet one more
    // processing round with nothing new must not call the callback again.
    const int after = calls;
    queue.ProcessHostEvents();  // nothing new arrived: no further call
    EXPECT_EQ(calls, after);
}

TEST_F(DescriptorWatchTest, WritableCallsBackUntilStopped)
{
    win32::CDescriptorWatch watch(fds[0]);
    int calls = 0;
    watch.SetWritable([&] {
        // An empty socket end stays writable, so the callback fires on each round until it clears
        // itself on the third call. The two extra rounds below show there is no fourth.
        if (++calls == 3)
            watch.SetWritable(nullptr);
    });
    ASSERT_TRUE(testsupport::RunNestedLoopUntil([&] { return calls >= 3; }));
    EXPECT_FALSE(watch.IsWatchingWrite());
    queue.ProcessHostEvents();
    queue.ProcessHostEvents();
    EXPECT_EQ(calls, 3);
}

TEST_F(DescriptorWatchTest, ACallBackMayDestroyItsOwnWatch)
{
    auto watch = std::make_unique<win32::CDescriptorWatch>(fds[0]);
    bool called = false;
    watch->SetReadable([&] {
        called = true;
        watch.reset();  // as a socket closing on a read error does
    });
    // A write watch is set too, so the watch has both notifiers live when the read callback
    // deletes it.
    watch->SetWritable([] {});
    ASSERT_EQ(write(fds[1], "z", 1), 1);
    ASSERT_TRUE(testsupport::RunNestedLoopUntil([&] { return called; }));
    EXPECT_EQ(watch, nullptr);
    queue.ProcessHostEvents();  // the switched-off notifiers go away here
}

TEST_F(DescriptorWatchTest, AStoppedWatchIsSilent)
{
    win32::CDescriptorWatch watch(fds[0]);
    int calls = 0;
    watch.SetReadable([&] { ++calls; });
    // Stopping before any data arrives must leave nothing pending: the byte written next is never
    // reported.
    watch.SetReadable(nullptr);
    EXPECT_FALSE(watch.IsWatchingRead());
    ASSERT_EQ(write(fds[1], "q", 1), 1);
    queue.ProcessHostEvents();
    queue.ProcessHostEvents();
    EXPECT_EQ(calls, 0);
}

}  // namespace
