// Resource packages: every matching file of a folder tree packed into one file, served
// back by relative name as a pointer into the loaded package.
//
// Package file (little-endian u32s): "KPWT", version 50, entry count N, N entries of 60
// bytes (content offset from the start of the file, content size, name: lower case, zero-
// terminated within 52 bytes), then the contents in table order. Older packages start with
// 100, 50, N and 100 skipped bytes (112 in all); both are read, only the first is written.
//
// A loaded package is outside input: a table that does not fit the file, a name without
// its terminator or a content past the end refuses the whole package. Names are only keys;
// nothing read from a package becomes a path.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "sharedsvc/PelmoraApi.h"

class PELMORA_API CResData {
public:
    struct tagResEntry {
        std::uint32_t dwOffset;
        std::uint32_t dwSize;
        char szName[52];
    };
    static constexpr std::size_t kEntryBytes = 60;
    static constexpr std::size_t kNameBytes = 52;

    CResData();
    ~CResData();
    CResData(const CResData&) = delete;
    CResData& operator=(const CResData&) = delete;

    // Forgets the table, the data and the index.
    void InitData();
    // Packs the files below `root` whose extension holds one of the ";"-separated masks
    // into root + outName (joined as they stand; GBK paths, "\" or "/"). False when no file
    // matched, a relative name is longer than 51 bytes, a file cannot be read, or the
    // package cannot be written (the user is told); nothing is written then.
    bool CreateResFromDir(const std::string& root, const std::string& masks, const std::string& outName);
    // Enters every file below `folder` whose lower-cased extension holds `mask`.
    void FindDir(const std::string& folder, const std::string& mask, const std::string& root);
    // Writes the table as a package to `path`, each content read from root + its name.
    bool SaveDataToFile(const std::string& path, const std::string& root);
    // Loads a package; false (and nothing loaded) for a file that is missing or damaged.
    bool LoadResFromData(const std::string& path);
    // The content of `name` (any case) inside the loaded package and its size; null (the
    // size untouched) when nothing is loaded or the name is unknown.
    const std::uint8_t* ReadData(const char* name, std::uint32_t& size) const;
    // Kept for callers; has no effect.
    void SetMask(const std::string& mask);

private:
    bool AddEntry(const std::string& sourceName, std::uint64_t size);

    std::uint32_t m_dwCount = 0;
    std::vector<tagResEntry> m_entries;
    std::vector<std::uint8_t> m_data;
    std::map<std::string, std::size_t> m_index;  // lower-cased name -> entry
    // Each entry's name below the root as the folder spells it (the file system may tell
    // case apart, unlike package names).
    std::vector<std::string> m_sourceNames;
    // While a package is being built: the file being written (skipped by the scan) and
    // whether an entry could not be taken.
    std::string m_skipNativePath;
    bool m_entryRefused = false;
};
