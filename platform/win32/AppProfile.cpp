/*
 * Keeps the application's settings under HKEY_CURRENT_USER: SetRegistryKey records a registry key
 * and a profile name, and every reader and writer builds its key path from them through AppKeyPath
 * and OpenSection. The two names are shared state behind one mutex; until SetRegistryKey gives a
 * non-empty key, readers return their defaults and writers return false. Strings are stored as
 * REG_SZ and numbers as REG_DWORD.
 */
#include "platform/win32/AppProfile.h"

#include "platform/win32/CodePage.h"
#include "platform/win32/Folders.h"
#include "platform/win32/Registry.h"
#include "platform/win32/ScopedKey.h"

#include <cstring>
#include <mutex>

namespace win32 {
namespace {

// Guards g_registryKey and g_profileName, which SetRegistryKey writes and AppKeyPath reads.
std::mutex g_mutex;
std::string g_registryKey;
std::string g_profileName;

// Used as the profile name when none is given: the module path after its last '/', e.g.
// "/opt/bin/tool" gives "tool"; a fixed name when the path cannot be read.
std::string ProgramName()
{
    char path[4096];
    if (GetModuleFileNameA(nullptr, path, sizeof(path)) == 0)
        return "Tarnwick";
    std::string_view name = path;
    std::size_t slash = name.rfind('/');
    return std::string(slash == std::string_view::npos ? name : name.substr(slash + 1));
}

// "Software\<key>\<profile>", empty before SetRegistryKey.
std::string AppKeyPath()
{
    std::lock_guard lock(g_mutex);
    if (g_registryKey.empty())
        return {};
    return "Software\\" + g_registryKey + "\\" + g_profileName;
}

// With create false only an existing section opens, so readers and deleters never make keys; a
// null section always fails.
bool OpenSection(const char* section, bool create, CScopedKey& key)
{
    // The path is copied under the lock and the lock is let go before any registry call.
    std::string app = AppKeyPath();
    if (app.empty() || !section)
        return false;
    std::string path = app + "\\" + section;
    return (create ? RegCreateKeyA(HKEY_CURRENT_USER, path.c_str(), key.Out())
                   : RegOpenKeyA(HKEY_CURRENT_USER, path.c_str(), key.Out())) == ERROR_SUCCESS;
}

}  // namespace

void SetRegistryKey(const char* registryKey, const char* profileName)
{
    std::lock_guard lock(g_mutex);
    g_registryKey = registryKey ? registryKey : "";
    g_profileName = profileName ? profileName : ProgramName();
}

std::uint32_t GetProfileInt(const char* section, const char* entry, std::int32_t defaultValue)
{
    CScopedKey key;
    if (!entry || !OpenSection(section, false, key))
        return static_cast<std::uint32_t>(defaultValue);
    std::uint32_t type = 0;
    std::uint32_t value = 0;
    std::uint32_t size = sizeof(value);
    // A value of another type, or one whose size is not four bytes, counts as missing.
    if (RegQueryValueExA(key.Get(), entry, nullptr, &type, reinterpret_cast<std::uint8_t*>(&value), &size) !=
            ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof(value))
        return static_cast<std::uint32_t>(defaultValue);
    return value;
}

bool WriteProfileInt(const char* section, const char* entry, std::int32_t value)
{
    CScopedKey key;
    if (!entry || !OpenSection(section, true, key))
        return false;
    return RegSetValueExA(key.Get(), entry, 0, REG_DWORD, reinterpret_cast<const std::uint8_t*>(&value),
                          sizeof(value)) == ERROR_SUCCESS;
}

std::string GetProfileString(const char* section, const char* entry, const char* defaultValue)
{
    const std::string fallback = defaultValue ? defaultValue : "";
    CScopedKey key;
    if (!entry || !OpenSection(section, false, key))
        return fallback;
    std::uint32_t type = 0;
    std::uint32_t size = 0;
    // This first query only learns the size, which counts the terminating NUL.
    if (RegQueryValueExA(key.Get(), entry, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ)
        return fallback;
    std::string value(size, '\0');
    if (RegQueryValueExA(key.Get(), entry, nullptr, &type, reinterpret_cast<std::uint8_t*>(value.data()),
                         &size) != ERROR_SUCCESS)
        return fallback;
    // Cuts at the first NUL: a stored "abc" has size 4 and ends as length 3.
    value.resize(std::strlen(value.c_str()));
    return value;
}

bool WriteProfileString(const char* section, const char* entry, const char* value)
{
    if (!section)
        return false;
    // A null entry deletes the whole section with its subkeys; a section already gone counts as
    // success.
    if (!entry) {
        std::string app = AppKeyPath();
        if (app.empty())
            return false;
        CScopedKey appKey;
        if (RegOpenKeyA(HKEY_CURRENT_USER, app.c_str(), appKey.Out()) != ERROR_SUCCESS)
            return true;  // nothing to delete
        LSTATUS status = RegDeleteTreeA(appKey.Get(), section);
        return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
    }
    // A null value deletes one entry; a missing section or entry counts as done.
    if (!value) {
        CScopedKey key;
        if (!OpenSection(section, false, key))
            return true;
        LSTATUS status = RegDeleteValueA(key.Get(), entry);
        return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
    }
    CScopedKey key;
    if (!OpenSection(section, true, key))
        return false;
    // The size includes the terminating NUL, as REG_SZ data carries it.
    return RegSetValueExA(key.Get(), entry, 0, REG_SZ, reinterpret_cast<const std::uint8_t*>(value),
                          static_cast<std::uint32_t>(std::strlen(value) + 1)) == ERROR_SUCCESS;
}

}  // namespace win32
