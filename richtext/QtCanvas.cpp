/*
 * Draws into a QImage. Pixel operations go through the CPixelCanvas base bound to the image bits,
 * and text goes through a QPainter on the same image, created at the first text draw. Fonts are
 * built from the current spec, scaled so their ascent plus descent matches the requested height,
 * cached per spec in m_fonts, and remembered in m_current. Text widths add each space's
 * justification share, so a justified run measures what TextOut draws.
 */
#include "richtext/QtCanvas.h"

#include <algorithm>
#include <cmath>

#include <QStringList>

namespace richtext {
namespace {

constexpr int kMaxFontHeight = 1024;

QFont MakeFont(const FontSpec& wanted, int pixelSize)
{
    QFont font;
    font.setFamilies({QString::fromUtf8(wanted.family.c_str()), QString::fromLatin1(kFallbackFamily)});
    font.setPixelSize(pixelSize);
    // A weight of 0 or less means normal (400); other weights are clamped to 1 .. 1000.
    const int weight = wanted.weight <= 0 ? 400 : std::clamp(wanted.weight, 1, 1000);
    font.setWeight(static_cast<QFont::Weight>(weight));
    font.setItalic(wanted.italic);
    font.setUnderline(wanted.underline);
    font.setStrikeOut(wanted.strikeOut);
    font.setKerning(false);  // a run measures the same whole and cut into pieces
    return font;
}

}  // namespace

CQtCanvas::CQtCanvas(Size size, int logPixelsY) : m_logPixelsY(logPixelsY > 0 ? logPixelsY : 96)
{
    // The image is made only for a positive size within kMaxBitmapPixels; otherwise it stays null
    // and the canvas stays unbound at zero size.
    if (size.cx > 0 && size.cy > 0 && static_cast<std::int64_t>(size.cx) * size.cy <= kMaxBitmapPixels) {
        m_image = QImage(size.cx, size.cy, QImage::Format_RGB32);
        m_image.fill(Qt::white);
    }
    if (!m_image.isNull())
        Bind(reinterpret_cast<Pixel*>(m_image.bits()), m_image.width(), m_image.height(),
             static_cast<int>(m_image.bytesPerLine() / 4));
}

CQtCanvas::~CQtCanvas()
{
    // Ends the painter so that it no longer draws into the image.
    if (m_painter)
        m_painter->end();
}

const QImage& CQtCanvas::Image()
{
    // Pixels written directly are in the image already, and the raster painter draws into
    // it at once: nothing to flush.
    return m_image;
}

QPainter& CQtCanvas::Painter()
{
    if (!m_painter) {
        m_painter = std::make_unique<QPainter>(&m_image);
        m_painter->setRenderHint(QPainter::TextAntialiasing, true);
    }
    return *m_painter;
}

const CQtCanvas::Font& CQtCanvas::Current()
{
    if (m_current)
        return *m_current;
    auto& slot = m_fonts[m_font];
    if (!slot) {
        // The height asked for is the font's cell (ascent + descent); Qt sizes the em, so
        // the size is scaled once by what the family makes of it.
        const int cell = m_font.height <= 0 ? 16 : std::min(m_font.height, kMaxFontHeight);
        QFont probe = MakeFont(m_font, cell);
        QFontMetrics probeMetrics(probe);
        const int probeCell = probeMetrics.ascent() + probeMetrics.descent();
        int pixelSize = cell;
        // Example: asking for 20 when the probe font's ascent plus descent is 23 gives a pixel
        // size of round(400 / 23) = 17.
        if (probeCell > 0 && probeCell != cell)
            pixelSize = std::max(1, static_cast<int>(std::lround(static_cast<double>(cell) * cell / probeCell)));
        QFont font = MakeFont(m_font, pixelSize);
        QFontMetrics metrics(font);
        TextMetrics text;
        text.ascent = metrics.ascent();
        text.descent = metrics.descent();
        text.height = text.ascent + text.descent;
        text.averageCharWidth = metrics.averageCharWidth();
        slot = std::make_unique<Font>(Font{font, metrics, text});
    }
    m_current = slot.get();
    return *m_current;
}

TextMetrics CQtCanvas::GetTextMetrics() { return Current().text; }

Size CQtCanvas::GetTextExtent(std::string_view text)
{
    const Font& font = Current();
    const int width = font.metrics.horizontalAdvance(QString::fromUtf8(text.data(), static_cast<int>(text.size())));
    return {width + JustifyExtraOf(text), font.text.height};
}

void CQtCanvas::TextOut(int x, int y, std::string_view text)
{
    if (m_image.isNull() || text.empty())
        return;
    const Font& font = Current();
    const Size extent = GetTextExtent(text);
    // The opaque fill covers the extent, including the justification shares.
    if (m_bkMode == BackgroundMode::Opaque)
        FillSolidRect({x, y, x + extent.cx, y + extent.cy}, m_bkColor);
    QPainter& painter = Painter();
    painter.setFont(font.font);
    painter.setPen(QColor(GetRValue(m_textColor), GetGValue(m_textColor), GetBValue(m_textColor)));
    // QPainter places text by its baseline, while y is the top of the text.
    const int baseline = y + font.text.ascent;
    if (m_justifyBreaks <= 0) {
        painter.drawText(QPoint(x, baseline), QString::fromUtf8(text.data(), static_cast<int>(text.size())));
        return;
    }
    // Justified: each space widened by its share, the words between drawn as they are.
    int pen = x;
    int spaces = 0;
    std::size_t start = 0;
    // Running i to text.size() draws the last word after the final space.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != ' ')
            continue;
        const QString word = QString::fromUtf8(text.data() + start, static_cast<int>(i - start));
        if (!word.isEmpty()) {
            painter.drawText(QPoint(pen, baseline), word);
            pen += font.metrics.horizontalAdvance(word);
        }
        if (i < text.size()) {
            // The underline of a space is drawn with it.
            painter.drawText(QPoint(pen, baseline), QStringLiteral(" "));
            // Each space advances by its width plus its share, in the same order as
            // JustifyExtraOf, so the drawn width equals GetTextExtent.
            pen += font.metrics.horizontalAdvance(QLatin1Char(' ')) + JustifyExtraForSpace(spaces++);
        }
        start = i + 1;
    }
}

}  // namespace richtext
