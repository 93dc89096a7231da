// The GUI library's UI-event interface: named events run the script handlers registered
// for them, and the event's values travel as the globals "arg1" to "arg9".
//
// Scripts register a handler with RegisterEventHandler(name, handler) (docs/scripting.md).
// onGameEvent runs the handlers of a name synchronously, in registration order, each in
// protected mode: a handler that raises an error is logged and the next one still runs.
// FireUiEvent, which sets the argument globals around onGameEvent, is defined with the
// program's UI-event bridge (shell/UiEvent.h).
#pragma once

#include <string>

#include "platform/luaplus/LuaState.h"

namespace Skarn {

class CUIGroupInterface {
public:
    static CUIGroupInterface& Instance();

    // Runs the handlers registered for `name`; does nothing while the script side is down.
    void onGameEvent(const std::string& name);

    // Sets "arg1".."argN" from `args` (1 to 9 values of the kinds _pushValueToLua takes),
    // runs onGameEvent(name) and resets the arguments. Dropped silently while the script
    // side is down.
    template <typename... Args>
    void FireUiEvent(const std::string& name, const Args&... args);

    // The script manager brings the script side up and down with these.
    void AttachScriptState(LuaPlus::LuaState* state);
    void DetachScriptState();
    bool IsScriptSideUp() const { return m_pScriptState != nullptr; }

private:
    CUIGroupInterface() = default;

    // Each pushes exactly one value.
    void _pushValueToLua(lua_State* L, int value);
    void _pushValueToLua(lua_State* L, unsigned int value);
    void _pushValueToLua(lua_State* L, unsigned long value);
    void _pushValueToLua(lua_State* L, float value);
    void _pushValueToLua(lua_State* L, bool value);
    void _pushValueToLua(lua_State* L, const char* value);  // null pushes nil
    // Sets "arg1".."arg<count>" back to nil.
    void ResetLuaArg(lua_State* L, int count);
    // Pushes the table of the argument names: [i] = "arg<i>" for i = 1..9. Keeping the
    // names in a table spares hashing them on every event.
    void PushArgNames(lua_State* L) const { lua_rawgeti(L, LUA_REGISTRYINDEX, m_argNamesRef); }

    static int RegisterEventHandler(lua_State* L);

    // Null exactly while no script state exists.
    LuaPlus::LuaState* m_pScriptState = nullptr;
    // Registry reference of the table: event name -> list of handler functions.
    int m_handlersRef = LUA_NOREF;
    // Registry reference of the table of argument names.
    int m_argNamesRef = LUA_NOREF;
};

}  // namespace Skarn
