// Placing native functions and objects in the GUI's script state.
//
// CLuaBinder registers state functions under script names:
//
//   CLuaBinder(state).Def("StoreGold", &StoreGold).Def("WithDrawGold", &WithDrawGold);
//
// A registered function follows one convention: it wraps its arguments in a
// LuaPlus::LuaStack, tests the kinds it depends on (IsInteger, IsString, IsBoolean), reads
// them (GetInteger, GetString, GetBoolean; a missing or non-numeric value reads as 0, a
// missing text as ""), pushes its results (PushInteger, PushString, PushBoolean, PushNil)
// and returns their number. To raise a script error it throws: the exception becomes a Lua
// error, never crossing the Lua library.
//
// A name may be any assignable script expression: a global name or a dotted path whose
// leading tables exist ("Bank.StoreGold"). Functions are handed over through the global
// table "cpp_private" (field "temp_function_"), which is cleared again by the same step.
//
// A state remembers, in order, every name its binders defined and every object published
// in it (LuaBinding::DefinedNames). Defining a name a second time is a fault of the
// program: it is logged in "Tarnwick.log" and the first definition stays.
#pragma once

#include <string>
#include <vector>

#include "platform/luaplus/LuaPlus.h"

class CLuaBinder {
public:
    // A null state makes a binder that does nothing.
    explicit CLuaBinder(LuaPlus::LuaState* state);
    ~CLuaBinder();
    CLuaBinder(const CLuaBinder&) = delete;
    CLuaBinder& operator=(const CLuaBinder&) = delete;

    // Registers `function` under `name`; nothing happens when either is null.
    CLuaBinder& Def(const char* name, LuaPlus::LuaStateCFunction function, int nupvalues = 0);

    bool IsValid(bool flag) const;

private:
    void MoveToGlobal(const char* name);

    LuaPlus::LuaState* m_state;
    LuaPlus::LuaObject m_scratch;
};

// The binding convention's argument test: true when the leading arguments have the kinds
// that `kinds` names in order, 'i' an integer, 's' a text, 'b' a boolean (Lua's own
// coercions: a numeric text is an integer and a number is a text); '.' lets an argument
// through untested (so "i...i" tests the first and the fifth). Later arguments are not
// looked at.
bool HasArgs(const LuaPlus::LuaStack& args, const char* kinds);

namespace LuaBinding {

// The scratch table "cpp_private", made empty when the global is missing or no table.
LuaPlus::LuaObject EnsureScratchTable(LuaPlus::LuaState* state);
// Runs "<name>=cpp_private.<field>;cpp_private.<field>=nil;"; the result is not examined:
// a name that is no assignable expression leaves the value in the scratch field.
void MoveScratchToGlobal(LuaPlus::LuaState* state, const char* name, const char* field);

// Writes `name` into the state's record of defined names; false (and a log line naming
// `what`) when it is there already.
bool RecordDefinedName(LuaPlus::LuaState* state, const char* name, const char* what);
// The names defined and objects published in the state, oldest first.
std::vector<std::string> DefinedNames(LuaPlus::LuaState* state);

}  // namespace LuaBinding
