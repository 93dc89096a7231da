#include "shell/CrashDumpWriter.h"

#include "platform/win32/PrivateFile.h"
#include "platform/win32/SignalStack.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

extern char** environ;

namespace {

// Everything the handler touches lives here, prepared before any signal can arrive.
constexpr std::size_t kPathMax = 4096;
char g_appName[128] = "Application";
char g_dumpPath[kPathMax];
char g_dumpName[256];
int g_dumpFolderFd = -1;     // the dump's folder, checked at Install
int g_dumpFolderError = 0;   // why there is none
char g_reporter[kPathMax];
int g_logFd = -1;
bool g_installed = false;

volatile sig_atomic_t g_busy = 0;
void* g_frames[64];
char g_text[kPathMax + 256];     // one line being formed
char g_result[kPathMax + 256];   // the result line kept for the reporter
char g_maps[1 << 18];            // /proc/self/maps as read at the crash
std::size_t g_mapsLength = 0;

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGABRT, SIGFPE};

void CopyBounded(char* dst, std::size_t size, const char* src)
{
    std::size_t n = 0;
    for (; src && src[n] && n + 1 < size; ++n)
        dst[n] = src[n];
    dst[n] = '\0';
}

// A tiny formatter over a fixed buffer; every call is async-signal-safe.
class Line {
public:
    Line(char* buf, std::size_t size) : m_buf(buf), m_size(size) { m_buf[0] = '\0'; }
    Line& Str(const char* s)
    {
        while (s && *s && m_len + 1 < m_size)
            m_buf[m_len++] = *s++;
        m_buf[m_len] = '\0';
        return *this;
    }
    Line& Dec(long long v)
    {
        char digits[24];
        int n = 0;
        unsigned long long u = v < 0 ? 0ULL - static_cast<unsigned long long>(v)
                                     : static_cast<unsigned long long>(v);
        do {
            digits[n++] = static_cast<char>('0' + u % 10);
            u /= 10;
        } while (u);
        if (v < 0)
            digits[n++] = '-';
        while (n)
            Char(digits[--n]);
        return *this;
    }
    Line& Hex(unsigned long long v)
    {
        Str("0x");
        for (int shift = 60; shift >= 0; shift -= 4)
            Char("0123456789abcdef"[(v >> shift) & 0xF]);
        return *this;
    }
    Line& Char(char c)
    {
        if (m_len + 1 < m_size) {
            m_buf[m_len++] = c;
            m_buf[m_len] = '\0';
        }
        return *this;
    }
    const char* Text() const { return m_buf; }
    std::size_t Length() const { return m_len; }

private:
    char* m_buf;
    std::size_t m_size;
    std::size_t m_len = 0;
};

