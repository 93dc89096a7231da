#include "platform/win32/AtomicFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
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

// The file that a write to `path` must replace: the target of a symbolic link, else the
// path itself.
std::string ResolveTarget(const std::string& path)
{
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return path;
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real)
        return path;  // a dangling link is replaced by the file
    std::string target(real);
    std::free(real);
    return target;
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

void SyncFolder(const std::string& folder)
{
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// This process's id, read once: a process made by fork without exec, which would see its
// parent's id here, is kept apart by O_EXCL and the counter.
const std::string& ProcessIdText()
{
    static const std::string text = std::to_string(::getpid());
    return text;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// A new temporary file beside `target` ("<target>.tmp<pid>.<n>"), open for writing in
// `fd`, with the writers' lock on it. A cleaner removes only a temporary it can lock; one
// may have locked and removed this name between its making and the lock here (taking it
// for a dead writer's): the name is then made afresh. The lock goes with the descriptor,
// which is closed only once the name is gone. Returns 0 or the errno value.
int CreateTemporary(const std::string& target, mode_t createMode, std::string& name, int& fd)
{
    static std::atomic<unsigned> s_counter{0};
    fd = -1;
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = target + ".tmp" + ProcessIdText() + "." + std::to_string(s_counter.fetch_add(1));
        fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, createMode);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return errno;
        }
        if (HoldAsWriter(fd, name))
            return 0;
        ::close(fd);
        fd = -1;
    }
    return EEXIST;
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

// The file name in a path.
std::string_view BaseName(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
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

int WriteFileAtomically(const std::string& path, std::string_view content, mode_t mode)
{
    if (path.empty())
        return ENOENT;
    const std::string target = ResolveTarget(path);

    mode_t newMode = mode;
    struct stat old;
    if (newMode == kKeepMode && ::stat(target.c_str(), &old) == 0)
        newMode = old.st_mode & 07777;

    std::string temp;
    int fd = -1;
    if (const int err = CreateTemporary(target, newMode == kKeepMode ? 0666 : 0600, temp, fd))
        return err;

    int err = WriteAll(fd, content);
    if (err == 0 && newMode != kKeepMode && ::fchmod(fd, newMode) != 0)
        err = errno;
    if (err == 0 && ::fsync(fd) != 0)
        err = errno;
    // Renamed while its lock is held: until then a cleaner leaves it.
    if (err == 0 && ::rename(temp.c_str(), target.c_str()) != 0)
        err = errno;
    if (err != 0)
        ::unlink(temp.c_str());
    ::close(fd);
    if (err != 0)
        return err;
    SyncFolder(FolderOf(target));
    return 0;
}

int CreateFileAtomically(const std::string& path, std::string_view content, mode_t mode)
{
    if (path.empty())
        return ENOENT;
    std::string temp;
    int fd = -1;
    if (const int err = CreateTemporary(path, 0600, temp, fd))
        return err;
    int err = WriteAll(fd, content);
    if (err == 0 && ::fchmod(fd, mode) != 0)
        err = errno;
    if (err == 0 && ::fsync(fd) != 0)
        err = errno;
    // A link never replaces what is there.
    if (err == 0 && ::link(temp.c_str(), path.c_str()) != 0)
        err = errno;
    ::unlink(temp.c_str());
    ::close(fd);
    if (err == 0)
        SyncFolder(FolderOf(path));
    return err;
}

int RemoveStrayTemporaries(const std::string& path)
{
    const std::string_view base = BaseName(path);
    return static_cast<int>(
        RemoveUnheldFiles(FolderOf(path), [base](std::string_view name) { return IsTemporaryName(name, base); })
            .size());
}

std::vector<std::string> RemoveUnheldFiles(const std::string& folder,
                                           const std::function<bool(std::string_view name)>& matches)
{
    std::vector<std::string> found, removed;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return removed;
    while (const dirent* entry = ::readdir(dir))
        if (matches(entry->d_name))
            found.push_back(folder + "/" + entry->d_name);
    ::closedir(dir);
    for (std::string& file : found)
        if (RemoveUnheldFile(file))
            removed.push_back(std::move(file));
    return removed;
}

bool RemoveStrayTemporary(const std::string& file)
{
    const std::string_view name = BaseName(file);
    const std::size_t mark = name.rfind(".tmp");
    return mark != std::string_view::npos && IsTemporaryName(name, name.substr(0, mark)) && RemoveUnheldFile(file);
}

bool HoldAsWriter(int fd, const std::string& name)
{
    int locked;
    while ((locked = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    // Where the file system has no locks, cleaners cannot lock it either, and leave it.
    struct stat held, named;
    return locked != 0 || (::fstat(fd, &held) == 0 && ::lstat(name.c_str(), &named) == 0 && SameFile(held, named));
}

bool RemoveUnheldFile(const std::string& file)
{
    // Never through a link, never waiting on a FIFO: what is not a plain file is not ours.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat held, named;
    const bool stray = ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
                       ::lstat(file.c_str(), &named) == 0 && SameFile(held, named) && ::unlink(file.c_str()) == 0;
    ::close(fd);
    return stray;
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
