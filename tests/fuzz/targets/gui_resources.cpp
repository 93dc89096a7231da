// The GUI's resource files as its resource provider reads them from the folders of the
// resource file (no 3D engine: the headless GUI core with the shipped look), each handed to
// the function the program loads it with: a window layout (WindowSys::LoadLayout), an
// imageset (ImagesetManager::LoadImageset), the animation list with the picture its lines
// name (AnimationManager::LoadList, then the frames of each listed animation as playing it
// decodes them) and a picture of an image (Image::loadfromresource, as the root sheet's
// background is read). Whatever an input made (windows, images, imagesets, frames) is gone
// before the next.
//
// Input: a byte that picks the file (byte % 4); for the animation list a piece (u16 length,
// bytes) with the list and the rest as the picture "fuzz.gif", else the rest as the file.
#include <CEGUI/Image.h>
#include <CEGUI/ImageManager.h>
#include <CEGUI/WindowManager.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "platform/skarn/GuiCore.h"
#include "platform/skarn/GuiText.h"
#include "platform/skarn/SkarnAnimation.h"
#include "platform/skarn/SkarnCore.h"
#include "platform/skarn/SkarnImage.h"
#include "platform/skarn/SkarnWindow.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/FuzzTarget.h"

namespace {

// The largest number of listed animations whose frames one input decodes.
constexpr std::size_t kMostAnimations = 4;

struct Gui {
    std::string folder;                 // the input's files, first in every group
    std::set<std::string> images;       // CEGUI's images of the look
    Skarn::Image* picture = nullptr;    // the image a picture input is read into
};

std::set<std::string> ImageNames()
{
    std::set<std::string> names;
    for (auto it = CEGUI::ImageManager::getSingleton().getIterator(); !it.isAtEnd(); ++it)
        names.insert(Skarn::FromGui(it.getCurrentKey()));
    return names;
}

Gui& StartGui()
{
    static Gui gui = [] {
        Gui made;
        made.folder = fuzz::ScratchFolder() + "/ui";
        fuzz::ClearFolder(made.folder);
        const std::string look = std::string(TARNWICK_DATA_DIR) + "/Res/UI";
        const std::string file = "[UIResource]\nFileSystem=" + made.folder + "\nFileSystem=" + look +
                                 "\n[Fonts]\nFileSystem=/usr/share/fonts/truetype/wqy\n[Emoticons]\nFileSystem=" +
                                 made.folder + "\n";
        const std::string path = fuzz::ScratchFolder() + "/PlazRes.cfg";
        fuzz::WriteFile(path, {reinterpret_cast<const std::uint8_t*>(file.data()), file.size()});
        Skarn::setResourceFile(path.c_str());
        Skarn::RenderSys::Instance().SetHeadlessDisplaySize(1024, 740);
        if (Skarn::Initialize(nullptr, nullptr, nullptr, "") == nullptr)
            std::abort();
        Skarn::getWindowSys()->SetRootName("Tarnwick");
        made.picture = Skarn::CreateImage("FuzzPictures:picture");
        if (made.picture == nullptr)
            std::abort();
        made.images = ImageNames();
        return made;
    }();
    return gui;
}

void Write(const Gui& gui, const char* name, std::span<const std::uint8_t> bytes)
{
    fuzz::WriteFile(gui.folder + "/" + name, bytes);
}

// Drops the images an input defined (an imageset file names its own), with their textures.
void DropNewImages(const Gui& gui)
{
    std::set<std::string> collections;
    for (const std::string& name : ImageNames())
        if (gui.images.count(name) == 0)
            collections.insert(name.substr(0, name.find('/')));
    for (const std::string& collection : collections) {
        Skarn::ImagesetManager::Instance().DestroyImageset(collection);
        Skarn::Guarded("dropping an imageset", [&] {
            CEGUI::ImageManager::getSingleton().destroyImageCollection(Skarn::ToGui(collection));
        });
    }
}

}  // namespace

TARNWICK_FUZZ_TARGET(gui_resources)
{
    Gui& gui = StartGui();
    fuzz::InputReader input(data, size);
    switch (input.U8() % 4) {
    case 0: {
        Write(gui, "fuzz.layout", input.Rest());
        if (Skarn::Window* window = Skarn::getWindowSys()->LoadLayout("fuzz.layout"))
            Skarn::getWindowSys()->DestroyWindow(window);
        Skarn::Guarded("freeing windows", [] { CEGUI::WindowManager::getSingleton().cleanDeadPool(); });
        break;
    }
    case 1:
        Write(gui, "fuzz.imageset", input.Rest());
        Skarn::ImagesetManager::Instance().LoadImageset("fuzz.imageset");
        DropNewImages(gui);
        break;
    case 2: {
        Write(gui, "fuzz-animations.txt", input.Piece());
        Write(gui, "fuzz.gif", input.Rest());
        Skarn::AnimationManager& animations = Skarn::AnimationManager::Instance();
        animations.LoadList("fuzz-animations.txt");
        std::vector<int> ids;
        for (const Skarn::AnimationInfo& info : animations.List())
            if (ids.size() < kMostAnimations)
                ids.push_back(info.id);
        for (int id : ids)
            for (const Skarn::AnimationManager::Frame& frame : animations.Frames(id))
                fuzz::Touch(&frame.milliseconds, sizeof frame.milliseconds);
        animations.Reset();
        for (int id : ids)
            Skarn::ImagesetManager::Instance().DestroyImageset("Animation" + std::to_string(id));
        break;
    }
    default:
        Write(gui, "fuzz.png", input.Rest());
        gui.picture->loadfromresource("fuzz.png", "");
        break;
    }
}
