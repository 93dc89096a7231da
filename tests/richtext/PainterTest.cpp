// The painter and the DIB image to the pixel.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "platform/win32/CrtRand.h"
#include "richtext/DibImage.h"
#include "richtext/EffectPainter.h"
#include "tests/richtext/RichTextFixture.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TempFolder.h"
#include "platform/brannic/LittleEndian.h"

namespace richtext {
namespace {

using test::CFakeCanvas;

// With seed 1 the generator gives this fixed sequence, which the noise and metal texture tests
// rely on to predict their bytes. Every value fits in 15 bits, 0 to 32767.
TEST(CrtRand, FollowsTheRunTimesSequenceInFifteenBits)
{
    win32::CrtSrand(1);
    const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
    for (int value : expected)
        EXPECT_EQ(win32::CrtRand(), value);
    win32::CrtSrand(12345);
    for (int i = 0; i < 1000; ++i) {
        const int v = win32::CrtRand();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, 32767);
    }
}

// Pixels hold alpha in the top byte and red in bits 16..23, while a COLORREF from RGB holds red
// lowest.
TEST(ColorFunctions, MatchTheirFormulas)
{
    // ToGreyPixel drops the alpha and truncates 29.04 to 29 (0x1D) in each channel.
    EXPECT_EQ(CEffectPainter::ToGreyPixel(0xFF102030), 0x001D1D1Du);  // 16 * .299 + 32 * .587 + 48 * .114 = 29.04
    // 255 * 0.299 = 76.2, truncated to 76.
    EXPECT_EQ(CEffectPainter::ToGreyColor(RGB(255, 0, 0)), RGB(76, 76, 76));
    // Each colour channel becomes 255 minus itself (0xFF to 0, 0 to 0xFF, 0x10 to 0xEF), and alpha
    // is cleared.
    EXPECT_EQ(CEffectPainter::InvertPixel(0x80FF0010), 0x0000FFEFu);
    EXPECT_EQ(CEffectPainter::ScalePixelDown(0x80646464, 1.0), 0x80646464u);  // unchanged, alpha kept
    EXPECT_EQ(CEffectPainter::ScalePixelDown(0x80646465, 0.5), 0x00323232u);  // halved, alpha cleared
    EXPECT_EQ(CEffectPainter::ScalePixelUp(0x00DC6432, 0.25), 0x00FF7D3Eu);  // 220 * 1.25 -> 255, 100 -> 125, 50 -> 62
    EXPECT_EQ(CEffectPainter::ScalePixelUp(0x00C86432, 0.0), 0x00C86432u);
    // Half of 255 is 127.5, truncated to 127 (0x7F) in both red and blue.
    EXPECT_EQ(CEffectPainter::MixPixels(0x00FF0000, 0.5, 0x000000FF, 0.5), 0x007F007Fu);
}

// Over 64 columns each column is its own band, and column i gets (end * i) >> 6. So column 1 is
// red 3, green 2, blue 1, and column 63 is red 251.
TEST(BandGradient, SixtyFourPixelsAreSixtyFourBands)
{
    CFakeCanvas canvas(64, 2);
    CEffectPainter::PaintBandGradient(canvas, {0, 0, 64, 2}, RGB(0, 0, 0), RGB(255, 128, 64), true);
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(canvas.GetPixel(i, 0), RGB((255 * i) >> 6, (128 * i) >> 6, (64 * i) >> 6)) << i;
        EXPECT_EQ(canvas.GetPixel(i, 1), canvas.GetPixel(i, 0));
    }
}

// With false the bands run down the rows. Thirty-two rows take only the odd bands 1, 3, ..., 63 of
// 64, so row 0 is 3 and row 31 is 251.
TEST(BandGradient, ThirtyTwoPixelsDrawOnlyTheOddBands)
{
    CFakeCanvas canvas(2, 32);
    CEffectPainter::PaintBandGradient(canvas, {0, 0, 2, 32}, RGB(0, 0, 0), RGB(255, 255, 255), false);
    for (int j = 0; j < 32; ++j) {
        const int c = (255 * (2 * j + 1)) >> 6;
        EXPECT_EQ(canvas.GetPixel(0, j), RGB(c, c, c)) << j;
    }
}

// Effects 0, 16 and -1 fill the rectangle with the first colour only. Pixels outside it keep their
// 0.
TEST(Background, GradientsSplitAtTheMiddleAndOthersFillSolid)
{
    CEffectPainter painter;
    for (int effect : {0, 16, -1}) {
        CFakeCanvas canvas(8, 4, 0);
        painter.PaintBackground(canvas, effect, {1, 1, 7, 3}, RGB(1, 2, 3), RGB(9, 9, 9), RGB(7, 7, 7));
        EXPECT_EQ(canvas.GetPixel(1, 1), RGB(1, 2, 3)) << effect;
        EXPECT_EQ(canvas.GetPixel(6, 2), RGB(1, 2, 3)) << effect;
        EXPECT_EQ(canvas.GetPixel(0, 0), 0u) << effect;
        EXPECT_EQ(canvas.GetPixel(7, 3), 0u) << effect;
    }
    // Centre gradient over 128 pixels: first to third over the left half, back over the right.
    CFakeCanvas canvas(128, 1);
    // Over 128 pixels each column is one step. x keeps its value on the left half and is 64 - (x -
    // 64) on the right, so x 127 gives 1.
    painter.PaintBackground(canvas, 3, {0, 0, 128, 1}, RGB(0, 0, 0), 0, RGB(64, 64, 64));
    EXPECT_EQ(canvas.GetPixel(0, 0), RGB(0, 0, 0));
    EXPECT_EQ(canvas.GetPixel(63, 0), RGB(63, 63, 63));
    EXPECT_EQ(canvas.GetPixel(64, 0), RGB(64, 64, 64));
    EXPECT_EQ(canvas.GetPixel(127, 0), RGB(1, 1, 1));
}

