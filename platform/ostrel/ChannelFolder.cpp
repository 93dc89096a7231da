#include "platform/ostrel/ChannelFolder.h"

#include "platform/win32/PrivateFolder.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrel {
namespace {

constexpr const char* kTemporaryParent = "/tmp";
constexpr const char* kTemporaryPrefix = "tarnwick-";

// This process's own folder under /tmp, removed when the process ends (by the process
// that made it: a forked child that exits leaves it alone).
struct TemporaryFolder {
    std::mutex lock;
    std::string path;
    pid_t maker = 0;
    ~TemporaryFolder()
    {
        if (!path.empty() && maker == ::getpid())
            ::rmdir(path.c_str());  // what was made in it went with its makers
    }
};

TemporaryFolder& Temporary()
{
    static TemporaryFolder folder;
    return folder;
}

std::string MakeTemporaryFolder(std::string* problem)
{
    TemporaryFolder& folder = Temporary();
    std::lock_guard<std::mutex> hold(folder.lock);
    if (!folder.path.empty() && folder.maker == ::getpid() && win32::IsPrivateFolder(folder.path, problem))
        return folder.path;
    // None yet, one of the process that forked this one, or one that went: a new one.
    std::string pattern = std::string(kTemporaryParent) + "/" + kTemporaryPrefix + std::to_string(::getpid()) + "-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        if (problem != nullptr)
            *problem = "no folder can be made under " + std::string(kTemporaryParent) + ": " + std::strerror(errno);
        return {};
    }
    if (!win32::IsPrivateFolder(pattern, problem))
        return {};
    folder.path = pattern;
    folder.maker = ::getpid();
    return folder.path;
}

// Removes the folder `name` of `parent` and the channels and blocks in it, touching
// nothing that is not this user's.
bool RemoveFolder(int parent, const char* name)
{
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || info.st_uid != ::geteuid() || (info.st_mode & 077) != 0) {
        ::close(fd);
        return false;
    }
    DIR* entries = ::fdopendir(fd);
    if (entries == nullptr) {
        ::close(fd);
        return false;
    }
    while (const dirent* entry = ::readdir(entries)) {
        const std::string file = entry->d_name;
        if (file.rfind(kChannelPrefix, 0) == 0 || file.rfind(kBlockPrefix, 0) == 0)
            ::unlinkat(::dirfd(entries), file.c_str(), 0);
    }
    ::closedir(entries);
    return ::unlinkat(parent, name, AT_REMOVEDIR) == 0;
}

bool IsUsableName(const char* prefix, const std::string& name)
{
    return !name.empty() && name.find('/') == std::string::npos && name.find('\0') == std::string::npos &&
           std::strlen(prefix) + name.size() <= NAME_MAX;
}

}  // namespace

std::string ChannelFolder(std::string* problem)
{
    if (const char* given = std::getenv(kFolderVariable); given != nullptr && given[0] != '\0') {
        std::string why;
        if (given[0] == '/' && win32::IsPrivateFolder(given, &why))
            return given;
        if (problem != nullptr)
            *problem = std::string("the folder ") + kFolderVariable + " names is refused: " +
                       (why.empty() ? "it is not an absolute path" : why);
        return {};
    }
    std::string folder;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && runtime[0] == '/')
        return win32::RuntimeSubfolder(folder, problem) ? folder : std::string();
    return MakeTemporaryFolder(problem);
}

std::string PathInFolder(const char* prefix, const std::string& name, std::string* problem)
{
    if (!IsUsableName(prefix, name)) {
        if (problem != nullptr)
            *problem = "the name is not usable";
        return {};
    }
    const std::string folder = ChannelFolder(problem);
    return folder.empty() ? std::string() : folder + "/" + prefix + name;
}

int RemoveEndedFolders()
{
    DIR* parent = ::opendir(kTemporaryParent);
    if (parent == nullptr)
        return 0;
    int removed = 0;
    while (const dirent* entry = ::readdir(parent)) {
        const std::string name = entry->d_name;
        if (name.rfind(kTemporaryPrefix, 0) != 0)
            continue;
        // "tarnwick-<pid>-XXXXXX": the process that made it has ended.
        char* end = nullptr;
        const long pid = std::strtol(name.c_str() + std::strlen(kTemporaryPrefix), &end, 10);
        if (pid <= 0 || pid > INT_MAX || end == nullptr || *end != '-' || std::strlen(end) != 7)
            continue;
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)
            continue;
        if (RemoveFolder(::dirfd(parent), name.c_str()))
            ++removed;
    }
    ::closedir(parent);
    return removed;
}

}  // namespace ostrel
