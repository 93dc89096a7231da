#include "platform/win32/NativePath.h"

#include "platform/win32/CodePage.h"

namespace win32 {

std::string ToNativePath(std::string_view gbkPath)
{
    std::string path(gbkPath);
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (IsGbkLeadByte(static_cast<unsigned char>(path[i])) && i + 1 < path.size())
            ++i;  // the second byte of a double-byte character is never a separator
        else if (path[i] == '\\')
            path[i] = '/';
    }
    return GbkToUtf8(path);
}

}  // namespace win32
