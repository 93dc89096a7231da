/*
 * Writes one connection's log lines to a file opened by Open and closed by Close or the
 * destructor. Each Write prefixes the local time to the millisecond and ends the line, and Flush
 * pushes buffered lines out.
 */
#include "platform/zeltor/NetLog.h"

#include <cstdarg>
#include <ctime>

#include <sys/time.h>

#include "platform/win32/CodePage.h"
#include "platform/win32/PrivateFile.h"

namespace Zeltor {

CNetLog::~CNetLog() { Close(); }

bool CNetLog::Open(const char* gbkFileName)
{
    Close();
    if (gbkFileName == nullptr || *gbkFileName == '\0') return false;
    // The name is converted to UTF-8 and its backslashes become slashes before the file is opened.
    std::string path = win32::GbkToUtf8(gbkFileName);
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
    m_file = win32::OpenPrivateLog(path, false);
    return m_file != nullptr;
}

void CNetLog::Close()
{
    if (m_file != nullptr) {
        std::fclose(m_file);
        m_file = nullptr;
    }
}

void CNetLog::Write(const char* format, ...)
{
    if (m_file == nullptr) return;
    timeval now{};
    gettimeofday(&now, nullptr);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    char stamp[40];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    // Milliseconds come from the microseconds: 123456 prints as .123.
    std::fprintf(m_file, "%s.%03ld ", stamp, static_cast<long>(now.tv_usec / 1000));
    va_list args;
    va_start(args, format);
    std::vfprintf(m_file, format, args);
    va_end(args);
    std::fputc('\n', m_file);
}

void CNetLog::Flush()
{
    if (m_file != nullptr) std::fflush(m_file);
}

}  // namespace Zeltor
