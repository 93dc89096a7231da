// Other programs started by this one, and web pages opened in the user's browser.
//
// A program is started by its absolute path with an argument vector: never through a
// shell and never searched for on PATH, so no text given to it is ever read as a command.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace win32 {

class CChildProcess {
public:
    enum class WaitResult { Ended, TimedOut, Failed };
    static constexpr std::uint32_t kWaitForever = 0xFFFFFFFFu;
    // How long the end of a program is waited for after SIGKILL.
    static constexpr std::uint32_t kKillWaitMs = 1000;

    CChildProcess() = default;
    ~CChildProcess();  // Close()
    CChildProcess(CChildProcess&& other) noexcept;
    CChildProcess& operator=(CChildProcess&& other) noexcept;
    CChildProcess(const CChildProcess&) = delete;
    CChildProcess& operator=(const CChildProcess&) = delete;

    // Starts `program` (an absolute path, GBK, "\" taken as "/") with `arguments` after the
    // program's own name; the arguments reach the program byte for byte. The program gets
    // this process's environment with `settings` ("NAME=value", each replacing a variable
    // of that name), its current folder, and default signal handling. A process held
    // before is closed first. False with the last error set (and nothing started) for a
    // relative path or a program that cannot be run.
    bool Start(const char* program, const std::vector<std::string>& arguments,
               const std::vector<std::string>& settings = {});

    bool IsStarted() const { return m_pid > 0; }
    // Started and not ended yet.
    bool IsRunning();
    // Waits up to `milliseconds` (kWaitForever: no limit) for the program to end.
    WaitResult Wait(std::uint32_t milliseconds);
    // Ends the program at once (it gets no chance to clean up) and collects it. The wait
    // for its end is bounded (kKillWaitMs): a program stuck in the kernel is let go of, to
    // be collected when it ends, and the answer is false.
    bool Terminate();
    // Asks the program to end (SIGTERM), gives it up to `milliseconds`, then ends it at
    // once; it is collected either way. True once it has ended.
    bool Stop(std::uint32_t milliseconds);
    // Ends the program without anyone waiting for it: it has `graceMs` to end by itself,
    // then gets SIGTERM and `termWaitMs` more, then SIGKILL (at once when both are 0). The
    // process's ender thread keeps the time and collects it when it ends; this object lets
    // go of it at once (IsStarted() is false after).
    void EndInBackground(std::uint32_t graceMs, std::uint32_t termWaitMs);
    // Ended without being collected yet (never waits, collects nothing).
    bool HasEnded() const;
    // Readable once the program has ended, for a watch on the GUI loop (-1 when none).
    int EndDescriptor() const { return m_pidfd; }
    // After the program ended: its exit status, or 128 + the signal that ended it.
    int ExitCode() const { return m_exitCode; }
    pid_t ProcessId() const { return m_pid; }
    // Lets go of the program without ending it; it is collected when it ends.
    void Close();

private:
    void Collected(int status);

    pid_t m_pid = -1;
    int m_pidfd = -1;  // readable once the program ended
    bool m_ended = false;
    int m_exitCode = -1;
};

// Waits until every program handed to EndInBackground has ended, or has had SIGKILL and
// kKillWaitMs more (one stuck in the kernel is still collected when it ends, by nobody
// waiting). The program's end waits so too, so no program it ended outlives it by more.
void WaitForBackgroundEnds();

// True for an address that may be handed to the browser: "http://" or "https://" (any
// letter case) followed by at least one character, and no blank or control character.
bool IsOpenableUrl(std::string_view url);

// What opens a checked address (UTF-8). The default starts /usr/bin/xdg-open with it.
using UrlLauncher = bool (*)(const std::string& url);
void SetUrlLauncher(UrlLauncher launcher);  // null: the default

// Opens a web address (GBK) in the user's browser. Every other scheme (file, javascript,
// a program path, ...) is refused. True when the launcher took it.
bool OpenUrl(const char* url);

}  // namespace win32