TEST(Texture, NoiseWithTheSeededGeneratorIsExact)
{
    // Seed 1 gives 41, 18467, 6334, 26500; granularity 10 divides by 32767 / 20 = 1638, so
    // the indexes are 118 + 0, 11, 3, 16 for the stored rows bottom first.
    CEffectPainter painter;
    CFakeCanvas canvas(2, 2);
    win32::CrtSrand(1);
    // Effect 7 is the noise texture. Its bytes index a palette spread over the three colours,
    // entries below 128 toward the third colour and above toward the first.
    painter.PaintBackground(canvas, 7, {0, 0, 2, 2}, RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), 10, 0);
    // Entry i < 128 runs from the third colour to the second: green (255 i) >> 7, blue (255 (128 - i)) >> 7.
    auto entry = [](int i) { return RGB(0, (255 * i) >> 7, (255 * (128 - i)) >> 7); };
    EXPECT_EQ(canvas.GetPixel(0, 1), entry(118));  // stored row 0 is the bottom row
    // WorkImage is the 8-bit image the texture was made in. Its rows are stored bottom first, with
    // a pitch of 4 for width 2.
    EXPECT_EQ(painter.WorkImage().GetBits()[0], 118);
    EXPECT_EQ(painter.WorkImage().GetBits()[1], 129);
    EXPECT_EQ(painter.WorkImage().GetBits()[4], 121);  // pitch 4
    EXPECT_EQ(painter.WorkImage().GetBits()[5], 134);
    // 129 is past the middle: (second (128 - 2) + first 2) / 128 = red 3, green 251.
    EXPECT_EQ(canvas.GetPixel(1, 1), RGB(3, 251, 0));
    // Canvas row 0 is stored row 1, whose first byte is 121.
    EXPECT_EQ(canvas.GetPixel(0, 0), entry(121));
}

TEST(Texture, NoiseOfGranularityZeroIsMiddleGrey)
{
    CEffectPainter painter;
    win32::CrtSrand(7);
    // Granularity 0 scales the noise to nothing, leaving index 128 in each of the 256 bytes; the
    // test allows a single 129.
    ASSERT_TRUE(painter.RenderTexture({0, 0, 16, 16}, 7, 0, 0, 0, 0, 0));
    int others = 0;
    for (int i = 0; i < 16 * 16; ++i) {
        const int v = painter.WorkImage().GetBits()[i];
        others += v != 128;
        EXPECT_TRUE(v == 128 || v == 129);
    }
    EXPECT_LE(others, 1);
}

TEST(Texture, ShadesFollowTheirFormulas)
{
    CEffectPainter painter;
    // Row shade, granularity 0: (255 y / h) + N, N = rand / 32767 (0 here for these seeds).
    win32::CrtSrand(1);
    ASSERT_TRUE(painter.RenderTexture({0, 0, 3, 5}, 9, 0, 0, 0, 0, 0));
    // Rows are read at a pitch of 4 because width 3 is padded, so y 0 to 4 give 0, 51, 102, 153,
    // 204.
    for (int y = 0; y < 5; ++y)
        EXPECT_EQ(painter.WorkImage().GetBits()[y * 4], 255 * y / 5) << y;
    // Column shade: (w - x) 255 / w.
    win32::CrtSrand(1);
    ASSERT_TRUE(painter.RenderTexture({0, 0, 4, 1}, 10, 0, 0, 0, 0, 0));
    // x 0 to 3 give 255, 191, 127, 63.
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(painter.WorkImage().GetBits()[x], (4 - x) * 255 / 4) << x;
    // Row bump: t = y 255 / h - 127; t^3 / 128 / 128 * 128 / 128 + 128.
    win32::CrtSrand(1);
    ASSERT_TRUE(painter.RenderTexture({0, 0, 1, 4}, 11, 0, 0, 0, 0, 0));
    // At height 4, row 0 has t = -127, giving -125 + 128 = 3.
    EXPECT_EQ(painter.WorkImage().GetBits()[0], static_cast<std::uint8_t>(-127 * 127 * 127 / 128 / 128 + 128));
    // Row 1 has t = 255 / 4 - 127 = -64, giving -16 + 128 = 112.
    EXPECT_EQ(painter.WorkImage().GetBits()[4], static_cast<std::uint8_t>(-64 * 64 * 64 / 128 / 128 + 128));
}

TEST(Texture, HardBumpBevelsItsSides)
{
    // 12 by 2, granularity 0 (no noise): the row bump gives 3 for the bottom row and 128 above;
    // with k = 2 and e = 1 the top row's ends are bevelled: 255 and 191 on the left, 64 on the right.
    CEffectPainter painter;
    win32::CrtSrand(1);
    ASSERT_TRUE(painter.RenderTexture({0, 0, 12, 2}, 14, 0, 0, 0, 0, 0));
    const std::uint8_t* bits = painter.WorkImage().GetBits();
    const std::uint32_t pitch = painter.WorkImage().GetPitch();
    for (int x = 0; x < 12; ++x)
        EXPECT_EQ(bits[x], 3) << x;
    // The second stored row begins one pitch in. Width 12 needs no padding, so the pitch is 12 and
    // the row is read whole.
    std::vector<int> top(bits + pitch, bits + pitch + 12);
    EXPECT_EQ(top, (std::vector<int>{255, 191, 128, 128, 128, 128, 128, 128, 128, 128, 128, 64}));
}

TEST(Texture, SizesOutsideTheFormulasFallBackToSolid)
{
    // RenderTexture returns false wherever a texture's size rules fail. PaintBackground then fills
    // the rectangle with the first colour instead.
    CEffectPainter painter;
    EXPECT_FALSE(painter.RenderTexture({0, 0, 5, 10}, 14, 0, 0, 0, 0, 0));   // hard bump needs 6 wide
    EXPECT_FALSE(painter.RenderTexture({0, 0, 10, 1}, 14, 0, 0, 0, 0, 0));   // and 2 high
    EXPECT_FALSE(painter.RenderTexture({0, 0, 40000, 2}, 15, 0, 0, 0, 0, 0));  // metal at most 32767
    EXPECT_FALSE(painter.RenderTexture({0, 0, 0, 5}, 7, 0, 0, 0, 0, 0));
    CFakeCanvas canvas(6, 2);
    painter.PaintBackground(canvas, 14, {0, 0, 5, 2}, RGB(9, 8, 7), 0, 0);
    // The hard bump fails at 5 wide, so (4, 1) holds the solid first colour.
    EXPECT_EQ(canvas.GetPixel(4, 1), RGB(9, 8, 7));
    // Every texture renders at its smallest sizes without touching memory it does not own.
    for (int effect = 7; effect <= 15; ++effect)
        for (auto [w, h] : {std::pair{1, 1}, {6, 2}, {7, 3}, {64, 1}, {1, 64}}) {
            // Each effect from 7 to 15 is painted at its smallest and thinnest sizes. There are no
            // pixel checks here; the test asserts only that painting completes.
            CFakeCanvas small(70, 70);
            painter.PaintBackground(small, effect, {0, 0, w, h}, RGB(200, 100, 50), RGB(20, 40, 60), RGB(1, 2, 3), 30, 20);
        }
}

