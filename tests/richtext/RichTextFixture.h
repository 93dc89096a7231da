// Shared pieces of the rich text tests: a canvas with fixed text metrics that records what is
// drawn, the Qt application they run under, and a look at a picture when a check fails.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "richtext/PixelCanvas.h"

namespace richtext::test {

// Text metrics fixed by the font's height h: every character (a UTF-8 code point) is h / 2
// wide, the ascent is h - h / 4, the descent h / 4. Text is drawn as a bar of the text colour
// over each character but spaces, so layouts can be checked to the pixel.
class CFakeCanvas : public CPixelCanvas {
public:
    struct TextCall {
        int x;
        int y;
        std::string text;
        COLORREF color;
        FontSpec font;
        int justifyExtra;
    };
    struct LineCall {
        int x1, y1, x2, y2;
        COLORREF color;
        int style;
        int width;
    };

    explicit CFakeCanvas(int width = 400, int height = 300, COLORREF background = 0xFFFFFF);

    TextMetrics GetTextMetrics() override;
    Size GetTextExtent(std::string_view text) override;
    void TextOut(int x, int y, std::string_view text) override;
    void DrawLine(int x1, int y1, int x2, int y2, COLORREF color, int penStyle, int width) override;

    static int CharWidth(int height) { return std::max(1, (height <= 0 ? 16 : height) / 2); }
    const CBitmap& Pixels() const { return m_bitmap; }
    // Writes the picture as PNG (for a look when a check fails); the path written.
    std::string SavePng(const std::string& name) const;

    std::vector<TextCall> texts;
    std::vector<LineCall> lines;

private:
    CBitmap m_bitmap;
};

// A QGuiApplication on the offscreen platform, fonts limited to the project's CJK font (so
// text measures the same on every machine). Every test that needs Qt calls this first.
void EnsureGuiApplication();

// Writes a QImage-backed or fake canvas picture to $TMPDIR for a failed check; the path.
std::string SaveForLook(const CBitmap& pixels, const std::string& name);

}  // namespace richtext::test
