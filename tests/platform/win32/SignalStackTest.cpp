// The alternate signal stack each thread of the program takes for the crash filter.
#include "platform/win32/SignalStack.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/mman.h>

#include <thread>

namespace {

constexpr std::size_t kSmall = 16 * 1024;  // below what the crash filter needs

// What the thread's alternate signal stack is when the thread's own objects are gone: the
// moment a run-time library that gave the thread a stack frees it.
struct EndWatch {
    stack_t* out = nullptr;
    ~EndWatch()
    {
        if (out != nullptr)
            sigaltstack(nullptr, out);
    }
};
thread_local EndWatch t_endWatch;

stack_t Current()
{
    stack_t now{};
    sigaltstack(nullptr, &now);
    return now;
}

TEST(SignalStack, AThreadGetsOneLargeEnoughAndKeepsItOnLaterCalls)
{
    stack_t first{}, second{};
    bool ensured = false;
    std::thread([&] {
        ensured = win32::EnsureSignalStack();
        first = Current();
        win32::EnsureSignalStack();
        second = Current();
    }).join();
    ASSERT_TRUE(ensured);
    EXPECT_EQ(first.ss_flags & SS_DISABLE, 0);
    EXPECT_GE(first.ss_size, 64u * 1024);
    EXPECT_EQ(second.ss_sp, first.ss_sp);
}

TEST(SignalStack, AStackTooSmallIsReplacedAndPutBackForItsMakerWhenTheThreadEnds)
{
    void* small = mmap(nullptr, kSmall, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    ASSERT_NE(small, MAP_FAILED);
    stack_t during{}, atEnd{};
    std::thread([&] {
        t_endWatch.out = &atEnd;  // made first, so it goes last
        stack_t own{};
        own.ss_sp = small;
        own.ss_size = kSmall;
        ASSERT_EQ(sigaltstack(&own, nullptr), 0);
        ASSERT_TRUE(win32::EnsureSignalStack());
        during = Current();
    }).join();
    EXPECT_NE(during.ss_sp, small);
    EXPECT_GE(during.ss_size, 64u * 1024);
    EXPECT_EQ(atEnd.ss_sp, small) << "the thread's earlier stack was not put back";
    EXPECT_EQ(atEnd.ss_size, kSmall);
    EXPECT_EQ(atEnd.ss_flags & SS_DISABLE, 0);
#ifndef __SANITIZE_ADDRESS__
    munmap(small, kSmall);  // (the sanitizer's run time frees a thread's stack itself)
#endif
}

TEST(SignalStack, AStackLargeEnoughIsUsedAsItIs)
{
    constexpr std::size_t kLarge = 128 * 1024;
    void* large = mmap(nullptr, kLarge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    ASSERT_NE(large, MAP_FAILED);
    stack_t during{}, atEnd{};
    std::thread([&] {
        t_endWatch.out = &atEnd;
        stack_t own{};
        own.ss_sp = large;
        own.ss_size = kLarge;
        ASSERT_EQ(sigaltstack(&own, nullptr), 0);
        ASSERT_TRUE(win32::EnsureSignalStack());
        during = Current();
    }).join();
    EXPECT_EQ(during.ss_sp, large);
    EXPECT_EQ(atEnd.ss_sp, large);
#ifndef __SANITIZE_ADDRESS__
    munmap(large, kLarge);
#endif
}

}  // namespace
