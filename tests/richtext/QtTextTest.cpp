// Real text on the Qt canvas, with the fonts pinned to the project's CJK font. These checks do
// not depend on how a glyph is rasterised: extents against ink, metrics relations, colours.
#include <gtest/gtest.h>

#include "richtext/Bitmap.h"
#include "richtext/HtmlTextDrawer.h"
#include "richtext/QtCanvas.h"
#include "tests/richtext/RichTextFixture.h"

namespace richtext {
namespace {

// The box starts inverted, with left and top huge and right and bottom at -1, so the first inked
// pixel sets every edge through min and max. With no ink the box stays inverted and pixels stays
// 0.
struct Ink {
    int left = 1 << 30;
    int top = 1 << 30;
    int right = -1;
    int bottom = -1;
    int pixels = 0;
};

// The box of pixels that differ from white, and how many do.
Ink InkOf(CQtCanvas& canvas)
{
    Ink ink;
    const Size size = canvas.GetSize();
    for (int y = 0; y < size.cy; ++y)
        for (int x = 0; x < size.cx; ++x)
            if (canvas.GetPixel(x, y) != 0xFFFFFF) {
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
                ink.top = std::min(ink.top, y);
                ink.bottom = std::max(ink.bottom, y);
                ++ink.pixels;
            }
    return ink;
}

class QtText : public ::testing::Test {
protected:
    // SetUp makes the shared Qt application, with its pinned fonts, before a test body measures or
    // draws text.
    void SetUp() override { test::EnsureGuiApplication(); }
    void TearDown() override
    {
        // Only when a check failed and the canvas exists is the 400x200 picture saved; its path is
        // printed next to the failure.
        if (HasFailure() && canvas)
            std::printf("picture: %s\n", test::SaveForLook(canvas->ReadPixels({0, 0, 400, 200}), "qt-text").c_str());
    }
    // The size matches the region that TearDown reads back.
    std::unique_ptr<CQtCanvas> canvas = std::make_unique<CQtCanvas>(Size{400, 200});
};

TEST_F(QtText, MetricsFollowTheCellHeightAndAdd)
{
    // For each height, the cell height must land within one pixel of the request, ascent plus
    // descent must equal it exactly, and one character's extent must report that same height.
    for (int height : {12, 16, 24, 40}) {
        canvas->SelectFont({height, 400, false, false, false, "Verdana"});
        const TextMetrics metrics = canvas->GetTextMetrics();
        EXPECT_NEAR(metrics.height, height, 1) << height;
        EXPECT_EQ(metrics.height, metrics.ascent + metrics.descent);
        EXPECT_EQ(canvas->GetTextExtent("x").cy, metrics.height);
    }
    canvas->SelectFont({20, 400, false, false, false, "Verdana"});
    // Widths must add: "ab" plus a three-byte character measures the same as the sum of their
    // separate widths, so no kerning between them is allowed.
    const int ab = canvas->GetTextExtent("ab\xE4\xB8\x96").cx;
    EXPECT_EQ(ab, canvas->GetTextExtent("a").cx + canvas->GetTextExtent("b").cx + canvas->GetTextExtent("\xE4\xB8\x96").cx);
    EXPECT_GT(canvas->GetTextExtent("\xE4\xB8\x96\xE7\x95\x8C").cx, canvas->GetTextExtent("ab").cx);  // CJK is wide
    canvas->SetTextJustification(10, 2);
    EXPECT_EQ(canvas->GetTextExtent("a b c").cx, canvas->GetTextExtent("abc").cx + 2 * canvas->GetTextExtent(" ").cx);
    canvas->SetTextJustification(0, 0);
}

TEST_F(QtText, ExtentsMatchTheDrawnInk)
{
    const std::string text = "Hello \xE4\xB8\x96\xE7\x95\x8C";  // Hello and two Chinese characters
    canvas->SelectFont({24, 400, false, false, false, "Verdana"});
    // The background is transparent so that only glyph pixels leave white; an opaque cell would
    // make the ink box the whole extent.
    canvas->SetBkMode(BackgroundMode::Transparent);
    canvas->SetTextColor(RGB(200, 0, 0));
    const Size extent = canvas->GetTextExtent(text);
    canvas->TextOut(20, 30, text);
    const Ink ink = InkOf(*canvas);
    // This is an ASSERT because with no ink the box edges keep their start values and the checks
    // below would mean nothing.
    ASSERT_GT(ink.pixels, 100);
    EXPECT_NEAR(ink.left, 20, 2);
    // For text at x = 20 whose extent is 150 wide, the last inked column should be near 169,
    // within 2 pixels for side bearings and smoothing.
    EXPECT_NEAR(ink.right, 20 + extent.cx - 1, 2);
    EXPECT_GE(ink.top, 30);
    EXPECT_LE(ink.bottom, 30 + extent.cy);
    // The text colour is there.
    bool red = false;
    // The scan stops at the first exact match. Smoothed pixels are blends, so only solid glyph
    // cores can equal RGB(200, 0, 0).
    for (int y = ink.top; y <= ink.bottom && !red; ++y)
        for (int x = ink.left; x <= ink.right && !red; ++x)
            red = canvas->GetPixel(x, y) == RGB(200, 0, 0);
    EXPECT_TRUE(red);
}

TEST_F(QtText, DecorationsAndOpaqueBackgrounds)
{
    canvas->SelectFont({20, 400, false, true, false, "Verdana"});
    canvas->SetBkMode(BackgroundMode::Opaque);
    canvas->SetBkColor(RGB(0, 0, 255));
    canvas->SetTextColor(RGB(0, 0, 0));
    const Size extent = canvas->GetTextExtent("nnnn mmm");
    canvas->TextOut(10, 10, "nnnn mmm");
    // The background fills the cell; the underline crosses the space between the words.
    EXPECT_EQ(canvas->GetPixel(10, 10), RGB(0, 0, 255));
    // The last column of the cell is still background, and one column past the extent is white, so
    // the opaque fill ends exactly at the extent.
    EXPECT_EQ(canvas->GetPixel(10 + extent.cx - 1, 11), RGB(0, 0, 255));
    EXPECT_EQ(canvas->GetPixel(10 + extent.cx, 10), 0xFFFFFFu);
    // Three pixels left of where "nnnn " ends falls inside the space's advance, where no glyph ink
    // is expected, so a black pixel there must be the underline.
    const int space = 10 + canvas->GetTextExtent("nnnn ").cx - 3;
    bool underline = false;
    for (int y = 10; y < 10 + extent.cy; ++y)
        underline |= canvas->GetPixel(space, y) == 0;
    EXPECT_TRUE(underline);
}

TEST_F(QtText, ADocumentDrawsItsColoursAndLinks)
{
    CHtmlTextDrawer drawer;
    drawer.SetWrapWidth(380);
    const char* markup =
        "<h2>\xB4\xF3\xCC\xFC News</h2><font color=green>Green text</font> and "
        "<a href=http://example.com/>a link</a><br><table border=1 bgcolor=#ffff00><tr><td>cell</td></tr></table>";
    // The document is laid out from (5, 5) and wrapped at 380, so it fits within the 400-pixel
    // canvas.
    drawer.DrawHtml(*canvas, markup, {5, 5});
    // Glyphs are smoothed: each pixel counts for the colour of the palette nearest to it, and
    // a colour is present when enough pixels count for it.
    const COLORREF palette[] = {0xFFFFFF, 0, RGB(0xFF, 0x99, 0), RGB(0, 128, 0), RGB(0, 0, 255), RGB(255, 255, 0)};
    int counts[std::size(palette)] = {};
    const Size size = canvas->GetSize();
    for (int y = 0; y < size.cy; ++y)
        for (int x = 0; x < size.cx; ++x) {
            const COLORREF c = canvas->GetPixel(x, y);
            std::size_t best = 0;
            int bestDistance = 1 << 30;
            for (std::size_t i = 0; i < std::size(palette); ++i) {
                const int dr = GetRValue(c) - GetRValue(palette[i]);
                const int dg = GetGValue(c) - GetGValue(palette[i]);
                const int db = GetBValue(c) - GetBValue(palette[i]);
                // This is the squared RGB distance, and only a strictly smaller distance replaces
                // the best, so ties keep the earlier entry. For example, (255, 0, 0) is 23409 from
                // orange and 65025 from black or yellow, so it counts as orange.
                const int distance = dr * dr + dg * dg + db * db;
                if (distance < bestDistance) {
                    bestDistance = distance;
                    best = i;
                }
            }
            ++counts[best];
        }
    EXPECT_GT(counts[2], 10) << "orange heading";
    EXPECT_GT(counts[3], 10) << "green text";
    EXPECT_GT(counts[4], 10) << "blue link";
    // Yellow needs far more pixels than the others because a filled cell covers an area, while
    // text colours show only in thin strokes.
    EXPECT_GT(counts[5], 100) << "yellow cell";
    // The single anchor must yield exactly one link area, whose target is the href text unchanged.
    ASSERT_EQ(drawer.LinkAreas().size(), 1u);
    EXPECT_EQ(drawer.LinkAreas()[0].target, "http://example.com/");
}

}  // namespace
}  // namespace richtext
