/*
 * Collects the program's diagnostics: assertion reports that log and then throw, an application
 * timer that can stop and resume, a function profiler timed by it, a log file per hour, a function
 * trace rewritten whole as XML, and an optional printf stream. Text is formatted in GBK and turned
 * into UTF-8 only when written. The clock and the local time come from replaceable sources, and
 * replacing the clock resets the timer. Every write opens, writes and closes its file through the
 * private-log opener.
 */
#include "foundation/Diagnostics.h"

#include "foundation/FileHelpers.h"
#include "foundation/PathParts.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/PrivateFile.h"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <string_view>

namespace {

// Formats into a string of at most maxBytes, cut on a character boundary.
std::string FormatBounded(std::size_t maxBytes, const char* format, va_list args)
{
    if (format == nullptr)
        return {};
    // vsnprintf is given one byte more than the string's size, so its terminating zero lands in
    // the string's own terminator slot.
    std::string text(maxBytes + 1, '\0');
    const int n = std::vsnprintf(text.data(), text.size() + 1, format, args);
    if (n < 0)
        return {};
    // n is the untruncated length: with maxBytes 1023, a 2000-byte message keeps 1024 bytes here,
    // and the cut then leaves at most 1023 ending on a character boundary.
    text.resize(std::min<std::size_t>(static_cast<std::size_t>(n), text.size()));
    text.resize(win32::GbkCutLength(text, maxBytes));
    return text;
}

// Formats without a bound.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // The first vsnprintf consumes args, so the second pass needs its own copy.
    va_list again;
    va_copy(again, args);
    // A null buffer only measures the length; a zero or negative result leaves the text empty.
    const int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text;
    if (n > 0) {
        text.resize(static_cast<std::size_t>(n));
        std::vsnprintf(text.data(), text.size() + 1, format, again);
    }
    va_end(again);
    return text;
}

const char* OrEmpty(const char* text)
{
    return text != nullptr ? text : "";
}

// Appends UTF-8 bytes to a file (emptied first with `empty`); false when it does not open.
// What the program logs is the user's alone: a file of mode 0600, never written through a
// link (win32::OpenPrivateLog).
bool AppendToFile(const std::string& nativePath, std::string_view bytes, bool empty = false)
{
    std::FILE* f = win32::OpenPrivateLog(nativePath, empty);
    if (f == nullptr)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose is checked as well, since buffered bytes may fail only when they are flushed at
    // close.
    return std::fclose(f) == 0 && ok;
}

// ---- time sources ----

// (<chrono> cannot be used here: its "µs" literal has no GBK form.)
double SteadySeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

std::tm RealLocalTime()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

MonotonicSource g_monotonic = &SteadySeconds;
LocalTimeSource g_localTime = &RealLocalTime;

struct TimerState {
    bool initialized = false;
    bool stopped = false;
    double base = 0;
    double lastElapsed = 0;
    double stopTime = 0;
};
// base is zero application time, lastElapsed the reading taken by the last elapsed-time request,
// and stopTime the clock value when the timer stopped.
TimerState g_timer;

// ---- trace and log stream ----

std::string ProgramTraceFile()
{
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
    // readlink does not add a terminating zero, so the returned length builds the string; on
    // failure a fixed name in the working folder is used.
    if (n <= 0)
        return "Tarnwick.xml";
    return std::string(path, static_cast<std::size_t>(n)) + ".xml";
}

struct TraceState {
    bool named = false;
    std::string fileName;
    std::string trace;  // UTF-8
};
TraceState g_trace;

std::FILE* g_logStream = nullptr;

}  // namespace

// ---- assertion reports ----

void WriteAssertLog(const char* text)
{
    const std::string report = OrEmpty(text);
    MakeDirectoryPath("./Log/");
    AppendToFile("./Log/assert.log", win32::GbkToUtf8(report) + "\r\n");
    // The report is on disk before the throw, so the assertion never returns to its caller.
    throw CAssertException(report);
}

void AssertFail(const char* file, int line, const char* function, const char* expression)
{
    WriteAssertLog(Format("[%s][%d][%s][%s]", OrEmpty(file), line, OrEmpty(function), OrEmpty(expression)).c_str());
}

