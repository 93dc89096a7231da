// The two passes: measure (mode 1) builds lines and table layouts, draw (mode 0) reads them back
// by number and draws. Both walk the same text with the same code.
#include "richtext/HtmlTextDrawer.h"

#include <algorithm>
#include <numeric>

#include "richtext/HtmlText.h"

namespace richtext {
namespace {

// Only plain ASCII spaces count. The measure pass stores this count as the line's break count, and
// the draw pass spreads justification over the same spaces, so both passes must count them the
// same way.
int CountSpaces(std::string_view text) { return static_cast<int>(std::count(text.begin(), text.end(), ' ')); }

// Used only in the draw pass, on a piece that ends a wrapped line, so trailing spaces are neither
// drawn nor included in the link area.
void TrimTrailingSpaces(std::string& text)
{
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
}

// UTF-8 continuation bytes have the top bits 10. Cuts are moved past them so a line never splits
// inside a multibyte character.
bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The count of a "br" or "t" tag: the attribute text after its first character.
int RepeatCount(std::string_view attributes)
{
    // With fewer than two characters there is no digit to read, so the count is 1.
    if (attributes.size() < 2)
        return 1;
    std::int64_t n = 0;
    // Digits are read from index 1 up to the first non-digit. Each step is capped at kMaxRepeat,
    // so the value cannot overflow. For example, "x12" gives 1 and then 12.
    for (std::size_t i = 1; i < attributes.size() && attributes[i] >= '0' && attributes[i] <= '9'; ++i)
        n = std::min<std::int64_t>(n * 10 + (attributes[i] - '0'), kMaxRepeat);
    // No digits, or an explicit zero such as "x0", still gives a count of 1, so the tag always
    // acts at least once.
    return static_cast<int>(std::clamp<std::int64_t>(n, 1, kMaxRepeat));
}

void ApplyTransform(std::string& text, int transform)
{
    auto upper = [](char& c) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    };
    auto lower = [](char& c) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    };
    // Code 1 upper-cases, 2 lower-cases, and 3 lower-cases and then capitalises the first letter
    // and every letter after a space; for example, "hELLO wORLD" becomes "Hello World". Only ASCII
    // letters change, so the bytes of multibyte characters are left as they are. Any other code
    // leaves the text unchanged.
    switch (transform) {
    case 1: std::for_each(text.begin(), text.end(), upper); break;
    case 2: std::for_each(text.begin(), text.end(), lower); break;
    case 3:
        std::for_each(text.begin(), text.end(), lower);
        for (std::size_t i = 0; i < text.size(); ++i)
            if (i == 0 || text[i - 1] == ' ')
                upper(text[i]);
        break;
    default: break;
    }
}

// The first tag named `name` (opening or closing) at the nesting level where the scan starts.
TagSpan FindStructureTag(std::string_view text, std::size_t pos, std::string_view name)
{
    // depth counts the nested table tags passed over, so tags inside a nested table are never
    // matched.
    int depth = 0;
    for (TagSpan tag = FindTag(text, pos); tag.Found(); tag = FindTag(text, tag.end)) {
        if (tag.name == "table") {
            depth += tag.closing ? -1 : 1;
            // A closing table tag seen with no opening one before it means the scan has left the
            // level it started on, so nothing after it belongs to that level.
            if (depth < 0)
                return {};
            continue;
        }
        if (depth == 0 && tag.name == name)
            return tag;
    }
    return {};
}

// Calls visit(tag, contentEnd) for every opening `name` tag of the level, each part running
// to the next `name` tag of the level (opening or closing) or the end.
template <typename Visit>
void ForEachPart(std::string_view text, std::string_view name, Visit visit)
{
    std::size_t pos = 0;
    // Each search restarts from pos, which after a visited part is that part's end, so the tag
    // that ended one part is found next.
    for (TagSpan tag = FindStructureTag(text, pos, name); tag.Found(); tag = FindStructureTag(text, pos, name)) {
        // A closing tag of the level only ends the part before it; the scan steps past it.
        if (tag.closing) {
            pos = tag.end;
            continue;
        }
        // For example, "<tr>a<tr>b</tr>" gives the part "a", ending at the second opening tag, and
        // the part "b", ending at the closing tag.
        const TagSpan next = FindStructureTag(text, tag.end, name);
        const std::size_t end = next.Found() ? next.start : text.size();
        visit(tag, end);
        pos = end;
    }
}

// Settles the measured table: column widths by column span (1 first), then row heights by
// row span. A cell widens what it spans to its minimum; a shortfall shared by several columns
// leaves its remainder to the last of them, one shared by several rows to the first.
void SettleSpans(HtmlTableLayout& layout)
{
    // A grid position where a cell starts, together with the number of columns or rows it spans.
    struct Block {
        int span;
        std::size_t row;
        std::size_t column;
    };
    std::vector<Block> byColumns;
    std::vector<Block> byRows;
    for (std::size_t r = 0; r < layout.grid.size(); ++r)
        for (std::size_t c = 0; c < layout.grid[r].size(); ++c) {
            const HtmlCell& cell = layout.grid[r][c];
            // Only positions where a cell starts have a positive span. Positions covered by
            // another cell hold -1 and are left out.
            if (cell.colSpan > 0)
                byColumns.push_back({cell.colSpan, r, c});
            if (cell.rowSpan > 0)
                byRows.push_back({cell.rowSpan, r, c});
        }
    auto bySpan = [](const Block& a, const Block& b) { return a.span < b.span; };
    // Stable sorts put narrower spans first, so single columns settle before a wide cell adds only
    // what the columns under it still lack. Cells with equal spans keep grid order.
    std::stable_sort(byColumns.begin(), byColumns.end(), bySpan);
    std::stable_sort(byRows.begin(), byRows.end(), bySpan);
    // Widens sizes[first, first + span) to at least `minimum`; the range actually covered.
    auto widen = [](std::vector<int>& sizes, std::size_t first, int span, int minimum, bool remainderToLast) {
        // A span running past the end of the vector covers only the entries that exist.
        const std::size_t last = std::min(first + span, sizes.size());
        std::int64_t sum = 0;
        for (std::size_t i = first; i < last; ++i)
            sum += sizes[i];
        // Sizes only ever grow. For example, with {10,20,5}, first 0, span 3 and minimum 51: sum
        // 35, shortfall 16, each entry gets 5, and the remainder of 1 goes to the last entry for
        // columns ({15,25,11}) or the first for rows ({16,25,10}).
        if (sum < minimum && last > first) {
            const std::int64_t shortfall = minimum - sum;
            const std::int64_t count = static_cast<std::int64_t>(last - first);
            for (std::size_t i = first; i < last; ++i)
                sizes[i] = ClampCoordinate(sizes[i] + shortfall / count);
            const std::size_t rest = remainderToLast ? last - 1 : first;
            sizes[rest] = ClampCoordinate(sizes[rest] + shortfall % count);
        }
        return last;
    };
    for (const Block& b : byColumns) {
        const HtmlCell& cell = layout.grid[b.row][b.column];
        const std::size_t last = widen(layout.columnWidths, b.column, b.span, cell.minWidth, true);
        // Columns under a cell with a width attribute are marked fixed, so the draw pass gives
        // them none of the spare width.
        if (cell.fixedWidth)
            for (std::size_t c = b.column; c < last; ++c)
                layout.fixedColumns[c] = 1;
    }
    // Row heights are settled after all column widths, from the minimum heights the cells recorded
    // during measuring.
    for (const Block& b : byRows)
        widen(layout.rowHeights, b.row, b.span, layout.grid[b.row][b.column].minHeight, false);
}

}  // namespace

