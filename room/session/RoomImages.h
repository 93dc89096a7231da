// A room's pictures in the GUI library: its users' custom faces, in 58 x 58 cells of face
// image sets of its own (1024 x 1024 each, a new one when the last is full; destroyed
// with the room), and the big table pictures of its game in the one "BigTableBack_" set
// that all rooms share. Without a GUI core nothing is made and every load fails.
#pragma once

#include <string>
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
    bool LoadFace(const std::string& image, const void* picture, std::size_t size) override;
    void LoadTableImages(const std::string& gameFolder) override;

private:
    std::vector<std::string> m_faceSets;  // names of the face image sets this room made
    Skarn::Imageset* m_current = nullptr;
};