void AssertFailMessage(const char* file, int line, const char* function, const char* expression,
                       const char* message)
{
    WriteAssertLog(Format("[%s][%d][%s][%s]\n[%s]", OrEmpty(file), line, OrEmpty(function),
                          OrEmpty(expression), OrEmpty(message))
                       .c_str());
}

void AssertFailServer(const char* file, int line, const char* function, const char* expression,
                      const char* message)
{
    WriteAssertLog(Format("S[%s][%d][%s][%s]\n[%s]", OrEmpty(file), line, OrEmpty(function),
                          OrEmpty(expression), OrEmpty(message))
                       .c_str());
}

void AssertPrint(const char* file, int line, const char* function, const char* expression)
{
    const std::string text =
        Format("[%s][%d][%s][%s]", OrEmpty(file), line, OrEmpty(function), OrEmpty(expression));
    std::fputs(win32::GbkToUtf8(text).c_str(), stdout);
    std::fflush(stdout);
}

// ---- application timer ----

void SetAppTimerSource(MonotonicSource source)
{
    g_monotonic = source != nullptr ? source : &SteadySeconds;
    // A base taken from the old clock means nothing for the new one, so the timer starts over.
    g_timer = TimerState{};
}

void SetLocalTimeSource(LocalTimeSource source)
{
    g_localTime = source != nullptr ? source : &RealLocalTime;
}

std::tm LocalTimeNow()
{
    return g_localTime();
}

double AppTimer(int command)
{
    const double now = g_monotonic();
    TimerState& t = g_timer;
    // The first call of any command sets the base, so application time counts from that call.
    if (!t.initialized) {
        t.initialized = true;
        t.base = now;
        t.lastElapsed = now;
    }
    // While stopped, the application time stands still at the stop.
    const double current = t.stopped ? t.stopTime : now;
    switch (command) {
    case kTimerReset:
        t.base = now;
        t.lastElapsed = now;
        t.stopped = false;
        return 0;
    case kTimerStart:
        if (t.stopped) {
            // Stopped at 10 and started at 14, base moves 4 forward; app time read at 15 gives 11,
            // resuming from 10.
            t.base += now - t.stopTime;
            t.stopped = false;
        }
        return 0;
    case kTimerStop:
        if (!t.stopped) {
            t.stopTime = now;
            t.stopped = true;
        }
        return 0;
    case kTimerAbsoluteTime:
        return now;
    case kTimerAppTime:
        return current - t.base;
    case kTimerElapsedTime: {
        // While stopped, current stays at stopTime, so after the first read every later elapsed
        // time is 0.
        const double elapsed = current - t.lastElapsed;
        t.lastElapsed = current;
        return elapsed;
    }
    default:
        return 0;
    }
}

// ---- function profiler ----

namespace {
// The process-wide profiler exists from start-up on, so that its application time covers
// the whole run.
[[maybe_unused]] const bool g_profilerBuilt = (CFuncProfiler::Instance(), true);
}  // namespace

CFuncProfiler::CFuncProfiler(std::string logFileName) : m_logFileName(std::move(logFileName))
{
    // Sets up the timer if this is its first use and resumes it if it was stopped.
    AppTimer(kTimerStart);
}

CFuncProfiler::~CFuncProfiler()
{
    // For the process-wide instance the report is written when static objects are destroyed at
    // exit.
    WriteReport();
}

CFuncProfiler& CFuncProfiler::Instance()
{
    static CFuncProfiler profiler;
    return profiler;
}

void CFuncProfiler::Enter(const std::string& name)
{
    // operator[] creates the record on first entry; re-entering a running name restarts its start,
    // and the second Leave is ignored because running is already false.
    Record& r = m_records[name];
    r.running = true;
    r.start = AppTimer(kTimerAppTime);
}

void CFuncProfiler::Leave(const std::string& name)
{
    const auto it = m_records.find(name);
    if (it == m_records.end() || !it->second.running)
        return;
    Record& r = it->second;
    r.total += AppTimer(kTimerAppTime) - r.start;
    r.calls += 1;
    r.running = false;
}

const CFuncProfiler::Record* CFuncProfiler::Find(const std::string& name) const
{
    const auto it = m_records.find(name);
    return it != m_records.end() ? &it->second : nullptr;
}

