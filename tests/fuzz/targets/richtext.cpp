// Rich-text markup, measured and drawn by the renderer (tests/richtext/fuzz/HtmlFuzzOne.cpp,
// which the malformed-markup test shares).
#include "tests/fuzz/FuzzTarget.h"
#include "tests/richtext/fuzz/HtmlFuzzOne.h"

TARNWICK_FUZZ_TARGET(richtext)
{
    richtext::test::HtmlFuzzOne(data, size);
}
