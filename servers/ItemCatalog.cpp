/*
 * Reads the lobby's tab-separated item table into a map keyed by item id, from which Find returns
 * one entry or null. LoadText parses into a local map and assigns it to m_items only once the
 * whole text has been read. A failed load therefore leaves the earlier items in place.
 */
#include "servers/ItemCatalog.h"

#include "servers/DataFile.h"

#include <cstdlib>
#include <sstream>
#include <vector>

namespace SimServer {

bool CItemCatalog::LoadFile(const std::string& path, std::string& error)
{
    std::string text;
    return ReadDataFile(path, text, error) && LoadText(text, error);
}

bool CItemCatalog::LoadText(const std::string& gbkText, std::string& error)
{
    // Filled apart from m_items, so an error return leaves the catalog as it was.
    std::map<std::uint32_t, CatalogItem> items;
    std::istringstream lines(gbkText);
    std::string line;
    int number = 0;
    std::size_t columns = 0;
    while (std::getline(lines, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (number == 1) {
            // The first line, the column types, sets the width that every item line is padded or
            // cut to.
            columns = SplitTabs(line).size();
            if (columns < 15) {
                error = "the item table has " + std::to_string(columns) + " columns, not 15";
                return false;
            }
            continue;
        }
        if (number == 2 || line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> cells = SplitTabs(line);
        // A line whose first cell is empty is skipped.
        if (cells[0].empty())
            continue;
        // Short lines get empty cells, which atoll reads as 0, so every column up to the header's
        // width can be read.
        cells.resize(columns);
        // Columns are counted from 1: number64(4) reads cells[3].
        auto number64 = [&](int column) { return std::atoll(cells[static_cast<std::size_t>(column - 1)].c_str()); };
        CatalogItem item;
        item.id = static_cast<std::uint32_t>(number64(1));
        item.type = static_cast<std::int32_t>(number64(2));
        item.name = cells[2];
        item.ingotPrice = number64(4);
        item.goldPrice = number64(6);
        item.grantAmount = number64(7);
        item.grantCount = static_cast<std::int32_t>(number64(9));
        item.flags = static_cast<std::int32_t>(number64(10));
        item.grantItem = static_cast<std::uint32_t>(number64(13));
        // On a duplicate id, emplace keeps the first line and ignores the later one.
        items.emplace(item.id, item);
    }
    // Only a text with no lines at all fails here; a table with just its two heading lines loads
    // as an empty catalog.
    if (number == 0) {
        error = "the item table is empty";
        return false;
    }
    m_items = std::move(items);
    return true;
}

const CatalogItem* CItemCatalog::Find(std::uint32_t id) const
{
    const auto found = m_items.find(id);
    return found != m_items.end() ? &found->second : nullptr;
}

}  // namespace SimServer
