#include "platform/win32/SignalStack.h"

#include <csignal>
#include <cstddef>
#include <sys/mman.h>

namespace win32 {

namespace {

// Room for the crash filter's handler (its buffers are static; the backtrace walk and the
// calls it makes need a few pages).
constexpr std::size_t kStackSize = 64 * 1024;

struct ThreadSignalStack {
    void* memory = nullptr;

    ~ThreadSignalStack()
    {
        if (memory == nullptr)
            return;
        // The stack goes with the thread: nothing may run on it afterwards.
        stack_t current{};
        if (sigaltstack(nullptr, &current) == 0 && current.ss_sp == memory) {
            stack_t off{};
            off.ss_flags = SS_DISABLE;
            sigaltstack(&off, nullptr);
        }
        munmap(memory, kStackSize);
    }
};

thread_local ThreadSignalStack t_stack;

}  // namespace

bool EnsureSignalStack()
{
    if (t_stack.memory != nullptr)
        return true;
    void* memory = mmap(nullptr, kStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (memory == MAP_FAILED)
        return false;
    stack_t stack{};
    stack.ss_sp = memory;
    stack.ss_size = kStackSize;
    if (sigaltstack(&stack, nullptr) != 0) {
        munmap(memory, kStackSize);
        return false;
    }
    t_stack.memory = memory;
    return true;
}

}  // namespace win32
