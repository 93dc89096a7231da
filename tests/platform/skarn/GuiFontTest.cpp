// The look's fonts: glyphs rasterised one at a time when a text first needs them, measured
// and placed as CEGUI's own FreeType font measures them, on sheets where no two overlap.
#include "platform/skarn/GuiFont.h"
#include "tests/support/GuiFixture.h"

#include <CEGUI/BasicImage.h>
#include <CEGUI/FontGlyph.h>
#include <CEGUI/FontManager.h>
#include <CEGUI/FreeTypeFont.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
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

// The face has no bold: a bold font thickens each glyph sideways by a twelfth of the em in
// whole pixels, so the glyph reaches at least that much further right (a sharp corner up to
// as much again either way, never into the next glyph's middle) and advances that much
// further; the line stays as high as the regular font's, and a text measures as wide as its
// glyphs reach.
TEST_F(GuiFonts, ABoldFontThickensEachGlyphSidewaysAndAdvancesAsMuchFurther)
{
    CEGUI::FontManager& fonts = CEGUI::FontManager::getSingleton();
    ASSERT_TRUE(fonts.isDefined("Tarnwick-Bold"));
    auto* regular = dynamic_cast<Skarn::CGuiFont*>(&fonts.get("Tarnwick-Text"));
    auto* bold = dynamic_cast<Skarn::CGuiFont*>(&fonts.get("Tarnwick-Bold"));
    ASSERT_NE(regular, nullptr);
    ASSERT_NE(bold, nullptr);
    EXPECT_TRUE(bold->IsBold());
    EXPECT_FALSE(regular->IsBold());
    CEGUI::String text;
    for (const char32_t* c = kText; *c != 0; ++c)
        text.push_back(static_cast<CEGUI::utf32>(*c));

    // 9 points are 12 pixels (one pixel more), 18 points 24 (two more).
    for (const auto& [size, wider] : {std::pair{9.0f, 1.0f}, std::pair{18.0f, 2.0f}}) {
        SCOPED_TRACE(size);
        regular->setPointSize(size);
        bold->setPointSize(size);
        EXPECT_FLOAT_EQ(bold->getLineSpacing(), regular->getLineSpacing());
        EXPECT_FLOAT_EQ(bold->getFontHeight(), regular->getFontHeight());
        EXPECT_FLOAT_EQ(bold->getBaseline(), regular->getBaseline());
        for (const char32_t* c = kText; *c != 0; ++c) {
            SCOPED_TRACE(static_cast<unsigned>(*c));
            const CEGUI::FontGlyph* thin = regular->getGlyphData(*c);
            const CEGUI::FontGlyph* thick = bold->getGlyphData(*c);
            ASSERT_NE(thin, nullptr);
            ASSERT_NE(thick, nullptr);
            EXPECT_FLOAT_EQ(thick->getAdvance(), thin->getAdvance() + wider);
            const CEGUI::Sizef thinSize = thin->getImage()->getRenderedSize();
            if (thinSize.d_width == 0)
                continue;  // a space: nothing to draw
            const CEGUI::Vector2f thinAt = thin->getImage()->getRenderedOffset();
            const CEGUI::Vector2f thickAt = thick->getImage()->getRenderedOffset();
            const CEGUI::Sizef thickSize = thick->getImage()->getRenderedSize();
            EXPECT_EQ(thickSize.d_height, thinSize.d_height);
            EXPECT_EQ(thickAt.d_y, thinAt.d_y);
            EXPECT_LE(thickAt.d_x, thinAt.d_x);
            EXPECT_GE(thickAt.d_x, thinAt.d_x - 2 * wider);
            const float thinRight = thinAt.d_x + thinSize.d_width, thickRight = thickAt.d_x + thickSize.d_width;
            EXPECT_GE(thickRight, thinRight + wider);
            EXPECT_LE(thickRight, thinRight + 2 * wider);
        }
        // Each glyph of the text one step further, the last one reaching as far as its pixels.
        const float glyphs = static_cast<float>(text.length());
        const float last = regular->getTextExtent(text) + glyphs * wider;
        EXPECT_GE(bold->getTextExtent(text), last);
        EXPECT_LE(bold->getTextExtent(text), last + wider);
    }
    regular->setPointSize(9);
    bold->setPointSize(9);
}