// Each window repaints with the same seed, 3, as the whole. Its rectangle is moved by the window's
// origin, so both place the texture at the same absolute spot.
TEST(Texture, ATextureCutByTheCanvasHasTheWholeTexturesShadesWhereItShows)
{
    // Granularity 0 leaves (nearly) no noise, so the shades can be compared: the part of a
    // texture that lands on the canvas is made alone, each pixel by its place in the whole.
    for (int effect = kBackgroundDiagShade; effect <= kBackgroundMetal; ++effect) {
        SCOPED_TRACE(effect);
        CFakeCanvas whole(90, 70, 0xFFFFFF);
        CEffectPainter painter;
        win32::CrtSrand(3);
        painter.PaintBackground(whole, effect, {5, 4, 85, 66}, RGB(250, 200, 10), RGB(90, 90, 90), RGB(0, 40, 200), 0);
        for (const Rect window : {Rect{0, 0, 30, 30}, Rect{40, 20, 90, 70}, Rect{60, 0, 90, 20}}) {
            SCOPED_TRACE(testing::Message() << "window " << window.left << "," << window.top);
            CFakeCanvas part(window.Width(), window.Height(), 0xFFFFFF);
            win32::CrtSrand(3);
            painter.PaintBackground(part, effect, {5 - window.left, 4 - window.top, 85 - window.left, 66 - window.top},
                                    RGB(250, 200, 10), RGB(90, 90, 90), RGB(0, 40, 200), 0);
            // The work image covers only what shows. For window (0, 0, 30, 30) that is x 5 to 30
            // and y 4 to 30, which is 25 by 26.
            const Rect shown = Rect{5, 4, 85, 66}.Intersect(window);
            EXPECT_EQ(painter.WorkImage().GetWidth(), shown.Width());  // only the part was made
            EXPECT_EQ(painter.WorkImage().GetHeight(), shown.Height());
            int differ = 0;
            for (int y = 0; y < window.Height(); ++y)
                for (int x = 0; x < window.Width(); ++x)
                    differ += part.GetPixel(x, y) != whole.GetPixel(window.left + x, window.top + y);
            EXPECT_EQ(differ, 0);
        }
    }
}

// Reseeding with 99 reproduces metal's 1200 bytes. Width 40 has no row padding, so the bytes
// compare as one block.
TEST(Texture, MetalIsRepeatableFromTheSeed)
{
    CEffectPainter painter;
    win32::CrtSrand(99);
    ASSERT_TRUE(painter.RenderTexture({0, 0, 40, 30}, 15, 5, 0, 0, 0, 0));
    const std::vector<std::uint8_t> first(painter.WorkImage().GetBits(), painter.WorkImage().GetBits() + 40 * 30);
    win32::CrtSrand(99);
    ASSERT_TRUE(painter.RenderTexture({0, 0, 40, 30}, 15, 5, 0, 0, 0, 0));
    EXPECT_TRUE(std::equal(first.begin(), first.end(), painter.WorkImage().GetBits()));
}

TEST(Frame, WidthThreeSitsOnePixelInsideItsRectangle)
{
    CFakeCanvas canvas(20, 20, 0xFFFFFF);
    CEffectPainter::PaintFrame(canvas, 2, 2, 12, 12, RGB(255, 0, 0), RGB(0, 0, 255), kPenSolid, 3);
    // Lines at 3 and 11 (h = 1), each 3 wide: the left edge covers columns 2..4.
    EXPECT_EQ(canvas.GetPixel(2, 6), RGB(255, 0, 0));
    EXPECT_EQ(canvas.GetPixel(4, 6), RGB(255, 0, 0));
    EXPECT_EQ(canvas.GetPixel(5, 6), 0xFFFFFFu);
    EXPECT_EQ(canvas.GetPixel(1, 6), 0xFFFFFFu);
    EXPECT_EQ(canvas.GetPixel(12, 6), RGB(0, 0, 255));  // the second colour on the right
    EXPECT_EQ(canvas.GetPixel(13, 6), 0xFFFFFFu);
    EXPECT_EQ(canvas.GetPixel(7, 2), RGB(255, 0, 0));   // top
    EXPECT_EQ(canvas.GetPixel(7, 12), RGB(0, 0, 255));  // bottom
    CFakeCanvas blank(20, 20, 0xFFFFFF);
    // A null pen and a zero width each draw nothing, and no line calls reach the canvas.
    CEffectPainter::PaintFrame(blank, 2, 2, 12, 12, 0, 0, kPenNull, 3);
    CEffectPainter::PaintFrame(blank, 2, 2, 12, 12, 0, 0, kPenSolid, 0);
    EXPECT_TRUE(blank.lines.empty());
}

TEST(Frame, ThinFramesAndDashes)
{
    CFakeCanvas canvas(40, 10, 0xFFFFFF);
    // All four sides include x and y equal to 5, the far edges of the 0..5 rectangle, and the
    // corners meet. The inside stays white.
    CEffectPainter::PaintFrame(canvas, 0, 0, 5, 5, 0, 0, kPenSolid, 1);
    // Width 1: the corners close, the right and bottom lines stand on right and bottom.
    for (int i = 0; i <= 5; ++i) {
        EXPECT_EQ(canvas.GetPixel(0, i), 0u) << i;
        EXPECT_EQ(canvas.GetPixel(i, 0), 0u) << i;
        EXPECT_EQ(canvas.GetPixel(5, i), 0u) << i;
        EXPECT_EQ(canvas.GetPixel(i, 5), 0u) << i;
    }
    EXPECT_EQ(canvas.GetPixel(2, 2), 0xFFFFFFu);
    // A dotted line repeats 3 on and 3 off, starting at x 10.
    CEffectPainter::PaintStyledLine(canvas, 10, 8, 40, 8, RGB(1, 1, 1), kPenDot, 1);
    for (int x = 10; x < 22; ++x)
        EXPECT_EQ(canvas.GetPixel(x, 8), ((x - 10) % 6) < 3 ? RGB(1, 1, 1) : 0xFFFFFFu) << x;
    // A double line is drawn again twice its width further down.
    CEffectPainter::PaintStyledLine(canvas, 10, 1, 20, 1, RGB(2, 2, 2), kPenDouble, 1);
    EXPECT_EQ(canvas.GetPixel(12, 1), RGB(2, 2, 2));
    EXPECT_EQ(canvas.GetPixel(12, 2), 0xFFFFFFu);
    EXPECT_EQ(canvas.GetPixel(12, 3), RGB(2, 2, 2));
}

