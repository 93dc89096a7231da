/*
 * Creates and destroys owned Lua states, runs chunks and keeps the last error message in the
 * registry, and boxes C++ pointers in full userdata. Create installs Allocate with the LuaState as
 * its user value, so CastState finds the owner of any lua_State by checking which allocator
 * function it uses. DoBuffer stores the error text, or nil on success, before restoring the stack,
 * and GetLastError reads it back. Each box carries a marker and an optional type_info, which ToBox
 * and the UnBoxPointer variants check before handing out the pointer.
 */
#include "platform/luaplus/LuaState.h"

#include <cstdlib>
#include <cstring>

#include "platform/luaplus/LuaObject.h"

namespace LuaPlus {

namespace {

// Registry key of the last error message of DoString/DoBuffer.
char g_lastErrorKey;

}  // namespace

// Lua's allocator contract: a new size of 0 frees the block, anything else reallocates it, and
// realloc of a null block allocates; a null result makes Lua report a memory error.
void* LuaState::Allocate(void*, void* block, std::size_t, std::size_t newSize)
{
    if (newSize == 0) {
        std::free(block);
        return nullptr;
    }
    return std::realloc(block, newSize);
}

LuaState* LuaState::Create(bool initStandardLibrary)
{
    auto* state = new LuaState();
    // The allocator's user value is the owning object: every coroutine of the state
    // shares it, which is how CastState finds the owner of any calling thread.
    state->m_state = lua_newstate(&LuaState::Allocate, state);
    if (state->m_state == nullptr) {
        delete state;
        return nullptr;
    }
    // Only Create sets m_owned, so Destroy closes only states made here and leaves a view's
    // lua_State open.
    state->m_owned = true;
    if (initStandardLibrary) {
        luaL_openlibs(state->m_state);
    }
    return state;
}

void LuaState::Destroy(LuaState* state)
{
    if (state == nullptr) {
        return;
    }
    if (state->m_owned && state->m_state != nullptr) {
        lua_close(state->m_state);
    }
    delete state;
}

LuaState* LuaState::CastState(lua_State* L)
{
    void* owner = nullptr;
    // The owner pointer is trusted only when the allocator function is Allocate, because a state
    // made elsewhere may carry a user value of any kind.
    if (L == nullptr || lua_getallocf(L, &owner) != &LuaState::Allocate) {
        return nullptr;
    }
    return static_cast<LuaState*>(owner);
}

int LuaState::DoString(const char* text)
{
    if (text == nullptr) {
        // A null text fails as a syntax error, without touching the stack or the stored message.
        return LUA_ERRSYNTAX;
    }
    return DoBuffer(text, std::strlen(text), text);
}

int LuaState::DoBuffer(const char* data, std::size_t size, const char* chunkName)
{
    lua_State* L = m_state;
    // The stack height is kept so it can be restored below, whether loading or running failed; on
    // failure the error object sits on top.
    const int top = lua_gettop(L);
    int status = luaL_loadbuffer(L, data, size, chunkName);
    if (status == 0) {
        status = lua_pcall(L, 0, 0, 0);
    }
    // After this key is pushed, an error object sits at -2; storing nil on success clears any
    // earlier message.
    lua_pushlightuserdata(L, &g_lastErrorKey);
    if (status == 0) {
        lua_pushnil(L);
    } else if (lua_isstring(L, -2)) {
        lua_pushvalue(L, -2);
    } else {
        lua_pushliteral(L, "(error object is not a text)");
    }
    // lua_rawset pops both key and value, so the error object is again on top until the settop
    // below removes it.
    lua_rawset(L, LUA_REGISTRYINDEX);
    lua_settop(L, top);
    return status;
}

const char* LuaState::GetLastError() const
{
    lua_pushlightuserdata(m_state, &g_lastErrorKey);
    lua_rawget(m_state, LUA_REGISTRYINDEX);
    // The text stays referenced by the registry, so it outlives the pop.
    const char* text = lua_tostring(m_state, -1);
    lua_pop(m_state, 1);
    return text != nullptr ? text : "";
}

LuaObject LuaState::GetGlobals()
{
    return LuaObject(this, LUA_GLOBALSINDEX);
}

LuaObject LuaState::GetGlobal(const char* name)
{
    return GetGlobals().GetByName(name);
}

LuaObject LuaState::BoxPointer(void* pointer, const std::type_info* type)
{
    // The block is exactly sizeof(PointerBox) bytes, which ToBox requires along with the marker.
    auto* box = static_cast<detail::PointerBox*>(lua_newuserdata(m_state, sizeof(detail::PointerBox)));
    box->marker = detail::PointerBox::kMarker;
    box->pointer = pointer;
    box->type = type;
    // The object is built from slot -1 before the pop, so the caller's stack height is unchanged.
    LuaObject object(this, -1);
    lua_pop(m_state, 1);
    return object;
}

void* LuaState::UnBoxPointer(int index) const
{
    // Light userdata is tested first because ToBox accepts only full userdata.
    if (lua_islightuserdata(m_state, index)) {
        return lua_touserdata(m_state, index);
    }
    detail::PointerBox* box = detail::ToBox(m_state, index);
    return box != nullptr ? box->pointer : nullptr;
}

void* LuaState::UnBoxPointer(int index, const std::type_info& type) const
{
    detail::PointerBox* box = detail::ToBox(m_state, index);
    // A box made without a type is refused here, whereas UnBoxPointerFor accepts it.
    if (box == nullptr || box->type == nullptr || *box->type != type) {
        return nullptr;
    }
    return box->pointer;
}

void* LuaState::UnBoxPointerFor(int index, const std::type_info& type) const
{
    if (lua_islightuserdata(m_state, index)) {
        return lua_touserdata(m_state, index);
    }
    detail::PointerBox* box = detail::ToBox(m_state, index);
    // For example, a box made with a null type is accepted for any type, while a box made for
    // class A and asked for B yields null.
    if (box == nullptr || (box->type != nullptr && *box->type != type)) {
        return nullptr;
    }
    return box->pointer;
}

namespace detail {

PointerBox* ToBox(lua_State* L, int index)
{
    // The size is checked before the marker is read, so a smaller foreign userdata is never read
    // past its end.
    if (lua_type(L, index) != LUA_TUSERDATA || lua_objlen(L, index) != sizeof(PointerBox)) {
        return nullptr;
    }
    auto* box = static_cast<PointerBox*>(lua_touserdata(L, index));
    return box->marker == PointerBox::kMarker ? box : nullptr;
}

}  // namespace detail

}  // namespace LuaPlus
