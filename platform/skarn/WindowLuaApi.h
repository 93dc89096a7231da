// The GUI's window API for scripts (docs/scripting.md lists it): window objects with
// methods, in GBK like every script text.
//
// A window object stays the same object for as long as its window lives; once the window
// is destroyed the object reports it (IsValid answers false, other methods raise an
// error). Program functions that take a window from a script read it with LuaToWindow:
// they get the window, or null for anything else and for a destroyed window, never a
// stale pointer. Objects are boxed as LuaPlus boxes of Skarn::Window, so a bound member
// taking a Skarn::Window* (CLuaClassBinder::DefMethod) gets the same answer.
#pragma once

#include "platform/luaplus/LuaHeaders.h"

namespace Skarn {

class Window;

// The window at a stack index, or null (not a window object, or a destroyed one).
Window* LuaToWindow(lua_State* L, int index);
// Pushes the object of a window (nil for null).
void LuaPushWindow(lua_State* L, Window* window);

}  // namespace Skarn
