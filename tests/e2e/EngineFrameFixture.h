// The lobby's main frame with the real 3D engine and GUI on an X server, for tests that
// drive the GUI inside it; skipped without a display. Header only.
//
// SKARN_SHOT=<file.png> keeps pictures of the screen for a person to look at (KeepShot
// puts its suffix before the extension).
#pragma once

#include <QApplication>
#include <QImage>

#include "platform/skarn/Logger.h"
#include "platform/skarn/ScriptManager.h"
#include "platform/skarn/SkarnCore.h"
#include "platform/win32/MessageQueue.h"
#include "shell/MainFrame.h"
#include "shell/RenderEngine.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <OGRE/OgrePixelFormat.h>
#include <OGRE/OgreRenderWindow.h>

#include <cstdlib>
#include <memory>
#include <string>

class EngineFrameFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display)
            GTEST_SKIP() << "needs an X server";
        unsetenv("QT_QPA_PLATFORM");
        app = std::make_unique<QApplication>(argc, argv);
        queue = std::make_unique<win32::CMessageQueue>();
        ASSERT_TRUE(Skarn::Logger::Instance().StartLog(logFolder / "Tarnwick.log", false));
        engine = std::make_unique<CRenderEngine>();
        engine->SetProgramFolder(TARNWICK_PROGRAM_FOLDER);
        // The frame loads the client-socket module from the program folder.
        setenv("TARNWICK_PROGRAM_DIR", TARNWICK_PROGRAM_FOLDER, 1);
        CMainFrame::Parts parts;
        parts.engine = engine.get();
        parts.programFolder = TARNWICK_PROGRAM_FOLDER;
        parts.messageBox = [](const char*) {};
        parts.startResolver = false;
        frame = std::make_unique<CMainFrame>(parts);
        ASSERT_TRUE(frame->Create("guitest", {0, 0, 1024, 740}));
        ASSERT_FALSE(frame->Is3DFailed()) << engine->FailureText() << Log();
        windows = Skarn::getWindowSys();
        state = Skarn::CScriptManager::Instance().GetLuaState();
        ASSERT_NE(state, nullptr);
    }

    void TearDown() override
    {
        if (frame)
            frame->DestroyWindow();
        frame.reset();
        engine.reset();
        queue.reset();
        app.reset();
        Skarn::Logger::Instance().StopLog();
    }

    std::string Log() const { return logFolder.Read("Tarnwick.log"); }

    void Run(const std::string& script)
    {
        ASSERT_TRUE(Skarn::CScriptManager::Instance().DoScript(script, "test")) << Log();
    }

    // Renders `frames` frames, ticking the GUI by 40 ms each.
    void Render(int frames = 2)
    {
        for (int i = 0; i < frames; ++i) {
            QCoreApplication::processEvents();
            engine->RenderOneFrame();
        }
    }

    // The window's pixels (RGBA).
    QImage Screen()
    {
        Ogre::RenderWindow* window = engine->GetRenderWindow();
        QImage shot(static_cast<int>(window->getWidth()), static_cast<int>(window->getHeight()),
                    QImage::Format_RGBA8888);
        Ogre::PixelBox box(window->getWidth(), window->getHeight(), 1, Ogre::PF_BYTE_RGBA, shot.bits());
        window->copyContentsToMemory(Ogre::Box(0, 0, window->getWidth(), window->getHeight()), box);
        return shot;
    }

    void KeepShot(const char* suffix)
    {
        if (const char* path = std::getenv("SKARN_SHOT"); path && *path) {
            std::string file(path);
            file.insert(file.rfind('.') == std::string::npos ? file.size() : file.rfind('.'), suffix);
            Screen().save(QString::fromStdString(file));
        }
    }

    int argc = 1;
    char name[9] = "Tarnwick";
    char* argv[2] = {name, nullptr};
    testsupport::TempFolder logFolder;
    std::unique_ptr<QApplication> app;
    std::unique_ptr<win32::CMessageQueue> queue;
    std::unique_ptr<CRenderEngine> engine;
    std::unique_ptr<CMainFrame> frame;
    Skarn::WindowSys* windows = nullptr;
    LuaPlus::LuaState* state = nullptr;
};
