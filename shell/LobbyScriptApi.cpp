/*
 * Forwards the lobby's script-API registration to the Lua API registrar.
 */
#include "shell/LobbyScriptApi.h"

#include "lobby/scriptapi/LobbyLuaApi.h"

void RegisterLobbyScriptApi(LuaPlus::LuaState* state)
{
    RegisterLobbyLuaApi(state);
}
