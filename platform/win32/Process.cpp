/*
 * Starts programs given by absolute path through posix_spawn, with default signal handling and an
 * environment in which `settings` replace variables of the same name, then waits for, stops and
 * collects them. Each CChildProcess holds the program's id and, where the kernel offers one, a
 * pidfd that Wait polls until the program ends. A program that is closed while still running gets
 * a detached thread that collects it. EndInBackground moves the object to one process-wide ender
 * thread, which sends SIGTERM and then SIGKILL on a schedule; an atexit handler waits for those
 * programs. OpenUrl accepts only http and https addresses and hands them to a launcher that can be
 * set, or to xdg-open.
 */
#include "platform/win32/Process.h"

#include "platform/win32/SignalStack.h"

#include "platform/win32/CodePage.h"
#include "platform/win32/LastError.h"
#include "platform/win32/NativePath.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <list>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <thread>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace win32 {
namespace {

// Calls pidfd_open through syscall, so no libc wrapper is needed. It returns -1 when the call
// fails or is not built in; Wait and the ender then fall back to sleeping and looking again.
int OpenPidDescriptor(pid_t pid)
{
#ifdef SYS_pidfd_open
    long fd = ::syscall(SYS_pidfd_open, pid, 0);
    return fd < 0 ? -1 : static_cast<int>(fd);
#else
    (void)pid;
    return -1;
#endif
}

// Uses the monotonic clock, so a change of the wall clock does not move deadlines. For example, 2
// s and 500000000 ns give 2500 ms.
std::int64_t NowMs()
{
    timespec now;
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Collects a program that was let go of while it still ran.
void* Collect(void* pid)
{
    EnsureSignalStack();
    int status = 0;
    // The pid arrives in the pointer's bits. The loop retries only on EINTR and ends once the
    // program is collected or waitpid fails in another way.
    while (::waitpid(static_cast<pid_t>(reinterpret_cast<std::intptr_t>(pid)), &status, 0) < 0 && errno == EINTR) {
    }
    return nullptr;
}

// A program killed by a signal reports 128 plus the signal's number, so SIGKILL (9) gives 137. A
// status that is neither an exit nor a signal gives -1.
int ExitCodeOf(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

}  // namespace

CChildProcess::~CChildProcess() { Close(); }

CChildProcess::CChildProcess(CChildProcess&& other) noexcept
    : m_pid(other.m_pid), m_pidfd(other.m_pidfd), m_ended(other.m_ended), m_exitCode(other.m_exitCode)
{
    // Leaves the source with no program, so its destructor's Close does nothing to the program
    // that now belongs to this object.
    other.m_pid = -1;
    other.m_pidfd = -1;
}

CChildProcess& CChildProcess::operator=(CChildProcess&& other) noexcept
{
    if (this != &other) {
        // The program held so far is collected, or handed to a collector thread, before its id is
        // overwritten.
        Close();
        m_pid = other.m_pid;
        m_pidfd = other.m_pidfd;
        m_ended = other.m_ended;
        m_exitCode = other.m_exitCode;
        other.m_pid = -1;
        other.m_pidfd = -1;
    }
    return *this;
}

bool CChildProcess::Start(const char* program, const std::vector<std::string>& arguments,
                          const std::vector<std::string>& settings)
{
    Close();
    if (!program) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    const std::string path = ToNativePath(program);
    if (path.empty() || path[0] != '/') {
        SetLastError(ERROR_INVALID_PARAMETER);  // only absolute paths: no search, no surprises
        return false;
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> environment;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string_view entry(*variable);
        // The name keeps its '=', so "PATH=" does not match "PATHX=". An entry without '=' gives
        // npos + 1 = 0, an empty name.
        const std::string_view name = entry.substr(0, entry.find('=') + 1);
        const bool replaced = std::any_of(settings.begin(), settings.end(), [&](const std::string& setting) {
            return std::string_view(setting).substr(0, setting.find('=') + 1) == name;
        });
        if (!replaced)
            environment.push_back(*variable);
    }
    for (const std::string& setting : settings)
        environment.push_back(const_cast<char*>(setting.c_str()));
    environment.push_back(nullptr);

    // The program starts with default signal handling and nothing blocked, whatever this
    // process ignores (SIGPIPE, for one).
    posix_spawnattr_t attributes;
    ::posix_spawnattr_init(&attributes);
    // SIGKILL and SIGSTOP are taken out of the set because their handling cannot be changed.
    sigset_t all;
    sigset_t none;
    sigfillset(&all);
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    sigemptyset(&none);
    ::posix_spawnattr_setsigdefault(&attributes, &all);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    pid_t pid = -1;
    // posix_spawn returns the error number itself rather than setting errno.
    int err = ::posix_spawn(&pid, path.c_str(), nullptr, &attributes, argv.data(), environment.data());
    ::posix_spawnattr_destroy(&attributes);
    if (err != 0) {
        SetLastError(ErrorFromErrno(err));
        return false;
    }
    m_pid = pid;
    // This may be -1; the object still works without it, by polling.
    m_pidfd = OpenPidDescriptor(pid);
    m_ended = false;
    m_exitCode = -1;
    return true;
}

void CChildProcess::Collected(int status)
{
    m_ended = true;
    m_exitCode = ExitCodeOf(status);
    if (m_pidfd >= 0) {
        ::close(m_pidfd);
        m_pidfd = -1;
    }
}

bool CChildProcess::IsRunning() { return Wait(0) == WaitResult::TimedOut; }

CChildProcess::WaitResult CChildProcess::Wait(std::uint32_t milliseconds)
{
    if (m_pid <= 0)
        return WaitResult::Failed;
    if (m_ended)
        return WaitResult::Ended;

    const std::int64_t deadline = NowMs() + milliseconds;
    int status = 0;
    // kWaitForever skips this loop and goes to the blocking waitpid below.
    if (milliseconds != kWaitForever) {
        for (;;) {
            pid_t done = ::waitpid(m_pid, &status, WNOHANG);
            if (done == m_pid) {
                Collected(status);
                return WaitResult::Ended;
            }
            if (done < 0 && errno != EINTR)
                return WaitResult::Failed;
            const std::int64_t left = deadline - NowMs();
            if (left <= 0)
                return WaitResult::TimedOut;
            if (m_pidfd >= 0) {
                // The pidfd becomes readable when the program ends. The result of poll is ignored
                // because the loop's waitpid decides the outcome.
                pollfd entry{m_pidfd, POLLIN, 0};
                ::poll(&entry, 1, static_cast<int>(left));
            } else {
                // The sleep is at most 5 ms, so a deadline is overshot by little. When 3 ms are
                // left, it sleeps 3 ms.
                timespec pause{0, (left < 5 ? left : 5) * 1000000};
                ::nanosleep(&pause, nullptr);
            }
        }
    }
    for (;;) {
        pid_t done = ::waitpid(m_pid, &status, 0);
        if (done == m_pid) {
            Collected(status);
            return WaitResult::Ended;
        }
        if (done < 0 && errno != EINTR)
            return WaitResult::Failed;
    }
}

bool CChildProcess::Terminate()
{
    if (m_pid <= 0)
        return false;
    if (m_ended)
        return true;
    // ESRCH means the program has ended but is not yet collected, so it is still waited for.
    if (::kill(m_pid, SIGKILL) != 0 && errno != ESRCH)
        return false;
    if (Wait(kKillWaitMs) == WaitResult::Ended)
        return true;
    // Close gives the program to a detached collector thread, and this object no longer refers to
    // it.
    Close();  // stuck in the kernel: collected whenever it ends
    return false;
}

bool CChildProcess::Stop(std::uint32_t milliseconds)
{
    if (m_pid <= 0)
        return false;
    if (m_ended)
        return true;
    if (::kill(m_pid, SIGTERM) != 0 && errno != ESRCH)
        return false;
    if (Wait(milliseconds) == WaitResult::Ended)
        return true;
    // The program gets SIGTERM and `milliseconds` to end. After that, Terminate sends SIGKILL and
    // waits kKillWaitMs more.
    return Terminate();
}

bool CChildProcess::HasEnded() const
{
    if (m_pid <= 0 || m_ended)
        return m_ended;
    siginfo_t info {};
    // WNOWAIT leaves the ended program to be collected by Wait.
    if (::waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
        return errno == ECHILD;
    return info.si_pid == m_pid;
}

void CChildProcess::Close()
{
    if (m_pid <= 0)
        return;
    // Wait(0) collects a program that has already ended, so no thread is made for it.
    if (!m_ended && Wait(0) != WaitResult::Ended) {
        // Still running: someone must collect it when it ends, or it stays a zombie.
        pthread_t thread;
        pthread_attr_t attributes;
        ::pthread_attr_init(&attributes);
        ::pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
        ::pthread_create(&thread, &attributes, &Collect,
                         reinterpret_cast<void*>(static_cast<std::intptr_t>(m_pid)));
        ::pthread_attr_destroy(&attributes);
    }
    if (m_pidfd >= 0)
        ::close(m_pidfd);
    m_pid = -1;
    m_pidfd = -1;
    m_ended = false;
}

// --- Ending programs in the background ---------------------------------------------------

namespace {

// One thread of the process ends the programs handed to it: it keeps each one's times,
// sends its signals and collects it, waiting on the programs' descriptors (and on a wake-up
// descriptor for new ones). Made on first use and never destroyed; the process's end waits
// for what it still ends.
class ProcessEnder {
public:
    static ProcessEnder& Instance()
    {
        // The ender is made once, on first use, and s_instance is published so Existing can find
        // it without making it. The atexit handler is registered only once.
        static ProcessEnder* ender = [] {
            auto* made = new ProcessEnder;
            s_instance.store(made);
            std::atexit([] { s_instance.load()->WaitForAll(); });
            return made;
        }();
        return *ender;
    }
    static ProcessEnder* Existing() { return s_instance.load(); }

    // The deadlines are chained. With graceMs 1000 and termWaitMs 2000 at time T, SIGTERM is due
    // at T+1000, SIGKILL at T+3000, and WaitForAll gives up at T+3000+kKillWaitMs.
    void Add(CChildProcess process, std::uint32_t graceMs, std::uint32_t termWaitMs)
    {
        const std::int64_t now = NowMs();
        Entry entry;
        entry.process = std::move(process);
        entry.termAt = now + graceMs;
        entry.killAt = entry.termAt + termWaitMs;
        entry.giveUpAt = entry.killAt + CChildProcess::kKillWaitMs;
        std::lock_guard lock(m_mutex);
        m_entries.push_back(std::move(entry));
        ++m_waited;
        if (!m_started) {
            // The thread is started on the first Add, while the lock is held, so only one is ever
            // made.
            std::thread([this] { Run(); }).detach();
            m_started = true;
        }
        const std::uint64_t one = 1;
        (void)!::write(m_wake, &one, sizeof one);
    }

    void WaitForAll()
    {
        // m_process is the id at construction. After fork the child sees a different getpid and
        // does not wait.
        if (m_process != ::getpid())
            return;  // a child made by fork has no ender thread
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_waited == 0; });
    }

private:
    struct Entry {
        CChildProcess process;
        std::int64_t termAt = 0;
        std::int64_t killAt = 0;
        std::int64_t giveUpAt = 0;
        int signals = 0;        // 0 none yet, 1 SIGTERM, 2 SIGKILL
        bool waited = true;     // WaitForAll still waits for it
    };

    // The eventfd is nonblocking, so the read after each poll returns at once when nobody woke it.
    ProcessEnder() : m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

    [[noreturn]] void Run()
    {
        EnsureSignalStack();
        std::vector<pollfd> descriptors;
        for (;;) {
            int timeout = -1;
            descriptors.clear();
            {
                std::lock_guard lock(m_mutex);
                const std::int64_t now = NowMs();
                bool changed = false;
                for (auto it = m_entries.begin(); it != m_entries.end();) {
                    Entry& entry = *it;
                    // Both Ended and Failed drop the entry. Only entries still counted in m_waited
                    // lower the count and wake WaitForAll.
                    if (entry.process.Wait(0) != CChildProcess::WaitResult::TimedOut) {
                        changed = changed || entry.waited;
                        m_waited -= entry.waited ? 1 : 0;
                        it = m_entries.erase(it);
                        continue;
                    }
                    const pid_t pid = entry.process.ProcessId();
                    // When termWaitMs is 0, killAt equals termAt, so SIGTERM is skipped and
                    // SIGKILL goes out at termAt.
                    if (entry.signals == 0 && now >= entry.termAt && entry.killAt > entry.termAt) {
                        ::kill(pid, SIGTERM);
                        entry.signals = 1;
                    }
                    if (entry.signals < 2 && now >= entry.killAt) {
                        ::kill(pid, SIGKILL);
                        entry.signals = 2;
                    }
                    if (entry.waited && now >= entry.giveUpAt) {
                        entry.waited = false;  // stuck: collected when it ends, nobody waits
                        --m_waited;
                        changed = true;
                    }
                    // The next moment to act: SIGTERM, SIGKILL, or giving up. A stuck program that
                    // nobody waits for has none and is noticed only through its descriptor.
                    const std::int64_t next = entry.signals == 0   ? entry.termAt
                                              : entry.signals == 1 ? entry.killAt
                                              : entry.waited       ? entry.giveUpAt
                                                                   : -1;
                    if (next >= 0)
                        timeout = Earlier(timeout, static_cast<int>(std::clamp<std::int64_t>(next - now, 0, 60000)));
                    if (entry.process.EndDescriptor() >= 0)
                        descriptors.push_back({entry.process.EndDescriptor(), POLLIN, 0});
                    else
                        timeout = Earlier(timeout, 10);  // no descriptor: look again soon
                    ++it;
                }
                if (changed)
                    m_changed.notify_all();
            }
            descriptors.push_back({m_wake, POLLIN, 0});
            ::poll(descriptors.data(), descriptors.size(), timeout);
            // Draining the counter resets the eventfd, so the next poll blocks until a new Add or
            // a deadline.
            std::uint64_t count = 0;
            (void)!::read(m_wake, &count, sizeof count);
        }
    }

    static int Earlier(int timeout, int other) { return timeout < 0 ? other : std::min(timeout, other); }

    static inline std::atomic<ProcessEnder*> s_instance{nullptr};
    const pid_t m_process = ::getpid();
    const int m_wake;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::list<Entry> m_entries;
    std::size_t m_waited = 0;
    bool m_started = false;
};

}  // namespace

void CChildProcess::EndInBackground(std::uint32_t graceMs, std::uint32_t termWaitMs)
{
    if (m_pid <= 0)
        return;
    // An ended program needs no ender; Close only releases its descriptor.
    if (m_ended || Wait(0) == WaitResult::Ended) {
        Close();
        return;
    }
    // The ender takes over the program, and this object is left with no program.
    ProcessEnder::Instance().Add(std::move(*this), graceMs, termWaitMs);
}

void WaitForBackgroundEnds()
{
    // Existing avoids making an ender and its atexit handler when nothing was ever ended in the
    // background.
    if (ProcessEnder* ender = ProcessEnder::Existing())
        ender->WaitForAll();
}

// --- Web addresses -----------------------------------------------------------------------

namespace {

// `prefix` must be lowercase; only ASCII capitals in `text` are folded.
bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
        if (c != prefix[i])
            return false;
    }
    return true;
}

