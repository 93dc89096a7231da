/*
 * Provides the out-of-line parts of the dispatch machinery: copying an exception message into
 * fixed storage, raising it as a Lua error, the trampoline for LuaStateCFunction closures,
 * argument conversions and the look-up of the object of a member call.
 */
#include "platform/luaplus/LuaDispatch.h"

#include <cmath>

namespace LuaPlus::detail {

void CopyErrorText(ErrorText& error, const char* what)
{
    if (what == nullptr) {
        what = "";
    }
    // Longer messages are cut to 255 characters, so the text always ends in a terminator.
    std::size_t size = std::strlen(what);
    if (size >= sizeof error.text) {
        size = sizeof error.text - 1;
    }
    std::memcpy(error.text, what, size);
    error.text[size] = '\0';
}

void RaiseCaughtError(lua_State* L, const ErrorText& error)
{
    luaL_error(L, "C++ exception: %s", error.text);
    __builtin_unreachable();
}

int StateFunctionTrampoline(lua_State* L)
{
    const LuaStateCFunction function = UpvalueData<LuaStateCFunction>(L);
    LuaState view(L);
    LuaState* state = CallingState(L, view);
    ErrorText error;
    auto body = [function, state]() { return function(state); };
    const int results = RunCatching(body, error);
    // A negative result signals a caught exception; the Lua error is raised only after RunCatching
    // has returned.
    if (results < 0) {
        RaiseCaughtError(L, error);
    }
    return results;
}

std::int64_t ToInteger64(lua_State* L, int index)
{
    const double value = lua_tonumber(L, index);
    // 2^63 bounds the range that converts without undefined behaviour; NaN fails both.
    if (!(value > -9.2e18 && value < 9.2e18)) {
        return 0;
    }
    // Truncates toward zero: 3.9 gives 3 and -3.9 gives -3.
    return static_cast<std::int64_t>(value);
}

const char* ToText(lua_State* L, int index)
{
    const char* text = lua_tostring(L, index);
    return text != nullptr ? text : "";
}

void* SelfObject(lua_State* L, const std::type_info& type)
{
    LuaState view(L);
    // A table stands for its object through the "__object" field, read raw so that no metamethod
    // runs; the field is popped before returning.
    if (lua_istable(L, 1)) {
        lua_pushliteral(L, "__object");
        lua_rawget(L, 1);
        void* object = view.UnBoxPointer(-1, type);
        lua_pop(L, 1);
        return object;
    }
    return view.UnBoxPointer(1, type);
}

void RaiseNotAnObject(lua_State* L, const std::type_info& type)
{
    luaL_error(L, "argument 1 is not an object of class %s (call the method with ':')",
               type.name());
    __builtin_unreachable();
}

}  // namespace LuaPlus::detail
