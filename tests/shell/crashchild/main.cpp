// Installs the crash filter, then crashes as told: segv | bus | ill | abort | fpe.
// A second argument names a log file that receives the filter's lines.
#include "shell/CrashDumpWriter.h"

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

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    g_writer.Install();
    if (argc > 2)
        CCrashDumpWriter::SetLogFile(argv[2]);
    CrashChildFault(argv[1]);
    return 3;
}
