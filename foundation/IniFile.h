// A reader and writer of one INI file over the private-profile functions, with whole-section
// reads and a write mode that only updates keys that already exist.
//
// Paths are program text (GBK, "\" or "/" between folders). Results are 0 for success or
// the system error code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CIniFile {
public:
    // Stores the path when the file exists (0); else returns 1 and keeps the old path.
    std::uint32_t SetFile(const std::string& path);
    const std::string& GetFile() const { return m_strFile; }

    // The value, "" when missing; at most 259 bytes.
    std::uint32_t GetString(std::string& value, const char* section, const char* key) const;

    // Writes the value. Without `create`, a key that is not in the file is left out and the
    // file is not changed.
    std::uint32_t WriteString(const char* section, const char* key, const char* value, bool create) const;

    std::uint32_t DeleteSection(const char* section) const;
    std::uint32_t DeleteKey(const char* section, const char* key) const;
    // Deletes every section; stops at the first failure and returns its code.
    std::uint32_t DeleteAllSections() const;

    // Appends the section names; nothing when the file does not exist. Returns the count
    // of names in `names`.
    std::uint32_t GetSectionNames(std::vector<std::string>& names) const;

    // Appends the section's entries split at their first "=" (an entry without one has an
    // empty key and is the value whole); nothing when the file does not exist. Returns the
    // count of keys in `keys`.
    std::uint32_t GetSection(std::vector<std::string>& keys, std::vector<std::string>& values,
                             const char* section) const;

private:
    bool FileExists() const;

    std::string m_strFile;
};
