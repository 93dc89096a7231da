// The lobby's application object: start-up (InitInstance), the render-paced loop it
// inherits, and exit (ExitInstance). Steps that touch the desktop are virtual so that
// start-up can be run with stand-ins.
#pragma once

#include "shell/CrashDumpWriter.h"
#include "lobby/logon/PlazaWnd.h"
#include "shell/MainFrame.h"
#include "shell/RenderApp.h"
#include "shell/RenderEngine.h"

#include "foundation/Notice.h"
#include "platform/kavrel/SkinAttribute.h"
#include "platform/win32/SingleInstance.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Where the frame goes: centred in a work area measured from the screen origin (the
// work area's own left and top are not added); a work area narrower than the frame gives
// a negative left edge.
FrameRect ComputeFrameRect(int workAreaWidth, int workAreaHeight);

class CLobbyApp : public CRenderApp {
public:
    static constexpr int kFrameWidth = 1024;
    static constexpr int kFrameHeight = 740;

    CLobbyApp();
    ~CLobbyApp() override;

    // The program's arguments (after the program name): logged at start-up.
    void SetCommandLine(const std::vector<std::string>& arguments);

    // False ends the process with ExitCode(); true lets Run loop.
    virtual bool InitInstance();
    int ExitInstance() override;
    // The exit code when InitInstance answered false: 0 when another instance took over,
    // 1 when the 3D engine (or the display) could not start.
    int InitFailureCode() const { return m_initFailureCode; }

    // The 3D set-up, run by the frame's creation.
    bool Setup(HWND renderWnd, HWND inputWnd) { return m_engine.Setup(renderWnd, inputWnd); }

    CMainFrame* GetMainFrame() const { return m_frame.get(); }
    CRenderEngine& Engine() { return m_engine; }
    const std::string& RegPath() const { return m_regPath; }
    int OnlyOneInstance() const { return m_onlyOneInstance; }

protected:
    // Installs the crash filter; its report starts this program with "--crash-report".
    virtual void InstallCrashFilter();
    // Takes the instance name `regPath`: true when another instance holds it (which is
    // then asked to come to the front when `handOver`). The first instance brings its
    // frame to the front when a later one asks. Runs before the log starts.
    virtual bool IsAnotherInstanceRunning(const std::string& regPath, bool handOver);
    // Binds the web pages' functions (WebBindings.h) with the lobby's host.
    virtual void BindJsFunctions();
    // The skin attributes of the dialogs (platform/kavrel), from the skin folder.
    virtual void LoadSkinAttributes();
    virtual void LoadGlobalOptions();
    virtual void SetRegistryKey(const char* key);
    virtual void InitGmCommandList();
    virtual void RemoveGmCommandList();
    // The window class: the name the frame is known by to the desktop and to searches.
    virtual void RegisterFrameClass(const std::string& className);
    // The desktop's work area (width, height).
    virtual void GetWorkArea(int& width, int& height);
    // Creates the main frame (whose creation runs the 3D set-up); null when no window
    // could be made.
    virtual std::unique_ptr<CMainFrame> CreateMainFrame(const std::string& className, const FrameRect& rect);
    virtual void ShowMessage(const char* gbkText, const char* gbkCaption);

private:
    Kavrel::CSkinRecordFile m_skinRecordFile;  // the source of the skin attributes
    std::string m_commandLine;
    std::string m_regPath = "vmplay";
    int m_onlyOneInstance = 0;
    int m_initFailureCode = 0;
    bool m_instanceLockFailed = false;  // whether another instance runs is not known
    // The foundation's notices (foundation/Notice.h) show the lobby's message box from
    // InitInstance on; the previous handler comes back when the application object goes.
    NoticeHandler m_previousNotice;
    bool m_noticeInstalled = false;
    std::unique_ptr<win32::CSingleInstance> m_singleInstance;  // held for the process's life
    std::unique_ptr<CPlazaWnd> m_plaza;  // the log-on window; outlives the frame that holds it
    std::unique_ptr<CMainFrame> m_frame;
    CRenderEngine m_engine;  // torn down before the frame that shows it
};

// Binds the GIF-control library at run time ("Fennix.dll", the module's name is for
// tests) and calls its "ClientCall" with `value` and u"miravelgameclient": true when that
// answers 0 or more. A module without the export is freed again. Start-up does not call it.
bool LoadGifControl(std::uint32_t value, const char* moduleName = "Fennix.dll");

// The crash filter of the lobby ("PlazMiniDump.dmp").
CCrashDumpWriter& AfxGetCrashWriter();

// The texts of the 3D failure (GBK): no OpenGL, or no display at all.
extern const char* const kNo3DText;
extern const char* const kNoDisplayText;
extern const char* const kNo3DCaption;
