/*
 * Paints backgrounds, pictures, shadows, frames and lines onto an ICanvas. Gradients are drawn as
 * 64 solid bands. Textures are rendered into the 8-bit CDibImage m_work, whose 256-entry palette
 * blends third, second and first, and then drawn with Draw. Bitmaps, icons and strip cells are
 * described by EffectPicture views gathered in a PictureSource; PaintPicture works only on the
 * parts that land on the canvas, row by row through ReadPixelsInto and WritePixels, putting the
 * shadow first and the picture over it. m_hasAlpha is shared state: PaintPicture sets it before
 * PutPicture and CoveredRow read it to choose alpha blending or masking.
 */
#include "richtext/EffectPainter.h"

#include <algorithm>
#include <cstdint>

#include "platform/win32/CrtRand.h"

namespace richtext {
namespace {

// White with a zero top byte; used as the flat colour when a clearing mask is derived, and as the
// fill around a blurred shadow's inner picture.
constexpr Pixel kWhitePixel = 0x00FFFFFF;

// Channel layout used throughout: red in bits 16-23, green in 8-15, blue in 0-7, alpha in the top
// byte; 0x00112233 gives red 0x11, green 0x22, blue 0x33.
int Red(Pixel p) { return static_cast<int>((p >> 16) & 0xFF); }
int Green(Pixel p) { return static_cast<int>((p >> 8) & 0xFF); }
int Blue(Pixel p) { return static_cast<int>(p & 0xFF); }
// Each channel is masked to 8 bits, so the result's top (alpha) byte is always zero; callers that
// keep alpha put it back themselves.
Pixel MakePixel(int r, int g, int b)
{
    return static_cast<Pixel>(((r & 0xFF) << 16) | ((g & 0xFF) << 8) | (b & 0xFF));
}

// The product is taken in 64 bits, so sizes such as 100000 by 100000 are compared without
// overflowing int first.
bool WorkSizeFits(int width, int height)
{
    return width > 0 && height > 0 && static_cast<std::int64_t>(width) * height <= kMaxWorkPixels;
}

// For the bump formulas t runs from about -127 to 128, so |t³| stays near 2,097,152 and fits an
// int; the sign is kept, making the curves odd about zero.
int Cube(int t) { return t * t * t; }

// The colour functions, here so that the pixel loops have them inline.
inline Pixel Grey(Pixel p)
{
    // Luma weights for red, green and blue, truncated to an int; pure red 0x00FF0000 gives 76, so
    // the result is 0x004C4C4C.
    const int y = static_cast<int>(Red(p) * 0.299 + Green(p) * 0.587 + Blue(p) * 0.114) & 0xFF;
    return MakePixel(y, y, y);
}

inline Pixel Invert(Pixel p) { return MakePixel(255 - Red(p), 255 - Green(p), 255 - Blue(p)); }

inline Pixel ScaleDown(Pixel p, double factor)
{
    // A factor outside [0, 1), NaN included, returns the pixel untouched, alpha and all; this is
    // how a depth of 1.0 (white shadow) leaves the canvas unchanged.
    if (!(factor >= 0.0 && factor < 1.0))
        return p;
    return MakePixel(static_cast<int>(Red(p) * factor), static_cast<int>(Green(p) * factor),
                     static_cast<int>(Blue(p) * factor));
}

inline Pixel ScaleUp(Pixel p, double factor)
{
    // Multiplies each channel by 1 + factor and saturates at 255; with factor 0.25 a channel of
    // 100 becomes 125 and one of 220 becomes 255.
    if (!(factor > 0.0 && factor < 1.0))
        return p;
    const double m = 1.0 + factor;
    auto up = [m](int c) { return c * m >= 255.0 ? 255 : static_cast<int>(c * m); };
    return MakePixel(up(Red(p)), up(Green(p)), up(Blue(p)));
}

// One pixel through MakeEffectBitmap's steps (without the has-alpha flag).
Pixel EffectPixel(Pixel v, DWORD flags, bool masked, Pixel key, Pixel flat)
{
    // The alpha byte is saved here and put back at the end, so the effects only change the colour
    // bytes.
    const Pixel alpha = v & 0xFF000000u;
    Pixel p = v;
    // The key is compared with the whole 32-bit value. A keyed pixel turns black and skips grey,
    // darker, lighter and flat, but invert still applies; with Flat and Invert and a white flat
    // colour, drawn pixels therefore become 0 and keyed pixels white, which is how PutPicture
    // derives its clearing mask.
    if (masked && v == key) {
        p = 0;
    } else {
        if (flags & kEffectGrey)
            p = Grey(p);
        if (flags & kEffectDarker)
            p = ScaleDown(p, 0.75);
        if (flags & kEffectLighter)
            p = ScaleUp(p, 0.25);
        // Flat replaces the colour after the other steps, so with Flat set the grey, darker and
        // lighter steps leave no trace.
        if (flags & kEffectFlat)
            p = flat;
    }
    if (flags & kEffectInvert)
        p = Invert(p);
    return (p & 0x00FFFFFF) | alpha;
}

// The part of a width by height area at (x, y) that lies on the canvas, in the area's own
// coordinates (empty when none does).
Rect VisiblePart(const ICanvas& canvas, int x, int y, int width, int height)
{
    // Computed in 64 bits so that negating or offsetting extreme coordinates cannot overflow.
    // Example: canvas 100 by 50, a 30 by 20 area at (-10, 40) gives left 10, top 0, right min(30,
    // 110) = 30, bottom min(20, 10) = 10, so {10, 0, 30, 10}.
    const Size size = canvas.GetSize();
    const std::int64_t left = std::max<std::int64_t>(0, -static_cast<std::int64_t>(x));
    const std::int64_t top = std::max<std::int64_t>(0, -static_cast<std::int64_t>(y));
    const std::int64_t right = std::min<std::int64_t>(width, static_cast<std::int64_t>(size.cx) - x);
    const std::int64_t bottom = std::min<std::int64_t>(height, static_cast<std::int64_t>(size.cy) - y);
    if (right <= left || bottom <= top)
        return {};
    return {static_cast<int>(left), static_cast<int>(top), static_cast<int>(right), static_cast<int>(bottom)};
}

}  // namespace

// A width by height picture made from a rectangle of a bitmap: that rectangle stretched to the
// size (each pixel taking the source pixel under it), or, not stretched, its top-left part with
// black past its edges. Only the parts that are asked for are made.
struct EffectPicture {
    // The bitmap is borrowed, not owned; it must outlive the picture.
    const CBitmap* bitmap = nullptr;
    // The rectangle of the bitmap that the picture shows, in bitmap coordinates.
    Rect source;
    int width = 0;
    int height = 0;
    bool stretched = true;

