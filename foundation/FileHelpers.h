// Whole-file reads, file tests and folder creation.
//
// Paths are GBK text written with "\" or "/" (see PathParts.h); they are turned into the
// UTF-8 "/" form of the file system here. Relative paths are relative to the current folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Reads the whole file into `out` and returns its size; 0 with `out` empty for a missing,
// unreadable or empty file.
std::size_t ReadWholeFile(std::string_view path, std::vector<char>& out);

// The whole file with "\r\n" appended, or nothing when it cannot be read.
std::optional<std::string> ReadTextFile(std::string_view path);

// True when the path names a file (not a folder) that opens for reading.
bool FileExists(std::string_view path);

// The file's size in bytes; 0 when it does not open.
std::uint64_t GetFileLength(std::string_view path);

// Creates, in turn, every folder named before a separator of the path (a path ending in a
// separator names its last folder too; the part after the last separator is not created).
// Paths longer than 1023 bytes are refused. True when all those folders exist afterwards.
bool MakeDirectoryPath(std::string_view path);
