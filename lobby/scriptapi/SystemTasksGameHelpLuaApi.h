// The system tasks ("SystemTask.txt") and the game help ("GameHelp.txt") as the scripts
// read them: a listing sends one UI event per table row, a reader gives one row's texts.
#pragma once

#include "foundation/DBCFile.h"

#include <cstdint>

namespace LuaPlus {
class LuaState;
}

// Registers "UpdateSystemTask", "GetSystemTaskInfo", "UpdateGameHelp" and "GetHelpInfo".
void RegisterSystemTasksGameHelpLuaApi(LuaPlus::LuaState* state);

// The two tables, each loaded on first use and kept until exit. A table whose file does not
// match its column count (23 and 3) is left empty when it loads.
CDBCFile& GetSystemTaskTable();
CDBCFile& GetGameHelpTable();
// A row's first cell by id, or null.
const DBCCell* FindSystemTask(std::int32_t taskId);
const DBCCell* FindGameHelp(std::int32_t helpId);
