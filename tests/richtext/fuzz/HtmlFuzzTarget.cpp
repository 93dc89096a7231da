// libFuzzer entry for the rich text renderer (built by scripts/fuzz-richtext, not by CMake).
#include <cstddef>
#include <cstdint>

#include "tests/richtext/fuzz/HtmlFuzzOne.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    richtext::test::HtmlFuzzOne(data, size);
    return 0;
}
