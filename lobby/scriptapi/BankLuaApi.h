// The bank's script functions (docs/lobby/scriptapi.md lists them): deposits, withdrawals,
// gifts, game cards, the bank password, ingots, cash-out, the history pages, and the two
// ways of writing an amount for display. Requests go to the lobby service, whose answers
// reach the scripts as UI events; only "SendGold" hands its outcome back at once.
#pragma once

#include <string>
#include <string_view>

namespace LuaPlus {
class LuaState;
}

// Registers the sixteen functions.
void RegisterBankLuaApi(LuaPlus::LuaState* state);

// An amount text with a "," between every three characters from the right (after a
// leading "-", and after dropping the commas it had). Every character counts, so "12.50"
// gives "12,.50"; the text is cut to the 19 characters of the largest 64-bit amount.
std::string MakeCommaNumberText(std::string_view amount);

// An amount text spelled in the upper-case financial numerals ("10203.05" gives
// "壹万零贰佰零叁伍分", "-1,500" gives "负壹仟伍佰"); "" for 0 and for a text without a number.
// The text is cut to 10 characters, as the bank's forms allow; an amount beyond the units'
// reach (13 integer digits, only possible in exponent notation) gives "".
std::string MakeUpperNumberText(std::string_view amount);
