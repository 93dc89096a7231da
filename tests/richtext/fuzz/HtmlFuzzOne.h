// One fuzz input through the rich text renderer: measured and drawn on a canvas with fixed
// metrics (no fonts: fast and the same everywhere), with effects, images from a small fake
// provider, hover and clicks. Used by the malformed-markup test and the fuzz target.
#pragma once

#include <cstddef>
#include <cstdint>

namespace richtext::test {

void HtmlFuzzOne(const std::uint8_t* data, std::size_t size);

}  // namespace richtext::test
