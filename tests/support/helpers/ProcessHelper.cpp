// A small program for the process tests, started by its absolute path:
//   exit N             ends with status N
//   args FILE A B ...  writes A, B, ... to FILE, each followed by a zero byte
//   signals FILE       writes "default" or "ignored" for SIGPIPE's handling
//   sleep              waits until it is ended
//   stubborn FILE      the same, but ignores SIGTERM; writes FILE once it does
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "exit") == 0)
        return std::atoi(argv[2]);
    if (argc >= 3 && std::strcmp(argv[1], "args") == 0) {
        FILE* out = std::fopen(argv[2], "wb");
        if (!out)
            return 2;
        for (int i = 3; i < argc; ++i)
            std::fwrite(argv[i], 1, std::strlen(argv[i]) + 1, out);
        std::fclose(out);
        return 0;
    }
    if (argc >= 3 && std::strcmp(argv[1], "signals") == 0) {
        struct sigaction current;
        sigaction(SIGPIPE, nullptr, &current);
        FILE* out = std::fopen(argv[2], "wb");
        if (!out)
            return 2;
        std::fputs(current.sa_handler == SIG_IGN ? "ignored" : "default", out);
        std::fclose(out);
        return 0;
    }
    if (argc >= 3 && std::strcmp(argv[1], "stubborn") == 0) {
        std::signal(SIGTERM, SIG_IGN);
        if (FILE* ready = std::fopen(argv[2], "wb"))
            std::fclose(ready);
    }
    if (argc >= 2 && (std::strcmp(argv[1], "sleep") == 0 || std::strcmp(argv[1], "stubborn") == 0)) {
        for (;;)
            pause();
    }
    return 100;
}
