// The patch list file (little-endian, read and written whole): a u32 entry count, 1 to 1024,
// then the entries of 1316 bytes each:
//   0 szStamp[260]  260 dwType  264 szPackageName[260]  524 szPackagePath[260]
//   784 szTargetPath[260]  1044 szFileName[260]  1304 dwSize  1308 dwReserved1  1312 dwReserved2
// Texts are zero-terminated GBK; every text is ended inside its field when read.
#pragma once

#include <string>
#include <vector>

#include "platform/win32/WinTypes.h"

class CContainedFolder;

struct CPatchEntry {
    char szStamp[260] = {};
    DWORD dwType = 0;  // 1: a resource package; anything else a plain file
    char szPackageName[260] = {};
    char szPackagePath[260] = {};
    char szTargetPath[260] = {};
    char szFileName[260] = {};
    DWORD dwSize = 0;
    DWORD dwReserved1 = 0;
    DWORD dwReserved2 = 0;
};

constexpr std::size_t kPatchEntrySize = 1316;
constexpr DWORD kMaxPatchEntries = 1024;
// The longest list file there can be.
constexpr std::size_t kMaxPatchListBytes = 4 + kMaxPatchEntries * kPatchEntrySize;

// The list at `relative` (a name made by CheckEntryName) in the held folder `folder`, reached
// without following a link. False for a missing file, one that is not a plain file of this
// user's, a count outside 1..1024 or a file shorter than its count says; only the bytes that
// the count names are read.
bool ReadPatchList(CContainedFolder& folder, const std::string& relative, std::vector<CPatchEntry>& list);
// Written to a temporary file and renamed over the name (a link there is replaced, never
// written through); false on any failure.
bool WritePatchList(CContainedFolder& folder, const std::string& relative, const std::vector<CPatchEntry>& list);
// The entry as it is stored, and back.
std::string EncodePatchEntry(const CPatchEntry& entry);
CPatchEntry DecodePatchEntry(const unsigned char* bytes);
