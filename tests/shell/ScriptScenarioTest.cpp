// A UI script loaded from disk the way the GUI loads it, driving every part of the bridge.
#include <cstdint>
#include <string>

#include "platform/skarn/UIGroupInterface.h"
#include "foundation/LuaBinder.h"
#include "foundation/LuaClassBinder.h"
#include "platform/skarn/UIGroupInterface.h"
#include "tests/support/ScriptFixture.h"

using LuaPlus::LuaStack;
using LuaPlus::LuaState;
using Skarn::CUIGroupInterface;

namespace {

// Only an identity for the script to pass around; the face test compares the pointer.
struct Window {
    int id;
};

// Records what a script passes, so the tests can check that calls crossed the bridge.
class Face {
public:
    void BindToWindow(Window* window) { bound = window; }
    bool LoadUserFaceFromFile(const char* path) { loaded = path; return true; }
    Window* bound = nullptr;
    std::string loaded;
};

// Returns no values when the first argument is not an integer. For integer 0 it pushes a fixed
// name, and for any other integer an empty string.
int GetLogonServerName(LuaState* s)
{
    LuaStack args(s);
    if (!args[1].IsInteger()) {
        return 0;
    }
    s->PushString(args[1].GetInteger() == 0 ? "电信一区" : "");
    return 1;
}

// UTF-8 on disk, as the GUI's script files are.
const char8_t kScript[] = u8R"(
    seen = {}
    RegisterEventHandler("UPDATE_USER_INFO", function(event)
        seen[#seen + 1] = event .. "|" .. arg1 .. "|" .. tostring(arg2) .. "|" .. arg3 .. "|" .. arg4
        seen[#seen + 1] = tostring(arg1 == "玩家") .. "|" .. GetLogonServerName(0)
        UIShowCustomFace:BindToWindow(MainWindow)
        UIShowCustomFace:LoadUserFaceFromFile("头像.jpg")
    end)
    RegisterEventHandler("UPDATE_USER_INFO", function()
        UIShowCustomFace.BindToWindow(MainWindow)  -- '.' instead of ':': refused
    end)
    RegisterEventHandler("UPDATE_USER_INFO", function() seen[#seen + 1] = "after" end)
)";

class ScriptScenarioTest : public ScriptFixture {
protected:
    void SetUp() override
    {
        ScriptFixture::SetUp();
        // Order matters: the function, the class's methods and both globals must exist before the
        // script file runs and registers handlers that use them.
        CLuaBinder(state).Def("GetLogonServerName", &GetLogonServerName);
        CLuaClassBinder<Face> binder(state);
        binder.DefMethod<&Face::BindToWindow>("BindToWindow")
            .DefMethod("LoadUserFaceFromFile", &Face::LoadUserFaceFromFile);
        binder.PublishObject("UIShowCustomFace", &face);
        // MainWindow is a boxed raw pointer, so BindToWindow receives &window itself.
        state->GetGlobals().SetObject("MainWindow", state->BoxPointer(&window));

        folder.Write("LogonWindow.lua", reinterpret_cast<const char*>(kScript));
        ASSERT_TRUE(Skarn::CScriptManager::Instance().DoFile(folder / "LogonWindow.lua"));
    }

    // Entry i of the script's list, read raw: a script may guard its globals.
    std::string Seen(int i)
    {
        lua_State* L = state->GetCState();
        state->GetGlobal("seen").Push();
        // Pushes the entry over the table; popping two removes both and leaves the stack balanced.
        lua_rawgeti(L, -1, i);
        const char* text = lua_tostring(L, -1);
        std::string entry = text != nullptr ? text : "";
        lua_pop(L, 2);
        return entry;
    }

    Face face;
    Window window{1};
};

TEST_F(ScriptScenarioTest, ScriptHandlesAnEventThroughBoundFunctionsAndTheObject)
{
    // The four arguments become arg1 to arg4. The bool, the 16-bit 65535 and the float 1.5 show up
    // in the first entry as text.
    CUIGroupInterface::Instance().FireUiEvent(std::string("UPDATE_USER_INFO"), "玩家", true,
                                              std::uint16_t{65535}, 1.5f);
    EXPECT_EQ(Seen(1), "UPDATE_USER_INFO|玩家|true|65535|1.5");
    EXPECT_EQ(Seen(2), "true|电信一区");
    EXPECT_EQ(Seen(3), "after") << "the refused call stops only its own handler";
    EXPECT_EQ(face.bound, &window);
    EXPECT_EQ(face.loaded, "头像.jpg") << "script texts are GBK like the program's";
    // The second handler's '.' call is refused and logged, and that failure is what the two log
    // checks find.
    EXPECT_NE(LogText().find("handler 2 failed"), std::string::npos);
    EXPECT_NE(LogText().find("not an object"), std::string::npos);
}

TEST_F(ScriptScenarioTest, NothingAScriptDoesBreaksTheBridge)
{
    const char* abuses[] = {
        "UIShowCustomFace.BindToWindow(nil)",
        "UIShowCustomFace.BindToWindow(MainWindow, MainWindow)",
        "getmetatable(UIShowCustomFace).__index.LoadUserFaceFromFile(io.stdout, 'x')",
        "UIShowCustomFace:LoadUserFaceFromFile(string.rep('x', 100000))",
        "GetLogonServerName({}, {}, {})",
        "RegisterEventHandler(nil, nil)",
        "error(setmetatable({}, {__tostring = function() error('again') end}))",
        "local function f() return f() + 1 end f()",
        "cpp_private = nil",
        "RegisterEventHandler('UPDATE_USER_INFO', function() error({}) end)",
        "setmetatable(_G, {__newindex = function() error('no globals') end, __index = function() error('no globals') end})",
    };
    for (const char* abuse : abuses) {
        SCOPED_TRACE(abuse);
        // Each abuse may fail or succeed; either way, the stack must be back to zero afterwards.
        Skarn::CScriptManager::Instance().DoScript(abuse, "abuse");
        EXPECT_EQ(state->GetTop(), 0);
    }
    // The bridge still works afterwards; the globals' guard cannot stop the arguments.
    CUIGroupInterface::Instance().FireUiEvent(std::string("UPDATE_USER_INFO"), "玩家", false, 2, 3);
    EXPECT_EQ(Seen(1), "UPDATE_USER_INFO|玩家|false|2|3");
    EXPECT_EQ(Seen(3), "after");
    EXPECT_EQ(face.bound, &window);
    char text[16] = {};
    // Calls the bound function by name with integer 0 and expects the same name as the script saw,
    // copied into the 16-byte buffer.
    EXPECT_TRUE(Skarn::CScriptManager::Instance().CallLuaFunction("GetLogonServerName", "i:s", 0, text, sizeof text));
    EXPECT_STREQ(text, "电信一区");
}

}  // namespace
