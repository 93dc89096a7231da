// What the benchmarks that draw on an X server share: running under a virtual one when no
// display is set, their own path (to start themselves again with a mode) and the program
// folder they measure.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace bench {

// Without DISPLAY, starts this program again under xvfb-run with the same arguments; returns
// only when that could not be done (false, with a line on standard error) or when a display
// is set (true).
inline bool EnsureDisplay(int argc, char** argv)
{
    if (const char* display = std::getenv("DISPLAY"); display != nullptr && *display != '\0')
        return true;
    std::vector<char*> again{const_cast<char*>("xvfb-run"), const_cast<char*>("-a"), const_cast<char*>("-s"),
                             const_cast<char*>("-screen 0 1280x1024x24")};
    for (int i = 0; i < argc; ++i)
        again.push_back(argv[i]);
    again.push_back(nullptr);
    execvp("xvfb-run", again.data());
    std::fprintf(stderr, "%s needs an X server (xvfb-run not found)\n", argv[0]);
    return false;
}

// This program's path; empty when it cannot be read.
inline std::string SelfPath()
{
    char self[4096] = {};
    return readlink("/proc/self/exe", self, sizeof self - 1) > 0 ? std::string(self) : std::string();
}

// What such a benchmark does first: runs under a display (see EnsureDisplay), reads its own
// path and the program folder named by the first argument (empty when the first argument
// is an option or missing). False when it cannot go on.
inline bool Begin(int argc, char** argv, std::string& self, std::string& folder)
{
    if (!EnsureDisplay(argc, argv))
        return false;
    self = SelfPath();
    folder = argc > 1 && argv[1][0] != '-' ? argv[1] : std::string();
    return !self.empty();
}

// The build's program folder, beside the folder of the benchmark at `self`.
inline std::string BuildProgramFolder(const std::string& self)
{
    return self.substr(0, self.rfind('/')) + "/../bin";
}

}  // namespace bench
