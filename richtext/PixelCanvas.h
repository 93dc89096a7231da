// The pixel half of a canvas: fills, lines and pixel blocks on a 32-bit pixel buffer, written
// here so that every effect comes out the same to the pixel on every machine. Text is left to
// the derived canvas.
//
// Lines: a pen of width 1 covers the pixels from the start point up to, not including, the end
// point, dashed for the dash and dot styles (dash 18 on 6 off, dot 3 on 3 off, dash-dot
// 9-6-3-6, dash-dot-dot 9-3-3-3-3-3, the pattern starting at the start point). A wider pen is
// always solid and covers the square of its width around every point from the start to the end
// point, both included: for width w and h = w / 2, a horizontal line from x1 to x2 at y fills
// columns min(x1, x2) - h .. max(x1, x2) - h + w - 1 of rows y - h .. y - h + w - 1. A line
// along a row or a column is cut to the canvas before it is walked, so a line far longer
// than the canvas costs what it draws.
#pragma once

#include "richtext/Bitmap.h"
#include "richtext/Canvas.h"

namespace richtext {

class CPixelCanvas : public ICanvas {
public:
    Size GetSize() const override { return {m_width, m_height}; }

    void FillSolidRect(const Rect& rect, COLORREF color) override;
    void DrawLine(int x1, int y1, int x2, int y2, COLORREF color, int penStyle, int width) override;
    CBitmap ReadPixels(const Rect& rect) override;
    void ReadPixelsInto(const Rect& rect, CBitmap& out) override;
    void WritePixels(int x, int y, const CBitmap& pixels, RasterOp op) override;

    // The colour of one pixel (0 outside).
    COLORREF GetPixel(int x, int y) const;

protected:
    // The buffer: `stride` pixels from one row to the next. Rebind when it moves.
    void Bind(Pixel* pixels, int width, int height, int stride);
    // Extra pixels that the justification in force gives to the `index`-th space of a text.
    int JustifyExtraForSpace(int index) const;
    // Extra pixels of all the spaces of the text.
    int JustifyExtraOf(std::string_view text) const;

private:
    void FillSpan(int x0, int x1, int y0, int y1, Pixel value);

    Pixel* m_pixels = nullptr;
    int m_width = 0;
    int m_height = 0;
    int m_stride = 0;
};

}  // namespace richtext