bool CFuncProfiler::WriteReport() const
{
    // Nothing profiled writes no file and returns false.
    if (m_records.empty())
        return false;
    const std::tm now = LocalTimeNow();
    const double appMs = AppTimer(kTimerAppTime) * 1000.0;
    std::string report = Format("Release version ********时间:%02d/%02d/%02d %02d:%02d:%02d********\r\n",
                                now.tm_mon + 1, now.tm_mday, now.tm_year % 100, now.tm_hour, now.tm_min,
                                now.tm_sec);
    report += Format("Total:%d\r\n", static_cast<int>(appMs));
    report += "functions performance log:\r\n";
    report += Format("|%-30s|%-11s|%-11s|%-15s|%-12s|\r\n", "功能", "花费时间", "调用次数", "平均调用时间",
                     "总百分比");
    for (const auto& [name, r] : m_records) {
        const double totalMs = r.total * 1000.0;
        // A function never left has no calls, and a zero run time no share: both show 0.
        const double average = r.calls != 0 ? totalMs / r.calls : 0.0;
        // 0.25 s of a 2 s run gives 250 ms and 12.5 percent.
        const double percent = appMs > 0 ? totalMs * 100.0 / appMs : 0.0;
        report += Format("|%-30s|%11d|%11u|%15f|%12f|\r\n", name.c_str(), static_cast<int>(totalMs), r.calls,
                         average, percent);
    }
    return AppendToFile(ToNativePath(m_logFileName), win32::GbkToUtf8(report));
}

CFuncProfileScope::CFuncProfileScope(std::string name, CFuncProfiler& profiler)
    : m_name(std::move(name)), m_profiler(profiler)
{
    m_profiler.Enter(m_name);
}

CFuncProfileScope::~CFuncProfileScope()
{
    m_profiler.Leave(m_name);
}

// ---- dated log ----

void WriteDatedLog(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string message = FormatBounded(1023, format, args);
    va_end(args);

    const std::tm now = LocalTimeNow();
    // One folder per day and one file per hour: a message at 14:05 goes to Log/YYYY-MM-DD/14.log.
    const std::string day = Format("%04d-%02d-%02d", now.tm_year + 1900, now.tm_mon + 1, now.tm_mday);
    const std::string folder = "Log/" + day + "/";
    MakeDirectoryPath(folder);
    const std::string line =
        Format("%s %02d:%02d:%02d    ", day.c_str(), now.tm_hour, now.tm_min, now.tm_sec) + message + "\n";
    AppendToFile(folder + Format("%02d.log", now.tm_hour), win32::GbkToUtf8(line));
}

// ---- function trace ----

void SetFuncTraceFile(const std::string& path)
{
    // Naming a new file drops the trace collected so far.
    g_trace.named = true;
    g_trace.fileName = path;
    g_trace.trace.clear();
}

void WriteFuncTraceXml(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string text = FormatBounded(4095, format, args);
    va_end(args);

    if (!g_trace.named) {
        g_trace.named = true;
        g_trace.fileName = ProgramTraceFile();
    }
    const std::string entry = "<Fun>" + win32::GbkToUtf8(text) + "</Fun>";
    // Entries past the limit are dropped, but the whole list is still rewritten with the file
    // emptied first, so the file always holds one complete FunList.
    if (g_trace.trace.size() + entry.size() <= kFuncTraceLimit)
        g_trace.trace += entry;
    AppendToFile(g_trace.fileName, "<FunList>" + g_trace.trace + "</FunList>", true);
}

// ---- log stream ----

std::FILE* SetLogPrintfStream(std::FILE* stream)
{
    // The previous stream is returned, not closed; the caller keeps ownership of both.
    std::FILE* previous = g_logStream;
    g_logStream = stream;
    return previous;
}

void LogPrintf(const char* format, ...)
{
    if (g_logStream == nullptr)
        return;
    va_list args;
    va_start(args, format);
    const std::string text = win32::GbkToUtf8(FormatBounded(4095, format, args));
    va_end(args);
    std::fwrite(text.data(), 1, text.size(), g_logStream);
    // Flushing after each message keeps the stream current even if the process ends without
    // closing it.
    std::fflush(g_logStream);
}
