// The lobby's script API: every function the GUI's scripts call and the one object they
// are given, registered in the GUI's script state while the GUI is set up, before the
// root UI is named. docs/lobby/scriptapi.md lists the functions of each family.
#pragma once

namespace LuaPlus {
class LuaState;
}

// Registers, in this order: the general functions and those of the user list, pictures,
// colours and skins; the object "UIShowCustomFace"; then the families of log-on and
// accounts, the lucky wheel, items, shop and trade, system tasks and game help, the game
// list, rooms and matches, and the bank. Nothing happens for a null state.
void RegisterLobbyLuaApi(LuaPlus::LuaState* state);
