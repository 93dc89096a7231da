// What the lobby's script-API families share: the one list a family registers, the
// argument test of the binding convention written once in that list, and the few seams
// the families read the outside world through (the lobby service, the time).
//
// A family is one array of rows in the order of its functions:
//
//   constexpr LuaFunctionRow kBankFunctions[] = {
//       {"StoreGold", Checked<"s", StoreGold>},      // argument 1 must be a text
//       {"FreshGold", FreshGold},                     // nothing to test
//   };
//
// Checked<kinds, F> runs F only when the leading arguments have the kinds HasArgs reads
// ("i" integer, "s" text, "b" boolean, "." untested); otherwise the call does nothing and
// returns no results. The functions themselves never test their arguments again.
//
// GUI thread only.
#pragma once

#include "foundation/LuaBinder.h"
#include "platform/luaplus/LuaPlus.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

class CLobbyService;

struct LuaFunctionRow {
    const char* name;
    LuaPlus::LuaStateCFunction function;
};

// A kinds text as a template argument.
template <std::size_t N>
struct ArgKinds {
    char text[N];
    constexpr ArgKinds(const char (&kinds)[N]) { std::copy_n(kinds, N, text); }
};

template <ArgKinds Kinds, LuaPlus::LuaStateCFunction Function>
int Checked(LuaPlus::LuaState* state)
{
    if (!HasArgs(LuaPlus::LuaStack(state), Kinds.text))
        return 0;
    return Function(state);
}

// Defines every row in the state, in order (a name defined before stays as it was and is
// logged, see CLuaBinder).
void RegisterLuaFunctions(LuaPlus::LuaState* state, std::span<const LuaFunctionRow> rows);

// The lobby service the functions call: the program's own unless a test gives another
// (null restores the program's).
CLobbyService& ScriptLobbyService();
void SetScriptLobbyService(CLobbyService* service);

// The time the functions read, in seconds since 1970: the system's unless a test sets a
// clock (an empty function restores the system's).
std::int64_t ScriptWallTime();
void SetScriptWallClock(std::function<std::int64_t()> clock);

// A text amount read as a signed 64-bit decimal, the way the bank's forms have always been
// read: leading blanks, an optional sign, then digits up to the first other character; 0
// without digits. Nothing when the digits do not fit in 64 bits.
std::optional<std::int64_t> ParseAmountText(std::string_view text);

// A script number as a signed 64-bit integer, truncated toward zero; 0 when it is missing,
// not a number or out of range.
std::int64_t ArgInt64(const LuaPlus::LuaStack& args, int index);

// "GameClient.INI" in the current folder (the program folder), as program text: the file
// whose settings the functions read with the profile calls and write back.
std::string ClientIniPath();
