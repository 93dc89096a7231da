// A started script system with its log in a temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/luaplus/LuaPlus.h"
#include "platform/skarn/Logger.h"
#include "platform/skarn/ScriptManager.h"

// SetUp makes a fresh temporary folder, starts the log in it, then starts the script manager.
// TearDown checks that the Lua stack is empty, then stops the two in reverse order and deletes the
// folder.
class ScriptFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "shell-lua-XXXXXX").string();
        // mkdtemp overwrites the XXXXXX in place, so the string must be writable; afterwards it
        // holds the real folder name.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        ASSERT_TRUE(Skarn::Logger::Instance().StartLog((folder / "Tarnwick.log").string(), false));
        ASSERT_TRUE(Skarn::CScriptManager::Instance().Start());
        state = Skarn::CScriptManager::Instance().GetLuaState();
    }
    void TearDown() override
    {
        // State stays null when SetUp failed before reaching it, so the stack check is skipped.
        if (state != nullptr) {
            EXPECT_EQ(state->GetTop(), 0) << "stack not balanced";
        }
        Skarn::CScriptManager::Instance().Stop();
        Skarn::Logger::Instance().StopLog();
        std::filesystem::remove_all(folder);
    }

    void Run(const std::string& gbkScript)
    {
        ASSERT_TRUE(Skarn::CScriptManager::Instance().DoScript(gbkScript, "test")) << LogText();
    }
    // True when the script expression evaluates to true.
    bool Holds(const std::string& expression)
    {
        // The comparison with true makes any non-boolean value, even a truthy one, give false.
        Run("__holds = (" + expression + ") == true");
        return state->GetGlobal("__holds").GetBoolean();
    }
    std::string Global(const char* name) { return state->GetGlobal(name).GetString(); }
    std::string LogText() const
    {
        std::ifstream file(folder / "Tarnwick.log", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

    std::filesystem::path folder;
    LuaPlus::LuaState* state = nullptr;
};
