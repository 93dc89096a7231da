/*
 * Implements the pixel operations of a canvas on a bound 32-bit buffer. Every fill and line ends
 * in FillSpan, which clips to the bound size and sets the top byte opaque. DrawLine takes one of
 * three paths: a wide line along a row or column is one rectangle; a width-1 line along a row or
 * column is clipped first and then walked with its dash pattern; any other line is stamped square
 * by square along a Bresenham walk. Reads strip the top byte, and writes combine with a raster op
 * and set it again. Before Bind, the size is zero, so every operation clips to nothing.
 */
#include "richtext/PixelCanvas.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace richtext {
namespace {

// Set on every pixel written; ReadPixelsInto masks it off again.
constexpr Pixel kOpaque = 0xFF000000u;

// Lengths of the on and off parts of a cosmetic pen's dashes, starting with "on".
struct DashPattern {
    int parts[6];
    int count;
};

// Returns null for any other style, and PatternOn treats null as solid.
const DashPattern* PatternOf(int style)
{
    static const DashPattern dash{{18, 6}, 2};
    static const DashPattern dot{{3, 3}, 2};
    static const DashPattern dashDot{{9, 6, 3, 6}, 4};
    static const DashPattern dashDotDot{{9, 3, 3, 3, 3, 3}, 6};
    switch (style) {
    case kPenDash: return &dash;
    case kPenDot: return &dot;
    case kPenDashDot: return &dashDot;
    case kPenDashDotDot: return &dashDotDot;
    default: return nullptr;
    }
}

// Example: dash-dot has a period of 24, so step 12 gives 12, which is past part 0 (9) and leaves
// 3, inside part 1. That is an odd index, so the pen is off.
bool PatternOn(const DashPattern* pattern, std::int64_t step)
{
    if (!pattern)
        return true;
    int period = 0;
    for (int i = 0; i < pattern->count; ++i)
        period += pattern->parts[i];
    int at = static_cast<int>(step % period);
    for (int i = 0; i < pattern->count; ++i) {
        if (at < pattern->parts[i])
            return i % 2 == 0;
        at -= pattern->parts[i];
    }
    return true;
}

}  // namespace

// A null buffer gives a zero size, so all drawing clips away. The stride is counted in pixels, not
// bytes.
void CPixelCanvas::Bind(Pixel* pixels, int width, int height, int stride)
{
    m_pixels = pixels;
    m_width = pixels ? width : 0;
    m_height = pixels ? height : 0;
    m_stride = stride;
}

// The span is half-open, [x0, x1) by [y0, y1), and is clipped to the canvas.
void CPixelCanvas::FillSpan(int x0, int x1, int y0, int y1, Pixel value)
{
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, m_width);
    y1 = std::min(y1, m_height);
    // std::max(x0, x1) turns a span that clipping has inverted into an empty one.
    for (int y = y0; y < y1; ++y)
        std::fill(m_pixels + static_cast<std::ptrdiff_t>(y) * m_stride + x0,
                  m_pixels + static_cast<std::ptrdiff_t>(y) * m_stride + std::max(x0, x1), value | kOpaque);
}

void CPixelCanvas::FillSolidRect(const Rect& rect, COLORREF color)
{
    FillSpan(rect.left, rect.right, rect.top, rect.bottom, ColorToPixel(color));
}

