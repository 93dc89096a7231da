// Lua 5.1 is a C library: its headers are included with C linkage.
#pragma once

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}
