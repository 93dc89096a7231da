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

constexpr uid_t kNobody = 65534;

}  // namespace

int RunUnprivileged(const std::string& folder, const std::function<int()>& body)
{
    if (::geteuid() != 0)
        return body();
    std::error_code error;
    if (::lchown(folder.c_str(), kNobody, kNobody) != 0)
        return -1;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error))
        if (::lchown(entry.path().c_str(), kNobody, kNobody) != 0)
            return -1;
    return RunAsNobody(body);
}

int RunAsNobody(const std::function<int()>& body)
{
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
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