// ---- the whole text ----

Size CHtmlTextDrawer::Measure(ICanvas& canvas, const char* markup)
{
    // The canvas is held only for the length of the call and is released at the end.
    m_dc = &canvas;
    // Justification left over on the canvas would stretch the measured extents, so it is cleared
    // first.
    canvas.SetTextJustification(0, 0);
    PrepareText(markup ? markup : "");
    Size size;
    if (!m_text.empty()) {
        m_mode = 1;
        m_tableLayouts.clear();
        // This is the budget of table grid positions for the whole document. It is proportional to
        // the text length, with a floor, and RenderTable and RenderCell spend from it.
        m_gridLeft = std::max<std::int64_t>(kMinGridPositions, kGridPositionsPerByte * static_cast<std::int64_t>(m_text.size()));
        // After a measure there is no last draw rect, so the first Draw adds its link areas to the
        // list that RenderWhole has just emptied.
        m_lastDrawRect.reset();
        size = RenderWhole({0, 0, m_wrapWidth, 0});
        // When nothing is measured the text is dropped, so a later Draw returns at once.
        if (size.cx == 0 && size.cy == 0) {
            m_text.clear();
        } else {
            // The reported width never exceeds a nonzero wrap width, even when an unbreakable
            // piece ran past it.
            if (m_wrapWidth > 0 && size.cx > m_wrapWidth)
                size.cx = m_wrapWidth;
            // No layout is wider than the longest length markup can name.
            size.cx = std::min(size.cx, kMaxLength);
            // The returned size is one larger than the laid-out area in each direction, and
            // DrawHtml passes it on as the draw rect.
            size.cx += 1;
            size.cy += 1;
        }
    }
    m_dc = nullptr;
    return size;
}

void CHtmlTextDrawer::Draw(ICanvas& canvas, const Rect& rect)
{
    // Draw reads back the lines and table layouts stored by the last Measure, so it does nothing
    // until a Measure has left text.
    if (m_text.empty())
        return;
    // A repaint of the same place replaces the link areas of the last one; a draw elsewhere
    // adds its own after them.
    if (m_lastDrawRect && *m_lastDrawRect == rect)
        m_linkAreas.clear();
    m_lastDrawRect = rect;
    m_dc = &canvas;
    m_mode = 0;
    const Size area = canvas.GetSize();
    // Every paint call spends from this budget through Afford. It is kWorkPerCanvasPixel per
    // canvas pixel, refilled on each draw, and a negative area counts as zero.
    m_workLeft = kWorkPerCanvasPixel * std::max<std::int64_t>(static_cast<std::int64_t>(area.cx) * area.cy, 0);
    RenderWhole(rect);
    m_dc = nullptr;
}

void CHtmlTextDrawer::DrawHtml(ICanvas& canvas, const char* markup, Point point)
{
    const Size size = Measure(canvas, markup);
    // A zero measured width or height means there is nothing to draw.
    if (size.cx != 0 && size.cy != 0)
        Draw(canvas, {point.x, point.y, point.x + size.cx, point.y + size.cy});
}

Size CHtmlTextDrawer::RenderWhole(Rect rect)
{
    // Only the measure pass empties the stored lines, link areas and animations. The draw pass
    // reads the lines back by number.
    if (m_mode == 1) {
        m_linkAreas.clear();
        m_lines.clear();
        m_animations.clear();
    }
    // The counters restart on every pass so that lines and tables get the same numbers in both.
    // m_tableNumber starts at -1 because RenderTable increments it before use, giving the first
    // table 0.
    m_lineNumber = 0;
    m_tableNumber = -1;
    m_linkCounter = -1;
    m_animationCounter = -1;
    m_tableDepth = 0;
    m_styleStack.clear();
    m_style = DefaultStyle();
    ApplyStyleRule("body", m_style);

    // The canvas font, background mode and colours are saved here and restored after the walk, so
    // the caller's canvas state is left as it was.
    const FontSpec savedFont = m_dc->GetFont();
    const BackgroundMode savedMode = m_dc->GetBkMode();
    const COLORREF savedText = m_dc->GetTextColor();
    const COLORREF savedBack = m_dc->GetBkColor();
    RebuildFont();

    const Size size = RenderFlow(m_text, rect);

    m_dc->SelectFont(savedFont);
    m_dc->SetBkMode(savedMode);
    m_dc->SetTextColor(savedText);
    m_dc->SetBkColor(savedBack);
    m_dc->SetTextJustification(0, 0);
    m_styleStack.clear();
    return size;
}

Size CHtmlTextDrawer::RenderFlow(std::string_view text, Rect rect)
{
    Size total;
    // Pieces stack vertically: the widest one sets the width, heights add up, and rect.top moves
    // down so the next piece starts below the last.
    auto add = [&](Size part) {
        total.cx = std::max(total.cx, part.cx);
        total.cy = ClampCoordinate(static_cast<std::int64_t>(total.cy) + part.cy);
        rect.top = ClampCoordinate(static_cast<std::int64_t>(rect.top) + part.cy);
    };
    std::size_t pos = 0;
    while (pos < text.size()) {
        // Closing table tags and all other tags are passed over; only an opening table tag ends
        // the inline piece.
        TagSpan table = FindTag(text, pos);
        while (table.Found() && (table.name != "table" || table.closing))
            table = FindTag(text, table.end);
        const std::size_t inlineEnd = table.Found() ? table.start : text.size();
        if (inlineEnd > pos)
            add(RenderText(text.substr(pos, inlineEnd - pos), rect));
        if (!table.Found())
            break;
        // The table piece runs from its opening tag to the end that MatchingTableEnd gives; the
        // piece itself is cut at that end.
        const std::size_t end = MatchingTableEnd(text, table);
        add(RenderTable(text.substr(table.start, end - table.start), rect));
        pos = end;  // the closing tag falls into the next inline piece, which skips it
    }
    return total;
}

// ---- inline runs ----

