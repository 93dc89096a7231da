// The program's frame on the X server, with the 3D engine and the GUI core started in it as
// the program starts them (no name resolver; message boxes are swallowed), and the log in a
// folder of its own. Header only, for the end-to-end tests of the GUI on the engine.
#pragma once

#include <QApplication>
#include <QImage>

#include "platform/skarn/Logger.h"
#include "platform/win32/MessageQueue.h"
#include "shell/MainFrame.h"
#include "shell/RenderEngine.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <OGRE/OgrePixelFormat.h>
#include <OGRE/OgreRenderWindow.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

// The build's program folder without the default interface, made in `folder`: every entry
// is a link to the build's, except the GUI's resource list, which leaves the interface's
// location out. The GUI tests build their own windows and images on an empty root.
inline std::string BareProgramFolder(const std::string& folder)
{
    namespace fs = std::filesystem;
    const fs::path program = TARNWICK_PROGRAM_FOLDER;
    fs::create_directories(fs::path(folder) / "Res");
    for (const fs::directory_entry& entry : fs::directory_iterator(program))
        if (entry.path().filename() != "Res")
            fs::create_symlink(entry.path(), fs::path(folder) / entry.path().filename());
    for (const fs::directory_entry& entry : fs::directory_iterator(program / "Res"))
        if (entry.path().filename() != "PlazRes.cfg")
            fs::create_symlink(entry.path(), fs::path(folder) / "Res" / entry.path().filename());
    std::ifstream in(program / "Res" / "PlazRes.cfg");
    std::ofstream out(fs::path(folder) / "Res" / "PlazRes.cfg");
    for (std::string line; std::getline(in, line);)
        if (line != "FileSystem=Lobby")
            out << line << '\n';
    return folder;
}

class FrameOnScreen {
public:
    // Whether an X server is there to show the frame on.
    static bool HasDisplay()
    {
        const char* display = std::getenv("DISPLAY");
        return display != nullptr && *display != '\0';
    }

    // Opens the frame with a client area of `width` x `height` pixels.
    ::testing::AssertionResult Open(const char* title, int width, int height)
    {
        unsetenv("QT_QPA_PLATFORM");
        app = std::make_unique<QApplication>(argc, argv);
        queue = std::make_unique<win32::CMessageQueue>();
        if (!Skarn::Logger::Instance().StartLog(logFolder / "Tarnwick.log", false))
            return ::testing::AssertionFailure() << "the log does not start";
        const std::string program = BareProgramFolder(logFolder / "program");
        engine = std::make_unique<CRenderEngine>();
        engine->SetProgramFolder(program);
        // The frame loads the client-socket module from the program folder.
        setenv("TARNWICK_PROGRAM_DIR", program.c_str(), 1);
        CMainFrame::Parts parts;
        parts.engine = engine.get();
        parts.programFolder = program;
        parts.messageBox = [](const char*) {};
        parts.startResolver = false;
        frame = std::make_unique<CMainFrame>(parts);
        if (!frame->Create(title, {0, 0, width, height}))
            return ::testing::AssertionFailure() << "the frame does not open\n" << Log();
        if (frame->Is3DFailed())
            return ::testing::AssertionFailure() << engine->FailureText() << "\n" << Log();
        return ::testing::AssertionSuccess();
    }

    ~FrameOnScreen()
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

    // Renders `frames` frames, ticking the GUI by 40 ms each.
    void Render(int frames = 2)
    {
        for (int i = 0; i < frames; ++i) {
            QCoreApplication::processEvents();
            engine->RenderOneFrame();
        }
    }

    // The render window's pixels (RGBA).
    QImage Screen()
    {
        Ogre::RenderWindow* window = engine->GetRenderWindow();
        QImage shot(static_cast<int>(window->getWidth()), static_cast<int>(window->getHeight()),
                    QImage::Format_RGBA8888);
        Ogre::PixelBox box(window->getWidth(), window->getHeight(), 1, Ogre::PF_BYTE_RGBA, shot.bits());
        window->copyContentsToMemory(Ogre::Box(0, 0, window->getWidth(), window->getHeight()), box);
        return shot;
    }

    // With SKARN_SHOT=<file.png>, keeps a picture of the screen for a person to look at,
    // `suffix` put before the file's extension.
    void KeepShot(const char* suffix)
    {
        if (const char* path = std::getenv("SKARN_SHOT"); path && *path) {
            std::string file(path);
            file.insert(file.rfind('.') == std::string::npos ? file.size() : file.rfind('.'), suffix);
            Screen().save(QString::fromStdString(file));
        }
    }

    testsupport::TempFolder logFolder;
    std::unique_ptr<CRenderEngine> engine;
    std::unique_ptr<CMainFrame> frame;

private:
    int argc = 1;
    char name[9] = "Tarnwick";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<QApplication> app;
    std::unique_ptr<win32::CMessageQueue> queue;
};
