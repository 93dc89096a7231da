// The system clipboard through Qt. Text inside the program is GBK.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace win32 {

// Puts the text on the clipboard; false when there is no GUI application to own it.
bool SetClipboardText(std::string_view gbkText);

// The clipboard's text; nothing when there is no GUI application or no text on it.
std::optional<std::string> GetClipboardText();

// Puts a picture on the clipboard: `rgba` holds width × height pixels, four bytes each
// (R, G, B, A), rows top to bottom. False when there is no GUI application or the pixels
// do not fill the picture.
bool SetClipboardImage(const std::uint8_t* rgba, std::size_t size, int width, int height);

}  // namespace win32
