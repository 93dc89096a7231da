// Diagnostics beside the GUI library's log: assertion reports, a function profiler with its
// application timer, dated logs, a function trace file and a formatted print to a log stream.
//
// Texts are GBK; every file written here is UTF-8. File names are relative to the current
// folder. These helpers assume the GUI thread (nothing here is locked).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <map>
#include <stdexcept>
#include <string>

// Raised by an assertion report once its line is written; what() is the report.
class CAssertException : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// "[file][line][function][expression]" to "./Log/assert.log", then CAssertException.
[[noreturn]] void AssertFail(const char* file, int line, const char* function, const char* expression);
// The same with "\n[message]" after it.
[[noreturn]] void AssertFailMessage(const char* file, int line, const char* function,
                                    const char* expression, const char* message);
// "S[file][line][function][expression]\n[message]": an assertion about what a server sent.
[[noreturn]] void AssertFailServer(const char* file, int line, const char* function,
                                   const char* expression, const char* message);
// "[file][line][function][expression]" to standard output only; returns.
void AssertPrint(const char* file, int line, const char* function, const char* expression);

// Appends the text and "\r\n" to "./Log/assert.log" (the folder is created when missing; a
// file that cannot be opened is skipped), then throws CAssertException with the text.
[[noreturn]] void WriteAssertLog(const char* text);

// The application timer: seconds as a double.
enum AppTimerCommand : int {
    kTimerReset = 0,         // base and last reading := now, running
    kTimerStart = 1,         // after a stop, the base moves forward by the stopped span
    kTimerStop = 2,          // remembers now; the application time stands still
    kTimerAbsoluteTime = 4,  // now
    kTimerAppTime = 5,       // now - base
    kTimerElapsedTime = 6,   // time since the previous command 6
};
// Unknown commands (3, advance, included) do nothing and give 0. The timer starts, as if
// reset, at its first use.
double AppTimer(int command);

// The sources of time: a monotonic clock in seconds for the timer, and the local calendar
// time for dated logs and the profile report. Null restores the real ones; replacing the
// clock also resets the timer.
using MonotonicSource = double (*)();
using LocalTimeSource = std::tm (*)();
void SetAppTimerSource(MonotonicSource source);
void SetLocalTimeSource(LocalTimeSource source);
std::tm LocalTimeNow();

// Times named functions. One process-wide profiler (Instance) writes its report
// "funcperformance.log" when the program ends, when at least one function was entered.
class CFuncProfiler {
public:
    struct Record {
        bool running = false;
        std::uint32_t calls = 0;
        double start = 0;  // application time of the last entry, seconds
        double total = 0;  // seconds
    };

    explicit CFuncProfiler(std::string logFileName = "funcperformance.log");
    ~CFuncProfiler();
    CFuncProfiler(const CFuncProfiler&) = delete;
    CFuncProfiler& operator=(const CFuncProfiler&) = delete;

    static CFuncProfiler& Instance();

    void Enter(const std::string& name);
    void Leave(const std::string& name);
    const Record* Find(const std::string& name) const;

    // Appends the report to the log file; false (nothing written) when no function was
    // entered or the file does not open.
    bool WriteReport() const;

private:
    std::string m_logFileName;
    std::map<std::string, Record> m_records;
};

// Enters the named function on construction and leaves it on destruction.
class CFuncProfileScope {
public:
    explicit CFuncProfileScope(std::string name, CFuncProfiler& profiler = CFuncProfiler::Instance());
    ~CFuncProfileScope();
    CFuncProfileScope(const CFuncProfileScope&) = delete;
    CFuncProfileScope& operator=(const CFuncProfileScope&) = delete;

private:
    std::string m_name;
    CFuncProfiler& m_profiler;
};

// Appends "YYYY-MM-DD HH:MM:SS    message" (message at most 1023 bytes) to
// "Log/YYYY-MM-DD/HH.log" of the local date and hour, creating the folders when missing.
void WriteDatedLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Appends "<Fun>text</Fun>" (text at most 4095 bytes) to the process-wide trace (at most
// kFuncTraceLimit bytes; entries past it are dropped) and rewrites the trace file as
// "<FunList>", the trace, "</FunList>". The file is named like the program's own file with
// ".xml" appended.
inline constexpr std::size_t kFuncTraceLimit = 64 * 1024;
void WriteFuncTraceXml(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Names the trace file (a file-system path) and empties the trace.
void SetFuncTraceFile(const std::string& path);

// When a log stream is set, formats at most 4095 bytes and writes them to it.
void LogPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Sets the stream of LogPrintf (null: none; not owned) and returns the previous one.
std::FILE* SetLogPrintfStream(std::FILE* stream);
