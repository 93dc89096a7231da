/*
 * Wraps the private-profile calls for the one path SetFile stored. Writes and deletes turn the
 * call's success into 0 or an error code through LastErrorOf. List reads go through ReadList,
 * which retries with a larger buffer until the list fits, and SplitList, which hands each
 * zero-separated entry on.
 */
#include "foundation/IniFile.h"

#include "platform/win32/LastError.h"
#include "platform/win32/NativePath.h"
#include "platform/win32/Profile.h"

#include <sys/stat.h>

#include <cstring>
#include <functional>
#include <string_view>

namespace {

// A default that no stored value is expected to match: when the read gives it back unchanged, the
// key is taken as absent.
constexpr const char* kMissingValue = "!*&*none-value*&!*";

// Longest value GetString returns.
constexpr std::uint32_t kValueBuffer = 260;

bool IsFile(const std::string& path)
{
    struct stat info {};
    return !path.empty() && ::stat(win32::ToNativePath(path).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Reads a list of zero-ended entries with a buffer that grows until the list fits, so no
// entry is ever cut. `read` fills the buffer and returns the bytes copied.
std::string ReadList(const std::function<std::uint32_t(char*, std::uint32_t)>& read)
{
    // The buffer grows fourfold from 2048 (8192, 32768, ...); once size is at least 1<<30, which
    // in this sequence first happens at 2^31, the list is returned even if cut.
    std::uint32_t size = 2048;
    for (;;) {
        std::string buffer(size, '\0');
        std::uint32_t copied = read(buffer.data(), size);
        // A list that did not fit comes back cut, with size - 2 bytes.
        if (copied + 2 < size || size >= (1u << 30)) {
            buffer.resize(copied);
            return buffer;
        }
        size *= 4;
    }
}

// Hands every entry of a zero-separated list to `take`.
void SplitList(std::string_view list, const std::function<void(std::string_view)>& take)
{
    std::size_t start = 0;
    while (start < list.size()) {
        // An entry with no closing zero runs to the end of the list; empty pieces between adjacent
        // zeros are skipped.
        std::size_t end = list.find('\0', start);
        if (end == std::string_view::npos)
            end = list.size();
        if (end > start)
            take(list.substr(start, end - start));
        start = end + 1;
    }
}

std::uint32_t LastErrorOf(bool ok)
{
    if (ok)
        return 0;
    std::uint32_t code = win32::GetLastError();
    // A failed call that left no error code still reports ERROR_GEN_FAILURE, so a failure never
    // comes back as 0.
    return code != 0 ? code : win32::ERROR_GEN_FAILURE;
}

}  // namespace

bool CIniFile::FileExists() const
{
    return IsFile(m_strFile);
}

std::uint32_t CIniFile::SetFile(const std::string& path)
{
    if (!IsFile(path))
        return 1;
    m_strFile = path;
    return 0;
}

std::uint32_t CIniFile::GetString(std::string& value, const char* section, const char* key) const
{
    char buffer[kValueBuffer] = {};
    // A missing key gets the "" default; the 260-byte buffer bounds the value at 259 bytes plus
    // its zero.
    win32::GetPrivateProfileStringA(section, key, "", buffer, sizeof buffer, m_strFile.c_str());
    value = buffer;
    return 0;
}

std::uint32_t CIniFile::WriteString(const char* section, const char* key, const char* value, bool create) const
{
    if (!create) {
        // The sentinel is 18 bytes and fits this buffer whole; a longer stored value is cut at 31
        // bytes but still differs from it.
        char buffer[32] = {};
        win32::GetPrivateProfileStringA(section, key, kMissingValue, buffer, sizeof buffer, m_strFile.c_str());
        if (std::strcmp(buffer, kMissingValue) == 0)
            return 0;
    }
    return LastErrorOf(win32::WritePrivateProfileStringA(section, key, value, m_strFile.c_str()));
}

std::uint32_t CIniFile::DeleteSection(const char* section) const
{
    // A null key makes the profile call delete the whole section.
    return LastErrorOf(win32::WritePrivateProfileStringA(section, nullptr, nullptr, m_strFile.c_str()));
}

std::uint32_t CIniFile::DeleteKey(const char* section, const char* key) const
{
    // A null key would delete the whole section, so it is refused here instead.
    if (key == nullptr)
        return win32::ERROR_INVALID_PARAMETER;
    return LastErrorOf(win32::WritePrivateProfileStringA(section, key, nullptr, m_strFile.c_str()));
}

std::uint32_t CIniFile::DeleteAllSections() const
{
    std::vector<std::string> names;
    // Names are read once up front, so deleting does not disturb the walk; sections deleted before
    // a failure stay deleted.
    GetSectionNames(names);
    for (const std::string& name : names) {
        if (std::uint32_t code = DeleteSection(name.c_str()); code != 0)
            return code;
    }
    return 0;
}

std::uint32_t CIniFile::GetSectionNames(std::vector<std::string>& names) const
{
    if (!FileExists())
        return static_cast<std::uint32_t>(names.size());
    std::string list = ReadList([this](char* buffer, std::uint32_t size) {
        return win32::GetPrivateProfileSectionNamesA(buffer, size, m_strFile.c_str());
    });
    SplitList(list, [&names](std::string_view name) { names.emplace_back(name); });
    return static_cast<std::uint32_t>(names.size());
}

std::uint32_t CIniFile::GetSection(std::vector<std::string>& keys, std::vector<std::string>& values,
                                   const char* section) const
{
    if (!FileExists())
        return static_cast<std::uint32_t>(keys.size());
    std::string list = ReadList([this, section](char* buffer, std::uint32_t size) {
        return win32::GetPrivateProfileSectionA(section, buffer, size, m_strFile.c_str());
    });
    SplitList(list, [&keys, &values](std::string_view entry) {
        // Only the first '=' splits, so "a=b=c" gives key "a" and value "b=c".
        std::size_t equals = entry.find('=');
        if (equals == std::string_view::npos) {
            keys.emplace_back();
            values.emplace_back(entry);
        } else {
            keys.emplace_back(entry.substr(0, equals));
            values.emplace_back(entry.substr(equals + 1));
        }
    });
    return static_cast<std::uint32_t>(keys.size());
}
