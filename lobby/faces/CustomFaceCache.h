// Where the log-on window finds and keeps the signed-in user's own face picture between
// runs (the custom-face store of the lobby). Until a store is installed every look-up
// misses, so the picture is always asked of the log-on server.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

class ICustomFaceStore {
public:
    // The picture kept for (user id, face key), if any.
    virtual std::optional<std::vector<std::uint8_t>> FindFace(std::uint32_t userId, std::uint32_t faceKey) = 0;
    virtual void StoreFace(std::uint32_t userId, std::uint32_t faceKey, const std::uint8_t* data, std::size_t size) = 0;

protected:
    ~ICustomFaceStore() = default;
};

// The installed store, or null.
ICustomFaceStore* GetCustomFaceStore();
void SetCustomFaceStore(ICustomFaceStore* store);

// The store on disk (foundation/CustomFaceStore.h), for pictures of at most 8192 bytes; the
// main frame installs it.
ICustomFaceStore& GetDiskCustomFaceStore();

// Shows a picture (PNG or JPEG bytes) as the user's own face in the GUI (the image
// "RotatePlate:myface"); false when the GUI has no such image or the bytes are no picture.
bool LoadMyFaceImage(const void* data, std::size_t size);
