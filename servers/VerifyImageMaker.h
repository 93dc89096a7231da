// The verification images of the simulated lobby server: a code of digits drawn into a
// 120 by 40 picture (an uncompressed 24-bit BMP), padded with zeros to the 17646 bytes of
// a whole verification image, and cut into the chunks that the server sends.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace SimServer {

// The picture of `code` (digits; other characters are left blank), exactly 17646 bytes.
std::vector<std::uint8_t> MakeVerifyImage(const std::string& code, std::uint32_t seed);

// The chunk replies of an image: each a u32 length and a 4096-byte data area.
std::vector<std::vector<std::uint8_t>> ChunkVerifyImage(const std::vector<std::uint8_t>& image);

}  // namespace SimServer