// The dash phase of each visible pixel is its distance from the line's start point. At x 0 the
// dotted line is 2^28 + 1 from its start, which is 5 mod 6, so that pixel is off. The dashed line
// there is 2^28 + 5 from its start, which is 21 mod 24, also off.
TEST(Frame, LinesFarPastTheCanvasDrawWhatLandsOnItWithTheirDashesInStep)
{
    CFakeCanvas canvas(40, 12, 0xFFFFFF);
    constexpr int kFar = 1 << 28;
    // Dotted, from far left to far right: 3 on, 3 off, counted from the start point.
    CEffectPainter::PaintStyledLine(canvas, -kFar - 1, 2, kFar, 2, RGB(1, 1, 1), kPenDot, 1);
    // Dashed, from far right to far left: 18 on, 6 off, counted from the start point.
    CEffectPainter::PaintStyledLine(canvas, kFar + 5, 5, -kFar, 5, RGB(2, 2, 2), kPenDash, 1);
    // Solid and downwards, wider, and one that passes beside the canvas.
    CEffectPainter::PaintStyledLine(canvas, 7, -kFar, 7, kFar, RGB(3, 3, 3), kPenSolid, 1);
    // Width 3 centred on row 9 covers rows 8 to 10 and leaves row 11 white.
    CEffectPainter::PaintStyledLine(canvas, -kFar, 9, kFar, 9, RGB(4, 4, 4), kPenSolid, 3);
    // Row 40 lies below the 12-row canvas, so this line draws nothing.
    CEffectPainter::PaintStyledLine(canvas, -kFar, 40, kFar, 40, RGB(5, 5, 5), kPenDot, 1);
    for (int x = 0; x < 40; ++x) {
        // Column 7 holds the vertical line, which covers every row.
        if (x == 7)
            continue;
        const std::int64_t fromLeft = static_cast<std::int64_t>(x) + kFar + 1;
        const std::int64_t fromRight = static_cast<std::int64_t>(kFar) + 5 - x;
        EXPECT_EQ(canvas.GetPixel(x, 2), fromLeft % 6 < 3 ? RGB(1, 1, 1) : 0xFFFFFFu) << x;
        EXPECT_EQ(canvas.GetPixel(x, 5), fromRight % 24 < 18 ? RGB(2, 2, 2) : 0xFFFFFFu) << x;
        for (int y : {8, 9, 10})
            EXPECT_EQ(canvas.GetPixel(x, y), RGB(4, 4, 4)) << x;
        EXPECT_EQ(canvas.GetPixel(x, 11), 0xFFFFFFu) << x;
    }
    for (int y : {0, 3, 11})
        EXPECT_EQ(canvas.GetPixel(7, y), RGB(3, 3, 3)) << y;
}

TEST(EffectBitmap, MaskFlatInvertAndAlpha)
{
    CEffectPainter painter;
    CBitmap source(3, 1);
    source.At(0, 0) = 0x00FF00FF;  // the mask colour magenta as a pixel
    source.At(1, 0) = 0x00646464;
    source.At(2, 0) = 0x00C80000;
    // With no effect flag and masking on, the mask-colour pixel becomes 0 and the others keep
    // their value.
    CBitmap masked = painter.MakeEffectBitmap(source, 3, 1, 0, true, RGB(255, 0, 255), 0);
    EXPECT_EQ(masked.At(0, 0), 0u);
    EXPECT_EQ(masked.At(1, 0), 0x00646464u);
    CBitmap inverted = painter.MakeEffectBitmap(source, 3, 1, kEffectInvert, true, RGB(255, 0, 255), 0);
    EXPECT_EQ(inverted.At(0, 0), 0x00FFFFFFu);
    CBitmap darker = painter.MakeEffectBitmap(source, 3, 1, kEffectDarker, false, 0, 0);
    // kEffectDarker takes each channel to three quarters, so 100 becomes 75 (0x4B).
    EXPECT_EQ(darker.At(1, 0), 0x004B4B4Bu);
    CBitmap grey = painter.MakeEffectBitmap(source, 3, 1, kEffectGrey, false, 0, 0);
    EXPECT_EQ(grey.At(2, 0), 0x003B3B3Bu);  // 200 * 0.299 = 59.8
    CBitmap flat = painter.MakeEffectBitmap(source, 3, 1, kEffectFlat, true, RGB(255, 0, 255), RGB(1, 2, 3));
    EXPECT_EQ(flat.At(0, 0), 0u);
    // kEffectFlat replaces each unmasked pixel by the colour given: RGB(1, 2, 3) becomes pixel
    // 0x00010203, and the masked pixel stays 0.
    EXPECT_EQ(flat.At(2, 0), 0x00010203u);
    // HasAlpha is false while every source pixel's top byte is 0, and becomes true once one pixel
    // carries 0x80.
    EXPECT_FALSE(painter.HasAlpha());
    source.At(1, 0) = 0x80646464;
    CBitmap alpha = painter.MakeEffectBitmap(source, 3, 1, kEffectInvert, false, 0, 0);
    EXPECT_TRUE(painter.HasAlpha());
    EXPECT_EQ(alpha.At(1, 0), 0x809B9B9Bu);  // alpha put back
}

