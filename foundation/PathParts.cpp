/*
 * Splits, rewrites and checks GBK paths byte by byte, so that a trail byte equal to "\" is never
 * taken for a separator. ForEachSeparator is the shared walk. FindLastPathSeparator and
 * NormalizePath build on it, and CPathParts::Split uses both after taking off a drive letter.
 * IsPlainFileName walks the bytes itself because it must also check each trail byte.
 */
#include "foundation/PathParts.h"

#include "platform/win32/CodePage.h"
#include "platform/win32/NativePath.h"

namespace {

// Calls f(offset) for every separator byte of the path that is not inside a double-byte
// character.
template <typename F>
void ForEachSeparator(std::string_view path, F&& f)
{
    for (std::size_t i = 0; i < path.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(path[i]);
        // A lead byte with a byte after it takes that byte along unchecked. A lead byte in the
        // last position is tested as a single byte.
        if (win32::IsGbkLeadByte(c) && i + 1 < path.size()) {
            ++i;
            continue;
        }
        if (IsPathSeparator(static_cast<char>(c)))
            f(i);
    }
}

bool IsAsciiLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

bool IsPlainFileName(std::string_view name)
{
    // The substring test refuses any name holding "..", such as "a..b", not only the name "..".
    if (name.empty() || name.size() > 255 || name == "." || name.find("..") != std::string_view::npos)
        return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (win32::IsGbkLeadByte(c)) {
            if (i + 1 >= name.size())
                return false;
            const unsigned char trail = static_cast<unsigned char>(name[++i]);
            // A trail byte below 0x40, or equal to 0x7F or 0xFF, makes the pair no whole GBK
            // character, so the name is refused.
            if (trail < 0x40 || trail == 0x7F || trail == 0xFF)
                return false;
            continue;
        }
        // A high byte that is not a lead byte fails the c > 0x7E test.
        if (c < 0x20 || c > 0x7E || IsPathSeparator(static_cast<char>(c)) || c == ':')
            return false;
    }
    return true;
}

std::size_t FindLastPathSeparator(std::string_view path)
{
    std::size_t last = std::string_view::npos;
    ForEachSeparator(path, [&](std::size_t i) { last = i; });
    return last;
}

std::string NormalizePath(std::string_view path)
{
    std::string out(path);
    ForEachSeparator(path, [&](std::size_t i) { out[i] = '/'; });
    return out;
}

std::string ToNativePath(std::string_view path)
{
    return win32::ToNativePath(path);
}

void CPathParts::Split(std::string_view path)
{
    m_drive.clear();
    m_directory.clear();
    m_fileName.clear();
    m_extension.clear();
    // Example: "C:\dir\a.b.txt" gives drive "C:", directory "/dir/", file name "a.b" and extension
    // ".txt". A bare ".profile" gives an empty file name and the extension ".profile".
    if (path.size() >= 2 && IsAsciiLetter(path[0]) && path[1] == ':') {
        m_drive.assign(path.substr(0, 2));
        path.remove_prefix(2);
    }
    const std::size_t sep = FindLastPathSeparator(path);
    if (sep != std::string_view::npos) {
        m_directory = NormalizePath(path.substr(0, sep + 1));
        path.remove_prefix(sep + 1);
    }
    // "." is never a trail byte, so the last one is the extension's dot.
    const std::size_t dot = path.rfind('.');
    if (dot != std::string_view::npos) {
        m_extension.assign(path.substr(dot));
        path.remove_suffix(path.size() - dot);
    }
    m_fileName.assign(path);
}

std::string GetDirectoryOf(std::string_view path)
{
    const CPathParts parts(path);
    // Example: "C:\x\y.txt" gives "C:/x/". A path with no separator and no drive gives "".
    return parts.GetDrive() + parts.GetDirectory();
}
