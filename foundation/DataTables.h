// The data tables that ship beside the program, each with its file, table id, the place
// it is opened from and the column count that its users read by.
#pragma once

#include "foundation/DBCFile.h"

#include <cstdint>
#include <string>

enum class DataTableSource {
    Disk,      // a file in the data folder; a failure is shown to the user
    Resource,  // the GUI resource group
};

struct DataTableInfo {
    const char* fileName;
    std::uint32_t tableId;
    DataTableSource source;
    // A disk table that fails is tried again by its bare name through the resource group.
    bool resourceFallback;
    // The columns that the table's users read (0: not checked).
    std::int32_t columns;
    // Whether more columns than `columns` are acceptable.
    bool extraColumnsAllowed;
};

inline constexpr DataTableInfo kGameItemsTable{"GameItems.txt", 3, DataTableSource::Disk, false, 15, false};
inline constexpr DataTableInfo kSystemTaskTable{"SystemTask.txt", 4, DataTableSource::Resource, false, 23, false};
inline constexpr DataTableInfo kDropItemTable{"DropItemTable.txt", 5, DataTableSource::Resource, false, 13, false};
inline constexpr DataTableInfo kLevelExpTable{"LevelExp.txt", 6, DataTableSource::Resource, false, 3, false};
inline constexpr DataTableInfo kGameHelpTable{"GameHelp.txt", 7, DataTableSource::Disk, false, 3, false};
inline constexpr DataTableInfo kSystemErrorMessageTable{"SystemErrorMessage.txt", 8, DataTableSource::Resource, false, 0, false};
inline constexpr DataTableInfo kGameKindHelpTable{"GameKindHelpText.txt", 9, DataTableSource::Disk, true, 0, false};
inline constexpr DataTableInfo kAuraDesTable{"AuraDes.txt", 10, DataTableSource::Resource, true, 0, false};
// The rooms read a threshold, a title and two face image names from every record.
inline constexpr DataTableInfo kGoldTitleTable{"GoldTitle.txt", 11, DataTableSource::Disk, false, 4, true};

// The folder that holds the data tables (the program folder, program text); "." until set.
void SetDataTableFolder(const std::string& folder);
const std::string& GetDataTableFolder();

// Opens `table` as `info` says from `folder`. A table whose columns do not match is shown
// to the user and left empty, so no caller reads past the end of a record.
bool LoadDataTable(CDBCFile& table, const DataTableInfo& info, const std::string& folder);

// A table in one file per language ("Name_%d.txt") with a file for any language
// ("Name.txt"), both from the GUI resource group.
class CLangDataTable {
public:
    // `baseName` "Name" gives the files "Name_%d.txt" and "Name.txt".
    CLangDataTable(std::uint32_t tableId, std::string baseName);

    // Loads the table of `language` once: later calls change nothing.
    bool Load(std::uint32_t language);

    std::uint32_t GetLanguage() const { return m_nLanguage; }
    CDBCFile& Table() { return m_Table; }

private:
    std::uint32_t m_nLanguage = 0;
    CDBCFile m_Table;
    std::string m_BaseName;
};

// The system message texts ("SysMessageText_%d.txt", table 1) and the chat message texts
// ("SillerChatMsgText_%d.txt", table 2).
CLangDataTable& GetSysMessageTexts();
CLangDataTable& GetSillerChatMsgTexts();

// The system message text of an id (column 2 of its row), or null when the table has no
// such row or no text column.
const char* GetSysMessageText(std::int32_t id);

// The gold-title table (threshold, title, two face image names), loaded on first use from
// the data folder.
class CGoldTitleTable {
public:
    std::int32_t GetRecordCount() const { return m_Table.GetRecordCount(); }
    // Record n's first cell, or null.
    const DBCCell* GetRecord(std::int32_t n) const { return m_Table.GetField(n, 0); }
    CDBCFile& Table() { return m_Table; }

private:
    CDBCFile m_Table{kGoldTitleTable.tableId};
};

CGoldTitleTable& GetGoldTitleTable();

// The level table (level, experience of the level, ...), loaded on first use from the GUI
// resource group.
CDBCFile& GetLevelExpTable();

// The system error texts (error id, text) and the games' short help texts (kind id, two
// texts), each loaded on first use. Their column counts are not checked when they load:
// readers look at GetColumnCount before reading a column.
CDBCFile& GetSystemErrorMessageTable();
CDBCFile& GetGameKindHelpTable();
