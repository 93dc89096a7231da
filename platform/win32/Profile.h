// Private-profile (INI) files, read and written with the rules of the Windows functions of
// the same names.
//
// File format and matching:
// - "[name]" starts a section; "key=value" lines belong to the section above them. Lines
//   before the first section header belong to no section.
// - Section and key names are matched without regard to letter case (ASCII letters only;
//   the bytes of a GBK double-byte character are compared as they are). The first
//   matching section is the one read; within it the first matching key.
// - Blanks around section names, keys and values are ignored. A value enclosed in one pair
//   of matching quotes (" or ') is read without them. A ";" starts a comment only at the
//   beginning of a line: "key=a ; b" has the value "a ; b".
// - Writing changes only the lines it must; every other line keeps its bytes and its line
//   end (CR LF or LF). New lines take the line end of the file (CR LF for a new file).
//   The file is replaced atomically, so a crash never leaves half a file, and a change
//   holds a lock on the file so that changes from several processes do not undo each other.
//   A change never reads or writes through a symbolic link: a link in the file's place is
//   kept aside ("<file>.link") and a file of its own made with the change. A file that
//   cannot be read (no permission, a FIFO, a folder) is left as it is: the change fails.
//
// File names are GBK text; they are opened as UTF-8 paths and "\" separates folders. A
// name without a folder is taken relative to the current folder.
//
// Failures set the thread's last error (platform/win32/LastError.h). All functions are
// safe to call from any thread; calls on the same file are serialised inside the process.
#pragma once

#include <cstdint>

namespace win32 {

// Reads a value, or a list:
// - appName null: the names of all sections;
// - keyName null: the keys of section appName;
// - otherwise the value of keyName in section appName, or `defaultValue` (null: "") with
//   its trailing blanks removed when the key is missing or the file does not exist.
// A value longer than `size` - 1 bytes is cut (never inside a double-byte character) and
// the number of bytes copied is returned.
// A list is a sequence of zero-terminated names followed by one more zero. When it does
// not fit, it is cut, ended with two zeros, and size - 2 is returned.
// Returns the number of bytes copied, not counting the final zero.
std::uint32_t GetPrivateProfileStringA(const char* appName, const char* keyName,
                                       const char* defaultValue, char* returnedString,
                                       std::uint32_t size, const char* fileName);

// The value of keyName as an integer: blanks are skipped, then an optional sign and the
// decimal digits that follow are read (a value without leading digits gives 0; "12ab"
// gives 12). A negative number is returned in two's complement. A missing or empty value
// gives `defaultValue`.
std::uint32_t GetPrivateProfileIntA(const char* appName, const char* keyName,
                                    std::int32_t defaultValue, const char* fileName);

// Writes a value, creating the file and the section when missing:
// - string null: deletes the key (every line of it in the section read);
// - keyName null: deletes section appName (every section of that name) with its lines;
// Returns false and sets the last error when the file cannot be written, or
// (ERROR_INVALID_PARAMETER) when appName is null or a name or value would break the file's
// lines: a line break anywhere, a "=" in a key, a "]" in a section name or one that ends
// in the first byte of a double-byte character, or a key that begins with "[" or ";".
// Deleting from a missing file succeeds and creates nothing.
bool WritePrivateProfileStringA(const char* appName, const char* keyName, const char* string,
                                const char* fileName);

// All entries of section appName as "key=value" (or the line as it stands for a line
// without "="), each zero-terminated, followed by one more zero; comment and blank lines
// are left out. Truncation as for the lists above. Returns the bytes copied, not counting
// the final zero.
std::uint32_t GetPrivateProfileSectionA(const char* appName, char* returnedString,
                                        std::uint32_t size, const char* fileName);

// The names of all sections in the list form above.
std::uint32_t GetPrivateProfileSectionNamesA(char* returnedString, std::uint32_t size,
                                             const char* fileName);

// The names without the suffix, as the program's code calls them.
inline std::uint32_t GetPrivateProfileString(const char* appName, const char* keyName,
                                             const char* defaultValue, char* returnedString,
                                             std::uint32_t size, const char* fileName)
{
    return GetPrivateProfileStringA(appName, keyName, defaultValue, returnedString, size, fileName);
}
inline std::uint32_t GetPrivateProfileInt(const char* appName, const char* keyName,
                                          std::int32_t defaultValue, const char* fileName)
{
    return GetPrivateProfileIntA(appName, keyName, defaultValue, fileName);
}
inline bool WritePrivateProfileString(const char* appName, const char* keyName,
                                      const char* string, const char* fileName)
{
    return WritePrivateProfileStringA(appName, keyName, string, fileName);
}
inline std::uint32_t GetPrivateProfileSection(const char* appName, char* returnedString,
                                              std::uint32_t size, const char* fileName)
{
    return GetPrivateProfileSectionA(appName, returnedString, size, fileName);
}
inline std::uint32_t GetPrivateProfileSectionNames(char* returnedString, std::uint32_t size,
                                                   const char* fileName)
{
    return GetPrivateProfileSectionNamesA(returnedString, size, fileName);
}

}  // namespace win32
