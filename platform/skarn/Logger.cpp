#include "platform/skarn/Logger.h"

#include "platform/win32/CodePage.h"
#include "platform/win32/PrivateFile.h"

#include <cstdarg>
#include <ctime>
#include <vector>

namespace Skarn {

Logger& Logger::Instance()
{
    static Logger instance;
    return instance;
}

Logger::~Logger()
{
    StopLog();
}

bool Logger::StartLog(const std::string& fileName, bool append)
{
    std::lock_guard guard(m_lock);
    if (m_file)
        std::fclose(m_file);
    // Written at its end whatever its length: another instance of the program appends its
    // lines to the same file, and a file written from its own offset would write over them.
    // The log names accounts and servers: it is the user's alone (win32::OpenPrivateLog).
    m_file = win32::OpenPrivateLog(fileName, !append);
    m_fileName = m_file ? fileName : std::string();
    return m_file != nullptr;
}

void Logger::StopLog()
{
    std::lock_guard guard(m_lock);
    if (m_file)
        std::fclose(m_file);
    m_file = nullptr;
}

void Logger::LogMsg(std::string_view gbkText)
{
    LogUtf8(win32::GbkToUtf8(gbkText));
}

void Logger::LogUtf8(std::string_view line)
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S ", &local);

    std::lock_guard guard(m_lock);
    if (!m_file)
        return;
    std::fputs(stamp, m_file);
    std::fwrite(line.data(), 1, line.size(), m_file);
    std::fputc('\n', m_file);
    std::fflush(m_file);
}

void Logger::LogFormat(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::vector<char> text(n > 0 ? static_cast<std::size_t>(n) + 1 : 1, '\0');
    if (n > 0)
        std::vsnprintf(text.data(), text.size(), format, args);
    va_end(args);
    LogMsg(text.data());
}

std::string Logger::FileName() const
{
    std::lock_guard guard(m_lock);
    return m_fileName;
}

}  // namespace Skarn
