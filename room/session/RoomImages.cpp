#include "room/session/RoomImages.h"

#include "foundation/FileHelpers.h"
#include "platform/skarn/GuiRenderer.h"
#include "platform/skarn/SkarnCore.h"
#include "platform/skarn/SkarnImage.h"
#include "platform/win32/Clock.h"

namespace {

constexpr int kFaceCell = 58;
constexpr int kFaceTexture = 1024;
constexpr int kTableTextureWidth = 2048;
constexpr int kTableTextureHeight = 1024;
const char* const kTableSet = "BigTableBack_";

}  // namespace

CRoomImages::~CRoomImages()
{
    for (const std::string& name : m_faceSets)
        Skarn::ImagesetManager::Instance().DestroyImageset(name);
}

std::string CRoomImages::MakeFaceCell(std::uint32_t userId)
{
    Skarn::ImagesetManager& sets = Skarn::ImagesetManager::Instance();
    Skarn::CImagesetHelper cells;
    cells.setImageset(m_current);
    if (m_current == nullptr || !cells.capacity(kFaceCell, kFaceCell, 1)) {
        std::string name = "user_custom_face" + std::to_string(win32::SystemClock().NowMs());
        while (sets.GetImageset(name) != nullptr)
            name += "_";
        Skarn::Texture* texture = Skarn::RenderSys::Instance().GetRender()->createTexture(kFaceTexture, kFaceTexture, 0);
        Skarn::Imageset* set = texture != nullptr ? sets.CreateImageset(name, texture, kFaceTexture, kFaceTexture) : nullptr;
        if (set == nullptr)
            return {};
        m_faceSets.push_back(name);
        m_current = set;
        cells.setImageset(set);
    }
    return Skarn::Image2String(cells.define(kFaceCell, kFaceCell, std::to_string(userId)));
}

bool CRoomImages::LoadFace(const std::string& image, const void* picture, std::size_t size)
{
    Skarn::Image* face = Skarn::String2Image(image.c_str());
    return face != nullptr && face->loadfromfile_inmemory(picture, size);
}

void CRoomImages::LoadTableImages(const std::string& gameFolder)
{
    Skarn::ImagesetManager& sets = Skarn::ImagesetManager::Instance();
    Skarn::Imageset* set = sets.GetImageset(kTableSet);
    if (set == nullptr) {
        Skarn::Texture* texture =
            Skarn::RenderSys::Instance().GetRender()->createTexture(kTableTextureWidth, kTableTextureHeight, 0);
        set = texture != nullptr ? sets.CreateImageset(kTableSet, texture, kTableTextureWidth, kTableTextureHeight)
                                 : nullptr;
        if (set == nullptr)
            return;
    }
    set->ClearImages();
    // "back" at the top left, "start" at the bottom left.
    struct Picture {
        const char* file;
        const char* image;
        bool bottom;
    };
    for (const Picture& picture : {Picture{"bigback.png", "back", false}, Picture{"gamestart.png", "start", true}}) {
        std::vector<char> bytes;
        std::vector<std::uint8_t> rgba;
        int width = 0, height = 0;
        if (ReadWholeFile(gameFolder + "/" + picture.file, bytes) == 0 ||
            !Skarn::DecodePicture(bytes.data(), bytes.size(), rgba, width, height))
            continue;
        const int y = picture.bottom ? kTableTextureHeight - height : 0;
        Skarn::Image* image = set->DefineImage(picture.image, 0, y, width, height);
        if (image == nullptr || !image->loadfromfile_inmemory(bytes.data(), bytes.size())) {
            set->UndefineImage(picture.image);
            continue;
        }
    }
}
