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

}  // namespace

CEGUI::String FromUtf8(std::string_view utf8)
{
    return CEGUI::String(reinterpret_cast<const CEGUI::utf8*>(utf8.data()), utf8.size());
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