Size CHtmlTextDrawer::RenderText(std::string_view run, const Rect& rect)
{
    std::string text;
    // 13 is the combined length of "<body>" and "</body>".
    text.reserve(run.size() + 13);
    // The run is wrapped in body tags, which are tokenised and handled like the run's own tags.
    text.append("<body>").append(run).append("</body>");
    m_layout = rect;
    // The layout is never wider than kMaxLength, whatever rect is passed in.
    if (rect.Width() > kMaxLength)
        m_layout.right = rect.left + kMaxLength;
    m_x = rect.left;
    m_y = rect.top;
    m_runWidth = 0;
    // The first line is set up before any token is placed, so it picks up the current alignment
    // (measure) or the stored line (draw).
    StartLine();
    std::size_t pos = 0;
    while (pos < text.size()) {
        HtmlToken token = NextToken(text, pos);
        // The text before a tag is placed before the tag is handled.
        if (!token.run.empty())
            PlaceText(std::move(token.run));
        if (!token.hasTag)
            continue;
        const TagInfo info = LookupTag(token.name);
        // Names that LookupTag does not know (kTagNone) are ignored.
        if (info.code != kTagNone)
            HandleTag({info.code, info.className, token.closing, token.attributes});
    }
    // A last line is recorded only if something was placed on it, so a run ending with a break
    // adds no extra empty line.
    if (m_lineHasContent)
        EndLine(1, false);
    // The width is the widest line, from EndLine; the height is how far m_y moved from the top of
    // the rect.
    return {m_runWidth, ClampCoordinate(static_cast<std::int64_t>(m_y) - rect.top)};
}

void CHtmlTextDrawer::HandleTag(const Tag& tag)
{
    // Tags with a class name change the style: an opening one pushes a style and a closing one
    // pops it. The object tags below have no class name.
    if (!tag.className.empty()) {
        if (tag.closing)
            CloseStyleTag(tag);
        else
            OpenStyleTag(tag);
        return;
    }
    // Objects: the closing forms act like the tags themselves.
    switch (tag.code) {
    case kTagRule: PlaceRule(tag.attributes); break;
    case kTagBreak: PlaceBreak(tag.attributes); break;
    case kTagTab: PlaceTab(tag.attributes); break;
    case kTagBitmap:
    case kTagIcon:
    case kTagImageList: PlaceImage(tag.code, tag.attributes); break;
    case kTagString: PlaceString(StringOfTag(tag.attributes)); break;
    default: break;
    }
}

void CHtmlTextDrawer::StartLine()
{
    m_lineHasContent = false;
    m_x = m_layout.left;
    m_justifyExtra = 0;
    m_justifyBreaks = 0;
    m_justifyAdded = 0;
    if (m_mode == 1) {
        // In the measure pass each line starts empty, with the current horizontal alignment;
        // placed items update it as they go.
        m_line = HtmlLine();
        m_line.alignment = m_style.hAlign;
        return;
    }
    // The draw pass follows the measured lines; a line the measure pass did not make (the
    // text was drawn into another width) is an empty one.
    m_line = static_cast<std::size_t>(m_lineNumber) < m_lines.size() ? m_lines[m_lineNumber] : HtmlLine();
    const int available = m_layout.Width();
    std::int64_t width = m_line.width;
    // A rule's percent width is resolved against the available width only now, in the draw pass.
    if (m_line.percentWidth != 0)
        width += static_cast<std::int64_t>(m_line.percentWidth) * available / 100;
    // Alignment 3 spreads the room left on a wrapped (justify-flagged) line over the spaces
    // counted in the measure pass.
    if (m_line.alignment == 3 && m_line.justify) {
        m_justifyExtra = std::max(0, available - m_line.width);
        m_justifyBreaks = m_line.breakCount;
    }
    m_dc->SetTextJustification(0, 0);
    // free can be negative for a line wider than the layout, in which case centring or right
    // alignment moves it left of the layout's edge.
    const std::int64_t free = available - width;
    // Alignment 1 centres the line and 2 puts it against the right edge; every other value starts
    // it at the left.
    if (m_line.alignment == 1)
        m_x = ClampCoordinate(m_layout.left + free / 2);
    else if (m_line.alignment == 2)
        m_x = ClampCoordinate(m_layout.left + free);
}

void CHtmlTextDrawer::EndLine(int count, bool justify)
{
    if (m_mode == 1) {
        // Only lines ended by wrapping pass true. Lines ended by breaks and the last line of a run
        // are never justified.
        m_line.justify = justify ? 1 : 0;
        // A line with nothing that set a height still takes the font's height.
        if (m_line.height == 0)
            m_line.height = m_metrics.height;
        m_line.width = ClampCoordinate(static_cast<std::int64_t>(m_x) - m_layout.left);
        std::int64_t lineWidth = m_line.width;
        if (m_line.percentWidth != 0)
            lineWidth += static_cast<std::int64_t>(m_line.percentWidth) * m_runWidth / 100;
        m_runWidth = std::max(m_runWidth, ClampCoordinate(lineWidth));
        // The stored height is the largest ascent plus the largest descent, so the draw pass reads
        // back the full height.
        m_line.height = ClampCoordinate(static_cast<std::int64_t>(m_line.height) + m_line.descent);
        // The list grows as needed, so lines can be stored by number.
        if (m_lines.size() <= static_cast<std::size_t>(m_lineNumber))
            m_lines.resize(static_cast<std::size_t>(m_lineNumber) + 1);
        m_lines[m_lineNumber] = m_line;
    } else {
        m_runWidth = std::max(m_runWidth, ClampCoordinate(static_cast<std::int64_t>(m_x) - m_layout.left));
    }
    ++m_lineNumber;
    // A line advances count times its height, with at least one. For example, a break with a count
    // of 3 on a 16-pixel line moves down 48.
    m_y = ClampCoordinate(m_y + static_cast<std::int64_t>(m_line.height) * std::max(count, 1));
    StartLine();
}

int CHtmlTextDrawer::TextTop(int height)
{
    const int a = m_metrics.ascent;
    // In the measure pass the line's height keeps the largest ascent and its descent keeps the
    // largest part below it; the returned top is not used for drawing.
    if (m_mode == 1) {
        m_line.height = std::max(m_line.height, a);
        m_line.descent = std::max(m_line.descent, height - a);
        return m_y;
    }
    // Case 0 is the top of the line and case 1 centres the font. Case 2 puts the ascent against
    // the line's bottom, and the default puts the text's baseline on the line's baseline. For
    // example, with a line height of 20, a descent of 4 and an ascent of 12, the default gives m_y
    // + 4.
    switch (m_style.vAlign) {
    case 0: return m_y;
    case 1: return m_y + (m_line.height - m_metrics.height) / 2;
    case 2: return m_y + m_line.height - a;
    default: return m_y + m_line.height - m_line.descent - a;
    }
}

