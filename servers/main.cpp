// The simulated platform server: the log-on, lobby and room servers' side of the platform
// on 127.0.0.1, from the demo accounts and tables beside the program, for the lobby's tests
// and its runnable default. Options: servers/Options.h.
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>

#include "servers/Platform.h"

int main(int argc, char** argv)
{
    using namespace SimServer;
    ServerOptions options;
    std::string error;
    if (!ParseServerOptions(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
        std::fprintf(stderr, "PlatformServer: %s\n%s", error.c_str(), kServerUsage);
        return 2;
    }
    if (options.help) {
        std::fputs(kServerUsage, stdout);
        return 0;
    }

    // SIGINT and SIGTERM end the loop; they are taken by a thread of their own.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    CSimulatedPlatform platform;
    if (!platform.Open(options, error)) {
        std::fprintf(stderr, "PlatformServer: %s\n", error.c_str());
        return 1;
    }
    std::printf("READY logon=%u lobby=%u\n", static_cast<unsigned>(platform.LogonPort()),
                static_cast<unsigned>(platform.LobbyPort()));
    std::fflush(stdout);

    std::thread signals([&] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        platform.Core().Stop();
    });
    platform.Core().Run();
    // The loop also ends when the signal thread is still waiting (never, today); wake it.
    pthread_kill(signals.native_handle(), SIGTERM);
    signals.join();
    return 0;
}
