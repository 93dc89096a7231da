// Code-page conversion between UTF-16 and the program's 8-bit code page (GBK), bounded to
// the sizes that the web-view bindings and the configuration reader expect.
//
// A longer text is cut, never split inside a character: at most 2047 bytes of GBK (no half
// double-byte character) and at most 2047 UTF-16 units (no half surrogate pair). Bytes or
// units that do not convert are replaced (see platform/win32/CodePage.h).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

inline constexpr std::size_t kMultiByteTextLimit = 2047;  // bytes of a WideToMultiByte result
inline constexpr std::size_t kWideTextLimit = 2047;       // units of a MultiByteToWide result

std::string WideToMultiByte(std::u16string_view text);
std::u16string MultiByteToWide(std::string_view text);
