// The lucky wheel's script functions: start and stop a spin, and show the user's pending
// wheel result. The lobby service does the work; its answers come back as UI events.
#pragma once

namespace LuaPlus {
class LuaState;
}

// Registers "StartRotatePlate", "StopRotatePlate" and "ShowMyZhuanPanRecord".
void RegisterLuckyWheelLuaApi(LuaPlus::LuaState* state);
