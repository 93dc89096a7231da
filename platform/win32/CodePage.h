// Conversions between the program's code page (GBK) and UTF-8 / UTF-16.
//
// Text inside the program is GBK; these are the edges where it meets the file system,
// the screen, the scripts and the web view. Invalid input is never an error: bytes that do
// not convert are replaced (by '?' in GBK, U+FFFD in Unicode), so a damaged name from a
// server or a file still produces a usable, bounded result.
#pragma once

#include <string>
#include <string_view>

namespace win32 {

std::string GbkToUtf8(std::string_view gbk);
std::string Utf8ToGbk(std::string_view utf8);
std::u16string GbkToUtf16(std::string_view gbk);
std::string Utf16ToGbk(std::u16string_view utf16);

// Opens the calling thread's converters now. Opening the first loads the system's
// conversion modules, and that waits while another thread loads a library: a thread that
// goes on while a large library loads elsewhere (the 3D engine's) opens them first.
void OpenConverters();

// True when byte c starts a GBK double-byte character.
constexpr bool IsGbkLeadByte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

// The largest length <= maxBytes at which `text` can be cut without leaving half a
// double-byte character.
std::size_t GbkCutLength(std::string_view text, std::size_t maxBytes);

}  // namespace win32
