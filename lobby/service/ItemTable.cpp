/*
 * Looks up rows of the item and aura tables by id. Each table is built and loaded the first time
 * its function runs and is then reused. An id that does not fit the tables' signed 32-bit key
 * gives no row.
 */
#include "lobby/service/ItemTable.h"

#include "foundation/DataTables.h"

#include <limits>

CDBCFile& GetItemTable()
{
    static CDBCFile* table = [] {
        static CDBCFile instance(kGameItemsTable.tableId);
        LoadDataTable(instance, kGameItemsTable, GetDataTableFolder());
        return &instance;
    }();
    return *table;
}

CItemRow GetItemInfo(std::uint32_t itemId)
{
    if (itemId > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()))
        return CItemRow();
    return CItemRow(GetItemTable().FindByKey(static_cast<std::int32_t>(itemId)));
}

std::optional<std::uint32_t> GetAuraItemId(std::uint32_t auraId)
{
    static CDBCFile* table = [] {
        static CDBCFile instance(kAuraDesTable.tableId);
        LoadDataTable(instance, kAuraDesTable, GetDataTableFolder());
        return &instance;
    }();
    // Row[1] is read below, so a table narrower than two columns answers nothing. So does an id
    // above 2147483647, which the signed key cannot hold.
    if (auraId > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()) || table->GetColumnCount() < 2)
        return std::nullopt;
    const DBCCell* row = table->FindByKey(static_cast<std::int32_t>(auraId));
    if (row == nullptr)
        return std::nullopt;
    return static_cast<std::uint32_t>(row[1].nValue);
}