// A font file's bold is "true" or "false"; any other value is logged, and the font is made
// regular all the same.
TEST_F(GuiFonts, AFontFilesBoldOtherThanTrueOrFalseIsLoggedAndTheFontIsRegular)
{
    EXPECT_EQ(LogText().find("neither true nor false"), std::string::npos) << "the look's own fonts read";
    const CEGUI::Font& reference = CEGUI::FontManager::getSingleton().get("Tarnwick-Text");
    struct Case {
        const char* bold;
        bool isBold;
        bool logged;
    };
    const Case cases[] = {{"true", true, false}, {"false", false, false}, {"yes", false, true},
                          {"1", false, true},    {"", false, true},       {"True", false, true}};
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bold);
        const std::string name = "Test-Bold-" + std::to_string(++i);
        folder.Write(name + ".font",
                     "<?xml version=\"1.0\"?>\n<Font version=\"3\" name=\"" + name +
                         "\" filename=\"wqy-zenhei.ttc\" resourceGroup=\"Fonts\" type=\"FreeType\" size=\"9\" bold=\"" +
                         c.bold + "\" nativeHorzRes=\"1024\" nativeVertRes=\"740\" />\n");
        EXPECT_EQ(Skarn::CreateFontsOf("UIResource"), 1) << LogText();
        ASSERT_TRUE(CEGUI::FontManager::getSingleton().isDefined(name)) << LogText();
        auto* font = dynamic_cast<Skarn::CGuiFont*>(&CEGUI::FontManager::getSingleton().get(name));
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->IsBold(), c.isBold);
        const CEGUI::FontGlyph* glyph = font->getGlyphData(U'聊');
        ASSERT_NE(glyph, nullptr);
        EXPECT_FLOAT_EQ(glyph->getAdvance(), reference.getGlyphData(U'聊')->getAdvance() + (c.isBold ? 1.0f : 0.0f));
        const std::string line = name + ".font: bold=\"" + c.bold + "\" is neither true nor false";
        EXPECT_EQ(LogText().find(line) != std::string::npos, c.logged) << LogText();
    }
}

// A font's file is read, not mapped: another process that shortens it (a patch rewriting it
// in place) takes nothing from the fonts made of it, which still make glyphs of every size;
// and two fonts of one file share its bytes until the last one goes.
TEST_F(GuiFonts, AFontFileShortenedUnderItsFontsTakesNothingFromThem)
{
    const std::string copy = folder / "shortened.ttc";
    std::filesystem::copy_file(std::string(kFontFolder) + "/wqy-zenhei.ttc", copy);
    for (const char* name : {"Shortened-A", "Shortened-B"})
        folder.Write(std::string(name) + ".font",
                     std::string("<?xml version=\"1.0\"?>\n<Font version=\"3\" name=\"") + name +
                         "\" filename=\"shortened.ttc\" resourceGroup=\"UIResource\" type=\"FreeType\" size=\"9\" "
                         "nativeHorzRes=\"1024\" nativeVertRes=\"740\" />\n");
    ASSERT_EQ(Skarn::CreateFontsOf("UIResource"), 2) << LogText();
    CEGUI::FontManager& fonts = CEGUI::FontManager::getSingleton();
    ASSERT_TRUE(fonts.isDefined("Shortened-A") && fonts.isDefined("Shortened-B")) << LogText();
    auto* a = dynamic_cast<Skarn::CGuiFont*>(&fonts.get("Shortened-A"));
    auto* b = dynamic_cast<Skarn::CGuiFont*>(&fonts.get("Shortened-B"));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(a->getGlyphData(U'登'), nullptr);
    ASSERT_EQ(::truncate(copy.c_str(), 4096), 0);
    const CEGUI::Font& reference = fonts.get("Tarnwick-Text");
    for (float size : {9.0f, 14.0f}) {
        SCOPED_TRACE(size);
        b->setPointSize(size);  // made again from the bytes that were read
        for (const char32_t* c = kText; *c != 0; ++c) {
            const CEGUI::FontGlyph* glyph = a->getGlyphData(*c);
            ASSERT_NE(glyph, nullptr);
            EXPECT_FLOAT_EQ(glyph->getAdvance(), reference.getGlyphData(*c)->getAdvance());
            EXPECT_NE(b->getGlyphData(*c), nullptr);
        }
    }
    fonts.destroy("Shortened-A");
    fonts.destroy("Shortened-B");
}

}  // namespace
