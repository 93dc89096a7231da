// The shop, bag, trade-market and item-drop functions of the scripts: readers of the item
// table ("GameItems.txt", lobby/service/ItemTable.h) and requests to the lobby service, whose
// answers reach the scripts as UI events.
#pragma once

#include <string>

namespace LuaPlus {
class LuaState;
}

// Registers the sixteen functions.
void RegisterItemsShopTradeLuaApi(LuaPlus::LuaState* state);

// The colour text of an item quality, as the interface's script function
// "Lua_GetQulityColorStr" gives it (at most 255 bytes); "" when the script gives none.
std::string GetQualitColorString(int quality);
