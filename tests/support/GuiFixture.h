// A GUI core without 3D engine: CEGUI with our renderer headless, the look of the build's
// program folder (its scheme, fonts and imageset), the script system and a root sheet.
// Header only: the tests that use it link the GUI library (skarn) themselves.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/luaplus/LuaPlus.h"
#include "platform/skarn/GuiRenderer.h"
#include "platform/skarn/Logger.h"
#include "platform/skarn/ScriptManager.h"
#include "platform/skarn/SkarnCore.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/TempFolder.h"

class GuiFixture : public ::testing::Test {
protected:
    static constexpr const char* kFontFolder = "/usr/share/fonts/truetype/wqy";

    void SetUp() override
    {
        ASSERT_TRUE(Skarn::Logger::Instance().StartLog(folder / "Tarnwick.log", false));
        // The look of the build, and this test's folder for its own layouts and pictures.
        const std::string resources = folder.Write("PlazRes.cfg", "[UIResource]\nFileSystem=" +
                                                   testsupport::ProgramFolder() + "/Res/UI\nFileSystem=" +
                                                   folder.Path() + "\n[Fonts]\nFileSystem=" + kFontFolder +
                                                   "\n[Emoticons]\nFileSystem=" + testsupport::ProgramFolder() +
                                                   "/Res/Chatemotion\n");
        Skarn::setResourceFile(resources.c_str());
        Skarn::RenderSys::Instance().SetHeadlessDisplaySize(1024, 740);
        core = Skarn::Initialize(nullptr, nullptr, nullptr, "");
        ASSERT_NE(core, nullptr) << LogText();
        windows = Skarn::getWindowSys();
        windows->SetRootName("Tarnwick");
        ASSERT_NE(windows->GetRootWindow(), nullptr);
        state = Skarn::CScriptManager::Instance().GetLuaState();
    }
    void TearDown() override
    {
        if (core != nullptr)
            Skarn::UnInitialize(core);
        Skarn::setResourceFile("");
        Skarn::Logger::Instance().StopLog();
    }

    // Draws one frame of the GUI (nothing reaches a screen; the renderer can record it).
    void DrawFrame() { core->DrawFrame(); }
    Skarn::CGuiRenderer& Renderer() { return core->GetRenderer(); }

    void Run(const std::string& gbkScript)
    {
        ASSERT_TRUE(Skarn::CScriptManager::Instance().DoScript(gbkScript, "test")) << LogText();
    }
    std::string Global(const char* name) { return state->GetGlobal(name).GetString(); }
    bool Holds(const std::string& expression)
    {
        Run("__holds = (" + expression + ") == true");
        return state->GetGlobal("__holds").GetBoolean();
    }
    std::string LogText() const { return folder.Read("Tarnwick.log"); }

    testsupport::TempFolder folder;
    Skarn::ISystemCore* core = nullptr;
    Skarn::WindowSys* windows = nullptr;
    LuaPlus::LuaState* state = nullptr;
};