TEST(PaintBitmap, MaskedScaledAndBlended)
{
    CEffectPainter painter;
    CBitmap source(2, 2);
    source.At(0, 0) = 0x00FF0000;
    source.At(1, 0) = 0x00FF00FF;  // transparent
    source.At(0, 1) = 0x0000FF00;
    source.At(1, 1) = 0x000000FF;
    CFakeCanvas canvas(10, 10, RGB(10, 20, 30));
    // The 2 by 2 source is drawn at (1, 1), stretched to 4 by 4 with magenta masked. Each source
    // pixel covers a 2 by 2 block. So canvas (3, 1) is source (1, 0), the masked pixel, and (4, 4)
    // is source (1, 1), blue.
    painter.PaintBitmap(canvas, 1, 1, 4, 4, &source, true, RGB(255, 0, 255), 0, false, 0, 0, 0, 0, 0);
    EXPECT_EQ(canvas.GetPixel(1, 1), RGB(255, 0, 0));
    EXPECT_EQ(canvas.GetPixel(2, 2), RGB(255, 0, 0));  // scaled twice: 2x2 blocks
    EXPECT_EQ(canvas.GetPixel(3, 1), RGB(10, 20, 30));  // the mask colour lets the background through
    EXPECT_EQ(canvas.GetPixel(4, 4), RGB(0, 0, 255));
    EXPECT_EQ(canvas.GetPixel(5, 5), RGB(10, 20, 30));
    // Per-pixel alpha: half of each.
    CBitmap half(1, 1);
    half.At(0, 0) = 0x80FF0000;
    // Without a mask, a source alpha of 0x80 blends at 128 / 255. Red is 255 a + 10 (1 - a), and
    // the other channels are the background times (1 - a).
    painter.PaintBitmap(canvas, 8, 8, 1, 1, &half, false, 0, 0, false, 0, 0, 0, 0, 0);
    const double a = 0x80 / 255.0;
    EXPECT_EQ(canvas.GetPixel(8, 8), RGB(static_cast<int>(255 * a + 10 * (1 - a)), static_cast<int>(20 * (1 - a)),
                                         static_cast<int>(30 * (1 - a))));
}

TEST(PaintBitmap, SharpShadowDarkensByTheShadowColour)
{
    CEffectPainter painter;
    CBitmap source(2, 2);
    source.Fill(0x00000000 | 0x0000FF);
    CFakeCanvas canvas(10, 10, RGB(200, 200, 200));
    // The last argument is the shadow colour. kEffectShadow with offset (2, 2) puts the shadow of
    // the 2 by 2 picture at (3, 3) to (4, 4).
    painter.PaintBitmap(canvas, 1, 1, 2, 2, &source, false, 0, kEffectShadow, true, 2, 2, 0, 0, RGB(128, 128, 128));
    // Shadow at (3, 3): each channel times 128 / 255.
    const int shaded = static_cast<int>(200 * (128 / 255.0));
    EXPECT_EQ(canvas.GetPixel(3, 3), RGB(shaded, shaded, shaded));
    EXPECT_EQ(canvas.GetPixel(2, 2), RGB(0, 0, 255));  // the picture over its shadow
    // (5, 5) lies past both the picture (1..2) and its shadow (3..4).
    EXPECT_EQ(canvas.GetPixel(5, 5), RGB(200, 200, 200));
}

TEST(BlurDepthMap, AveragesWindowsWithWhiteAround)
{
    // A 3x1 image 0, 0, 0 with a 3x1 window: edges see one white (255) neighbour.
    const Pixel pixels[] = {0, 0, 0};
    std::vector<double> depth;
    // Depth is the window's mean brightness scaled to 0..1. At each end (255 + 0 + 0) / 3 / 255 =
    // 1/3, and in the middle it is 0.
    CEffectPainter::BlurDepthMap(3, 1, pixels, 3, 1, depth);
    ASSERT_EQ(depth.size(), 3u);
    EXPECT_DOUBLE_EQ(depth[0], 1.0 / 3);
    EXPECT_DOUBLE_EQ(depth[1], 0.0);
    EXPECT_DOUBLE_EQ(depth[2], 1.0 / 3);
}

TEST(StripCell, PicksTheCellAndRefusesPastTheEnd)
{
    CEffectPainter painter;
    CBitmap strip(4, 2);  // two cells of 2x2: red and green
    for (int y = 0; y < 2; ++y) {
        strip.At(0, y) = strip.At(1, y) = 0x00FF0000;
        strip.At(2, y) = strip.At(3, y) = 0x0000FF00;
    }
    CFakeCanvas canvas(4, 4, 0xFFFFFF);
    // Cell 1 of the 2 by 2 cells starts at strip column 2, the green half.
    painter.PaintStripCell(canvas, 0, 0, 2, 2, &strip, 1, 2, 2, false, 0, 0, false, 0, 0, 0, 0, 0);
    EXPECT_EQ(canvas.GetPixel(0, 0), RGB(0, 255, 0));
    // Cell 2 would start at column 4, past the 4-wide strip, so nothing is drawn and (2, 2) stays
    // white.
    painter.PaintStripCell(canvas, 2, 2, 2, 2, &strip, 2, 2, 2, false, 0, 0, false, 0, 0, 0, 0, 0);
    EXPECT_EQ(canvas.GetPixel(2, 2), 0xFFFFFFu);
}

