#include "tests/support/ChildTest.h"

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testsupport {

namespace {

// Writes a whole text to a file; false on failure. Safe between fork and exec.
bool WriteWhole(const char* path, const char* text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const std::size_t size = std::strlen(text);
    const bool ok = ::write(fd, text, size) == static_cast<ssize_t>(size);
    ::close(fd);
    return ok;
}

// Between fork and exec: a mount namespace of the child's own, whose mounts never reach the
// parent's. 0, or the errno value of the step that failed.
int EnterOwnMounts(const char* uidMap, const char* gidMap)
{
    if (::unshare(CLONE_NEWNS) != 0) {
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return errno;
        if (!WriteWhole("/proc/self/setgroups", "deny") || !WriteWhole("/proc/self/uid_map", uidMap) ||
            !WriteWhole("/proc/self/gid_map", gidMap))
            return errno != 0 ? errno : EPERM;
    }
    return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 ? 0 : errno;
}

#if defined(__x86_64__)
constexpr std::uint32_t kAuditArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr std::uint32_t kAuditArch = AUDIT_ARCH_AARCH64;
#else
constexpr std::uint32_t kAuditArch = 0;
#endif

// The calls a process changes a folder's names with: renames, and removals or the making
// of folders too when asked.
std::vector<std::uint32_t> TrappedCalls(bool removals, bool makings = false)
{
    std::vector<std::uint32_t> calls = {
#ifdef __NR_rename
        __NR_rename,
#endif
        __NR_renameat, __NR_renameat2};
    if (removals) {
#ifdef __NR_unlink
        calls.push_back(__NR_unlink);
#endif
#ifdef __NR_rmdir
        calls.push_back(__NR_rmdir);
#endif
        calls.push_back(__NR_unlinkat);
    }
    if (makings) {
#ifdef __NR_mkdir
        calls.push_back(__NR_mkdir);
#endif
        calls.push_back(__NR_mkdirat);
    }
    return calls;
}

// The argument that holds the new name of a call TrappedCalls(false, true) names.
int NewNameArgument(std::uint64_t call)
{
#ifdef __NR_rename
    if (call == __NR_rename)
        return 1;
#endif
#ifdef __NR_mkdir
    if (call == __NR_mkdir)
        return 0;
#endif
    return call == __NR_mkdirat ? 1 : 3;  // renameat, renameat2
}

// The text at `address` in the memory of the stopped thread `thread` (at most 4096 bytes,
// read a page at most at a time, so that an end near a page's end is read).
std::string TextOf(pid_t thread, std::uint64_t address)
{
    std::string text;
    constexpr std::uint64_t kPage = 4096;
    while (text.size() < 4096) {
        char buffer[kPage];
        const std::size_t size = static_cast<std::size_t>(kPage - address % kPage);
        iovec local{buffer, size};
        iovec remote{reinterpret_cast<void*>(address), size};
        const ssize_t got = ::process_vm_readv(thread, &local, 1, &remote, 1, 0);
        if (got <= 0)
            break;
        const std::size_t end = ::strnlen(buffer, static_cast<std::size_t>(got));
        text.append(buffer, end);
        if (end < static_cast<std::size_t>(got))
            break;
        address += static_cast<std::uint64_t>(got);
    }
    return text;
}

// A filter that hands each of `calls` to the tracer (a seccomp stop) and lets every other
// call through.
std::vector<sock_filter> Trap(const std::vector<std::uint32_t>& calls)
{
    const auto count = static_cast<unsigned char>(calls.size());
    std::vector<sock_filter> filter = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kAuditArch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
    };
    for (unsigned char i = 0; i < count; ++i)
        filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, calls[i], static_cast<unsigned char>(count - i), 0));
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRACE));
    return filter;
}

// Between fork and exec: traced by the parent from the exec on, every renaming a stop.
int EnterRenameTrap(const sock_fprog* program)
{
    if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0 || ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, program) != 0)
        return errno;
    return 0;
}

