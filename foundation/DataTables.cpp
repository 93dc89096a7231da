/*
 * Opens the shipped data tables as their DataTableInfo entries say, and keeps each shared table as
 * a function-local static that is built and loaded on its first call. LoadDataTable chooses the
 * disk or resource opener, retries by the bare name when fallback is set, then checks the column
 * count; a table that does not fit is emptied. Language tables load at most once: the first Load
 * with a non-zero language fixes it and tries the language file before the general one.
 */
#include "foundation/DataTables.h"

#include "foundation/Notice.h"

#include <utility>

namespace {

std::string& DataFolder()
{
    static std::string folder = ".";
    return folder;
}

std::string JoinPath(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    // For example, "data" and "GoldTitle.txt" give "data/GoldTitle.txt", "data/" adds no second
    // slash, and an empty folder gives the bare name.
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

}  // namespace

void SetDataTableFolder(const std::string& folder)
{
    DataFolder() = folder;
}

const std::string& GetDataTableFolder()
{
    return DataFolder();
}

bool LoadDataTable(CDBCFile& table, const DataTableInfo& info, const std::string& folder)
{
    const std::string path = JoinPath(folder, info.fileName);
    bool opened = false;
    if (info.source == DataTableSource::Disk) {
        opened = table.OpenFromFile(path, true);
        if (!opened && info.resourceFallback)
            opened = table.OpenFromResource(info.fileName, false);
    } else {
        // OpenFromResource keeps only the file-name part of the path, so the folder does not
        // change which resource is read.
        opened = table.OpenFromResource(path, false);
        if (!opened && info.resourceFallback)
            opened = table.OpenFromResource(info.fileName, false);
    }
    // A failed open returns here without a notice of its own; a columns value of 0 skips the
    // check.
    if (!opened || info.columns == 0)
        return opened;

    const std::int32_t columns = table.GetColumnCount();
    // GoldTitle (4, extras allowed) accepts 5 columns but not 3, while GameItems (15) needs
    // exactly 15.
    const bool fits = info.extraColumnsAllowed ? columns >= info.columns : columns == info.columns;
    if (!fits) {
        ShowNotice(path + "文件中的列与程序定义不相配！！", "错误提示");
        table.Clear();
        return false;
    }
    return true;
}

CLangDataTable::CLangDataTable(std::uint32_t tableId, std::string baseName)
    : m_Table(tableId), m_BaseName(std::move(baseName))
{
}

bool CLangDataTable::Load(std::uint32_t language)
{
    // The language is stored before opening, so a failed load also blocks later calls; a call with
    // language 0 leaves the table open to another call.
    if (m_nLanguage != 0)
        return false;
    m_nLanguage = language;
    // Language 2 of "SysMessageText" tries "SysMessageText_2.txt" first, then
    // "SysMessageText.txt".
    if (m_Table.OpenFromResource(m_BaseName + "_" + std::to_string(language) + ".txt", false))
        return true;
    return m_Table.OpenFromResource(m_BaseName + ".txt", false);
}

CLangDataTable& GetSysMessageTexts()
{
    static CLangDataTable table(1, "SysMessageText");
    return table;
}

const char* GetSysMessageText(std::int32_t id)
{
    CDBCFile& table = GetSysMessageTexts().Table();
    const DBCCell* row = table.FindByKey(id);
    // This table's columns are not checked when it loads, so the count and the type of the second
    // column are checked before row[1] is read.
    if (row == nullptr || table.GetColumnCount() < 2 || table.GetColumnTypes()[1] != DBC_STRING)
        return nullptr;
    return row[1].pString;
}

CLangDataTable& GetSillerChatMsgTexts()
{
    static CLangDataTable table(2, "SillerChatMsgText");
    return table;
}

CGoldTitleTable& GetGoldTitleTable()
{
    // The lambda runs once, on the first call; a failed load still yields the empty table, so
    // callers see zero records and never a null reference.
    static CGoldTitleTable* table = [] {
        static CGoldTitleTable instance;
        LoadDataTable(instance.Table(), kGoldTitleTable, GetDataTableFolder());
        return &instance;
    }();
    return *table;
}

CDBCFile& GetLevelExpTable()
{
    static CDBCFile* table = [] {
        static CDBCFile instance(kLevelExpTable.tableId);
        LoadDataTable(instance, kLevelExpTable, GetDataTableFolder());
        return &instance;
    }();
    return *table;
}

CDBCFile& GetSystemErrorMessageTable()
{
    static CDBCFile* table = [] {
        static CDBCFile instance(kSystemErrorMessageTable.tableId);
        LoadDataTable(instance, kSystemErrorMessageTable, GetDataTableFolder());
        return &instance;
    }();
    return *table;
}

CDBCFile& GetGameKindHelpTable()
{
    static CDBCFile* table = [] {
        static CDBCFile instance(kGameKindHelpTable.tableId);
        LoadDataTable(instance, kGameKindHelpTable, GetDataTableFolder());
        return &instance;
    }();
    return *table;
}