// A canvas whose every pixel differs, as the window (left, top) of a larger one.
CFakeCanvas Backdrop(int left, int top, int width, int height)
{
    // Colours come from the absolute position (left + x, top + y), so a window canvas holds the
    // same pixels as that region of a full-size backdrop. Up to 64 by 64, red and green stay
    // within 0..252 and blue within 74..200.
    CFakeCanvas canvas(width, height);
    CBitmap pixels(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.At(x, y) = ColorToPixel(RGB((left + x) * 4, (top + y) * 4, 200 - (left + x + top + y)));
    canvas.WritePixels(0, 0, pixels, RasterOp::Copy);
    return canvas;
}

// PaintBitmap as its steps read: the whole picture made, its shadow, then the picture put.
void PaintBitmapWhole(ICanvas& canvas, int x, int y, int width, int height, const CBitmap& bitmap, bool masked,
                      COLORREF maskColor, DWORD flags, bool shadow, int dx, int dy, int blurX, int blurY,
                      COLORREF color)
{
    CEffectPainter painter;
    // The reference path stretches the whole picture to its target size and makes a mask and an
    // effect image from it. It then paints the optional shadow and finally puts the picture on
    // top.
    const CBitmap copy = bitmap.Stretched(width, height);
    const CBitmap mask = painter.MakeEffectBitmap(copy, width, height, 0x8008, masked, maskColor, 0xFFFFFF);
    const CBitmap image = painter.MakeEffectBitmap(copy, width, height, flags, masked, maskColor, color);
    // put blends by alpha when the picture has alpha. Otherwise it ANDs the mask onto the canvas
    // and then ORs the image in.
    auto put = [&](int px, int py) {
        if (painter.HasAlpha()) {
            CEffectPainter::BlendBlitByAlpha(canvas, px, py, width, height, image, 0, 0);
        } else {
            canvas.WritePixels(px, py, mask, RasterOp::And);
            canvas.WritePixels(px, py, image, RasterOp::Or);
        }
    };
    // With a shadow flag, the shadow is the picture's shape in the inverted shadow colour, painted
    // blurred or sharp at the offset.
    if (shadow && (flags & (kEffectShadow | kEffectBlurredShadow))) {
        const CBitmap shape = painter.MakeEffectBitmap(copy, width, height, 0x8008, masked, maskColor,
                                                       PixelToColor(CEffectPainter::InvertPixel(ColorToPixel(color))));
        painter.PaintShadow(canvas, x + dx, y + dy, width, height, shape, (flags & kEffectBlurredShadow) != 0, blurX,
                            blurY);
    } else if (shadow) {
        put(x + dx, y + dy);
    }
    put(x, y);
}

// Painting the whole picture on a 64 by 64 canvas gives the expected result. Each window canvas
// gets the same call moved by its origin and must match it pixel for pixel.
TEST(PaintBitmap, APictureCutByTheCanvasDrawsWhatTheWholePictureDrawsThere)
{
    // A 9 by 7 picture: a mask-colour corner, and per-pixel alpha when asked for.
    auto source = [](bool alpha) {
        CBitmap b(9, 7);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 9; ++x)
                b.At(x, y) = x + y < 3 ? 0x00FF00FFu : 0x00103050u + static_cast<Pixel>(x * 0x1100 + y * 0x11);
        // (4, 3) is then the only pixel with alpha.
        if (alpha)
            b.At(4, 3) = 0x80FFFFFFu;
        return b;
    };
    struct Row {
        const char* name;
        bool alpha;
        DWORD flags;
        bool shadow;
    };
    const Row rows[] = {
        {"masked", false, kEffectGrey, false},
        {"alpha", true, 0, false},
        {"blurred shadow", false, kEffectBlurredShadow | kEffectDarker, true},
        {"sharp shadow", false, kEffectShadow, true},
        {"picture as its own shadow", false, kEffectLighter, true},
        {"alpha with a blurred shadow", true, kEffectBlurredShadow, true},
    };
    const CBitmap plain = source(false);
    const CBitmap withAlpha = source(true);
    // The picture 31 by 23 at (12, 15) on a 64 by 64 canvas, its shadow 5 further each way.
    CFakeCanvas whole = Backdrop(0, 0, 64, 64);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const CBitmap& bitmap = row.alpha ? withAlpha : plain;
        CFakeCanvas expected = Backdrop(0, 0, 64, 64);
        // The picture covers x 12..42 and y 15..37. Before blur, its shadow at offset 5 covers x
        // 17..47 and y 20..42.
        PaintBitmapWhole(expected, 12, 15, 31, 23, bitmap, true, RGB(255, 0, 255), row.flags, row.shadow, 5, 5, 9, 7,
                         RGB(40, 40, 40));
        // Windows of the large canvas: the whole, cut on each side, only the shadow, nothing.
        for (const Rect window : {Rect{0, 0, 64, 64}, Rect{20, 18, 36, 30}, Rect{0, 0, 16, 20}, Rect{40, 35, 64, 64},
                                  Rect{44, 39, 50, 46}, Rect{50, 0, 64, 10}}) {
            // Window (44, 39) lies past the picture and sees only shadow and backdrop. Window (50,
            // 0) lies past both and must stay backdrop.
            SCOPED_TRACE(testing::Message() << "window " << window.left << "," << window.top);
            CFakeCanvas part = Backdrop(window.left, window.top, window.Width(), window.Height());
            CEffectPainter painter;
            painter.PaintBitmap(part, 12 - window.left, 15 - window.top, 31, 23, &bitmap, true, RGB(255, 0, 255),
                                row.flags, row.shadow, 5, 5, 9, 7, RGB(40, 40, 40));
            int differ = 0;
            for (int y = 0; y < window.Height(); ++y)
                for (int x = 0; x < window.Width(); ++x)
                    differ += part.GetPixel(x, y) != expected.GetPixel(window.left + x, window.top + y);
            EXPECT_EQ(differ, 0);
        }
    }
    // Icons and strip cells take the same road: cut, they draw what the whole draws.
    auto icon = CIcon::FromMaskedImage(plain, RGB(255, 0, 255));
    // The icon is the plain picture with magenta transparent. The strip's second 9-pixel cell is
    // the first with its colour bits flipped, so cell 1 looks different from cell 0.
    CBitmap strip(18, 7);
    for (int x = 0; x < 18; ++x)
        for (int y = 0; y < 7; ++y)
            strip.At(x, y) = plain.At(x % 9, y) ^ (x >= 9 ? 0x00FFFFFFu : 0u);
    // Draws two icons and strip cell 1, with 9 by 7 cells stretched to 27 by 21 and green masked.
    // Each is moved by (dx, dy), so the whole canvas and a window place them at the same absolute
    // spot.
    auto paintBoth = [&](CEffectPainter& painter, ICanvas& canvas, int dx, int dy) {
        painter.PaintIcon(canvas, 3 - dx, 2 - dy, 30, 20, icon.get(), kEffectBlurredShadow, true, 4, 4, 7, 7,
                          RGB(0, 0, 90));
        painter.PaintIcon(canvas, 40 - dx, 2 - dy, 8, 6, icon.get(), kEffectFlat, false, 0, 0, 0, 0, RGB(9, 9, 9));
        painter.PaintStripCell(canvas, 20 - dx, 30 - dy, 27, 21, &strip, 1, 9, 7, true, RGB(0, 255, 0),
                               kEffectShadow, true, 3, 2, 0, 0, RGB(50, 50, 50));
    };
    // One painter serves the whole canvas and every window, so any state it keeps between paints
    // is shared among them.
    CEffectPainter painter;
    paintBoth(painter, whole, 0, 0);
    for (const Rect window : {Rect{10, 10, 30, 40}, Rect{0, 0, 9, 9}, Rect{38, 0, 64, 12}, Rect{44, 50, 64, 64}}) {
        SCOPED_TRACE(testing::Message() << "window " << window.left << "," << window.top);
        CFakeCanvas part = Backdrop(window.left, window.top, window.Width(), window.Height());
        paintBoth(painter, part, window.left, window.top);
        int differ = 0;
        for (int y = 0; y < window.Height(); ++y)
            for (int x = 0; x < window.Width(); ++x)
                differ += part.GetPixel(x, y) != whole.GetPixel(window.left + x, window.top + y);
        EXPECT_EQ(differ, 0);
    }
}

