// The order in which a form's controls are read, and Tab goes through them: rows from top to
// bottom, each from left to right. A control that starts above the middle of a row's first
// control joins that row.
#pragma once

#include <algorithm>
#include <vector>

namespace win32 {

// The edges that decide a control's place, in any one unit.
struct ReadingBox {
    double top = 0, bottom = 0, left = 0;
};

// Sorts `items` into reading order; `box(item)` gives an item's ReadingBox. Items of equal
// place keep their order.
template <typename Item, typename BoxOf>
void SortReadingOrder(std::vector<Item>& items, BoxOf box)
{
    std::stable_sort(items.begin(), items.end(), [&](const Item& a, const Item& b) { return box(a).top < box(b).top; });
    for (auto row = items.begin(); row != items.end();) {
        const ReadingBox first = box(*row);
        const double middle = (first.top + first.bottom) / 2;
        auto end = std::find_if(row, items.end(), [&](const Item& item) { return box(item).top >= middle; });
        if (end == row)
            ++end;
        std::stable_sort(row, end, [&](const Item& a, const Item& b) { return box(a).left < box(b).left; });
        row = end;
    }
}

}  // namespace win32
