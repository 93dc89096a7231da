/*
 * LuaObject pairs a LuaState with one registry reference, m_ref, to a Lua value; a null m_state
 * means the object refers to nothing and reads as nil. Copies take a new reference, moves hand the
 * reference over, and Reset releases it. Reads push the value, convert the top of the stack and
 * pop it through Peek. Table writes push a value and let SetTop store it raw under a string key.
 * The Register operations build C closures whose first up-value is a userdata copy of the data
 * that the dispatchers read back.
 */
#include "platform/luaplus/LuaObject.h"

namespace LuaPlus {

LuaObject::LuaObject(LuaState* state, int stackIndex) : m_state(state)
{
    lua_State* L = CState();
    lua_pushvalue(L, stackIndex);
    // luaL_ref pops the copy pushed above, which leaves the stack as it was; a nil value gets
    // LUA_REFNIL.
    m_ref = luaL_ref(L, LUA_REGISTRYINDEX);
}

LuaObject::LuaObject(const LuaObject& other) : m_state(other.m_state)
{
    // A copy of an empty object stays empty, with m_ref left at LUA_NOREF.
    if (m_state != nullptr) {
        other.Push();
        m_ref = luaL_ref(CState(), LUA_REGISTRYINDEX);
    }
}

LuaObject::LuaObject(LuaObject&& other) noexcept : m_state(other.m_state), m_ref(other.m_ref)
{
    other.m_state = nullptr;
    other.m_ref = LUA_NOREF;
}

LuaObject& LuaObject::operator=(const LuaObject& other)
{
    if (this != &other) {
        // The new reference is taken before the move releases the old one.
        LuaObject copy(other);
        *this = std::move(copy);
    }
    return *this;
}

LuaObject& LuaObject::operator=(LuaObject&& other) noexcept
{
    if (this != &other) {
        Reset();
        m_state = other.m_state;
        m_ref = other.m_ref;
        other.m_state = nullptr;
        other.m_ref = LUA_NOREF;
    }
    return *this;
}

LuaObject::~LuaObject()
{
    Reset();
}

void LuaObject::Reset()
{
    if (m_state != nullptr) {
        luaL_unref(CState(), LUA_REGISTRYINDEX, m_ref);
    }
    m_state = nullptr;
    m_ref = LUA_NOREF;
}

void LuaObject::Push() const
{
    // LUA_REFNIL stands for nil, so it is pushed directly without a registry look-up.
    if (m_ref == LUA_NOREF || m_ref == LUA_REFNIL) {
        lua_pushnil(CState());
    } else {
        lua_rawgeti(CState(), LUA_REGISTRYINDEX, m_ref);
    }
}

template <class T, class Read>
T LuaObject::Peek(T empty, Read read) const
{
    if (m_state == nullptr) {
        return empty;
    }
    Push();
    const T value = read(CState(), -1);
    lua_pop(CState(), 1);
    return value;
}

int LuaObject::Type() const
{
    // An empty object reports LUA_TNIL.
    return Peek(LUA_TNIL, &lua_type);
}

bool LuaObject::IsUserData() const
{
    const int type = Type();
    return type == LUA_TUSERDATA || type == LUA_TLIGHTUSERDATA;
}

bool LuaObject::IsString() const
{
    const int type = Type();
    // Numbers count as strings here.
    return type == LUA_TSTRING || type == LUA_TNUMBER;
}

bool LuaObject::IsNumber() const
{
    return Peek(false, [](lua_State* L, int index) { return lua_isnumber(L, index) != 0; });
}

int LuaObject::GetInteger() const
{
    return Peek(0, [](lua_State* L, int index) {
        // The 64-bit value is narrowed to int, so 4294967295 reads as -1.
        return static_cast<int>(detail::ToInteger64(L, index));
    });
}

double LuaObject::GetNumber() const
{
    return Peek(0.0, &lua_tonumber);
}

const char* LuaObject::GetString() const
{
    // Only a string is read: converting a number in place would change a copy, and the
    // text must stay anchored by this object's reference.
    if (Type() != LUA_TSTRING) {
        return "";
    }
    // The pointer refers to the string held by the registry reference, so popping the stack copy
    // leaves it valid.
    return Peek<const char*>("", [](lua_State* L, int index) { return lua_tostring(L, index); });
}

bool LuaObject::GetBoolean() const
{
    return Peek(false, [](lua_State* L, int index) { return lua_toboolean(L, index) != 0; });
}

void* LuaObject::GetUserData() const
{
    return Peek<void*>(nullptr, [this](lua_State*, int index) { return m_state->UnBoxPointer(index); });
}

bool LuaObject::RawEqual(const LuaObject& other) const
{
    if (m_state == nullptr || other.m_state == nullptr) {
        // With either side empty, the two are equal only when both are nil.
        return IsNil() && other.IsNil();
    }
    Push();
    other.Push();
    // The comparison is raw, so no __eq metamethod runs.
    const bool equal = lua_rawequal(CState(), -1, -2) != 0;
    lua_pop(CState(), 2);
    return equal;
}

LuaObject LuaObject::GetByName(const char* key) const
{
    if (m_state == nullptr || key == nullptr) {
        return LuaObject();
    }
    lua_State* L = CState();
    Push();
    // A non-table pushes nil, so the result is a nil object; the two values popped are this value
    // and the field.
    if (lua_istable(L, -1)) {
        lua_pushstring(L, key);
        lua_rawget(L, -2);
    } else {
        lua_pushnil(L);
    }
    // The reference is taken before the pops.
    LuaObject value(m_state, -1);
    lua_pop(L, 2);
    return value;
}

void LuaObject::SetTop(const char* key)
{
    lua_State* L = CState();
    Push();
    // Stack: value, then this object; after the key is pushed, -3 is the value, and after that
    // copy, -3 is the table for lua_rawset, which pops the key and the copy. The final pop removes
    // the table and the original value, also when nothing was stored.
    if (key != nullptr && lua_istable(L, -1)) {
        lua_pushstring(L, key);
        lua_pushvalue(L, -3);
        lua_rawset(L, -3);
    }
    lua_pop(L, 2);
}

LuaObject& LuaObject::SetObject(const char* key, const LuaObject& value)
{
    // SetTop needs a state, so an empty object pushes nothing and returns.
    if (m_state != nullptr) {
        if (value.m_state != nullptr) {
            value.Push();
        } else {
            // An empty value stores nil, which removes the field.
            lua_pushnil(CState());
        }
        SetTop(key);
    }
    return *this;
}

LuaObject& LuaObject::SetNil(const char* key)
{
    if (m_state != nullptr) {
        lua_pushnil(CState());
        SetTop(key);
    }
    return *this;
}

LuaObject& LuaObject::SetInteger(const char* key, int value)
{
    if (m_state != nullptr) {
        lua_pushinteger(CState(), value);
        SetTop(key);
    }
    return *this;
}

LuaObject& LuaObject::SetNumber(const char* key, double value)
{
    if (m_state != nullptr) {
        lua_pushnumber(CState(), value);
        SetTop(key);
    }
    return *this;
}

LuaObject& LuaObject::SetString(const char* key, const char* value)
{
    if (m_state != nullptr) {
        lua_pushstring(CState(), value);
        SetTop(key);
    }
    return *this;
}

LuaObject& LuaObject::SetBoolean(const char* key, bool value)
{
    if (m_state != nullptr) {
        lua_pushboolean(CState(), value ? 1 : 0);
        SetTop(key);
    }
    return *this;
}

LuaObject LuaObject::CreateTable(const char* key, int narray, int nhash)
{
    if (m_state == nullptr) {
        return LuaObject();
    }
    lua_createtable(CState(), narray, nhash);
    // The reference is taken while the new table is on the stack; SetTop then stores it and pops
    // it, so the returned object keeps the table alive even when this is not a table.
    LuaObject table(m_state, -1);
    SetTop(key);
    return table;
}

LuaObject& LuaObject::AssignNewTable(LuaState* state, int narray, int nhash)
{
    lua_createtable(state->GetCState(), narray, nhash);
    *this = LuaObject(state, -1);
    lua_pop(state->GetCState(), 1);
    return *this;
}

LuaObject LuaObject::GetMetatable() const
{
    if (m_state == nullptr) {
        return LuaObject();
    }
    lua_State* L = CState();
    Push();
    // lua_getmetatable pushes nothing when there is no metatable, so nil is pushed to keep two
    // values to pop.
    if (lua_getmetatable(L, -1) == 0) {
        lua_pushnil(L);
    }
    LuaObject metatable(m_state, -1);
    lua_pop(L, 2);
    return metatable;
}

LuaObject& LuaObject::SetMetatable(const LuaObject& metatable)
{
    if (m_state == nullptr) {
        return *this;
    }
    lua_State* L = CState();
    Push();
    const int type = lua_type(L, -1);
    if (type == LUA_TTABLE || type == LUA_TUSERDATA) {
        // An empty object or a non-table metatable is replaced by nil, which clears the metatable.
        if (metatable.m_state != nullptr && metatable.IsTable()) {
            metatable.Push();
        } else {
            lua_pushnil(L);
        }
        lua_setmetatable(L, -2);
    }
    lua_pop(L, 1);
    return *this;
}

LuaObject& LuaObject::RegisterHelper(const char* key, lua_CFunction function, int nupvalues,
                                     const void* data, std::size_t size)
{
    if (m_state == nullptr) {
        return *this;
    }
    lua_State* L = CState();
    int count = nupvalues;
    if (data != nullptr) {
        // The data is copied into a new full userdata, and lua_insert moves it below the nupvalues
        // values already pushed so that it becomes up-value 1. Example: with nupvalues 2 the stack
        // becomes block, v1, v2, and the closure gets 3 up-values.
        void* block = lua_newuserdata(L, size);
        std::memcpy(block, data, size);
        lua_insert(L, -(nupvalues + 1));
        ++count;
    }
    lua_pushcclosure(L, function, count);
    SetTop(key);
    return *this;
}

LuaObject& LuaObject::Register(const char* key, LuaStateCFunction function, int nupvalues)
{
    // The function pointer travels as up-value data; the trampoline reads it back and calls it
    // with the calling state.
    return RegisterHelper(key, &detail::StateFunctionTrampoline, nupvalues, &function,
                          sizeof function);
}

LuaObject& LuaObject::Register(const char* key, lua_CFunction function, int nupvalues)
{
    // Without data, the closure gets exactly the caller's nupvalues.
    return RegisterHelper(key, function, nupvalues, nullptr, 0);
}

}  // namespace LuaPlus
