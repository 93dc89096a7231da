#include "tests/support/Unprivileged.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

namespace {

// Gives `folder` and everything below it to `user`; false when something could not be.
bool HandOver(const std::string& folder, uid_t user, gid_t group)
{
    std::error_code error;
    if (::lchown(folder.c_str(), user, group) != 0)
        return false;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error))
        if (::lchown(entry.path().c_str(), user, group) != 0)
            return false;
    return true;
}

}  // namespace

int RunUnprivileged(const std::string& folder, const std::function<int()>& body)
{
    if (::geteuid() != 0)
        return body();
    if (!HandOver(folder, kAnotherUser, kAnotherUser))
        return -1;
    const int result = RunAsNobody(body);
    // Handed back: the test goes on with a folder of its own (the program writes only there).
    return HandOver(folder, ::geteuid(), ::getegid()) ? result : -1;
}

int RunAsNobody(const std::function<int()>& body)
{
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(kAnotherUser) != 0 || ::setuid(kAnotherUser) != 0)
            ::_exit(125);
        const int result = body();
        std::fflush(nullptr);
        ::_exit(result);
    }
    int status = 0;
    pid_t ended;
    while ((ended = ::waitpid(child, &status, 0)) < 0 && errno == EINTR) {
    }
    return ended == child && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int FillAsNobody(const std::string& path)
{
    return RunAsNobody([&] {
        const int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
        if (fd < 0)
            return errno;
        static char chunk[64 * 1024];
        for (;;) {
            if (::write(fd, chunk, sizeof chunk) < 0 && errno != EINTR)
                return errno == ENOSPC ? 0 : errno;
        }
    });
}

}  // namespace testsupport
