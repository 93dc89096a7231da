// The interface's scripts that its first screen does not need (LoadScriptsLater): held for
// the first frame, run one by one, given the events of the start they missed, and run
// first by anything else that reaches the scripts from the program.
#include "platform/skarn/LaterScripts.h"
#include "platform/skarn/UIGroupInterface.h"
#include "tests/support/GuiFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const char8_t kRootScript[] = u8R"(
    earlyText = ""
    RegisterEventHandler("START_NEWS", function() earlyText = earlyText .. tostring(arg1) .. ";" end)
    LoadScriptsLater("Later.lua", "Last.lua")
)";

const char8_t kLaterScript[] = u8R"(
    laterRuns = (laterRuns or 0) + 1
    lateText = ""
    RegisterEventHandler("START_NEWS", function()
        lateText = lateText .. tostring(arg1) .. "/" .. tostring(arg2) .. ";"
    end)
    RegisterEventHandler("AFTER", function() lateText = lateText .. "after " .. tostring(arg1) .. ";" end)
)";

const char8_t kLastScript[] = u8R"(lastLoaded = true)";

class LaterScripts : public GuiFixture {
protected:
    void SetUp() override
    {
        folder.Write("Tarnwick.lua", reinterpret_cast<const char*>(kRootScript));
        folder.Write("Later.lua", reinterpret_cast<const char*>(kLaterScript));
        folder.Write("Last.lua", reinterpret_cast<const char*>(kLastScript));
        // As the engine does before it names the root.
        Skarn::LaterScripts::HoldUntilFirstFrame(true);
        GuiFixture::SetUp();
    }
    void TearDown() override
    {
        Skarn::LaterScripts::HoldUntilFirstFrame(false);
        GuiFixture::TearDown();
    }
    // Read without running a script (a script from the program would run the waiting ones).
    std::string Text(const char* name)
    {
        LuaPlus::LuaObject value = state->GetGlobal(name);
        return value.IsString() ? value.GetString() : "(none)";
    }
    int Number(const char* name)
    {
        LuaPlus::LuaObject value = state->GetGlobal(name);
        return value.IsNumber() ? value.GetInteger() : -1;
    }
    bool Loaded(const char* name) { return !state->GetGlobal(name).IsNil(); }
    static void Fire(const char* name, int number, const char* text)
    {
        Skarn::CUIGroupInterface::Instance().FireUiEvent(std::string(name), number, text);
    }
};

TEST_F(LaterScripts, TheStartsEventsReachTheWaitingScriptsOnceTheyHaveRun)
{
    EXPECT_FALSE(Loaded("laterRuns")) << LogText();
    EXPECT_TRUE(Skarn::LaterScripts::Pending());
    {
        const Skarn::LaterScripts::StartScope starting;
        Fire("START_NEWS", 1, "一");
        Fire("START_NEWS", 2, "二");
    }
    EXPECT_EQ(Text("earlyText"), "1;2;") << "the handlers there are run at once";
    EXPECT_FALSE(Loaded("laterRuns")) << "events of the start do not run the waiting scripts";

    // One a frame, in order; the kept events follow the last one.
    EXPECT_EQ(Skarn::LaterScripts::RunNext(), "Later.lua");
    EXPECT_EQ(Text("lateText"), "");
    EXPECT_FALSE(Loaded("lastLoaded"));
    EXPECT_EQ(Skarn::LaterScripts::RunNext(), "Last.lua");
    EXPECT_TRUE(Loaded("lastLoaded"));
    EXPECT_EQ(Text("lateText"), "1/一;2/二;") << "each kept event with its values, in order";
    EXPECT_EQ(Text("earlyText"), "1;2;") << "a handler that had an event does not get it twice";
    EXPECT_TRUE(state->GetGlobal("arg1").IsNil()) << "the values are reset after the kept events";
    EXPECT_FALSE(Skarn::LaterScripts::Pending());
    EXPECT_EQ(Skarn::LaterScripts::RunNext(), "");

    // From now on events are plain.
    Fire("START_NEWS", 3, "三");
    EXPECT_EQ(Text("earlyText"), "1;2;3;");
    EXPECT_EQ(Text("lateText"), "1/一;2/二;3/三;");
}

TEST_F(LaterScripts, AnEventAfterTheStartRunsTheWaitingScriptsFirst)
{
    {
        const Skarn::LaterScripts::StartScope starting;
        Fire("START_NEWS", 1, "一");
    }
    EXPECT_EQ(Skarn::LaterScripts::RunNext(), "Later.lua");
    // An event with values of its own: the kept one comes first, and the scripts' run does
    // not change this one's values.
    Fire("AFTER", 7, "七");
    EXPECT_TRUE(Loaded("lastLoaded"));
    EXPECT_EQ(Text("lateText"), "1/一;after 7;");
    EXPECT_EQ(Number("laterRuns"), 1);
}

TEST_F(LaterScripts, AScriptFromTheProgramRunsThemFirstButNotTheOnesTheyRun)
{
    EXPECT_TRUE(Holds("laterRuns == 1 and lastLoaded == true")) << LogText();
    EXPECT_FALSE(Skarn::LaterScripts::Pending());
    // A script function called by the program does too.
    windows->SetRootName("Tarnwick");
    EXPECT_TRUE(Skarn::LaterScripts::Pending());
    Run("function Probe() return laterRuns end");  // runs them: 2
    windows->SetRootName("Tarnwick");
    int runs = 0;
    ASSERT_TRUE(Skarn::CScriptManager::Instance().CallLuaFunction("Probe", ":i", &runs));
    EXPECT_EQ(runs, 3);
}

TEST_F(LaterScripts, NamingTheRootAgainDropsWhatWaitsAndWithoutHoldingTheyRunAtOnce)
{
    {
        const Skarn::LaterScripts::StartScope starting;
        Fire("START_NEWS", 1, "一");
    }
    Skarn::LaterScripts::HoldUntilFirstFrame(false);
    windows->SetRootName("Tarnwick");
    EXPECT_FALSE(Skarn::LaterScripts::Pending());
    EXPECT_EQ(Number("laterRuns"), 1) << "the dropped ones did not run as well";
    EXPECT_EQ(Text("lateText"), "") << "events kept for an interface taken down are forgotten";
    EXPECT_TRUE(Loaded("lastLoaded"));
}

}  // namespace
