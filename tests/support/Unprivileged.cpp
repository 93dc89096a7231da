#include "tests/support/Unprivileged.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

namespace {

constexpr uid_t kNobody = kAnotherUser;

// Runs `body` as "nobody" in a child made by fork; what it returns.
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
    if (!HandOver(folder, kNobody, kNobody))
        return -1;
    const int result = RunAsNobody(body);
    // Handed back: the test goes on with a folder of its own (the program writes only there).
    return HandOver(folder, ::geteuid(), ::getegid()) ? result : -1;
}

int RunAsAnotherUser(const std::function<int()>& body)
{
    return ::geteuid() == 0 ? RunAsNobody(body) : -1;
}

}  // namespace testsupport
