// What the benchmarks that draw on an X server share: running under a virtual one when no
// display is set, and their own path (to start themselves again with a mode).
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

}  // namespace bench
