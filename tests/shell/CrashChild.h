// The crashing program of the crash filter's tests (tests/shell/crashchild), run from a copy
// of it in a program folder of the test's own.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace crashchild {

// What a file holds ("" when it cannot be read).
inline std::string ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Copies the program into `folder` (the dump is written beside it); its path.
inline std::filesystem::path CopyInto(const std::filesystem::path& folder)
{
    const std::filesystem::path program = folder / "crash_child";
    std::filesystem::copy_file(TARNWICK_CRASH_CHILD, program);
    return program;
}

// Runs the copy, crashing as `how` says, its filter's lines going to `log` when given;
// returns the wait status.
inline int Run(const std::filesystem::path& program, const std::string& how, const std::string& log = {})
{
    std::string path = program.string();
    std::vector<char*> argv{path.data(), const_cast<char*>(how.c_str())};
    if (!log.empty())
        argv.push_back(const_cast<char*>(log.c_str()));
    argv.push_back(nullptr);
    // The sanitizers' own fault reports would run instead of the filter otherwise.
    std::vector<std::string> env{"ASAN_OPTIONS=handle_segv=0:handle_abort=0:handle_sigbus=0:"
                                 "handle_sigill=0:handle_sigfpe=0:detect_leaks=0:use_sigaltstack=0",
                                 "UBSAN_OPTIONS=handle_segv=0"};
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

}  // namespace crashchild
