// The system clipboard through Qt. Text inside the program is GBK.
#pragma once

#include <string_view>

namespace win32 {

// Puts the text on the clipboard; false when there is no GUI application to own it.
bool SetClipboardText(std::string_view gbkText);

}  // namespace win32
