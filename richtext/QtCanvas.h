// The canvas on a Qt image: pixels through CPixelCanvas, text through QPainter with fonts that
// fontconfig finds. Chinese (and whatever else the asked family lacks) falls back to the CJK
// font that the project installs. Needs a QGuiApplication.
#pragma once

#include <map>
#include <memory>

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include "richtext/PixelCanvas.h"

namespace richtext {

// The family that every font falls back to for characters its own family lacks.
inline constexpr const char* kFallbackFamily = "WenQuanYi Zen Hei";

class CQtCanvas : public CPixelCanvas {
public:
    // A white image of the size (an empty canvas for a size that is not positive or too large).
    explicit CQtCanvas(Size size, int logPixelsY = 96);
    ~CQtCanvas() override;
    CQtCanvas(const CQtCanvas&) = delete;
    CQtCanvas& operator=(const CQtCanvas&) = delete;

    // The picture drawn so far. The canvas keeps drawing into these very pixels: take a
    // copy (QImage::copy) to keep a picture while the canvas draws on.
    const QImage& Image();

    int GetLogPixelsY() const override { return m_logPixelsY; }
    TextMetrics GetTextMetrics() override;
    Size GetTextExtent(std::string_view text) override;
    void TextOut(int x, int y, std::string_view text) override;

protected:
    void FontChanged() override { m_current = nullptr; }

private:
    struct Font {
        QFont font;
        QFontMetrics metrics;
        TextMetrics text;
    };
    const Font& Current();
    QPainter& Painter();

    QImage m_image;
    std::unique_ptr<QPainter> m_painter;
    int m_logPixelsY;
    std::map<FontSpec, std::unique_ptr<Font>> m_fonts;
    const Font* m_current = nullptr;
};

}  // namespace richtext