bool WriteAll(int fd, const char* data, std::size_t size)
{
    while (size) {
        ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool WriteLine(int fd, const Line& line)
{
    return WriteAll(fd, line.Text(), line.Length()) && WriteAll(fd, "\n", 1);
}

void Report(const Line& line)
{
    if (g_logFd >= 0)
        WriteLine(g_logFd, line);
    WriteLine(STDERR_FILENO, line);
}

const char* SignalName(int sig)
{
    switch (sig) {
    case SIGSEGV: return "SIGSEGV (segmentation fault)";
    case SIGBUS: return "SIGBUS (bus error)";
    case SIGILL: return "SIGILL (illegal instruction)";
    case SIGABRT: return "SIGABRT (abort)";
    case SIGFPE: return "SIGFPE (floating-point error)";
    default: return "signal";
    }
}

bool WriteRegisters(int fd, const void* context)
{
    Line line(g_text, sizeof g_text);
#if defined(__x86_64__)
    if (!context)
        return WriteLine(fd, line.Str("registers: none"));
    const auto* uc = static_cast<const ucontext_t*>(context);
    static const struct {
        const char* name;
        int index;
    } kRegs[] = {
        {"rip", REG_RIP}, {"rsp", REG_RSP}, {"rbp", REG_RBP}, {"rax", REG_RAX},
        {"rbx", REG_RBX}, {"rcx", REG_RCX}, {"rdx", REG_RDX}, {"rsi", REG_RSI},
        {"rdi", REG_RDI}, {"r8", REG_R8},   {"r9", REG_R9},   {"r10", REG_R10},
        {"r11", REG_R11}, {"r12", REG_R12}, {"r13", REG_R13}, {"r14", REG_R14},
        {"r15", REG_R15}, {"eflags", REG_EFL}, {"err", REG_ERR}, {"trapno", REG_TRAPNO},
    };
    if (!WriteLine(fd, line.Str("registers:")))
        return false;
    for (const auto& reg : kRegs) {
        Line row(g_text, sizeof g_text);
        row.Str("  ").Str(reg.name).Str(" = ")
            .Hex(static_cast<unsigned long long>(uc->uc_mcontext.gregs[reg.index]));
        if (!WriteLine(fd, row))
            return false;
    }
    return true;
#else
    (void)context;
    return WriteLine(fd, line.Str("registers: not recorded on this architecture"));
#endif
}

// Reads the memory map into g_maps; returns the descriptor, still open when the map did
// not fit (the rest is copied from it), else -1.
int ReadMaps()
{
    g_mapsLength = 0;
    int in = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return -1;
    while (g_mapsLength < sizeof g_maps) {
        ssize_t n = read(in, g_maps + g_mapsLength, sizeof g_maps - g_mapsLength);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            close(in);
            return -1;
        }
        g_mapsLength += static_cast<std::size_t>(n);
    }
    return in;
}

bool ParseHex(const char*& p, const char* end, unsigned long long& value)
{
    const char* start = p;
    value = 0;
    for (; p < end; ++p) {
        char c = *p;
        int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (digit < 0)
            break;
        value = value * 16 + static_cast<unsigned long long>(digit);
    }
    return p > start;
}

// "path+0xOFFSET" of an address (the offset into the mapped file), from the map read.
void Locate(Line& line, unsigned long long address)
{
    const char* p = g_maps;
    const char* end = g_maps + g_mapsLength;
    while (p < end) {
        const char* eol = p;
        while (eol < end && *eol != '\n')
            ++eol;
        const char* q = p;
        unsigned long long start = 0, stop = 0, offset = 0;
        if (ParseHex(q, eol, start) && q < eol && *q++ == '-' && ParseHex(q, eol, stop) && start <= address &&
            address < stop) {
            // perms, then the file offset, device, inode and the path
            while (q < eol && *q == ' ')
                ++q;
            while (q < eol && *q != ' ')
                ++q;
            while (q < eol && *q == ' ')
                ++q;
            ParseHex(q, eol, offset);
            for (int field = 0; field < 2; ++field) {
                while (q < eol && *q == ' ')
                    ++q;
                while (q < eol && *q != ' ')
                    ++q;
            }
            while (q < eol && *q == ' ')
                ++q;
            if (q == eol)
                line.Str("[anonymous]");
            while (q < eol)
                line.Char(*q++);
            line.Str("+").Hex(address - start + offset);
            return;
        }
        p = eol + 1;
    }
    line.Str("[unmapped]");
}

bool CopyRest(int out, int in)
{
    char buffer[4096];
    bool ok = true;
    for (;;) {
        ssize_t n = read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        if (!WriteAll(out, buffer, static_cast<std::size_t>(n))) {
            ok = false;
            break;
        }
    }
    return ok;
}

bool WriteDump(int fd, int sig, const siginfo_t* info, const void* context)
{
    Line line(g_text, sizeof g_text);
    bool ok = WriteLine(fd, line.Str("crash report of ").Str(g_appName));
    ok = ok && WriteLine(fd, Line(g_text, sizeof g_text).Str("signal: ").Dec(sig).Str(" ")
                                 .Str(SignalName(sig)));
    if (info) {
        ok = ok && WriteLine(fd, Line(g_text, sizeof g_text).Str("code: ").Dec(info->si_code));
        ok = ok && WriteLine(fd, Line(g_text, sizeof g_text).Str("address: ")
                                     .Hex(reinterpret_cast<unsigned long long>(info->si_addr)));
    }
    ok = ok && WriteLine(fd, Line(g_text, sizeof g_text).Str("process: ").Dec(getpid()));
    ok = ok && WriteLine(fd, Line(g_text, sizeof g_text).Str("thread: ")
                                 .Dec(static_cast<long long>(syscall(SYS_gettid))));
    ok = ok && WriteRegisters(fd, context);
    // The frames are placed in the memory map (file and offset, for addr2line): naming
    // symbols would need the dynamic loader, which takes its lock.
    int rest = ReadMaps();
    ok = ok && WriteLine(fd, Line(g_text, sizeof g_text).Str("backtrace:"));
    int depth = ok ? backtrace(g_frames, static_cast<int>(sizeof g_frames / sizeof g_frames[0])) : 0;
    for (int i = 0; ok && i < depth; ++i) {
        Line frame(g_text, sizeof g_text);
        frame.Str("  #").Dec(i).Str(" ").Hex(reinterpret_cast<unsigned long long>(g_frames[i])).Str(" ");
        Locate(frame, reinterpret_cast<unsigned long long>(g_frames[i]));
        ok = WriteLine(fd, frame);
    }
    ok = ok && WriteLine(fd, Line(g_text, sizeof g_text).Str("memory map:"));
    ok = ok && WriteAll(fd, g_maps, g_mapsLength);
    if (rest >= 0) {
        ok = ok && CopyRest(fd, rest);
        close(rest);
    }
    return ok;
}

// The dump: a new file of mode 0600 in the folder checked at Install. What is at its name
// (an old dump, a link planted there) is removed first, never written through: O_EXCL
// makes a file of this process's or nothing.
int OpenDump()
{
    if (g_dumpFolderFd < 0) {
        errno = g_dumpFolderError;
        return -1;
    }
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int fd = openat(g_dumpFolderFd, g_dumpName, flags, 0600);
    if (fd < 0 && errno == EEXIST) {
        if (unlinkat(g_dumpFolderFd, g_dumpName, 0) != 0)
            return -1;
        fd = openat(g_dumpFolderFd, g_dumpName, flags, 0600);
    }
    return fd;
}

void StartReporter()
{
    if (!g_reporter[0])
        return;
    pid_t child = _Fork();
    if (child != 0)
        return;
    char flag[] = "--crash-report";
    char* argv[] = {g_reporter, flag, g_result, nullptr};
    execve(g_reporter, argv, environ);
    _exit(127);
}

void OnFatalSignal(int sig, siginfo_t* info, void* context)
{
    int savedErrno = errno;
    if (__atomic_exchange_n(&g_busy, 1, __ATOMIC_SEQ_CST)) {
        // Another thread is writing the dump; the process ends when it is done.
        for (;;)
            pause();
    }
    Report(Line(g_text, sizeof g_text).Str("begin TopLevelFilter:"));

    Line result(g_result, sizeof g_result);
    int fd = OpenDump();
    if (fd < 0) {
        result.Str("Failed to create dump file '").Str(g_dumpPath).Str("' (error ")
            .Dec(errno).Str(")");
    } else {
        bool ok = WriteDump(fd, sig, info, context);
        int writeErrno = errno;
        if (close(fd) != 0)
            ok = false;
        if (ok)
            result.Str("Saved dump file to '").Str(g_dumpPath).Str("'");
        else
            result.Str("Failed to save dump file to '").Str(g_dumpPath).Str("' (error ")
                .Dec(writeErrno).Str(")");
    }
    Report(result);
    StartReporter();

    // The action was reset on entry; the signal is blocked until we return, then the
    // default action ends the process (a fault re-raises itself on return anyway).
    raise(sig);
    errno = savedErrno;
}

// Holds the dump's folder when no other user can change what is in it: this user's or
// root's, and writable by nobody else unless sticky (where nobody else can remove or
// replace this user's files).
void OpenDumpFolder(const std::string& folder)
{
    if (g_dumpFolderFd >= 0)
        close(g_dumpFolderFd);
    g_dumpFolderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    g_dumpFolderError = errno;
    struct stat info {};
    if (g_dumpFolderFd >= 0 && (fstat(g_dumpFolderFd, &info) != 0 || (info.st_uid != 0 && info.st_uid != geteuid()) ||
                                ((info.st_mode & 022) != 0 && (info.st_mode & S_ISVTX) == 0))) {
        close(g_dumpFolderFd);
        g_dumpFolderFd = -1;
        g_dumpFolderError = EACCES;
    }
}

}  // namespace

