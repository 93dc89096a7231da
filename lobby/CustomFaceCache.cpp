/*
 * Keeps the process's face store pointer and loads the user's own face image from memory.
 */
#include "lobby/CustomFaceCache.h"

#include "platform/skarn/SkarnCore.h"

namespace {

ICustomFaceStore* g_store = nullptr;

}  // namespace

ICustomFaceStore* GetCustomFaceStore()
{
    return g_store;
}

void SetCustomFaceStore(ICustomFaceStore* store)
{
    g_store = store;
}

bool LoadMyFaceImage(const void* data, std::size_t size)
{
    Skarn::Image* image = Skarn::String2Image("RotatePlate:myface");
    // False when the image lookup gives null or the load fails.
    return image != nullptr && image->loadfromfile_inmemory(data, size);
}
