// A room's pictures in the GUI library: its users' custom faces, in 58 x 58 cells of face
// image sets of its own (1024 x 1024 each, 17 x 17 cells; destroyed with the room), and
// the big table pictures of its game in the one "BigTableBack_" set that all rooms share.
// Without a GUI core nothing is made and every load fails.
//
// A user keeps its cell while it is in the room; the cell of a user who left is blanked
// and given to the next user who needs one, so the room holds no more face sets than its
// most custom-face users at once need. Cells are named by their place in their set
// ("user_custom_face<n>:<cell>"), so a set never holds more images than cells.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "room/session/RoomEnvironment.h"

namespace Skarn {
class Imageset;
}

class CRoomImages final : public IRoomImages {
public:
    CRoomImages() = default;
    ~CRoomImages();
    CRoomImages(const CRoomImages&) = delete;
    CRoomImages& operator=(const CRoomImages&) = delete;

    std::string MakeFaceCell(std::uint32_t userId) override;
    void ReleaseFaceCell(std::uint32_t userId) override;
    bool LoadFace(const std::string& image, const void* picture, std::size_t size) override;
    void LoadTableImages(const std::string& gameFolder) override;

    // The face image sets the room holds.
    std::size_t FaceSetCount() const { return m_faceSets.size(); }

private:
    struct Cell {
        std::size_t set;  // index into m_faceSets
        int place;        // 0 .. cells per set - 1, row by row
    };
    struct FaceSet {
        std::string name;
        Skarn::Imageset* imageset;
    };
    std::string CellName(const Cell& cell) const;

    std::vector<FaceSet> m_faceSets;
    std::unordered_map<std::uint32_t, Cell> m_userCells;  // the cell of each user who has one
    std::vector<Cell> m_freeCells;  // blank cells of users who left
    int m_nNextPlace = 0;           // the first cell of the last set never used yet
};
