/*
 * Supplies the rich text renderer's bitmaps, icons and strings from folders on disk. FolderOf
 * turns a pack name into a folder, with empty meaning the program's own. The loaders build
 * <folder>/Bitmap/<id> or /Icon/<id> and try extensions in order. Every picture passes through
 * LoadImageFile, which checks both the size a reader claims and the size it decodes to before
 * copying pixels. Plain file names pass SafeRelativePath and are joined below the file root, and
 * strings come from a line scan of Strings.txt.
 */
#include "richtext/HtmlResources.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <QImage>
#include <QImageReader>

#include "platform/win32/CodePage.h"
#include "platform/win32/Folders.h"
#include "platform/win32/Report.h"

namespace richtext {
namespace {

std::shared_ptr<const CBitmap> Shared(CBitmap bitmap)
{
    // A failed load becomes a null pointer, so callers test just one thing.
    if (bitmap.IsNull())
        return nullptr;
    return std::make_shared<const CBitmap>(std::move(bitmap));
}

CBitmap FirstExisting(const std::string& stem, std::initializer_list<const char*> extensions)
{
    // The first extension that decodes wins: the stem .../Bitmap/12 tries 12.png, then 12.bmp.
    for (const char* extension : extensions) {
        CBitmap bitmap = LoadImageFile(stem + extension);
        if (!bitmap.IsNull())
            return bitmap;
    }
    return {};
}

std::shared_ptr<const CIcon> IconOf(const CBitmap& image, Size size)
{
    if (image.IsNull())
        return nullptr;
    // A side of 0 or less keeps the image's own: size {32, 0} on a 48x48 image gives a 32x48 icon.
    const int width = size.cx > 0 ? size.cx : image.Width();
    const int height = size.cy > 0 ? size.cy : image.Height();
    return CIcon::FromImage(image.Stretched(width, height));
}

std::string Unescape(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            const char next = text[++i];
            // Only n and t are translated, and any other escaped character is kept as itself. So a
            // doubled backslash gives one, and a lone trailing backslash stays.
            out += next == 'n' ? '\n' : next == 't' ? '\t' : next;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

CBitmap LoadImageFile(const std::string& nativePath)
{
    QImageReader reader(QString::fromUtf8(nativePath.c_str()));
    if (!reader.canRead())
        return {};
    // A BMP stored top row first claims a negative height. A reader that tells no size
    // would decode whatever the file holds: its picture is refused.
    const QSize size = reader.size();
    if (size.width() <= 0 || size.height() == 0) {
        const std::string line = "A picture refused, its size is not known before it is decoded: " + nativePath;
        win32::Report(win32::Utf8ToGbk(line).c_str());
        return {};
    }
    // The product is taken in 64 bits, since 50000 by 50000 is 2.5e9 pixels, which is past a
    // 32-bit int.
    if (std::int64_t{size.width()} * std::abs(size.height()) > kMaxBitmapPixels)
        return {};
    QImage image = reader.read();
    // A reader may decode more than its header claimed (an icon holding a larger PNG).
    if (image.isNull() || std::int64_t{image.width()} * image.height() > kMaxBitmapPixels)
        return {};
    const bool alpha = image.hasAlphaChannel();
    // ARGB32 pixels hold alpha in their top byte. For a picture without alpha the mask sets it to
    // 0.
    image = image.convertToFormat(QImage::Format_ARGB32);
    CBitmap bitmap(image.width(), image.height());
    if (bitmap.IsNull())
        return bitmap;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const Pixel*>(image.constScanLine(y));
        Pixel* out = bitmap.Row(y);
        for (int x = 0; x < image.width(); ++x)
            out[x] = alpha ? row[x] : (row[x] & 0x00FFFFFF);
    }
    return bitmap;
}

std::optional<std::string> SafeRelativePath(std::string_view name)
{
    // An empty name, a leading separator or any ':' (a drive on Windows) is refused outright.
    if (name.empty() || name[0] == '/' || name[0] == '\\' || name.find(':') != std::string_view::npos)
        return std::nullopt;
    std::string out;
    std::size_t start = 0;
    // Each part between separators is checked, and the loop ends once start passes the end.
    // img\a.png becomes img/a.png, while img//a or img/ leaves an empty part and is refused.
    while (start <= name.size()) {
        std::size_t end = name.find_first_of("/\\", start);
        if (end == std::string_view::npos)
            end = name.size();
        const std::string_view part = name.substr(start, end - start);
        if (part.empty() || part == "." || part == ".." || part.find('\0') != std::string_view::npos)
            return std::nullopt;
        if (!out.empty())
            out += '/';
        out += part;
        start = end + 1;
    }
    return out;
}

CFolderResources::CFolderResources(std::string programResources, std::string fileRoot)
    : m_program(std::move(programResources)), m_fileRoot(std::move(fileRoot))
{
    // The file root is settled first because the default program folder is derived from it: with
    // root R and no program folder, R/Res/RichText is used.
    if (m_fileRoot.empty())
        m_fileRoot = win32::ProgramFolderPath();
    if (m_program.empty())
        m_program = m_fileRoot + "/Res/RichText";
}

void CFolderResources::RegisterPack(const std::string& name, const std::string& folder)
{
    // An empty name is ignored because FolderOf reserves it for the program's own resources.
    if (!name.empty())
        m_packs[name] = folder;
}

void CFolderResources::UnregisterPack(const std::string& name) { m_packs.erase(name); }

const std::string* CFolderResources::FolderOf(std::string_view pack) const
{
    if (pack.empty())
        return &m_program;
    auto it = m_packs.find(pack);
    return it == m_packs.end() ? nullptr : &it->second;
}

bool CFolderResources::HasPack(std::string_view pack) const { return FolderOf(pack) != nullptr; }

std::shared_ptr<const CBitmap> CFolderResources::LoadBitmap(std::string_view pack, int id)
{
    const std::string* folder = FolderOf(pack);
    // Unknown packs and ids of 0 or less give nothing.
    if (!folder || id <= 0)
        return nullptr;
    return Shared(FirstExisting(*folder + "/Bitmap/" + std::to_string(id), {".png", ".bmp"}));
}

std::shared_ptr<const CIcon> CFolderResources::LoadIcon(std::string_view pack, int id, Size size)
{
    const std::string* folder = FolderOf(pack);
    if (!folder || id <= 0)
        return nullptr;
    return IconOf(FirstExisting(*folder + "/Icon/" + std::to_string(id), {".png", ".ico"}), size);
}

std::optional<std::string> CFolderResources::LoadString(std::string_view pack, int id)
{
    const std::string* folder = FolderOf(pack);
    if (!folder || id <= 0)
        return std::nullopt;
    std::ifstream in(*folder + "/Strings.txt", std::ios::binary);
    // The tab is part of the key, so id 1 does not match a line for 12. The first matching line
    // wins, and a missing file yields no lines.
    const std::string key = std::to_string(id) + '\t';
    std::string line;
    while (std::getline(in, line)) {
        // A trailing CR from CRLF line ends is dropped, so it never enters the string.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.compare(0, key.size(), key) == 0)
            return Unescape(std::string_view(line).substr(key.size()));
    }
    return std::nullopt;
}

std::shared_ptr<const CBitmap> CFolderResources::LoadBitmapFile(std::string_view name)
{
    const auto relative = SafeRelativePath(name);
    if (!relative)
        return nullptr;
    // Only the checked relative path is joined below the file root.
    return Shared(LoadImageFile(m_fileRoot + "/" + *relative));
}

std::shared_ptr<const CIcon> CFolderResources::LoadIconFile(std::string_view name, Size size)
{
    const auto relative = SafeRelativePath(name);
    if (!relative)
        return nullptr;
    return IconOf(LoadImageFile(m_fileRoot + "/" + *relative), size);
}

}  // namespace richtext
