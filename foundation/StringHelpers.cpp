#include "foundation/StringHelpers.h"

#include "platform/brannic/MD5Encrypt.h"
#include "platform/win32/CodePage.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

}  // namespace

const char* SafeStrCopy(char* dst, const char* src, std::size_t size)
{
    if (dst == nullptr || src == nullptr || size == 0)
        return "";
    const std::size_t available = strnlen(src, size);
    const std::size_t n = win32::GbkCutLength(std::string_view(src, available), size - 1);
    std::memmove(dst, src, n);
    std::memset(dst + n, 0, size - n);
    return dst;
}

const char* SafeStrCat(char* dst, const char* src, std::size_t size)
{
    if (dst == nullptr || src == nullptr || size == 0)
        return "";
    std::size_t used = strnlen(dst, size);
    if (used == size) {
        // No zero inside the destination: end it at its last whole character.
        used = win32::GbkCutLength(std::string_view(dst, used), size - 1);
        dst[used] = '\0';
        return dst;
    }
    const std::size_t room = size - 1 - used;
    const std::size_t available = strnlen(src, room + 1);
    const std::size_t n = win32::GbkCutLength(std::string_view(src, available), room);
    std::memmove(dst + used, src, n);
    dst[used + n] = '\0';
    return dst;
}

void GbkLowerInPlace(char* text)
{
    if (text == nullptr)
        return;
    for (char* p = text; *p != '\0'; ++p) {
        if (win32::IsGbkLeadByte(static_cast<unsigned char>(*p))) {
            if (p[1] == '\0')
                break;
            ++p;  // the trail byte stays as it is
            continue;
        }
        *p = LowerAscii(*p);
    }
}

int GbkCompareNoCase(const char* a, const char* b)
{
    if (a == nullptr || b == nullptr)
        return a == b ? 0 : (a == nullptr ? -1 : 1);
    bool trail = false;  // the bytes at a and b are trail bytes of equal lead bytes
    for (;; ++a, ++b) {
        const unsigned char ca = static_cast<unsigned char>(trail ? *a : LowerAscii(*a));
        const unsigned char cb = static_cast<unsigned char>(trail ? *b : LowerAscii(*b));
        if (ca != cb)
            return ca < cb ? -1 : 1;
        if (ca == 0)
            return 0;
        trail = !trail && win32::IsGbkLeadByte(ca);
    }
}

int FindKeywordIndex(char* text, const char* const* words, int count)
{
    if (text == nullptr || words == nullptr)
        return -1;
    GbkLowerInPlace(text);
    const char* start = text;
    while (IsBlank(*start))
        ++start;
    // A trail byte is 0x40 or above, so a blank at the end always ends the text.
    std::size_t length = std::strlen(start);
    while (length > 0 && IsBlank(start[length - 1]))
        --length;
    const_cast<char*>(start)[length] = '\0';
    for (int i = 0; i < count; ++i)
        if (words[i] != nullptr && GbkCompareNoCase(start, words[i]) == 0)
            return i;
    return -1;
}

std::size_t ReplacePercentSigns(char* text)
{
    if (text == nullptr)
        return 0;
    // "%" (0x25) is never a trail byte, so a byte-wise walk is safe.
    std::size_t i = 0;
    for (; text[i] != '\0'; ++i)
        if (text[i] == '%')
            text[i] = '_';
    return i;
}

std::size_t CutToTwelve(char* text)
{
    if (text == nullptr)
        return 0;
    const std::size_t length = std::strlen(text);
    if (length >= 13)
        text[win32::GbkCutLength(std::string_view(text, length), 12)] = '\0';
    return length;
}

std::string FormatToStatic(const char* format, ...)
{
    if (format == nullptr)
        return {};
    // One byte more than is kept, so that a double-byte character cut by the formatter
    // shows up whole in the buffer and is dropped by the cut below.
    constexpr std::size_t kKept = 255;
    char buffer[kKept + 2];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    if (n < 0)
        return {};
    const std::size_t written = std::strlen(buffer);
    return std::string(buffer, win32::GbkCutLength(std::string_view(buffer, written), kKept));
}

std::string UInt64ToText(std::uint64_t value)
{
    return std::to_string(value);
}

std::string Md5Text(std::string_view bytes)
{
    char digest[CMD5Encrypt::kResultSize];
    CMD5Encrypt::EncryptData(bytes.data(), bytes.size(), digest);
    return digest;
}
