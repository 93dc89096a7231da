#include "platform/skarn/GuiText.h"

#include "platform/win32/CodePage.h"

namespace Skarn {

namespace {

bool IsAscii(std::string_view text)
{
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// The text with every byte that does not begin a whole, well-formed UTF-8 character (a
// sequence cut short, a stray continuation byte, an overlong form, a surrogate, a code
// point past U+10FFFF) replaced by U+FFFD. CEGUI's decoder trusts a lead byte and would
// read past the end of a text that ends inside a character.
std::string WellFormedUtf8(std::string_view text)
{
    static constexpr char kReplacement[] = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        int extra = 0;
        char32_t code = 0, least = 0;
        if (lead < 0x80) {
            out += static_cast<char>(lead);
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1, code = lead & 0x1F, least = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2, code = lead & 0x0F, least = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3, code = lead & 0x07, least = 0x10000;
        } else {
            out += kReplacement;
            ++i;
            continue;
        }
        std::size_t end = i + 1;
        for (; end < text.size() && end <= i + static_cast<std::size_t>(extra); ++end) {
            const auto next = static_cast<unsigned char>(text[end]);
            if ((next & 0xC0) != 0x80)
                break;
            code = code << 6 | (next & 0x3F);
        }
        const bool whole = end == i + 1 + static_cast<std::size_t>(extra);
        if (whole && code >= least && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF))
            out.append(text.substr(i, end - i));
        else
            out += kReplacement;
        i = end;
    }
    return out;
}

}  // namespace

CEGUI::String FromUtf8(std::string_view utf8)
{
    // (CEGUI takes a length of 0 for a text that ends at its first zero byte.)
    if (utf8.empty())
        return {};
    if (IsAscii(utf8))
        return CEGUI::String(reinterpret_cast<const CEGUI::utf8*>(utf8.data()), utf8.size());
    const std::string valid = WellFormedUtf8(utf8);
    return CEGUI::String(reinterpret_cast<const CEGUI::utf8*>(valid.data()), valid.size());
}

CEGUI::String ToGui(std::string_view gbk)
{
    if (IsAscii(gbk))
        return FromUtf8(gbk);
    return FromUtf8(win32::GbkToUtf8(gbk));
}

std::string FromGui(const CEGUI::String& text)
{
    const std::string utf8 = ToUtf8(text);
    if (IsAscii(utf8))
        return utf8;
    return win32::Utf8ToGbk(utf8);
}

unsigned GbkCharToCodePoint(unsigned gbkChar)
{
    char bytes[2];
    std::size_t length = 1;
    if (gbkChar > 0xFF) {
        bytes[0] = static_cast<char>(gbkChar >> 8);
        bytes[1] = static_cast<char>(gbkChar & 0xFF);
        length = 2;
    } else {
        bytes[0] = static_cast<char>(gbkChar);
    }
    const CEGUI::String text = ToGui(std::string_view(bytes, length));
    if (text.length() != 1 || text[0] == 0xFFFD)
        return 0;
    return text[0];
}

}  // namespace Skarn
