// Items of lists, combo boxes, multi-column lists and trees.
//
// Item texts are GBK on our side, like every window text, and are shown as they stand:
// an item never reads its text as CEGUI's markup ("[colour=...]", "[image=...]"), since
// item texts come from servers and users. Item colours and the
// selection brush come from the list's look (its properties "ItemTextColour" and
// "ItemSelectionImage"), so every list of the look shows its items alike.
#include "platform/skarn/SkarnCore.h"

#include "platform/skarn/GuiCore.h"
#include "platform/skarn/GuiText.h"
#include "platform/skarn/Logger.h"

#include <CEGUI/CoordConverter.h>
#include <CEGUI/ImageManager.h>
#include <CEGUI/PropertyHelper.h>
#include <CEGUI/Window.h>
#include <CEGUI/widgets/ComboDropList.h>
#include <CEGUI/widgets/Combobox.h>
#include <CEGUI/widgets/Listbox.h>
#include <CEGUI/widgets/ListboxTextItem.h>
#include <CEGUI/widgets/Scrollbar.h>
#include <CEGUI/widgets/MultiColumnList.h>
#include <CEGUI/widgets/Tree.h>
#include <CEGUI/widgets/TreeItem.h>

#include <algorithm>

namespace Skarn {

namespace {

// Packs an item's 64-bit data into the pointer slot that CEGUI items offer as user data; DataValue
// reads it back through the same intptr_t, so a value written by one is read unchanged by the
// other wherever intptr_t is as wide as std::int64_t.
void* DataPointer(std::int64_t data)
{
    return reinterpret_cast<void*>(static_cast<std::intptr_t>(data));
}

std::int64_t DataValue(const void* pointer)
{
    return static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(pointer));
}

// The text as the window would show it: the global replacement applied.
CEGUI::String ItemText(const std::string& text)
{
    // Works on a copy, so the caller's text is left as it is; with an empty replacement source the
    // text is only converted.
    std::string shown = text;
    const std::string& from = getWindowSys()->GetReplaceFrom();
    if (!from.empty()) {
        const std::string& to = getWindowSys()->GetReplaceTo();
        // The search goes on after the inserted text, so a replacement that contains its own
        // source is not scanned again: with "a" turned into "aa", "aba" becomes "aabaa" and the
        // loop ends.
        for (std::size_t at = shown.find(from); at != std::string::npos; at = shown.find(from, at + to.size()))
            shown.replace(at, from.size(), to);
    }
    // Done after the replacement, so the replacement matches GBK bytes, not converted characters.
    return ToGui(shown);
}

// A tree item's text: tree items always read markup, so every "[" is escaped.
CEGUI::String TreeText(const std::string& text)
{
    // The replacement is applied first, so GetTreeItemText returns the replaced text, not the text
    // the caller gave.
    const CEGUI::String plain = ItemText(text);
    CEGUI::String escaped;
    for (CEGUI::String::size_type i = 0; i < plain.length(); ++i) {
        // A "\" goes before each "[", so "a[b" is stored as "a\[b" and is shown as "a[b" instead
        // of being read as the start of a tag.
        if (plain[i] == '[')
            escaped.push_back('\\');
        escaped.push_back(plain[i]);
    }
    return escaped;
}

// Drops only a backslash that comes right before "[", which undoes TreeText: "\[" is stored as
// "\\[", and this turns it back into "\[", because the first backslash is followed by another
// backslash and is kept.
std::string FromTreeText(const CEGUI::String& escaped)
{
    CEGUI::String plain;
    for (CEGUI::String::size_type i = 0; i < escaped.length(); ++i)
        if (!(escaped[i] == '\\' && i + 1 < escaped.length() && escaped[i + 1] == '['))
            plain.push_back(escaped[i]);
    return FromGui(plain);
}

// Gives an item the look of its list.
template <class Item>
void Dress(Item& item, const CEGUI::Window* list)
{
    // Each property is optional. An item whose list lacks a property keeps CEGUI's default for it,
    // so a look that names none leaves items unchanged.
    if (list->isPropertyPresent("ItemTextColour"))
        item.setTextColours(CEGUI::PropertyHelper<CEGUI::Colour>::fromString(list->getProperty("ItemTextColour")));
    if (list->isPropertyPresent("ItemSelectionColour"))
        item.setSelectionColours(
            CEGUI::PropertyHelper<CEGUI::Colour>::fromString(list->getProperty("ItemSelectionColour")));
    if (list->isPropertyPresent("ItemSelectionImage")) {
        const CEGUI::String brush = list->getProperty("ItemSelectionImage");
        // A brush is set only when the look names an image that exists, so a misspelt name leaves
        // the default brush instead of making the set fail.
        if (CEGUI::ImageManager::getSingleton().isDefined(brush))
            item.setSelectionBrushImage(brush);
    }
}

CEGUI::ListboxTextItem* MakeItem(const CEGUI::Window* list, const std::string& text, std::int64_t data)
{
    // The id is 0, and the data goes into user data, which is where GetItemData, SortItems and
    // GetAllItemData read it.
    auto* item = new CEGUI::ListboxTextItem(ItemText(text), 0, DataPointer(data));
    // The item's text is shown literally, so "[colour=...]" shows as typed, as the file's opening
    // comment requires.
    item->setTextParsingEnabled(false);
    Dress(*item, list);
    return item;
}

// The list a window holds items in: a list box, or the drop list of a combo box.
struct ItemList {
    // At most one of the two is set, because a window is a list box or a combo box. Neither is set
    // when the window is some other kind.
    CEGUI::Listbox* listbox = nullptr;
    CEGUI::Combobox* combo = nullptr;
    // Gives 0 for a window that is neither, so every index fails the range check in At.
    std::size_t Count() const { return listbox ? listbox->getItemCount() : combo ? combo->getItemCount() : 0; }
    CEGUI::ListboxItem* At(int index) const
    {
        // Negative and past-the-end indexes give null. Callers use null both for "no such item"
        // and for "not a list".
        if (index < 0 || static_cast<std::size_t>(index) >= Count())
            return nullptr;
        return listbox ? listbox->getListboxItemFromIndex(static_cast<std::size_t>(index))
                       : combo->getListboxItemFromIndex(static_cast<std::size_t>(index));
    }
    // Count and At already give 0 and null for a window that is not a list; callers use this test
    // to tell "not a list" from "empty list".
    bool Valid() const { return listbox != nullptr || combo != nullptr; }
};

ItemList ListOf(CEGUI::Window* window)
{
    // Both casts are tried; the one that does not match gives null.
    return {dynamic_cast<CEGUI::Listbox*>(window), dynamic_cast<CEGUI::Combobox*>(window)};
}

// Null when the window is not a multi-column list; every grid method begins by checking this.
CEGUI::MultiColumnList* GridOf(CEGUI::Window* window)
{
    return dynamic_cast<CEGUI::MultiColumnList*>(window);
}

CEGUI::Tree* TreeOf(CEGUI::Window* window)
{
    // Null when the window is not a tree; the tree methods give 0, false or an empty string then.
    return dynamic_cast<CEGUI::Tree*>(window);
}

// Tree items are numbered per tree from 1; the number is the item's id.
// Ids count up per tree (kept with the tree), so adding an item costs no search and a
// removed item's id is never given again.
CEGUI::uint NextTreeId(CEGUI::Tree* tree)
{
    // The last id handed out is kept as a user string on the tree, so each tree counts on its own,
    // and the count goes away with the tree.
    static const CEGUI::String kKey = "SkarnLastTreeId";
    CEGUI::uint last = 0;
    if (tree->isUserStringDefined(kKey))
        last = CEGUI::PropertyHelper<CEGUI::uint>::fromString(tree->getUserString(kKey));
    // The usual case: if the last id was 41, this item gets 42.
    CEGUI::uint id = last + 1;
    // Only after the largest unsigned id has been used does the sum wrap to 0. Ids then start
    // again at 1, skipping each id still in use, one lookup per id tried.
    if (id == 0) {  // wrapped: the first free id
        id = 1;
        while (tree->findFirstItemWithID(id) != nullptr)
            ++id;
    }
    // Stored before returning, so the next call goes on from here even when the caller fails to
    // add the item.
    tree->setUserString(kKey, CEGUI::PropertyHelper<CEGUI::uint>::toString(id));
    return id;
}

// CEGUI keeps a tree's top items to itself; this reads them.
struct TreeAccess : CEGUI::Tree {
    // Taking the member through the derived class gives a pointer to Tree's own protected member,
    // and that pointer can be used on any Tree, including ones that were never a TreeAccess.
    static std::vector<CEGUI::TreeItem*>& TopItems(CEGUI::Tree& tree) { return tree.*(&TreeAccess::d_listItems); }
    // Calls the protected render-area getter of a plain Tree in the same way.
    static CEGUI::Rectf RenderArea(const CEGUI::Tree& tree) { return (tree.*(&TreeAccess::getTreeRenderArea))(); }
    static CEGUI::TreeItem* ItemAt(const CEGUI::Tree& tree, const CEGUI::Vector2f& point)
    {
        // Calls the protected hit test, with the point in the tree's own coordinates.
        return (tree.*(&TreeAccess::getItemAtPoint))(point);
    }
};

// The top of `item` in the tree's own coordinates, walking the shown items from `y` as the
// tree lays them out (one below the other, the children of open items after them).
bool TreeItemTop(const std::vector<CEGUI::TreeItem*>& items, const CEGUI::TreeItem* item, float& y)
{
    // Adds the height of each shown item above the target. For top items of 20 px each, with the
    // first one open, its second child gets y = start + 20 + 20.
    for (CEGUI::TreeItem* each : items) {
        if (each == item)
            return true;
        // The item's own height is added before going into its children, because children are laid
        // out below their parent.
        y += each->getPixelSize().d_height;
        // Closed items hide their children, so only open items are searched. On a false return, y
        // holds a partial sum that callers must not use.
        if (each->getIsOpen() && each->getItemCount() > 0 && TreeItemTop(each->getItemList(), item, y))
            return true;
    }
    return false;
}

// CEGUI keeps a list box's items to itself; this reads them (in their order).
struct ListboxAccess : CEGUI::Listbox {
    // The same member-pointer access as TreeAccess. It gives the list's own vector, so a change to
    // it reorders the list without removing and adding items.
    static std::vector<CEGUI::ListboxItem*>& Items(CEGUI::Listbox& list) { return list.*(&ListboxAccess::d_listItems); }
};

// The parent of a tree item (null for a top item).
CEGUI::TreeItem* ParentOf(CEGUI::TreeItem* parent, const CEGUI::TreeItem* item)
{
    // Depth first through every descendant. It gives the direct parent of the item, or null when
    // the item is not below this parent, including when the item is the parent itself.
    for (CEGUI::TreeItem* child : parent->getItemList()) {
        if (child == item)
            return parent;
        if (CEGUI::TreeItem* found = ParentOf(child, item))
            return found;
    }
    return nullptr;
}

}  // namespace

