// The network log of one connection ("LogonNet.log", "GameNet.log", ...): connection
// events, message commands and sizes, one dated UTF-8 line each. Message data is never
// written: it carries password digests.
#pragma once

#include <cstdio>
#include <string>

namespace Zeltor {

class CNetLog {
public:
    CNetLog() = default;
    CNetLog(const CNetLog&) = delete;
    CNetLog& operator=(const CNetLog&) = delete;
    ~CNetLog();

    // Opens (appending) the log named in GBK, a file of mode 0600 never written through a
    // link (win32::OpenPrivateLog); an empty or null name closes it. False when the file
    // cannot be opened.
    bool Open(const char* gbkFileName);
    void Close();
    bool IsOpen() const { return m_file != nullptr; }

    // One line; `format` and its arguments must be plain ASCII or UTF-8.
    void Write(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Pushes buffered lines to the file (after connection events).
    void Flush();

private:
    std::FILE* m_file = nullptr;
};

}  // namespace Zeltor
