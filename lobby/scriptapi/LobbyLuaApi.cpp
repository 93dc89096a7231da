/*
 * Builds the lobby's whole script API in one call: each family registers its functions in the
 * given state in a fixed order, and the object UIShowCustomFace is published between the list
 * families and the log-on family.
 */
#include "lobby/scriptapi/LobbyLuaApi.h"

#include "lobby/scriptapi/BankLuaApi.h"
#include "lobby/scriptapi/GameListLuaApi.h"
#include "lobby/scriptapi/GeneralLuaApi.h"
#include "lobby/scriptapi/ItemsShopTradeLuaApi.h"
#include "lobby/scriptapi/LogonAccountLuaApi.h"
#include "lobby/scriptapi/LuckyWheelLuaApi.h"
#include "lobby/scriptapi/SystemTasksGameHelpLuaApi.h"
#include "lobby/faces/UIShowCustomFace.h"
#include "lobby/scriptapi/UserListLuaApi.h"

void RegisterLobbyLuaApi(LuaPlus::LuaState* state)
{
    if (state == nullptr)
        return;
    // The general and user-list families come as row lists; the other families register through
    // their own functions.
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
