/*
 * Routes named UI events from program code to Lua handlers, kept in a registry table of handler
 * lists by event name, with the event's values passed as the globals arg1 to arg9.
 * AttachScriptState builds that table and the argument-name table and installs
 * RegisterEventHandler as a closure over the handlers table; DetachScriptState releases them.
 * onGameEvent dispatches at once. While LaterScripts keeps events, it also stores each event with
 * its values and its handler count, so GiveKeptEvents can later replay it only to the handlers
 * registered since. FireUiEvent and FireUiEventValues set the argument globals, fire, and reset
 * them to nil.
 */
#include "platform/skarn/UIGroupInterface.h"

#include "platform/skarn/LaterScripts.h"
#include "platform/skarn/Logger.h"

namespace Skarn {

namespace {

constexpr const char* kArgNames[] = {"arg1", "arg2", "arg3", "arg4", "arg5",
                                     "arg6", "arg7", "arg8", "arg9"};
// Must match the length of kArgNames, because every loop over the names is bounded by it.
constexpr int kMaxArgs = 9;
// Events kept for the scripts that wait are those of the program's start: a few.
constexpr int kMaxKeptEvents = 256;

}  // namespace

CUIGroupInterface& CUIGroupInterface::Instance()
{
    static CUIGroupInterface instance;
    return instance;
}

void CUIGroupInterface::AttachScriptState(LuaPlus::LuaState* state)
{
    // Releases the references of any earlier state first, so attaching twice leaves nothing behind
    // in the registry.
    DetachScriptState();
    if (state == nullptr) {
        return;
    }
    lua_State* L = state->GetCState();
    lua_createtable(L, kMaxArgs, 0);
    for (int i = 1; i <= kMaxArgs; ++i) {
        lua_pushstring(L, kArgNames[i - 1]);
        lua_rawseti(L, -2, i);
    }
    // luaL_ref pops the name table as it stores it.
    m_argNamesRef = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_newtable(L);
    // One copy goes into the registry for Dispatch and KeepEvent; the other stays on the stack as
    // the closure's up-value.
    lua_pushvalue(L, -1);
    m_handlersRef = luaL_ref(L, LUA_REGISTRYINDEX);
    // The registration function keeps the handler table as its up-value.
    lua_pushcclosure(L, &CUIGroupInterface::RegisterEventHandler, 1);
    lua_setfield(L, LUA_GLOBALSINDEX, "RegisterEventHandler");
    m_pScriptState = state;
}

void CUIGroupInterface::DetachScriptState()
{
    DropKeptEvents();
    if (m_pScriptState != nullptr) {
        luaL_unref(m_pScriptState->GetCState(), LUA_REGISTRYINDEX, m_handlersRef);
        luaL_unref(m_pScriptState->GetCState(), LUA_REGISTRYINDEX, m_argNamesRef);
    }
    m_pScriptState = nullptr;
    m_handlersRef = LUA_NOREF;
    m_argNamesRef = LUA_NOREF;
}

// RegisterEventHandler(name, handler): appends `handler` to the handlers of the event
// `name`; registering the same function twice for one name keeps one entry.
int CUIGroupInterface::RegisterEventHandler(lua_State* L)
{
    luaL_checkstring(L, 1);
    luaL_checktype(L, 2, LUA_TFUNCTION);
    // Trims extra arguments so the event's list always lands at index 3, which is what -1 refers
    // to below.
    lua_settop(L, 2);
    lua_pushvalue(L, 1);
    lua_rawget(L, lua_upvalueindex(1));
    // For the first handler of a name, a new list is created and stored under that name.
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushvalue(L, 1);
        lua_pushvalue(L, -2);
        lua_rawset(L, lua_upvalueindex(1));
    }
    const int count = static_cast<int>(lua_objlen(L, -1));
    for (int i = 1; i <= count; ++i) {
        lua_rawgeti(L, -1, i);
        // lua_rawequal compares function identity, so two distinct closures with the same code
        // count as different handlers.
        const bool same = lua_rawequal(L, -1, 2) != 0;
        lua_pop(L, 1);
        if (same) {
            return 0;
        }
    }
    lua_pushvalue(L, 2);
    lua_rawseti(L, -2, count + 1);
    return 0;
}

