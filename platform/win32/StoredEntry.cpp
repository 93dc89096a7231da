#include "platform/win32/StoredEntry.h"

#include "platform/win32/CodePage.h"
#include "platform/win32/Report.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace win32 {
namespace {

bool IsMine(const struct stat& info) { return info.st_uid == ::geteuid(); }
bool OthersMayWrite(const struct stat& info) { return (info.st_mode & (S_IWGRP | S_IWOTH)) != 0; }

// Why nobody else may be trusted not to change the names in a folder that a link's way
// looks a name up in (`shown` names it), or "": it is root's or the user's, and writable by
// nobody else, or sticky (there nobody else may rename or remove what is the user's).
std::string UnsafeOnTheWay(const struct stat& info, const std::string& shown)
{
    if (info.st_uid != 0 && !IsMine(info))
        return shown + " belongs to another user";
    if (OthersMayWrite(info) && (info.st_mode & S_ISVTX) == 0)
        return shown + " may be changed by other users";
    return {};
}

// Why a folder that holds a link followed, or what it leads to, is not the user's own one
// that nobody else may write, or "".
std::string NotOwnFolder(const struct stat& info, const std::string& shown)
{
    if (!IsMine(info))
        return shown + " belongs to another user";
    if (OthersMayWrite(info))
        return shown + " may be changed by other users";
    return {};
}

bool IsEntryName(std::string_view name) { return !name.empty() && name != "." && name != ".."; }

std::string Joined(const std::string& folder, const std::string& name)
{
    return folder.empty() || folder == "/" ? folder + name : folder + "/" + name;
}

// The text of the folder above `shown`, to name it (".." added where the text cannot tell).
std::string ParentText(const std::string& shown)
{
    const std::size_t slash = shown.rfind('/');
    if (slash == std::string::npos || shown.substr(slash + 1) == "..")
        return Joined(shown, "..");
    return slash == 0 ? "/" : shown.substr(0, slash);
}

// The path of the folder open in `fd` as /proc shows it, to name it ("" when it cannot).
std::string ShownPathOf(int fd)
{
    char path[PATH_MAX];
    const ssize_t length = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path);
    return length > 0 && static_cast<std::size_t>(length) < sizeof path ? std::string(path, static_cast<std::size_t>(length))
                                                                        : std::string();
}

// Whether the refusal of this link at `path` is new to this process (each is reported once).
bool FirstRefusal(const std::string& path, const struct stat& link)
{
    static std::mutex mutex;
    static std::set<std::string> told;
    std::lock_guard lock(mutex);
    return told
        .insert(path + '\n' + std::to_string(link.st_dev) + ':' + std::to_string(link.st_ino) + ':' +
                std::to_string(link.st_mtim.tv_sec) + '.' + std::to_string(link.st_mtim.tv_nsec))
        .second;
}

void Close(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// The text a link holds; false when it cannot be read.
bool LinkText(int at, const std::string& name, std::string& text)
{
    char buffer[PATH_MAX];
    const ssize_t length = ::readlinkat(at, name.c_str(), buffer, sizeof buffer);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof buffer)
        return false;
    text.assign(buffer, static_cast<std::size_t>(length));
    return true;
}

}  // namespace

CStoredEntry::~CStoredEntry() { Clear(); }

void CStoredEntry::Clear()
{
    Close(m_folder);
    m_name.clear();
    m_folderPath.clear();
    m_linked = false;
    m_refusal.clear();
}

std::string CStoredEntry::Path() const { return Joined(m_folderPath, m_name); }

int CStoredEntry::Refuse(const std::string& path, const struct stat& link, std::string why)
{
    Clear();
    m_refusal = std::move(why);
    if (FirstRefusal(path, link))
        Report(Utf8ToGbk(path + " is a symbolic link that is not followed (" + m_refusal +
                         "); it is left as it is, and nothing is read or written through it.")
                   .c_str());
    return ELOOP;
}

