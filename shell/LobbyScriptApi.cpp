#include "shell/LobbyScriptApi.h"

#include "lobby/LobbyLuaApi.h"

void RegisterLobbyScriptApi(LuaPlus::LuaState* state)
{
    RegisterLobbyLuaApi(state);
}