int Window::AddItem(const std::string& text, std::int64_t data)
{
    // An index of -1 never matches an item, so InsertItem adds the item at the end.
    return InsertItem(-1, text, data);
}

int Window::InsertItem(int index, const std::string& text, std::int64_t data)
{
    ItemList list = ListOf(m_window);
    if (!list.Valid())
        return -1;
    // Stays -1 unless the guarded work runs to its end, so a failed insert gives -1.
    int placed = -1;
    Guarded("adding an item", [&] {
        CEGUI::ListboxTextItem* item = MakeItem(m_window, text, data);
        // Null for -1 or any index out of range, and the item is then added at the end instead of
        // being rejected.
        CEGUI::ListboxItem* before = list.At(index);
        if (list.listbox) {
            before ? list.listbox->insertItem(item, before) : list.listbox->addItem(item);
            // The index is read back instead of assumed, because the list decides where the item
            // goes, for example when it keeps its items sorted.
            placed = static_cast<int>(list.listbox->getItemIndex(item));
        } else {
            before ? list.combo->insertItem(item, before) : list.combo->addItem(item);
            placed = static_cast<int>(list.combo->getItemIndex(item));
        }
    });
    return placed;
}

bool Window::RemoveItem(int index)
{
    ItemList list = ListOf(m_window);
    // A bad index or a window that is not a list gives null, so nothing is removed and false is
    // returned.
    CEGUI::ListboxItem* item = list.At(index);
    if (item == nullptr)
        return false;
    return Guarded("removing an item", [&] {
        list.listbox ? list.listbox->removeItem(item) : list.combo->removeItem(item);
    });
}

