#include "shell/LobbyScriptApi.h"

#include "platform/luaplus/LuaState.h"

void RegisterLobbyScriptApi(LuaPlus::LuaState* state)
{
    if (!state)
        return;
    // No script-API family is built yet.
}