bool LaunchWithXdgOpen(const std::string& url)
{
    CChildProcess opener;
    if (!opener.Start("/usr/bin/xdg-open", {url}))
        return false;
    // xdg-open is likely still running here, so Close starts a detached thread to collect it.
    opener.Close();  // xdg-open hands the page on and ends; it is collected then
    return true;
}

std::atomic<UrlLauncher> g_launcher{nullptr};

}  // namespace

bool IsOpenableUrl(std::string_view url)
{
    std::size_t schemeLength = 0;
    if (StartsWithNoCase(url, "http://"))
        schemeLength = 7;
    else if (StartsWithNoCase(url, "https://"))
        schemeLength = 8;
    else
        return false;
    if (url.size() == schemeLength)
        return false;
    // Every byte is checked, the scheme included: control characters, space and DEL make the
    // address unusable.
    for (char ch : url) {
        auto c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c == 0x7F)
            return false;
    }
    return true;
}

void SetUrlLauncher(UrlLauncher launcher) { g_launcher.store(launcher); }

bool OpenUrl(const char* url)
{
    if (!url || !IsOpenableUrl(url)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    UrlLauncher launcher = g_launcher.load();
    // The address is checked on its given bytes and passed through GbkToUtf8 before the launcher
    // gets it.
    return (launcher ? launcher : &LaunchWithXdgOpen)(GbkToUtf8(url));
}

}  // namespace win32
