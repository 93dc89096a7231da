#include "platform/win32/PrivateFolder.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace win32 {
namespace {

bool Fail(std::string* problem, const std::string& why)
{
    if (problem != nullptr)
        *problem = why;
    return false;
}

bool Private(const struct stat& info, const std::string& path, std::string* problem)
{
    if (!S_ISDIR(info.st_mode))
        return Fail(problem, path + " is not a folder");
    if (info.st_uid != ::geteuid())
        return Fail(problem, path + " belongs to another user (" + std::to_string(info.st_uid) + ")");
    if ((info.st_mode & 077) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%03o", static_cast<unsigned>(info.st_mode & 0777));
        return Fail(problem, path + " is open to others (mode " + mode + ")");
    }
    return true;
}

}  // namespace

bool IsPrivateFolder(const std::string& path, std::string* problem)
{
    struct stat named {};
    if (::lstat(path.c_str(), &named) != 0)
        return Fail(problem, path + " cannot be read: " + std::strerror(errno));
    if (S_ISLNK(named.st_mode))
        return Fail(problem, path + " is a symbolic link");
    if (!Private(named, path, problem))
        return false;
    // The folder itself, through a descriptor: what was looked at is what is there.
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return Fail(problem, path + " cannot be opened: " + std::strerror(errno));
    struct stat opened {};
    const bool same = ::fstat(fd, &opened) == 0 && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
    ::close(fd);
    if (!same)
        return Fail(problem, path + " changed while it was checked");
    return Private(opened, path, problem);
}

bool MakePrivateFolder(const std::string& path, std::string* problem)
{
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return Fail(problem, path + " cannot be made: " + std::strerror(errno));
    return IsPrivateFolder(path, problem);
}

bool RuntimeSubfolder(std::string& folder, std::string* problem)
{
    folder.clear();
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || runtime[0] != '/')
        return Fail(problem, "XDG_RUNTIME_DIR is not set to an absolute path");
    folder = runtime;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    folder += "/tarnwick";
    return MakePrivateFolder(folder, problem);
}

}  // namespace win32
