#include "platform/win32/AtomicFile.h"

#include "platform/win32/CodePage.h"
#include "platform/win32/Report.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace win32 {
namespace {

int WriteAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return EIO;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

std::string FolderOf(const std::string& path)
{
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

// The file name in a path.
std::string_view BaseName(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Whether `name` names one entry of a folder (not the folder itself or its parent).
bool IsEntryName(std::string_view name)
{
    return !name.empty() && name != "." && name != "..";
}

void Tell(const std::string& utf8)
{
    Report(Utf8ToGbk(utf8).c_str());
}

// A folder held by descriptor for what is made, replaced, moved or removed in it, so that
// every step reaches the same folder whatever its path comes to name meanwhile. Only a
// folder of this process's user is held: in a folder of somebody else's (made by another
// user in a shared place) that user could swap what the program writes or removes.
class HeldFolder {
public:
    HeldFolder() = default;
    ~HeldFolder()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    HeldFolder(const HeldFolder&) = delete;
    HeldFolder& operator=(const HeldFolder&) = delete;

    // 0, or the errno value: ENOENT for a folder that is not there, ENOTDIR for no folder,
    // EPERM for one of another user's (told).
    int Open(const std::string& path)
    {
        m_fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (m_fd < 0)
            return errno;
        struct stat st;
        if (::fstat(m_fd, &st) != 0)
            return errno;
        if (st.st_uid != ::geteuid()) {
            Tell("The folder " + path + " belongs to another user; nothing is written or removed in it.");
            ::close(m_fd);
            m_fd = -1;
            return EPERM;
        }
        return 0;
    }
    int Fd() const { return m_fd; }
    void Sync() const { ::fsync(m_fd); }

private:
    int m_fd = -1;
};

// Holds the folder of `path` for a change of its entry, whose name goes to `name`. 0 or
// the errno value (ENOENT also for a path that names no entry).
int HoldEntry(const std::string& path, HeldFolder& folder, std::string& name)
{
    name = BaseName(path);
    return IsEntryName(name) ? folder.Open(FolderOf(path)) : ENOENT;
}

// This process's id, read once: a process made by fork without exec, which would see its
// parent's id here, is kept apart by O_EXCL and the counter.
const std::string& ProcessIdText()
{
    static const std::string text = std::to_string(::getpid());
    return text;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether the file open in `fd` is the one `name` names in the folder `at`.
bool IsNamedAt(int fd, int at, const std::string& name)
{
    struct stat held, named;
    return ::fstat(fd, &held) == 0 && ::fstatat(at, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           SameFile(held, named);
}

// A new temporary file beside `name` in the folder `at` ("<name>.tmp<pid>.<n>"), open for
// writing in `fd`, with the writers' lock on it. It is made new (never an existing file,
// never through a link). A cleaner removes only a temporary it can lock; one may have
// locked and removed this name between its making and the lock here (taking it for a
// dead writer's): the name is then made afresh. The lock goes with the descriptor, which
// is closed only once the name is gone. Returns 0 or the errno value.
int CreateTemporary(int at, const std::string& target, mode_t createMode, std::string& name, int& fd)
{
    static std::atomic<unsigned> s_counter{0};
    fd = -1;
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = target + ".tmp" + ProcessIdText() + "." + std::to_string(s_counter.fetch_add(1));
        fd = ::openat(at, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, createMode);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return errno;
        }
        if (HoldAsWriterAt(fd, at, name))
            return 0;
        ::close(fd);
        fd = -1;
    }
    return EEXIST;
}

// Writes `content` to a new temporary in the folder `at`, with `mode` when it is given,
// and flushes it; then `place` puts it into place (a rename or a link) and the temporary's
// name goes when it is still there. 0 or the errno value.
int WriteTemporary(int at, const std::string& name, std::string_view content, mode_t createMode, mode_t mode,
                   const std::function<int(const std::string& temp)>& place)
{
    std::string temp;
    int fd = -1;
    if (const int err = CreateTemporary(at, name, createMode, temp, fd))
        return err;
    int err = WriteAll(fd, content);
    if (err == 0 && mode != kKeepMode && ::fchmod(fd, mode) != 0)
        err = errno;
    if (err == 0 && ::fsync(fd) != 0)
        err = errno;
    // Placed while its lock is held: until then a cleaner leaves it.
    if (err == 0)
        err = place(temp);
    ::unlinkat(at, temp.c_str(), 0);  // after a rename, a name that is no longer there
    ::close(fd);
    return err;
}

// Moves what `name` names in the folder `at` aside to `aside` (replacing an older copy of
// that name), never following it. 0 or the errno value.
int MoveAsideAt(int at, const std::string& name, const std::string& aside)
{
    return ::renameat(at, name.c_str(), at, aside.c_str()) == 0 ? 0 : errno;
}

// Removes `name` in the folder `at` when it is a plain file whose lock no live writer holds.
bool RemoveUnheldAt(int at, const std::string& name)
{
    // Never through a link, never waiting on a FIFO: what is not a plain file is not ours.
    const int fd = ::openat(at, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat held;
    const bool stray = ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
                       IsNamedAt(fd, at, name) && ::unlinkat(at, name.c_str(), 0) == 0;
    ::close(fd);
    return stray;
}

// Whether `name` is a temporary's name of the file named `base`: base + ".tmp<digits>.<digits>".
bool IsTemporaryName(std::string_view name, std::string_view base)
{
    const std::string_view mark = ".tmp";
    if (name.size() <= base.size() + mark.size() || name.substr(0, base.size()) != base ||
        name.substr(base.size(), mark.size()) != mark)
        return false;
    name.remove_prefix(base.size() + mark.size());
    const std::size_t dot = name.find('.');
    const auto digits = [](std::string_view text) {
        return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
    };
    return dot != std::string_view::npos && digits(name.substr(0, dot)) && digits(name.substr(dot + 1));
}

// The writer thread of WriteFileAtomicallyInBackground, started by the first write (or by
// StartBackgroundWriter). It is never destroyed, so that whatever ends at the program's
// end may still wait for it; the writes still waiting then are made before the program
// ends.
class BackgroundWriter {
public:
    struct Job {
        std::string path;
        std::string content;
        mode_t mode;
        std::function<void(int)> done;
    };

    static BackgroundWriter& Instance()
    {
        static BackgroundWriter* writer = [] {
            auto* made = new BackgroundWriter;
            s_instance.store(made);
            std::atexit([] { s_instance.load()->WaitForAll(); });
            return made;
        }();
        return *writer;
    }
    // Null until the first use.
    static BackgroundWriter* Existing() { return s_instance.load(); }

    void Add(Job job)
    {
        {
            std::lock_guard lock(m_mutex);
            m_jobs.push_back(std::move(job));
            ++m_handed;
            StartLocked();
        }
        // Woken after the lock is let go, the writer does not wait for it at once.
        m_changed.notify_all();
    }

    void Start()
    {
        std::lock_guard lock(m_mutex);
        StartLocked();
    }

    void WaitForAll()
    {
        if (m_process != ::getpid())
            return;  // a child made by fork has no writer thread
        std::unique_lock lock(m_mutex);
        const std::uint64_t target = m_handed;
        m_changed.wait(lock, [&] { return m_finished >= target; });
    }

private:
    BackgroundWriter() = default;

    void StartLocked()
    {
        if (!m_started) {
            std::thread([this] { Run(); }).detach();
            m_started = true;
        }
    }

    [[noreturn]] void Run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [&] { return !m_jobs.empty(); });
            Job job = std::move(m_jobs.front());
            m_jobs.pop_front();
            lock.unlock();
            const int err = WriteFileAtomically(job.path, job.content, job.mode);
            if (job.done)
                job.done(err);
            job = Job{};  // what the callback holds goes before the write counts as ended
            lock.lock();
            ++m_finished;
            m_changed.notify_all();
        }
    }

    static inline std::atomic<BackgroundWriter*> s_instance{nullptr};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Job> m_jobs;
    std::uint64_t m_handed = 0;
    std::uint64_t m_finished = 0;
    bool m_started = false;
    const pid_t m_process = ::getpid();
};

}  // namespace