void CUIGroupInterface::onGameEvent(const std::string& name)
{
    if (m_pScriptState == nullptr) {
        return;
    }
    lua_State* L = m_pScriptState->GetCState();
    // While events are kept, this one is stored and still dispatched to the handlers present now.
    if (LaterScripts::KeepsEvents()) {
        KeepEvent(L, name);
    } else if (LaterScripts::Pending()) {
        // The scripts that wait run first; the events they fire must not change this one's
        // values.
        const int top = lua_gettop(L);
        // Saves arg1 to arg9 on the stack, leaving nine values with arg9 on top.
        for (int i = 0; i < kMaxArgs; ++i) {
            lua_pushstring(L, kArgNames[i]);
            lua_rawget(L, LUA_GLOBALSINDEX);
        }
        LaterScripts::BeforeOutsideCall();
        // Walks back from arg9: each name is slid under its saved value and the rawset pops both,
        // so the next saved value is again on top.
        for (int i = kMaxArgs - 1; i >= 0; --i) {
            lua_pushstring(L, kArgNames[i]);
            lua_insert(L, -2);
            lua_rawset(L, LUA_GLOBALSINDEX);
        }
        lua_settop(L, top);
    }
    Dispatch(L, name, 1);
}

void CUIGroupInterface::Dispatch(lua_State* L, const std::string& name, int first)
{
    const int top = lua_gettop(L);
    lua_pushlstring(L, name.data(), name.size());
    const int nameIndex = lua_gettop(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, m_handlersRef);
    lua_pushvalue(L, nameIndex);
    lua_rawget(L, -2);
    if (lua_istable(L, -1)) {
        const int list = lua_gettop(L);
        // Handlers added while the event runs wait for its next firing.
        const int count = static_cast<int>(lua_objlen(L, list));
        // When `first` is past count, as when no handler was added since a kept event, no handler
        // runs.
        for (int i = first; i <= count; ++i) {
            lua_rawgeti(L, list, i);
            if (!lua_isfunction(L, -1)) {
                lua_pop(L, 1);
                continue;
            }
            lua_pushvalue(L, nameIndex);
            // The event's name is the handler's only argument; its values are read from the
            // argument globals.
            if (lua_pcall(L, 1, 0, 0) != 0) {
                const char* message = lua_tostring(L, -1);
                Logger::Instance().LogFormat("UI event %s: handler %d failed: %s", name.c_str(), i,
                                             message != nullptr ? message : "(no message)");
                lua_pop(L, 1);
            }
        }
    }
    // Restores the stack, dropping the name, the handlers table and the list.
    lua_settop(L, top);
}

void CUIGroupInterface::KeepEvent(lua_State* L, const std::string& name)
{
    const int top = lua_gettop(L);
    if (m_keptRef == LUA_NOREF) {
        lua_newtable(L);
        m_keptRef = luaL_ref(L, LUA_REGISTRYINDEX);
    }
    lua_rawgeti(L, LUA_REGISTRYINDEX, m_keptRef);
    const int kept = lua_gettop(L);
    const int count = static_cast<int>(lua_objlen(L, kept));
    // At most 256 events are kept, and the overflow message is logged only once until
    // DropKeptEvents clears the flag.
    if (count >= kMaxKeptEvents) {
        if (!m_keptOverflowLogged)
            Logger::Instance().LogFormat("UI event %s: too many events wait for the interface's scripts; "
                                         "the later ones reach only the handlers there are", name.c_str());
        m_keptOverflowLogged = true;
        lua_settop(L, top);
        return;
    }
    lua_createtable(L, kMaxArgs, 2);
    const int entry = lua_gettop(L);
    for (int i = 0; i < kMaxArgs; ++i) {
        lua_pushstring(L, kArgNames[i]);
        lua_rawget(L, LUA_GLOBALSINDEX);
        lua_rawseti(L, entry, i + 1);
    }
    lua_pushlstring(L, name.data(), name.size());
    lua_setfield(L, entry, "name");
    lua_rawgeti(L, LUA_REGISTRYINDEX, m_handlersRef);
    lua_pushlstring(L, name.data(), name.size());
    lua_rawget(L, -2);
    // The handler count now is the cut-off for replay. Example: with 2 handlers now and 5 at
    // replay, only handlers 3 to 5 get the event.
    const int handlers = lua_istable(L, -1) ? static_cast<int>(lua_objlen(L, -1)) : 0;
    lua_pop(L, 2);
    lua_pushinteger(L, handlers);
    lua_setfield(L, entry, "handlers");
    lua_rawseti(L, kept, count + 1);
    lua_settop(L, top);
}

