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
    bool ready = false;     // the thread has a stack of at least kStackSize
    void* memory = nullptr;  // ours, when the thread's own was missing or too small
    stack_t previous{};     // what the thread had before ours

    ~ThreadSignalStack()
    {
        if (memory == nullptr)
            return;
        // The stack goes with the thread: nothing may run on it afterwards. The one the
        // thread had before (a run-time library's, made when the thread started) is put
        // back, so that whoever made it still finds it and frees it when the thread ends.
        stack_t current{};
        if (sigaltstack(nullptr, &current) == 0 && current.ss_sp == memory) {
            stack_t back{};
            if ((previous.ss_flags & SS_DISABLE) != 0 || previous.ss_sp == nullptr) {
                back.ss_flags = SS_DISABLE;
            } else {
                back.ss_sp = previous.ss_sp;
                back.ss_size = previous.ss_size;
            }
            sigaltstack(&back, nullptr);
        }
        munmap(memory, kStackSize);
    }
};

thread_local ThreadSignalStack t_stack;

}  // namespace

bool EnsureSignalStack()
{
    if (t_stack.ready)
        return true;
    stack_t current{};
    if (sigaltstack(nullptr, &current) != 0)
        return false;
    // A stack the thread has already (a sanitizer's run time gives every thread one) serves
    // when it is large enough; it stays its maker's to free.
    if ((current.ss_flags & SS_DISABLE) == 0 && current.ss_sp != nullptr && current.ss_size >= kStackSize) {
        t_stack.ready = true;
        return true;
    }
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
    t_stack.previous = current;
    t_stack.memory = memory;
    t_stack.ready = true;
    return true;
}

}  // namespace win32
