/*
 * Keeps every write, open and removal below one root folder by walking relative paths one
 * component at a time through folder descriptors, never through a joined path. CheckEntryName
 * first turns a name from an archive or a list into a checked relative path. OpenParent walks that
 * path with O_NOFOLLOW, creating folders when asked, and CreateFile hands back a CContainedFile
 * that writes a hidden temporary file beside the target, which Commit renames over it.
 * RemoveTreeAt and EmptyFolder delete a tree through descriptors, staying on one device and inside
 * this user's folders.
 */
#include "download/ContainedFolder.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/skarn/Logger.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/Folders.h"
#include "platform/win32/NativePath.h"

namespace {

// The longest component accepted, counted in bytes after conversion to the native form;
// kMaxRelative limits the whole joined path in the same way.
constexpr std::size_t kMaxComponent = 255;
constexpr std::size_t kMaxRelative = 1024;

// The GBK lead-byte range. The byte after a lead byte can be 0x5C ('\\'), so the pair is kept
// whole and never split at a separator.
bool IsLeadByte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

void SetWhy(std::string* why, const char* text)
{
    if (why)
        *why = text;
}

}  // namespace

std::string CheckEntryName(std::string_view name, bool utf8, std::string* why, bool* isFolder)
{
    if (isFolder)
        *isFolder = false;
    if (name.empty()) {
        SetWhy(why, "empty name");
        return "";
    }
    if (name.front() == '\\' || name.front() == '/') {
        SetWhy(why, "absolute name");
        return "";
    }
    std::vector<std::string> parts;
    std::string current;
    // Closes the component gathered so far. A ".." refuses the whole name, while "." and empty
    // components (from "a//b" or "./a") are silently dropped.
    auto endPart = [&]() -> bool {
        if (current == "..") {
            SetWhy(why, "a \"..\" component");
            return false;
        }
        if (!current.empty() && current != ".")
            parts.push_back(current);
        current.clear();
        return true;
    };
    for (std::size_t i = 0; i < name.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        // A lead byte at the very end has no partner, so it falls through and is checked on its
        // own like any other byte.
        if (!utf8 && IsLeadByte(c) && i + 1 < name.size()) {
            current += name[i];
            current += name[++i];
            continue;
        }
        if (c == '\\' || c == '/') {
            if (!endPart())
                return "";
            continue;
        }
        if (c < 0x20 || c == 0x7F) {
            SetWhy(why, "a control byte");
            return "";
        }
        if (c == ':') {
            SetWhy(why, "a drive or stream (\":\")");
            return "";
        }
        current += static_cast<char>(c);
    }
    // A name that ends with a separator leaves `current` empty, so "data\\maps\\" gives the parts
    // {data, maps} with isFolder true; "a\\." counts as a folder too.
    bool folder = current.empty() || current == ".";
    if (!endPart())
        return "";
    if (parts.empty()) {
        SetWhy(why, "no name left");
        return "";
    }
    std::string joined;
    for (const std::string& part : parts) {
        // Each part is converted on its own, so a conversion that yields a '/' is refused below
        // instead of quietly adding a folder level.
        std::string native = utf8 ? part : win32::ToNativePath(part);
        if (native.size() > kMaxComponent || native.find('/') != std::string::npos) {
            SetWhy(why, "a component too long");
            return "";
        }
        if (!joined.empty())
            joined += '/';
        joined += native;
    }
    // The limit counts the converted path, separators included.
    if (joined.size() > kMaxRelative) {
        SetWhy(why, "name too long");
        return "";
    }
    if (isFolder)
        *isFolder = folder;
    return joined;
}

bool IsFolderFull(int error) { return error == ENOSPC || error == EDQUOT || error == EFBIG; }

bool IsFolderRefusal(int error) { return IsFolderFull(error) || error == EROFS || error == EACCES || error == EPERM; }

