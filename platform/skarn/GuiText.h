// The one place where the program's GBK text meets CEGUI's Unicode.
#pragma once

#include <CEGUI/String.h>

#include <string>
#include <string_view>

namespace Skarn {

// GBK to CEGUI (bytes that do not convert become U+FFFD).
CEGUI::String ToGui(std::string_view gbk);
// CEGUI to GBK (characters GBK lacks become '?').
std::string FromGui(const CEGUI::String& text);
// A single GBK character (one byte, or lead byte high and trail byte low) as a code
// point; 0 for a byte pair that is no character.
unsigned GbkCharToCodePoint(unsigned gbkChar);
// UTF-8 to CEGUI and back, for the library's own files and logs (bytes that are no
// well-formed UTF-8 become U+FFFD).
CEGUI::String FromUtf8(std::string_view utf8);
inline std::string ToUtf8(const CEGUI::String& text)
{
    return std::string(text.c_str());
}

}  // namespace Skarn