TEST(TileBlit, CutsTheLastTiles)
{
    CBitmap tile(2, 2);
    tile.At(0, 0) = 0x00FF0000;
    tile.At(1, 0) = tile.At(0, 1) = tile.At(1, 1) = 0x0000FF00;
    CFakeCanvas canvas(6, 6, 0xFFFFFF);
    // The 2 by 2 tile repeats from (0, 0) over 5 by 3, and the last column and row take only part
    // of a tile. So (4, 2) is tile pixel (0, 0), red.
    CEffectPainter::TileBlit(canvas, 0, 0, 5, 3, tile, 0, 0, 2, 2);
    EXPECT_EQ(canvas.GetPixel(0, 0), RGB(255, 0, 0));
    EXPECT_EQ(canvas.GetPixel(4, 2), RGB(255, 0, 0));
    // (5, 0) and (0, 3) lie just outside the 5 by 3 area.
    EXPECT_EQ(canvas.GetPixel(5, 0), 0xFFFFFFu);
    EXPECT_EQ(canvas.GetPixel(0, 3), 0xFFFFFFu);
    CEffectPainter::TileBlit(canvas, 0, 0, 5, 3, tile, 0, 0, 0, 2);  // no tile: nothing, no division
}

TEST(Bitmap, StretchTakesThePixelUnderEachTarget)
{
    CBitmap source(3, 1);
    source.At(0, 0) = 1;
    source.At(1, 0) = 2;
    source.At(2, 0) = 3;
    // Each target pixel takes source column x * 3 / 6: 0, 0, 1, 1, 2, 2.
    const CBitmap wide = source.Stretched(6, 1);
    EXPECT_EQ(wide.Pixels(), (std::vector<Pixel>{1, 1, 2, 2, 3, 3}));
    // At width 2, x * 3 / 2 gives 0 and 1 on both rows, so the last source pixel is dropped.
    const CBitmap narrow = source.Stretched(2, 2);
    EXPECT_EQ(narrow.Pixels(), (std::vector<Pixel>{1, 2, 1, 2}));
    EXPECT_TRUE(CBitmap(100000, 100000).IsNull());  // refused, not allocated
}

TEST(DibImage, PitchesAndPalettes)
{
    CDibImage dib;
    ASSERT_NE(dib.Create(10, 2, 8), nullptr);
    // An 8-bit row of 10 bytes is padded to 12, a multiple of 4, and two rows make the 24-byte
    // image.
    EXPECT_EQ(dib.GetPitch(), 12u);
    EXPECT_EQ(dib.GetPaletteCount(), 256);
    EXPECT_EQ(dib.GetHeader().biSizeImage, 24u);
    // A 40-byte header, 256 palette entries of 4 bytes, then the bits.
    EXPECT_EQ(dib.GetTotalSize(), 40u + 1024u + 24u);
    ASSERT_NE(dib.Create(10, 2, 24), nullptr);
    // At 24 bits a row is 30 bytes, padded to 32, with no palette.
    EXPECT_EQ(dib.GetPitch(), 32u);
    EXPECT_EQ(dib.GetPaletteCount(), 0);
    ASSERT_NE(dib.Create(3, 1, 1), nullptr);
    // At 1 bit, three pixels fit in one byte, padded to 4, and there is a 2-entry palette.
    EXPECT_EQ(dib.GetPitch(), 4u);
    EXPECT_EQ(dib.GetPaletteCount(), 2);
    // Zero width and an oversized total both return null, and a failed Create leaves no bits
    // behind.
    EXPECT_EQ(dib.Create(0, 5, 8), nullptr);
    EXPECT_EQ(dib.Create(100000, 100000, 32), nullptr);
    EXPECT_EQ(dib.GetBits(), nullptr);
}

TEST(DibImage, PixelsCountFromTheTopAndThePaletteTints)
{
    CDibImage dib;
    ASSERT_NE(dib.Create(3, 2, 8), nullptr);
    dib.SetPixelIndex(0, 0, 7);
    // y 0 is the top row, which is stored last. With a pitch of 4 for width 3, that row starts at
    // byte 4.
    EXPECT_EQ(dib.GetBits()[4], 7);  // the first byte of the last stored row
    dib.SetPixelIndex(3, 0, 9);       // outside: nothing
    dib.SetPixelIndex(-1, 0, 9);
    // MakeGrayPalette sets entry i to RGB(i, i, i).
    dib.MakeGrayPalette();
    EXPECT_EQ(dib.GetPaletteEntry(100), RGB(100, 100, 100));
    EXPECT_EQ(dib.GetPaletteEntry(255), RGB(255, 255, 255));
    // At 150, entries 0 and 200 both become the tint colour.
    dib.TintPalette(RGB(10, 20, 30), 150);
    EXPECT_EQ(dib.GetPaletteEntry(0), RGB(10, 20, 30));
    EXPECT_EQ(dib.GetPaletteEntry(200), RGB(10, 20, 30));
    dib.MakeGrayPalette();
    dib.TintPalette(RGB(0, 0, 0), 50);
    // At 50 each entry moves halfway to black: 101 becomes 50 (50.5 truncated), and index 7
    // becomes 3.
    EXPECT_EQ(dib.GetPaletteEntry(101), RGB(50, 50, 50));
    CFakeCanvas canvas(3, 2, 0xFFFFFF);
    dib.Draw(canvas, 0, 0);
    EXPECT_EQ(canvas.GetPixel(0, 0), RGB(3, 3, 3));  // index 7 tinted half to black
    CDibImage copy;
    // CopyFrom yields a packed image equal byte for byte over its whole total size.
    copy.CopyFrom(dib);
    EXPECT_TRUE(std::equal(dib.GetPackedDib(), dib.GetPackedDib() + dib.GetTotalSize(), copy.GetPackedDib()));
}