void Window::ClearItems()
{
    // The kinds are checked in turn, and a window that is none of them is left alone.
    if (ItemList list = ListOf(m_window); list.Valid())
        Guarded("clearing a list", [&] { list.listbox ? list.listbox->resetList() : list.combo->resetList(); });
    else if (CEGUI::MultiColumnList* grid = GridOf(m_window))
        Guarded("clearing a list", [&] { grid->resetList(); });
    else if (CEGUI::Tree* tree = TreeOf(m_window))
        Guarded("clearing a tree", [&] { tree->resetList(); });
}

int Window::GetItemCount() const
{
    if (ItemList list = ListOf(m_window); list.Valid())
        return static_cast<int>(list.Count());
    // Grids count rows. Trees, and any other window, report 0.
    if (CEGUI::MultiColumnList* grid = GridOf(m_window))
        return static_cast<int>(grid->getRowCount());
    return 0;
}

std::string Window::GetItemText(int index) const
{
    CEGUI::ListboxItem* item = ListOf(m_window).At(index);
    // Returns the stored text, with the global replacement already applied; an unknown index gives
    // an empty string.
    return item ? FromGui(item->getText()) : std::string();
}

bool Window::SetItemText(int index, const std::string& text)
{
    ItemList list = ListOf(m_window);
    CEGUI::ListboxItem* item = list.At(index);
    if (item == nullptr)
        return false;
    // The replacement is applied here as well, as when the item was made.
    item->setText(ItemText(text));
    // The list, or the combo box's drop list, must measure its items again, because the new text
    // may change the widest item.
    list.listbox ? list.listbox->handleUpdatedItemData() : list.combo->getDropList()->handleUpdatedItemData();
    return true;
}

