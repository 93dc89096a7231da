// The items of the simulated lobby server: the lobby's own item table ("GameItems.txt",
// GBK, tab-separated: a line of column types, a line of titles, then one item per line),
// of which the server reads the columns it prices and grants by.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace SimServer {

struct CatalogItem {
    std::uint32_t id = 0;
    std::int32_t type = 0;
    std::string name;  // GBK
    std::int64_t ingotPrice = 0;  // column 4
    std::int64_t goldPrice = 0;   // column 6
    std::int64_t grantAmount = 0; // column 7: gold (type 13) or ingots (type 14) that using it gives
    std::int32_t grantCount = 0;  // column 9; a membership card's days
    std::int32_t flags = 0;       // column 10: 0x1 | 0x2 sold in the shop, 0x4 bound
    std::uint32_t grantItem = 0;  // column 13; a membership card's member order

    bool InShop() const { return (flags & 0x3) == 0x3; }
    bool IsBound() const { return (flags & 0x4) != 0; }
};

class CItemCatalog {
public:
    static constexpr std::int32_t kTypeMembership = 3;
    static constexpr std::int32_t kTypeHorn = 5;
    static constexpr std::int32_t kTypeBox = 8;
    static constexpr std::int32_t kTypeGoldCard = 13;
    static constexpr std::int32_t kTypeIngotCard = 14;
    static constexpr std::uint32_t kWheelTicket = 12005;

    // Loads the table; false with `error` when it cannot be read or has fewer than 15
    // columns. The catalog then keeps what it had.
    bool LoadFile(const std::string& path, std::string& error);
    bool LoadText(const std::string& gbkText, std::string& error);

    const CatalogItem* Find(std::uint32_t id) const;
    const std::map<std::uint32_t, CatalogItem>& Items() const { return m_items; }

private:
    std::map<std::uint32_t, CatalogItem> m_items;
};

}  // namespace SimServer
