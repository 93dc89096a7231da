// Path splitting and joining.
//
// Paths may be written with "\" or "/" and are built with "/". Paths inside the program are
// GBK text, whose trail bytes can be 0x5C ("\"): a separator is only ever a byte outside a
// double-byte character. ToNativePath gives the UTF-8 form under which a file is found on disk.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// True for "\" and "/".
constexpr bool IsPathSeparator(char c) { return c == '\\' || c == '/'; }

// Offset of the last separator of a GBK path (trail bytes skipped), or npos.
std::size_t FindLastPathSeparator(std::string_view path);

// The path with every separator written as "/".
std::string NormalizePath(std::string_view path);

// The path with "/" separators and in UTF-8, as the file system knows it.
std::string ToNativePath(std::string_view path);

// A path split into drive ("X:" or ""), directory (with its trailing "/", separators
// written as "/"), file name and extension (with its dot). Parts that a path lacks are "".
class CPathParts {
public:
    CPathParts() = default;
    explicit CPathParts(std::string_view path) { Split(path); }

    void Split(std::string_view path);

    const std::string& GetDrive() const { return m_drive; }
    const std::string& GetDirectory() const { return m_directory; }
    const std::string& GetFileName() const { return m_fileName; }
    const std::string& GetExtension() const { return m_extension; }

private:
    std::string m_drive;
    std::string m_directory;
    std::string m_fileName;
    std::string m_extension;
};

// True when a name that came from outside (a server, a page, a script) may be used as one
// file name inside a folder of ours: not empty, at most 255 bytes, no "\" or "/" (outside
// double-byte characters), no ":", not "." and no "..", and only printable characters (ASCII 0x20 to
// 0x7E and whole GBK double-byte characters).
bool IsPlainFileName(std::string_view name);

// The folder part of a path (drive and directory, with "/" separators and the trailing
// "/"), or "" when the path names no folder.
std::string GetDirectoryOf(std::string_view path);
