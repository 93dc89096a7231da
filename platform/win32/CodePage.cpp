#include "platform/win32/CodePage.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>

namespace win32 {
namespace {

// Converts with iconv from one encoding to another; an input sequence that does not
// convert is skipped (one byte, or one unit for UTF-16) and `replacement` is emitted.
template <typename Out, typename In>
Out Convert(const char* to, const char* from, const In* in, std::size_t inUnits,
            const Out& replacement)
{
    Out out;
    if (inUnits == 0)
        return out;
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return out;

    using OutUnit = typename Out::value_type;
    const std::size_t unitIn = sizeof(In);
    char* src = const_cast<char*>(reinterpret_cast<const char*>(in));
    std::size_t srcLeft = inUnits * unitIn;
    char buffer[1024];
    while (srcLeft > 0) {
        char* dst = buffer;
        std::size_t dstLeft = sizeof(buffer);
        std::size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        out.append(reinterpret_cast<const OutUnit*>(buffer),
                   static_cast<std::size_t>(dst - buffer) / sizeof(OutUnit));
        if (r == static_cast<std::size_t>(-1)) {
            if (errno == E2BIG)
                continue;
            // EILSEQ or EINVAL (truncated tail): skip one unit and mark the loss.
            std::size_t skip = srcLeft < unitIn ? srcLeft : unitIn;
            src += skip;
            srcLeft -= skip;
            out += replacement;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    // Flush any shift state.
    char* dst = buffer;
    std::size_t dstLeft = sizeof(buffer);
    iconv(cd, nullptr, nullptr, &dst, &dstLeft);
    out.append(reinterpret_cast<const OutUnit*>(buffer),
               static_cast<std::size_t>(dst - buffer) / sizeof(OutUnit));
    iconv_close(cd);
    return out;
}

// Both code pages write ASCII as it is: such a text needs no converter.
bool IsAscii(std::string_view text)
{
    for (unsigned char c : text) {
        if (c >= 0x80)
            return false;
    }
    return true;
}

}  // namespace

std::string GbkToUtf8(std::string_view gbk)
{
    if (IsAscii(gbk))
        return std::string(gbk);
    return Convert<std::string>("UTF-8", "GBK", gbk.data(), gbk.size(), std::string("\xEF\xBF\xBD"));
}

std::string Utf8ToGbk(std::string_view utf8)
{
    if (IsAscii(utf8))
        return std::string(utf8);
    return Convert<std::string>("GBK", "UTF-8", utf8.data(), utf8.size(), std::string("?"));
}

std::u16string GbkToUtf16(std::string_view gbk)
{
    return Convert<std::u16string>("UTF-16LE", "GBK", gbk.data(), gbk.size(), std::u16string(u"\uFFFD"));
}

std::string Utf16ToGbk(std::u16string_view utf16)
{
    return Convert<std::string>("GBK", "UTF-16LE", utf16.data(), utf16.size(), std::string("?"));
}

std::size_t GbkCutLength(std::string_view text, std::size_t maxBytes)
{
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t width = IsGbkLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
        if (i + width > maxBytes)
            break;
        i += width;
    }
    return i;
}

}  // namespace win32