TEST(DibImage, SavesTheBmpBytes)
{
    testsupport::TempFolder folder;
    CDibImage dib;
    ASSERT_NE(dib.Create(2, 2, 8), nullptr);
    dib.FillBits(0xAB);
    const std::string path = folder / "out.bmp";
    ASSERT_TRUE(dib.SaveBmp(path.c_str()));
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The file is a 14-byte file header, a 40-byte info header, a 1024-byte palette and two rows
    // of 4 bytes each (2 pixels padded).
    ASSERT_EQ(bytes.size(), 14u + 40u + 1024u + 8u);
    auto u32 = [&](std::size_t at) { return LittleEndian::GetU32(bytes.data() + at); };
    EXPECT_EQ(bytes.substr(0, 2), "BM");
    // All values are little-endian: the file size at 2, reserved 0 at 6, the bits offset at 10,
    // the header size at 14 and the width at 18.
    EXPECT_EQ(u32(2), 14u + 40u + 1024u + 8u);
    EXPECT_EQ(u32(6), 0u);
    EXPECT_EQ(u32(10), 14u + 40u + 1024u);
    EXPECT_EQ(u32(14), 40u);  // the info header follows
    EXPECT_EQ(u32(18), 2u);
    // FillBits fills the row padding as well, so the file's last byte is 0xAB.
    EXPECT_EQ(static_cast<unsigned char>(bytes.back()), 0xAB);
    CDibImage empty;
    EXPECT_FALSE(empty.SaveBmp(path.c_str()));
    // An empty path and a path into a missing folder both return false, as does the empty image
    // above.
    EXPECT_FALSE(dib.SaveBmp(""));
    EXPECT_FALSE(dib.SaveBmp((folder / "missing/out.bmp").c_str()));
}

TEST(DibImage, AFailedSaveLeavesTheOldFileWhole)
{
    testsupport::TempFolder folder;
    CDibImage small;
    ASSERT_NE(small.Create(2, 2, 8), nullptr);
    small.FillBits(0x11);
    const std::string path = folder / "out.bmp";
    ASSERT_TRUE(small.SaveBmp(path.c_str()));
    const std::string before = folder.Read("out.bmp");
    CDibImage large;
    ASSERT_NE(large.Create(64, 64, 8), nullptr);
    // The large image's file is 14 + 40 + 1024 + 4096 = 5174 bytes, more than the 2000 the limit
    // lets through.
    large.FillBits(0x22);
    {
        // The disk takes fewer bytes than the new picture has.
        testsupport::FileSizeLimit full(2000);
        // The save fails while the limit holds, and leaving the block lifts the limit.
        EXPECT_FALSE(large.SaveBmp(path.c_str()));
    }
    EXPECT_EQ(folder.Read("out.bmp"), before);
    // No partly written or extra file remains beside out.bmp.
    EXPECT_EQ(folder.ListNames(), "out.bmp");
    // Saved again with room, the new picture replaces the old one.
    ASSERT_TRUE(large.SaveBmp(path.c_str()));
    EXPECT_EQ(folder.Read("out.bmp").size(), 14u + 40u + 1024u + 64u * 64u);
}

TEST(DibImage, CaptureTakesTheCanvasPixelsIntoItsSection)
{
    CFakeCanvas canvas(4, 4, RGB(1, 2, 3));
    canvas.FillSolidRect({1, 1, 2, 2}, RGB(9, 9, 9));
    CDibImage dib;
    ASSERT_NE(dib.Create(2, 2, 24), nullptr);
    // Capture reads the 2 by 2 canvas area at (1, 1) into the 32-bit section. Canvas (1, 1) was
    // filled with 9s, and (2, 2) kept the background.
    dib.Capture(canvas, 1, 1);
    EXPECT_EQ(dib.Section().At(0, 0), 0x00090909u);
    EXPECT_EQ(dib.Section().At(1, 1), 0x00010203u);  // a pixel: red in bits 16..23
    EXPECT_EQ(dib.GetBits()[0], 0);  // the packed image is not changed
    // Section (1, 1) now maps to canvas (4, 4), which lies off the 4 by 4 canvas and reads black.
    dib.Capture(canvas, 3, 3);       // partly outside: black there
    EXPECT_EQ(dib.Section().At(1, 1), 0u);
}

TEST(Blend, ByPercentAndByAlpha)
{
    CFakeCanvas canvas(3, 1, RGB(0, 0, 0));
    CBitmap source(1, 1);
    source.At(0, 0) = 0x00C86432;
    // At 50 percent over black, 200, 100, 50 become 100, 50, 25. At 100 percent the source is
    // copied.
    CEffectPainter::BlendBlit(canvas, 0, 0, 1, 1, source, 0, 0, 50);
    CEffectPainter::BlendBlit(canvas, 1, 0, 1, 1, source, 0, 0, 100);
    source.At(0, 0) = 0x40C86432;  // alpha 64 of 255
    // With alpha 64 the source weighs 64 / 255 over the black background, truncated in each
    // channel.
    CEffectPainter::BlendBlitByAlpha(canvas, 2, 0, 1, 1, source, 0, 0);
    EXPECT_EQ(canvas.GetPixel(0, 0), RGB(100, 50, 25));
    EXPECT_EQ(canvas.GetPixel(1, 0), RGB(200, 100, 50));
    EXPECT_EQ(canvas.GetPixel(2, 0), RGB(static_cast<int>(200 * (64 / 255.0)), static_cast<int>(100 * (64 / 255.0)),
                                         static_cast<int>(50 * (64 / 255.0))));
}

TEST(DibHelpers, PaletteCounts)
{
    BitmapInfoHeader core;
    // A 12-byte header is the core form with 3-byte palette entries, so 16 colours take 48 bytes.
    core.biSize = 12;
    core.biBitCount = 4;
    EXPECT_EQ(CountDibColors(core), 16);
    EXPECT_EQ(DibPaletteBytes(core), 48);
    BitmapInfoHeader info;
    info.biSize = 40;
    info.biBitCount = 8;
    EXPECT_EQ(CountDibColors(info), 256);
    // When biClrUsed is set it gives the count, so 20 entries of 4 bytes make 80.
    info.biClrUsed = 20;
    EXPECT_EQ(CountDibColors(info), 20);
    EXPECT_EQ(DibPaletteBytes(info), 80);
    info.biClrUsed = 0;
    info.biBitCount = 24;
    // 24 bits per pixel have no palette.
    EXPECT_EQ(CountDibColors(info), 0);
}

}  // namespace
}  // namespace richtext
