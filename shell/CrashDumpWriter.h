// The crash filter: when the process takes a fatal signal (segmentation fault, bus error,
// illegal instruction, abort, floating-point error) it writes a diagnostic file
// "<name>.dmp" into the program folder (the temporary folder when the program's path has
// no folder) holding the signal, the registers, a backtrace and the memory map, then lets
// the signal take its default course.
//
// The dump is a new file of mode 0600, made in the folder held open since Install, and only
// when that folder is this user's or root's and nobody else may write it (unless sticky):
// whatever is at its name (an old dump, a symbolic link planted there) is removed first and
// never written through. The log given with SetLogFile is opened as every log of the
// program's (win32::OpenPrivateFile: mode 0600, never through a link).
//
// Everything the handler needs (paths, buffers, the log descriptor) is prepared by Install
// and the setters. The handler runs on the faulting thread's alternate signal stack: Install
// makes the installing thread's, every thread the program starts makes its own
// (win32::EnsureSignalStack, platform/win32/SignalStack.h). The handler itself only makes
// async-signal-safe calls: no allocation, no locks, no stdio. Backtrace frames are written as addresses with
// the mapped file and offset (resolve them with addr2line); naming symbols would need the
// dynamic loader and its lock.
//
// A crashed process cannot safely run a dialog, so the user learns about the crash in
// three ways: the result line goes to standard error and to the log file given with
// SetLogFile, and, when a reporter program is given with SetReporter, a fresh process
// "<reporter> --crash-report <result text>" is started which can show a message box.
#pragma once

#include <string>

class CCrashDumpWriter {
public:
    // `appName` names the dump file; null or empty gives "Application".
    explicit CCrashDumpWriter(const char* appName = nullptr);
    ~CCrashDumpWriter();

    CCrashDumpWriter(const CCrashDumpWriter&) = delete;
    CCrashDumpWriter& operator=(const CCrashDumpWriter&) = delete;

    // Installs the handler for SIGSEGV, SIGBUS, SIGILL, SIGABRT and SIGFPE. Idempotent.
    bool Install();

    // The log file that receives "begin TopLevelFilter:" and the result line (appended).
    // An empty path stops logging.
    static void SetLogFile(const std::string& path);
    // The program started after the dump with "--crash-report" and the result text.
    static void SetReporter(const std::string& program);

    // Where the dump goes, fixed (and its folder checked and held) at Install.
    static std::string DumpPath();

    // The folder of the dump for a program path: its folder, else the temporary folder.
    static std::string DumpFolderFor(const std::string& programPath);
};
