// The idle cost of the log-on screen: the lobby (the program itself, its loop and its
// default interface) left alone on its first screen, beside the same lobby drawing every
// frame as it did before it drew only what changed (TARNWICK_DRAW_EVERY_FRAME=1):
//
//   bench_idle [program folder] [seconds]     (default: ../bin beside this program, 20 s)
//
// Each run starts the program in a copy of the folder, waits for its first frame and one
// second more, then reads the CPU time of the whole process (every thread: the GL driver
// draws on threads of its own) over the given seconds. Prints both figures and their ratio
// (target: the idle lobby at most 0.1 times the one drawing every frame). Runs under a
// virtual X server when no display is set.
#include "bench/ProgramRun.h"
#include "bench/XDisplay.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The CPU time the process has used so far (user and system, every thread), in seconds.
double CpuSeconds(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    // The command name may hold spaces: the fields after it are counted from its ')'.
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; fields >> field; ++i) {
        if (i == 14)
            utime = std::stoull(field);
        if (i == 15) {
            stime = std::stoull(field);
            break;
        }
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

struct Run {
    double cpu = -1;      // seconds of CPU over the measured time
    double frames = 0;    // frames drawn per second, from the program's frame log
};

// Starts the program in a fresh copy of `program`, with `drawEveryFrame` or not, and
// measures it over `seconds` once its first frame is on screen.
Run Measure(const fs::path& program, bool drawEveryFrame, int seconds)
{
    Run result;
    bench::ProgramRun run;
    if (!run.Start(program, drawEveryFrame ? "idle-every" : "idle", "[GameFrame]\r\nInitMaxWindow=0\r\nSkinID=1\r\n",
                   {"TARNWICK_FRAME_LOG=1",
                    std::string("TARNWICK_DRAW_EVERY_FRAME=") + (drawEveryFrame ? "1" : "0")}))
        return result;
    if (run.WaitForLog("*** First frame rendered *****", std::chrono::seconds(60), std::chrono::milliseconds(20))) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const double before = CpuSeconds(run.Pid());
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        result.cpu = CpuSeconds(run.Pid()) - before;
        // The frames drawn, from the program's own count of each second.
        std::istringstream in(run.Log());
        double drawn = 0, ms = 0;
        for (std::string line; std::getline(in, line);) {
            unsigned long long frames = 0, count = 0;
            unsigned took = 0;
            const std::size_t at = line.find("*** Frames ");
            if (at != std::string::npos &&
                std::sscanf(line.c_str() + at, "*** Frames %llu in %u ms (%llu drawn)", &frames, &took, &count) == 3) {
                drawn += static_cast<double>(count);
                ms += took;
            }
        }
        result.frames = ms > 0 ? drawn * 1000 / ms : 0;
    } else {
        std::fprintf(stderr, "no first frame within 60 s (see %s)\n", run.Folder().c_str());
    }
    run.Stop(result.cpu < 0);
    return result;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string self, folder;
    if (!bench::Begin(argc, argv, self, folder))
        return 1;
    if (folder.empty())
        folder = bench::BuildProgramFolder(self);
    const int seconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;
    if (!fs::exists(fs::path(folder) / "Tarnwick")) {
        std::fprintf(stderr, "no program in %s\n", folder.c_str());
        return 1;
    }
    const Run every = Measure(folder, true, seconds);
    const Run idle = Measure(folder, false, seconds);
    if (every.cpu < 0 || idle.cpu < 0)
        return 1;
    std::printf("log-on screen left alone for %d s, CPU of the whole process:\n", seconds);
    std::printf("  drawing every frame       %6.2f s (%5.1f%% of a core, %4.1f frames drawn a second)\n", every.cpu,
                100 * every.cpu / seconds, every.frames);
    std::printf("  drawing what changed      %6.2f s (%5.1f%% of a core, %4.1f frames drawn a second)\n", idle.cpu,
                100 * idle.cpu / seconds, idle.frames);
    std::printf("idle / every frame: %.3f (target <= 0.1)\n", every.cpu > 0 ? idle.cpu / every.cpu : 0.0);
    return 0;
}
