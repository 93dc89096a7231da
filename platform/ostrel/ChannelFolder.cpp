#include "platform/ostrel/ChannelFolder.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrel {
namespace {

constexpr const char* kTemporaryParent = "/tmp";
constexpr const char* kTemporaryPrefix = "tarnwick-";
// In a /tmp folder: its maker took the folder's lock before it made this file.
constexpr const char* kHeldMark = "held";

Folder Fail(std::string* problem, const std::string& why)
{
    if (problem != nullptr)
        *problem = why;
    return nullptr;
}

// Removes the channels, the blocks and the mark in the folder `fd` (which stays open).
void RemoveNames(int fd)
{
    const int listing = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* entries = listing >= 0 ? ::fdopendir(listing) : nullptr;
    if (entries == nullptr) {
        if (listing >= 0)
            ::close(listing);
        return;
    }
    while (const dirent* entry = ::readdir(entries)) {
        const std::string file = entry->d_name;
        if (file.rfind(kChannelPrefix, 0) == 0 || file.rfind(kBlockPrefix, 0) == 0 || file == kHeldMark)
            ::unlinkat(fd, file.c_str(), 0);
    }
    ::closedir(entries);
}

// This process's own folder under /tmp, locked while it lives and removed with its names
// when the process ends (by the process that made it: a forked child that exits leaves it
// alone). Names of objects that outlive this one (they unmake them later) go too.
struct TemporaryFolder {
    std::mutex lock;
    Folder folder;
    pid_t maker = 0;
    ~TemporaryFolder()
    {
        if (folder != nullptr && maker == ::getpid()) {
            RemoveNames(folder->Descriptor());
            ::rmdir(folder->Path().c_str());
        }
    }
};

TemporaryFolder& Temporary()
{
    static TemporaryFolder folder;
    return folder;
}

Folder MakeTemporaryFolder(std::string* problem)
{
    TemporaryFolder& temporary = Temporary();
    std::lock_guard<std::mutex> hold(temporary.lock);
    if (temporary.folder != nullptr && temporary.maker == ::getpid() && temporary.folder->IsStillPrivate(problem))
        return temporary.folder;
    // None yet, one of the process that forked this one, or one that went: a new one.
    // mkdtemp takes a name nobody has taken, however many another user made first.
    std::string path = std::string(kTemporaryParent) + "/" + kTemporaryPrefix + std::to_string(::getpid());
    path += "-XXXXXX";
    if (::mkdtemp(path.data()) == nullptr)
        return Fail(problem, "no folder can be made under " + std::string(kTemporaryParent) + ": " +
                                 std::strerror(errno));
    Folder made = win32::CPrivateFolder::Open(path, problem);
    if (made != nullptr) {
        // The lock first, then the mark: a folder with the mark and a free lock is one whose
        // maker has ended.
        const int at = made->Descriptor();
        const int mark = ::flock(at, LOCK_EX | LOCK_NB) == 0
                             ? ::openat(at, kHeldMark, O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600)
                             : -1;
        if (mark >= 0) {
            ::close(mark);
            temporary.folder = std::move(made);
            temporary.maker = ::getpid();
            return temporary.folder;
        }
        Fail(problem, path + " cannot be locked: " + std::strerror(errno));
    }
    ::rmdir(path.c_str());
    return nullptr;
}

// "tarnwick-<number>-XXXXXX", as MakeTemporaryFolder names its folders. The number is the
// maker's process id in its own PID namespace: it tells nothing here.
bool IsTemporaryName(const char* name)
{
    const std::size_t prefix = std::strlen(kTemporaryPrefix);
    if (std::strncmp(name, kTemporaryPrefix, prefix) != 0)
        return false;
    const char* digits = name + prefix;
    const char* end = digits;
    while (*end >= '0' && *end <= '9')
        ++end;
    return end != digits && *end == '-' && std::strlen(end + 1) == 6;
}

// Removes the folder `name` of `parent` and the channels and blocks in it, when it is this
// user's and its maker has ended: its mark says the maker took its lock, and the lock is
// free. A folder in the making (no mark yet) and one whose lobby runs, in whatever PID
// namespace, are left.
bool RemoveIfEnded(int parent, const char* name)
{
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {}, mark {};
    if (::fstat(fd, &info) != 0 || info.st_uid != ::geteuid() || (info.st_mode & 077) != 0 ||
        ::fstatat(fd, kHeldMark, &mark, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(mark.st_mode) ||
        ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    // While the lock is held; anything else in it keeps it.
    RemoveNames(fd);
    const bool removed = ::unlinkat(parent, name, AT_REMOVEDIR) == 0;
    ::close(fd);
    return removed;
}

}  // namespace

Folder OpenChannelFolder(std::string* problem, std::string* passedOver)
{
    if (const char* given = std::getenv(kFolderVariable); given != nullptr && given[0] != '\0') {
        std::string why;
        if (Folder folder = win32::CPrivateFolder::Open(given, &why))
            return folder;
        return Fail(problem, std::string("the folder ") + kFolderVariable + " names is refused: " + why);
    }
    win32::RuntimeFolder runtime = win32::OpenRuntimeFolder();
    if (runtime.folder != nullptr)
        return runtime.folder;
    if (!runtime.refused.empty())
        return Fail(problem, runtime.refused);
    if (passedOver != nullptr)
        *passedOver = runtime.passedOver.empty() ? "XDG_RUNTIME_DIR is not set" : runtime.passedOver;
    return MakeTemporaryFolder(problem);
}

std::string NameInFolder(const char* prefix, const std::string& name)
{
    if (name.empty() || name.find('/') != std::string::npos || name.find('\0') != std::string::npos ||
        std::strlen(prefix) + name.size() > NAME_MAX)
        return {};
    return win32::HashedName(prefix, name);
}

int RemoveEndedFolders(std::size_t examineAtMost, bool* stoppedAtCap)
{
    if (stoppedAtCap != nullptr)
        *stoppedAtCap = false;
    {
        // A lobby whose folder is elsewhere leaves /tmp alone.
        TemporaryFolder& temporary = Temporary();
        std::lock_guard<std::mutex> hold(temporary.lock);
        if (temporary.folder == nullptr || temporary.maker != ::getpid())
            return 0;
    }
    const int parent = ::open(kTemporaryParent, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* entries = parent >= 0 ? ::fdopendir(parent) : nullptr;
    if (entries == nullptr) {
        if (parent >= 0)
            ::close(parent);
        return 0;
    }
    int removed = 0;
    std::size_t examined = 0;
    while (const dirent* entry = ::readdir(entries)) {
        if (!IsTemporaryName(entry->d_name))
            continue;
        if (examined == examineAtMost) {
            if (stoppedAtCap != nullptr)
                *stoppedAtCap = true;
            break;
        }
        ++examined;
        if (RemoveIfEnded(parent, entry->d_name))
            ++removed;
    }
    ::closedir(entries);
    return removed;
}

}  // namespace ostrel
