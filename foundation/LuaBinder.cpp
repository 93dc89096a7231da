/*
 * Registers native functions under script names. Each function is staged in the global
 * "cpp_private" table, then a short assignment script moves it to its name and clears the staging
 * field. A per-state record in the Lua registry keeps every defined name, so a second definition
 * of a name is logged and refused before anything is registered. HasArgs checks the argument kinds
 * that those registered functions depend on.
 */
#include "foundation/LuaBinder.h"

#include "platform/skarn/Logger.h"

#include <string>

bool HasArgs(const LuaPlus::LuaStack& args, const char* kinds)
{
    // Arguments are 1-based on the Lua stack; a null or empty kinds string tests nothing and
    // passes.
    for (int index = 1; kinds != nullptr && *kinds != '\0'; ++kinds, ++index) {
        const LuaPlus::LuaStackObject arg = args[index];
        // Any letter other than '.', 'i', 's' or 'b' fails the test.
        const bool ok = *kinds == '.'   ? true
                        : *kinds == 'i' ? arg.IsInteger()
                        : *kinds == 's' ? arg.IsString()
                                        : *kinds == 'b' && arg.IsBoolean();
        if (!ok)
            return false;
    }
    return true;
}

namespace LuaBinding {

LuaPlus::LuaObject EnsureScratchTable(LuaPlus::LuaState* state)
{
    LuaPlus::LuaObject globals = state->GetGlobals();
    LuaPlus::LuaObject scratch = globals.GetByName("cpp_private");
    if (!scratch.IsTable()) {
        scratch = globals.CreateTable("cpp_private", 0, 0);
    }
    return scratch;
}

void MoveScratchToGlobal(LuaPlus::LuaState* state, const char* name, const char* field)
{
    std::string script(name);
    script.append("=cpp_private.").append(field).append(";cpp_private.").append(field).append("=nil;");
    state->DoString(script.c_str());
}

namespace {

// The registry key of a state's record: a table holding the names in order (array part)
// and each name as a key (hash part).
constexpr const char* kDefinedNamesKey = "Tarnwick.DefinedNames";

// Pushes the record, made when missing.
void PushDefinedNames(lua_State* L)
{
    lua_getfield(L, LUA_REGISTRYINDEX, kDefinedNamesKey);
    if (lua_istable(L, -1))
        return;
    lua_pop(L, 1);
    lua_newtable(L);
    // lua_setfield pops the copy, which leaves one reference to the record on the stack for the
    // caller.
    lua_pushvalue(L, -1);
    lua_setfield(L, LUA_REGISTRYINDEX, kDefinedNamesKey);
}

}  // namespace

bool RecordDefinedName(LuaPlus::LuaState* state, const char* name, const char* what)
{
    lua_State* L = state->GetCState();
    PushDefinedNames(L);
    lua_getfield(L, -1, name);
    const bool known = !lua_isnil(L, -1);
    lua_pop(L, 1);
    if (known) {
        // The record still sits on the stack under the looked-up value, so both must be popped
        // before returning to keep the stack balanced.
        lua_pop(L, 1);
        Skarn::Logger::Instance().LogFormat("Script API: %s \"%s\" is defined twice; the first definition stays", what,
                                            name);
        return false;
    }
    lua_pushboolean(L, 1);
    lua_setfield(L, -2, name);
    lua_pushstring(L, name);
    // The name is appended to the array part at length + 1: with two names recorded it goes to
    // index 3, which keeps definition order for DefinedNames.
    lua_rawseti(L, -2, static_cast<int>(lua_objlen(L, -2)) + 1);
    lua_pop(L, 1);
    return true;
}

std::vector<std::string> DefinedNames(LuaPlus::LuaState* state)
{
    std::vector<std::string> names;
    lua_State* L = state->GetCState();
    PushDefinedNames(L);
    const int count = static_cast<int>(lua_objlen(L, -1));
    for (int i = 1; i <= count; ++i) {
        lua_rawgeti(L, -1, i);
        names.emplace_back(lua_tostring(L, -1));
        lua_pop(L, 1);
    }
    // Pops the record that PushDefinedNames left, after each element was popped in the loop.
    lua_pop(L, 1);
    return names;
}

}  // namespace LuaBinding

CLuaBinder::CLuaBinder(LuaPlus::LuaState* state) : m_state(state)
{
    if (m_state != nullptr) {
        // A null state leaves m_scratch unset, so IsValid is false and Def does nothing.
        m_scratch = LuaBinding::EnsureScratchTable(m_state);
    }
}

CLuaBinder::~CLuaBinder() = default;

bool CLuaBinder::IsValid(bool flag) const
{
    return flag && m_state != nullptr && m_scratch.IsTable();
}

CLuaBinder& CLuaBinder::Def(const char* name, LuaPlus::LuaStateCFunction function, int nupvalues)
{
    // The name is recorded before the function is staged, so a repeated name leaves the first
    // function in place and never touches the scratch field.
    if (IsValid(name != nullptr && function != nullptr) &&
        LuaBinding::RecordDefinedName(m_state, name, "the script function")) {
        m_scratch.Register("temp_function_", function, nupvalues);
        MoveToGlobal(name);
    }
    return *this;
}

void CLuaBinder::MoveToGlobal(const char* name)
{
    LuaBinding::MoveScratchToGlobal(m_state, name, "temp_function_");
}
