// The lobby's script API: every native function the GUI scripts call, registered in the
// GUI's script state by the 3D and GUI set-up, before the root UI is named.
#pragma once

namespace LuaPlus {
class LuaState;
}

// Registers the lobby's script functions and published objects in `state`. The lobby's
// script-API families add their registration here as they are built.
void RegisterLobbyScriptApi(LuaPlus::LuaState* state);