int CStoredEntry::Reach(int at, const std::string& path, StoredKind kind)
{
    Clear();
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    const std::size_t slash = trimmed.rfind('/');
    const std::string name = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : trimmed.substr(0, slash);
    if (!IsEntryName(name))
        return ENOENT;
    m_folder = ::openat(at, folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_folder < 0)
        return errno;
    m_name = name;
    m_folderPath = folder[0] == '/' || at == AT_FDCWD ? folder
                   : folder == "."                    ? ShownPathOf(at)
                                                      : Joined(ShownPathOf(at), folder);
    const std::string shown = Path();

    struct stat first {};
    int links = 0;
    for (;;) {
        struct stat link {};
        if (::fstatat(m_folder, m_name.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(link.st_mode))
            break;
        if (links == 0)
            first = link;
        struct stat holder {};
        std::string why;
        if (!IsMine(link))
            why = "the link belongs to another user";
        else if (::fstat(m_folder, &holder) != 0)
            why = m_folderPath + " cannot be read: " + std::strerror(errno);
        else if (std::string unsafe = NotOwnFolder(holder, m_folderPath); !unsafe.empty())
            why = std::move(unsafe);
        else if (++links > kMaxStoredLinks)
            why = "it leads through more than " + std::to_string(kMaxStoredLinks) + " links";
        else if (Follow(links) == ENOENT) {
            Clear();
            return ENOENT;
        }
        if (!why.empty() || !m_refusal.empty())
            return Refuse(shown, first, why.empty() ? m_refusal : why);
        m_linked = true;
    }
    struct stat target {};
    if (m_linked && ::fstatat(m_folder, m_name.c_str(), &target, AT_SYMLINK_NOFOLLOW) == 0) {
        if (kind == StoredKind::File && !S_ISREG(target.st_mode))
            return Refuse(shown, first, "it leads to " + Path() + ", which is no plain file");
        if (kind == StoredKind::Folder && !S_ISDIR(target.st_mode))
            return Refuse(shown, first, "it leads to " + Path() + ", which is no folder");
        if (!IsMine(target))
            return Refuse(shown, first, "it leads to " + Path() + ", which belongs to another user");
        if (kind == StoredKind::Folder && OthersMayWrite(target))
            return Refuse(shown, first, "it leads to " + Path() + ", which may be changed by other users");
    }
    return 0;
}

// Follows the link `m_name` of `m_folder` (the user's own link in the user's own folder):
// the folder that holds what it leads to becomes `m_folder`, with the name there. 0, ENOENT
// for a folder on the way that is not there, or -1 with the reason in `m_refusal`.
int CStoredEntry::Follow(int& links)
{
    std::string rest;
    if (!LinkText(m_folder, m_name, rest)) {
        m_refusal = "it cannot be read";
        return -1;
    }
    while (rest.size() > 1 && rest.back() == '/')
        rest.pop_back();
    const std::size_t slash = rest.rfind('/');
    const std::string name = slash == std::string::npos ? rest : rest.substr(slash + 1);
    if (!IsEntryName(name)) {
        m_refusal = "it leads to no name of a file";
        return -1;
    }
    rest.resize(slash == std::string::npos ? 0 : slash + 1);

    std::string shown = m_folderPath;
    int at = ::openat(m_folder, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    const auto fromRoot = [&] {
        Close(at);
        at = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
        shown = "/";
    };
    const auto refuse = [&](std::string why) {
        Close(at);
        m_refusal = std::move(why);
        return -1;
    };
    if (!rest.empty() && rest[0] == '/')
        fromRoot();
    for (std::size_t pos = 0; at >= 0;) {
        while (pos < rest.size() && rest[pos] == '/')
            ++pos;
        if (pos == rest.size())
            break;
        const std::size_t end = std::min(rest.find('/', pos), rest.size());
        const std::string part = rest.substr(pos, end - pos);
        pos = end;
        struct stat here {};
        if (::fstat(at, &here) != 0)
            return refuse(shown + " cannot be read: " + std::strerror(errno));
        if (std::string unsafe = UnsafeOnTheWay(here, shown); !unsafe.empty())
            return refuse(unsafe);
        if (part == ".")
            continue;
        struct stat seen {};
        if (part != ".." && ::fstatat(at, part.c_str(), &seen, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(seen.st_mode)) {
            std::string text;
            if (seen.st_uid != 0 && !IsMine(seen))
                return refuse("its way goes through " + Joined(shown, part) + ", a link of another user's");
            if (++links > kMaxStoredLinks)
                return refuse("it leads through more than " + std::to_string(kMaxStoredLinks) + " links");
            if (!LinkText(at, part, text))
                return refuse(Joined(shown, part) + " cannot be read");
            // The rest of the way starts with that link's text, from "/" or from here.
            rest = text + "/" + rest.substr(pos);
            pos = 0;
            if (rest[0] == '/')
                fromRoot();
            continue;
        }
        const int next = ::openat(at, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            const int error = errno;
            Close(at);
            if (error == ENOENT)
                return ENOENT;
            m_refusal = "its way goes through " + Joined(shown, part) + ", which is no folder it may open";
            return -1;
        }
        Close(at);
        at = next;
        shown = part == ".." ? ParentText(shown) : Joined(shown, part);
    }
    if (at < 0)
        return refuse("/ cannot be opened");
    struct stat holder {};
    if (::fstat(at, &holder) != 0)
        return refuse(shown + " cannot be read: " + std::strerror(errno));
    if (std::string unsafe = NotOwnFolder(holder, shown); !unsafe.empty())
        return refuse(unsafe);
    const int folder = ::openat(at, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return refuse(shown + " cannot be opened: " + std::strerror(errno));
    Close(at);
    Close(m_folder);
    m_folder = folder;
    m_name = name;
    m_folderPath = shown;
    return 0;
}

int OpenStoredFolder(const std::string& path, int flags)
{
    CStoredEntry entry;
    if (const int err = entry.Reach(path, StoredKind::Folder)) {
        errno = err;
        return -1;
    }
    return ::openat(entry.Folder(), entry.Name().c_str(), flags | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

}  // namespace win32
