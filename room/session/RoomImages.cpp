/*
 * Keeps a room's custom-face cells and its game's big table pictures in the Skarn GUI library.
 * MakeFaceCell gives each user one named cell. It reuses cells freed by ReleaseFaceCell before
 * defining new ones, and opens a new face set only when the last one is full. LoadFace then fills
 * a cell by that name. The table pictures live in one shared set that LoadTableImages empties and
 * refills for each game, while the face sets are destroyed with this object.
 */
#include "room/session/RoomImages.h"

#include "foundation/FileHelpers.h"
#include "platform/skarn/GuiRenderer.h"
#include "platform/skarn/SkarnCore.h"
#include "platform/skarn/SkarnImage.h"
#include "platform/win32/Clock.h"

namespace {

constexpr int kFaceCell = 58;
constexpr int kFaceTexture = 1024;
// Integer division: 1024 / 58 is 17, so 17 cells span 986 pixels and leave 38 unused at the right
// and bottom; a set holds 289 cells.
constexpr int kCellsPerRow = kFaceTexture / kFaceCell;  // 17
constexpr int kCellsPerSet = kCellsPerRow * kCellsPerRow;
constexpr int kTableTextureWidth = 2048;
constexpr int kTableTextureHeight = 1024;
const char* const kTableSet = "BigTableBack_";

// Cells run row by row: place 20 sits at x = 20 % 17 * 58 = 174 and y = 20 / 17 * 58 = 58.
int CellX(int place)
{
    return place % kCellsPerRow * kFaceCell;
}

int CellY(int place)
{
    return place / kCellsPerRow * kFaceCell;
}

}  // namespace

CRoomImages::~CRoomImages()
{
    // Only the face sets are destroyed; the shared table set stays for other rooms.
    for (const FaceSet& set : m_faceSets)
        Skarn::ImagesetManager::Instance().DestroyImageset(set.name);
}

std::string CRoomImages::CellName(const Cell& cell) const
{
    return m_faceSets[cell.set].name + ":" + std::to_string(cell.place);
}

std::string CRoomImages::MakeFaceCell(std::uint32_t userId)
{
    // A user who already has a cell gets the same name again, so repeated calls take no new cell.
    if (const auto held = m_userCells.find(userId); held != m_userCells.end())
        return CellName(held->second);
    Cell cell{};
    if (!m_freeCells.empty()) {
        // A freed cell keeps its defined image, so it is reused as it is; the most recently freed
        // cell goes first.
        cell = m_freeCells.back();
        m_freeCells.pop_back();
    } else {
        // A new set is opened for the first face and when m_nNextPlace has reached 289, past the
        // last cell of the last set.
        if (m_faceSets.empty() || m_nNextPlace == kCellsPerSet) {
            Skarn::ImagesetManager& sets = Skarn::ImagesetManager::Instance();
            // The clock value varies the name; underscores are appended until no existing set has
            // that name.
            std::string name = "user_custom_face" + std::to_string(win32::SystemClock().NowMs());
            while (sets.GetImageset(name) != nullptr)
                name += "_";
            Skarn::Texture* texture =
                Skarn::RenderSys::Instance().GetRender()->createTexture(kFaceTexture, kFaceTexture, 0);
            Skarn::Imageset* set =
                texture != nullptr ? sets.CreateImageset(name, texture, kFaceTexture, kFaceTexture) : nullptr;
            // Without a texture or set, nothing is recorded and the caller gets an empty name.
            if (set == nullptr)
                return {};
            m_faceSets.push_back({name, set});
            m_nNextPlace = 0;
        }
        cell = {m_faceSets.size() - 1, m_nNextPlace};
        const std::string place = std::to_string(cell.place);
        if (m_faceSets.back().imageset->DefineImage(place, CellX(cell.place), CellY(cell.place), kFaceCell,
                                                     kFaceCell) == nullptr)
            return {};
        // The place advances only after the image is defined, so a failed definition is tried
        // again at the same place.
        ++m_nNextPlace;
    }
    m_userCells.emplace(userId, cell);
    return CellName(cell);
}

void CRoomImages::ReleaseFaceCell(std::uint32_t userId)
{
    const auto held = m_userCells.find(userId);
    if (held == m_userCells.end())
        return;
    const Cell cell = held->second;
    // The image stays defined after blanking, which lets MakeFaceCell hand it out again without
    // defining it.
    m_userCells.erase(held);
    // Blank, so that nobody shows the face that was there while the cell waits.
    if (Skarn::Image* image = m_faceSets[cell.set].imageset->GetImage(std::to_string(cell.place)))
        image->Clear();
    m_freeCells.push_back(cell);
}

bool CRoomImages::LoadFace(const std::string& image, const void* picture, std::size_t size)
{
    // The name is looked up in full, as MakeFaceCell returned it; an unknown name or a failed load
    // gives false.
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
    // Pictures of a game loaded earlier are dropped, so the shared set holds only the last loaded
    // game's pictures.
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
        // A file that is missing, empty or undecodable is skipped; decoding supplies the size used
        // to place the picture.
        if (ReadWholeFile(gameFolder + "/" + picture.file, bytes) == 0 ||
            !Skarn::DecodePicture(bytes.data(), bytes.size(), rgba, width, height))
            continue;
        // A bottom picture 200 pixels high starts at y = 1024 - 200 = 824.
        const int y = picture.bottom ? kTableTextureHeight - height : 0;
        Skarn::Image* image = set->DefineImage(picture.image, 0, y, width, height);
        if (image == nullptr || !image->loadfromfile_inmemory(bytes.data(), bytes.size())) {
            // A failed load removes the image definition, so no empty entry remains under that
            // name.
            set->UndefineImage(picture.image);
            continue;
        }
    }
}