int CHtmlTextDrawer::ObjectTop(int height)
{
    if (m_mode == 1) {
        // An object raises only the line's height, never its descent.
        m_line.height = std::max(m_line.height, height);
        return m_y;
    }
    // With the default alignment the object's bottom sits on the line's baseline, height minus
    // descent.
    switch (m_style.vAlign) {
    case 0: return m_y;
    case 1: return m_y + (m_line.height - height) / 2;
    case 2: return m_y + m_line.height - height;
    default: return m_y + m_line.height - m_line.descent - height;
    }
}

void CHtmlTextDrawer::AddLinkArea(const Rect& rect)
{
    // Areas are recorded only while drawing and only inside link styles; m_linkCounter tells which
    // link an area belongs to.
    if (m_mode != 0 || m_style.linkKind == 0)
        return;
    m_linkAreas.push_back({rect, m_style.linkKind, m_linkCounter, m_style.linkTarget});
}

std::size_t CHtmlTextDrawer::FittingPrefix(std::string_view text, int room)
{
    auto boundary = [&](std::size_t n) {
        // The boundary only ever moves forward, to the first byte that starts a character.
        while (n < text.size() && IsContinuationByte(text[n]))
            ++n;
        return std::min(n, text.size());
    };
    auto fits = [&](std::size_t n) { return m_dc->GetTextExtent(text.substr(0, n)).cx <= room; };
    // Growing steps first, so a long run costs what its fitting part costs.
    std::size_t good = 0;
    // size + 1 means no failing length has been found yet.
    std::size_t bad = text.size() + 1;
    // The probe steps grow 16, 32, 64 and so on. For example, if 40 bytes of a 100-byte run fit,
    // 16 fits and 48 fails, and the search then narrows between 16 and 48.
    for (std::size_t step = 16;; step *= 2) {
        const std::size_t n = boundary(std::min(good + step, text.size()));
        if (!fits(n)) {
            bad = n;
            break;
        }
        good = n;
        // When the whole run fits, no search is needed.
        if (n == text.size())
            return n;
    }
    while (true) {
        std::size_t mid = boundary(good + (bad - good) / 2);
        // Rounding up to a boundary can land back on good, so the probe advances at least one full
        // character.
        if (mid <= good)
            mid = boundary(good + 1);
        // When no character lies between the two, good is the longest prefix that fits. It can be
        // 0 when not even the first character fits.
        if (mid >= bad)
            break;
        if (fits(mid))
            good = mid;
        else
            bad = mid;
    }
    return good;
}

std::string_view CHtmlTextDrawer::FindLineBreak(std::string_view run, std::size_t fit, int room, std::string_view& rest,
                                                int& width)
{
    // The break character stays at the end of the first piece, so a hyphen or full stop stays on
    // the line it ends.
    static constexpr std::string_view kBreaks = " -.,!:;)}]?";
    auto trimmed = [](std::string_view text) {
        while (!text.empty() && text.back() == ' ')
            text.remove_suffix(1);
        return text;
    };
    // The last break candidate whose text (up to and including it) fits; only candidates
    // inside the fitting prefix, or the space right after it, can.
    for (std::size_t at = std::min(run.size(), fit + 1); at-- > 0;) {
        if (kBreaks.find(run[at]) == std::string_view::npos)
            continue;
        // Trailing spaces are trimmed before measuring, so only the visible text has to fit.
        const std::string_view piece = trimmed(run.substr(0, at + 1));
        const int pieceWidth = m_dc->GetTextExtent(piece).cx;
        if (pieceWidth > room)
            continue;
        std::size_t next = at + 1;
        // The spaces after the break are skipped, so the next line does not start with them.
        while (next < run.size() && run[next] == ' ')
            ++next;
        rest = run.substr(next);
        width = pieceWidth;
        return piece;
    }
    // On a line that already has content, an unbreakable run is moved whole to the next line
    // rather than cut.
    if (m_lineHasContent) {
        rest = run;  // the run moves to the next line
        width = 0;
        return {};
    }
    // At the start of a line the run is cut after the longest prefix that fits, at least one
    // character.
    std::size_t cut = fit;
    // When not even one character fits, a whole character is still taken, so every line makes
    // progress.
    if (cut == 0) {
        cut = 1;
        while (cut < run.size() && IsContinuationByte(run[cut]))
            ++cut;
    }
    rest = run.substr(cut);
    width = m_dc->GetTextExtent(run.substr(0, cut)).cx;
    return run.substr(0, cut);
}

void CHtmlTextDrawer::PlaceText(std::string text)
{
    // The text is transformed before it is measured, so both passes measure the same bytes.
    ApplyTransform(text, m_style.textTransform);
    std::string_view run = text;
    while (!run.empty()) {
        // The extent calls below must see unjustified widths.
        m_dc->SetTextJustification(0, 0);
        // In the measure pass this call also grows the line to the font's height.
        const int top = TextTop(m_metrics.height);
        // On a justified line the pieces drawn so far are wider than measured; the room is
        // counted from their measured widths, so the line breaks where it was measured to.
        const int room = ClampCoordinate(static_cast<std::int64_t>(m_layout.Width()) - (m_x - m_layout.left) + m_justifyAdded);
        std::string piece;
        std::string_view rest;
        int width = 0;
        // With a zero wrap width, or a zero-width layout such as an unsized cell being measured,
        // the run is never wrapped.
        const bool wrapping = m_wrapWidth != 0 && m_layout.Width() != 0;
        const std::size_t fit = wrapping ? FittingPrefix(run, room) : run.size();
        if (fit < run.size()) {
            piece = std::string(FindLineBreak(run, fit, room, rest, width));
        } else {
            piece = std::string(run);
            width = m_dc->GetTextExtent(piece).cx;
        }
        // The loop goes on with what is left; an empty rest ends it.
        run = rest;
        if (m_mode == 1) {
            m_line.alignment = m_style.hAlign;
            // The measure pass counts the spaces of each piece for justification; nothing is
            // drawn.
            m_line.breakCount += CountSpaces(piece);
        } else if (!piece.empty()) {
            // Only a piece that ends a wrapped line loses its trailing spaces, and its width is
            // measured again after trimming.
            if (!run.empty() && piece.back() == ' ') {
                TrimTrailingSpaces(piece);
                width = m_dc->GetTextExtent(piece).cx;
            }
            // The extra width goes to each piece in proportion to its spaces. For example, with 30
            // extra over 6 spaces, a piece with 2 spaces gets 10, leaving 20 for the remaining 4.
            // Rounding leftovers go to the last piece.
            if (m_justifyBreaks > 0) {
                const int breaks = std::min(CountSpaces(piece), m_justifyBreaks);
                const int extra = static_cast<int>(static_cast<std::int64_t>(m_justifyExtra) * breaks / m_justifyBreaks);
                m_dc->SetTextJustification(extra, breaks);
                m_justifyExtra -= extra;
                m_justifyBreaks -= breaks;
                m_justifyAdded += extra;
                width += extra;
            }
            m_dc->TextOut(m_x, top, piece);
            // Justification is cleared at once, so later extent calls are not stretched.
            m_dc->SetTextJustification(0, 0);
            AddLinkArea({m_x, top, m_x + width, top + m_metrics.height});
            // The overline runs along the top of the text and is 2 thick at a weight of 700 or
            // more.
            if (m_style.overline)
                PaintLine(m_x, top, ClampCoordinate(static_cast<std::int64_t>(m_x) + width), m_style.textColor,
                          kPenSolid, m_style.weight >= 700 ? 2 : 1);
        }
        m_x = ClampCoordinate(static_cast<std::int64_t>(m_x) + width);
        if (!piece.empty())
            m_lineHasContent = true;
        // More text remaining means the line wrapped, so it ends justified. FindLineBreak only
        // returns an empty piece when the line has content, so the loop always moves on.
        if (!run.empty() && m_lineHasContent)
            EndLine(1, true);
    }
}