std::int64_t Window::GetItemData(int index) const
{
    CEGUI::ListboxItem* item = ListOf(m_window).At(index);
    // 0 both for an item whose data is 0 and for an index that does not exist.
    return item ? DataValue(item->getUserData()) : 0;
}

bool Window::SetItemData(int index, std::int64_t data)
{
    CEGUI::ListboxItem* item = ListOf(m_window).At(index);
    if (item == nullptr)
        return false;
    item->setUserData(DataPointer(data));
    return true;
}

bool Window::SetItemColour(int index, std::uint32_t argb)
{
    ItemList list = ListOf(m_window);
    // Only text items have text colours; an item of another type gives false.
    auto* item = dynamic_cast<CEGUI::ListboxTextItem*>(list.At(index));
    if (item == nullptr)
        return false;
    // The one ARGB value goes to every corner of the text colour, in place of the look's
    // ItemTextColour for this item only.
    item->setTextColours(CEGUI::Colour(argb));
    list.listbox ? list.listbox->handleUpdatedItemData() : list.combo->getDropList()->handleUpdatedItemData();
    return true;
}

int Window::GetSelectedIndex() const
{
    ItemList list = ListOf(m_window);
    if (list.listbox) {
        const CEGUI::ListboxItem* item = list.listbox->getFirstSelectedItem();
        // The first selected item only, so in a multi-select list this is the lowest selected
        // index.
        return item ? static_cast<int>(list.listbox->getItemIndex(item)) : -1;
    }
    if (list.combo) {
        const CEGUI::ListboxItem* item = list.combo->getSelectedItem();
        return item ? static_cast<int>(list.combo->getItemIndex(item)) : -1;
    }
    return -1;
}

bool Window::SetSelectedIndex(int index)
{
    ItemList list = ListOf(m_window);
    // -1 is allowed and clears the selection; any other value out of range changes nothing.
    if (!list.Valid() || index < -1 || index >= static_cast<int>(list.Count()))
        return false;
    return Guarded("selecting an item", [&] {
        if (list.listbox) {
            // Cleared first, so a multi-select list box ends with just this one item selected.
            list.listbox->clearAllSelections();
            if (index >= 0)
                list.listbox->setItemSelectState(static_cast<std::size_t>(index), true);
        } else if (index < 0) {
            list.combo->clearAllSelections();
            // The combo box's text is cleared too, so its edit part does not go on showing the old
            // choice.
            list.combo->setText("");
        } else {
            list.combo->setItemSelectState(static_cast<std::size_t>(index), true);
            // The text is copied from the item, so the closed combo box shows the choice.
            list.combo->setText(list.combo->getListboxItemFromIndex(static_cast<std::size_t>(index))->getText());
        }
    });
}

bool Window::IsItemSelected(int index) const
{
    ItemList list = ListOf(m_window);
    // Also covers a window that is not a list, so the second branch only runs for a combo box.
    if (list.At(index) == nullptr)
        return false;
    return list.listbox ? list.listbox->isItemSelected(static_cast<std::size_t>(index))
                        : list.combo->isItemSelected(static_cast<std::size_t>(index));
}

