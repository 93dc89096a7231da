// The script functions of the game list, the rooms and the matches (docs/lobby/gamelist.md lists
// them with their arguments and results). List functions answer with UI events
// (lobby/gamelist/GameListEvents.h); room functions act on the open room named by (kind id, server
// id) through the room host (lobby/IRoomHost.h). A function whose leading arguments have
// the wrong kinds, or whose game, room or user is not there, returns nothing and does
// nothing.
#pragma once

#include <cstdint>

#include "platform/win32/WinTypes.h"

namespace LuaPlus {
class LuaState;
}

class CGameListData;
// The list that the functions read: the program's own (GetGameListData) unless another is
// given here; null restores the program's.
void SetScriptGameList(CGameListData* list);

// Registers the 37 functions in the script state.
void RegisterGameListRoomsMatchesLuaApi(LuaPlus::LuaState* state);

// The message the main frame answers by reconnecting the open room (wParam kind id,
// lParam server id): WM_USER + 15, the frame's kMsgConnectRoom.
inline constexpr UINT WM_RECONNECT_GAME_ROOM = 1039;