void CHtmlTextDrawer::PlaceString(const std::string& text)
{
    if (text.empty())
        return;
    m_dc->SetTextJustification(0, 0);
    // A string is placed whole, without wrapping, at its full extent.
    const Size extent = m_dc->GetTextExtent(text);
    const int top = TextTop(extent.cy);
    if (m_mode == 1) {
        m_line.alignment = m_style.hAlign;
    } else {
        m_dc->TextOut(m_x, top, text);
        AddLinkArea({m_x, top, m_x + extent.cx, top + extent.cy});
    }
    m_x = ClampCoordinate(static_cast<std::int64_t>(m_x) + extent.cx);
    m_lineHasContent = true;
}

void CHtmlTextDrawer::PlaceTab(std::string_view attributes)
{
    // The first step may be partial: it only reaches the next stop.
    int steps = RepeatCount(attributes);
    const int offset = m_x - m_layout.left;
    // The remainder is kept non-negative even when m_x is left of the layout. For example, with a
    // tab width of 40, offset 50 and a count of 2, the first step goes to 80 and the second to 120
    // from the left.
    const int r = ((offset % m_tabWidth) + m_tabWidth) % m_tabWidth;
    std::int64_t x = m_x;
    if (r != 0) {
        x += m_tabWidth - r;
        --steps;
    }
    x += static_cast<std::int64_t>(steps) * m_tabWidth;
    m_x = ClampCoordinate(x);
    m_lineHasContent = true;
}

// A break ends the line RepeatCount times, unjustified.
void CHtmlTextDrawer::PlaceBreak(std::string_view attributes) { EndLine(RepeatCount(attributes), false); }

void CHtmlTextDrawer::PlaceRule(std::string_view attributes)
{
    // The hr rule is applied to a copy, so the surrounding text style does not change.
    HtmlStyle rule = m_style;
    rule.borderWidth = 1;
    ApplyStyleRule("hr", rule);
    int width = 100;
    bool percent = true;
    COLORREF color = rule.textColor;
    std::size_t pos = 0;
    std::string_view name;
    std::string_view value;
    while (NextAttribute(attributes, pos, name, value)) {
        if (name == "width") {
            // A trailing '%' makes the width a percentage, clamped to 0 to 1000. Otherwise it is a
            // length, defaulting to the width read so far.
            percent = !value.empty() && value.back() == '%';
            width = percent ? std::clamp(ParseLength(value, 100), 0, 1000) : ParseLength(value, width);
        } else if (name == "size") {
            rule.borderWidth = ParseLength(value, rule.borderWidth);
        } else if (name == "color") {
            color = ParseColor(value, color);
        }
    }
    if (!m_enabled)
        color = m_disabledColor;
    const int thickness = rule.borderWidth;
    int length = width;
    // In the measure pass a percent rule counts as 1 pixel wide. Its percentage is added to the
    // line and resolved by EndLine and StartLine.
    if (m_mode == 1) {
        if (percent) {
            // The line's summed percentage is capped at 1 << 20.
            m_line.percentWidth = std::min(m_line.percentWidth + width, 1 << 20);
            length = 1;
        }
        // The line is made at least 8 taller than the rule's thickness.
        m_line.height = std::max(m_line.height, thickness + 8);
        m_line.alignment = m_style.hAlign;
    } else {
        if (percent)
            length = ClampCoordinate(static_cast<std::int64_t>(width) * m_layout.Width() / 100);
        // The rule is drawn across the middle of the line's height.
        const int y = m_y + m_line.height / 2;
        PaintLine(m_x, y, ClampCoordinate(static_cast<std::int64_t>(m_x) + length), color, kPenSolid, thickness);
    }
    m_x = ClampCoordinate(static_cast<std::int64_t>(m_x) + length);
    m_lineHasContent = true;
}

// ---- painting, paid for from the draw pass's work ----

std::int64_t CHtmlTextDrawer::OnCanvas(const Rect& rect) const
{
    const Size size = m_dc->GetSize();
    // The area of the rect clipped to the canvas, or 0 if none of it is on the canvas. For
    // example, {-10,0,30,20} on a 100×100 canvas gives 30 × 20 = 600.
    const std::int64_t width = std::min<std::int64_t>(rect.right, size.cx) - std::max(rect.left, 0);
    const std::int64_t height = std::min<std::int64_t>(rect.bottom, size.cy) - std::max(rect.top, 0);
    return width > 0 && height > 0 ? width * height : 0;
}

bool CHtmlTextDrawer::Afford(std::int64_t work)
{
    // A refused cost spends nothing, and the caller then skips that paint.
    if (work > m_workLeft)
        return false;
    m_workLeft -= work;
    return true;
}

void CHtmlTextDrawer::PaintBackground(const Rect& box)
{
    const std::int64_t visible = OnCanvas(box);
    // Nothing is charged or painted for a box wholly off the canvas.
    if (visible == 0)
        return;  // nothing of it would be seen
    auto paint = [&](int effect) {
        m_painter.PaintBackground(*m_dc, effect, box, m_style.bkColor, m_style.bkMidColor, m_style.bkEndColor, 5);
    };
    // A texture that cannot be paid for is drawn as the solid fill that stands for it (as
    // for a texture too large to make).
    const std::int64_t area = static_cast<std::int64_t>(box.Width()) * box.Height();
    const bool texture = m_style.bkEffect >= kBackgroundNoise && m_style.bkEffect <= kBackgroundMetal;
    // A texture costs kTextureWork per visible pixel and is tried only for boxes no larger than
    // kMaxWorkPixels. Otherwise a solid fill costs one per visible pixel, and if even that cannot
    // be paid nothing is painted.
    if (texture && area <= kMaxWorkPixels && Afford(kTextureWork * visible))
        paint(m_style.bkEffect);
    else if (Afford(visible))
        paint(texture ? kBackgroundSolid : m_style.bkEffect);
}

