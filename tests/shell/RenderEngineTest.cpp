// The 3D set-up on a machine without the OpenGL render system: it answers false before
// any scene object exists, and tears down cleanly. The engine's root made ahead on a
// worker: taken by the set-up with its log, or left unused without touching the log file.
#include "shell/RenderEngine.h"

#include "shell/EngineRootMaker.h"

#include "platform/skarn/SkarnCore.h"
#include "tests/support/TempFolder.h"

#include <OGRE/OgreLogManager.h>
#include <OGRE/OgreRoot.h>

#include <gtest/gtest.h>

namespace {

// A program folder whose engine has no plug-ins: a root is made, the render system is not.
void WritePluginlessFolder(testsupport::TempFolder& folder)
{
    folder.Write("Plugins.cfg", "# no plug-ins here\nPluginFolder=" + folder.Path() + "\n");
}

TEST(RenderEngine, WithoutTheRenderSystemSetupFailsBeforeAnySceneObject)
{
    testsupport::TempFolder folder;
    WritePluginlessFolder(folder);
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

TEST(EngineRootMaker, TheSetUpTakesTheRootAndItsLogFromThen)
{
    testsupport::TempFolder folder;
    WritePluginlessFolder(folder);
    folder.Write("ogre.log", "an earlier start's log\n");
    CEngineRootMaker maker;
    maker.Start(folder.Path() + "/");
    {
        CRenderEngine engine;
        engine.SetProgramFolder(folder.Path());
        engine.UseRootMaker(&maker);
        EXPECT_FALSE(engine.Setup(nullptr, nullptr));
        EXPECT_NE(engine.GetRoot(), nullptr);
        EXPECT_EQ(&Ogre::Root::getSingleton(), engine.GetRoot());
        // What the root logged while it was made, then what comes later.
        const std::string log = folder.Read("ogre.log");
        EXPECT_EQ(log.find("an earlier start's log"), std::string::npos);
        EXPECT_NE(log.find(": Creating resource group General\n"), std::string::npos) << log;
    }
    EXPECT_EQ(Ogre::LogManager::getSingletonPtr(), nullptr) << "the engine deleted what it took";
    EXPECT_NE(folder.Read("ogre.log").find("Unregistering ResourceManager"), std::string::npos);
}

TEST(EngineRootMaker, ARootNotTakenLeavesTheLogFileAlone)
{
    // A start that ends before the set-up (another instance runs) keeps that one's log.
    testsupport::TempFolder folder;
    WritePluginlessFolder(folder);
    folder.Write("ogre.log", "the running instance's log\n");
    {
        CEngineRootMaker maker;
        maker.Start(folder.Path() + "/");
        CRenderEngine engine;  // never set up
        engine.UseRootMaker(&maker);
    }
    EXPECT_EQ(folder.Read("ogre.log"), "the running instance's log\n");
    EXPECT_EQ(Ogre::LogManager::getSingletonPtr(), nullptr);
    EXPECT_EQ(Ogre::Root::getSingletonPtr(), nullptr);
}

}  // namespace
