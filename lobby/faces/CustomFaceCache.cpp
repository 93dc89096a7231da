/*
 * Keeps a process-wide pointer to the installed face store and provides a disk-backed store that
 * loads and saves pictures through CCustomFaceStore, with an 8192-byte limit.
 */
#include "lobby/faces/CustomFaceCache.h"

#include "foundation/CustomFaceStore.h"
#include "platform/skarn/SkarnCore.h"

namespace {

ICustomFaceStore* g_store = nullptr;

// The face buffers of the log-on window and the rooms hold 8192 bytes.
constexpr std::uint32_t kFaceCapacity = 8192;

class CDiskCustomFaceStore final : public ICustomFaceStore {
public:
    std::optional<std::vector<std::uint8_t>> FindFace(std::uint32_t userId, std::uint32_t faceKey) override
    {
        std::vector<std::uint8_t> picture(kFaceCapacity);
        std::uint32_t size = kFaceCapacity;
        // After a successful load, the buffer is shrunk to the size that LoadFace leaves in size.
        if (!CCustomFaceStore::GetInstance().LoadFace(userId, faceKey, size, picture.data()))
            return std::nullopt;
        picture.resize(size);
        return picture;
    }
    void StoreFace(std::uint32_t userId, std::uint32_t faceKey, const std::uint8_t* data, std::size_t size) override
    {
        // Pictures over 8192 bytes are dropped without notice, since FindFace could not load them
        // back.
        if (size <= kFaceCapacity)
            CCustomFaceStore::GetInstance().SaveFace(userId, faceKey, static_cast<std::uint32_t>(size), data);
    }
};

}  // namespace

ICustomFaceStore* GetCustomFaceStore()
{
    return g_store;
}

void SetCustomFaceStore(ICustomFaceStore* store)
{
    g_store = store;
}

ICustomFaceStore& GetDiskCustomFaceStore()
{
    // One function-local instance, created on the first call and shared by every caller.
    static CDiskCustomFaceStore store;
    return store;
}

bool LoadMyFaceImage(const void* data, std::size_t size)
{
    Skarn::Image* image = Skarn::String2Image("RotatePlate:myface");
    return image != nullptr && image->loadfromfile_inmemory(data, size);
}
