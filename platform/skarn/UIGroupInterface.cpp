#include "platform/skarn/UIGroupInterface.h"

#include "platform/skarn/Logger.h"

namespace Skarn {

namespace {

constexpr const char* kArgNames[] = {"arg1", "arg2", "arg3", "arg4", "arg5",
                                     "arg6", "arg7", "arg8", "arg9"};
constexpr int kMaxArgs = 9;

}  // namespace

CUIGroupInterface& CUIGroupInterface::Instance()
{
    static CUIGroupInterface instance;
    return instance;
}

void CUIGroupInterface::AttachScriptState(LuaPlus::LuaState* state)
{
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
    m_argNamesRef = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_newtable(L);
    lua_pushvalue(L, -1);
    m_handlersRef = luaL_ref(L, LUA_REGISTRYINDEX);
    // The registration function keeps the handler table as its up-value.
    lua_pushcclosure(L, &CUIGroupInterface::RegisterEventHandler, 1);
    lua_setfield(L, LUA_GLOBALSINDEX, "RegisterEventHandler");
    m_pScriptState = state;
}

void CUIGroupInterface::DetachScriptState()
{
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
    lua_settop(L, 2);
    lua_pushvalue(L, 1);
    lua_rawget(L, lua_upvalueindex(1));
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
        for (int i = 1; i <= count; ++i) {
            lua_rawgeti(L, list, i);
            if (!lua_isfunction(L, -1)) {
                lua_pop(L, 1);
                continue;
            }
            lua_pushvalue(L, nameIndex);
            if (lua_pcall(L, 1, 0, 0) != 0) {
                const char* message = lua_tostring(L, -1);
                Logger::Instance().LogFormat("UI event %s: handler %d failed: %s", name.c_str(), i,
                                             message != nullptr ? message : "(no message)");
                lua_pop(L, 1);
            }
        }
    }
    lua_settop(L, top);
}

void CUIGroupInterface::FireUiEventValues(const std::string& name, const UiEventValue* values, int count)
{
    if (count > kMaxArgs) {
        Logger::Instance().LogFormat("UI event %s: %d values, the last %d dropped", name.c_str(), count,
                                     count - kMaxArgs);
        count = kMaxArgs;
    }
    if (count <= 0 || values == nullptr) {
        onGameEvent(name);
        return;
    }
    if (m_pScriptState == nullptr) {
        return;
    }
    LuaPlus::LuaState* state = getScriptSys()->GetLuaState();
    if (state == nullptr) {
        return;
    }
    lua_State* L = state->GetCState();
    PushArgNames(L);
    const int names = lua_gettop(L);
    for (int i = 0; i < count; ++i) {
        lua_rawgeti(L, names, i + 1);
        std::visit([this, L](auto value) { _pushValueToLua(L, value); }, values[i]);
        lua_rawset(L, LUA_GLOBALSINDEX);
    }
    lua_pop(L, 1);
    onGameEvent(name);
    ResetLuaArg(L, count);
}

void CUIGroupInterface::_pushValueToLua(lua_State* L, int value)
{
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
    for (int i = 1; i <= count && i <= kMaxArgs; ++i) {
        lua_rawgeti(L, names, i);
        lua_pushnil(L);
        lua_rawset(L, LUA_GLOBALSINDEX);
    }
    lua_pop(L, 1);
}

}  // namespace Skarn
