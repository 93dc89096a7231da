// Tarnwick: the game lobby program.
//
// "Tarnwick --crash-report <text>" only shows the report of a crash (started by the
// crash filter of a crashed Tarnwick) and ends.

#include "platform/skarn/StartSteps.h"
#include "platform/wke/WebBrowser.h"
#include "platform/win32/MessageQueue.h"
#include "platform/win32/TerminationSignals.h"
#include "platform/win32/widgets/Dialogs.h"
#include "shell/AppGlobals.h"
#include "shell/CustomWebBrowser.h"
#include "shell/EngineRootMaker.h"
#include "shell/LobbyApp.h"

#include <QApplication>
#include <QMessageBox>

#include <cstring>
#include <string>
#include <vector>

namespace {

int ShowCrashReport(int argc, char** argv)
{
    if (!win32::CanOpenDisplay())
        return 0;
    QApplication app(argc, argv);
    QMessageBox::critical(nullptr, QStringLiteral("PlazMiniDump"),
                          QString::fromLocal8Bit(argv[2]) + QStringLiteral("\n\nTarnwick stopped because of an error."));
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    Skarn::StartSteps& steps = Skarn::StartSteps::Instance();
    steps.Mark("program loaded");
    // Process-wide objects first, so that they are torn down last.
    AfxGetGlobals();
    AfxGetStatusProgress();
    AfxGetCrashWriter();

    if (argc >= 3 && std::strcmp(argv[1], "--crash-report") == 0)
        return ShowCrashReport(argc, argv);

    std::vector<std::string> arguments(argv + 1, argv + argc);
    wke::PrepareWebEngine();
    // The 3D engine's root is made on a worker while the toolkit and the frame start. It
    // goes after the application objects: it deletes what the engine did not take.
    CEngineRootMaker engineRoot;
    std::unique_ptr<QCoreApplication> host = win32::CreateApplication(argc, argv, [&engineRoot] {
        CAppGlobals& globals = AfxGetGlobals();
        if (globals.LocateProgramFolder())
            engineRoot.Start(globals.GetNativeWorkDirectory() + "/");
    });
    win32::CMessageQueue queue;
    // The web engine is loaded when the first page is shown.
    wke::InstallWebEngineModule("WkeEngine.dll");
    steps.Mark("toolkit");

    CLobbyApp app;
    app.SetCommandLine(arguments);
    app.Engine().UseRootMaker(&engineRoot);
    app.SetRenderer(&app.Engine());
    if (!app.InitInstance()) {
        app.ExitInstance();
        return app.InitFailureCode();
    }
    // Ended by the system or the terminal: the lobby closes as when its window is closed.
    win32::CTerminationSignals termination([&app](int) {
        if (CMainFrame* frame = app.GetMainFrame())
            frame->PostMessage(WM_CLOSE);
        else
            PostQuitMessage(0);
    });
    int code = app.Run();
    // Its view goes before the application object (a closed view waits for the loop's next
    // turn, which is over).
    CloseWebPage();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return code;
}
