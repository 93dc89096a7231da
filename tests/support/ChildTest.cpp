#include "tests/support/ChildTest.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testsupport {

namespace {

// Writes a whole text to a file; false on failure. Safe between fork and exec.
bool WriteWhole(const char* path, const char* text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const std::size_t size = std::strlen(text);
    const bool ok = ::write(fd, text, size) == static_cast<ssize_t>(size);
    ::close(fd);
    return ok;
}

// Between fork and exec: a mount namespace of the child's own, whose mounts never reach the
// parent's. 0, or the errno value of the step that failed.
int EnterOwnMounts(const char* uidMap, const char* gidMap)
{
    if (::unshare(CLONE_NEWNS) != 0) {
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return errno;
        if (!WriteWhole("/proc/self/setgroups", "deny") || !WriteWhole("/proc/self/uid_map", uidMap) ||
            !WriteWhole("/proc/self/gid_map", gidMap))
            return errno != 0 ? errno : EPERM;
    }
    return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 ? 0 : errno;
}

}  // namespace

pid_t StartChildTest(const std::string& test, const ChildTestOptions& options, std::string* why)
{
    char self[4096];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) {
        *why = "the test program's path is unknown";
        return -1;
    }
    self[length] = '\0';
    // Everything the child needs is made before the fork: after it, only system calls.
    std::vector<std::string> args = {self, "--gtest_also_run_disabled_tests", "--gtest_filter=" + test};
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment(options.environment);
    for (char** e = environ; *e != nullptr; ++e)
        environment.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    char uidMap[64], gidMap[64];
    std::snprintf(uidMap, sizeof uidMap, "0 %u 1\n", static_cast<unsigned>(::getuid()));
    std::snprintf(gidMap, sizeof gidMap, "0 %u 1\n", static_cast<unsigned>(::getgid()));

    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        *why = std::strerror(errno);
        return -1;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(report[0]);
        int error = options.ownMounts ? EnterOwnMounts(uidMap, gidMap) : 0;
        if (error == 0) {
            ::execve(self, argv.data(), envp.data());
            error = errno;
        }
        (void)!::write(report[1], &error, sizeof error);
        ::_exit(127);
    }
    const int forkError = errno;
    ::close(report[1]);
    if (pid < 0) {
        ::close(report[0]);
        *why = std::string("fork: ") + std::strerror(forkError);
        return -1;
    }
    // The pipe closes without a word once the exec succeeded.
    int error = 0;
    ssize_t got;
    while ((got = ::read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    if (got == static_cast<ssize_t>(sizeof error)) {
        WaitForChildTest(pid);
        *why = options.ownMounts ? "no mount namespace can be made here: " : "the test program did not start: ";
        *why += std::strerror(error);
        return -1;
    }
    return pid;
}

int WaitForChildTest(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace testsupport
