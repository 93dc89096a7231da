#include "platform/win32/AtomicFile.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <thread>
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

    static std::atomic<unsigned> s_counter{0};
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = target + ".tmp" + ProcessIdText() + "." +
               std::to_string(s_counter.fetch_add(1));
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                    newMode == kKeepMode ? 0666 : 0600);
        if (fd < 0 && errno != EEXIST)
            return errno;
    }
    if (fd < 0)
        return EEXIST;

    int err = WriteAll(fd, content);
    if (err == 0 && newMode != kKeepMode && ::fchmod(fd, newMode) != 0)
        err = errno;
    if (err == 0 && ::fsync(fd) != 0)
        err = errno;
    if (::close(fd) != 0 && err == 0)
        err = errno;
    if (err == 0 && ::rename(temp.c_str(), target.c_str()) != 0)
        err = errno;
    if (err != 0) {
        ::unlink(temp.c_str());
        return err;
    }
    SyncFolder(FolderOf(target));
    return 0;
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

}  // namespace win32
