// The application's own settings in the key store, as MFC's CWinApp keeps them once
// SetRegistryKey is called: section `s`, entry `e` is the value `e` of the key
// HKEY_CURRENT_USER\Software\<registry key>\<profile name>\<s>.
//
// The profile name is the program's file name unless SetRegistryKey is given another.
// Before SetRegistryKey the readers give their defaults and the writers fail. Text is GBK.
#pragma once

#include <cstdint>
#include <string>

namespace win32 {

void SetRegistryKey(const char* registryKey, const char* profileName = nullptr);

// A REG_DWORD entry; the default when missing or of another kind.
std::uint32_t GetProfileInt(const char* section, const char* entry, std::int32_t defaultValue);
bool WriteProfileInt(const char* section, const char* entry, std::int32_t value);

// A REG_SZ entry; the default (null: "") when missing or of another kind.
std::string GetProfileString(const char* section, const char* entry, const char* defaultValue = nullptr);
// value null deletes the entry; entry null deletes the whole section.
bool WriteProfileString(const char* section, const char* entry, const char* value);

}  // namespace win32
