#include "foundation/LuaBinder.h"

#include <string>

bool HasArgs(const LuaPlus::LuaStack& args, const char* kinds)
{
    for (int index = 1; kinds != nullptr && *kinds != '\0'; ++kinds, ++index) {
        const LuaPlus::LuaStackObject arg = args[index];
        const bool ok = *kinds == 'i' ? arg.IsInteger() : *kinds == 's' ? arg.IsString() : *kinds == 'b' && arg.IsBoolean();
        if (!ok)
            return false;
    }
    return true;
}

namespace LuaBinding {

LuaPlus::LuaObject EnsureScratchTable(LuaPlus::LuaState* state)
{
    LuaPlus::LuaObject globals = state->GetGlobals();
    LuaPlus::LuaObject scratch = globals.GetByName("cpp_private");
    if (!scratch.IsTable()) {
        scratch = globals.CreateTable("cpp_private", 0, 0);
    }
    return scratch;
}

void MoveScratchToGlobal(LuaPlus::LuaState* state, const char* name, const char* field)
{
    std::string script(name);
    script.append("=cpp_private.").append(field).append(";cpp_private.").append(field).append("=nil;");
    state->DoString(script.c_str());
}

}  // namespace LuaBinding

CLuaBinder::CLuaBinder(LuaPlus::LuaState* state) : m_state(state)
{
    if (m_state != nullptr) {
        m_scratch = LuaBinding::EnsureScratchTable(m_state);
    }
}

CLuaBinder::~CLuaBinder() = default;

bool CLuaBinder::IsValid(bool flag) const
{
    return flag && m_state != nullptr && m_scratch.IsTable();
}

CLuaBinder& CLuaBinder::Def(const char* name, LuaPlus::LuaStateCFunction function, int nupvalues)
{
    if (IsValid(name != nullptr && function != nullptr)) {
        m_scratch.Register("temp_function_", function, nupvalues);
        MoveToGlobal(name);
    }
    return *this;
}

void CLuaBinder::MoveToGlobal(const char* name)
{
    LuaBinding::MoveScratchToGlobal(m_state, name, "temp_function_");
}