void CUIGroupInterface::GiveKeptEvents()
{
    if (m_pScriptState == nullptr || m_keptRef == LUA_NOREF) {
        return;
    }
    lua_State* L = m_pScriptState->GetCState();
    const int top = lua_gettop(L);
    // Off the registry first: events the handlers fire now are not kept.
    lua_rawgeti(L, LUA_REGISTRYINDEX, m_keptRef);
    luaL_unref(L, LUA_REGISTRYINDEX, m_keptRef);
    m_keptRef = LUA_NOREF;
    const int kept = lua_gettop(L);
    const int count = static_cast<int>(lua_objlen(L, kept));
    for (int k = 1; k <= count; ++k) {
        lua_rawgeti(L, kept, k);
        const int entry = lua_gettop(L);
        for (int i = 0; i < kMaxArgs; ++i) {
            lua_pushstring(L, kArgNames[i]);
            // Restores each argument as it was when kept; an argument that was nil sets the global
            // back to nil.
            lua_rawgeti(L, entry, i + 1);
            lua_rawset(L, LUA_GLOBALSINDEX);
        }
        lua_getfield(L, entry, "name");
        const std::string name = lua_tostring(L, -1) != nullptr ? lua_tostring(L, -1) : "";
        lua_getfield(L, entry, "handlers");
        const int handlers = static_cast<int>(lua_tointeger(L, -1));
        lua_settop(L, kept);
        Dispatch(L, name, handlers + 1);
        // All nine arguments are reset, because the entry does not record how many values the
        // event had.
        ResetLuaArg(L, kMaxArgs);
    }
    lua_settop(L, top);
}

void CUIGroupInterface::DropKeptEvents()
{
    // Releasing the reference needs the state; once detached, the reference number is just
    // forgotten.
    if (m_pScriptState != nullptr && m_keptRef != LUA_NOREF)
        luaL_unref(m_pScriptState->GetCState(), LUA_REGISTRYINDEX, m_keptRef);
    m_keptRef = LUA_NOREF;
    m_keptOverflowLogged = false;
}

void CUIGroupInterface::FireUiEventValues(const std::string& name, const UiEventValue* values, int count)
{
    // Example: 11 values log that the last 2 are dropped, and only 9 are set.
    if (count > kMaxArgs) {
        Logger::Instance().LogFormat("UI event %s: %d values, the last %d dropped", name.c_str(), count,
                                     count - kMaxArgs);
        count = kMaxArgs;
    }
    // No values, or no array, fires the event without arguments.
    if (count <= 0 || values == nullptr) {
        onGameEvent(name);
        return;
    }
    if (m_pScriptState == nullptr) {
        return;
    }
    // The state is fetched from the script system for each event rather than taken from
    // m_pScriptState.
    LuaPlus::LuaState* state = getScriptSys()->GetLuaState();
    if (state == nullptr) {
        return;
    }
    lua_State* L = state->GetCState();
    PushArgNames(L);
    const int names = lua_gettop(L);
    for (int i = 0; i < count; ++i) {
        lua_rawgeti(L, names, i + 1);
        // std::visit picks the _pushValueToLua overload for the alternative held, and that
        // overload pushes exactly one value for the rawset that follows.
        std::visit([this, L](auto value) { _pushValueToLua(L, value); }, values[i]);
        lua_rawset(L, LUA_GLOBALSINDEX);
    }
    lua_pop(L, 1);
    onGameEvent(name);
    // Only the arguments this call set are reset.
    ResetLuaArg(L, count);
}

void CUIGroupInterface::_pushValueToLua(lua_State* L, int value)
{
    // Only int goes through lua_pushinteger; the other integer kinds are pushed as Lua numbers.
    lua_pushinteger(L, value);
}

void CUIGroupInterface::_pushValueToLua(lua_State* L, unsigned int value)
{
    lua_pushnumber(L, static_cast<lua_Number>(value));
}

void CUIGroupInterface::_pushValueToLua(lua_State* L, unsigned long value)
{
    lua_pushnumber(L, static_cast<lua_Number>(value));
}

void CUIGroupInterface::_pushValueToLua(lua_State* L, long value)
{
    lua_pushnumber(L, static_cast<lua_Number>(value));
}

void CUIGroupInterface::_pushValueToLua(lua_State* L, float value)
{
    lua_pushnumber(L, static_cast<lua_Number>(value));
}

void CUIGroupInterface::_pushValueToLua(lua_State* L, bool value)
{
    lua_pushboolean(L, value ? 1 : 0);
}

void CUIGroupInterface::_pushValueToLua(lua_State* L, const char* value)
{
    lua_pushstring(L, value);
}

void CUIGroupInterface::ResetLuaArg(lua_State* L, int count)
{
    PushArgNames(L);
    const int names = lua_gettop(L);
    // A count beyond nine is clamped, and a count of zero or less resets nothing.
    for (int i = 1; i <= count && i <= kMaxArgs; ++i) {
        lua_rawgeti(L, names, i);
        lua_pushnil(L);
        lua_rawset(L, LUA_GLOBALSINDEX);
    }
    lua_pop(L, 1);
}

}  // namespace Skarn
