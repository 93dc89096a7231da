/*
 * Gives the scripts read access to two data tables, system tasks and game help. Each table loads
 * from the data folder on first use and is kept. A listing fires one UI event per row, and a
 * reader finds a row by its id and pushes chosen cells. The Checked rows make sure the id is an
 * integer before a reader runs.
 */
#include "lobby/scriptapi/SystemTasksGameHelpLuaApi.h"

#include "foundation/DataTables.h"
#include "lobby/scriptapi/LuaApiSupport.h"
#include "platform/skarn/UIGroupInterface.h"

using LuaPlus::LuaStack;
using LuaPlus::LuaState;

namespace {

// Columns, counted from 1.
enum : int {
    // Columns are numbered from 1, so a row's cell array is indexed with the column minus one.
    TASK_ID = 1,
    TASK_NAME = 2,
    TASK_DESCRIPTION = 10,
    HELP_ID = 1,
    HELP_TITLE = 2,
    HELP_TEXT = 3,
};

CDBCFile& LoadedTable(CDBCFile& table, const DataTableInfo& info)
{
    // Returns the same table, so the static reference in each getter is bound only once the load
    // has run.
    LoadDataTable(table, info, GetDataTableFolder());
    return table;
}

// Fires `event` with (column 2, column 1) for every row, in row order.
void ListRows(const CDBCFile& table, const char* event)
{
    // A row whose first cell is null fires no event.
    for (std::int32_t row = 0; row < table.GetRecordCount(); ++row) {
        const DBCCell* record = table.GetField(row, 0);
        if (record != nullptr)
            Skarn::CUIGroupInterface::Instance().FireUiEvent(event, record[1].pString, record[0].nValue);
    }
}

int UpdateSystemTask(LuaState* /*state*/)
{
    ListRows(GetSystemTaskTable(), "ADD_SYSTEM_TASK");
    return 0;
}

int GetSystemTaskInfo(LuaState* state)
{
    const DBCCell* task = FindSystemTask(LuaStack(state)[1].GetInteger());
    if (task == nullptr)
        return 0;
    state->PushString(task[TASK_DESCRIPTION - 1].pString);
    // Five integer cells follow the description, from columns 16, 17, 18, 20 and 22, so the script
    // gets six values.
    for (int column : {16, 17, 18, 20, 22})
        state->PushInteger(task[column - 1].nValue);
    return 6;
}

int UpdateGameHelp(LuaState* /*state*/)
{
    ListRows(GetGameHelpTable(), "ADD_GAME_HELP_ITEM");
    return 0;
}

int GetHelpInfo(LuaState* state)
{
    const DBCCell* help = FindGameHelp(LuaStack(state)[1].GetInteger());
    if (help == nullptr)
        return 0;
    // Pushed as text, title, then id: the reverse of the column order.
    state->PushString(help[HELP_TEXT - 1].pString);
    state->PushString(help[HELP_TITLE - 1].pString);
    state->PushInteger(help[HELP_ID - 1].nValue);
    return 3;
}

constexpr LuaFunctionRow kSystemTasksGameHelpFunctions[] = {
    {"UpdateSystemTask", UpdateSystemTask},
    {"GetSystemTaskInfo", Checked<"i", GetSystemTaskInfo>},
    {"UpdateGameHelp", UpdateGameHelp},
    {"GetHelpInfo", Checked<"i", GetHelpInfo>},
};

}  // namespace

CDBCFile& GetSystemTaskTable()
{
    static CDBCFile table(kSystemTaskTable.tableId);
    // The first static builds the table. This one runs the load once, under the language's
    // one-time initialisation of function-local statics.
    static CDBCFile& loaded = LoadedTable(table, kSystemTaskTable);
    return loaded;
}

CDBCFile& GetGameHelpTable()
{
    static CDBCFile table(kGameHelpTable.tableId);
    static CDBCFile& loaded = LoadedTable(table, kGameHelpTable);
    return loaded;
}

const DBCCell* FindSystemTask(std::int32_t taskId)
{
    return GetSystemTaskTable().FindByKey(taskId);
}

const DBCCell* FindGameHelp(std::int32_t helpId)
{
    return GetGameHelpTable().FindByKey(helpId);
}

void RegisterSystemTasksGameHelpLuaApi(LuaState* state)
{
    RegisterLuaFunctions(state, kSystemTasksGameHelpFunctions);
}
