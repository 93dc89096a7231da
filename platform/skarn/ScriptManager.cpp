#include "platform/skarn/ScriptManager.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/luaplus/LuaStack.h"
#include "platform/skarn/LaterScripts.h"
#include "platform/skarn/Logger.h"
#include "platform/skarn/UIGroupInterface.h"
#include "platform/win32/CodePage.h"

namespace Skarn {

namespace {

// When the collector starts a new cycle: once the heap has grown to this many percent of
// what the last cycle kept (Lua's default is 200). The interface's scripts turn over many
// short texts at once (reading a long user list makes three per user); with the default,
// a state of a few hundred kilobytes collects all through such a burst and frees texts the
// next read makes again (a 2,000-user read measured 900 us against 370 with this pause).
// States of megabytes change little either way; the cost is at most this much memory.
constexpr int kCollectorPause = 300;

bool IsKind(char c)
{
    return c == 'i' || c == 'd' || c == 'b' || c == 's';
}

// Checks "<argument kinds>[:<result kinds>]"; gives the two halves.
bool SplitFormat(const char* format, std::string_view& arguments, std::string_view& results)
{
    const std::string_view text(format);
    const std::size_t colon = text.find(':');
    arguments = text.substr(0, colon);
    results = colon == std::string_view::npos ? std::string_view() : text.substr(colon + 1);
    for (char c : arguments) {
        if (!IsKind(c)) {
            return false;
        }
    }
    for (char c : results) {
        if (!IsKind(c)) {
            return false;
        }
    }
    return true;
}

void PushArgument(lua_State* L, char kind, va_list& args)
{
    switch (kind) {
    case 'i': lua_pushinteger(L, va_arg(args, int)); break;
    case 'd': lua_pushnumber(L, va_arg(args, double)); break;
    case 'b': lua_pushboolean(L, va_arg(args, int) != 0 ? 1 : 0); break;
    default: lua_pushstring(L, va_arg(args, const char*)); break;
    }
}

// Writes result `index` (a stack index) into the slot the variable arguments give.
void StoreResult(LuaPlus::LuaState& state, int index, char kind, va_list& args)
{
    lua_State* L = state.GetCState();
    switch (kind) {
    case 'i': {
        int* slot = va_arg(args, int*);
        if (slot != nullptr && lua_isnumber(L, index)) {
            // Truncated and wrapped to 32 bits; infinite and huge values give 0.
            *slot = LuaPlus::LuaStackObject(&state, index).GetInteger();
        }
        break;
    }
    case 'd': {
        double* slot = va_arg(args, double*);
        if (slot != nullptr && lua_isnumber(L, index)) {
            *slot = lua_tonumber(L, index);
        }
        break;
    }
    case 'b': {
        bool* slot = va_arg(args, bool*);
        if (slot != nullptr && lua_isboolean(L, index)) {
            *slot = lua_toboolean(L, index) != 0;
        }
        break;
    }
    default: {
        char* buffer = va_arg(args, char*);
        const std::size_t size = va_arg(args, std::size_t);
        std::size_t length = 0;
        const char* text = lua_isstring(L, index) ? lua_tolstring(L, index, &length) : nullptr;
        if (buffer != nullptr && size > 0 && text != nullptr) {
            const std::size_t cut = win32::GbkCutLength(std::string_view(text, length), size - 1);
            std::memcpy(buffer, text, cut);
            buffer[cut] = '\0';
        }
        break;
    }
    }
}

}  // namespace

CScriptManager& CScriptManager::Instance()
{
    static CScriptManager instance;
    return instance;
}

CScriptManager::~CScriptManager()
{
    Stop();
}

bool CScriptManager::Start()
{
    if (m_state != nullptr) {
        return true;
    }
    m_state = LuaPlus::LuaState::Create(true);
    if (m_state == nullptr) {
        Logger::Instance().LogMsg("Script system: no memory for the script state");
        return false;
    }
    // See kCollectorPause.
    lua_gc(m_state->GetCState(), LUA_GCSETPAUSE, kCollectorPause);
    CUIGroupInterface::Instance().AttachScriptState(m_state);
    return true;
}

void CScriptManager::Stop()
{
    if (m_state == nullptr) {
        return;
    }
    LaterScripts::Drop();
    CUIGroupInterface::Instance().DetachScriptState();
    LuaPlus::LuaState::Destroy(m_state);
    m_state = nullptr;
}

// One script or script function run by the manager; the outermost first brings the
// interface's waiting scripts in.
class CScriptManager::Run {
public:
    explicit Run(CScriptManager& manager) : m_manager(manager)
    {
        if (m_manager.m_running == 0)
            LaterScripts::BeforeOutsideCall();
        ++m_manager.m_running;
    }
    ~Run() { --m_manager.m_running; }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

private:
    CScriptManager& m_manager;
};

bool CScriptManager::CallLuaFunction(const char* function, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const bool called = CallLuaFunctionV(function, format, args);
    va_end(args);
    return called;
}

bool CScriptManager::CallLuaFunctionV(const char* function, const char* format, va_list argList)
{
    if (function == nullptr || format == nullptr) {
        return false;
    }
    if (m_state == nullptr) {
        Logger::Instance().LogFormat("Script call %s: the script system is not started", function);
        return false;
    }
    std::string_view argumentKinds;
    std::string_view resultKinds;
    if (!SplitFormat(format, argumentKinds, resultKinds)) {
        Logger::Instance().LogFormat("Script call %s: bad argument format \"%s\"", function, format);
        return false;
    }
    lua_State* L = m_state->GetCState();
    const int argumentCount = static_cast<int>(argumentKinds.size());
    const int resultCount = static_cast<int>(resultKinds.size());
    if (!lua_checkstack(L, argumentCount + resultCount + 2)) {
        Logger::Instance().LogFormat("Script call %s: too many values", function);
        return false;
    }
    const Run run(*this);
    va_list args;
    va_copy(args, argList);
    const int top = lua_gettop(L);
    lua_pushstring(L, function);
    lua_rawget(L, LUA_GLOBALSINDEX);
    if (!lua_isfunction(L, -1)) {
        lua_settop(L, top);
        va_end(args);
        Logger::Instance().LogFormat("Script call %s: no such script function", function);
        return false;
    }
    for (char kind : argumentKinds) {
        PushArgument(L, kind, args);
    }
    if (lua_pcall(L, argumentCount, resultCount, 0) != 0) {
        const char* message = lua_tostring(L, -1);
        Logger::Instance().LogFormat("Script call %s failed: %s", function,
                                     message != nullptr ? message : "(no message)");
        lua_settop(L, top);
        va_end(args);
        return false;
    }
    for (int i = 0; i < resultCount; ++i) {
        StoreResult(*m_state, top + 1 + i, resultKinds[static_cast<std::size_t>(i)], args);
    }
    lua_settop(L, top);
    va_end(args);
    return true;
}

bool CScriptManager::DoScript(std::string_view gbkText, const char* chunkName)
{
    if (m_state == nullptr) {
        Logger::Instance().LogFormat("Script %s: the script system is not started", chunkName);
        return false;
    }
    const Run run(*this);
    if (m_state->DoBuffer(gbkText.data(), gbkText.size(), chunkName) != 0) {
        Logger::Instance().LogFormat("Script %s failed: %s", chunkName, m_state->GetLastError());
        return false;
    }
    return true;
}

bool CScriptManager::DoFile(const std::string& path)
{
    const std::string gbkPath = win32::Utf8ToGbk(path);
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        Logger::Instance().LogFormat("Script file %s cannot be read", gbkPath.c_str());
        return false;
    }
    std::string utf8((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) {
        Logger::Instance().LogFormat("Script file %s cannot be read", gbkPath.c_str());
        return false;
    }
    std::string_view body(utf8);
    if (body.substr(0, 3) == "\xEF\xBB\xBF") {
        body.remove_prefix(3);
    }
    const std::string chunkName = "@" + gbkPath;
    return DoScript(win32::Utf8ToGbk(body), chunkName.c_str());
}

IScriptManager* getScriptSys()
{
    return &CScriptManager::Instance();
}

}  // namespace Skarn