int Window::FindItem(const std::string& text) const
{
    ItemList list = ListOf(m_window);
    // Matched exactly against the text stored in each item. The first item found wins, so
    // duplicates give the lowest index.
    const CEGUI::String wanted = ToGui(text);
    for (std::size_t i = 0; i < list.Count(); ++i)
        if (list.At(static_cast<int>(i))->getText() == wanted)
            return static_cast<int>(i);
    return -1;
}

void Window::EnsureItemVisible(int index)
{
    ItemList list = ListOf(m_window);
    // Only list boxes scroll to an item; for a combo box, or a bad index, nothing happens.
    if (list.listbox != nullptr && list.At(index) != nullptr)
        Guarded("scrolling to an item", [&] { list.listbox->ensureItemIsVisible(static_cast<std::size_t>(index)); });
}

void Window::SortItems(const std::function<bool(std::int64_t, std::int64_t)>& before)
{
    ItemList list = ListOf(m_window);
    // A combo box keeps its items in its drop list, so that list is sorted instead.
    CEGUI::Listbox* items = list.listbox ? list.listbox : list.combo ? list.combo->getDropList() : nullptr;
    if (items == nullptr || !before)
        return;
    // The items change places only: the list keeps its size, its widest item and the
    // items' laid-out texts, so nothing is measured again.
    std::vector<CEGUI::ListboxItem*>& order = ListboxAccess::Items(*items);
    // The order is decided by item data alone. Stable, so items with equal data keep their order:
    // data 3,1,3 sorts to 1,3,3 with the two 3s as before.
    std::stable_sort(order.begin(), order.end(), [&before](const CEGUI::ListboxItem* a, const CEGUI::ListboxItem* b) {
        return before(DataValue(a->getUserData()), DataValue(b->getUserData()));
    });
    // Both windows are redrawn, because the combo box shows the drop list's items too.
    items->invalidate();
    m_window->invalidate();
}

void Window::GetAllItemData(std::vector<std::int64_t>& data) const
{
    data.clear();
    ItemList list = ListOf(m_window);
    // The drop list again stands in for a combo box. Any other window leaves `data` empty.
    CEGUI::Listbox* items = list.listbox ? list.listbox : list.combo ? list.combo->getDropList() : nullptr;
    if (items == nullptr)
        return;
    // The list's own order, so index i of the result is the data of item i.
    const std::vector<CEGUI::ListboxItem*>& order = ListboxAccess::Items(*items);
    data.reserve(order.size());
    for (const CEGUI::ListboxItem* item : order)
        data.push_back(DataValue(item->getUserData()));
}

// order[i] is the old index of the item that goes to place i: with items A, B, C, the order {2, 0,
// 1} gives C, A, B.
bool Window::ReorderItems(std::span<const std::size_t> order)
{
    ItemList list = ListOf(m_window);
    CEGUI::Listbox* items = list.listbox ? list.listbox : list.combo ? list.combo->getDropList() : nullptr;
    if (items == nullptr)
        return false;
    std::vector<CEGUI::ListboxItem*>& current = ListboxAccess::Items(*items);
    // The order must name every item: a longer or shorter order moves nothing.
    if (order.size() != current.size())
        return false;
    // Each index once, or nothing moves.
    std::vector<bool> taken(current.size(), false);
    for (const std::size_t index : order) {
        // An index out of range or named twice is rejected before anything moves, so a bad order
        // leaves the list as it was.
        if (index >= current.size() || taken[index])
            return false;
        taken[index] = true;
    }
    std::vector<CEGUI::ListboxItem*> reordered;
    reordered.reserve(current.size());
    for (const std::size_t index : order)
        reordered.push_back(current[index]);
    // The two vectors trade contents, so the list's own vector ends up with the new order.
    current.swap(reordered);
    // The items change places only: the list keeps its size, its widest item and the
    // items' laid-out texts, so nothing is measured again.
    items->invalidate();
    m_window->invalidate();
    return true;
}

// --- multi-column lists ------------------------------------------------------------------

