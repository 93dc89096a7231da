// The 3D and GUI set-up in this process on a real X server: the frame gets a render
// window of its surface's size, the GUI core comes up with its root, the data tables and
// pictures load from the resource groups, and pictures load from memory into GUI images.
#include <QApplication>

#include "foundation/DataTables.h"
#include "lobby/service/ItemTable.h"
#include "platform/skarn/Logger.h"
#include "platform/skarn/SkarnCore.h"
#include "platform/win32/MessageQueue.h"
#include "sharedsvc/BassMusicManager.h"
#include "shell/AppGlobals.h"
#include "shell/MainFrame.h"
#include "shell/RenderEngine.h"
#include "tests/e2e/FrameOnScreen.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <OGRE/OgreRenderWindow.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(Engine, SetUpInTheFrameLoadsPicturesFromMemoryAndTearsDown)
{
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
        GTEST_SKIP() << "needs an X server";
    unsetenv("QT_QPA_PLATFORM");
    int argc = 1;
    char name[9] = "Tarnwick";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    win32::CMessageQueue queue;
    testsupport::TempFolder logFolder;
    ASSERT_TRUE(Skarn::Logger::Instance().StartLog(logFolder / "Tarnwick.log", false));
    const std::string programFolder = BareProgramFolder(logFolder / "program");
    // The frame loads the client-socket module from the program folder.
    setenv("TARNWICK_PROGRAM_DIR", programFolder.c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    {
        CRenderEngine engine;
        engine.SetProgramFolder(programFolder);
        CMainFrame::Parts parts;
        parts.engine = &engine;
        parts.programFolder = programFolder;
        std::vector<std::string> boxes;
        parts.messageBox = [&](const char* text) { boxes.emplace_back(text); };
        CMainFrame frame(parts);
        ASSERT_TRUE(frame.Create("enginetest", {10, 10, 10 + 1024, 10 + 740}));
        EXPECT_TRUE(boxes.empty()) << boxes.front();
        ASSERT_FALSE(frame.Is3DFailed()) << engine.FailureText();
        ASSERT_NE(engine.GetRenderWindow(), nullptr);
        EXPECT_EQ(engine.GetRenderWindow()->getWidth(), 1024u);
        EXPECT_EQ(engine.GetRenderWindow()->getHeight(), 740u);
        ASSERT_NE(engine.GetGuiCore(), nullptr);
        ASSERT_NE(engine.GetFrameListener(), nullptr);
        ASSERT_NE(Skarn::getWindowSys()->GetRootWindow(), nullptr);
        EXPECT_EQ(Skarn::getWindowSys()->GetRootWindow()->GetName(), "Tarnwick");
        EXPECT_FLOAT_EQ(Skarn::RenderSys::Instance().GetPixelWidth(), 1024);

        // The data tables of the resource group load in the running program: the frame's
        // creation loaded the system messages; the others load on first use.
        EXPECT_EQ(GetSysMessageTexts().GetLanguage(), 1u);
        ASSERT_NE(GetSysMessageText(12), nullptr);
        EXPECT_STREQ(GetSysMessageText(12), "您的帐号在其他地方登录，您已被迫下线。");
        CDBCFile errors(kSystemErrorMessageTable.tableId);
        ASSERT_TRUE(LoadDataTable(errors, kSystemErrorMessageTable, GetDataTableFolder()));
        ASSERT_NE(errors.FindByKey(2), nullptr);
        EXPECT_STREQ(errors.FindByKey(2)[1].pString, "帐号不存在！");
        EXPECT_EQ(GetAuraItemId(2), std::optional<std::uint32_t>(60002));
        // The background music that ships plays (every sound is on by default) from the
        // frame after the first on.
        EXPECT_FALSE(CBassMusicManager::GetInstance()->IsPlaying(1)) << "not before the first frame";
        engine.RenderOneFrame();
        engine.RenderOneFrame();
        EXPECT_TRUE(CBassMusicManager::GetInstance()->IsPlaying(1)) << logFolder.Read("Tarnwick.log");

        // The root's picture came from the UIResource group.
        Skarn::Image* background = Skarn::String2Image("Tarnwick:background");
        ASSERT_NE(background, nullptr) << logFolder.Read("Tarnwick.log");
        EXPECT_EQ(background->GetWidth(), 256);

        std::string png = ReadFile(programFolder + "/Res/UI/background.png");
        ASSERT_GT(png.size(), 100u);
        Skarn::CreateImage("RotatePlate:myface");
        CAppGlobals globals;
        EXPECT_TRUE(globals.LoadMyFaceImage(png.data(), png.size()));
        EXPECT_EQ(Skarn::String2Image("RotatePlate:myface")->GetHeight(), 256);
        // Damaged pictures are refused and the image keeps what it had.
        const std::string cases[] = {png.substr(0, 40), png.substr(0, 8) + std::string(200, '\x55'), "GIF89a"};
        for (const auto& damaged : cases) {
            EXPECT_FALSE(globals.LoadMyFaceImage(damaged.data(), damaged.size()));
            EXPECT_EQ(Skarn::String2Image("RotatePlate:myface")->GetHeight(), 256);
        }

        engine.RenderOneFrame();
        engine.RenderOneFrame();
        EXPECT_EQ(engine.FramesRendered(), 4u) << "two more than the music's two";
        EXPECT_EQ(Skarn::getTimerSys()->GetFrameCount(), 4u);

        // The render window follows the frame's size.
        frame.OnRenderSurfaceResized(800, 500);
        EXPECT_EQ(engine.GetRenderWindow()->getWidth(), 800u);
        EXPECT_EQ(engine.GetRenderWindow()->getHeight(), 500u);
        frame.DestroyWindow();
    }
    EXPECT_EQ(Skarn::GetSystemCore(), nullptr);
}

}  // namespace
