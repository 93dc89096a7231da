#include "foundation/CodePageText.h"

#include "platform/win32/CodePage.h"

namespace {

bool IsHighSurrogate(char16_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}

// Keeps at most `limit` units of a UTF-16 text without ending on the first half of a pair.
std::size_t Utf16CutLength(std::u16string_view text, std::size_t limit)
{
    if (text.size() <= limit)
        return text.size();
    return IsHighSurrogate(text[limit - 1]) ? limit - 1 : limit;
}

}  // namespace

std::string WideToMultiByte(std::u16string_view text)
{
    // Every unit gives at least one byte, except a surrogate pair, which gives one '?' for two
    // units: twice the limit (plus one unit so that a cut character is seen whole) is enough.
    const std::u16string_view head = text.substr(0, Utf16CutLength(text, 2 * kMultiByteTextLimit + 2));
    std::string gbk = win32::Utf16ToGbk(head);
    gbk.resize(win32::GbkCutLength(gbk, kMultiByteTextLimit));
    return gbk;
}

std::u16string MultiByteToWide(std::string_view text)
{
    // Every character takes at most two bytes and gives one unit.
    const std::string_view head = text.substr(0, win32::GbkCutLength(text, 2 * kWideTextLimit + 2));
    std::u16string wide = win32::GbkToUtf16(head);
    wide.resize(Utf16CutLength(wide, kWideTextLimit));
    return wide;
}