int Window::AddColumn(const std::string& title, float width)
{
    CEGUI::MultiColumnList* grid = GridOf(m_window);
    if (grid == nullptr)
        return -1;
    // The new column's id is the column count before adding, and that is also the index returned.
    const CEGUI::uint column = grid->getColumnCount();
    // The width is a fraction of the list's width: 0.25 makes a quarter-width column.
    if (!Guarded("adding a column", [&] { grid->addColumn(ToGui(title), column, CEGUI::UDim(width, 0)); }))
        return -1;
    // Rows that exist get an empty cell in the new column.
    for (CEGUI::uint row = 0; row < grid->getRowCount(); ++row)
        grid->setItem(MakeItem(m_window, "", 0), column, row);
    return static_cast<int>(column);
}

int Window::AddRow(std::int64_t data)
{
    CEGUI::MultiColumnList* grid = GridOf(m_window);
    // A row needs a column to hold its data, so a grid with no columns is refused.
    if (grid == nullptr || grid->getColumnCount() == 0)
        return -1;
    int row = -1;
    Guarded("adding a row", [&] {
        const CEGUI::uint added = grid->addRow();
        for (CEGUI::uint column = 0; column < grid->getColumnCount(); ++column)
            grid->setItem(MakeItem(m_window, "", column == 0 ? data : 0), grid->getColumnID(column), added);
        row = static_cast<int>(added);
    });
    return row;
}

bool Window::RemoveRow(int row)
{
    CEGUI::MultiColumnList* grid = GridOf(m_window);
    if (grid == nullptr || row < 0 || row >= static_cast<int>(grid->getRowCount()))
        return false;
    // The index was checked above, so this only fails if the grid itself throws.
    return Guarded("removing a row", [&] { grid->removeRow(static_cast<CEGUI::uint>(row)); });
}

int Window::GetRowCount() const
{
    CEGUI::MultiColumnList* grid = GridOf(m_window);
    return grid ? static_cast<int>(grid->getRowCount()) : 0;
}

namespace {

CEGUI::ListboxItem* Cell(CEGUI::MultiColumnList* grid, int row, int column)
{
    // Every index is checked against the grid's size. A null grid, or a row or column out of
    // range, gives null instead of calling into CEGUI.
    if (grid == nullptr || row < 0 || column < 0 || row >= static_cast<int>(grid->getRowCount()) ||
        column >= static_cast<int>(grid->getColumnCount()))
        return nullptr;
    // Gives the item stored at that row and column.
    return grid->getItemAtGridReference(CEGUI::MCLGridRef(static_cast<CEGUI::uint>(row), static_cast<CEGUI::uint>(column)));
}

}  // namespace

bool Window::SetCell(int row, int column, const std::string& text)
{
    CEGUI::MultiColumnList* grid = GridOf(m_window);
    CEGUI::ListboxItem* item = Cell(grid, row, column);
    if (item == nullptr)
        return false;
    item->setText(ItemText(text));
    // The grid measures its rows and columns again, since a longer text can make a column or row
    // larger.
    grid->handleUpdatedItemData();
    return true;
}

std::string Window::GetCell(int row, int column) const
{
    CEGUI::ListboxItem* item = Cell(GridOf(m_window), row, column);
    return item ? FromGui(item->getText()) : std::string();
}

std::int64_t Window::GetRowData(int row) const
{
    // A row's data lives in its first cell, where AddRow put it.
    CEGUI::ListboxItem* item = Cell(GridOf(m_window), row, 0);
    return item ? DataValue(item->getUserData()) : 0;
}

bool Window::SetRowData(int row, std::int64_t data)
{
    CEGUI::ListboxItem* item = Cell(GridOf(m_window), row, 0);
    if (item == nullptr)
        return false;
    item->setUserData(DataPointer(data));
    return true;
}

int Window::GetSelectedRow() const
{
    CEGUI::MultiColumnList* grid = GridOf(m_window);
    const CEGUI::ListboxItem* item = grid ? grid->getFirstSelectedItem() : nullptr;
    // The row of the first selected cell, or -1 when nothing is selected.
    return item ? static_cast<int>(grid->getItemRowIndex(item)) : -1;
}

