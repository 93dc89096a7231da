// The GUI library's UI-event interface: named events run the script handlers registered
// for them, and the event's values travel as the globals "arg1" to "arg9".
//
// Scripts register a handler with RegisterEventHandler(name, handler) (docs/scripting.md).
// onGameEvent runs the handlers of a name synchronously, in registration order, each in
// protected mode: a handler that raises an error is logged and the next one still runs.
// Program code anywhere (lobby, rooms, shell) tells the scripts of news with:
//
//   Skarn::CUIGroupInterface::Instance().FireUiEvent(std::string("BANK_STATE"), 3, 0);
//
// Values (one to nine) reach the script handlers as the globals "arg1".."argN", reset to
// nil after the handlers ran. Kinds: int and enumerations, 16- and 8-bit unsigned values
// (zero-extended, so 65535 stays 65535), 32-bit unsigned values, unsigned long, signed
// 64-bit values (long; exact up to 2^53, as every Lua number), float, bool and character
// pointers (texts, GBK). An event without values is fired with
// onGameEvent(name) alone.
#pragma once

#include <string>
#include <variant>

#include "platform/luaplus/LuaState.h"
#include "platform/skarn/ScriptManager.h"

namespace Skarn {

// One value of an event whose values are chosen at run time (FireUiEventValues): the
// kinds FireUiEvent takes. A text is read during the call only.
using UiEventValue = std::variant<int, unsigned int, unsigned long, long, float, bool, const char*>;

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
    // The same for `count` values (0 to 9) held in an array: events built by code that
    // passes them on (the rooms' event sink). Values past the ninth are dropped and logged.
    void FireUiEventValues(const std::string& name, const UiEventValue* values, int count);

    // The events kept for the interface's scripts that wait (LaterScripts.h): handed to
    // the handlers registered since each was fired, then forgotten; or only forgotten.
    void GiveKeptEvents();
    void DropKeptEvents();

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
    void _pushValueToLua(lua_State* L, long value);
    void _pushValueToLua(lua_State* L, float value);
    void _pushValueToLua(lua_State* L, bool value);
    void _pushValueToLua(lua_State* L, const char* value);  // null pushes nil
    // Sets "arg1".."arg<count>" back to nil.
    void ResetLuaArg(lua_State* L, int count);
    // Pushes the table of the argument names: [i] = "arg<i>" for i = 1..9. Keeping the
    // names in a table spares hashing them on every event.
    void PushArgNames(lua_State* L) const { lua_rawgeti(L, LUA_REGISTRYINDEX, m_argNamesRef); }

    static int RegisterEventHandler(lua_State* L);

    // Runs the handlers of `name` from the `first`th on (1-based).
    void Dispatch(lua_State* L, const std::string& name, int first);
    // Keeps the event with its values ("arg1".."arg9" as they are) and how many handlers it
    // has now.
    void KeepEvent(lua_State* L, const std::string& name);

    // Null exactly while no script state exists.
    LuaPlus::LuaState* m_pScriptState = nullptr;
    // Registry reference of the table: event name -> list of handler functions.
    int m_handlersRef = LUA_NOREF;
    // Registry reference of the table of argument names.
    int m_argNamesRef = LUA_NOREF;
    // Registry reference of the list of kept events, LUA_NOREF when none are kept.
    int m_keptRef = LUA_NOREF;
    bool m_keptOverflowLogged = false;
};

}  // namespace Skarn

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
