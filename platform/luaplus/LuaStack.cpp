/*
 * Reads argument slots through the detail conversions; GetStringLength gives 0 for a slot holding
 * neither string nor number, because lua_tolstring then returns null.
 */
#include "platform/luaplus/LuaStack.h"

#include "platform/luaplus/LuaDispatch.h"

namespace LuaPlus {

int LuaStackObject::GetInteger() const
{
    return static_cast<int>(detail::ToInteger64(L(), m_index));
}

const char* LuaStackObject::GetString() const
{
    return detail::ToText(L(), m_index);
}

std::size_t LuaStackObject::GetStringLength() const
{
    std::size_t size = 0;
    return lua_tolstring(L(), m_index, &size) != nullptr ? size : 0;
}

}  // namespace LuaPlus
