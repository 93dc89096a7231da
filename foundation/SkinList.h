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

#include <map>
#include <memory>
#include <string>
#include <vector>

// What applying a skin does to the GUI.
class ISkinGui {
public:
    virtual ~ISkinGui() = default;
    virtual bool HasImage(const std::string& image) = 0;
    // Loads the GUI image from picture bytes; false when they are no picture.
    virtual bool LoadImage(const std::string& image, const std::vector<char>& bytes) = 0;
    // Reads a file of a resource group of the 3D engine; false when there is none.
    virtual bool ReadGroupFile(const std::string& group, const std::string& file, std::vector<char>& bytes) = 0;
    // Sets a property of the script window `window` (or of its descendant `child` when not
    // empty); false when there is no such window or property.
    virtual bool SetWindowProperty(const std::string& window, const std::string& child, const std::string& name,
                                   const std::string& value) = 0;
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
    // Applies skin `id`: its images that the GUI knows, then its window properties.
    // False when there is no such skin.
    bool LoadSkinImages(int id);
    const std::map<int, CSkinRecord>& Skins() const { return m_skins; }
    bool IsEmpty() const { return m_skins.empty(); }

private:
    // The bytes of a skin picture named in the list; false when it cannot be read.
    bool ReadPicture(const CSkinRecord& skin, const std::string& file, std::vector<char>& bytes) const;

    std::string m_folder;
    ISkinGui* m_gui;
    std::map<int, CSkinRecord> m_skins;
};
