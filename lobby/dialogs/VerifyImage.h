// The verification image of the account dialogs, gathered from the server's chunks into an
// area of 18000 bytes (foundation/UserServiceRecords.h has the wire). A chunk that would
// write past the data it came with or past the area is refused whole; an image is shown
// only when exactly 17646 bytes arrived and Qt's image readers can decode them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "foundation/UserServiceRecords.h"
#include "platform/kavrel/SkinImage.h"

class CVerifyImageBuffer {
public:
    // Empties the area.
    void Reset() { m_dwCount = 0; }
    // One chunk reply: a u32 length, then the 4096-byte data area of which that many bytes
    // count. False, with nothing written, when the reply is shorter than 4100 bytes, or the
    // length is more than the bytes that follow it or than the room left in the area.
    bool AddChunk(const void* data, std::size_t size);
    std::size_t Count() const { return m_dwCount; }
    // Exactly the bytes of a whole image arrived.
    bool IsComplete() const { return m_dwCount == VerifyImageWire::kImageSize; }
    const std::uint8_t* Data() const { return m_cbBuffer.data(); }
    // Decodes a whole image into `image`; false (and `image` left as it is) when the image is
    // not whole or cannot be decoded.
    bool LoadInto(Kavrel::CSkinImage& image) const;

private:
    std::size_t m_dwCount = 0;
    std::array<std::uint8_t, VerifyImageWire::kAreaSize> m_cbBuffer{};
};