    // A view of the whole bitmap.
    static EffectPicture Of(const CBitmap& bitmap, int width, int height, bool stretched = true)
    {
        return {&bitmap, {0, 0, bitmap.Width(), bitmap.Height()}, width, height, stretched};
    }
    int SourceX(int u) const
    {
        // Each picture column takes the source column at or before its proportional position; a
        // source 10 wide shown 4 wide maps u = 0..3 to 0, 2, 5, 7. The product is 64-bit, and
        // width must be positive, which the callers' WorkSizeFits checks ensure.
        return source.left + static_cast<int>(static_cast<std::int64_t>(u) * source.Width() / width);
    }
    int SourceY(int v) const
    {
        return source.top + static_cast<int>(static_cast<std::int64_t>(v) * source.Height() / height);
    }
    // The source column that column u takes; -1 past the source.
    int Column(int u) const { return stretched ? SourceX(u) : u < source.Width() ? source.left + u : -1; }
    // The source columns of pixels left .. right - 1 of a row.
    void Columns(int left, int right, std::vector<int>& out) const
    {
        // A reversed range gives an empty list rather than a negative size.
        out.resize(static_cast<std::size_t>(std::max(right - left, 0)));
        for (int u = left; u < right; ++u)
            out[u - left] = Column(u);
    }
    // The source row that row v takes; null past the source.
    const Pixel* SourceRow(int v) const
    {
        // Unstretched rows past the source's height are null, so At makes them black.
        if (stretched)
            return bitmap->Row(SourceY(v));
        return v < source.Height() ? bitmap->Row(source.top + v) : nullptr;
    }
    // A null row or a negative column (past the source) reads as 0, black with no alpha.
    static Pixel At(const Pixel* row, int column) { return row && column >= 0 ? row[column] : 0; }
    // Whether a pixel of the whole picture has alpha: the source pixels it takes are looked
    // at, each once.
    bool HasAlpha() const
    {
        // The values at(i) takes for i in [0, size), which never decrease, each once.
        auto distinct = [](int size, auto at) {
            // SourceX and SourceY never decrease, so repeats are always adjacent and comparing
            // with the last entry is enough; a source 2 wide shown 4 wide gives 0, 0, 1, 1 and so
            // the list {0, 1}.
            std::vector<int> list;
            for (int i = 0; i < size; ++i)
                if (const int value = at(i); list.empty() || list.back() != value)
                    list.push_back(value);
            return list;
        };
        std::vector<int> xs;
        std::vector<int> ys;
        if (stretched) {
            xs = distinct(width, [this](int u) { return SourceX(u); });
            ys = distinct(height, [this](int v) { return SourceY(v); });
        } else {
            // Unstretched, only columns inside both the picture and the source count; the black
            // pixels past the source have no alpha.
            for (int u = 0; u < std::min(width, source.Width()); ++u)
                xs.push_back(source.left + u);
            for (int v = 0; v < std::min(height, source.Height()); ++v)
                ys.push_back(source.top + v);
        }
        for (int y : ys) {
            const Pixel* row = bitmap->Row(y);
            for (int x : xs)
                if (row[x] >> 24)
                    return true;
        }
        return false;
    }
};

// ---- colour functions ----

Pixel CEffectPainter::ToGreyPixel(Pixel p) { return Grey(p); }

COLORREF CEffectPainter::ToGreyColor(COLORREF c)
{
    // The same luma weights as Grey, applied to a COLORREF's channels.
    const int y = static_cast<int>(GetRValue(c) * 0.299 + GetGValue(c) * 0.587 + GetBValue(c) * 0.114) & 0xFF;
    return RGB(y, y, y);
}

Pixel CEffectPainter::InvertPixel(Pixel p) { return Invert(p); }

Pixel CEffectPainter::ScalePixelDown(Pixel p, double factor) { return ScaleDown(p, factor); }

Pixel CEffectPainter::ScalePixelUp(Pixel p, double factor) { return ScaleUp(p, factor); }

Pixel CEffectPainter::MixPixels(Pixel p, double a, Pixel q, double b)
{
    // A weighted sum per channel. The callers pass a and 1 - a with a in [0, 1], which keeps each
    // channel within 0..255; pure red and pure blue mixed 0.5 and 0.5 give 0x007F007F.
    return MakePixel(static_cast<int>(Red(p) * a + Red(q) * b), static_cast<int>(Green(p) * a + Green(q) * b),
                     static_cast<int>(Blue(p) * a + Blue(q) * b));
}

// ---- backgrounds ----

void CEffectPainter::PaintBandGradient(ICanvas& canvas, const Rect& rect, COLORREF from, COLORREF to,
                                       bool horizontal)
{
    // The extent is 64-bit so i * extent cannot overflow.
    const std::int64_t extent = horizontal ? rect.Width() : rect.Height();
    if (extent <= 0)
        return;
    // Band i covers [i * extent / 64, (i + 1) * extent / 64); for an extent of 100, band 0 is [0,
    // 1) and band 1 is [1, 3). When the extent is below 64 some bands are empty and skipped. Band
    // i is i/64 of the way from `from` towards `to`, so the last band is 63/64 of the way.
    for (int i = 0; i < 64; ++i) {
        const COLORREF c = RGB((GetRValue(from) * (64 - i) + GetRValue(to) * i) >> 6,
                               (GetGValue(from) * (64 - i) + GetGValue(to) * i) >> 6,
                               (GetBValue(from) * (64 - i) + GetBValue(to) * i) >> 6);
        const int start = static_cast<int>((i * extent) >> 6);
        const int end = static_cast<int>(((i + 1) * extent) >> 6);
        if (end <= start)
            continue;
        if (horizontal)
            canvas.FillSolidRect({rect.left + start, rect.top, rect.left + end, rect.bottom}, c);
        else
            canvas.FillSolidRect({rect.left, rect.top + start, rect.right, rect.top + end}, c);
    }
}

// The two-colour centred gradients run first to third and back to first; the three-colour ones run
// first to second in one half and second to third in the other. An unknown effect, or a texture
// that cannot be made, falls back to a solid fill in `first`.
void CEffectPainter::PaintBackground(ICanvas& canvas, int effect, const Rect& rect, COLORREF first,
                                     COLORREF second, COLORREF third, BYTE granularity, BYTE coloring)
{
    if (rect.IsEmpty())
        return;
    const int midX = rect.left + rect.Width() / 2;
    const int midY = rect.top + rect.Height() / 2;
    switch (effect) {
    case kBackgroundHGradient: PaintBandGradient(canvas, rect, first, third, true); return;
    case kBackgroundVGradient: PaintBandGradient(canvas, rect, first, third, false); return;
    case kBackgroundHCGradient:
        PaintBandGradient(canvas, {rect.left, rect.top, midX, rect.bottom}, first, third, true);
        PaintBandGradient(canvas, {midX, rect.top, rect.right, rect.bottom}, third, first, true);
        return;
    case kBackgroundVCGradient:
        PaintBandGradient(canvas, {rect.left, rect.top, rect.right, midY}, first, third, false);
        PaintBandGradient(canvas, {rect.left, midY, rect.right, rect.bottom}, third, first, false);
        return;
    case kBackground3HGradient:
        PaintBandGradient(canvas, {rect.left, rect.top, midX, rect.bottom}, first, second, true);
        PaintBandGradient(canvas, {midX, rect.top, rect.right, rect.bottom}, second, third, true);
        return;
    case kBackground3VGradient:
        PaintBandGradient(canvas, {rect.left, rect.top, rect.right, midY}, first, second, false);
        PaintBandGradient(canvas, {rect.left, midY, rect.right, rect.bottom}, second, third, false);
        return;
    default: break;
    }
    // The texture effects are taken as the range kBackgroundNoise to kBackgroundMetal.
    if (effect >= kBackgroundNoise && effect <= kBackgroundMetal) {
        // Only the part on the canvas is made; a texture seen whole is the same pixel for
        // pixel as ever, one seen in part has noise of the same kind.
        const Rect part = VisiblePart(canvas, rect.left, rect.top, rect.Width(), rect.Height());
        if (part.IsEmpty())
            return;
        // The whole rectangle's size is passed so the formulas keep whole-texture coordinates;
        // m_work holds only the visible part and is drawn at that part's offset.
        if (RenderTexturePart(rect.Width(), rect.Height(), part, effect, granularity, coloring, first, second,
                              third)) {
            m_work.Draw(canvas, rect.left + part.left, rect.top + part.top);
            return;
        }
    }
    canvas.FillSolidRect(rect, first);
}

bool CEffectPainter::RenderTexture(const Rect& rect, int effect, BYTE granularity, BYTE coloring, COLORREF first,
                                   COLORREF second, COLORREF third)
{
    // The part is the whole rectangle, so the full texture lands in m_work.
    return RenderTexturePart(rect.Width(), rect.Height(), {0, 0, rect.Width(), rect.Height()}, effect, granularity,
                             coloring, first, second, third);
}

bool CEffectPainter::RenderTexturePart(int w, int h, const Rect& part, int effect, BYTE granularity, BYTE coloring,
                                       COLORREF first, COLORREF second, COLORREF third)
{
    // Metal divides kCrtRandMax by w and by h, so neither may exceed it or the divisor would be 0.
    // Hard bump divides by k = w / 6 and by e = h * h / 4, which needs w of at least 6 and h of at
    // least 2.
    if (!WorkSizeFits(w, h) || effect < kBackgroundNoise || effect > kBackgroundMetal)
        return false;
    if (effect == kBackgroundHardBump && (w < 6 || h < 2))
        return false;
    if (effect == kBackgroundMetal && (w > win32::kCrtRandMax || h > win32::kCrtRandMax))
        return false;
    // The formulas count rows as they are stored, from the bottom: the part's rows y0 .. y1 - 1.
    const int x0 = part.left;
    const int x1 = part.right;
    const int y0 = h - part.bottom;
    const int y1 = h - part.top;
    // m_work is sized to the part alone, not the whole texture.
    if (x0 < 0 || y0 < 0 || x1 > w || y1 > h || x1 <= x0 || y1 <= y0 || !m_work.Create(x1 - x0, y1 - y0, 8))
        return false;

    // Entries 0 to 128 blend from third (entry 0) to second. The next loop then fills 128 to 255
    // from second towards first, ending with first exactly at 255; it overwrites entry 128 with a
    // value 1/128 of the way towards first.
    for (int i = 0; i <= 128; ++i)
        m_work.SetPaletteEntry(i, static_cast<BYTE>((GetRValue(third) * (128 - i) + GetRValue(second) * i) >> 7),
                               static_cast<BYTE>((GetGValue(third) * (128 - i) + GetGValue(second) * i) >> 7),
                               static_cast<BYTE>((GetBValue(third) * (128 - i) + GetBValue(second) * i) >> 7));
    for (int i = 1; i <= 128; ++i)
        m_work.SetPaletteEntry(127 + i, static_cast<BYTE>((GetRValue(second) * (128 - i) + GetRValue(first) * i) / 128),
                               static_cast<BYTE>((GetGValue(second) * (128 - i) + GetGValue(first) * i) / 128),
                               static_cast<BYTE>((GetBValue(second) * (128 - i) + GetBValue(first) * i) / 128));
    // The finished palette is then tinted towards `first` by the `coloring` percent.
    m_work.TintPalette(first, coloring);

    const int g = granularity;
    // rand() / divisor for rand() in 0 .. 32767, by a multiplication that gives the same
    // quotient for every such value.
    const std::uint64_t noiseDivisor = static_cast<std::uint64_t>(win32::kCrtRandMax / std::max(2 * g, 1));
    // With g = 10 the divisor is 32767 / 20 = 1638, and noise() yields 0 to 20; with g = 0 it
    // yields 0 or 1. Each call uses one CrtRand value, so the loops' row-then-column order decides
    // which value each pixel gets.
    const std::uint64_t reciprocal = (std::uint64_t{1} << 32) / noiseDivisor + 1;
    auto noise = [reciprocal] {
        return static_cast<int>((static_cast<std::uint64_t>(win32::CrtRand()) * reciprocal) >> 32);
    };
    std::uint8_t* bits = m_work.GetBits();
    const std::uint32_t pitch = m_work.GetPitch();
    // Maps whole-texture coordinates, counted from the bottom, into the part's bytes; callers keep
    // x in [x0, x1) and y in [y0, y1).
    auto at = [&](int x, int y) -> std::uint8_t& { return bits[static_cast<std::size_t>(y - y0) * pitch + (x - x0)]; };
    // Values outside 0..255 wrap instead of clamping: 260 is stored as 4.
    auto store = [](int v) { return static_cast<std::uint8_t>(v & 0xFF); };
    // A term of the column, worked out once per column of the part.
    std::vector<int> column(static_cast<std::size_t>(x1 - x0));
    // Works out a per-column term once for each column of the part, so the pixel loops only add
    // it.
    auto columns = [&](auto term) {
        for (int x = x0; x < x1; ++x)
            column[x - x0] = term(x);
    };

    switch (effect) {
    case kBackgroundNoise:
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                at(x, y) = store(noise() + 128 - g);
        break;
    case kBackgroundDiagShade: {
        // The column term falls from d at the left edge towards 0 at the right; the row term grows
        // from g at the bottom to nearly d + g at the top, so the brightest corner is top left.
        // With g = 10, d = 117.
        const int d = (255 - 2 * g) / 2;
        columns([&](int x) { return (w - x) * d / w; });
        for (int y = y0; y < y1; ++y) {
            const int row = d * y / h + g;
            for (int x = x0; x < x1; ++x)
                at(x, y) = store(row + column[x - x0] + noise() - g);
        }
        break;
    }
    case kBackgroundHShade:
        for (int y = y0; y < y1; ++y) {
            // A ramp from g at the bottom row to nearly 255 - g at the top.
            const int row = (255 - 2 * g) * y / h + g;
            for (int x = x0; x < x1; ++x)
                at(x, y) = store(row + noise() - g);
        }
        break;
    case kBackgroundVShade:
        // A ramp from 255 - g at the left edge down to nearly g at the right.
        columns([&](int x) { return (w - x) * (255 - 2 * g) / w + g; });
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                at(x, y) = store(column[x - x0] + noise() - g);
        break;
    case kBackgroundHBump:
    case kBackgroundHardBump: {
        const int depth = effect == kBackgroundHBump ? 128 - g : 128 - 2 * g;
        for (int y = y0; y < y1; ++y) {
            // t runs from -127 at the bottom to about 128 at the top. For g = 10 (depth 118) the
            // top row has t = 127: 2048383 / 128 / 128 = 125, then 125 * 118 / 128 = 115, giving
            // 243; the middle row (t = 0) gives 128.
            const int t = y * 255 / h - 127;
            const int row = Cube(t) / 128 / 128 * depth / 128 + 128;
            for (int x = x0; x < x1; ++x)
                at(x, y) = store(row + noise() - g);
        }
        if (effect == kBackgroundHardBump) {
            // k is the width of the hard edges, from 1 to 16 columns.
            const int k = std::min(w / 6, 16);
            const std::int64_t e = static_cast<std::int64_t>(h) * h / 4;
            for (int y = y0; y < y1; ++y) {
                const std::int64_t dy = y - h / 2;
                // The boundary is w / 2 - k columns from the centre on the middle row and widens
                // to w / 2 at the top and bottom rows; pixels beyond it on the right get a falling
                // ramp, those beyond it on the left a rising one, and those inside keep the bump
                // value. Every pixel of the part then gets one more noise term.
                const std::int64_t b = (w / 2 - k) + dy * dy * k / e;
                for (int x = x0; x < x1; ++x) {
                    const std::int64_t dx = x - w / 2;
                    int v = at(x, y);
                    if (dx > b)
                        v = (w - x) * 128 / k + g;
                    else if (dx + b < 0)
                        v = (255 - g) - ((x * 128 / k) % 256);
                    at(x, y) = store(v + noise() - g);
                }
            }
        }
        break;
    }
    case kBackgroundVBump:
        columns([&](int x) {
            // The same cubic curve as the horizontal bump, across the columns: t is 127 at the
            // left edge and about -127 at the right.
            const int t = (w - x) * 255 / w - 127;
            return Cube(t) / 128 / 128 * (128 - g) / 128 + 128;
        });
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                at(x, y) = store(column[x - x0] + noise() - g);
        break;
    case kBackgroundSoftBump:
        columns([&](int x) {
            const int c = (w - x) * 255 / w - 127;
            return Cube(c) / 128 / 128;
        });
        for (int y = y0; y < y1; ++y) {
            const int r = y * 255 / h - 127;
            const int row = Cube(r) / 128 / 128;
            for (int x = x0; x < x1; ++x) {
                // The column and row curves are added, scaled by (128 - g) / 128, centred on 128
                // and clamped to [g, 255 - g] before noise is added.
                const int v = std::clamp((128 - g) * (column[x - x0] + row) / 128 + 128, g, 255 - g);
                at(x, y) = store(v + noise() - g);
            }
        }
        break;
    case kBackgroundMetal: {
        // The streaks count rows from the top; those of them in the part are set.
        auto streak = [&](int x, int top, std::uint8_t value) {
            const int y = h - 1 - top;
            if (x >= x0 && x < x1 && y >= y0 && y < y1)
                at(x, y) = value;
        };
        const int smaller = std::min(w, h);
        // Each of the 200 streaks takes four CrtRand values whatever the part is, so the noise
        // that follows starts at the same point in the sequence for a whole texture as for any
        // part of it.
        for (int i = 0; i < 200; ++i) {
            const int sx = win32::CrtRand() / (win32::kCrtRandMax / w);
            const int sy = win32::CrtRand() / (win32::kCrtRandMax / h);
            const int n = win32::CrtRand() / (win32::kCrtRandMax / smaller) / 2;
            const int shade = win32::CrtRand() / 819;
            // Each streak draws n pixels along two diagonals from its starting point, all in one
            // shade.
            for (int j = 0; j < n; ++j) {
                if (sx - j > 0 && sy + j < h)
                    streak(sx - j, sy + j, store(shade));
                if (sx + j < w && sy - j >= 1)
                    streak(w - sx + j, sy - j, store(shade));
            }
        }
        // Like the diagonal shade but over 215 - 2g and added to the streak values already stored,
        // with noise that has no - g term.
        const int d = (215 - 2 * g) / 2;
        columns([&](int x) { return (w - x) * d / w; });
        for (int y = y0; y < y1; ++y) {
            const int row = d * y / h;
            for (int x = x0; x < x1; ++x)
                at(x, y) = store(at(x, y) + row + column[x - x0] + noise());
        }
        break;
    }
    default: break;
    }
    return true;
}

// ---- images ----

CBitmap CEffectPainter::MakeEffectBitmap(const CBitmap& bitmap, int width, int height, DWORD flags, bool masked,
                                         COLORREF maskColor, COLORREF color)
{
    // Copy(0, 0, width, height) takes the bitmap's top-left width by height pixels rather than
    // stretching it.
    if (!WorkSizeFits(width, height) || bitmap.IsNull())
        return {};
    CBitmap out = bitmap.Copy(0, 0, width, height);
    if (out.IsNull())
        return out;
    const Pixel key = ColorToPixel(maskColor);
    const Pixel flat = ColorToPixel(color);
    for (Pixel& v : out.Pixels()) {
        // Alpha is checked on the pixel before the effects. m_hasAlpha is only ever set to true
        // here, so a true left by an earlier call remains.
        if (v & 0xFF000000u)
            m_hasAlpha = true;
        v = EffectPixel(v, flags, masked, key, flat);
    }
    return out;
}

void CEffectPainter::PaintPicture(ICanvas& canvas, int x, int y, const PictureSource& colours, DWORD flags,
                                  bool shadow, int shadowDx, int shadowDy, int blurX, int blurY, COLORREF color)
{
    // The image, shape and mask views are dereferenced, so each must be set.
    const EffectPicture& picture = *colours.image;
    const EffectPicture& shape = *colours.shape;
    // A shadow in the shadow style needs both the shadow argument and one of the shadow flags;
    // with the argument alone the picture itself is put at the shadow offset instead.
    const bool shaded = shadow && (flags & (kEffectShadow | kEffectBlurredShadow));
    // Only what lands on the canvas is made: the picture's part, and its shadow's.
    const Rect part = VisiblePart(canvas, x, y, picture.width, picture.height);
    const Rect shadowPart =
        shadow ? VisiblePart(canvas, x + shadowDx, y + shadowDy, picture.width, picture.height) : Rect{};
    if (part.IsEmpty() && shadowPart.IsEmpty())
        return;
    // How the picture is put (by alpha or by mask) depends on every pixel of it.
    m_hasAlpha = picture.HasAlpha() || (shaded && shape.HasAlpha());
    // The shadow goes first so that the picture is put over it.
    if (shaded && !shadowPart.IsEmpty())
        PutShadow(canvas, x + shadowDx, y + shadowDy, shadowPart, colours, (flags & kEffectBlurredShadow) != 0,
                  blurX, blurY, color, shadowDx, shadowDy);
    else if (!shadowPart.IsEmpty())
        PutPicture(canvas, x + shadowDx, y + shadowDy, shadowPart, colours, flags, color);
    if (!part.IsEmpty())
        PutPicture(canvas, x, y, part, colours, flags, color);
}

void CEffectPainter::PutPicture(ICanvas& canvas, int x, int y, const Rect& part, const PictureSource& colours,
                                DWORD flags, COLORREF color)
{
    // Row by row over the canvas: each pixel's image through the effects, put by its alpha,
    // or after the canvas was cleared under the mask (SRCAND, then SRCPAINT).
    const EffectPicture& picture = *colours.image;
    const EffectPicture& mask = *colours.mask;
    const Pixel key = ColorToPixel(colours.maskColor);
    const Pixel flat = ColorToPixel(color);
    // Source columns are worked out once for the part and reused by every row.
    picture.Columns(part.left, part.right, m_imageColumns);
    // Mask columns are only needed when the mask bitmap is used as it is; otherwise the clearing
    // value comes from the image pixel.
    if (colours.maskAsIs)
        mask.Columns(part.left, part.right, m_maskColumns);
    for (int v = part.top; v < part.bottom; ++v) {
        // One canvas row at a time; m_area is reused as the row buffer.
        const Rect target{x + part.left, y + v, x + part.right, y + v + 1};
        canvas.ReadPixelsInto(target, m_area);
        const Pixel* imageRow = picture.SourceRow(v);
        const Pixel* maskRow = colours.maskAsIs ? mask.SourceRow(v) : nullptr;
        Pixel* out = m_area.Row(0);
        for (std::size_t i = 0; i < m_imageColumns.size(); ++i) {
            const Pixel source = EffectPicture::At(imageRow, m_imageColumns[i]);
            const Pixel image = EffectPixel(source, flags, colours.masked, key, flat);
            if (m_hasAlpha) {
                // Straight alpha blending of the effect output over the canvas; MixPixels gives
                // the result a zero top byte.
                const double a = (image >> 24) / 255.0;
                out[i] = MixPixels(image, a, out[i], 1.0 - a);
                continue;
            }
            // The derived clear is black where the picture draws and white where the key lets the
            // canvas through. An opaque pixel gives (canvas & 0) | image = image; a keyed one
            // gives (canvas & white) | 0 = canvas.
            const Pixel clear = colours.maskAsIs
                                    ? EffectPicture::At(maskRow, m_maskColumns[i])
                                    : EffectPixel(source, kEffectFlat | kEffectInvert, colours.masked, key, kWhitePixel);
            out[i] = (out[i] & clear) | image;
        }
        canvas.WritePixels(target.left, target.top, m_area, RasterOp::Copy);
    }
}

void CEffectPainter::CoverColumns(const PictureSource& colours, int left, int right, int dx)
{
    // The picture's source columns over columns left .. right - 1 of the shadow; -2 where
    // the picture does not reach.
    const EffectPicture& source = colours.maskAsIs ? *colours.mask : *colours.image;
    // A shadow column u lies over picture column u + dx, dx being the shadow's offset; -2 is kept
    // apart from Column's -1, which means the picture reaches there but its source does not.
    m_coverColumns.resize(static_cast<std::size_t>(right - left));
    for (int u = left; u < right; ++u) {
        const int pu = u + dx;
        m_coverColumns[u - left] = pu >= 0 && pu < source.width ? source.Column(pu) : -2;
    }
}

bool CEffectPainter::CoveredRow(const PictureSource& colours, int v, int dy)
{
    // Without alpha a picture's pixel is put over the canvas whatever lies there unless its
    // mask lets the canvas through: the shadow need not be made under it.
    m_covered.assign(m_coverColumns.size(), 0);
    const EffectPicture& source = colours.maskAsIs ? *colours.mask : *colours.image;
    const int pv = v + dy;
    // With alpha the shadow shows through the picture, so nothing counts as covered; rows outside
    // the picture are not covered either.
    if (m_hasAlpha || pv < 0 || pv >= source.height)
        return false;
    const Pixel key = ColorToPixel(colours.maskColor);
    const Pixel* row = source.SourceRow(pv);
    bool all = true;
    for (std::size_t i = 0; i < m_coverColumns.size(); ++i) {
        const int column = m_coverColumns[i];
        if (column == -2) {
            all = false;
            continue;
        }
        const Pixel pixel = EffectPicture::At(row, column);
        // With the mask used as it is, a pixel whose colour bytes are 0 clears the canvas, so it
        // covers; otherwise every pixel except a keyed one covers.
        m_covered[i] = colours.maskAsIs ? (pixel & 0x00FFFFFF) == 0 : !(colours.masked && pixel == key);
        all = all && m_covered[i];
    }
    // True only when every column of the row is covered, letting the caller skip reading and
    // writing that row.
    return all;
}

void CEffectPainter::PutShadow(ICanvas& canvas, int x, int y, const Rect& part, const PictureSource& colours,
                               bool blurred, int blurX, int blurY, COLORREF color, int dx, int dy)
{
    // The shadow image is the colour where the shape is drawn and white elsewhere; its low
    // byte over 255 is the factor that darkens the canvas under it (PaintShadow). Blurred, the
    // image is shrunk into the middle, white around, and each factor is the mean of the
    // blurX by blurY window around its pixel (BlurDepthMap). Both are made row by row, for
    // `part` and the windows around it only.
    const EffectPicture& shape = *colours.shape;
    // low() sends shape pixels through Flat and Invert with the inverted shadow colour: drawn
    // pixels come back as the colour itself and keyed pixels as white, so the low byte is the
    // colour's blue value or 255. A grey 0x808080 gives 128, a factor of about 0.5.
    const Pixel key = ColorToPixel(colours.shapeMaskColor);
    const Pixel inverted = Invert(ColorToPixel(color));
    auto low = [&](const Pixel* row, int column) {
        const Pixel v = EffectPixel(EffectPicture::At(row, column), kEffectFlat | kEffectInvert, colours.shapeMasked,
                                    key, inverted);
        return static_cast<std::uint8_t>(v & 0xFF);
    };
    auto readRow = [&](int v) {
        canvas.ReadPixelsInto({x + part.left, y + v, x + part.right, y + v + 1}, m_area);
        return m_area.Row(0);
    };
    auto writeRow = [&](int v) { canvas.WritePixels(x + part.left, y + v, m_area, RasterOp::Copy); };
    // Whether the row is covered all along by the picture (m_covered for each pixel).
    CoverColumns(colours, part.left, part.right, dx);
    auto covered = [&](int v) { return CoveredRow(colours, v, dy); };
    if (!blurred) {
        shape.Columns(part.left, part.right, m_imageColumns);
        for (int v = part.top; v < part.bottom; ++v) {
            // Rows wholly covered are neither read nor written; the picture is put over them
            // afterwards.
            if (covered(v))
                continue;
            const Pixel* row = shape.SourceRow(v);
            Pixel* out = readRow(v);
            for (std::size_t i = 0; i < m_imageColumns.size(); ++i)
                if (!m_covered[i])
                    out[i] = ScaleDown(out[i], low(row, m_imageColumns[i]) / 255.0);
            writeRow(v);
        }
        return;
    }
    const int width = shape.width;
    const int height = shape.height;
    // The window sizes are clamped to 1..255 and made odd, so 4 becomes 5, and the window centres
    // on its pixel with radius rx = blurX / 2.
    blurX = std::clamp(blurX, 1, 255) | 1;
    blurY = std::clamp(blurY, 1, 255) | 1;
    // Example: a shape 40 wide with blurX = 5 shrinks to an inner picture 35 wide, placed 2
    // columns in and white around.
    const int innerW = width - blurX;
    const int innerH = height - blurY;
    if (innerW <= 0 || innerH <= 0)
        return;  // all white: the shadow changes nothing
    // The values that the windows of `part` take: `part` grown by half a window on every
    // side. Point (u, v) of the shadow holds inner pixel (u - rx, v - ry), white outside the
    // inner picture, and inner pixel (i, j) is the shadow image's (i * width / innerW,
    // j * height / innerH).
    const int rx = blurX / 2;
    const int ry = blurY / 2;
    const int gx = part.left - rx;
    const int gy = part.top - ry;
    const int gw = part.Width() + 2 * rx;
    constexpr int kWhite = -2;
    m_imageColumns.resize(static_cast<std::size_t>(gw));
    // Grown column k is shadow column gx + k and inner column gx + k - rx. With part.left = 0 and
    // rx = 2, k = 0 gives inner column -4, which is white.
    for (int k = 0; k < gw; ++k) {
        const int i = gx + k - rx;
        if (i < 0 || i >= innerW) {
            m_imageColumns[k] = kWhite;
            continue;
        }
        m_imageColumns[k] = shape.Column(static_cast<int>(static_cast<std::int64_t>(i) * width / innerW));
    }
    // Row k of the values (k from the grown part's top) into `out`.
    auto shadeRow = [&](int k, std::uint8_t* out) {
        // Rows of the grown area outside the inner picture are all white.
        const int j = gy + k - ry;
        if (j < 0 || j >= innerH) {
            std::fill(out, out + gw, std::uint8_t{255});
            return;
        }
        const Pixel* row = shape.SourceRow(static_cast<int>(static_cast<std::int64_t>(j) * height / innerH));
        for (int c = 0; c < gw; ++c)
            out[c] = m_imageColumns[c] == kWhite ? std::uint8_t{255} : low(row, m_imageColumns[c]);
    };
    // The last blurY rows of values, each in slot k % blurY; the sums down each column of the
    // window slide one row at a time, and each row's sums slide along it.
    m_shade.resize(static_cast<std::size_t>(blurY) * gw);
    // columns[c] holds the sum of the blurY rows now in m_shade for column c; at first these are
    // grown rows 0 to blurY - 1, the window of the part's first row.
    std::vector<std::int32_t> columns(static_cast<std::size_t>(gw), 0);
    for (int k = 0; k < blurY; ++k) {
        std::uint8_t* values = &m_shade[static_cast<std::size_t>(k) * gw];
        shadeRow(k, values);
        for (int c = 0; c < gw; ++c)
            columns[c] += values[c];
    }
    const double scale = static_cast<double>(blurX) * blurY * 255.0;
    const int pw = part.Width();
    // The factor of each window sum, looked up when there are fewer sums than pixels.
    const std::size_t sums = static_cast<std::size_t>(blurX) * blurY * 255 + 1;
    const bool lookUp = sums <= static_cast<std::size_t>(pw) * part.Height();
    if (lookUp) {
        m_factors.resize(sums);
        for (std::size_t i = 0; i < sums; ++i)
            m_factors[i] = static_cast<double>(i) / scale;
    }
    for (int k = 0; k < part.Height(); ++k) {
        if (k > 0) {
            // The slot of grown row k - 1 leaves the window and is refilled with grown row k - 1 +
            // blurY. This happens before the covered check so the sums stay right across skipped
            // rows.
            std::uint8_t* values = &m_shade[static_cast<std::size_t>((k - 1) % blurY) * gw];
            for (int c = 0; c < gw; ++c)
                columns[c] -= values[c];
            shadeRow(k - 1 + blurY, values);
            for (int c = 0; c < gw; ++c)
                columns[c] += values[c];
        }
        if (covered(part.top + k))
            continue;
        std::int32_t sum = 0;
        // The first window covers grown columns 0 to blurX - 1; each step along the row adds the
        // column entering on the right and drops the one leaving on the left.
        for (int c = 0; c < blurX; ++c)
            sum += columns[c];
        Pixel* out = readRow(part.top + k);
        for (int c = 0; c < pw; ++c) {
            if (!m_covered[c])
                out[c] = ScaleDown(out[c], lookUp ? m_factors[static_cast<std::size_t>(sum)]
                                                  : static_cast<double>(sum) / scale);
            if (c + blurX < gw)
                sum += columns[c + blurX] - columns[c];
        }
        writeRow(part.top + k);
    }
}

void CEffectPainter::PaintBitmap(ICanvas& canvas, int x, int y, int width, int height, const CBitmap* bitmap,
                                 bool masked, COLORREF maskColor, DWORD flags, bool shadow, int shadowDx,
                                 int shadowDy, int blurX, int blurY, COLORREF color)
{
    // Reset here because PutPicture and CoveredRow read it and MakeEffectBitmap only ever sets it.
    m_hasAlpha = false;
    if (!bitmap || bitmap->IsNull() || !WorkSizeFits(width, height))
        return;
    const EffectPicture picture = EffectPicture::Of(*bitmap, width, height);
    // The same picture serves as image, mask and shape, and the mask is derived from the key
    // colour rather than used as it is.
    PictureSource colours{&picture, &picture, &picture, masked, maskColor, false, masked, maskColor};
    PaintPicture(canvas, x, y, colours, flags, shadow, shadowDx, shadowDy, blurX, blurY, color);
}

void CEffectPainter::PaintIcon(ICanvas& canvas, int x, int y, int width, int height, const CIcon* icon,
                               DWORD flags, bool shadow, int shadowDx, int shadowDy, int blurX, int blurY,
                               COLORREF color)
{
    m_hasAlpha = false;
    if (!icon || !WorkSizeFits(width, height))
        return;
    // An icon of another size is stretched to the size (its colour image must be there); one
    // of the size is taken as it is.
    const bool resized = QueryIconSize(icon) != Size{width, height};
    if (resized && icon->color.IsNull())
        return;
    // A resized icon without a mask gets a new bitmap of the target size as its mask.
    const CBitmap blank = resized && icon->mask.IsNull() ? CBitmap(width, height) : CBitmap();
    const CBitmap& maskBitmap = blank.IsNull() ? icon->mask : blank;
    // With Flat the mask bitmap supplies the image, so the shape itself is drawn in the flat
    // colour.
    const bool fromMask = (flags & kEffectFlat) != 0;
    const CBitmap& imageBitmap = fromMask ? maskBitmap : icon->color;
    if (imageBitmap.IsNull())
        return;
    const EffectPicture picture = EffectPicture::Of(imageBitmap, width, height, resized);
    const EffectPicture maskPicture = EffectPicture::Of(maskBitmap, width, height, resized);
    // The mask is used as it is; the key is white when the image comes from the mask and black
    // when it comes from the colour bitmap.
    PictureSource colours{&picture, &maskPicture, &maskPicture, true, fromMask ? 0xFFFFFFu : 0u, true, true,
                          0xFFFFFF};
    PaintPicture(canvas, x, y, colours, flags, shadow, shadowDx, shadowDy, blurX, blurY, color);
}

void CEffectPainter::PaintStripCell(ICanvas& canvas, int x, int y, int width, int height, const CBitmap* strip,
                                    int index, int cellWidth, int cellHeight, bool masked, COLORREF maskColor,
                                    DWORD flags, bool shadow, int shadowDx, int shadowDy, int blurX, int blurY,
                                    COLORREF color)
{
    if (!strip || strip->IsNull() || cellWidth <= 0 || cellHeight <= 0)
        return;
    const int columns = strip->Width() / cellWidth;
    const int rows = strip->Height() / cellHeight;
    if (columns == 0 || rows == 0 || index < 0 || index >= columns * rows)
        return;
    m_hasAlpha = false;
    if (!WorkSizeFits(width, height))
        return;
    // Cells are numbered row by row: index 7 in a strip three cells wide is column 1 of row 2, at
    // (cellWidth, 2 * cellHeight).
    const int left = (index % columns) * cellWidth;
    const int top = (index / columns) * cellHeight;
    // The cell is stretched to width by height.
    const EffectPicture picture{strip, {left, top, left + cellWidth, top + cellHeight}, width, height, true};
    PictureSource colours{&picture, &picture, &picture, masked, maskColor, false, masked, maskColor};
    PaintPicture(canvas, x, y, colours, flags, shadow, shadowDx, shadowDy, blurX, blurY, color);
}

void CEffectPainter::PaintShadow(ICanvas& canvas, int x, int y, int width, int height, const CBitmap& shadow,
                                 bool blurred, int blurX, int blurY)
{
    if (!WorkSizeFits(width, height))
        return;
    std::vector<double> depth;
    // The depth map holds one factor per pixel, row by row, which ApplyDepthMap multiplies into
    // the canvas.
    if (!BuildDepthMap(width, height, shadow, depth, blurred, blurX, blurY))
        return;
    ApplyDepthMap(canvas, x, y, width, height, depth);
}

bool CEffectPainter::BuildDepthMap(int width, int height, const CBitmap& mask, std::vector<double>& depth,
                                   bool blurred, int blurX, int blurY)
{
    if (!WorkSizeFits(width, height) || mask.IsNull())
        return false;
    CBitmap a;
    if (blurred) {
        // As in PutShadow, the window sizes are clamped to 1..255 and made odd.
        blurX = std::clamp(blurX, 1, 255) | 1;
        blurY = std::clamp(blurY, 1, 255) | 1;
        a = CBitmap(width, height);
        if (a.IsNull())
            return false;
        a.Fill(kWhitePixel);
        const int innerW = width - blurX;
        const int innerH = height - blurY;
        if (innerW > 0 && innerH > 0) {
            // The mask is stretched into the inner area and set blurX / 2, blurY / 2 in from the
            // corner; when the inner size is not positive the map stays all white and the shadow
            // changes nothing.
            const CBitmap inner = mask.Stretched(innerW, innerH);
            for (int row = 0; row < innerH && !inner.IsNull(); ++row)
                std::copy(inner.Row(row), inner.Row(row) + innerW, a.Row(row + blurY / 2) + blurX / 2);
        }
        BlurDepthMap(width, height, a.Pixels().data(), blurX, blurY, depth);
    } else {
        a = mask.Copy(0, 0, width, height);
        if (a.IsNull())
            return false;
        depth.resize(a.Pixels().size());
        for (std::size_t i = 0; i < depth.size(); ++i)
            depth[i] = (a.Pixels()[i] & 0xFF) / 255.0;
    }
    return true;
}

void CEffectPainter::ApplyDepthMap(ICanvas& canvas, int x, int y, int width, int height,
                                   const std::vector<double>& depth)
{
    // depth must have a factor for each of the width by height pixels, row by row.
    if (!WorkSizeFits(width, height) || depth.size() < static_cast<std::size_t>(width) * height)
        return;
    CBitmap area = canvas.ReadPixels({x, y, x + width, y + height});
    if (area.IsNull())
        return;
    for (std::size_t i = 0; i < area.Pixels().size(); ++i)
        area.Pixels()[i] = ScalePixelDown(area.Pixels()[i], depth[i]);
    canvas.WritePixels(x, y, area, RasterOp::Copy);
}

void CEffectPainter::BlurDepthMap(int width, int height, const Pixel* pixels, int blurX, int blurY,
                                  std::vector<double>& depth)
{
    // Filled with 1.0 first, so bad sizes give a map that changes nothing.
    depth.assign(static_cast<std::size_t>(width) * height, 1.0);
    if (width <= 0 || height <= 0 || blurX <= 0 || blurY <= 0)
        return;
    const int gw = width + blurX - 1;
    const int gh = height + blurY - 1;
    // The grid pads the pixels by half a window on every side with 255, so windows reaching past
    // the edges count white there.
    std::vector<std::int32_t> grid(static_cast<std::size_t>(gw) * gh, 255);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            grid[static_cast<std::size_t>(y + blurY / 2) * gw + x + blurX / 2] =
                static_cast<std::int32_t>(pixels[static_cast<std::size_t>(y) * width + x] & 0xFF);
    // Window sums along each row, then down each column.
    std::vector<std::int64_t> rows(static_cast<std::size_t>(width) * gh);
    // First pass: for each grid row, the sums of blurX values at each of the width positions. With
    // blurX = 3, output x sums grid columns x to x + 2, which are pixels x - 1 to x + 1.
    for (int y = 0; y < gh; ++y) {
        const std::int32_t* line = &grid[static_cast<std::size_t>(y) * gw];
        std::int64_t sum = 0;
        for (int x = 0; x < blurX; ++x)
            sum += line[x];
        for (int x = 0; x < width; ++x) {
            rows[static_cast<std::size_t>(y) * width + x] = sum;
            if (x + blurX < gw)
                sum += line[x + blurX] - line[x];
        }
    }
    const double scale = static_cast<double>(blurX) * blurY * 255.0;
    // Second pass: the row sums added down each column over blurY rows give the window sum,
    // divided by blurX * blurY * 255 to give a mean in 0..1.
    for (int x = 0; x < width; ++x) {
        std::int64_t sum = 0;
        for (int y = 0; y < blurY; ++y)
            sum += rows[static_cast<std::size_t>(y) * width + x];
        for (int y = 0; y < height; ++y) {
            depth[static_cast<std::size_t>(y) * width + x] = static_cast<double>(sum) / scale;
            if (y + blurY < gh)
                sum += rows[static_cast<std::size_t>(y + blurY) * width + x] - rows[static_cast<std::size_t>(y) * width + x];
        }
    }
}

void CEffectPainter::BlendBlit(ICanvas& canvas, int x, int y, int width, int height, const CBitmap& source, int sx,
                               int sy, int percent)
{
    if (!WorkSizeFits(width, height))
        return;
    const CBitmap src = source.Copy(sx, sy, width, height);
    // At 100 percent or more the source simply replaces the canvas area.
    if (percent >= 100) {
        canvas.WritePixels(x, y, src, RasterOp::Copy);
        return;
    }
    CBitmap dst = canvas.ReadPixels({x, y, x + width, y + height});
    // Each pixel is percent of the source plus the rest of the canvas; at 25 percent a source
    // channel of 200 over 100 gives 125.
    const double a = percent / 100.0;
    for (std::size_t i = 0; i < dst.Pixels().size(); ++i)
        dst.Pixels()[i] = MixPixels(src.Pixels()[i], a, dst.Pixels()[i], 1.0 - a);
    canvas.WritePixels(x, y, dst, RasterOp::Copy);
}

void CEffectPainter::BlendBlitByAlpha(ICanvas& canvas, int x, int y, int width, int height, const CBitmap& source,
                                      int sx, int sy)
{
    if (!WorkSizeFits(width, height))
        return;
    const CBitmap src = source.Copy(sx, sy, width, height);
    CBitmap dst = canvas.ReadPixels({x, y, x + width, y + height});
    for (std::size_t i = 0; i < dst.Pixels().size(); ++i) {
        // The source pixel's own top byte is its weight; 128 gives about half source, half canvas.
        const double a = (src.Pixels()[i] >> 24) / 255.0;
        dst.Pixels()[i] = MixPixels(src.Pixels()[i], a, dst.Pixels()[i], 1.0 - a);
    }
    canvas.WritePixels(x, y, dst, RasterOp::Copy);
}

void CEffectPainter::TileBlit(ICanvas& canvas, int x, int y, int width, int height, const CBitmap& source, int sx,
                              int sy, int tileWidth, int tileHeight)
{
    if (tileWidth < 1 || tileHeight < 1 || width <= 0 || height <= 0)
        return;
    const CBitmap tile = source.Copy(sx, sy, tileWidth, tileHeight);
    if (tile.IsNull())
        return;
    // Only tiles that touch the visible part of the area are written.
    const Rect visible = Rect{x, y, x + width, y + height}.Intersect({0, 0, canvas.GetSize().cx, canvas.GetSize().cy});
    for (int ty = y; ty < y + height; ty += tileHeight) {
        if (ty + tileHeight <= visible.top || ty >= visible.bottom)
            continue;
        for (int tx = x; tx < x + width; tx += tileWidth) {
            if (tx + tileWidth <= visible.left || tx >= visible.right)
                continue;
            // Tiles start at (x, y); those in the last row or column are cut to the area, so a
            // width of 25 with tiles 10 wide gives tiles of 10, 10 and 5.
            canvas.WritePixels(tx, ty, tile.Copy(0, 0, std::min(tileWidth, x + width - tx), std::min(tileHeight, y + height - ty)),
                               RasterOp::Copy);
        }
    }
}

std::shared_ptr<CIcon> CEffectPainter::ResizeIcon(const CIcon& icon, int width, int height)
{
    if (icon.color.IsNull() || !WorkSizeFits(width, height))
        return nullptr;
    auto out = std::make_shared<CIcon>();
    out->color = icon.color.Stretched(width, height);
    // A missing mask is replaced by a new bitmap of the target size.
    out->mask = icon.mask.IsNull() ? CBitmap(width, height) : icon.mask.Stretched(width, height);
    // The hot spot is put at the centre of the new size.
    out->hotSpot = {width / 2, height / 2};
    if (out->color.IsNull() || out->mask.IsNull())
        return nullptr;
    return out;
}

// A null pointer gives an empty size.
Size CEffectPainter::QueryIconSize(const CIcon* icon) { return icon ? icon->GetSize() : Size{}; }

Size CEffectPainter::QueryBitmapSize(const CBitmap* bitmap) { return bitmap ? bitmap->GetSize() : Size{}; }

// ---- frames and lines ----

void CEffectPainter::PaintFrame(ICanvas& canvas, int left, int top, int right, int bottom, COLORREF first,
                                COLORREF second, int penStyle, int width)
{
    if (penStyle == kPenNull || width < 1)
        return;
    // Lines are inset by half the pen width so a thick pen stays inside the rectangle; with left 0
    // and width 3 the outer line is at 1 and a double's inner line at 7.
    const int h = width / 2;
    const int l = left + h;
    const int t = top + h;
    const int r = right - h;
    const int b = bottom - h;
    const int w2 = 2 * width;
    const bool isDouble = penStyle == kPenDouble;
    auto line = [&](int x1, int y1, int x2, int y2, COLORREF c) { canvas.DrawLine(x1, y1, x2, y2, c, penStyle, width); };
    // The left and top edges take `first`, the right and bottom edges `second`.
    line(l, b, l, t, first);
    line(l, t, r, t, first);
    if (isDouble) {
        line(l + w2, b - w2, l + w2, t + w2, first);
        line(l + w2, t + w2, r - w2, t + w2, first);
    }
    line(r, t, r, b, second);
    line(r, b, l, b, second);
    if (isDouble) {
        line(r - w2, t + w2, r - w2, b - w2, second);
        line(r - w2, b - w2, l + w2, b - w2, second);
    }
}

void CEffectPainter::PaintStyledLine(ICanvas& canvas, int x1, int y1, int x2, int y2, COLORREF color, int penStyle,
                                     int width)
{
    if (penStyle == kPenNull || width < 1)
        return;
    canvas.DrawLine(x1, y1, x2, y2, color, penStyle, width);
    if (penStyle == kPenDouble) {
        // The second line of a double is moved 2 * width: down for a line that runs across, right
        // for one that runs down, and both ways for a diagonal.
        const int dy = x1 != x2 ? 2 * width : 0;
        const int dx = y1 != y2 ? 2 * width : 0;
        canvas.DrawLine(x1 + dx, y1 + dy, x2 + dx, y2 + dy, color, penStyle, width);
    }
}

// ---- 1-bit conversions ----

CBitmap MakeMonochromeCopy(const CBitmap& bitmap)
{
    CBitmap out = bitmap;
    // Pixels whose grey level is 128 or more become white with a zero top byte; the rest become 0.
    for (Pixel& p : out.Pixels())
        p = (CEffectPainter::ToGreyPixel(p) & 0xFF) >= 128 ? kWhitePixel : 0;
    return out;
}

CBitmap DdbToDib(const CBitmap& bitmap) { return CBitmap(bitmap.Width(), bitmap.Height()); }

int CountDibColors(const BitmapInfoHeader& header)
{
    // A 12-byte header, the older core form, or a zero colour count gives the default count for
    // the bit depth: 2, 16 or 256, and 0 for depths that carry no palette.
    if (header.biSize == 12 || header.biClrUsed == 0) {
        switch (header.biBitCount) {
        case 1: return 2;
        case 4: return 16;
        case 8: return 256;
        default: return 0;
        }
    }
    // An explicit colour count is capped at 256.
    return static_cast<int>(std::min<std::uint32_t>(header.biClrUsed, 256));
}

int DibPaletteBytes(const BitmapInfoHeader& header)
{
    // Entries are 3 bytes with the 12-byte header and 4 otherwise; an 8-bit image with a 40-byte
    // header and no colour count gives 1024 bytes.
    return CountDibColors(header) * (header.biSize == 12 ? 3 : 4);
}

}  // namespace richtext