CCrashDumpWriter::CCrashDumpWriter(const char* appName)
{
    if (appName && *appName)
        CopyBounded(g_appName, sizeof g_appName, appName);
}

CCrashDumpWriter::~CCrashDumpWriter()
{
    CopyBounded(g_appName, sizeof g_appName, "Application");
}

std::string CCrashDumpWriter::DumpFolderFor(const std::string& programPath)
{
    std::size_t slash = programPath.rfind('/');
    if (slash != std::string::npos)
        return slash == 0 ? std::string("/") : programPath.substr(0, slash);
    const char* temp = std::getenv("TMPDIR");
    return temp && *temp ? std::string(temp) : std::string("/tmp");
}

bool CCrashDumpWriter::Install()
{
    char exe[kPathMax];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    std::string program = n > 0 ? std::string(exe, static_cast<std::size_t>(n)) : std::string();
    std::string folder = DumpFolderFor(program);
    if (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    const std::string name = std::string(g_appName) + ".dmp";
    std::string path = folder + (folder == "/" ? "" : "/") + name;
    CopyBounded(g_dumpPath, sizeof g_dumpPath, path.c_str());
    CopyBounded(g_dumpName, sizeof g_dumpName, name.c_str());
    OpenDumpFolder(folder);

    if (g_installed)
        return true;
    // The first backtrace loads the unwinder; do it now, outside any handler.
    backtrace(g_frames, 1);

    // This thread's alternate stack; every other thread the program starts takes its own.
    win32::EnsureSignalStack();

    struct sigaction action {};
    action.sa_sigaction = OnFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    bool ok = true;
    for (int sig : kSignals)
        ok = sigaction(sig, &action, nullptr) == 0 && ok;
    g_installed = ok;
    return ok;
}

void CCrashDumpWriter::SetLogFile(const std::string& path)
{
    int old = g_logFd;
    g_logFd = path.empty() ? -1 : win32::OpenPrivateFile(path, false);
    if (old >= 0)
        close(old);
}

void CCrashDumpWriter::SetReporter(const std::string& program)
{
    CopyBounded(g_reporter, sizeof g_reporter, program.c_str());
}

std::string CCrashDumpWriter::DumpPath()
{
    return g_dumpPath;
}
