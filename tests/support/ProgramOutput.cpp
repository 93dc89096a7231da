/*
 * Runs a program directly with posix_spawn, with its standard output piped back. It returns
 * everything the program printed once that output ends and the child has been waited for. It gives
 * an empty string when the pipe or the spawn fails.
 */
#include "tests/support/ProgramOutput.h"

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testsupport {

std::string OutputOf(const std::vector<std::string>& arguments)
{
    if (arguments.empty())
        return {};
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    int output[2];
    if (::pipe2(output, O_CLOEXEC) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    pid_t pid = -1;
    const int error = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(output[1]);
    std::string printed;
    if (error == 0) {
        char buffer[4096];
        for (;;) {
            // The parent closed its write end before reading, so read returns 0 once the child's
            // copy is closed.
            const ssize_t got = ::read(output[0], buffer, sizeof buffer);
            if (got > 0)
                printed.append(buffer, static_cast<std::size_t>(got));
            else if (got == 0 || errno != EINTR)
                break;
        }
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    ::close(output[0]);
    return printed;
}

}  // namespace testsupport
