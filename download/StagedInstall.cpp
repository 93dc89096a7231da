#include "download/StagedInstall.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "download/ContainedFolder.h"
#include "platform/skarn/Logger.h"
#include "platform/win32/AtomicFile.h"
#include "platform/win32/Folders.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kLockName = "lock";
constexpr const char* kRecordName = "moving";
constexpr const char* kDoneName = "done";

// The installs' lock, held while the object lives: moves and recoveries take turns. (Where
// the file system has no locks, nothing can be held; and no recovery ever finds a staging
// folder free there either.) Without `wait`, a lock another holds is not taken (Held is
// false, Error EWOULDBLOCK).
class CInstallsLock {
public:
    explicit CInstallsLock(const std::string& installs, bool wait = true)
    {
        m_fd = ::open((installs + "/" + kLockName).c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (m_fd < 0) {
            m_error = errno;
            return;
        }
        int locked;
        while ((locked = ::flock(m_fd, wait ? LOCK_EX : LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
        }
        if (locked != 0 && errno == EWOULDBLOCK) {
            m_error = errno;
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~CInstallsLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    CInstallsLock(const CInstallsLock&) = delete;
    CInstallsLock& operator=(const CInstallsLock&) = delete;

    bool Held() const { return m_fd >= 0; }
    int Error() const { return m_error; }

private:
    int m_fd = -1;
    int m_error = 0;
};

bool Exists(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// The relative paths of a move's record, in its order.
std::vector<std::string> ReadRecord(const std::string& staging)
{
    std::string text;
    std::vector<std::string> paths;
    if (win32::ReadWholeFile(staging + "/" + kRecordName, text) != 0)
        return paths;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        paths.push_back(text.substr(start, end - start));
    return paths;
}

// Puts the first `count` lines of a move's record back as they were: a file moved in (no
// longer in the staging folder) goes back there and the file that stood at its place
// returns; a folder the move made ("name/") goes once empty. Works from what lies on the
// disk, so it serves a move that failed here and one cut off with its process, and a putting
// back cut off with its process is finished by the next (a file put back is in the staging
// folder again, so it is not taken for one moved in). False when a file that stood at its
// place could not be put back: it waits in "old" still, and the staging folder with its
// record must stay for a next recovery to finish.
bool RollBack(const std::string& program, const std::string& staging, const std::vector<std::string>& record,
              std::size_t count)
{
    bool whole = true;
    CContainedFolder target(program);
    for (std::size_t i = count; i-- > 0;) {
        const std::string& path = record[i];
        std::string leaf;
        if (!path.empty() && path.back() == '/') {
            const int parent = target.OpenParentFolder(path.substr(0, path.size() - 1), &leaf, false);
            if (parent >= 0) {
                ::unlinkat(parent, leaf.c_str(), AT_REMOVEDIR);
                ::close(parent);
            }
            continue;
        }
        const std::string old = staging + "/old/" + std::to_string(i);
        const int parent = target.OpenParentFolder(path, &leaf, false);
        if (parent < 0) {
            if (Exists(old)) {
                Skarn::Logger::Instance().LogFormat("install: %s/%s could not be put back: its folder is gone",
                                                    program.c_str(), path.c_str());
                whole = false;
            }
            continue;
        }
        const std::string staged = staging + "/files/" + path;
        if (!Exists(staged) && ::renameat(parent, leaf.c_str(), AT_FDCWD, staged.c_str()) != 0 && errno != ENOENT)
            ::unlinkat(parent, leaf.c_str(), 0);
        if (Exists(old) && ::renameat(AT_FDCWD, old.c_str(), parent, leaf.c_str()) != 0) {
            Skarn::Logger::Instance().LogFormat("install: %s/%s could not be put back: %s", program.c_str(),
                                                path.c_str(), std::strerror(errno));
            whole = false;
        }
        ::close(parent);
    }
    return whole;
}

// With the installs' lock held: every staging folder whose lock can be taken was left by a
// process that ended. Its move, when one was under way, is put back; then it goes. A move
// that could not be put back whole keeps its staging folder, with the older files, for the
// next recovery.
void RecoverLocked(const std::string& program, const std::string& installs)
{
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(installs.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != ".." && name != kLockName)
                names.push_back(name);
        }
        ::closedir(dir);
    }
    for (const std::string& name : names) {
        const std::string staging = installs + "/" + name;
        const int fd = ::open(staging.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            const std::string record = staging + "/" + kRecordName;
            bool whole = true;
            if (Exists(record)) {
                const std::vector<std::string> paths = ReadRecord(staging);
                whole = RollBack(program, staging, paths, paths.size());
                Skarn::Logger::Instance().LogFormat(
                    "install: an install cut off while moving %zu files into %s %s", paths.size(), program.c_str(),
                    whole ? "was put back" : "could not be put back whole; the next recovery tries again");
            }
            // The record goes first: what a removal cut off leaves is no longer acted upon.
            if (whole && (::unlink(record.c_str()) == 0 || errno == ENOENT)) {
                std::error_code error;
                fs::remove_all(staging, error);
            }
        }
        ::close(fd);
    }
}

}  // namespace

CStagedInstall::CStagedInstall(const std::string& programFolder)
    : m_programFolder(programFolder), m_installs(programFolder + "/" + kInstallFolderName)
{
    win32::CreateFolderPath(programFolder);
    if (::mkdir(m_installs.c_str(), 0755) != 0 && errno != EEXIST) {
        m_error = errno;
        return;
    }
    CInstallsLock lock(m_installs);
    if (!lock.Held()) {
        m_error = lock.Error();
        return;
    }
    RecoverLocked(m_programFolder, m_installs);
    std::string staging = m_installs + "/XXXXXX";
    if (::mkdtemp(staging.data()) == nullptr) {
        m_error = errno;
        return;
    }
    // Made under the installs' lock, so no recovery sees it before its own lock is taken.
    const int fd = ::open(staging.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0)
        ::flock(fd, LOCK_EX | LOCK_NB);
    if (fd < 0 || ::mkdir((staging + "/files").c_str(), 0755) != 0 || ::mkdir((staging + "/old").c_str(), 0700) != 0) {
        m_error = errno;
        if (fd >= 0)
            ::close(fd);
        std::error_code error;
        fs::remove_all(staging, error);
        return;
    }
    m_stagingFd = fd;
    m_staging = staging;
    m_files = staging + "/files";
}

CStagedInstall::~CStagedInstall()
{
    if (m_stagingFd < 0)
        return;
    if (!m_leftForRecovery) {
        std::error_code error;
        fs::remove_all(m_staging, error);
    }
    ::close(m_stagingFd);
}

bool CStagedInstall::Commit()
{
    if (!IsOpen())
        return false;
    CInstallsLock lock(m_installs);
    if (!lock.Held()) {
        m_error = lock.Error();
        return false;
    }
    std::vector<std::string> folders, files;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(m_files, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
        const std::string relative = it->path().lexically_relative(m_files).string();
        if (relative.substr(0, relative.find('/')) == kInstallFolderName) {
            Skarn::Logger::Instance().LogFormat("install: entry \"%s\" refused: the installs' own folder",
                                                relative.c_str());
            m_refused = true;
            return false;
        }
        const fs::file_type type = it->symlink_status(error).type();
        if (type == fs::file_type::directory)
            folders.push_back(relative);
        else if (type == fs::file_type::regular)
            files.push_back(relative);
    }
    if (error) {
        m_error = error.value();
        return false;
    }
    // In the order of their names, the same at every install: a folder before what it holds.
    std::sort(folders.begin(), folders.end());
    std::sort(files.begin(), files.end());
    // The record first, so that a move cut off with its process is put back by the next
    // recovery: the folders the move makes ("name/"), then the files.
    std::vector<std::string> record;
    for (const std::string& folder : folders)
        if (!Exists(m_programFolder + "/" + folder))
            record.push_back(folder + "/");
    record.insert(record.end(), files.begin(), files.end());
    std::string text;
    for (const std::string& line : record)
        text += line + "\n";
    if ((m_error = win32::WriteFileAtomically(m_staging + "/" + kRecordName, text, 0644)) != 0)
        return false;

    CContainedFolder target(m_programFolder);
    bool ok = target.IsOpen();
    if (!ok)
        m_error = target.LastError();
    std::size_t touched = 0;
    for (; ok && touched < record.size(); ++touched) {
        const std::string& path = record[touched];
        if (path.back() == '/') {
            ok = target.CreateFolders(path.substr(0, path.size() - 1));
            if (!ok)
                m_error = target.LastError() != 0 ? target.LastError() : ENOTDIR;
            continue;
        }
        std::string leaf;
        const int parent = target.OpenParentFolder(path, &leaf);
        if (parent < 0) {
            m_error = target.LastError() != 0 ? target.LastError() : ENOTDIR;
            ok = false;
            continue;
        }
        // What stands at the place waits in "old" until the install is whole.
        struct stat info {};
        const std::string old = m_staging + "/old/" + std::to_string(touched);
        const bool standing = ::fstatat(parent, leaf.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
        if (standing && S_ISDIR(info.st_mode)) {
            m_error = EISDIR;
            ok = false;
        } else if ((standing && ::renameat(parent, leaf.c_str(), AT_FDCWD, old.c_str()) != 0) ||
                   ::renameat(AT_FDCWD, (m_files + "/" + path).c_str(), parent, leaf.c_str()) != 0) {
            m_error = errno;
            ok = false;
        }
        ::close(parent);
    }
    // The end of the move: the record is renamed, which needs no room on the disk.
    if (ok && ::rename((m_staging + "/" + kRecordName).c_str(), (m_staging + "/" + kDoneName).c_str()) != 0) {
        m_error = errno;
        ok = false;
    }
    if (!ok) {
        Skarn::Logger::Instance().LogFormat("install: moving into %s failed (%s); the folder is put back as it was",
                                            m_programFolder.c_str(), std::strerror(m_error));
        if (RollBack(m_programFolder, m_staging, record, touched))
            ::unlink((m_staging + "/" + kRecordName).c_str());
        else
            m_leftForRecovery = true;
    }
    return ok;
}

void RecoverInstalls(const std::string& programFolder)
{
    const std::string installs = programFolder + "/" + kInstallFolderName;
    struct stat info {};
    if (::lstat(installs.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return;
    // Never waited for: the caller is the lobby's start. The install that holds the lock, or
    // the next, recovers what this one leaves.
    CInstallsLock lock(installs, false);
    if (lock.Held())
        RecoverLocked(programFolder, installs);
}

bool IsUnfinishedInstall(const std::string& programFolder, const std::vector<std::string>& relatives)
{
    const std::string installs = programFolder + "/" + kInstallFolderName;
    DIR* dir = ::opendir(installs.c_str());
    if (dir == nullptr)
        return false;
    bool named = false;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (named || name == "." || name == ".." || name == kLockName)
            continue;
        for (const std::string& path : ReadRecord(installs + "/" + name))
            named = named || std::find(relatives.begin(), relatives.end(), path) != relatives.end();
    }
    ::closedir(dir);
    return named;
}
