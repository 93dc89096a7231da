// The machinery behind registered functions: the guard that turns a C++ exception into a
// Lua error, the conversions of direct dispatch, and the checked look-up of the object
// of a member call. Used through LuaObject's Register* operations.
#pragma once

#include <cstdint>
#include <cstring>
#include <exception>
#include <string>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <utility>

#include "platform/luaplus/LuaState.h"

namespace LuaPlus::detail {

// Room for the message of a caught exception. Kept trivially destructible on purpose:
// lua_error longjmps over the frame that holds it.
struct ErrorText {
    char text[256];
};

void CopyErrorText(ErrorText& error, const char* what);

// Runs `body` and returns its result; a C++ exception is caught, its message copied to
// `error`, and -1 returned. Every C++ object of `body` is gone when this returns.
template <class Body>
int RunCatching(Body& body, ErrorText& error) noexcept
{
    try {
        return body();
    } catch (const std::exception& e) {
        CopyErrorText(error, e.what());
    } catch (...) {
        CopyErrorText(error, "unknown C++ exception");
    }
    return -1;
}

// Raises the Lua error for a caught exception. Called only from frames that hold no C++
// object with a destructor.
[[noreturn]] void RaiseCaughtError(lua_State* L, const ErrorText& error);

// The state a registered function is given: the owning state when `L` is its main
// thread, else `view` (a coroutine, or a state made outside this layer).
inline LuaState* CallingState(lua_State* L, LuaState& view)
{
    LuaState* owner = LuaState::CastState(L);
    return owner != nullptr && owner->GetCState() == L ? owner : &view;
}

// Reads the data stored in a closure's first up-value.
template <class T>
T UpvalueData(lua_State* L)
{
    T value;
    std::memcpy(static_cast<void*>(&value), lua_touserdata(L, lua_upvalueindex(1)), sizeof value);
    return value;
}

int StateFunctionTrampoline(lua_State* L);

// A script number as an integer: truncated toward zero and wrapped to the width of the
// target, so 4294967295 read as a 32-bit value comes back as 0xFFFFFFFF. Missing,
// non-numeric, infinite or out-of-range values read as 0.
std::int64_t ToInteger64(lua_State* L, int index);
// A script text ("" when the value is neither a string nor a number).
const char* ToText(lua_State* L, int index);

template <class T>
T ReadArgument(lua_State* L, int index)
{
    using V = std::decay_t<T>;
    if constexpr (std::is_same_v<V, bool>) {
        return lua_toboolean(L, index) != 0;
    } else if constexpr (std::is_integral_v<V> || std::is_enum_v<V>) {
        return static_cast<V>(ToInteger64(L, index));
    } else if constexpr (std::is_floating_point_v<V>) {
        return static_cast<V>(lua_tonumber(L, index));
    } else if constexpr (std::is_same_v<V, const char*>) {
        return ToText(L, index);
    } else if constexpr (std::is_same_v<V, std::string>) {
        std::size_t size = 0;
        const char* text = lua_tolstring(L, index, &size);
        return text != nullptr ? std::string(text, size) : std::string();
    } else {
        static_assert(sizeof(V) == 0, "no script conversion for this parameter type");
    }
}

template <class R>
int PushResult(lua_State* L, const R& value)
{
    using V = std::decay_t<R>;
    if constexpr (std::is_same_v<V, bool>) {
        lua_pushboolean(L, value ? 1 : 0);
    } else if constexpr (std::is_integral_v<V> || std::is_enum_v<V> || std::is_floating_point_v<V>) {
        lua_pushnumber(L, static_cast<lua_Number>(value));
    } else if constexpr (std::is_same_v<V, const char*> || std::is_same_v<V, char*>) {
        lua_pushstring(L, value);
    } else if constexpr (std::is_same_v<V, std::string>) {
        lua_pushlstring(L, value.data(), value.size());
    } else {
        static_assert(sizeof(V) == 0, "no script conversion for this result type");
    }
    return 1;
}

// Calls `function` with the script arguments from `first` on, pushes its result.
template <class... Args, class Function, std::size_t... I>
int CallDirect(lua_State* L, int first, const Function& function, std::index_sequence<I...>)
{
    using R = std::invoke_result_t<const Function&, Args...>;
    // Arguments are read left to right before the call.
    std::tuple<std::decay_t<Args>...> values{ReadArgument<Args>(L, first + static_cast<int>(I))...};
    if constexpr (std::is_void_v<R>) {
        function(std::get<I>(values)...);
        return 0;
    } else {
        return PushResult(L, function(std::get<I>(values)...));
    }
}

template <class R, class... Args>
int DirectFunctionDispatcher(lua_State* L)
{
    using Function = R (*)(Args...);
    const Function function = UpvalueData<Function>(L);
    ErrorText error;
    auto body = [L, function]() {
        return CallDirect<Args...>(L, 1, function, std::index_sequence_for<Args...>{});
    };
    const int results = RunCatching(body, error);
    if (results < 0) {
        RaiseCaughtError(L, error);
    }
    return results;
}

// The object of a member call: argument 1 must be a box made for `Callee` (or a table
// whose "__object" field holds one). Anything else, such as a call written with '.'
// instead of ':' or an object of another class, gets null.
void* SelfObject(lua_State* L, const std::type_info& type);
[[noreturn]] void RaiseNotAnObject(lua_State* L, const std::type_info& type);

template <class Callee, class Member>
struct MemberCall {
    Callee* callee;  // null: the object comes from argument 1
    Member member;
};

template <class Callee, class Member, class R, class... Args>
int DirectMemberDispatcher(lua_State* L)
{
    const auto call = UpvalueData<MemberCall<Callee, Member>>(L);
    Callee* object = call.callee;
    if (object == nullptr) {
        object = static_cast<Callee*>(SelfObject(L, typeid(Callee)));
        if (object == nullptr) {
            RaiseNotAnObject(L, typeid(Callee));
        }
    }
    ErrorText error;
    auto body = [L, object, &call]() {
        auto bound = [object, &call](Args... args) -> R { return (object->*call.member)(args...); };
        return CallDirect<Args...>(L, 2, bound, std::index_sequence_for<Args...>{});
    };
    const int results = RunCatching(body, error);
    if (results < 0) {
        RaiseCaughtError(L, error);
    }
    return results;
}

}  // namespace LuaPlus::detail
