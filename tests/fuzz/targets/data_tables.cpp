// A data table file, text or binary, as one of the shipped tables (the first byte picks
// which: its file name, where it is opened from and the columns its users read), loaded the
// way the program loads it and then read everywhere a user of the table could read.
#include <cstring>
#include <iterator>

#include "foundation/DataTables.h"
#include "foundation/Notice.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/FuzzTarget.h"

namespace {

constexpr const DataTableInfo* kTables[] = {
    &kGameItemsTable, &kSystemTaskTable, &kDropItemTable, &kLevelExpTable, &kGameHelpTable,
    &kSystemErrorMessageTable, &kGameKindHelpTable, &kAuraDesTable, &kGoldTitleTable,
};

void ReadEverything(const CDBCFile& table)
{
    const auto& types = table.GetColumnTypes();
    std::size_t sum = 0;
    for (std::int32_t r = 0; r < table.GetRecordCount(); ++r) {
        const DBCCell* record = table.GetField(r, 0);
        if (record == nullptr)
            std::abort();  // a record the table counts must be there
        for (std::int32_t c = 0; c < table.GetColumnCount(); ++c) {
            const DBCCell& cell = record[c];
            if (types[static_cast<std::size_t>(c)] == DBC_STRING)
                sum += std::strlen(cell.pString);
            else
                sum += static_cast<std::size_t>(cell.nValue) + static_cast<std::size_t>(cell.fValue != 0);
        }
        if (table.GetColumnCount() > 0) {
            table.FindByKey(record[0].nValue);
            table.FindRecord(table.GetColumnCount() - 1, record[table.GetColumnCount() - 1]);
        }
    }
    table.GetField(table.GetRecordCount(), 0);
    table.GetField(-1, table.GetColumnCount());
    (void)sum;
}

}  // namespace

TARNWICK_FUZZ_TARGET(data_tables)
{
    static const std::string folder = fuzz::ScratchFolder();
    static CFolderResourceOpener resources(folder);
    static const bool installed = [] {
        SetDataResourceOpener(&resources);
        SetNoticeHandler([](const std::string&, const std::string&) {});
        return true;
    }();
    (void)installed;

    fuzz::InputReader input(data, size);
    const DataTableInfo& info = *kTables[input.U8() % std::size(kTables)];
    fuzz::WriteFile(folder + "/" + info.fileName, input.Rest());
    CDBCFile table(info.tableId);
    LoadDataTable(table, info, folder);
    ReadEverything(table);
}
