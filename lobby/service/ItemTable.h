// The item table ("GameItems.txt", beside the program) and the aura table ("AuraDes.txt",
// from the GUI resources), each loaded on first use and kept until exit.
//
// An item row has 15 columns, counted from 1 (the loader refuses a table of any other
// width, so every column below can be read from a row it hands out).
#pragma once

#include "foundation/DBCFile.h"

#include <cstdint>
#include <optional>

enum ItemColumn : int {
    ITEM_ID = 1,
    ITEM_TYPE = 2,
    ITEM_NAME = 3,
    ITEM_INGOT_PRICE = 4,  // the shop's price in ingots (0: not sold for ingots)
    ITEM_GOLD_PRICE = 6,   // the shop's price in gold (0: not sold for gold)
    ITEM_GRANT_AMOUNT = 7, // gold or ingots that using the item gives
    ITEM_GRANT_COUNT = 9,  // count of the granted item; a box's kind
    ITEM_FLAGS = 10,
    ITEM_DISPLAY = 11,     // a value the interface shows the item by
    ITEM_GRANT_ITEM = 13,  // the item that using this one gives
    // A membership card (ITEM_TYPE_MEMBERSHIP) grants a membership instead of an item: what
    // it gives is a member order, and how many is the days each card adds.
    ITEM_MEMBER_ORDER = ITEM_GRANT_ITEM,
    ITEM_MEMBER_DAYS = ITEM_GRANT_COUNT,
    ITEM_ICON = 14,
    ITEM_DESCRIPTION = 15,
    ITEM_COLUMNS = 15,
};

// Bits of ITEM_FLAGS.
enum : std::int32_t {
    ITEM_FLAG_SHOP_1 = 0x1,  // with 0x2: sold in the shop
    ITEM_FLAG_SHOP_2 = 0x2,
    ITEM_FLAG_BOUND = 0x4,   // bound to its owner: cannot be sold
};

// Item types of ITEM_TYPE that the lobby acts on.
enum : std::int32_t {
    ITEM_TYPE_MEMBERSHIP = 3,
    ITEM_TYPE_HORN = 5,
    ITEM_TYPE_BOX = 8,
    ITEM_TYPE_DROP_GOLD = 11,
    ITEM_TYPE_DROP_INGOTS = 12,
    ITEM_TYPE_GOLD_CARD = 13,
    ITEM_TYPE_INGOT_CARD = 14,
};

// One row of the item table, or none.
class CItemRow {
public:
    CItemRow() = default;
    explicit CItemRow(const DBCCell* row) : m_row(row) {}

    explicit operator bool() const { return m_row != nullptr; }
    std::int32_t Int(int column) const { return m_row[column - 1].nValue; }
    const char* Text(int column) const { return m_row[column - 1].pString; }

    std::int32_t Id() const { return Int(ITEM_ID); }
    std::int32_t Type() const { return Int(ITEM_TYPE); }
    const char* Name() const { return Text(ITEM_NAME); }
    bool IsBound() const { return (Int(ITEM_FLAGS) & ITEM_FLAG_BOUND) != 0; }

private:
    const DBCCell* m_row = nullptr;
};

CDBCFile& GetItemTable();
// The row of an item id, or none.
CItemRow GetItemInfo(std::uint32_t itemId);

// The item that an aura id stands for (column 2 of its "AuraDes.txt" row), or none.
std::optional<std::uint32_t> GetAuraItemId(std::uint32_t auraId);
