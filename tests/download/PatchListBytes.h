// Patch lists for the patcher's tests: an entry of a file and the bytes of a whole list.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "download/PatchList.h"

inline CPatchEntry Entry(const char* name, const char* stamp, const std::string& content, const char* target = nullptr)
{
    CPatchEntry e;
    std::snprintf(e.szFileName, sizeof e.szFileName, "%s", name);
    std::snprintf(e.szStamp, sizeof e.szStamp, "%s", stamp);
    std::snprintf(e.szTargetPath, sizeof e.szTargetPath, "%s", target ? target : name);
    e.dwSize = static_cast<DWORD>(content.size());
    e.dwReserved1 = 11;
    return e;
}

inline std::string ListBytes(const std::vector<CPatchEntry>& list)
{
    std::string out(4, '\0');
    const DWORD n = static_cast<DWORD>(list.size());
    std::memcpy(out.data(), &n, 4);
    for (const CPatchEntry& e : list)
        out += EncodePatchEntry(e);
    return out;
}
