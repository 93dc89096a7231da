// Skins of the lobby: the list in "Skin/skindefine.xml" (read with TinyXML) and applying a
// skin, which replaces GUI images with the skin's pictures and sets properties of script
// windows.
//
//   <skins>
//     <skin id="1" System="0" name="..." GroupName="..." btn="SkinButton1.png">
//       <images> <image name="Main:Back" value="Back1.png"/> ... </images>
//       <Props> <prop name="Logon" child="Title" TextColour="FFFF0000"/> ... </Props>
//     </skin>
//   </skins>
//
// A skin with System non-zero reads its pictures from the 3D engine's resource group
// GroupName, else from the skin folder. Everything runs on the GUI thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

// The pixels of a GUI image: RGBA rows, `width` by `height`.
struct SkinPicture {
    std::vector<std::uint8_t> rgba;
    int width = 0;
    int height = 0;
};

// What applying a skin does to the GUI.
class ISkinGui {
public:
    virtual ~ISkinGui() = default;
    virtual bool HasImage(const std::string& image) = 0;
    // Loads the GUI image from picture bytes; false when they are no picture.
    virtual bool LoadImage(const std::string& image, const std::vector<char>& bytes) = 0;
    // The picture a GUI image shows now, to be put back later; false when it cannot be read
    // (no such image, or the GUI draws nothing).
    virtual bool CopyImage(const std::string& image, SkinPicture& picture) = 0;
    // Puts a picture copied before back into the GUI image.
    virtual bool PutImage(const std::string& image, const SkinPicture& picture) = 0;
    // Reads a file of a resource group of the 3D engine; false when there is none.
    virtual bool ReadGroupFile(const std::string& group, const std::string& file, std::vector<char>& bytes) = 0;
    // Sets a property of the script window `window` (or of its descendant `child` when not
    // empty); false when there is no such window or property.
    virtual bool SetWindowProperty(const std::string& window, const std::string& child, const std::string& name,
                                   const std::string& value) = 0;
    // The value a property of that window has now; false when there is no such window or
    // property.
    virtual bool GetWindowProperty(const std::string& window, const std::string& child, const std::string& name,
                                   std::string& value) = 0;
    // "ADD_SKIN_BTN" with the skin id and the image name of its button picture.
    virtual void AddSkinButton(int id, const std::string& image) = 0;
};

// The GUI library's side of ISkinGui.
std::unique_ptr<ISkinGui> CreateSkarnSkinGui();

struct CSkinRecord {
    struct Props {
        std::string window;
        std::string child;
        std::vector<std::pair<std::string, std::string>> values;  // property, value, in file order
    };

    int id = 0;
    int System = 0;
    std::string name;
    std::string GroupName;
    std::string btn;
    std::map<std::string, std::string> images;  // GUI image -> picture file
    std::vector<Props> props;
};

class CSkinList {
public:
    // `skinFolder`: the folder of the skin pictures (program text); `gui`: where skins are
    // applied (not owned).
    CSkinList(std::string skinFolder, ISkinGui* gui);

    // Reads the list; a missing or malformed file leaves it empty. A skin id given twice
    // keeps the first. False when nothing could be read.
    bool LoadSkinList(const std::string& path);
    const CSkinRecord* FindSkin(int id) const;
    // Applies skin `id` over the look: its images that the GUI knows, then its window
    // properties; what an earlier skin changed and this one leaves alone shows the look's own
    // again. False (and nothing changes) when there is no such skin.
    bool LoadSkinImages(int id);
    // Takes the skins off: every picture and window property a skin changed shows the look's
    // own again (as it was before a skin first changed it).
    void ShowOwnLook();
    const std::map<int, CSkinRecord>& Skins() const { return m_skins; }
    bool IsEmpty() const { return m_skins.empty(); }

private:
    // A window property a skin sets: the window, its descendant (empty: the window itself)
    // and the property's name.
    using PropertyKey = std::tuple<std::string, std::string, std::string>;

    // The bytes of a skin picture named in the list; false when it cannot be read.
    bool ReadPicture(const CSkinRecord& skin, const std::string& file, std::vector<char>& bytes) const;
    // The look's own picture and property values back where `skin` (null: no skin) sets none.
    void PutOwnLookBack(const CSkinRecord* skin);
    // Keeps the look's own picture or property value before a skin first changes it.
    void KeepOwnImage(const std::string& image);
    void KeepOwnProperty(const PropertyKey& key);

    std::string m_folder;
    ISkinGui* m_gui;
    std::map<int, CSkinRecord> m_skins;
    std::map<std::string, SkinPicture> m_ownImages;   // GUI image -> the look's own picture
    std::map<PropertyKey, std::string> m_ownProperties;  // the look's own property values
};
