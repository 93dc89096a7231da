// A reference to one Lua value that C++ code can keep: tables, functions, boxes.
//
// The value is anchored in the registry for as long as the object lives, so a LuaObject
// must not outlive its state (nor the call, when it was made from the state a registered
// function was given inside a coroutine). Table access is raw (no metamethods), so a script's
// metatable on a table cannot raise an error outside a protected call. Operations that
// need a table do nothing (or answer nil) on any other value.
#pragma once

#include <cstddef>

#include "platform/luaplus/LuaDispatch.h"
#include "platform/luaplus/LuaState.h"

namespace LuaPlus {

class LuaObject {
public:
    LuaObject() = default;
    // A reference to the value at `stackIndex` (pseudo-indices included); the stack is
    // left as it was.
    LuaObject(LuaState* state, int stackIndex);
    LuaObject(const LuaObject& other);
    LuaObject(LuaObject&& other) noexcept;
    LuaObject& operator=(const LuaObject& other);
    LuaObject& operator=(LuaObject&& other) noexcept;
    ~LuaObject();

    // Drops the reference; the object is then nil.
    void Reset();

    LuaState* GetState() const { return m_state; }
    // Pushes the value (nil for an empty object) on the state's stack.
    void Push() const;

    int Type() const;
    bool IsNil() const { return Type() == LUA_TNIL; }
    bool IsTable() const { return Type() == LUA_TTABLE; }
    bool IsFunction() const { return Type() == LUA_TFUNCTION; }
    bool IsUserData() const;
    bool IsString() const;
    bool IsNumber() const;
    bool IsInteger() const { return IsNumber(); }
    bool IsBoolean() const { return Type() == LUA_TBOOLEAN; }

    int GetInteger() const;
    double GetNumber() const;
    // The text, valid while this object holds the value ("" for anything else).
    const char* GetString() const;
    bool GetBoolean() const;
    // The pointer of a box or light userdata, else null.
    void* GetUserData() const;

    bool RawEqual(const LuaObject& other) const;

    // Table fields by string key.
    LuaObject GetByName(const char* key) const;
    LuaObject& SetObject(const char* key, const LuaObject& value);
    LuaObject& SetNil(const char* key);
    LuaObject& SetInteger(const char* key, int value);
    LuaObject& SetNumber(const char* key, double value);
    LuaObject& SetString(const char* key, const char* value);
    LuaObject& SetBoolean(const char* key, bool value);

    // Makes a new table with room for `narray`/`nhash` entries and stores it under `key`
    // in this table; returns it (not stored when this is not a table).
    LuaObject CreateTable(const char* key, int narray = 0, int nhash = 0);
    // Makes this object refer to a new empty table of `state`.
    LuaObject& AssignNewTable(LuaState* state, int narray = 0, int nhash = 0);

    LuaObject GetMetatable() const;
    // Sets the metatable of a table or userdata (a nil object clears it).
    LuaObject& SetMetatable(const LuaObject& metatable);

    // Stores a C closure under `key`: `data` (size bytes) is copied into its first
    // up-value; the `nupvalues` values on top of the stack follow it and are popped.
    LuaObject& RegisterHelper(const char* key, lua_CFunction function, int nupvalues,
                              const void* data, std::size_t size);

    // Registers a state function. An exception it throws becomes a Lua error.
    LuaObject& Register(const char* key, LuaStateCFunction function, int nupvalues = 0);
    // Registers a plain Lua C function as it is.
    LuaObject& Register(const char* key, lua_CFunction function, int nupvalues = 0);

    // Direct dispatch: the script's arguments are converted to the function's parameters
    // (numbers, booleans, texts), its result is pushed, an exception becomes a Lua error.
    template <class R, class... Args>
    LuaObject& RegisterDirect(const char* key, R (*function)(Args...))
    {
        return RegisterHelper(key, &detail::DirectFunctionDispatcher<R, Args...>, 0, &function,
                              sizeof function);
    }

    // Direct dispatch of a member function. With a null callee the object is script
    // argument 1 (a box made for Callee, or a table whose "__object" holds one); the
    // member's parameters are read from argument 2 on. Anything else in argument 1 raises
    // a Lua error and the member is not called.
    template <class Callee, class R, class... Args>
    LuaObject& RegisterObjectDirect(const char* key, Callee* callee, R (Callee::*member)(Args...),
                                    int nupvalues = 0)
    {
        using Member = R (Callee::*)(Args...);
        const detail::MemberCall<Callee, Member> call{callee, member};
        return RegisterHelper(key, &detail::DirectMemberDispatcher<Callee, Member, R, Args...>,
                              nupvalues, &call, sizeof call);
    }
    template <class Callee, class R, class... Args>
    LuaObject& RegisterObjectDirect(const char* key, Callee* callee,
                                    R (Callee::*member)(Args...) const, int nupvalues = 0)
    {
        using Member = R (Callee::*)(Args...) const;
        const detail::MemberCall<Callee, Member> call{callee, member};
        return RegisterHelper(key, &detail::DirectMemberDispatcher<Callee, Member, R, Args...>,
                              nupvalues, &call, sizeof call);
    }

private:
    lua_State* CState() const { return m_state->GetCState(); }
    // Pushes the value, reads it with `read(L, -1)` and pops it again; `empty` for an
    // object that refers to nothing.
    template <class T, class Read>
    T Peek(T empty, Read read) const;
    // Stores the value on top of the stack under `key` (raw) and pops it; only pops it
    // when this is not a table.
    void SetTop(const char* key);

    LuaState* m_state = nullptr;
    int m_ref = LUA_NOREF;
};

}  // namespace LuaPlus
