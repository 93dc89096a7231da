#include "platform/win32/PrivateFolder.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace win32 {
namespace {

constexpr const char* kProgramFolder = "tarnwick";

std::nullptr_t Fail(std::string* problem, const std::string& why)
{
    if (problem != nullptr)
        *problem = why;
    return nullptr;
}

std::string Mode(const struct stat& info)
{
    char mode[8];
    std::snprintf(mode, sizeof mode, "%03o", static_cast<unsigned>(info.st_mode & 07777));
    return mode;
}

bool IsMine(const struct stat& info, const std::string& path, std::string* problem)
{
    if (info.st_uid == ::geteuid())
        return true;
    Fail(problem, path + " belongs to another user (" + std::to_string(info.st_uid) + ")");
    return false;
}

// A folder on the way: nobody but root and this user can change what is in it, or it is
// sticky.
bool IsSafeOnTheWay(const struct stat& info, const std::string& path, std::string* problem)
{
    if (info.st_uid != 0 && !IsMine(info, path, problem))
        return false;
    if ((info.st_mode & 022) != 0 && (info.st_mode & S_ISVTX) == 0) {
        Fail(problem, path + " may be written by other users (mode " + Mode(info) + ")");
        return false;
    }
    return true;
}

// A folder of this user's without the permission bits `others`.
bool IsOwnFolder(const struct stat& info, const std::string& path, mode_t others, std::string* problem)
{
    if (!S_ISDIR(info.st_mode)) {
        Fail(problem, path + " is not a folder");
        return false;
    }
    if (!IsMine(info, path, problem))
        return false;
    if ((info.st_mode & others) != 0) {
        Fail(problem, path + ((others & 055) != 0 ? " is open to others" : " may be written by other users") +
                          " (mode " + Mode(info) + ")");
        return false;
    }
    return true;
}

// A folder of this user's that nobody else can write.
bool IsTrusted(const struct stat& info, const std::string& path, std::string* problem)
{
    return IsOwnFolder(info, path, 022, problem);
}

bool IsPrivate(const struct stat& info, const std::string& path, std::string* problem)
{
    return IsOwnFolder(info, path, 077, problem);
}

// Opens the folder `name` of the folder `at` (whose path is `path`) without following a
// link (an O_PATH descriptor); -1 with the reason.
int OpenStep(int at, const std::string& name, const std::string& path, std::string* problem)
{
    const int fd = ::openat(at, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0)
        return fd;
    const int error = errno;
    struct stat seen {};
    if (::fstatat(at, name.c_str(), &seen, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(seen.st_mode))
        Fail(problem, path + " is a symbolic link");
    else if (error == ENOTDIR)
        Fail(problem, path + " is not a folder");
    else
        Fail(problem, path + " cannot be opened: " + std::strerror(error));
    return -1;
}

// "/" (an O_PATH descriptor); -1 with the reason.
int OpenRoot(std::string* problem)
{
    const int fd = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        Fail(problem, "/ cannot be opened: " + std::string(std::strerror(errno)));
    return fd;
}

// The folder `path` (absolute), opened one folder at a time from "/", every folder before
// it safe on the way (an O_PATH descriptor); -1 with the reason. Without `resolved` no link
// is followed. With it, a symbolic link on the way is followed when it is root's or this
// user's, at most kMaxLinks of them: in a folder safe on the way nobody else can have made
// or changed it. `resolved` then gets the path without links or "..".
int Walk(const std::string& path, std::string* problem, std::string* resolved = nullptr)
{
    constexpr int kMaxLinks = 40;
    if (path.empty() || path[0] != '/') {
        Fail(problem, path + " is not an absolute path");
        return -1;
    }
    int fd = OpenRoot(problem);
    std::string rest = path;  // what is left to walk, from `at`
    std::string walked;       // the folders walked through, from "/"
    int links = 0;
    for (std::size_t at = 0; fd >= 0;) {
        while (at < rest.size() && rest[at] == '/')
            ++at;
        if (at == rest.size()) {
            if (resolved != nullptr)
                *resolved = walked.empty() ? "/" : walked;
            return fd;
        }
        const std::size_t end = std::min(rest.find('/', at), rest.size());
        const std::string part = rest.substr(at, end - at);
        at = end;
        const std::string here = walked.empty() ? "/" : walked;
        if (resolved != nullptr && (part == "." || part == "..")) {
            if (part == ".." && !walked.empty()) {
                // Back to the folder before, walked again (it has no links).
                walked.erase(walked.rfind('/'));
                ::close(fd);
                fd = Walk(walked.empty() ? "/" : walked, problem);
            }
            continue;
        }
        struct stat info {};
        bool safe = false;
        if (part == "." || part == "..")
            Fail(problem, path + " is not a plain path");
        else if (::fstat(fd, &info) != 0)
            Fail(problem, here + " cannot be read: " + std::strerror(errno));
        else
            safe = IsSafeOnTheWay(info, here, problem);
        if (!safe) {
            ::close(fd);
            return -1;
        }
        const std::string next = walked + "/" + part;
        struct stat seen {};
        if (resolved != nullptr && ::fstatat(fd, part.c_str(), &seen, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(seen.st_mode)) {
            char target[PATH_MAX];
            const ssize_t length = ::readlinkat(fd, part.c_str(), target, sizeof target);
            if (seen.st_uid != 0 && seen.st_uid != ::geteuid())
                Fail(problem, next + " is a symbolic link that belongs to another user (" +
                                  std::to_string(seen.st_uid) + ")");
            else if (++links > kMaxLinks)
                Fail(problem, path + " leads through more than " + std::to_string(kMaxLinks) + " symbolic links");
            else if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target)
                Fail(problem, next + " cannot be read: " + std::strerror(length < 0 ? errno : ENAMETOOLONG));
            else {
                // The rest of the way starts with the link's target, from "/" or from here.
                rest = std::string(target, static_cast<std::size_t>(length)) + rest.substr(at);
                at = 0;
                if (rest[0] == '/') {
                    ::close(fd);
                    fd = OpenRoot(problem);
                    walked.clear();
                }
                continue;
            }
            ::close(fd);
            return -1;
        }
        const int step = OpenStep(fd, part, next, problem);
        ::close(fd);
        fd = step;
        walked = next;
    }
    return -1;
}

// The readable descriptor of the folder `step` (an O_PATH descriptor, closed here) when
// `check` passes; -1 with the reason.
int Checked(int step, const std::string& path, bool (*check)(const struct stat&, const std::string&, std::string*),
            std::string* problem)
{
    if (step < 0)
        return -1;
    struct stat info {};
    int fd = -1;
    if (::fstat(step, &info) != 0)
        Fail(problem, path + " cannot be read: " + std::strerror(errno));
    else if (check(info, path, problem) && (fd = ::openat(step, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) < 0)
        Fail(problem, path + " cannot be opened: " + std::strerror(errno));
    ::close(step);
    return fd;
}

}  // namespace

CPrivateFolder::~CPrivateFolder()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

std::shared_ptr<CPrivateFolder> CPrivateFolder::Open(const std::string& path, std::string* problem)
{
    std::string clean = path;
    while (clean.size() > 1 && clean.back() == '/')
        clean.pop_back();
    const int fd = Checked(Walk(clean, problem), clean, IsPrivate, problem);
    return fd < 0 ? nullptr : std::shared_ptr<CPrivateFolder>(new CPrivateFolder(fd, clean));
}

std::shared_ptr<CPrivateFolder> CPrivateFolder::MakeIn(const std::string& parent, const char* name,
                                                       std::string* problem, bool* parentRefused)
{
    if (parentRefused != nullptr)
        *parentRefused = true;
    std::string resolved;
    const int step = Walk(parent, problem, &resolved);
    const int at = Checked(step, resolved, IsTrusted, problem);
    if (at < 0)
        return nullptr;
    if (parentRefused != nullptr)
        *parentRefused = false;
    const std::string path = (resolved == "/" ? "" : resolved) + "/" + name;
    int fd = -1;
    if (::mkdirat(at, name, 0700) != 0 && errno != EEXIST)
        Fail(problem, path + " cannot be made: " + std::strerror(errno));
    else
        fd = Checked(OpenStep(at, name, path, problem), path, IsPrivate, problem);
    ::close(at);
    return fd < 0 ? nullptr : std::shared_ptr<CPrivateFolder>(new CPrivateFolder(fd, path));
}

bool CPrivateFolder::IsStillPrivate(std::string* problem) const
{
    struct stat info {};
    if (::fstat(m_fd, &info) != 0 || info.st_nlink == 0) {
        Fail(problem, m_path + " is gone");
        return false;
    }
    return IsPrivate(info, m_path, problem);
}

socklen_t CPrivateFolder::SocketAddress(const std::string& name, sockaddr_un& address, std::string* problem) const
{
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (name.empty() || name.size() > kMaxSocketName || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos || name == "." || name == "..") {
        Fail(problem, "\"" + name + "\" is not a usable socket name");
        return 0;
    }
    // The descriptor as /proc shows it, when it is this folder.
    std::string path = "/proc/self/fd/" + std::to_string(m_fd);
    struct stat shown {}, held {};
    if (::stat(path.c_str(), &shown) != 0 || ::fstat(m_fd, &held) != 0 || shown.st_dev != held.st_dev ||
        shown.st_ino != held.st_ino)
        path = m_path;
    path += "/" + name;
    if (path.size() >= sizeof address.sun_path) {
        Fail(problem, "the socket's path " + path + " is " + std::to_string(path.size()) +
                          " bytes long, longer than a socket address takes (" +
                          std::to_string(sizeof address.sun_path - 1) + ")");
        return 0;
    }
    std::memcpy(address.sun_path, path.data(), path.size());
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
}

RuntimeFolder OpenRuntimeFolder()
{
    RuntimeFolder result;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || runtime[0] == '\0')
        return result;
    const std::string given = runtime;
    const auto passOver = [&](const std::string& why) {
        result.passedOver = "XDG_RUNTIME_DIR (" + given + ") is not used: " + why;
        return result;
    };
    if (given[0] != '/')
        return passOver("it is not an absolute path");
    // Measured only: the folder is then reached by a walk that follows no link of anyone
    // else's.
    char* real = ::realpath(runtime, nullptr);
    if (real == nullptr)
        return passOver(given + " cannot be found: " + std::strerror(errno));
    const std::size_t longest = std::strlen(real) + 1 + std::strlen(kProgramFolder) + 1 + kMaxSocketName;
    std::free(real);
    if (longest >= sizeof(sockaddr_un::sun_path))
        return passOver("it is too long for the paths of its sockets to fit a socket address");
    std::string problem;
    bool parentRefused = false;
    result.folder = CPrivateFolder::MakeIn(given, kProgramFolder, &problem, &parentRefused);
    if (result.folder == nullptr) {
        if (parentRefused)
            return passOver(problem);
        result.refused = problem;
    }
    return result;
}

std::string HashedName(std::string_view prefix, std::string_view text)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return std::string(prefix) + hex;
}

}  // namespace win32
