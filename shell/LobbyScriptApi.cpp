#include "shell/LobbyScriptApi.h"

#include "lobby/GameListLuaApi.h"
#include "platform/luaplus/LuaState.h"

void RegisterLobbyScriptApi(LuaPlus::LuaState* state)
{
    if (!state)
        return;
    RegisterGameListRoomsMatchesLuaApi(state);
}
