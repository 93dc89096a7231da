// The drawing surface of the rich text renderer and its painter: what a Windows device context
// gave them, reduced to what they use.
//
// Colours are COLORREF values (0x00BBGGRR, red in the low byte). Pixels are 0xAARRGGBB words
// (blue in the low byte), the layout of 32-bit bitmaps. A canvas holds colours only: pixels
// read from it have alpha 0 and the alpha of pixels written to it is dropped, as on a screen.
// Text is UTF-8.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace richtext {

using COLORREF = std::uint32_t;
using Pixel = std::uint32_t;

constexpr COLORREF RGB(int r, int g, int b)
{
    return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int GetRValue(COLORREF c) { return static_cast<int>(c & 0xFF); }
constexpr int GetGValue(COLORREF c) { return static_cast<int>((c >> 8) & 0xFF); }
constexpr int GetBValue(COLORREF c) { return static_cast<int>((c >> 16) & 0xFF); }
// A COLORREF and a pixel differ by the order of red and blue; alpha becomes 0.
constexpr Pixel ColorToPixel(COLORREF c)
{
    return static_cast<Pixel>(((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF));
}
constexpr COLORREF PixelToColor(Pixel p) { return ColorToPixel(p & 0x00FFFFFF); }

struct Point {
    int x = 0;
    int y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    int cx = 0;
    int cy = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

// left and top inside, right and bottom outside, as Windows rectangles.
struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    // Borders included, as the link areas test points.
    bool Holds(Point p) const { return p.x >= left && p.x <= right && p.y >= top && p.y <= bottom; }
    Rect Intersect(const Rect& o) const
    {
        return {std::max(left, o.left), std::max(top, o.top), std::min(right, o.right), std::min(bottom, o.bottom)};
    }
    friend bool operator==(const Rect&, const Rect&) = default;
};

// What a font is made from: the cell height in pixels (ascent plus descent), the weight (100
// thin .. 900 black, 0 normal), the flags and the family.
struct FontSpec {
    int height = 16;
    int weight = 400;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    std::string family = "Verdana";
    friend bool operator==(const FontSpec&, const FontSpec&) = default;
    friend auto operator<=>(const FontSpec&, const FontSpec&) = default;
};

struct TextMetrics {
    int height = 0;   // ascent + descent
    int ascent = 0;
    int descent = 0;
    int averageCharWidth = 0;
};

// Pen styles of lines and frames.
enum PenStyle : int {
    kPenNull = 0,
    kPenSolid = 1,
    kPenDash = 2,
    kPenDot = 3,
    kPenDashDot = 4,
    kPenDashDotDot = 5,
    kPenDouble = 6,  // drawn solid; frames and lines draw it twice
};

// How pixels written to a canvas combine with what is there.
enum class RasterOp { Copy, And, Or };

enum class BackgroundMode { Transparent = 1, Opaque = 2 };

class CBitmap;

class ICanvas {
public:
    virtual ~ICanvas() = default;

    // The drawable area: (0, 0) to (width, height).
    virtual Size GetSize() const = 0;
    // Pixels per inch, vertically.
    virtual int GetLogPixelsY() const { return 96; }

    // Text. The font stays selected until the next SelectFont.
    void SelectFont(const FontSpec& font)
    {
        m_font = font;
        FontChanged();
    }
    const FontSpec& GetFont() const { return m_font; }
    virtual TextMetrics GetTextMetrics() = 0;
    // Width and height (the font's cell height) of the text in the selected font, with the
    // justification in force.
    virtual Size GetTextExtent(std::string_view text) = 0;
    // Draws the text with its cell's top-left at (x, y): the background first when the mode is
    // opaque, then the glyphs in the text colour, underline and strike-out as the font says.
    // The justification in force spreads its extra pixels over the text's spaces.
    virtual void TextOut(int x, int y, std::string_view text) = 0;
    // `extra` pixels spread over the next `breaks` spaces drawn or measured; 0, 0 clears it.
    void SetTextJustification(int extra, int breaks)
    {
        m_justifyExtra = breaks > 0 && extra > 0 ? extra : 0;
        m_justifyBreaks = breaks > 0 ? breaks : 0;
    }
    COLORREF SetTextColor(COLORREF c) { return std::exchange(m_textColor, c); }
    COLORREF GetTextColor() const { return m_textColor; }
    COLORREF SetBkColor(COLORREF c) { return std::exchange(m_bkColor, c); }
    COLORREF GetBkColor() const { return m_bkColor; }
    BackgroundMode SetBkMode(BackgroundMode m) { return std::exchange(m_bkMode, m); }
    BackgroundMode GetBkMode() const { return m_bkMode; }

    // Shapes, exact to the pixel (PixelCanvas.h says which pixels).
    virtual void FillSolidRect(const Rect& rect, COLORREF color) = 0;
    virtual void DrawLine(int x1, int y1, int x2, int y2, COLORREF color, int penStyle, int width) = 0;

    // Pixels. Reading outside the canvas gives 0; writing outside it is dropped.
    virtual CBitmap ReadPixels(const Rect& rect) = 0;
    // The same into `out`, whose memory is used again when it holds enough.
    virtual void ReadPixelsInto(const Rect& rect, CBitmap& out);
    virtual void WritePixels(int x, int y, const CBitmap& pixels, RasterOp op) = 0;

protected:
    // The font in m_font was selected.
    virtual void FontChanged() {}

    FontSpec m_font;
    int m_justifyExtra = 0;
    int m_justifyBreaks = 0;
    COLORREF m_textColor = 0;
    COLORREF m_bkColor = 0xFFFFFF;
    BackgroundMode m_bkMode = BackgroundMode::Opaque;
};

// The size of an icon of the system (the percent sizes of "icon" tags refer to it).
inline constexpr int kSystemIconSize = 32;

}  // namespace richtext
