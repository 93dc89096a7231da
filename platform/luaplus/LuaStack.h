// The arguments of a registered function, read in place on the calling state's stack.
//
// The tests follow Lua 5.1's own coercions: a numeric string is an integer and a number
// is a string. Reading is forgiving: a missing or non-numeric value reads as 0, a value
// that is no text as "" (never null), so a script's mistake cannot crash the reader.
#pragma once

#include <cstddef>

#include "platform/luaplus/LuaState.h"

namespace LuaPlus {

class LuaStackObject {
public:
    LuaStackObject(LuaState* state, int index) : m_state(state), m_index(index) {}

    LuaState* GetState() const { return m_state; }
    int GetIndex() const { return m_index; }

    int GetType() const { return lua_type(L(), m_index); }
    bool IsNone() const { return lua_isnone(L(), m_index); }
    bool IsNil() const { return lua_isnil(L(), m_index); }
    bool IsNumber() const { return lua_isnumber(L(), m_index) != 0; }
    bool IsInteger() const { return IsNumber(); }
    bool IsString() const { return lua_isstring(L(), m_index) != 0; }
    bool IsBoolean() const { return lua_isboolean(L(), m_index); }
    bool IsTable() const { return lua_istable(L(), m_index); }
    bool IsFunction() const { return lua_isfunction(L(), m_index); }
    bool IsUserData() const { return lua_isuserdata(L(), m_index) != 0; }

    // Truncated toward zero and wrapped to 32 bits (4294967295 reads as -1, so a caller
    // that keeps it unsigned gets its value back); 0 when missing or not numeric.
    int GetInteger() const;
    double GetNumber() const { return lua_tonumber(L(), m_index); }
    float GetFloat() const { return static_cast<float>(GetNumber()); }
    // The text, valid during the call; "" when the value is neither string nor number.
    // Reading a number converts that stack slot to a string, as Lua does.
    const char* GetString() const;
    std::size_t GetStringLength() const;
    // Lua's truth: false for nil, false and a missing value, true otherwise.
    bool GetBoolean() const { return lua_toboolean(L(), m_index) != 0; }
    // The pointer of a box or light userdata, else null.
    void* GetUserData() const { return m_state->UnBoxPointer(m_index); }

    void Push() const { lua_pushvalue(L(), m_index); }

private:
    lua_State* L() const { return m_state->GetCState(); }

    LuaState* m_state;
    int m_index;
};

class LuaStack {
public:
    explicit LuaStack(LuaState* state) : m_state(state) {}

    // Argument `index`, counted from 1 (negative counts from the top).
    LuaStackObject operator[](int index) const { return LuaStackObject(m_state, index); }
    int Count() const { return m_state->GetTop(); }

private:
    LuaState* m_state;
};

}  // namespace LuaPlus
