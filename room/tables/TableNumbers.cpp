// The table view's numbers drawn from a digit strip.
#include "room/tables/TableView.h"

#include "platform/kavrel/SkinImage.h"

#include <string>

int CTableView::NumberStartX(int x, int digitWidth, int spacing, int digitCount, int align)
{
    if (align == 0)
        return x;
    if (align == 6)
        return x - digitCount * digitWidth / 2;
    return x - digitCount * digitWidth - (digitCount - 1) * spacing;
}

void CTableView::DrawNumber(QPainter& dc, const Kavrel::CSkinImage& digits, int x, int y, int spacing,
                            std::uint32_t number, int align)
{
    const int width = digits.GetWidth() / 10;
    const int height = digits.GetHeight();
    // A strip narrower than ten pixels gives a zero digit width, so nothing is drawn.
    if (width <= 0 || height <= 0)
        return;
    const std::string text = std::to_string(number);
    int at = NumberStartX(x, width, spacing, static_cast<int>(text.size()), align);
    for (char digit : text) {
        // The source x picks the digit's cell: '7' reads from 7 × width.
        digits.AlphaDrawImage(dc, at, y, width, height, (digit - '0') * width, 0, 0xFF00FF);
        at += width + spacing;
    }
}