int Window::GetRowAt(float x, float y) const
{
    CEGUI::MultiColumnList* grid = GridOf(m_window);
    if (grid == nullptr)
        return -1;
    // Screen pixels go into the list's own coordinates, in which its render area is given.
    const CEGUI::Vector2f point = CEGUI::CoordConverter::screenToWindow(*grid, CEGUI::Vector2f(x, y));
    const CEGUI::Rectf area = grid->getListRenderArea();
    if (!area.isPointInRect(point))
        return -1;
    // The walk starts at the first row's top, which the scroll position moves up: with the area
    // top at 10 and the scroll at 30, it starts at -20.
    float bottom = area.top() - grid->getVertScrollbar()->getScrollPosition();
    for (CEGUI::uint row = 0; row < grid->getRowCount(); ++row) {
        // Rows are as high as their tallest cell. With 20 px rows from -20, row 0 ends at 0 and
        // row 1 at 20, so a point at y 15 is row 1.
        bottom += grid->getHighestRowItemHeight(row);
        if (point.d_y < bottom)
            return static_cast<int>(row);
    }
    // Inside the area but below the last row.
    return -1;
}

bool Window::SetSelectedRow(int row)
{
    CEGUI::MultiColumnList* grid = GridOf(m_window);
    // -1 clears the selection. Any other value out of range is refused without clearing it.
    if (grid == nullptr || row < -1 || row >= static_cast<int>(grid->getRowCount()))
        return false;
    return Guarded("selecting a row", [&] {
        grid->clearAllSelections();
        // Only the first cell of the row is selected.
        if (row >= 0)
            grid->setItemSelectState(CEGUI::MCLGridRef(static_cast<CEGUI::uint>(row), 0), true);
    });
}

// --- trees -------------------------------------------------------------------------------

int Window::AddTreeItem(int parent, const std::string& text, std::int64_t data)
{
    CEGUI::Tree* tree = TreeOf(m_window);
    // 0 is never an id, so 0 means failure.
    if (tree == nullptr)
        return 0;
    // A parent of 0 or less adds a top item; a parent id that is not found is refused.
    CEGUI::TreeItem* owner = parent > 0 ? tree->findFirstItemWithID(static_cast<CEGUI::uint>(parent)) : nullptr;
    if (parent > 0 && owner == nullptr)
        return 0;
    int id = 0;
    Guarded("adding a tree item", [&] {
        // The id is taken inside the guard, so a failure while adding the item gives back 0, not
        // the id.
        const CEGUI::uint next = NextTreeId(tree);
        auto* item = new CEGUI::TreeItem(TreeText(text), next, DataPointer(data));
        Dress(*item, m_window);
        // The id is returned only after the item is in the tree, so GetTreeItemText and the other
        // tree methods can find it by that id.
        owner ? owner->addItem(item) : tree->addItem(item);
        id = static_cast<int>(next);
    });
    return id;
}

bool Window::RemoveTreeItem(int item)
{
    CEGUI::Tree* tree = TreeOf(m_window);
    CEGUI::TreeItem* found = tree && item > 0 ? tree->findFirstItemWithID(static_cast<CEGUI::uint>(item)) : nullptr;
    if (found == nullptr)
        return false;
    return Guarded("removing a tree item", [&] {
        // Tree has no "find parent" call, so each top item's subtree is searched for the item.
        for (CEGUI::TreeItem* top : TreeAccess::TopItems(*tree)) {
            if (top == found) {
                // A top item is removed by the tree itself.
                tree->removeItem(found);
                return;
            }
            if (CEGUI::TreeItem* parent = ParentOf(top, found)) {
                parent->removeItem(found);
                // A child is removed by its parent, which the tree does not see, so the tree is
                // told to lay out its items again.
                tree->handleUpdatedItemData();
                return;
            }
        }
    });
}

std::string Window::GetTreeItemText(int item) const
{
    CEGUI::Tree* tree = TreeOf(m_window);
    CEGUI::TreeItem* found = tree && item > 0 ? tree->findFirstItemWithID(static_cast<CEGUI::uint>(item)) : nullptr;
    // Backslashes added by TreeText are removed, but the global replacement is not undone.
    return found ? FromTreeText(found->getText()) : std::string();
}

bool Window::SetTreeItemText(int item, const std::string& text)
{
    CEGUI::Tree* tree = TreeOf(m_window);
    CEGUI::TreeItem* found = tree && item > 0 ? tree->findFirstItemWithID(static_cast<CEGUI::uint>(item)) : nullptr;
    if (found == nullptr)
        return false;
    found->setText(TreeText(text));
    // A new text may change the item's width, so the tree lays out its items again.
    tree->handleUpdatedItemData();
    return true;
}

