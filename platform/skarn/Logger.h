// The GUI library's log ("Tarnwick.log"): start-up steps, component and connection
// failures. Callers pass GBK text; the file on disk is UTF-8, one dated line per message.
// Safe to call from any thread; messages before StartLog are dropped.
#pragma once

#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

namespace Skarn {

class Logger {
public:
    static Logger& Instance();

    // Opens `fileName` (emptied first unless `append`) for writing at its end, so that the
    // lines another process appends stay: a file of mode 0600, never written through a link
    // (win32::OpenPrivateLog); false when it cannot be opened.
    bool StartLog(const std::string& fileName, bool append);
    void StopLog();
    void LogMsg(std::string_view gbkText);
    // A line that is UTF-8 already (the GUI system's own messages).
    void LogUtf8(std::string_view utf8Text);
    // printf-style form of LogMsg.
    void LogFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));

    std::string FileName() const;

    // How much the GUI library logs: 0 failures and warnings only (the default), 1 also
    // the steps of its work, 2 everything CEGUI reports. TARNWICK_GUI_LOG sets it at start.
    void SetLogLevel(int level) { m_level = level; }
    int GetLogLevel() const { return m_level; }

private:
    Logger() = default;
    ~Logger();

    mutable std::mutex m_lock;
    std::FILE* m_file = nullptr;
    std::string m_fileName;
    int m_level = 0;
};

}  // namespace Skarn
