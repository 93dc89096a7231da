// A 24-bit BMP header claiming `width` by `height`, followed by one row of pixels only: a
// few bytes that would take a large bitmap to decode, for the tests of picture size limits.
#pragma once

#include <cstdint>
#include <string>

#include "platform/brannic/LittleEndian.h"

namespace testsupport {

inline std::string BmpClaiming(std::uint32_t width, std::uint32_t height)
{
    std::string bmp = "BM";
    for (std::uint32_t field : {0u, 0u, 54u, 40u, width, height})
        LittleEndian::AppendU32(bmp, field);
    bmp += std::string("\x01\x00\x18\x00", 4) + std::string(24, '\0') + std::string(8, '\x7f');
    return bmp;
}

}  // namespace testsupport
