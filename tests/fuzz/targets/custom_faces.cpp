// A stored custom face file, as a damaged disk or another program may leave it, read for a
// user and face key into buffers of several sizes, then replaced and read again.
//
// Input: the user id and face key asked for (two u32), a buffer size (u16), then the file.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/CustomFaceStore.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/FuzzTarget.h"

TARNWICK_FUZZ_TARGET(custom_faces)
{
    fuzz::InputReader input(data, size);
    const std::uint32_t userId = input.U32();
    const std::uint32_t faceKey = input.U32();
    const std::uint32_t capacity = input.U16();

    CCustomFaceStore store;
    store.SetFolder(fuzz::ScratchFolder());
    fuzz::ClearFolder(fuzz::ScratchFolder() + "/CustomFace");
    fuzz::WriteFile(store.FacePath(userId), input.Rest());

    std::vector<std::uint8_t> buffer(capacity);
    for (std::uint32_t room : {capacity, 0u, 65536u}) {
        if (room > buffer.size())
            buffer.resize(room);
        std::uint32_t got = room;
        if (store.LoadFace(userId, faceKey, got, buffer.data()) ? got > room : got != 0)
            std::abort();  // a face fits the room it was given; no face has no size
    }

    const std::uint8_t picture[] = {1, 2, 3, 4, 5};
    if (store.SaveFace(userId, faceKey + 1, sizeof picture, picture)) {
        std::uint32_t got = sizeof picture;
        std::uint8_t back[sizeof picture] = {};
        if (!store.LoadFace(userId, faceKey + 1, got, back) || got != sizeof picture ||
            std::memcmp(back, picture, sizeof picture) != 0)
            std::abort();
    }
}
