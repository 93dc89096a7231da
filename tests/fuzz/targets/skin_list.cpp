// The skin list ("Skin/skindefine.xml") read and every skin in it applied to a GUI that
// knows every image and window, so each picture and property the list names is reached.
#include <string>
#include <vector>

#include "foundation/SkinList.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/FuzzTarget.h"

namespace {

// Reports every image as present. Loading, copying and putting an image succeed for any non-empty
// name, so no step stops at a missing picture.
class EveryImageGui final : public ISkinGui {
public:
    bool HasImage(const std::string&) override { return true; }
    bool LoadImage(const std::string& image, const std::vector<char>& bytes) override
    {
        return !image.empty() && !bytes.empty();
    }
    bool CopyImage(const std::string& image, SkinPicture& picture) override
    {
        // Every copy yields the same four-value picture. PutImage accepts exactly four rgba
        // values, so a copied picture put back unchanged succeeds.
        picture = {{1, 2, 3, 4}, 1, 1};
        return !image.empty();
    }
    bool PutImage(const std::string& image, const SkinPicture& picture) override
    {
        return !image.empty() && picture.rgba.size() == 4;
    }
    bool ReadGroupFile(const std::string&, const std::string& file, std::vector<char>& bytes) override
    {
        // The group file's bytes are its own name, so nothing on disk is read. An empty name
        // fails.
        bytes.assign(file.begin(), file.end());
        return !file.empty();
    }
    bool SetWindowProperty(const std::string& window, const std::string&, const std::string& name,
                           const std::string& value) override
    {
        // Values of 1 MiB or more are refused.
        return !window.empty() && !name.empty() && value.size() < (1u << 20);
    }
    bool GetWindowProperty(const std::string& window, const std::string&, const std::string& name,
                           std::string& value) override
    {
        // Reading a property returns its own name as the value.
        value = name;
        return !window.empty();
    }
    void AddSkinButton(int, const std::string&) override {}
};

}  // namespace

TARNWICK_FUZZ_TARGET(skin_list)
{
    // The scratch skin folder is made once per process and holds two four-byte pictures beside the
    // input list.
    static const std::string folder = [] {
        const std::string skins = fuzz::ScratchFolder() + "/Skin";
        fuzz::ClearFolder(skins);
        const std::uint8_t picture[] = {0x89, 'P', 'N', 'G'};
        fuzz::WriteFile(skins + "/SkinButton1.png", picture);
        fuzz::WriteFile(skins + "/Back1.png", picture);
        return skins;
    }();
    const std::string list = folder + "/skindefine.xml";
    fuzz::WriteFile(list, {data, size});

    EveryImageGui gui;
    CSkinList skins(folder, &gui);
    // A list that does not load ends this input.
    if (!skins.LoadSkinList(list))
        return;
    for (const auto& [id, skin] : skins.Skins())
        skins.LoadSkinImages(id);
    skins.ShowOwnLook();
    // A negative id is looked up as well.
    skins.FindSkin(-1);
}
