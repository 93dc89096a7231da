#include "platform/win32/PrivateFile.h"

#include "platform/win32/Folders.h"
#include "platform/win32/StoredEntry.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace win32 {
namespace {

// Closes `fd`, keeping errno, and gives -1 with `error` (0: errno as it is).
int Refuse(int fd, int error = 0)
{
    const int saved = error != 0 ? error : errno;
    if (fd >= 0)
        ::close(fd);
    errno = saved;
    return -1;
}

// Normalises the error of an open without following a link: ELOOP when a link stands at
// `name` of `at` (an open of a folder may tell ENOTDIR).
int OpenError(int at, const std::string& name, int error)
{
    struct stat seen {};
    const bool link = ::fstatat(at, name.c_str(), &seen, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(seen.st_mode);
    return link ? ELOOP : error;
}

// The folder `name` of `at` (through a link the user made, what it leads to), made with
// mode 0700 when missing, opened without following a link and narrowed to 0700 when it is
// this user's and wider; -1 with errno.
int OpenPrivateStep(int at, const std::string& name)
{
    CStoredEntry entry;
    if (const int err = entry.Reach(at, name, StoredKind::Folder))
        return Refuse(-1, err);
    if (::mkdirat(entry.Folder(), entry.Name().c_str(), 0700) != 0 && errno != EEXIST)
        return -1;
    const int fd = ::openat(entry.Folder(), entry.Name().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return Refuse(-1, OpenError(entry.Folder(), entry.Name(), errno));
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return Refuse(fd);
    if (info.st_uid != ::geteuid())
        return Refuse(fd, EPERM);
    if ((info.st_mode & 077) != 0 && ::fchmod(fd, info.st_mode & 07700) != 0)
        return Refuse(fd);
    return fd;
}

}  // namespace

int OpenPrivateFolder(const std::string& base, const std::string& below)
{
    if (!CreateFolderPath(base, 0700))
        return -1;
    int fd = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (std::size_t at = 0; fd >= 0 && at < below.size();) {
        const std::size_t end = std::min(below.find('/', at), below.size());
        const std::string name = below.substr(at, end - at);
        at = end + 1;
        if (name.empty())
            continue;
        if (name == "." || name == "..")
            return Refuse(fd, EINVAL);
        const int next = OpenPrivateStep(fd, name);
        if (next < 0)
            return Refuse(fd);
        ::close(fd);
        fd = next;
    }
    return fd;
}

int OpenPrivateFileAt(int folder, const std::string& name, bool empty)
{
    CStoredEntry entry;
    if (const int err = entry.Reach(folder, name, StoredKind::File))
        return Refuse(-1, err);
    // Never emptied before it is known to be this user's plain file.
    const int fd = ::openat(entry.Folder(), entry.Name().c_str(),
                            O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int error = OpenError(entry.Folder(), entry.Name(), errno);
        return Refuse(-1, error == ENXIO ? ENODEV : error);  // ENXIO: a FIFO nobody reads
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return Refuse(fd);
    if (!S_ISREG(info.st_mode))
        return Refuse(fd, S_ISDIR(info.st_mode) ? EISDIR : ENODEV);
    if (info.st_uid != ::geteuid())
        return Refuse(fd, EPERM);
    if ((info.st_mode & 07777 & ~0600) != 0 && ::fchmod(fd, info.st_mode & 0600) != 0)
        return Refuse(fd);
    if (empty && ::ftruncate(fd, 0) != 0)
        return Refuse(fd);
    // Writes wait for the disk as any file's do.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        return Refuse(fd);
    return fd;
}

std::FILE* OpenPrivateLog(const std::string& path, bool empty)
{
    const int fd = OpenPrivateFile(path, empty);
    if (fd < 0)
        return nullptr;
    std::FILE* file = ::fdopen(fd, "a");
    if (file == nullptr)
        Refuse(fd);
    return file;
}

}  // namespace win32