std::int64_t Window::GetTreeItemData(int item) const
{
    CEGUI::Tree* tree = TreeOf(m_window);
    CEGUI::TreeItem* found = tree && item > 0 ? tree->findFirstItemWithID(static_cast<CEGUI::uint>(item)) : nullptr;
    return found ? DataValue(found->getUserData()) : 0;
}

int Window::GetSelectedTreeItem() const
{
    CEGUI::Tree* tree = TreeOf(m_window);
    const CEGUI::TreeItem* item = tree ? tree->getFirstSelectedItem() : nullptr;
    // The selected item's id, or 0 when nothing is selected.
    return item ? static_cast<int>(item->getID()) : 0;
}

bool Window::SetSelectedTreeItem(int item)
{
    CEGUI::Tree* tree = TreeOf(m_window);
    if (tree == nullptr)
        return false;
    // An id of 0 or less means "select nothing", and it clears the selection.
    CEGUI::TreeItem* found = item > 0 ? tree->findFirstItemWithID(static_cast<CEGUI::uint>(item)) : nullptr;
    if (item > 0 && found == nullptr)
        return false;
    return Guarded("selecting a tree item", [&] {
        tree->clearAllSelections();
        if (found == nullptr)
            return;
        // A selected item is shown: the items above it open.
        for (CEGUI::TreeItem* top : TreeAccess::TopItems(*tree)) {
            // Starts at the item's direct parent and climbs one parent at a time until the top
            // item. Under a top item that does not hold the item, ParentOf gives null and the loop
            // does not run.
            for (CEGUI::TreeItem* parent = ParentOf(top, found); parent != nullptr;
                 parent = parent == top ? nullptr : ParentOf(top, parent))
                if (!parent->getIsOpen())
                    parent->toggleIsOpen();
        }
        // The layout is updated before selecting, so the opened items are in place when the
        // selection is shown.
        tree->handleUpdatedItemData();
        tree->setItemSelectState(found, true);
    });
}

bool Window::GetTreeItemRect(int item, Rect& rect) const
{
    CEGUI::Tree* tree = TreeOf(m_window);
    CEGUI::TreeItem* found = tree && item > 0 ? tree->findFirstItemWithID(static_cast<CEGUI::uint>(item)) : nullptr;
    if (found == nullptr)
        return false;
    const CEGUI::Rectf area = TreeAccess::RenderArea(*tree);
    // Scrolling moves every item up, so the scroll position is taken from the first item's top.
    float top = area.top() - (tree->getVertScrollbar() ? tree->getVertScrollbar()->getScrollPosition() : 0);
    if (!TreeItemTop(TreeAccess::TopItems(*tree), found, top))
        return false;  // below a closed item
    const float bottom = top + found->getPixelSize().d_height;
    // Shown only when its middle lies in the tree's area (known once the tree is drawn); the
    // tree must agree it is there.
    const CEGUI::Vector2f middle(area.left() + 1, (top + bottom) / 2);
    // The point is one pixel in from the left, halfway down the item. The item counts as shown
    // only when that point is in the area and the tree's own hit test finds this item there.
    if (!area.isPointInRect(middle) || TreeAccess::ItemAt(*tree, middle) != found)
        return false;
    // Unclipped, so an item in a tree that is partly hidden by its parent still gets its full
    // rectangle.
    const CEGUI::Rectf outer = tree->getUnclippedOuterRect().get();
    const float width = RenderSys::Instance().GetPixelWidth();
    const float height = RenderSys::Instance().GetPixelHeight();
    // The tree's offset plus the item's place in the tree, as a fraction of the screen: an outer
    // left of 100, area left of 5 and width of 1000 give 0.105.
    rect = {(outer.left() + area.left()) / width, (outer.top() + top) / height, (outer.left() + area.right()) / width,
            (outer.top() + bottom) / height};
    return true;
}

bool Window::ExpandTreeItem(int item, bool open)
{
    CEGUI::Tree* tree = TreeOf(m_window);
    CEGUI::TreeItem* found = tree && item > 0 ? tree->findFirstItemWithID(static_cast<CEGUI::uint>(item)) : nullptr;
    if (found == nullptr)
        return false;
    // Toggles only on a change, so an item that is already as wanted returns true without a new
    // layout.
    if (found->getIsOpen() != open) {
        found->toggleIsOpen();
        tree->handleUpdatedItemData();
    }
    return true;
}

}  // namespace Skarn
