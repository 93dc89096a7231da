// The object layer's handle on one Lua 5.1 state.
//
// A state made by Create owns its lua_State and is destroyed with Destroy. A state can
// also be a plain view over a lua_State owned elsewhere (the calling thread of a
// registered function, a state made by hand). Lua is compiled as C here: nothing in this
// layer lets a C++ exception cross a Lua call, and every function registered through it
// turns an exception into a Lua error.
#pragma once

#include <cstddef>
#include <typeinfo>

#include "platform/luaplus/LuaHeaders.h"

namespace LuaPlus {

class LuaObject;

class LuaState {
public:
    // A new state with Lua's standard libraries opened when asked; null when Lua has no
    // memory for it.
    static LuaState* Create(bool initStandardLibrary = true);
    static void Destroy(LuaState* state);

    // The state that owns `L` (also when `L` is one of its coroutines), or null when `L`
    // was not made by Create.
    static LuaState* CastState(lua_State* L);

    // A view over a state owned elsewhere; destroying the view leaves the state alone.
    explicit LuaState(lua_State* L) : m_state(L) {}
    LuaState(const LuaState&) = delete;
    LuaState& operator=(const LuaState&) = delete;

    lua_State* GetCState() const { return m_state; }

    // Runs a chunk of script text; its results are dropped. Returns 0 on success, else
    // Lua's error code (LUA_ERRSYNTAX, LUA_ERRRUN, LUA_ERRMEM); the stack is left as it was.
    int DoString(const char* text);
    // The same for a buffer that need not end with a zero; `chunkName` names it in messages.
    int DoBuffer(const char* data, std::size_t size, const char* chunkName);
    // The message of the last failed DoString/DoBuffer of this state ("" when none).
    const char* GetLastError() const;

    LuaObject GetGlobals();
    LuaObject GetGlobal(const char* name);

    // Boxes a pointer into a full userdata (no metatable). A box made with a type keeps
    // it, so that a dispatcher can refuse a box of another class.
    LuaObject BoxPointer(void* pointer, const std::type_info* type = nullptr);
    // The pointer of the value at `index`: the pointer a box holds, the value of a light
    // userdata, else null.
    void* UnBoxPointer(int index) const;
    // The pointer of a box made with exactly `type` at `index`, else null.
    void* UnBoxPointer(int index, const std::type_info& type) const;
    // The pointer at `index` when it may be a `type`: a light userdata, a box made without
    // a type, or a box made with exactly `type`; null for a box of another type and for
    // every other value.
    void* UnBoxPointerFor(int index, const std::type_info& type) const;

    int GetTop() const { return lua_gettop(m_state); }
    void SetTop(int index) { lua_settop(m_state, index); }
    void Pop(int count = 1) { lua_pop(m_state, count); }

    void PushNil() { lua_pushnil(m_state); }
    void PushInteger(int value) { lua_pushinteger(m_state, value); }
    void PushNumber(double value) { lua_pushnumber(m_state, value); }
    // A null text is pushed as nil.
    void PushString(const char* text) { lua_pushstring(m_state, text); }
    void PushString(const char* text, std::size_t size) { lua_pushlstring(m_state, text, size); }
    void PushBoolean(bool value) { lua_pushboolean(m_state, value ? 1 : 0); }

private:
    LuaState() = default;
    static void* Allocate(void* owner, void* block, std::size_t oldSize, std::size_t newSize);

    lua_State* m_state = nullptr;
    bool m_owned = false;
};

// What a registered state function looks like: it reads its arguments from the state's
// stack, pushes its results and returns their number.
using LuaStateCFunction = int (*)(LuaState* state);

namespace detail {

// The layout of a boxed pointer. The marker tells our boxes from other full userdata.
struct PointerBox {
    static constexpr unsigned long long kMarker = 0x4C7561426F783031ULL;
    unsigned long long marker;
    void* pointer;
    const std::type_info* type;
};

// The box at `index`, or null when the value there is not one of ours.
PointerBox* ToBox(lua_State* L, int index);

}  // namespace detail

}  // namespace LuaPlus
