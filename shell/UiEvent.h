// The UI-event bridge: how program code tells the scripts that something happened.
//
//   Skarn::CUIGroupInterface::Instance().FireUiEvent(std::string("BANK_STATE"), 3, 0);
//
// Values (one to nine) reach the script handlers as the globals "arg1".."argN", reset to
// nil after the handlers ran. Kinds: int and enumerations, 16- and 8-bit unsigned values
// (zero-extended, so 65535 stays 65535), 32-bit unsigned values, unsigned long, float,
// bool and character pointers (texts, GBK). An event without values is fired with
// onGameEvent(name) alone.
#pragma once

#include <string>

#include "platform/skarn/ScriptManager.h"
#include "platform/skarn/UIGroupInterface.h"

namespace Skarn {

template <typename... Args>
void CUIGroupInterface::FireUiEvent(const std::string& name, const Args&... args)
{
    static_assert(sizeof...(Args) >= 1 && sizeof...(Args) <= 9,
                  "an event carries one to nine values; use onGameEvent for none");
    if (m_pScriptState == nullptr) {
        return;
    }
    // Fetched afresh for every event: the script state is never cached here.
    LuaPlus::LuaState* state = getScriptSys()->GetLuaState();
    if (state == nullptr) {
        return;
    }
    lua_State* L = state->GetCState();
    PushArgNames(L);
    const int names = lua_gettop(L);
    int index = 0;
    // Raw sets: a metatable that a script put on the globals cannot raise an error here,
    // outside any protected call.
    ((lua_rawgeti(L, names, ++index), _pushValueToLua(L, args), lua_rawset(L, LUA_GLOBALSINDEX)), ...);
    lua_pop(L, 1);
    onGameEvent(name);
    ResetLuaArg(L, static_cast<int>(sizeof...(Args)));
}

}  // namespace Skarn
