#include "platform/win32/CodePage.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>

namespace win32 {
namespace {

// The conversions of this file.
enum Direction { kGbkToUtf8, kUtf8ToGbk, kGbkToUtf16, kUtf16ToGbk, kDirections };

// Each thread opens a converter once per direction and keeps it until it ends: opening
// one costs far more than a short conversion.
class Converters {
public:
    ~Converters()
    {
        for (iconv_t cd : m_open)
            if (cd != kNone)
                iconv_close(cd);
    }
    // The thread's converter, reset to its initial state; kNone when it cannot be opened.
    iconv_t Get(Direction direction)
    {
        static constexpr const char* kNames[kDirections][2] = {
            {"UTF-8", "GBK"}, {"GBK", "UTF-8"}, {"UTF-16LE", "GBK"}, {"GBK", "UTF-16LE"}};
        iconv_t& cd = m_open[direction];
        if (cd == kNone)
            cd = iconv_open(kNames[direction][0], kNames[direction][1]);
        else
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        return cd;
    }
    static inline const iconv_t kNone = reinterpret_cast<iconv_t>(-1);

private:
    iconv_t m_open[kDirections] = {kNone, kNone, kNone, kNone};
};

Converters& ThreadConverters()
{
    thread_local Converters converters;
    return converters;
}

// Converts with iconv from one encoding to another; an input sequence that does not
// convert is skipped (one byte, or one unit for UTF-16) and `replacement` is emitted.
template <typename Out, typename In>
Out Convert(Direction direction, const In* in, std::size_t inUnits, const Out& replacement)
{
    Out out;
    if (inUnits == 0)
        return out;
    iconv_t cd = ThreadConverters().Get(direction);
    if (cd == Converters::kNone)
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
    return Convert<std::string>(kGbkToUtf8, gbk.data(), gbk.size(), std::string("\xEF\xBF\xBD"));
}

std::string Utf8ToGbk(std::string_view utf8)
{
    if (IsAscii(utf8))
        return std::string(utf8);
    return Convert<std::string>(kUtf8ToGbk, utf8.data(), utf8.size(), std::string("?"));
}

std::u16string GbkToUtf16(std::string_view gbk)
{
    return Convert<std::u16string>(kGbkToUtf16, gbk.data(), gbk.size(), std::u16string(u"\uFFFD"));
}

std::string Utf16ToGbk(std::u16string_view utf16)
{
    return Convert<std::string>(kUtf16ToGbk, utf16.data(), utf16.size(), std::string("?"));
}

void OpenConverters()
{
    for (int direction = 0; direction < kDirections; ++direction)
        ThreadConverters().Get(static_cast<Direction>(direction));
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