CContainedFile::CContainedFile(int dirFd, std::string name, std::string tempName, int fd)
    : m_dirFd(dirFd), m_name(std::move(name)), m_tempName(std::move(tempName)), m_fd(fd)
{
}

CContainedFile::~CContainedFile()
{
    Discard();
    if (m_dirFd >= 0)
        ::close(m_dirFd);
}

void CContainedFile::Discard()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_tempName.empty()) {
        ::unlinkat(m_dirFd, m_tempName.c_str(), 0);
        m_tempName.clear();
    }
}

bool CContainedFile::Write(const void* data, std::size_t size)
{
    if (m_failed || m_fd < 0)
        return false;
    const auto* bytes = static_cast<const unsigned char*>(data);
    // Keeps the first four bytes over all calls, however the data is split, for the ELF check in
    // Commit.
    if (m_headSize < sizeof m_head && size > 0) {
        std::size_t take = std::min(size, sizeof m_head - m_headSize);
        std::memcpy(m_head + m_headSize, bytes, take);
        m_headSize += take;
    }
    // Short writes are resumed and EINTR is retried. A write that returns 0 is treated as ENOSPC,
    // and the first failure sets m_failed, so every later Write and Commit refuses.
    while (size > 0) {
        ssize_t n = ::write(m_fd, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            m_error = n < 0 ? errno : ENOSPC;
            m_failed = true;
            return false;
        }
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool CContainedFile::Commit()
{
    static const unsigned char kElf[4] = {0x7F, 'E', 'L', 'F'};
    // m_head holds at most four bytes, so a size of 4 means the file has at least four bytes and
    // begins with them.
    const bool program = m_headSize == 4 && std::memcmp(m_head, kElf, 4) == 0;
    return Commit(program ? 0755 : 0644);
}

bool CContainedFile::Commit(mode_t mode)
{
    if (m_failed || m_fd < 0) {
        Discard();
        return false;
    }
    ::fchmod(m_fd, mode);
    // A close can report a write error that was delayed, so it is checked before the rename. The
    // rename stays inside one folder descriptor and replaces the target in one step.
    bool ok = ::close(m_fd) == 0;
    m_fd = -1;
    if (!ok || ::renameat(m_dirFd, m_tempName.c_str(), m_dirFd, m_name.c_str()) != 0) {
        m_error = errno;
        Discard();
        return false;
    }
    // Clearing the temporary name stops the destructor's Discard from unlinking the file that now
    // sits at the target.
    m_tempName.clear();
    return true;
}

CContainedFolder::CContainedFolder(const std::string& root) : m_root(root)
{
    // The path is used only here; everything after goes through m_rootFd.
    win32::CreateFolderPath(root);
    m_rootFd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_rootFd < 0)
        m_lastError = errno;
}

CContainedFolder::CContainedFolder(int folderFd, const std::string& root) : m_root(root)
{
    // The descriptor is duplicated so that the caller's copy and this object's copy close
    // independently; a negative descriptor gives EBADF.
    m_rootFd = folderFd >= 0 ? ::fcntl(folderFd, F_DUPFD_CLOEXEC, 0) : -1;
    if (m_rootFd < 0)
        m_lastError = folderFd >= 0 ? errno : EBADF;
}

CContainedFolder::~CContainedFolder()
{
    if (m_rootFd >= 0)
        ::close(m_rootFd);
}

int CContainedFolder::OpenParent(const std::string& relative, bool includeLast, std::string* leaf, std::string* why,
                                 bool create)
{
    if (m_rootFd < 0 || relative.empty()) {
        SetWhy(why, "no folder");
        return -1;
    }
    // Empty parts are kept, so "a/b/" splits into {a, b, ""}. Names made by CheckEntryName contain
    // no empty part.
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= relative.size()) {
        std::size_t slash = relative.find('/', start);
        if (slash == std::string::npos)
            slash = relative.size();
        parts.push_back(relative.substr(start, slash - start));
        start = slash + 1;
    }
    // Without includeLast the leaf is not opened: "a/b/c.txt" opens a, then b, and returns c.txt
    // as the leaf.
    std::size_t folders = includeLast ? parts.size() : parts.size() - 1;
    // The walk starts from a duplicate, so each step can close the previous descriptor, the first
    // one included, without losing m_rootFd.
    int fd = ::fcntl(m_rootFd, F_DUPFD_CLOEXEC, 0);
    for (std::size_t i = 0; i < folders && fd >= 0; ++i) {
        const char* part = parts[i].c_str();
        // O_NOFOLLOW with O_DIRECTORY makes a link or a plain file at a folder position fail here
        // instead of leading out of the root.
        int next = ::openat(fd, part, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // Only a missing folder is created, and it is then opened the same checked way. Any other
        // error ends the walk.
        if (next < 0 && errno == ENOENT && create && ::mkdirat(fd, part, 0755) == 0)
            next = ::openat(fd, part, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // On failure `next` is -1, so the loop ends after closing `fd` and the caller gets -1.
        if (next < 0) {
            m_lastError = errno;
            SetWhy(why, IsFolderRefusal(errno) ? "the folder cannot be written" : "a link or a file stands in the way");
        }
        ::close(fd);
        fd = next;
    }
    if (leaf && !includeLast)
        *leaf = parts.back();
    return fd;
}

std::unique_ptr<CContainedFile> CContainedFolder::CreateFile(const std::string& relative, std::string* why)
{
    std::string leaf;
    int dirFd = OpenParent(relative, false, &leaf, why);
    if (dirFd < 0)
        return nullptr;
    struct stat st{};
    // A folder at the leaf would make the final rename fail, so it is refused now with a clear
    // reason; a file or a link there is simply replaced by the rename.
    if (::fstatat(dirFd, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
        SetWhy(why, "a folder stands in the way");
        ::close(dirFd);
        return nullptr;
    }
    // The counter is shared by all folders and threads. Together with the process id and O_EXCL it
    // gives a new name on each attempt, with up to 16 tries past leftover files that already
    // exist.
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 16; ++attempt) {
        // The leaf is cut to 200 bytes so that the dot, pid, counter and ".part" still fit within
        // the 255-byte component limit.
        std::string temp = "." + leaf.substr(0, 200) + "." + std::to_string(::getpid()) + "-" +
                           std::to_string(counter++) + ".part";
        // The file is private (0600) until Commit sets its final mode.
        int fd = ::openat(dirFd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0)
            return std::unique_ptr<CContainedFile>(new CContainedFile(dirFd, leaf, temp, fd));
        if (errno != EEXIST)
            break;
    }
    // Reached on any error other than EEXIST, or after 16 clashes in a row.
    m_lastError = errno;
    SetWhy(why, "the file cannot be created");
    ::close(dirFd);
    return nullptr;
}

int CContainedFolder::OpenParentFolder(const std::string& relative, std::string* leaf, bool create)
{
    return OpenParent(relative, false, leaf, nullptr, create);
}

bool CContainedFolder::CreateFolders(const std::string& relative, std::string* why)
{
    int fd = OpenParent(relative, true, nullptr, why);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

int CContainedFolder::OpenFile(const std::string& relative)
{
    std::string leaf;
    const int parent = OpenParent(relative, false, &leaf, nullptr, false);
    if (parent < 0)
        return -1;
    // Never waiting on a FIFO: what is not a plain file is refused once opened.
    const int fd = ::openat(parent, leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    m_lastError = fd < 0 ? errno : 0;
    ::close(parent);
    struct stat info {};
    // The checks run on the opened file itself, so nothing can be swapped in between the check and
    // the open; the file must belong to the effective user.
    if (fd >= 0 && (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid())) {
        m_lastError = !S_ISREG(info.st_mode) ? ENODEV : EPERM;
        ::close(fd);
        return -1;
    }
    return fd;
}

bool CContainedFolder::RemoveFile(const std::string& relative)
{
    std::string leaf;
    const int parent = OpenParent(relative, false, &leaf, nullptr, false);
    if (parent < 0)
        return false;
    // A file that is already missing counts as removed. Without AT_REMOVEDIR, unlinkat refuses to
    // remove a folder.
    const bool removed = ::unlinkat(parent, leaf.c_str(), 0) == 0 || errno == ENOENT;
    if (!removed)
        m_lastError = errno;
    ::close(parent);
    return removed;
}

std::vector<std::string> FolderNames(int folderFd, std::size_t limit)
{
    std::vector<std::string> names;
    // fdopendir is given a new descriptor because closedir closes it, which leaves folderFd open
    // for the caller; if openat fails, fdopendir gets -1 and the list is empty.
    if (DIR* dir = ::fdopendir(::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC))) {
        const dirent* entry;
        // The limit is checked before each read, so no more than `limit` entries are ever read.
        while (names.size() < limit && (entry = ::readdir(dir)) != nullptr)
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                names.emplace_back(entry->d_name);
        ::closedir(dir);
    }
    return names;
}

namespace {

// Empties the folder held by `fd` (on the device `device`), then closes it. True when it
// is empty.
bool EmptyFolder(int fd, dev_t device, const std::string& path)
{
    bool empty = true;
    for (const std::string& name : FolderNames(fd)) {
        // With O_NOFOLLOW a link fails to open here, so the link itself is unlinked and what it
        // points to is left alone.
        const int child = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child < 0) {
            // Not a folder (a file, a link): removed as it is.
            if (::unlinkat(fd, name.c_str(), 0) != 0 && errno != ENOENT) {
                Skarn::Logger::Instance().LogFormat("removing %s/%s failed: %s", win32::Utf8ToGbk(path).c_str(),
                                                    win32::Utf8ToGbk(name).c_str(), std::strerror(errno));
                empty = false;
            }
            continue;
        }
        struct stat info {};
        // A folder on another device (a mount point) or owned by another user is left in place,
        // which also keeps its parent from becoming empty.
        if (::fstat(child, &info) != 0 || info.st_dev != device || info.st_uid != ::geteuid()) {
            Skarn::Logger::Instance().LogFormat("removing %s: %s/%s is left (another file system or user's)",
                                                win32::Utf8ToGbk(path).c_str(), win32::Utf8ToGbk(path).c_str(),
                                                win32::Utf8ToGbk(name).c_str());
            ::close(child);
            empty = false;
            continue;
        }
        // The recursive call closes `child`; the folder is removed only after its contents are
        // gone.
        if (!EmptyFolder(child, device, path + "/" + name) || ::unlinkat(fd, name.c_str(), AT_REMOVEDIR) != 0)
            empty = false;
    }
    ::close(fd);
    return empty;
}

}  // namespace

bool RemoveTreeAt(int parentFd, const std::string& name)
{
    const int fd = ::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // ENOENT means the name is already gone. ENOTDIR (a file) and ELOOP (a link, refused by
    // O_NOFOLLOW) are removed as files.
    if (fd < 0)
        return (errno == ENOENT) || ((errno == ENOTDIR || errno == ELOOP) &&
                                     (::unlinkat(parentFd, name.c_str(), 0) == 0 || errno == ENOENT));
    struct stat info {};
    struct stat parent {};
    // The device is compared with the parent's, so a removal never starts on another file system.
    if (::fstat(fd, &info) != 0 || ::fstat(parentFd, &parent) != 0 || info.st_dev != parent.st_dev ||
        info.st_uid != ::geteuid()) {
        Skarn::Logger::Instance().LogFormat("removing %s: left (another file system or user's)",
                                            win32::Utf8ToGbk(name).c_str());
        ::close(fd);
        return false;
    }
    // EmptyFolder closes `fd` itself.
    return EmptyFolder(fd, info.st_dev, name) &&
           (::unlinkat(parentFd, name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT);
}
