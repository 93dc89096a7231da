// The GUI's script system: one Lua state for every window script of the GUI.
//
// Start makes the state (standard libraries, the event-handler registration of
// CUIGroupInterface) and brings the script side up; Stop takes it down again. Script
// files are UTF-8 on disk and are converted to GBK when loaded, so their texts match the
// program's. Everything here runs on the GUI thread.
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

#include "platform/luaplus/LuaState.h"

namespace Skarn {

class IScriptManager {
public:
    // The GUI's script state; null while the script side is down.
    virtual LuaPlus::LuaState* GetLuaState() = 0;

    // Calls the global script function `function`. `format` lists the kinds of the
    // arguments, then ':' and the kinds of the results ("i:s": one integer in, one text
    // out). Kinds and what the variable arguments hold for each:
    //   argument  i int, d double, b bool, s const char* (GBK)
    //   result    i int*, d double*, b bool*, s char* buffer followed by its size_t size
    // A result slot is written only when the script returns a value of a fitting kind; a
    // text is cut to the buffer on a character boundary and always ends with a zero.
    // Returns false (and logs why) when the format is bad, the function is missing or
    // raised an error; then no result slot is written.
    virtual bool CallLuaFunction(const char* function, const char* format, ...) = 0;

protected:
    ~IScriptManager() = default;
};

class CScriptManager final : public IScriptManager {
public:
    static CScriptManager& Instance();

    // Makes the script state; true when it is up (also when it already was).
    bool Start();
    // Drops the script state and everything registered in it.
    void Stop();
    bool IsStarted() const { return m_state != nullptr; }

    LuaPlus::LuaState* GetLuaState() override { return m_state; }
    bool CallLuaFunction(const char* function, const char* format, ...) override;
    bool CallLuaFunctionV(const char* function, const char* format, va_list args);

    // Runs a UTF-8 script file (a leading byte-order mark is skipped); false, with a log
    // line, when it cannot be read or fails.
    bool DoFile(const std::string& path);
    // Runs GBK script text; false, with a log line, when it fails.
    // Run from the program (not from another script), these two run the interface's
    // scripts that wait for the first frame first (LaterScripts.h).
    bool DoScript(std::string_view gbkText, const char* chunkName);

private:
    CScriptManager() = default;
    ~CScriptManager();
    CScriptManager(const CScriptManager&) = delete;
    CScriptManager& operator=(const CScriptManager&) = delete;

    // Scripts and script functions run by DoScript and CallLuaFunction now, one in another.
    class Run;
    int m_running = 0;

    LuaPlus::LuaState* m_state = nullptr;
};

// The GUI library's script manager.
IScriptManager* getScriptSys();

}  // namespace Skarn