void CHtmlTextDrawer::PaintFrame(const Rect& box, COLORREF first, COLORREF second, int width)
{
    if (m_style.borderStyle == kPenNull || width < 1)
        return;
    // The band that the frame's lines cover (twice that for a double frame).
    const std::int64_t outer = OnCanvas({box.left - width, box.top - width, box.right + width, box.bottom + width});
    const std::int64_t inner = OnCanvas({box.left + width, box.top + width, box.right - width, box.bottom - width});
    if (Afford((m_style.borderStyle == kPenDouble ? 2 : 1) * (outer - inner)))
        CEffectPainter::PaintFrameRect(*m_dc, box, first, second, m_style.borderStyle, width);
}

void CHtmlTextDrawer::PaintLine(int x1, int y, int x2, COLORREF color, int penStyle, int width)
{
    const int h = width / 2;
    // The cost is charged for the rect the pen covers, width pixels across, centred on y.
    const Rect pen{std::min(x1, x2) - h, y - h, std::max(x1, x2) - h + width, y - h + width};
    if (Afford((penStyle == kPenDouble ? 2 : 1) * OnCanvas(pen)))
        CEffectPainter::PaintStyledLine(*m_dc, x1, y, x2, y, color, penStyle, width);
}

// ---- tables ----

void CHtmlTextDrawer::ReadTableAttributes(std::string_view attributes, bool table, int* colSpan, int* rowSpan)
{
    std::size_t pos = 0;
    std::string_view name;
    std::string_view value;
    // The attributes are written into the current style, which the caller has just pushed.
    HtmlStyle& s = m_style;
    while (NextAttribute(attributes, pos, name, value)) {
        // cellpadding sets margin, which RenderCell insets inside each cell's frame, and
        // cellspacing sets padding, which is the gap between cells.
        if (table && name == "cellpadding") {
            s.margin = ParseLength(value, s.margin);
        } else if (table && name == "cellspacing") {
            s.padding = ParseLength(value, s.padding);
        } else if (table && name == "background") {
            s.bkImage = std::string(value);
        } else if (name == "rowspan" && rowSpan) {
            *rowSpan = ParseLength(value, *rowSpan);
        } else if (name == "colspan" && colSpan) {
            *colSpan = ParseLength(value, *colSpan);
        } else if (name == "border") {
            s.borderWidth = ParseLength(value, s.borderWidth);
            // A nonzero border with no style turns style 1 on, and a zero border turns the style
            // off.
            if (s.borderWidth != 0 && s.borderStyle == 0)
                s.borderStyle = 1;
            else if (s.borderWidth == 0)
                s.borderStyle = 0;
        } else if (name == "borderstyle") {
            SetBorderStyle(value, s);
        } else if (name == "bordercolor") {
            s.borderLight = s.borderDark = ParseColor(value, s.borderLight);
        } else if (name == "bordercolorlight") {
            s.borderLight = ParseColor(value, s.borderLight);
        } else if (name == "bordercolordark") {
            s.borderDark = ParseColor(value, s.borderDark);
        } else if (name == "bgcolor") {
            // Background colours and effects are taken only while enabled. An effect of -1 is
            // transparent, and setting a colour turns it into effect 0.
            if (m_enabled) {
                s.bkColor = ParseColor(value, s.bkColor);
                if (s.bkEffect == -1)
                    s.bkEffect = 0;
            }
        } else if (name == "bgmidcolor") {
            if (m_enabled)
                s.bkMidColor = ParseColor(value, s.bkMidColor);
        } else if (name == "bgendcolor") {
            if (m_enabled)
                s.bkEndColor = ParseColor(value, s.bkEndColor);
        } else if (name == "bgeffect") {
            if (m_enabled && !value.empty()) {
                static constexpr std::string_view kEffects[] = {
                    "solid", "hgradient", "vgradient", "hcgradient", "vcgradient", "3hgradient", "3vgradient", "noise",
                    "diagshade", "hshade", "vshade", "hbump", "vbump", "softbump", "hardbump", "metal"};
                // A known name maps to its index in this list and "transparent" maps to -1. Any
                // other value is read as a number.
                auto it = std::find(std::begin(kEffects), std::end(kEffects), value);
                if (value == "transparent")
                    s.bkEffect = -1;
                else if (it != std::end(kEffects))
                    s.bkEffect = static_cast<int>(it - std::begin(kEffects));
                else
                    s.bkEffect = ParseLength(value, s.bkEffect < 0 ? 0 : s.bkEffect);
            }
        } else if (name == "align") {
            s.hAlign = ParseAlign(value, s.hAlign);
        } else if (name == "valign") {
            s.vAlign = ParseVerticalAlign(value, s.vAlign);
        } else if (name == "width") {
            s.width = ParseLength(value, s.width);
        } else if (name == "height") {
            s.height = ParseLength(value, s.height);
        }
    }
    // After all attributes: if either the style or the width is zero, both become zero. Otherwise
    // only a table with style 1 keeps its width, and everything else gets a width of 1.
    if (s.borderStyle == 0 || s.borderWidth == 0)
        s.borderStyle = s.borderWidth = 0;
    else if (s.borderStyle != 1 || !table)
        s.borderWidth = 1;
}

