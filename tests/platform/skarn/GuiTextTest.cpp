// UTF-8 text of the GUI's files into CEGUI's strings: whole characters as they are, every
// byte that is no well-formed UTF-8 as U+FFFD, never a read past the text's end.
#include "platform/skarn/GuiText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<CEGUI::utf32> CodePoints(const CEGUI::String& text)
{
    std::vector<CEGUI::utf32> points;
    for (CEGUI::String::size_type i = 0; i < text.length(); ++i)
        points.push_back(text[i]);
    return points;
}

TEST(GuiText, Utf8BecomesCodePointsAndDamagedBytesBecomeReplacements)
{
    constexpr CEGUI::utf32 R = 0xFFFD;
    const struct {
        const char* bytes;
        std::vector<CEGUI::utf32> expected;
    } cases[] = {
        {"", {}},
        {"ab", {'a', 'b'}},
        {"\xE4\xB8\xAD\xE6\x96\x87", {0x4E2D, 0x6587}},
        {"\xF0\x9F\x98\x80", {0x1F600}},
        {"a\xE4\xB8", {'a', R}},              // cut short at the end
        {"a\xF0", {'a', R}},                  // a lead byte alone at the end
        {"\xE4\xB8x", {R, 'x'}},              // cut short by an ASCII byte
        {"\x80z", {R, 'z'}},                  // a stray continuation byte
        {"\xC0\xAF", {R}},                    // an overlong form
        {"\xED\xA0\x80", {R}},                // a surrogate
        {"\xF4\x90\x80\x80", {R}},            // past U+10FFFF
        {"\xFF\xFE", {R, R}},                 // bytes that never begin a character
    };
    for (const auto& c : cases) {
        // Exactly the text's bytes on the heap, so a read past them shows.
        const std::size_t size = std::strlen(c.bytes);
        std::unique_ptr<char[]> exact(new char[size == 0 ? 1 : size]);
        std::memcpy(exact.get(), c.bytes, size);
        EXPECT_EQ(CodePoints(Skarn::FromUtf8(std::string_view(exact.get(), size))), c.expected) << c.bytes;
    }
}

}  // namespace
