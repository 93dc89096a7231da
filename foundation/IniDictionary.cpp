/*
 * Wraps an iniparser dictionary: Load drops any earlier dictionary, checks that the path names a
 * regular file, then parses it; each getter builds the "section:key" name and returns the caller's
 * default while nothing is loaded.
 */
#include "foundation/IniDictionary.h"

#include "platform/win32/NativePath.h"

#include <iniparser/iniparser.h>

#include <sys/stat.h>

namespace {

// Null parts count as empty, so section "Net" with a null key gives "Net:".
std::string EntryName(const char* section, const char* key)
{
    return std::string(section ? section : "") + ":" + (key ? key : "");
}

}  // namespace

CIniDictionary::~CIniDictionary()
{
    Free();
}

bool CIniDictionary::Load(const std::string& path)
{
    // Freeing first means a failed Load leaves the object unloaded rather than holding the
    // previous file.
    Free();
    const std::string native = win32::ToNativePath(path);
    struct stat info {};
    // iniparser reports a missing file on the standard error; a missing file is ordinary.
    if (::stat(native.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    m_pDictionary = iniparser_load(native.c_str());
    return m_pDictionary != nullptr;
}

void CIniDictionary::Free()
{
    if (m_pDictionary != nullptr) {
        iniparser_freedict(m_pDictionary);
        m_pDictionary = nullptr;
    }
}

std::string CIniDictionary::GetString(const char* section, const char* key, const char* defaultValue) const
{
    const char* fallback = defaultValue ? defaultValue : "";
    if (m_pDictionary == nullptr)
        return fallback;
    // The fallback is also iniparser's default, so a missing key answers with it too.
    const char* value = iniparser_getstring(m_pDictionary, EntryName(section, key).c_str(), fallback);
    return value ? value : fallback;
}

int CIniDictionary::GetInt(const char* section, const char* key, int defaultValue) const
{
    if (m_pDictionary == nullptr)
        return defaultValue;
    return iniparser_getint(m_pDictionary, EntryName(section, key).c_str(), defaultValue);
}

double CIniDictionary::GetDouble(const char* section, const char* key, double defaultValue) const
{
    if (m_pDictionary == nullptr)
        return defaultValue;
    return iniparser_getdouble(m_pDictionary, EntryName(section, key).c_str(), defaultValue);
}

bool CIniDictionary::GetBool(const char* section, const char* key, bool defaultValue) const
{
    if (m_pDictionary == nullptr)
        return defaultValue;
    // The default goes in as 1 or 0, and any non-zero answer reads as true.
    return iniparser_getboolean(m_pDictionary, EntryName(section, key).c_str(), defaultValue ? 1 : 0) != 0;
}
