// Installs the crash filter, then crashes as told: segv | bus | ill | abort | fpe, or
// overflows the stack of a thread it started (thread-overflow).
// A second argument names a log file that receives the filter's lines.
#include "platform/win32/SignalStack.h"
#include "shell/CrashDumpWriter.h"

#include <thread>

#include <csignal>
#include <cstdlib>
#include <cstring>

static CCrashDumpWriter g_writer("PlazMiniDump");

// Exported (the program is linked with -rdynamic) so the backtrace can name it.
// The sanitizers would stop the deliberate faults before the hardware does.
extern "C" __attribute__((noinline, no_sanitize("address", "undefined"))) void CrashChildFault(const char* how)
{
    if (!std::strcmp(how, "segv")) {
        volatile int* nowhere = nullptr;
        *nowhere = 42;
    } else if (!std::strcmp(how, "ill")) {
        __builtin_trap();
    } else if (!std::strcmp(how, "abort")) {
        std::abort();
    } else if (!std::strcmp(how, "bus")) {
        std::raise(SIGBUS);
    } else if (!std::strcmp(how, "fpe")) {
        std::raise(SIGFPE);
    }
}

// Recurses until the thread's stack is gone (the depth limit only keeps the compiler from
// calling the recursion endless).
extern "C" __attribute__((noinline, no_sanitize("address", "undefined"))) int CrashChildRecurse(int depth)
{
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    if (depth == 1 << 30)
        return frame[0];
    return CrashChildRecurse(depth + 1) + frame[0];
}

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    g_writer.Install();
    if (argc > 2)
        CCrashDumpWriter::SetLogFile(argv[2]);
    if (!std::strcmp(argv[1], "thread-overflow")) {
        // A thread as the program starts them: with a signal stack of its own.
        std::thread([] {
            win32::EnsureSignalStack();
            CrashChildRecurse(0);
        }).join();
        return 3;
    }
    CrashChildFault(argv[1]);
    return 3;
}
