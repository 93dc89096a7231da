// Bounded string copies and small text helpers.
//
// Texts are GBK: a cut never leaves half a double-byte character, and case-insensitive
// compares and lower-casing touch only ASCII letters outside double-byte characters (a
// trail byte can look like an ASCII letter or a backslash).
#pragma once

#include "foundation/ChatText.h"  // CleanChatText and its rules, with the wire records

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Copies src into dst (size bytes) as far as it fits, cut on a character boundary,
// zero-ended; the rest of dst is zero-filled. Returns dst, or "" (and writes nothing) when
// either pointer is null or size is 0.
const char* SafeStrCopy(char* dst, const char* src, std::size_t size);

// Appends src to the text in dst (size bytes) as far as it fits, cut on a character
// boundary. A dst without a zero inside its size is first ended at its last whole character.
// Returns dst, or "" when either pointer is null or size is 0.
const char* SafeStrCat(char* dst, const char* src, std::size_t size);

// Lower-cases the text in place, skips its leading blanks, cuts its trailing blanks, and
// returns the index of the first of the count words equal to it ignoring case, or -1.
int FindKeywordIndex(char* text, const char* const* words, int count);

// Replaces every "%" of the text by "_" in place; returns the text's length.
std::size_t ReplacePercentSigns(char* text);

// Cuts the text to at most 12 bytes when it has 13 or more (one byte less when the 12th
// byte would start a double-byte character); returns the length it had before.
std::size_t CutToTwelve(char* text);

// printf-style formatting to at most 255 bytes.
std::string FormatToStatic(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The MD5 digest of the bytes as 32 lowercase hexadecimal digits.
std::string Md5Text(std::string_view bytes);

// Decimal text of the value.
std::string UInt64ToText(std::uint64_t value);

// Case-insensitive compare of two GBK texts (like strcmp's sign); ASCII letters only, never
// inside a double-byte character.
int GbkCompareNoCase(const char* a, const char* b);

// Lower-cases the ASCII letters of a GBK text in place, leaving double-byte characters whole.
void GbkLowerInPlace(char* text);

