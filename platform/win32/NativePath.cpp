#include "platform/win32/NativePath.h"

#include "platform/win32/CodePage.h"

#include <algorithm>

namespace win32 {

std::string ToNativePath(std::string_view gbkPath)
{
    std::string path = GbkToUtf8(gbkPath);
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

}  // namespace win32
