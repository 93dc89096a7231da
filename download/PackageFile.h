// Unpacking what a download brings: the system's own package format and zip archives.
//
// Package file: any file (as a rule a program) followed by entries and a 20-byte trailer at
// its very end, all numbers little-endian u32:
//   trailer: magic "CTXE" (0x45585443), offset of the first entry, entry count, size of the
//            whole file (must equal the real size), package number (the game kind id)
//   entry:   path[80] (zero-terminated, relative, "\" between folders, GBK), file size,
//            stored size (the length of a zlib stream; 0: stored as it is), then the data
// Every entry must lie between its offset and the trailer; a damaged package stops at the
// first entry that does not.
//
// Every name is checked with CheckEntryName and written through CContainedFolder: a name
// that would leave the target folder is refused and logged, and counts as a failure.
//
// An extraction asked to stop ends at an entry boundary: the entries before it are in place
// and complete, the entry being written is dropped (its target is left as it was) and no
// later entry is started.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/win32/WinTypes.h"

class CContainedFolder;

constexpr std::uint32_t kPackageMagic = 0x45585443;  // "CTXE"
constexpr std::size_t kPackageTrailerSize = 20;
constexpr std::size_t kPackageEntryHeadSize = 88;
constexpr std::size_t kPackagePathSize = 80;

// What an extraction did: entries written, names refused, entries that failed (damaged data,
// a file that could not be written), whether the archive itself was damaged and whether the
// extraction was stopped before its end. `folderError` is the system's error number of the
// first write that the target folder refused (full or read-only, see IsFolderRefusal); 0 when
// the folder took everything it was given.
struct CExtractReport {
    int written = 0;
    int refused = 0;
    int failed = 0;
    bool damaged = false;
    bool stopped = false;
    int folderError = 0;
    bool Ok() const { return refused == 0 && failed == 0 && !damaged && !stopped; }
};

// Asked before each entry and between the blocks of an entry; true stops the extraction.
using CExtractStop = std::function<bool()>;

// Limits against archives that expand without bound: an entry larger than kMaxEntrySize, or
// one of more than kBombMinSize that expands more than kBombRatio times, is refused.
constexpr std::uint64_t kMaxEntrySize = 4ull << 30;
constexpr std::uint64_t kBombMinSize = 16ull << 20;
constexpr std::uint64_t kBombRatio = 200;

// The file is the descriptor `file` of the download, opened once through the folder it was
// downloaded into and read by ranges from then on (its offset is neither used nor moved),
// never by a name; the entries are written through `folder`, the held folder they go to.
//
// The package number, or -1 when the file is not a package.
int ExtractPackageFile(int file, CContainedFolder& folder, CExtractReport* report = nullptr,
                       const CExtractStop& stop = {});
// 1 when the file opened as a zip archive, 0 when it is not one.
int ExtractZipFile(int file, CContainedFolder& folder, CExtractReport* report = nullptr,
                   const CExtractStop& stop = {});
// What the extractions above would take the file for, without writing anything: the
// package number (-1: not a package), and whether it is a zip archive (it ends with a
// complete end record).
int PackageNumber(int file);
bool IsZipArchive(int file);

// What a file that is neither a package nor a zip archive is, by its headers.
enum class CProgramFile {
    None,     // no program: neither an ELF nor a Windows (PE) program
    Cut,      // a program shorter than its headers say, or one followed by a package entry
              // but without a package's trailer: a package cut short
    Native,   // a whole ELF program
    Windows,  // a whole Windows (PE) program
};
CProgramFile InspectProgramFile(int file);

// "%s failed with error %d: %s" (what, the number, the system's text) to the log.
void ReportLastError(const char* what, DWORD error);
