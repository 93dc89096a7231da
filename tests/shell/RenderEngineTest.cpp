// The 3D set-up on a machine without the OpenGL render system: it answers false before
// any scene object exists, and tears down cleanly.
#include "shell/RenderEngine.h"

#include "platform/skarn/SkarnCore.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

namespace {

TEST(RenderEngine, WithoutTheRenderSystemSetupFailsBeforeAnySceneObject)
{
    testsupport::TempFolder folder;
    folder.Write("Plugins.cfg", "# no plug-ins here\nPluginFolder=" + folder.Path() + "\n");
    {
        CRenderEngine engine;
        engine.SetProgramFolder(folder.Path());
        EXPECT_FALSE(engine.Setup(nullptr, nullptr));
        EXPECT_NE(engine.FailureText().find(kRenderSystemName), std::string::npos) << engine.FailureText();
        EXPECT_NE(engine.GetRoot(), nullptr);
        EXPECT_EQ(engine.GetRenderWindow(), nullptr);
        EXPECT_EQ(engine.GetGuiCore(), nullptr);
        EXPECT_EQ(engine.GetFrameListener(), nullptr);
        EXPECT_EQ(Skarn::GetSystemCore(), nullptr);
        // The engine's log and the resource file's name land in the program folder.
        EXPECT_EQ(Skarn::getResourceFile(), folder / "Res/PlazRes.cfg");
        engine.RenderOneFrame();  // nothing to render: no effect
        EXPECT_EQ(engine.FramesRendered(), 0u);
    }
    EXPECT_TRUE(folder.Exists("ogre.log"));
}

}  // namespace
