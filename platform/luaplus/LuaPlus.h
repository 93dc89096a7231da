// The LuaPlus object layer over Lua 5.1: LuaState, LuaObject, LuaStack, LuaStackObject.
#pragma once

#include "platform/luaplus/LuaObject.h"
#include "platform/luaplus/LuaStack.h"
#include "platform/luaplus/LuaState.h"
