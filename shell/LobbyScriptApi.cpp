#include "shell/LobbyScriptApi.h"

#include "lobby/GameListLuaApi.h"
#include "lobby/LogonAccountLuaApi.h"
#include "platform/luaplus/LuaState.h"

void RegisterLobbyScriptApi(LuaPlus::LuaState* state)
{
    if (!state)
        return;
    RegisterLogOnAccountLuaApi(state);
    RegisterGameListRoomsMatchesLuaApi(state);
}
