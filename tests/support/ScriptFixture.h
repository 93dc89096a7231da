// A started script system with its log in a temporary folder. Header only: the tests that
// use it link the script system (skarn) themselves.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/luaplus/LuaPlus.h"
#include "platform/skarn/Logger.h"
#include "platform/skarn/ScriptManager.h"
#include "tests/support/TempFolder.h"

class ScriptFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Skarn::Logger::Instance().StartLog(folder / "Tarnwick.log", false));
        ASSERT_TRUE(Skarn::CScriptManager::Instance().Start());
        state = Skarn::CScriptManager::Instance().GetLuaState();
    }
    void TearDown() override
    {
        if (state != nullptr) {
            EXPECT_EQ(state->GetTop(), 0) << "stack not balanced";
        }
        Skarn::CScriptManager::Instance().Stop();
        Skarn::Logger::Instance().StopLog();
    }

    void Run(const std::string& gbkScript)
    {
        ASSERT_TRUE(Skarn::CScriptManager::Instance().DoScript(gbkScript, "test")) << LogText();
    }
    // True when the script expression evaluates to true.
    bool Holds(const std::string& expression)
    {
        Run("__holds = (" + expression + ") == true");
        return state->GetGlobal("__holds").GetBoolean();
    }
    std::string Global(const char* name) { return state->GetGlobal(name).GetString(); }
    std::string LogText() const { return folder.Read("Tarnwick.log"); }

    testsupport::TempFolder folder;
    LuaPlus::LuaState* state = nullptr;
};