Size CHtmlTextDrawer::RenderTable(std::string_view table, const Rect& rect)
{
    // Tables are numbered in document order, the same in both passes, so the draw pass finds the
    // layout the measure pass stored.
    ++m_tableNumber;
    const TagSpan open = FindTag(table, 0);
    // A piece without an opening tag leaves an empty body.
    const std::string_view body = table.substr(open.Found() ? open.end : table.size());
    if (m_mode == 1) {
        // Rows are the "tr" tags of this table; columns the largest sum of "colspan" of a row.
        std::int64_t rows = 0;
        std::int64_t columns = 0;
        ForEachPart(body, "tr", [&](const TagSpan& tr, std::size_t end) {
            ++rows;
            std::int64_t sum = 0;
            ForEachPart(body.substr(tr.end, end - tr.end), "td", [&](const TagSpan& td, std::size_t) {
                std::string_view value;
                int span = 1;
                if (FindAttribute(td.attributes, "colspan", value))
                    span = ParseLength(value, 1);
                // Each cell counts at least 1 and at most kMaxSpan columns, so one cell cannot
                // blow up the count.
                sum += std::clamp(span, 1, kMaxSpan);
            });
            columns = std::max(columns, sum);
        });
        // The grid stays within its bound and within what the document has left.
        const std::int64_t positions = std::min(kMaxGridCells, m_gridLeft);
        // When too many cells are wanted, rows are kept and the columns cut to fit.
        if (rows * columns > positions)
            columns = positions / rows;
        // Every grid position, in this table or a nested one, reduces what the rest of the
        // document may use.
        m_gridLeft -= rows * columns;
        HtmlTableLayout layout;
        layout.grid.assign(static_cast<std::size_t>(rows), std::vector<HtmlCell>(static_cast<std::size_t>(columns)));
        layout.columnWidths.assign(static_cast<std::size_t>(columns), 0);
        layout.rowHeights.assign(static_cast<std::size_t>(rows), 0);
        layout.fixedColumns.assign(static_cast<std::size_t>(columns), 0);
        m_tableLayouts.push_back(std::move(layout));
    }
    const std::size_t number = static_cast<std::size_t>(m_tableNumber);
    // A table the measure pass did not lay out is drawn as an empty one. The layout is taken
    // out while the table is walked (nested tables add theirs to the list) and put back after.
    HtmlTableLayout layout = number < m_tableLayouts.size() ? std::move(m_tableLayouts[number]) : HtmlTableLayout();

    m_style.name = "table";
    PushStyle("table");
    ApplyStyleRule("table", m_style);
    ReadTableAttributes(open.attributes, true, nullptr, nullptr);
    RebuildFont();

    const int padding = m_style.padding;
    // A border style of 6 adds 6 whatever its width. Otherwise the border adds twice its width.
    const int border = m_style.borderStyle == 6 ? 6 : 2 * m_style.borderWidth;
    // The natural size is the column widths, plus the spacing before, between and after the
    // columns, plus one pixel per gap between columns, plus the border, and the same for rows. For
    // example, columns {50,30} with a spacing of 2 and a border of 2 give 80 + 6 + 1 + 2 = 89.
    auto natural = [&] {
        const std::int64_t columns = static_cast<std::int64_t>(layout.columnWidths.size());
        const std::int64_t rows = static_cast<std::int64_t>(layout.rowHeights.size());
        const std::int64_t w = std::accumulate(layout.columnWidths.begin(), layout.columnWidths.end(), std::int64_t{0}) +
                               (columns + 1) * padding + std::max<std::int64_t>(columns - 1, 0) + border;
        const std::int64_t h = std::accumulate(layout.rowHeights.begin(), layout.rowHeights.end(), std::int64_t{0}) +
                               (rows + 1) * padding + std::max<std::int64_t>(rows - 1, 0) + border;
        return Size{ClampCoordinate(w), ClampCoordinate(h)};
    };

    Size size = natural();
    Rect box{rect.left, rect.top, rect.left, rect.top};
    if (m_mode == 0) {
        // Spare width is shared among the columns that are not fixed, with later columns taking
        // the rounding leftovers. For example, 10 over 3 columns gives 3, 3 and 4. When every
        // column is fixed nothing is shared, and the table is aligned instead.
        if (size.cx < rect.Width()) {
            int difference = rect.Width() - size.cx;
            int open = static_cast<int>(std::count(layout.fixedColumns.begin(), layout.fixedColumns.end(), 0));
            for (std::size_t c = 0; c < layout.columnWidths.size() && open > 0; ++c) {
                if (layout.fixedColumns[c] != 0)
                    continue;
                const int share = difference / open--;
                layout.columnWidths[c] += share;
                difference -= share;
            }
            size = natural();
            if (size.cx < rect.Width()) {
                if (m_style.hAlign == 1)
                    box.left += (rect.Width() - size.cx) / 2;
                else if (m_style.hAlign == 2)
                    box.left += rect.Width() - size.cx;
            }
        }
        box.right = ClampCoordinate(static_cast<std::int64_t>(box.left) + size.cx);
        box.bottom = ClampCoordinate(static_cast<std::int64_t>(box.top) + size.cy);
        // A transparent table paints only its background image, if it has one and the work can be
        // paid for.
        if (m_style.bkEffect == -1) {
            if (!m_style.bkImage.empty() && Afford(OnCanvas(box)))
                DrawImage(*m_dc, box, m_style.bkImage);
        } else {
            PaintBackground(box);
        }
        if (m_style.borderWidth > 0) {
            const COLORREF light = m_enabled ? m_style.borderLight : m_disabledColor;
            const COLORREF dark = m_enabled ? m_style.borderDark : m_disabledColor;
            PaintFrame(box, light, dark, m_style.borderWidth);
        }
    }
    // The inset is the same as the border width, except that a border style of 6 insets by 3.
    const int inset = m_style.borderStyle == 6 ? 3 : m_style.borderWidth;
    const Rect inner{box.left + inset, box.top + inset, box.right - inset, box.bottom - inset};

    // Tables deeper than kMaxTableDepth keep their box but their rows are not walked. The depth is
    // decreased whatever happens.
    if (++m_tableDepth <= kMaxTableDepth) {
        // Where each column and row starts, counted from the first (widths only).
        CellOffsets offsets;
        if (m_mode == 0) {
            // These are running sums, for example {50,30} gives {0,50,80}, so a cell spanning c to
            // c + n is offsets[c + n] − offsets[c] wide.
            auto starts = [](const std::vector<int>& sizes, std::vector<std::int64_t>& out) {
                out.assign(sizes.size() + 1, 0);
                for (std::size_t i = 0; i < sizes.size(); ++i)
                    out[i + 1] = out[i] + sizes[i];
            };
            starts(layout.columnWidths, offsets.columns);
            starts(layout.rowHeights, offsets.rows);
        }
        int row = 0;
        ForEachPart(body, "tr", [&](const TagSpan& tr, std::size_t end) {
            RenderRow(body.substr(tr.start, end - tr.start), row++, inner, layout, offsets);
        });
    }
    --m_tableDepth;

    if (m_mode == 1) {
        // Spans are settled only after every cell has recorded its minimum, and the size is then
        // computed again from the settled widths and heights.
        SettleSpans(layout);
        size = natural();
    }
    if (number < m_tableLayouts.size())
        m_tableLayouts[number] = std::move(layout);

    PopStyle("table");
    RebuildFont();
    // The draw pass returns the box as stretched and placed; the measure pass returns the natural
    // size.
    return m_mode == 0 ? Size{box.Width(), box.Height()} : size;
}

void CHtmlTextDrawer::RenderRow(std::string_view row, int rowIndex, const Rect& inner, HtmlTableLayout& layout,
                                const CellOffsets& offsets)
{
    const TagSpan tr = FindTag(row, 0);
    const std::string_view body = row.substr(tr.end);
    m_style.name = "tr";
    PushStyle("tr");
    ApplyStyleRule("tr", m_style);
    ReadTableAttributes(tr.attributes, false, nullptr, nullptr);
    RebuildFont();
    int column = 0;
    ForEachPart(body, "td", [&](const TagSpan& td, std::size_t end) {
        // Rows past the grid, which the measure pass cut off, are not drawn.
        if (static_cast<std::size_t>(rowIndex) >= layout.grid.size())
            return;
        const auto& cells = layout.grid[rowIndex];
        // Positions covered by a row span from above are skipped, so the next cell lands in the
        // first free column.
        while (static_cast<std::size_t>(column) < cells.size() && cells[column].colSpan == -1)
            ++column;
        column += RenderCell(td.attributes, body.substr(td.end, end - td.end), rowIndex, column, inner, layout,
                             offsets);
    });
    PopStyle("tr");
    RebuildFont();
}