// Takes the writers' lock on the file just made under `name` in the folder `at` (see
// HoldAsWriter).
bool HoldAsWriterAt(int fd, int at, const std::string& name)
{
    int locked;
    while ((locked = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    // Where the file system has no locks, cleaners cannot lock it either, and leave it.
    return locked != 0 || IsNamedAt(fd, at, name);
}

int WriteFileAtomically(const std::string& path, std::string_view content, mode_t mode)
{
    HeldFolder folder;
    std::string name;
    if (const int err = HoldEntry(path, folder, name))
        return err;
    const int at = folder.Fd();

    struct stat old;
    bool there = ::fstatat(at, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
    if (there && S_ISLNK(old.st_mode)) {
        // Never written through: the link is kept aside, and a file of our own takes its name.
        const std::string aside = name + ".link";
        if (const int err = MoveAsideAt(at, name, aside)) {
            Tell(path + " is a symbolic link and could not be moved aside (" + std::strerror(err) +
                 "); it is not written.");
            return err;
        }
        Tell(path + " was a symbolic link; it was kept as " + FolderOf(path) + "/" + aside +
             " and a file of its own written in its place.");
        there = false;
    }
    if (there && S_ISREG(old.st_mode)) {
        // A file that may not be read is somebody's all the same: kept until it may be.
        const int probe = ::openat(at, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
        if (probe < 0 && (errno == EACCES || errno == EPERM)) {
            const int err = errno;
            Tell(path + " may not be read; it is left as it is and not written.");
            return err;
        }
        if (probe >= 0)
            ::close(probe);
    }

    mode_t newMode = mode;
    if (newMode == kKeepMode && there && S_ISREG(old.st_mode))
        newMode = old.st_mode & 07777;
    const int err = WriteTemporary(at, name, content, newMode == kKeepMode ? 0666 : 0600, newMode,
                                   [&](const std::string& temp) {
                                       // A rename replaces the name itself: whatever is there is never followed.
                                       return ::renameat(at, temp.c_str(), at, name.c_str()) == 0 ? 0 : errno;
                                   });
    if (err == 0)
        folder.Sync();
    return err;
}

int CreateFileAtomically(const std::string& path, std::string_view content, mode_t mode)
{
    HeldFolder folder;
    std::string name;
    if (const int err = HoldEntry(path, folder, name))
        return err;
    return CreateFileAtomicallyAt(folder.Fd(), name, content, mode);
}

int CreateFileAtomicallyAt(int at, const std::string& name, std::string_view content, mode_t mode)
{
    if (!IsEntryName(name) || name.find('/') != std::string::npos)
        return ENOENT;
    const int err = WriteTemporary(at, name, content, 0600, mode, [&](const std::string& temp) {
        // A link never replaces what is there (nor follows it).
        return ::linkat(at, temp.c_str(), at, name.c_str(), 0) == 0 ? 0 : errno;
    });
    if (err == 0) {
        // The folder's entry made durable; a descriptor that can be synced (`at` may be O_PATH).
        const int folder = ::openat(at, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder >= 0) {
            ::fsync(folder);
            ::close(folder);
        }
    }
    return err;
}

int MoveAside(const std::string& path, const std::string& suffix)
{
    HeldFolder folder;
    std::string name;
    if (suffix.empty())
        return ENOENT;
    if (const int err = HoldEntry(path, folder, name))
        return err;
    const int err = MoveAsideAt(folder.Fd(), name, name + suffix);
    if (err == 0)
        folder.Sync();
    return err;
}

int LinkAside(const std::string& path, const std::string& suffix)
{
    HeldFolder folder;
    std::string name;
    if (suffix.empty())
        return ENOENT;
    if (const int err = HoldEntry(path, folder, name))
        return err;
    const int at = folder.Fd();
    const std::string aside = name + suffix;
    int err = ::linkat(at, name.c_str(), at, aside.c_str(), 0) == 0 ? 0 : errno;
    struct stat old;
    if (err == EEXIST && ::fstatat(at, aside.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 &&
        (S_ISREG(old.st_mode) || S_ISLNK(old.st_mode)) && ::unlinkat(at, aside.c_str(), 0) == 0)
        err = ::linkat(at, name.c_str(), at, aside.c_str(), 0) == 0 ? 0 : errno;
    if (err == EPERM || err == EXDEV || err == ENOTSUP || err == EMLINK)
        err = MoveAsideAt(at, name, aside);  // a file system without hard links
    if (err == 0)
        folder.Sync();
    return err;
}

bool IsTemporaryFileName(std::string_view name)
{
    const std::size_t mark = name.rfind(".tmp");
    return mark != std::string_view::npos && IsTemporaryName(name, name.substr(0, mark));
}

int RemoveStrayTemporaries(const std::string& path)
{
    const std::string_view base = BaseName(path);
    return static_cast<int>(
        RemoveUnheldFiles(FolderOf(path), [base](std::string_view name) { return IsTemporaryName(name, base); })
            .size());
}

int RemoveStrayTemporariesAt(int at, const std::string& name)
{
    return static_cast<int>(
        RemoveUnheldFilesAt(at, ".", [&name](std::string_view entry) { return IsTemporaryName(entry, name); }).size());
}

std::vector<std::string> RemoveUnheldFiles(const std::string& folder,
                                           const std::function<bool(std::string_view name)>& matches)
{
    HeldFolder held;
    if (held.Open(folder) != 0)
        return {};
    return RemoveUnheldFilesAt(held.Fd(), folder, matches);
}

std::vector<std::string> RemoveUnheldFilesAt(int at, const std::string& folder,
                                             const std::function<bool(std::string_view name)>& matches)
{
    std::vector<std::string> removed;
    // The listing reads a descriptor of its own, of the same folder.
    const int listed = ::openat(at, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (dir == nullptr) {
        if (listed >= 0)
            ::close(listed);
        return removed;
    }
    std::vector<std::string> found;
    while (const dirent* entry = ::readdir(dir))
        if (IsEntryName(entry->d_name) && matches(entry->d_name))
            found.emplace_back(entry->d_name);
    ::closedir(dir);
    for (const std::string& name : found)
        if (RemoveUnheldAt(at, name))
            removed.push_back(folder + "/" + name);
    return removed;
}

bool RemoveStrayTemporary(const std::string& file)
{
    return IsTemporaryFileName(BaseName(file)) && RemoveUnheldFile(file);
}

bool HoldAsWriter(int fd, const std::string& name)
{
    HeldFolder folder;
    std::string entry;
    // (A folder that cannot be held is looked in by its path.)
    const bool held = HoldEntry(name, folder, entry) == 0;
    return HoldAsWriterAt(fd, held ? folder.Fd() : AT_FDCWD, held ? entry : name);
}

bool RemoveUnheldFile(const std::string& file)
{
    HeldFolder folder;
    std::string name;
    return HoldEntry(file, folder, name) == 0 && RemoveUnheldAt(folder.Fd(), name);
}

void WriteFileAtomicallyInBackground(std::string path, std::string content, mode_t mode,
                                     std::function<void(int)> done)
{
    BackgroundWriter::Instance().Add({std::move(path), std::move(content), mode, std::move(done)});
}

void StartBackgroundWriter()
{
    BackgroundWriter::Instance().Start();
}

void WaitForBackgroundWrites()
{
    if (BackgroundWriter* writer = BackgroundWriter::Existing())
        writer->WaitForAll();
}

int ReadWholeFile(const std::string& path, std::string& content)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        return EISDIR;
    }
    std::string data;
    char buffer[16384];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof(buffer));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            int err = errno;
            ::close(fd);
            return err;
        }
        if (n == 0)
            break;
        data.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    content.swap(data);
    return 0;
}

int ReadStoreFile(const std::string& path, std::string& content, std::size_t limit)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return errno;
    struct stat st;
    int err = ::fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : !S_ISREG(st.st_mode) ? ENODEV : 0;
    std::string data;
    if (err == 0)
        data.reserve(std::min<std::size_t>(static_cast<std::size_t>(std::max<off_t>(st.st_size, 0)), limit) + 1);
    char buffer[16384];
    // One byte past the limit tells a longer file.
    while (err == 0 && data.size() <= limit) {
        const ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, limit + 1 - data.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            err = errno;
        else if (n == 0)
            break;
        else
            data.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (err != 0)
        return err;
    if (data.size() > limit) {
        data.resize(limit);
        err = EFBIG;
    }
    content.swap(data);
    return err;
}

bool IsOddStoreFile(int error)
{
    switch (error) {
    case ELOOP:
    case EISDIR:
    case ENODEV:
    case EFBIG:
    case ENXIO:
        return true;
    default:
        return false;
    }
}

}  // namespace win32
