/*
 * Tests the script side of the GUI library through two singletons. CScriptManager runs Lua text
 * and files and calls named script functions using a typed argument format. CUIGroupInterface
 * fires game events at handlers that scripts register with RegisterEventHandler. Each test runs
 * script through the ScriptFixture's Run, then checks globals of the Lua state held in state, or
 * the log text. The script side exists only between Start and Stop, and a restart builds a new
 * state, so the state pointer must be fetched again after it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "platform/skarn/ScriptManager.h"
#include "platform/skarn/UIGroupInterface.h"
#include "tests/support/ScriptFixture.h"

using Skarn::CScriptManager;
using Skarn::CUIGroupInterface;

namespace {

using ScriptSystemTest = ScriptFixture;

TEST_F(ScriptSystemTest, ScriptSideIsUpExactlyWhileTheStateExists)
{
    EXPECT_EQ(Skarn::getScriptSys(), &CScriptManager::Instance());
    EXPECT_TRUE(CUIGroupInterface::Instance().IsScriptSideUp());
    // The handler and the global both live in the state that Stop is about to destroy; the checks
    // after the restart show neither comes back.
    Run("RegisterEventHandler('E', function() fired = true end) survivor = 1");

    CScriptManager::Instance().Stop();
    EXPECT_EQ(CScriptManager::Instance().GetLuaState(), nullptr);
    EXPECT_FALSE(CUIGroupInterface::Instance().IsScriptSideUp());
    CUIGroupInterface::Instance().onGameEvent("E");  // dropped, nothing to run
    EXPECT_FALSE(CScriptManager::Instance().DoScript("x = 1", "late"));
    EXPECT_FALSE(CScriptManager::Instance().CallLuaFunction("f", ""));

    ASSERT_TRUE(CScriptManager::Instance().Start());
    // state must be taken again here, because the pointer held until now belongs to the stopped
    // state.
    state = CScriptManager::Instance().GetLuaState();
    EXPECT_TRUE(state->GetGlobal("survivor").IsNil()) << "a new start is a new state";
    CUIGroupInterface::Instance().onGameEvent("E");
    EXPECT_TRUE(state->GetGlobal("fired").IsNil()) << "handlers of the old state are gone";
}

TEST_F(ScriptSystemTest, HandlersRunPerEventNameInRegistrationOrder)
{
    // Handlers get the event name as their argument, as the recorded text shows; first is
    // registered twice with the same function value, so BANK_STATE runs it once.
    Run(R"(
        calls = ''
        local function first(name) calls = calls .. 'first:' .. name .. ' ' end
        RegisterEventHandler('BANK_STATE', first)
        RegisterEventHandler('BANK_STATE', function(name) calls = calls .. 'second:' .. name .. ' ' end)
        RegisterEventHandler('BANK_STATE', first)  -- the same handler again is kept once
        RegisterEventHandler('CHAT_RECV_MSG', function() calls = calls .. 'chat ' end)
    )");
    struct Case {
        const char* event;
        const char* calls;
    } cases[] = {
        {"BANK_STATE", "first:BANK_STATE second:BANK_STATE "},
        {"CHAT_RECV_MSG", "chat "},
        {"NO_HANDLER", ""},
        {"bank_state", ""},
        {"", ""},
    };
    // Event names match exactly, so lower case or an empty name finds no handlers; calls is reset
    // before each event so each case sees only its own handlers.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        Run("calls = ''");
        CUIGroupInterface::Instance().onGameEvent(c.event);
        EXPECT_EQ(Global("calls"), c.calls);
    }
}

TEST_F(ScriptSystemTest, FailingHandlerIsLoggedAndTheNextStillRuns)
{
    Run(R"(
        ran = ''
        RegisterEventHandler('UPDATE_USER_INFO', function() ran = ran .. 'a'; error('broken handler') end)
        RegisterEventHandler('UPDATE_USER_INFO', function() ran = ran .. 'b'; local t = nil; return t.field end)
        RegisterEventHandler('UPDATE_USER_INFO', function() ran = ran .. 'c' end)
    )");
    // error() and indexing a nil local both raise inside a handler; each failure is caught for
    // that handler alone, so c still runs and ran ends as abc, with handlers counted from 1 in the
    // log.
    CUIGroupInterface::Instance().onGameEvent("UPDATE_USER_INFO");
    EXPECT_EQ(Global("ran"), "abc");
    const std::string log = LogText();
    EXPECT_NE(log.find("UI event UPDATE_USER_INFO: handler 1 failed"), std::string::npos) << log;
    EXPECT_NE(log.find("broken handler"), std::string::npos) << log;
    EXPECT_NE(log.find("handler 2 failed"), std::string::npos) << log;
}

TEST_F(ScriptSystemTest, HandlerAddedDuringAnEventWaitsForTheNextFiring)
{
    Run(R"(
        count = 0
        RegisterEventHandler('TICK', function()
            RegisterEventHandler('TICK', function() count = count + 10 end)
            count = count + 1
        end)
    )");
    // The inner function is a new closure on each run, so it is never a duplicate. First firing:
    // only the outer runs, count 1. Second: outer adds 1 and registers another closure, the
    // closure from the first firing adds 10, giving 12; the newest waits again.
    CUIGroupInterface::Instance().onGameEvent("TICK");
    EXPECT_EQ(state->GetGlobal("count").GetInteger(), 1);
    CUIGroupInterface::Instance().onGameEvent("TICK");
    EXPECT_EQ(state->GetGlobal("count").GetInteger(), 12);
}

TEST_F(ScriptSystemTest, RegisterEventHandlerRefusesBadArguments)
{
    for (const char* call : {"RegisterEventHandler()", "RegisterEventHandler('E')",
                             "RegisterEventHandler('E', 5)", "RegisterEventHandler({}, print)"}) {
        SCOPED_TRACE(call);
        // Each bad call is wrapped in pcall, so an argument error shows as ok being false: no
        // arguments, no function, a number as handler, a table as name.
        Run(std::string("ok = pcall(function() ") + call + " end)");
        EXPECT_FALSE(state->GetGlobal("ok").GetBoolean());
    }
}

TEST_F(ScriptSystemTest, CallLuaFunctionPassesArgumentsAndResults)
{
    Run(R"(
        function Lua_GetQulityColorStr(q) return 'color' .. q end
        function Mix(a, b, c, d) return #a + b, c and 'yes' or 'no', d * 2, not c end
        function Nothing() called = true end
        function ReturnsNil() return nil end
        function Broken() error('script broke') end
        function LongText() return '中文中文' end
    )");
    CScriptManager& scripts = CScriptManager::Instance();

    char text[256] = {};
    // Argument kinds come before the colon and result kinds after it; a text result takes a buffer
    // and its size, other results take a pointer.
    EXPECT_TRUE(scripts.CallLuaFunction("Lua_GetQulityColorStr", "i:s", 3, text, sizeof text));
    EXPECT_STREQ(text, "color3");

    int number = 0;
    char answer[8] = {};
    double doubled = 0;
    bool negated = true;
    // Traced: #'abc' + 4 = 7, c is true so 'yes', 1.25 * 2 = 2.5, and not true is false.
    EXPECT_TRUE(scripts.CallLuaFunction("Mix", "sibd:isdb", "abc", 4, true, 1.25, &number, answer,
                                        sizeof answer, &doubled, &negated));
    EXPECT_EQ(number, 7);
    EXPECT_STREQ(answer, "yes");
    EXPECT_EQ(doubled, 2.5);
    EXPECT_FALSE(negated);

    // An integer result is truncated and wrapped to 32 bits; a huge one reads 0.
    Run("function Echo(x) return x end");
    const struct {
        double in;
        int out;
    } integers[] = {{4294967295.0, -1}, {-3.9, -3}, {65536.5, 65536}, {1e300, 0}};
    // 4294967295.0 truncates to 4294967295, which as 32 bits is -1; -3.9 truncates toward zero to
    // -3; 65536.5 gives 65536; 1e300 gives 0, seen because result starts at 7.
    for (const auto& c : integers) {
        SCOPED_TRACE(c.in);
        int result = 7;
        EXPECT_TRUE(scripts.CallLuaFunction("Echo", "d:i", c.in, &result));
        EXPECT_EQ(result, c.out);
    }

    EXPECT_TRUE(scripts.CallLuaFunction("Nothing", ""));
    EXPECT_TRUE(state->GetGlobal("called").GetBoolean());

    // A result of the wrong kind leaves the slot as the caller prepared it.
    char untouched[16] = {};
    EXPECT_TRUE(scripts.CallLuaFunction("ReturnsNil", ":s", untouched, sizeof untouched));
    EXPECT_STREQ(untouched, "");

    // A long text is cut to the buffer without splitting a double-byte character.
    char small[6];
    std::fill(std::begin(small), std::end(small), 'x');
    // Four double-byte GBK characters are eight bytes; six bytes leave room for five and the
    // terminator, and five would split the third character, so only four bytes are kept.
    EXPECT_TRUE(scripts.CallLuaFunction("LongText", ":s", small, sizeof small));
    EXPECT_STREQ(small, "中文");
}

TEST_F(ScriptSystemTest, CallLuaFunctionFailuresAreLoggedAndWriteNothing)
{
    Run("function Broken() error('script broke') end  function Fine() return 1 end  NotAFunction = 5");
    CScriptManager& scripts = CScriptManager::Instance();
    struct Case {
        const char* function;
        const char* format;
        const char* logged;
    } cases[] = {
        {"Broken", ":i", "Script call Broken failed"},
        {"Missing", ":i", "Script call Missing: no such script function"},
        {"NotAFunction", ":i", "Script call NotAFunction: no such script function"},
        {"Fine", "x:i", "bad argument format"},
        {"Fine", ":q", "bad argument format"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.function);
        // result is preset to -7 so any write on failure would show; the last two formats fail on
        // an unknown argument kind and an unknown result kind.
        int result = -7;
        EXPECT_FALSE(scripts.CallLuaFunction(c.function, c.format, &result));
        EXPECT_EQ(result, -7);
        EXPECT_NE(LogText().find(c.logged), std::string::npos) << LogText();
    }
    EXPECT_NE(LogText().find("script broke"), std::string::npos);
    // A null function name or a null format also fails.
    EXPECT_FALSE(scripts.CallLuaFunction(nullptr, ""));
    EXPECT_FALSE(scripts.CallLuaFunction("Fine", nullptr));
}

TEST_F(ScriptSystemTest, ScriptFilesAreConvertedFromUtf8ToGbk)
{
    // "中文" in UTF-8, after a byte-order mark.
    folder.Write("ui.lua", "\xEF\xBB\xBFtext = '\xE4\xB8\xAD\xE6\x96\x87'\nsize = #text\n");
    // The byte-order mark is dropped before the text runs; size 4 shows the two characters became
    // two double-byte GBK characters.
    ASSERT_TRUE(CScriptManager::Instance().DoFile(folder / "ui.lua"));
    EXPECT_EQ(Global("text"), "中文");
    EXPECT_EQ(state->GetGlobal("size").GetInteger(), 4);

    // A byte that is no UTF-8 still loads (replaced), instead of failing the file.
    folder.Write("damaged.lua", "bad = 'a\xFFz'\n");
    ASSERT_TRUE(CScriptManager::Instance().DoFile(folder / "damaged.lua"));
    EXPECT_EQ(Global("bad"), "a?z");

    EXPECT_FALSE(CScriptManager::Instance().DoFile(folder / "missing.lua"));
    EXPECT_NE(LogText().find("missing.lua cannot be read"), std::string::npos);

    folder.Write("syntax.lua", "x = = 1\n");
    // A syntax error is logged with the file's name and the word failed.
    EXPECT_FALSE(CScriptManager::Instance().DoFile(folder / "syntax.lua"));
    EXPECT_NE(LogText().find("syntax.lua"), std::string::npos);
    EXPECT_NE(LogText().find("failed"), std::string::npos);
}

}  // namespace
