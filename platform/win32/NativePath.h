// File names inside the program are GBK text written the Windows way; on disk they are
// UTF-8 with "/" between folders.
#pragma once

#include <string>
#include <string_view>

namespace win32 {

// The UTF-8 path for a GBK path; every "\" that separates folders becomes "/". Separators
// are found in the GBK text, so the second byte of a double-byte character (which may be
// 0x5C) is never taken for one, not even in a pair that converts to no character (its
// bytes then become U+FFFD and a "\" inside the name).
std::string ToNativePath(std::string_view gbkPath);

}  // namespace win32
