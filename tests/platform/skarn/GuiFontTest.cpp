// The look's fonts: glyphs rasterised one at a time when a text first needs them, measured
// and placed as CEGUI's own FreeType font measures them, on sheets where no two overlap.
#include "platform/skarn/GuiFont.h"
#include "tests/support/GuiFixture.h"

#include <CEGUI/BasicImage.h>
#include <CEGUI/FontGlyph.h>
#include <CEGUI/FontManager.h>
#include <CEGUI/FreeTypeFont.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Where a glyph's picture lies on its sheet (kept to CEGUI's image).
struct GlyphPlace : CEGUI::BasicImage {
    static CEGUI::Rectf Area(const CEGUI::Image& image)
    {
        return static_cast<const CEGUI::BasicImage&>(image).*(&GlyphPlace::d_area);
    }
    static const CEGUI::Texture* Sheet(const CEGUI::Image& image)
    {
        return static_cast<const CEGUI::BasicImage&>(image).*(&GlyphPlace::d_texture);
    }
};

using GuiFonts = GuiFixture;

// Latin, digits, punctuation, a space and Chinese of several glyph pages.
const char32_t kText[] = U"Log on 123, 游戏大厅：帐号、密码！登录";

TEST_F(GuiFonts, GlyphsAreMadeOneByOneAsTheGuiLibrarysOwnFontMeasuresThem)
{
    CEGUI::FontManager& fonts = CEGUI::FontManager::getSingleton();
    ASSERT_TRUE(fonts.isDefined("Tarnwick-Text"));
    auto* font = dynamic_cast<Skarn::CGuiFont*>(&fonts.get("Tarnwick-Text"));
    ASSERT_NE(font, nullptr) << "the look's fonts are ours, also when the scheme names them";

    // The library's own font from the same file and size, as the reference.
    CEGUI::FreeTypeFont reference("Reference", 9, true, "wqy-zenhei.ttc", "Fonts", CEGUI::ASM_Disabled,
                                  CEGUI::Sizef(1024, 740));
    for (float size : {9.0f, 14.0f}) {
        SCOPED_TRACE(size);
        if (size != 9.0f) {
            font->setPointSize(size);
            reference.setPointSize(size);
            EXPECT_EQ(font->RasterisedGlyphs(), 0u) << "a new size starts afresh";
        }
        EXPECT_FLOAT_EQ(font->getLineSpacing(), reference.getLineSpacing());
        EXPECT_FLOAT_EQ(font->getFontHeight(), reference.getFontHeight());
        EXPECT_FLOAT_EQ(font->getBaseline(), reference.getBaseline());
        const std::size_t before = font->RasterisedGlyphs();
        std::map<char32_t, bool> distinct;
        for (const char32_t* c = kText; *c != 0; ++c) {
            distinct[*c] = true;
            SCOPED_TRACE(static_cast<unsigned>(*c));
            const CEGUI::FontGlyph* ours = font->getGlyphData(*c);
            const CEGUI::FontGlyph* theirs = reference.getGlyphData(*c);
            ASSERT_NE(ours, nullptr);
            ASSERT_NE(theirs, nullptr);
            ASSERT_NE(ours->getImage(), nullptr);
            ASSERT_NE(theirs->getImage(), nullptr);
            EXPECT_FLOAT_EQ(ours->getAdvance(), theirs->getAdvance());
            EXPECT_EQ(ours->getImage()->getRenderedSize(), theirs->getImage()->getRenderedSize());
            EXPECT_EQ(ours->getImage()->getRenderedOffset(), theirs->getImage()->getRenderedOffset());
        }
        EXPECT_EQ(font->RasterisedGlyphs() - before, distinct.size()) << "only the glyphs asked for, each once";
        CEGUI::String text;
        for (const char32_t* c = kText; *c != 0; ++c)
            text.push_back(static_cast<CEGUI::utf32>(*c));
        EXPECT_FLOAT_EQ(font->getTextExtent(text), reference.getTextExtent(text));
    }
    // A code point the font does not have is no glyph, and costs nothing.
    const std::size_t before = font->RasterisedGlyphs();
    EXPECT_EQ(font->getGlyphData(0x10FFFD), nullptr);
    EXPECT_EQ(font->RasterisedGlyphs(), before);
    font->setPointSize(9);
}

TEST_F(GuiFonts, ManyGlyphsFillSheetsWithoutOverlapping)
{
    auto* font = dynamic_cast<Skarn::CGuiFont*>(&CEGUI::FontManager::getSingleton().get("Tarnwick-Title"));
    ASSERT_NE(font, nullptr);
    // Two thousand common Chinese characters fill several sheets.
    std::map<const CEGUI::Texture*, std::vector<CEGUI::Rectf>> sheets;
    for (char32_t c = 0x4E00; c < 0x4E00 + 2000; ++c) {
        const CEGUI::FontGlyph* glyph = font->getGlyphData(c);
        if (glyph == nullptr || glyph->getImage() == nullptr)
            continue;
        const CEGUI::Rectf area = GlyphPlace::Area(*glyph->getImage());
        if (area.getWidth() == 0)
            continue;
        EXPECT_GE(area.left(), 0);
        EXPECT_GE(area.top(), 0);
        EXPECT_LE(area.right(), static_cast<float>(Skarn::CGuiFont::kSheetSize));
        EXPECT_LE(area.bottom(), static_cast<float>(Skarn::CGuiFont::kSheetSize));
        sheets[GlyphPlace::Sheet(*glyph->getImage())].push_back(area);
    }
    EXPECT_GT(sheets.size(), 2u);
    for (const auto& [sheet, areas] : sheets) {
        for (std::size_t i = 0; i < areas.size(); ++i)
            for (std::size_t j = i + 1; j < areas.size(); ++j) {
                const CEGUI::Rectf& a = areas[i];
                const CEGUI::Rectf& b = areas[j];
                const bool apart = a.right() <= b.left() || b.right() <= a.left() || a.bottom() <= b.top() ||
                                   b.bottom() <= a.top();
                ASSERT_TRUE(apart) << "glyphs " << i << " and " << j << " of a sheet overlap";
            }
    }
}

}  // namespace