int CHtmlTextDrawer::RenderCell(std::string_view attributes, std::string_view content, int row, int column,
                                const Rect& inner, HtmlTableLayout& layout, const CellOffsets& offsets)
{
    const std::size_t r = static_cast<std::size_t>(row);
    std::size_t c = static_cast<std::size_t>(column);
    m_style.name = "td";
    PushStyle("td");
    ApplyStyleRule("td", m_style);
    // A width or height from the row's style does not carry into the cell; only the cell's own
    // attributes count.
    m_style.width = 0;
    m_style.height = 0;
    int colSpan = 1;
    int rowSpan = 1;
    ReadTableAttributes(attributes, false, &colSpan, &rowSpan);
    colSpan = std::clamp(colSpan, 1, kMaxSpan);
    // The row span is limited to the rows that are left. For example, rowspan 5 at row 2 of 4
    // becomes 2.
    rowSpan = std::clamp(rowSpan, 1, static_cast<int>(layout.grid.size() - r));

    if (m_mode == 1 && c + colSpan > layout.columnWidths.size()) {
        // The row needs more columns than counted (row spans from above): the grid grows,
        // within its bound; what does not fit is dropped.
        const std::size_t wanted = c + colSpan;
        const std::int64_t rows = static_cast<std::int64_t>(layout.grid.size());
        const std::int64_t added = static_cast<std::int64_t>(wanted - layout.columnWidths.size()) * rows;
        if (static_cast<std::int64_t>(wanted) * rows <= kMaxGridCells && added <= m_gridLeft) {
            m_gridLeft -= added;
            for (auto& cells : layout.grid)
                cells.resize(wanted);
            layout.columnWidths.resize(wanted, 0);
            layout.fixedColumns.resize(wanted, 0);
        } else {
            // Without room to grow, the span is cut to the columns that are left. This can reach
            // zero or less when the cell starts past the grid.
            colSpan = static_cast<int>(layout.columnWidths.size()) - column;
        }
    }
    // A cell outside the grid is not rendered, but the column still advances by at least 1.
    if (c >= layout.columnWidths.size() || colSpan < 1) {
        PopStyle("td");
        RebuildFont();
        return std::max(colSpan, 1);
    }

    HtmlCell cell = layout.grid[r][c];
    if (m_mode == 1) {
        cell.colSpan = colSpan;
        cell.rowSpan = rowSpan;
        cell.contentWidth = m_style.width;
        cell.contentHeight = 0;
        // Any width attribute marks the cell's columns as fixed when SettleSpans runs.
        cell.fixedWidth = m_style.width > 0 ? 1 : 0;
    } else {
        // The draw pass uses the spans recorded when measuring, clamped to the grid, rather than
        // the attributes.
        colSpan = std::clamp(cell.colSpan, 1, static_cast<int>(layout.columnWidths.size() - c));
        rowSpan = std::clamp(cell.rowSpan, 1, static_cast<int>(layout.rowHeights.size() - r));
    }
    RebuildFont();

    const int frame = m_style.borderWidth;
    Rect box;
    if (m_mode == 1) {
        // When measuring, an unsized cell gets a zero-width box, which PlaceText treats as no
        // wrapping, so its content is measured at its natural width.
        box = {0, 0, cell.contentWidth, 0};
    } else {
        // Each earlier column (row) takes its width and the spacing plus one.
        const std::int64_t step = static_cast<std::int64_t>(m_style.padding) + 1;
        // For example, with a spacing of 2 (step 3) and column offsets {0,50,80}, column 1 starts
        // at inner.left + 2 + 50 + 3 = inner.left + 55, and with a span of 1 it ends 30 further
        // on.
        const std::int64_t left = inner.left + step - 1 + offsets.columns[c] + static_cast<std::int64_t>(c) * step;
        const std::int64_t right = left + (colSpan - 1) * step + offsets.columns[c + colSpan] - offsets.columns[c];
        const std::int64_t top = inner.top + step - 1 + offsets.rows[r] + static_cast<std::int64_t>(r) * step;
        const std::int64_t bottom = top + (rowSpan - 1) * step + offsets.rows[r + rowSpan] - offsets.rows[r];
        const Rect cellBox{ClampCoordinate(left), ClampCoordinate(top), ClampCoordinate(right), ClampCoordinate(bottom)};
        // A transparent cell (effect -1) paints no background.
        if (m_style.bkEffect >= 0)
            PaintBackground(cellBox);
        const COLORREF light = m_enabled ? m_style.borderLight : m_disabledColor;
        const COLORREF dark = m_enabled ? m_style.borderDark : m_disabledColor;
        // The cell frame is always 1 wide and takes the two colours in the reverse order from the
        // table frame.
        PaintFrame(cellBox, dark, light, 1);
        const int inset = m_style.margin + frame;
        box = {cellBox.left + inset, cellBox.top + inset, cellBox.right - inset, cellBox.bottom - inset};
        // Vertical alignment uses the content height recorded when measuring.
        if (m_style.vAlign == 1)
            box.top += (box.Height() - cell.contentHeight) / 2;
        else if (m_style.vAlign == 2)
            box.top = box.bottom - cell.contentHeight;
    }

    // The content: inline runs and nested tables, one below the other.
    const Size used = RenderFlow(content, box);

    if (m_mode == 1) {
        cell.contentWidth = std::max(cell.contentWidth, used.cx);
        cell.contentHeight = used.cy;
        // The margin and the frame are counted on both sides of the content.
        const std::int64_t edges = 2 * (static_cast<std::int64_t>(m_style.margin) + frame);
        cell.minWidth = ClampCoordinate(std::max(m_style.width, cell.contentWidth) + edges);
        cell.minHeight = ClampCoordinate(std::max(m_style.height, cell.contentHeight) + edges);
        // Every position the cell covers except its own is marked -1, so RenderRow and SettleSpans
        // skip it.
        for (std::size_t i = r; i < r + rowSpan; ++i)
            for (std::size_t j = c; j < c + colSpan; ++j)
                if (i != r || j != c)
                    layout.grid[i][j].colSpan = layout.grid[i][j].rowSpan = -1;
        layout.grid[r][c] = cell;
    }
    PopStyle("td");
    RebuildFont();
    // The caller advances its column by the span that was used.
    return colSpan;
}

}  // namespace richtext
