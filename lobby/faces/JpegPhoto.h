// JPEG pictures of the user's photo, as the lobby server takes them: encoded in memory from
// RGBA pixels, and made small enough for the record they travel in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// The JPEG file image of `width` × `height` RGBA pixels (rows top to bottom, alpha
// ignored) at a quality from 1 to 100; empty when the size is 0 or the pixels are short.
std::vector<std::uint8_t> EncodeJpeg(const std::uint8_t* rgba, int width, int height, int quality);

// The best JPEG of the pixels that takes at most `maxBytes`: the quality steps down from 90
// until it fits; nothing when even the lowest quality does not.
std::optional<std::vector<std::uint8_t>> EncodeJpegWithin(const std::uint8_t* rgba, int width, int height,
                                                          std::size_t maxBytes);