pid_t Start(const std::string& test, const ChildTestOptions& options, const sock_fprog* trap, std::string* why)
{
    char self[4096];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) {
        *why = "the test program's path is unknown";
        return -1;
    }
    self[length] = '\0';
    // Everything the child needs is made before the fork: after it, only system calls.
    std::vector<std::string> args = {self, "--gtest_also_run_disabled_tests", "--gtest_filter=" + test};
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment(options.environment);
    for (char** e = environ; *e != nullptr; ++e)
        environment.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    char uidMap[64], gidMap[64];
    std::snprintf(uidMap, sizeof uidMap, "0 %u 1\n", static_cast<unsigned>(::getuid()));
    std::snprintf(gidMap, sizeof gidMap, "0 %u 1\n", static_cast<unsigned>(::getgid()));

    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        *why = std::strerror(errno);
        return -1;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(report[0]);
        int error = options.ownMounts ? EnterOwnMounts(uidMap, gidMap) : 0;
        if (error == 0 && trap != nullptr)
            error = EnterRenameTrap(trap);
        if (error == 0) {
            ::execve(self, argv.data(), envp.data());
            error = errno;
        }
        (void)!::write(report[1], &error, sizeof error);
        ::_exit(127);
    }
    const int forkError = errno;
    ::close(report[1]);
    if (pid < 0) {
        ::close(report[0]);
        *why = std::string("fork: ") + std::strerror(forkError);
        return -1;
    }
    // The pipe closes without a word once the exec succeeded.
    int error = 0;
    ssize_t got;
    while ((got = ::read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    if (got == static_cast<ssize_t>(sizeof error)) {
        WaitForChildTest(pid);
        *why = options.ownMounts ? "no mount namespace can be made here: "
               : trap != nullptr  ? "no process can be traced here: "
                                  : "the test program did not start: ";
        *why += std::strerror(error);
        return -1;
    }
    return pid;
}

}  // namespace

pid_t StartChildTest(const std::string& test, const ChildTestOptions& options, std::string* why)
{
    return Start(test, options, nullptr, why);
}

int WaitForChildTest(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

namespace {

// What the tracer does with a thread held at a trapped call.
enum class TrapAction { Continue, Kill };

// Runs the test traced, every one of `calls` a stop at which `trapped` (given the thread)
// says what becomes of the child. Its exit status, or -1 with `why` filled.
int RunTraced(const std::string& test, const ChildTestOptions& options, const std::vector<std::uint32_t>& calls,
              const std::function<TrapAction(pid_t thread)>& trapped, std::string* why)
{
    if (kAuditArch == 0) {
        *why = "renames are not trapped on this processor";
        return -1;
    }
    std::vector<sock_filter> filter = Trap(calls);
    const sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
    const pid_t pid = Start(test, options, &program, why);
    if (pid < 0)
        return -1;
    // Every thread of the child stops here: at the exec, when it is made, at each trapped
    // call (a seccomp event) and at each signal, which goes on to it.
    bool execed = false;
    for (;;) {
        int status = 0;
        const pid_t thread = ::waitpid(-1, &status, __WALL);
        if (thread < 0 && errno == EINTR)
            continue;
        if (thread < 0) {
            *why = std::string("waiting for the traced child: ") + std::strerror(errno);
            return -1;
        }
        if (!WIFSTOPPED(status)) {
            if (thread == pid)
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            continue;
        }
        int signal = WSTOPSIG(status);
        if (!execed && thread == pid) {
            execed = true;
            ::ptrace(PTRACE_SETOPTIONS, pid, nullptr,
                     PTRACE_O_TRACESECCOMP | PTRACE_O_TRACECLONE | PTRACE_O_EXITKILL);
            signal = 0;
        } else if (status >> 16 == PTRACE_EVENT_SECCOMP && trapped(thread) == TrapAction::Kill) {
            ::kill(pid, SIGKILL);
            continue;
        }
        if (status >> 16 != 0 || signal == SIGSTOP || signal == SIGTRAP)
            signal = 0;
        ::ptrace(PTRACE_CONT, thread, nullptr, signal);
    }
}

int RunKilledAt(const std::string& test, const ChildTestOptions& options, bool removals, int steps,
                std::string* why)
{
    int seen = 0;
    return RunTraced(
        test, options, TrappedCalls(removals),
        [&](pid_t) { return ++seen == steps ? TrapAction::Kill : TrapAction::Continue; }, why);
}

}  // namespace

int RunChildTestKilledAtRename(const std::string& test, const ChildTestOptions& options, int renames,
                               std::string* why)
{
    return RunKilledAt(test, options, false, renames, why);
}

int RunChildTestKilledAtChange(const std::string& test, const ChildTestOptions& options, int changes,
                               std::string* why)
{
    return RunKilledAt(test, options, true, changes, why);
}

int RunChildTestChangedAt(const std::string& test, const ChildTestOptions& options, const ChildStep& step,
                          const std::function<void()>& change, std::string* why)
{
    int seen = 0;
    return RunTraced(
        test, options, TrappedCalls(false, true),
        [&](pid_t thread) {
            __ptrace_syscall_info info {};
            if (::ptrace(PTRACE_GET_SYSCALL_INFO, thread, sizeof info, &info) <= 0 ||
                info.op != PTRACE_SYSCALL_INFO_SECCOMP)
                return TrapAction::Continue;
            const std::string name = TextOf(thread, info.seccomp.args[NewNameArgument(info.seccomp.nr)]);
            if (name.substr(name.rfind('/') + 1) == step.name && ++seen == step.count)
                change();
            return TrapAction::Continue;
        },
        why);
}

}  // namespace testsupport
