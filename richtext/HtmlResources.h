// Where the rich text renderer takes its images and strings from.
//
// The original took them from the program's resources, from libraries named in the markup and
// from any file path. Here nothing named in the markup is ever loaded as code or reached as a
// free path:
// - the program's own resources ("idres") are files in one folder, by default
//   <program folder>/Res/RichText;
// - a resource library ("iddll" with "srcdll", or the one chosen with LoadResourceLibrary) is a
//   resource pack: a folder of the same layout that the owner registered under a name; the
//   markup can only name a registered pack;
// - "file" names a file below one folder (by default the program folder): a relative path
//   without "..", separators "/" or "\".
// Layout of a resource folder: Bitmap/<id>.png or .bmp, Icon/<id>.png or .ico, and
// Strings.txt with one string a line, "<id><tab><text>" in UTF-8, where "\n", "\t" and "\\"
// stand for a line feed, a tab and a backslash. docs/richtext.md has the full mapping.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "richtext/Bitmap.h"

namespace richtext {

class IHtmlResources {
public:
    virtual ~IHtmlResources() = default;
    // pack: empty for the program's own resources, else a registered pack's name.
    virtual bool HasPack(std::string_view pack) const = 0;
    virtual std::shared_ptr<const CBitmap> LoadBitmap(std::string_view pack, int id) = 0;
    // The icon at the size asked for (its own size when a side is 0).
    virtual std::shared_ptr<const CIcon> LoadIcon(std::string_view pack, int id, Size size) = 0;
    // The string in UTF-8; nothing when it is missing.
    virtual std::optional<std::string> LoadString(std::string_view pack, int id) = 0;
    virtual std::shared_ptr<const CBitmap> LoadBitmapFile(std::string_view name) = 0;
    virtual std::shared_ptr<const CIcon> LoadIconFile(std::string_view name, Size size) = 0;
};

// Reads an image file (PNG, BMP, JPEG, GIF, ICO) into a bitmap; a picture without an alpha
// channel gets alpha 0. Empty when the file cannot be read, is too large (by the size it
// claims or the size it decodes to) or tells no size before it is decoded.
CBitmap LoadImageFile(const std::string& nativePath);

// The reduced form of a file name from markup: the relative path with "/" separators, or
// nothing when it is absolute, empty, or holds a "." or ".." component.
std::optional<std::string> SafeRelativePath(std::string_view name);

class CFolderResources : public IHtmlResources {
public:
    // Folders are native (UTF-8) paths. Empty: <program folder>/Res/RichText and the program
    // folder.
    explicit CFolderResources(std::string programResources = {}, std::string fileRoot = {});

    // Makes the folder's resources reachable under the name (a later call replaces it).
    void RegisterPack(const std::string& name, const std::string& folder);
    void UnregisterPack(const std::string& name);

    bool HasPack(std::string_view pack) const override;
    std::shared_ptr<const CBitmap> LoadBitmap(std::string_view pack, int id) override;
    std::shared_ptr<const CIcon> LoadIcon(std::string_view pack, int id, Size size) override;
    std::optional<std::string> LoadString(std::string_view pack, int id) override;
    std::shared_ptr<const CBitmap> LoadBitmapFile(std::string_view name) override;
    std::shared_ptr<const CIcon> LoadIconFile(std::string_view name, Size size) override;

private:
    const std::string* FolderOf(std::string_view pack) const;

    std::string m_program;
    std::string m_fileRoot;
    std::map<std::string, std::string, std::less<>> m_packs;
};

}  // namespace richtext
