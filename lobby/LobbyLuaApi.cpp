/*
 * Puts every lobby script function group on one Lua state by calling each group's registration in
 * a fixed order; a null state gets nothing.
 */
#include "lobby/LobbyLuaApi.h"

#include "lobby/BankLuaApi.h"
#include "lobby/GameListLuaApi.h"
#include "lobby/GeneralLuaApi.h"
#include "lobby/ItemsShopTradeLuaApi.h"
#include "lobby/LogonAccountLuaApi.h"
#include "lobby/LuckyWheelLuaApi.h"
#include "lobby/SystemTasksGameHelpLuaApi.h"
#include "lobby/faces/UIShowCustomFace.h"
#include "lobby/UserListLuaApi.h"

void RegisterLobbyLuaApi(LuaPlus::LuaState* state)
{
    if (state == nullptr)
        return;
    // The general and user-list groups are tables handed to the shared RegisterLuaFunctions, while
    // the remaining groups register themselves on the state.
    RegisterLuaFunctions(state, GeneralLuaFunctions());
    RegisterLuaFunctions(state, UserListLuaFunctions());
    PublishUIShowCustomFace(state);
    RegisterLogOnAccountLuaApi(state);
    RegisterLuckyWheelLuaApi(state);
    RegisterItemsShopTradeLuaApi(state);
    RegisterSystemTasksGameHelpLuaApi(state);
    RegisterGameListRoomsMatchesLuaApi(state);
    RegisterBankLuaApi(state);
}
