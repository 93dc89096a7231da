#include "download/StagedInstall.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <optional>
#include <random>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "download/ContainedFolder.h"
#include "download/Descriptor.h"
#include "platform/skarn/Logger.h"
#include "platform/win32/CodePage.h"

namespace {

constexpr const char* kLockName = "lock";
constexpr const char* kRecordName = "moving";
constexpr const char* kPlacedName = "placed";
constexpr const char* kDoneName = "done";
constexpr const char* kFilesName = "files";
constexpr const char* kOldName = "old";
constexpr const char* kUnfinishedName = "unfinished";
constexpr const char* kAsidePrefix = ".install.damaged-";

// What is read of an installs' folder for the files its records name, which may be another
// user's made to be endless: the staging folders looked into, and the bytes of the records
// read in all (so also the names kept, one line each).
constexpr std::size_t kMaxStagingFolders = 1000;
constexpr std::size_t kMaxRecordBytes = 8u << 20;

constexpr int kOpenFolder = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

Skarn::Logger& Logs() { return Skarn::Logger::Instance(); }
// A path (UTF-8, as on disk) as the log takes its text.
std::string Shown(const std::string& path) { return win32::Utf8ToGbk(path); }

// A rename that never replaces what stands at the target (EEXIST then).
int RenameNoReplace(int fromFd, const char* from, int toFd, const char* to)
{
    if (::renameat2(fromFd, from, toFd, to, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL)
        return -1;
    // A file system without it: the target is looked at first, under the installs' lock.
    struct stat info {};
    if (::fstatat(toFd, to, &info, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return -1;
    }
    return ::renameat(fromFd, from, toFd, to);
}

// ".install" in the program folder held by `programFd`, opened without following a link:
// its descriptor when it is a folder of this user's that nobody else can write; -1 with
// `problem` telling what it is instead (or errno alone, ENOENT when there is none). When it
// is a folder, but another user's or one others may write, `refused` gets it, to be read.
int OpenInstallsAt(int programFd, std::string* problem, CFd* refused = nullptr)
{
    const int fd = ::openat(programFd, kInstallFolderName, kOpenFolder);
    if (fd < 0) {
        const int error = errno;
        struct stat seen {};
        if (::fstatat(programFd, kInstallFolderName, &seen, AT_SYMLINK_NOFOLLOW) == 0)
            *problem = S_ISLNK(seen.st_mode) ? "is a symbolic link"
                       : !S_ISDIR(seen.st_mode) ? "is not a folder"
                                                : "";
        errno = error;
        return -1;
    }
    struct stat info {};
    char text[96] = "";
    if (::fstat(fd, &info) != 0)
        std::snprintf(text, sizeof text, "cannot be looked at (%s)", std::strerror(errno));
    else if (info.st_uid != ::geteuid())
        std::snprintf(text, sizeof text, "belongs to another user (%u)", static_cast<unsigned>(info.st_uid));
    else if ((info.st_mode & 022) != 0)
        std::snprintf(text, sizeof text, "may be written by other users (mode %03o)",
                      static_cast<unsigned>(info.st_mode & 07777));
    if (text[0] == 0)
        return fd;
    if (refused != nullptr)
        *refused = CFd(fd);
    else
        ::close(fd);
    *problem = text;
    errno = EEXIST;
    return -1;
}

// Renames what stands at ".install" aside, to a name of its own beside it that nothing has:
// that name, or "" (errno set) when it cannot be. Nothing is removed or entered.
std::string SetAsideAt(int programFd)
{
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm parts {};
    ::localtime_r(&now, &parts);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &parts);
    for (int attempt = 1; attempt <= 100; ++attempt) {
        std::string name = kAsidePrefix + std::string(stamp);
        if (attempt > 1)
            name += "-" + std::to_string(attempt);
        if (RenameNoReplace(programFd, kInstallFolderName, programFd, name.c_str()) == 0)
            return name;
        if (errno != EEXIST && errno != ENOTEMPTY)
            return "";
    }
    return "";
}

// Gives the folder set aside as `aside` its name back: the installs' folder made in its
// place (held by `installsFd`; -1 when none was made) goes first, when its lock is all it
// holds. True when the folder has its name again; logged either way.
bool PutBackAside(int programFd, int installsFd, const std::string& aside, const std::string& programFolder)
{
    struct stat made {}, standing {};
    if (installsFd >= 0 && ::fstat(installsFd, &made) == 0 &&
        ::fstatat(programFd, kInstallFolderName, &standing, AT_SYMLINK_NOFOLLOW) == 0 &&
        made.st_dev == standing.st_dev && made.st_ino == standing.st_ino) {
        ::unlinkat(installsFd, kLockName, 0);
        ::unlinkat(programFd, kInstallFolderName, AT_REMOVEDIR);
    }
    if (RenameNoReplace(programFd, aside.c_str(), programFd, kInstallFolderName) == 0) {
        Logs().LogFormat("install: what %s/%s names as not installed could not be carried over; it is %s again",
                         Shown(programFolder).c_str(), Shown(aside).c_str(), kInstallFolderName);
        return true;
    }
    Logs().LogFormat("install: what %s/%s names as not installed could not be carried over, nor can it be named %s "
                     "again (%s)",
                     Shown(programFolder).c_str(), Shown(aside).c_str(), kInstallFolderName, std::strerror(errno));
    return false;
}

// The installs' lock, held while the object lives: moves and recoveries take turns. (Where
// the file system has no locks, nothing can be held; and no recovery ever finds a staging
// folder free there either.) Without `wait`, a lock another holds is not taken (Held is
// false, Error EWOULDBLOCK).
class CInstallsLock {
public:
    explicit CInstallsLock(int installsFd, bool wait = true)
        : m_fd(::openat(installsFd, kLockName, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644))
    {
        if (!m_fd.IsOpen()) {
            m_error = errno;
            return;
        }
        int locked;
        while ((locked = ::flock(m_fd.Get(), wait ? LOCK_EX : LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
        }
        if (locked != 0 && errno == EWOULDBLOCK) {
            m_error = errno;
            m_fd = CFd();
        }
    }

    bool Held() const { return m_fd.IsOpen(); }
    int Error() const { return m_error; }

private:
    CFd m_fd;
    int m_error = 0;
};

// Appends the plain file `name` of the folder to `text`: never through a link, nor from a
// pipe or a device that could hold the reading. At most `limit` bytes are read; `cut` is
// set when there was more.
bool ReadFileAt(int folderFd, const char* name, std::string& text, std::size_t limit = SIZE_MAX,
                bool* cut = nullptr)
{
    if (cut != nullptr)
        *cut = false;
    const CFd fd(::openat(folderFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (!fd.IsOpen() || ::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    char buffer[4096];
    for (ssize_t n; limit > 0 && (n = ::read(fd.Get(), buffer, std::min(sizeof buffer, limit))) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        text.append(buffer, static_cast<std::size_t>(n));
        limit -= static_cast<std::size_t>(n);
    }
    if (limit == 0 && cut != nullptr) {
        char more;
        *cut = ::read(fd.Get(), &more, 1) > 0;
    }
    return true;
}

// Writes `text` whole to a new file beside `name` in the folder, flushed, and renames it
// over `name`: 0, or the error number.
int WriteFileAt(int folderFd, const char* name, const std::string& text)
{
    const std::string temp = std::string(name) + ".new";
    CFd fd(::openat(folderFd, temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!fd.IsOpen())
        return errno;
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(fd.Get(), text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : ENOSPC;
            ::unlinkat(folderFd, temp.c_str(), 0);
            return error;
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd.Get()) != 0 || ::close(fd.Release()) != 0 ||
        ::renameat(folderFd, temp.c_str(), folderFd, name) != 0) {
        const int error = errno;
        ::unlinkat(folderFd, temp.c_str(), 0);
        return error;
    }
    ::fsync(folderFd);
    return 0;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// Whether a line of a record names a place in the program folder: a plain relative path (no
// "..", nor absolute, nor a control byte), as a move writes it.
bool IsPlainPath(const std::string& line)
{
    return CheckEntryName(line, true) == line;
}

// Which file a move places: what no other file has at once, nor one made later in its inode.
struct PlacedFile {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t seconds = 0;
    std::int64_t nanoseconds = 0;

    static PlacedFile Of(const struct stat& info)
    {
        return {info.st_dev, info.st_ino, info.st_size, info.st_mtim.tv_sec, info.st_mtim.tv_nsec};
    }
    bool operator==(const PlacedFile&) const = default;
    std::string Line() const
    {
        char text[128];
        std::snprintf(text, sizeof text, "%" PRIu64 " %" PRIu64 " %" PRId64 " %" PRId64 ".%09" PRId64, device, inode,
                      size, seconds, nanoseconds);
        return text;
    }
    static std::optional<PlacedFile> Parse(const std::string& line)
    {
        PlacedFile file;
        int end = 0;
        if (std::sscanf(line.c_str(), "%" SCNu64 " %" SCNu64 " %" SCNd64 " %" SCNd64 ".%" SCNd64 "%n", &file.device,
                        &file.inode, &file.size, &file.seconds, &file.nanoseconds, &end) != 5 ||
            static_cast<std::size_t>(end) != line.size())
            return std::nullopt;
        return file;
    }
};

// A move's record: its lines and, for each, the file it places there when that is known.
struct MoveRecord {
    std::vector<std::string> paths;
    std::vector<std::optional<PlacedFile>> placed;

    bool Names(const std::set<std::string>& files) const
    {
        return std::any_of(paths.begin(), paths.end(), [&](const std::string& path) { return files.count(path) != 0; });
    }
};

// The record of the staging folder held by `stagingFd`; no lines when there is none. A
// record without its "placed" lines (an older lobby's), or with lines that do not match,
// knows no file as its own. A line that names no place (not a plain relative path, nor one
// with "/" after it for a folder) is read as an empty one, which nothing acts upon.
MoveRecord ReadMoveRecord(int stagingFd)
{
    MoveRecord record;
    std::string text;
    if (!ReadFileAt(stagingFd, kRecordName, text))
        return record;
    record.paths = Lines(text);
    std::size_t passed = 0;
    for (std::string& path : record.paths)
        if (!IsPlainPath(!path.empty() && path.back() == '/' ? path.substr(0, path.size() - 1) : path)) {
            path.clear();
            ++passed;
        }
    if (passed != 0)
        Logs().LogFormat("install: %zu lines of a record name no place in the program folder; they are passed over",
                         passed);
    record.placed.resize(record.paths.size());
    std::string placedText;
    if (ReadFileAt(stagingFd, kPlacedName, placedText)) {
        const std::vector<std::string> placed = Lines(placedText);
        if (placed.size() == record.paths.size())
            for (std::size_t i = 0; i < placed.size(); ++i)
                record.placed[i] = PlacedFile::Parse(placed[i]);
        else
            Logs().LogFormat("install: the record of %zu lines has %zu identities; none is used", record.paths.size(),
                             placed.size());
    }
    return record;
}

// A staging folder in the installs' folder, with its folders "files" and "old".
struct Staging {
    std::string name;
    CFd fd;
    CFd files;
    CFd old;

    bool Open(int installsFd, const std::string& folderName)
    {
        name = folderName;
        fd = CFd(::openat(installsFd, name.c_str(), kOpenFolder));
        if (!fd.IsOpen())
            return false;
        files = CFd(::openat(fd.Get(), kFilesName, kOpenFolder));
        old = CFd(::openat(fd.Get(), kOldName, kOpenFolder));
        return true;
    }
};

// Puts the first `count` lines of a move's record back as they were, from the last: a file
// its move placed (known by its identity, and no longer in the staging folder) goes back
// there, and the file that stood at its place returns where the place is free; a folder the
// move made ("name/") goes once empty. Works from what lies on the disk, so it serves a move
// that failed here and one cut off with its process, and a putting back cut off with its
// process is finished by the next (a file put back is in the staging folder again). A file
// at a place that is not the move's own, or cannot be proven to be, is left alone. False
// when an older file could not be put back: it waits in "old" still, and the staging folder
// with its record must stay for a later recovery.
bool RollBack(CContainedFolder& target, const Staging& staging, const MoveRecord& record, std::size_t count)
{
    const std::string program = target.Root();
    CContainedFolder staged(staging.files.Get(), program);
    bool whole = true;
    for (std::size_t i = count; i-- > 0;) {
        const std::string& path = record.paths[i];
        if (path.empty())
            continue;
        std::string leaf;
        if (path.back() == '/') {
            const CFd parent(target.OpenParentFolder(path.substr(0, path.size() - 1), &leaf, false));
            if (parent.IsOpen())
                ::unlinkat(parent.Get(), leaf.c_str(), AT_REMOVEDIR);
            continue;
        }
        const std::string old = std::to_string(i);
        struct stat info {};
        const bool hasOld = ::fstatat(staging.old.Get(), old.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
        const CFd parent(target.OpenParentFolder(path, &leaf, false));
        if (!parent.IsOpen()) {
            if (hasOld) {
                Logs().LogFormat("install: %s/%s could not be put back: its folder is gone", Shown(program).c_str(),
                                 Shown(path).c_str());
                whole = false;
            }
            continue;
        }
        std::string stagedLeaf;
        const CFd stagedParent(staged.OpenParentFolder(path, &stagedLeaf, false));
        const bool inStaging = stagedParent.IsOpen() &&
                               ::fstatat(stagedParent.Get(), stagedLeaf.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
        bool standing = ::fstatat(parent.Get(), leaf.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
        if (standing && !inStaging && record.placed[i] && PlacedFile::Of(info) == *record.placed[i]) {
            // The move's own file: back into the staging folder (or gone, where it cannot).
            if (stagedParent.IsOpen() &&
                RenameNoReplace(parent.Get(), leaf.c_str(), stagedParent.Get(), stagedLeaf.c_str()) == 0)
                standing = false;
            else
                standing = ::unlinkat(parent.Get(), leaf.c_str(), 0) != 0 && errno != ENOENT;
        }
        if (!hasOld)
            continue;
        if (standing) {
            Logs().LogFormat("install: %s/%s is left as it is: the file there is not this move's own%s; "
                             "the older file waits",
                             Shown(program).c_str(), Shown(path).c_str(),
                             record.placed[i] ? "" : " (an older record, which cannot prove it)");
            whole = false;
        } else if (RenameNoReplace(staging.old.Get(), old.c_str(), parent.Get(), leaf.c_str()) != 0) {
            Logs().LogFormat("install: %s/%s could not be put back: %s", Shown(program).c_str(), Shown(path).c_str(),
                             std::strerror(errno));
            whole = false;
        }
    }
    return whole;
}

// Removes a staging folder whose move is over: its record first, so that what a removal cut
// off leaves is no longer acted upon.
void RemoveStaging(int installsFd, const Staging& staging)
{
    if ((::unlinkat(staging.fd.Get(), kRecordName, 0) == 0 || errno == ENOENT) &&
        (::unlinkat(staging.fd.Get(), kPlacedName, 0) == 0 || errno == ENOENT))
        RemoveTreeAt(installsFd, staging.name);
}

// Whether the staging folder holds the older file of its record's `line`-th line.
bool HasOlderFile(const Staging& staging, std::size_t line)
{
    struct stat info {};
    return ::fstatat(staging.old.Get(), std::to_string(line).c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

// What stands at a relative path of the program folder, looked at without following a link.
enum class Place {
    Taken,       // a file or a folder
    Free,        // nothing, in a folder that is there
    FolderGone,  // a folder on the way is missing, or a file stands for it
    Unknown,     // a link on the way, a folder that cannot be read
};

Place PlaceOf(const CContainedFolder& target, const std::string& path)
{
    CContainedFolder probe(target.Descriptor(), target.Root());
    std::string leaf;
    const CFd parent(probe.OpenParentFolder(path, &leaf, false));
    if (!parent.IsOpen())
        return probe.LastError() == ENOENT || probe.LastError() == ENOTDIR ? Place::FolderGone : Place::Unknown;
    struct stat info {};
    if (::fstatat(parent.Get(), leaf.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0)
        return Place::Taken;
    return errno == ENOENT ? Place::Free : Place::Unknown;
}

// The plain relative paths among the lines of `text` (a record, or the names carried over);
// other lines (a folder's "name/", or a name that would leave the program folder) are not
// taken.
std::set<std::string> PlainPaths(const std::string& text)
{
    std::set<std::string> paths;
    for (const std::string& line : Lines(text))
        if (IsPlainPath(line))
            paths.insert(line);
    return paths;
}

// The staging folders of the installs' folder (the names of its folders), besides the lock
// and the names carried over; at most `limit` names are read.
std::vector<std::string> StagingNames(int installsFd, std::size_t limit = SIZE_MAX)
{
    std::vector<std::string> names = FolderNames(installsFd, limit);
    std::erase(names, kLockName);
    std::erase(names, kUnfinishedName);
    return names;
}

// The files of the program folder that the installs' folder held by `installsFd` names as
// unfinished: those of the record of each of its staging folders whose move has not ended,
// and those carried over from a folder set aside ("unfinished"). Only read, never through a
// link, and bounded (logged when more stands there): the folder may be another user's. Only
// plain relative paths are taken. `where` names the folder in the log.
std::set<std::string> UnfinishedFiles(int installsFd, const std::string& where)
{
    std::set<std::string> files;
    std::size_t budget = kMaxRecordBytes;
    bool cut = false;
    auto take = [&](int folderFd, const char* name) {
        std::string text;
        bool more = false;
        if (!ReadFileAt(folderFd, name, text, budget, &more))
            return;
        budget -= text.size();
        cut = cut || more;
        files.merge(PlainPaths(text));
    };
    take(installsFd, kUnfinishedName);
    std::vector<std::string> names = StagingNames(installsFd, kMaxStagingFolders + 1);
    if (names.size() > kMaxStagingFolders) {
        names.resize(kMaxStagingFolders);
        cut = true;
    }
    std::size_t closed = 0;
    for (const std::string& name : names) {
        const CFd staging(::openat(installsFd, name.c_str(), kOpenFolder));
        if (staging.IsOpen())
            take(staging.Get(), kRecordName);
        else if (errno == EACCES)
            ++closed;
    }
    if (closed != 0)
        Logs().LogFormat("install: %zu staging folders in %s cannot be read; what their records name is not known",
                         closed, Shown(where).c_str());
    if (cut)
        Logs().LogFormat("install: %s holds more records than are read (%zu folders, %zu bytes); the rest is not "
                         "looked at",
                         Shown(where).c_str(), kMaxStagingFolders, kMaxRecordBytes);
    return files;
}

// Writes the names carried over, in the installs' folder held by `installsFd` (removed when
// there is none): 0, or the error number.
int WriteUnfinished(int installsFd, const std::set<std::string>& files)
{
    if (files.empty())
        return ::unlinkat(installsFd, kUnfinishedName, 0) == 0 || errno == ENOENT ? 0 : errno;
    std::string text;
    for (const std::string& file : files)
        text += file + "\n";
    return WriteFileAt(installsFd, kUnfinishedName, text);
}

// After a move that placed `writes` in the program folder: the names carried over that name
// one of these files, or no file any more, are settled and dropped.
void SettleCarried(const CContainedFolder& target, int installsFd, const std::set<std::string>& writes)
{
    std::string text;
    if (!ReadFileAt(installsFd, kUnfinishedName, text, kMaxRecordBytes))
        return;
    const std::set<std::string> carried = PlainPaths(text);
    std::set<std::string> waiting;
    for (const std::string& path : carried) {
        if (writes.count(path) != 0)
            continue;
        const Place place = PlaceOf(target, path);
        if (place == Place::Taken || place == Place::Unknown)
            waiting.insert(path);
    }
    if (waiting.size() == carried.size())
        return;
    Logs().LogFormat("install: %zu of the files a folder set aside named as not installed are settled (placed by "
                     "this install, or gone); %zu still count as not installed",
                     carried.size() - waiting.size(), waiting.size());
    if (const int error = WriteUnfinished(installsFd, waiting))
        Logs().LogFormat("install: %s/%s could not be written (%s)", Shown(target.Root()).c_str(), kInstallFolderName,
                         std::strerror(error));
}

// A staging folder whose install is over, held with its lock, and its record.
struct DeadInstall {
    Staging staging;
    MoveRecord record;
    std::int64_t recorded = 0;  // when its record was written (ns), 0 without one
};

// With the installs' lock held: every staging folder whose lock can be taken was left by a
// process that ended. Its move, when one was under way, is put back, the newest move first
// (as a later move may have put aside what an earlier one placed); then it goes. A move that
// could not be put back whole keeps its staging folder, with the older files, for a later
// recovery: those are handed back, still locked. `liveRecords` gets the records of live
// installs (a failed move whose process still holds it).
std::vector<DeadInstall> RecoverLocked(CContainedFolder& target, int installsFd,
                                       std::vector<MoveRecord>* liveRecords = nullptr)
{
    std::vector<DeadInstall> dead;
    for (const std::string& name : StagingNames(installsFd)) {
        DeadInstall install;
        if (!install.staging.Open(installsFd, name))
            continue;
        if (::flock(install.staging.fd.Get(), LOCK_EX | LOCK_NB) != 0) {
            if (liveRecords != nullptr)
                liveRecords->push_back(ReadMoveRecord(install.staging.fd.Get()));
            continue;
        }
        install.record = ReadMoveRecord(install.staging.fd.Get());
        struct stat info {};
        if (::fstatat(install.staging.fd.Get(), kRecordName, &info, AT_SYMLINK_NOFOLLOW) == 0)
            install.recorded = info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec;
        dead.push_back(std::move(install));
    }
    std::sort(dead.begin(), dead.end(), [](const DeadInstall& a, const DeadInstall& b) {
        return a.recorded != b.recorded ? a.recorded > b.recorded : a.staging.name > b.staging.name;
    });
    std::vector<DeadInstall> kept;
    for (DeadInstall& install : dead) {
        bool whole = true;
        if (install.recorded != 0) {
            whole = RollBack(target, install.staging, install.record, install.record.paths.size());
            Logs().LogFormat("install: an install cut off while moving %zu files into %s %s",
                             install.record.paths.size(), Shown(target.Root()).c_str(),
                             whole ? "was put back" : "could not be put back whole; a later recovery tries again");
        }
        if (whole)
            RemoveStaging(installsFd, install.staging);
        else
            kept.push_back(std::move(install));
    }
    return kept;
}

// The folder held by `program` opened as the installs' own, for a look: -1 (logged, when
// something else stands there) when it cannot be. With `refused`, a folder that is not the
// installs' own (another user's, one others may write) is handed there, to be read.
int OpenInstallsToLook(int programFd, const std::string& programFolder, CFd* refused = nullptr)
{
    std::string problem;
    const int fd = OpenInstallsAt(programFd, &problem, refused);
    if (fd < 0 && !problem.empty())
        Logs().LogFormat("install: %s/%s %s: not used (the next install renames it aside)%s",
                         Shown(programFolder).c_str(),
                         kInstallFolderName, problem.c_str(),
                         refused != nullptr && refused->IsOpen() ? "; the files its records name are not installed"
                                                                 : "");
    return fd;
}

// Lists the files and folders below the folder held by `fd` (relative paths after
// `prefix`), without following links. False when a name cannot be looked at or a folder
// opened.
bool ListStaged(int fd, const std::string& prefix, std::vector<std::string>& folders,
                std::vector<std::string>& files)
{
    bool ok = true;
    for (const std::string& name : FolderNames(fd)) {
        const std::string relative = prefix + name;
        struct stat info {};
        if (::fstatat(fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            return false;
        if (S_ISREG(info.st_mode)) {
            files.push_back(relative);
        } else if (S_ISDIR(info.st_mode)) {
            folders.push_back(relative);
            const CFd child(::openat(fd, name.c_str(), kOpenFolder));
            ok = ok && child.IsOpen() && ListStaged(child.Get(), relative + "/", folders, files);
        }
    }
    return ok;
}

// Whether the descriptors `a` and `b` hold one folder.
bool IsSameFolder(int a, int b)
{
    struct stat first {};
    struct stat second {};
    return ::fstat(a, &first) == 0 && ::fstat(b, &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

// Whether `name` in the folder held by `parentFd` is, itself (not through a link), what
// `heldFd` holds.
bool IsEntryOf(int parentFd, const char* name, int heldFd)
{
    struct stat named {};
    struct stat held {};
    return ::fstatat(parentFd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(heldFd, &held) == 0 &&
           named.st_dev == held.st_dev && named.st_ino == held.st_ino;
}

}  // namespace

CStagedInstall::CStagedInstall(const std::string& programFolder)
    : m_programFolder(programFolder),
      m_program(std::make_unique<CContainedFolder>(programFolder)),
      m_files(std::make_unique<CContainedFolder>(-1, ""))
{
    CContainedFolder& target = *m_program;
    if (!target.IsOpen()) {
        m_error = target.LastError();
        return;
    }
    // Made when missing; whatever else stands at its name is renamed aside once. The files
    // that the records of a folder set aside name stay unfinished: they are carried over.
    CFd installs;
    std::set<std::string> carried;
    std::string aside;
    for (int attempt = 0; attempt < 2 && !installs.IsOpen(); ++attempt) {
        if (::mkdirat(target.Descriptor(), kInstallFolderName, 0755) != 0 && errno != EEXIST) {
            m_error = errno;
            break;
        }
        std::string problem;
        CFd refused;
        installs = CFd(OpenInstallsAt(target.Descriptor(), &problem, &refused));
        if (installs.IsOpen())
            break;
        m_error = errno;
        if (problem.empty() || !m_setAside.empty())
            break;
        m_problem = problem;
        if (refused.IsOpen())
            carried = UnfinishedFiles(refused.Get(), programFolder + "/" + kInstallFolderName);
        aside = SetAsideAt(target.Descriptor());
        if (aside.empty()) {
            m_error = errno;
            Logs().LogFormat("install: %s/%s %s and cannot be renamed aside (%s): no install", Shown(programFolder).c_str(),
                             kInstallFolderName, problem.c_str(), std::strerror(m_error));
            return;
        }
        m_setAside = programFolder + "/" + aside;
        Logs().LogFormat("install: %s/%s %s: renamed to %s, nothing in it touched%s", Shown(programFolder).c_str(),
                         kInstallFolderName, problem.c_str(), Shown(aside).c_str(),
                         carried.empty() ? "" : "; the files its records name stay not installed");
    }
    // What the records of a folder set aside name is never forgotten: when it cannot be
    // carried over, the folder takes its name back (and this install fails).
    auto putBack = [&] {
        if (!carried.empty() && PutBackAside(target.Descriptor(), installs.Get(), aside, programFolder)) {
            m_problem.clear();
            m_setAside.clear();
        }
    };
    if (!installs.IsOpen()) {
        putBack();
        return;
    }
    CInstallsLock lock(installs.Get());
    if (!lock.Held()) {
        m_error = lock.Error();
        putBack();
        return;
    }
    if (!carried.empty() && (m_error = WriteUnfinished(installs.Get(), carried)) != 0) {
        putBack();
        return;
    }
    RecoverLocked(target, installs.Get());
    // A new staging folder, made and locked under the installs' lock, so no recovery sees it
    // before its own lock is taken. Others may read its record: in a program folder that
    // users share, it tells their lobbies which game is not installed whole.
    std::mt19937 random(std::random_device{}());
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string name;
    for (int attempt = 0; attempt < 100; ++attempt) {
        name.clear();
        for (int i = 0; i < 6; ++i)
            name += kLetters[random() % (sizeof kLetters - 1)];
        if (::mkdirat(installs.Get(), name.c_str(), 0755) == 0 || errno != EEXIST)
            break;
    }
    Staging staging;
    const bool made = staging.Open(installs.Get(), name) && ::flock(staging.fd.Get(), LOCK_EX | LOCK_NB) == 0 &&
                      ::mkdirat(staging.fd.Get(), kFilesName, 0755) == 0 &&
                      ::mkdirat(staging.fd.Get(), kOldName, 0700) == 0;
    // "files" is held from its making: the unpacking reaches it only through this.
    const CFd files(made ? ::openat(staging.fd.Get(), kFilesName, kOpenFolder) : -1);
    if (!files.IsOpen()) {
        m_error = errno;
        if (staging.fd.IsOpen())
            RemoveTreeAt(installs.Get(), name);
        return;
    }
    m_installsFd = installs.Release();
    m_stagingFd = staging.fd.Release();
    m_stagingName = name;
    m_files = std::make_unique<CContainedFolder>(
        files.Get(), programFolder + "/" + kInstallFolderName + "/" + name + "/" + kFilesName);
}

CStagedInstall::~CStagedInstall()
{
    if (m_stagingFd >= 0) {
        if (!m_leftForRecovery)
            RemoveTreeAt(m_installsFd, m_stagingName);
        ::close(m_stagingFd);
    }
    if (m_installsFd >= 0)
        ::close(m_installsFd);
}

bool CStagedInstall::Commit()
{
    if (!IsOpen())
        return false;
    CInstallsLock lock(m_installsFd);
    if (!lock.Held()) {
        m_error = lock.Error();
        return false;
    }
    Staging staging;
    if (!staging.Open(m_installsFd, m_stagingName) || !staging.files.IsOpen() || !staging.old.IsOpen()) {
        m_error = errno != 0 ? errno : ENOENT;
        return false;
    }
    // Where a recovery and the installed-game check look for this move's record: ".install"
    // of the program folder, the staging folder of its name there and "files" in it must be
    // the folders held since they were made, which the unpacking filled.
    if (!IsEntryOf(m_program->Descriptor(), kInstallFolderName, m_installsFd) ||
        !IsSameFolder(staging.fd.Get(), m_stagingFd) || !IsSameFolder(staging.files.Get(), m_files->Descriptor())) {
        Logs().LogFormat("install: %s/%s was renamed or replaced while the install ran; nothing is moved",
                         Shown(m_programFolder).c_str(), kInstallFolderName);
        m_displaced = true;
        m_error = ESTALE;
        return false;
    }
    std::vector<std::string> folders, files;
    if (!ListStaged(staging.files.Get(), "", folders, files)) {
        m_error = errno != 0 ? errno : EIO;
        return false;
    }
    for (const std::vector<std::string>* list : {&folders, &files})
        for (const std::string& relative : *list) {
            const bool own = relative.substr(0, relative.find('/')) == kInstallFolderName;
            // A line of the record holds one name: no line end (nor any control byte).
            const bool control = std::any_of(relative.begin(), relative.end(),
                                             [](char c) { return static_cast<unsigned char>(c) < 0x20; });
            if (own || control) {
                Logs().LogFormat("install: entry \"%s\" refused: %s", Shown(relative).c_str(),
                                 own ? "the installs' own folder" : "a control byte");
                m_refused = true;
                return false;
            }
        }
    // In the order of their names, the same at every install: a folder before what it holds.
    std::sort(folders.begin(), folders.end());
    std::sort(files.begin(), files.end());
    const std::set<std::string> writes(files.begin(), files.end());

    // What dead installs left is settled first: a move of theirs that names these files is
    // put back, so that no later recovery takes what this one places for theirs. A live
    // install's unfinished move (one that failed and waits for its process to end) is not.
    CContainedFolder& target = *m_program;
    std::vector<MoveRecord> live;
    std::vector<DeadInstall> waiting = RecoverLocked(target, m_installsFd, &live);
    for (const MoveRecord& record : live)
        if (record.Names(writes)) {
            Logs().LogFormat("install: another install that failed still holds files of this one in %s; not moved",
                             Shown(m_programFolder).c_str());
            m_error = EBUSY;
            return false;
        }
    std::erase_if(waiting, [&](const DeadInstall& install) { return !install.record.Names(writes); });
    // An older file such a move keeps, whose folder was removed since (by the user), can no
    // longer go back: once this move has placed its files, the game is whole without it.
    std::vector<std::vector<bool>> folderGone;
    for (const DeadInstall& install : waiting) {
        std::vector<bool>& gone = folderGone.emplace_back(install.record.paths.size());
        for (std::size_t i = 0; i < gone.size(); ++i)
            gone[i] = HasOlderFile(install.staging, i) && PlaceOf(target, install.record.paths[i]) == Place::FolderGone;
    }

    // The record first, so that a move cut off with its process is put back by the next
    // recovery: the folders the move makes ("name/"), then the files; and beside it which
    // file the move places at each line.
    std::vector<std::string> record;
    for (const std::string& folder : folders) {
        struct stat info {};
        if (::fstatat(target.Descriptor(), folder.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            record.push_back(folder + "/");
    }
    record.insert(record.end(), files.begin(), files.end());
    std::string text, placed;
    CContainedFolder& staged = *m_files;
    for (const std::string& line : record) {
        text += line + "\n";
        struct stat info {};
        if (line.back() == '/') {
            placed += "-\n";
        } else if (::fstatat(staging.files.Get(), line.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
            placed += PlacedFile::Of(info).Line() + "\n";
        } else {
            m_error = errno;
            return false;
        }
    }
    if ((m_error = WriteFileAt(m_stagingFd, kPlacedName, placed)) != 0 ||
        (m_error = WriteFileAt(m_stagingFd, kRecordName, text)) != 0)
        return false;

    bool ok = true;
    std::size_t touched = 0;
    for (; ok && touched < record.size(); ++touched) {
        const std::string& path = record[touched];
        if (path.back() == '/') {
            ok = target.CreateFolders(path.substr(0, path.size() - 1));
            if (!ok)
                m_error = target.LastError() != 0 ? target.LastError() : ENOTDIR;
            continue;
        }
        std::string leaf, stagedLeaf;
        const CFd parent(target.OpenParentFolder(path, &leaf));
        const CFd from(staged.OpenParentFolder(path, &stagedLeaf, false));
        if (!parent.IsOpen() || !from.IsOpen()) {
            m_error = target.LastError() != 0 ? target.LastError() : ENOTDIR;
            ok = false;
            continue;
        }
        // What stands at the place waits in "old" until the install is whole.
        struct stat info {};
        const std::string old = std::to_string(touched);
        const bool standing = ::fstatat(parent.Get(), leaf.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
        if (standing && S_ISDIR(info.st_mode)) {
            m_error = EISDIR;
            ok = false;
        } else if ((standing && ::renameat(parent.Get(), leaf.c_str(), staging.old.Get(), old.c_str()) != 0) ||
                   ::renameat(from.Get(), stagedLeaf.c_str(), parent.Get(), leaf.c_str()) != 0) {
            m_error = errno;
            ok = false;
        }
    }
    // The end of the move: the record is renamed, which needs no room on the disk.
    if (ok && ::renameat(m_stagingFd, kRecordName, m_stagingFd, kDoneName) != 0) {
        m_error = errno;
        ok = false;
    }
    if (!ok) {
        Logs().LogFormat("install: moving into %s failed (%s); the folder is put back as it was",
                         Shown(m_programFolder).c_str(), std::strerror(m_error));
        MoveRecord own{record, {}};
        for (const std::string& line : placed.empty() ? std::vector<std::string>() : Lines(placed))
            own.placed.push_back(PlacedFile::Parse(line));
        if (RollBack(target, staging, own, touched))
            ::unlinkat(m_stagingFd, kRecordName, 0);
        else
            m_leftForRecovery = true;
        return false;
    }
    // This move placed its own files: an older file a dead install kept for one of these
    // places is superseded, and so is one whose folder was gone before this move; that
    // install is over once nothing else of it waits.
    for (std::size_t n = 0; n < waiting.size(); ++n) {
        const DeadInstall& install = waiting[n];
        bool over = true;
        for (std::size_t i = 0; i < install.record.paths.size(); ++i) {
            if (!HasOlderFile(install.staging, i))
                continue;
            const std::string& path = install.record.paths[i];
            const bool superseded = writes.count(path) != 0;
            const bool settled = superseded || folderGone[n][i];
            if (settled && ::unlinkat(install.staging.old.Get(), std::to_string(i).c_str(), 0) == 0)
                Logs().LogFormat("install: the older %s/%s a cut-off install kept %s: dropped",
                                 Shown(m_programFolder).c_str(), Shown(path).c_str(),
                                 superseded ? "is superseded by this one"
                                            : "can no longer go back (its folder was removed), and this install "
                                              "placed the game without it");
            else
                over = false;
        }
        if (over)
            RemoveStaging(m_installsFd, install.staging);
    }
    SettleCarried(target, m_installsFd, writes);
    return true;
}

void RecoverInstalls(const std::string& programFolder)
{
    const CFd program(::open(programFolder.c_str(), kOpenFolder & ~O_NOFOLLOW));
    if (!program.IsOpen())
        return;
    const CFd installs(OpenInstallsToLook(program.Get(), programFolder));
    if (!installs.IsOpen())
        return;
    // Never waited for: the caller is the lobby's start. The install that holds the lock, or
    // the next, recovers what this one leaves.
    CInstallsLock lock(installs.Get(), false);
    if (!lock.Held())
        return;
    CContainedFolder target(program.Get(), programFolder);
    RecoverLocked(target, installs.Get());
}

bool IsUnfinishedInstall(const std::string& programFolder, const std::vector<std::string>& relatives)
{
    const CFd program(::open(programFolder.c_str(), kOpenFolder & ~O_NOFOLLOW));
    return program.IsOpen() && IsUnfinishedInstall(program.Get(), programFolder, relatives);
}

bool IsUnfinishedInstall(int programFd, const std::string& programFolder, const std::vector<std::string>& relatives)
{
    // A folder the lobby will not use still tells which games an install of its owner's (or
    // of this user's, before the folder was opened to others) left unfinished.
    CFd refused;
    CFd installs(OpenInstallsToLook(programFd, programFolder, &refused));
    if (!installs.IsOpen())
        installs = std::move(refused);
    if (!installs.IsOpen())
        return false;
    const std::set<std::string> files =
        UnfinishedFiles(installs.Get(), programFolder + "/" + kInstallFolderName);
    return std::any_of(relatives.begin(), relatives.end(),
                       [&](const std::string& relative) { return files.count(relative) != 0; });
}

std::string PlacedLine(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? PlacedFile::Of(info).Line() : "-";
}
