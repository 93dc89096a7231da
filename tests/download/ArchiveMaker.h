// Packages and zip archives made by the tests: the system's package format written with
// zlib's compress, and zip files written with minizip's writer. Both can be damaged on purpose.
// And programs to begin a package with, or to download on their own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PackageEntry {
    std::string path;     // as stored (GBK, "\" between folders)
    std::string content;
    bool compressed = true;
    // Damage: stored sizes that differ from the truth, a path without its terminator.
    std::int64_t fileSizeOverride = -1;
    std::int64_t storedSizeOverride = -1;
    bool unterminatedPath = false;
};

// `prefix` (a stand-in for the program) followed by the entries and the trailer.
std::string MakePackage(const std::vector<PackageEntry>& entries, std::uint32_t number,
                        const std::string& prefix = "MZ-program-bytes", std::int64_t sizeDelta = 0,
                        std::int64_t countOverride = -1);

struct ZipEntry {
    std::string name;
    std::string content;
    bool store = false;  // stored instead of deflated
};
// Writes a zip archive to `path`; true on success.
bool MakeZip(const std::string& path, const std::vector<ZipEntry>& entries);

// A whole program of this system: the bytes of /bin/true (an ELF executable).
std::string NativeProgram();
// A game as its package brings it (game 10): the program "LandVD" (NativeProgram), its
// version "1.2.0.0" and its data "Res/LandVD/a.dat", after `program`.
std::string GamePackage(const std::string& program, const std::string& data);
// A whole Windows program as small as its format allows: the DOS header, the PE header with
// an optional header of 0xE0 bytes, and two sections whose raw data ends the file (0x400).
std::string WindowsProgram();