void CPixelCanvas::DrawLine(int x1, int y1, int x2, int y2, COLORREF color, int penStyle, int width)
{
    if (penStyle == kPenNull || width < 1)
        return;
    const Pixel value = ColorToPixel(color);
    // h centres the pen square on the point: width 3 covers x-1 .. x+1, and width 4 covers x-2 ..
    // x+1.
    const int h = width / 2;
    if (width > 1 && (x1 == x2 || y1 == y2)) {
        // Example: from (10,5) to (20,5) with width 3, this fills columns 9 .. 21 and rows 4 .. 6.
        FillSpan(std::min(x1, x2) - h, std::max(x1, x2) - h + width, std::min(y1, y2) - h,
                 std::max(y1, y2) - h + width, value);
        return;
    }
    // Dashes apply only to a width-1 pen; wider pens stay solid.
    const DashPattern* pattern = width == 1 ? PatternOf(penStyle) : nullptr;
    if (width == 1 && (x1 == x2 || y1 == y2)) {
        // Only the steps that land on the canvas are walked; the dashes keep their phase.
        const bool horizontal = y1 == y2;
        const int across = horizontal ? y1 : x1;
        if (across < 0 || across >= (horizontal ? m_height : m_width))
            return;
        const std::int64_t start = horizontal ? x1 : y1;
        const std::int64_t end = horizontal ? x2 : y2;
        const std::int64_t limit = horizontal ? m_width : m_height;
        // The end point is left out: from 2 to 7 the walk covers positions 2 .. 6.
        const std::int64_t steps = end > start ? end - start : start - end;  // the end point left out
        const int direction = end > start ? 1 : -1;
        // Step k lands on start + direction * k.
        const std::int64_t first = direction > 0 ? std::max<std::int64_t>(0, -start) : std::max<std::int64_t>(0, start - limit + 1);
        const std::int64_t last = direction > 0 ? std::min(steps, limit - start) : std::min(steps, start + 1);
        auto plot = [&](std::int64_t from, std::int64_t to) {  // positions [from, to)
            if (horizontal)
                FillSpan(static_cast<int>(from), static_cast<int>(to), y1, y1 + 1, value);
            else
                FillSpan(x1, x1 + 1, static_cast<int>(from), static_cast<int>(to), value);
        };
        if (first >= last)
            return;
        // A solid pen fills the landed positions with one span.
        if (!pattern) {
            const std::int64_t a = start + direction * first;
            const std::int64_t b = start + direction * (last - 1);
            plot(std::min(a, b), std::max(a, b) + 1);
            return;
        }
        // k counts from the start point even when that point is off the canvas, so the pattern
        // stays in phase.
        for (std::int64_t k = first; k < last; ++k)
            if (PatternOn(pattern, k)) {
                const std::int64_t at = start + direction * k;
                plot(at, at + 1);
            }
        return;
    }
    // A slanted line whose pen never reaches the canvas draws nothing.
    if (std::max(x1, x2) - h + width <= 0 || std::min(x1, x2) - h >= m_width ||
        std::max(y1, y2) - h + width <= 0 || std::min(y1, y2) - h >= m_height)
        return;
    // Bresenham from the start point; a cosmetic pen leaves out the end point.
    const int dx = std::abs(x2 - x1);
    const int dy = -std::abs(y2 - y1);
    const int sx = x1 < x2 ? 1 : -1;
    const int sy = y1 < y2 ? 1 : -1;
    // A wide pen walks one more step, which includes the end point.
    const int steps = std::max(dx, -dy) + (width > 1 ? 1 : 0);
    int err = dx + dy;
    int x = x1;
    int y = y1;
    for (int step = 0; step < steps; ++step) {
        if (PatternOn(pattern, step))
            FillSpan(x - h, x - h + width, y - h, y - h + width, value);
        const int e2 = 2 * err;
        // Both adjustments can fire in one step, which moves the walk diagonally.
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

COLORREF CPixelCanvas::GetPixel(int x, int y) const
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return 0;
    return PixelToColor(m_pixels[static_cast<std::ptrdiff_t>(y) * m_stride + x]);
}

CBitmap CPixelCanvas::ReadPixels(const Rect& rect)
{
    CBitmap out;
    ReadPixelsInto(rect, out);
    return out;
}

void CPixelCanvas::ReadPixelsInto(const Rect& rect, CBitmap& out)
{
    out.Reset(rect.Width(), rect.Height());
    // A bitmap that cannot be made leaves nothing to read.
    if (out.IsNull())
        return;
    const Rect inside = rect.Intersect({0, 0, m_width, m_height});
    for (int y = inside.top; y < inside.bottom; ++y) {
        const Pixel* src = m_pixels + static_cast<std::ptrdiff_t>(y) * m_stride;
        // The row pointer is shifted so that canvas column x indexes it directly; only the part of
        // rect over the canvas is copied.
        Pixel* dst = out.Row(y - rect.top) - rect.left;
        for (int x = inside.left; x < inside.right; ++x)
            dst[x] = src[x] & 0x00FFFFFF;
    }
}

void CPixelCanvas::WritePixels(int x, int y, const CBitmap& pixels, RasterOp op)
{
    // Only the overlap with the canvas is written.
    const Rect inside = Rect{x, y, x + pixels.Width(), y + pixels.Height()}.Intersect({0, 0, m_width, m_height});
    for (int row = inside.top; row < inside.bottom; ++row) {
        Pixel* dst = m_pixels + static_cast<std::ptrdiff_t>(row) * m_stride;
        const Pixel* src = pixels.Row(row - y) - x;
        for (int col = inside.left; col < inside.right; ++col) {
            switch (op) {
            case RasterOp::Copy: dst[col] = src[col] | kOpaque; break;
            case RasterOp::And: dst[col] = (dst[col] & src[col]) | kOpaque; break;
            case RasterOp::Or: dst[col] = dst[col] | src[col] | kOpaque; break;
            }
        }
    }
}

int CPixelCanvas::JustifyExtraForSpace(int index) const
{
    if (m_justifyBreaks <= 0 || index >= m_justifyBreaks)
        return 0;
    // The extra is divided evenly, and the first extra % breaks spaces get one more pixel. For
    // example, 10 pixels over 4 breaks gives 3, 3, 2, 2. An index at or past the break count gets
    // nothing.
    return m_justifyExtra / m_justifyBreaks + (index < m_justifyExtra % m_justifyBreaks ? 1 : 0);
}

int CPixelCanvas::JustifyExtraOf(std::string_view text) const
{
    if (m_justifyBreaks <= 0)
        return 0;
    int extra = 0;
    // The index restarts at 0 for each text, matching how TextOut numbers the spaces of one call.
    int index = 0;
    for (char c : text) {
        if (c == ' ')
            extra += JustifyExtraForSpace(index++);
    }
    return extra;
}

}  // namespace richtext
