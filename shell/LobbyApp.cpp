#include "shell/LobbyApp.h"

#include "platform/kavrel/MessageBox.h"
#include "platform/kavrel/SkinAttribute.h"
#include "platform/skarn/Logger.h"
#include "platform/skarn/LaterScripts.h"
#include "platform/skarn/StartSteps.h"
#include "platform/win32/AppProfile.h"
#include "platform/win32/AtomicFile.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/Module.h"
#include "platform/win32/Profile.h"
#include "platform/win32/Report.h"
#include "platform/win32/widgets/Dialogs.h"
#include "foundation/FrameSettings.h"
#include "foundation/Notice.h"
#include "foundation/GameOption.h"
#include "lobby/GmCommand.h"
#include "shell/AppGlobals.h"
#include "shell/LobbyWebHost.h"
#include "sharedsvc/BassMusicManager.h"

#include <cstring>
#include <unistd.h>
#include <utility>

const char* const kNo3DText =
    "无法启动3D图形（OpenGL），无法运行游戏！请确认已连接图形显示，并已安装显卡的OpenGL驱动。";
const char* const kNoDisplayText = "无法连接图形显示（DISPLAY），无法运行游戏！请在图形桌面中启动大厅。";
const char* const kNo3DCaption = "3D图形提示";

FrameRect ComputeFrameRect(int workAreaWidth, int workAreaHeight)
{
    FrameRect rect;
    rect.left = (workAreaWidth - CLobbyApp::kFrameWidth) / 2;
    rect.top = (workAreaHeight - CLobbyApp::kFrameHeight) / 2;
    rect.right = rect.left + CLobbyApp::kFrameWidth;
    rect.bottom = rect.top + CLobbyApp::kFrameHeight;
    return rect;
}

bool LoadGifControl(std::uint32_t value, const char* moduleName)
{
    char name[256];
    std::snprintf(name, sizeof name, "%s", moduleName ? moduleName : "");
    win32::HMODULE module = win32::LoadLibraryA(name);
    if (!module)
        return false;
    using ClientCallFn = std::int32_t (*)(std::uint32_t, const char16_t*);
    auto call = reinterpret_cast<ClientCallFn>(win32::GetProcAddress(module, "ClientCall"));
    if (!call) {
        win32::FreeLibrary(module);
        return false;
    }
    // The module stays loaded either way.
    return call(value, u"miravelgameclient") >= 0;
}

CCrashDumpWriter& AfxGetCrashWriter()
{
    static CCrashDumpWriter writer("PlazMiniDump");
    return writer;
}

CLobbyApp::CLobbyApp() = default;

CLobbyApp::~CLobbyApp()
{
    if (m_noticeInstalled)
        SetNoticeHandler(std::move(m_previousNotice));
}

void CLobbyApp::SetCommandLine(const std::vector<std::string>& arguments)
{
    m_commandLine.clear();
    for (const auto& argument : arguments) {
        if (!m_commandLine.empty())
            m_commandLine += ' ';
        m_commandLine += argument;
    }
}

bool CLobbyApp::InitInstance()
{
    Skarn::Logger& log = Skarn::Logger::Instance();
    CAppGlobals& globals = AfxGetGlobals();
    InstallCrashFilter();

    // What the foundation's readers must tell the user (a data table or a configuration
    // that does not read) comes up as the lobby's message box from here on; until now only
    // the log heard it.
    if (!m_noticeInstalled) {
        m_previousNotice = SetNoticeHandler([](const std::string& text, const std::string& title) {
            Skarn::Logger::Instance().LogMsg("[" + title + "] " + text);
            // Without a loop of its own, and a notice on screen already is not shown again
            // (a table that fails each time a panel opens).
            Kavrel::tagMesssageBox box;
            const auto copy = [](char* out, std::size_t size, const std::string& from) {
                const std::size_t length = win32::GbkCutLength(from, size - 1);
                from.copy(out, length);
                out[length] = '\0';
            };
            copy(box.szText, sizeof box.szText, text);
            copy(box.szTitle, sizeof box.szTitle, title);
            box.uStyle = Kavrel::MB_ICONERROR;
            Kavrel::AskMessageBox(box, {}, nullptr, title + "\n" + text);
        });
        m_noticeInstalled = true;
    }

    // The program folder first: the log and the settings live there, whatever the
    // folder the program was started from.
    globals.LocateProgramFolder();
    std::string folder = globals.GetNativeWorkDirectory();

    BindJsFunctions();

    std::string ini = std::string(globals.GetWorkDirectory()) + "/GameClient.INI";
    m_onlyOneInstance = static_cast<int>(win32::GetPrivateProfileIntA("GameFrame", "OnlyOneInstance", 0, ini.c_str()));
    char regPath[261] = {};
    win32::GetPrivateProfileStringA("GameFrame", "RegPath", "vmplay", regPath, sizeof regPath, ini.c_str());
    m_regPath = regPath[0] ? regPath : "vmplay";

    // The name is taken whatever the setting, so that a later start that wants a single
    // instance finds this one; only a non-zero setting ends this start when one runs.
    // It is taken before the log starts: a start while another instance runs (or when
    // that cannot be known) adds to the log instead of emptying the running one's.
    const bool another = IsAnotherInstanceRunning(m_regPath, m_onlyOneInstance != 0);
    std::string logPath = folder + "/Tarnwick.log";
    log.StartLog(logPath, another || m_instanceLockFailed);
    CCrashDumpWriter::SetLogFile(logPath);
    // What the platform layer handles itself (a damaged file kept aside, the audio output
    // that could not be opened) is written here, not on the terminal: the program's own and
    // the shared-services library's, which keeps a platform layer of its own.
    const auto reportToLog = [](const char* gbkText) { Skarn::Logger::Instance().LogMsg(gbkText); };
    win32::SetReportSink(reportToLog);
    CBassMusicManager::SetReportSink(reportToLog);
    log.LogMsg("*** Initializing App*****");

    char cmd[260];
    std::snprintf(cmd, sizeof cmd, "Cmd:%s", m_commandLine.c_str());
    cmd[win32::GbkCutLength(cmd, sizeof cmd - 1)] = '\0';
    log.LogMsg(cmd);

    if (m_instanceLockFailed)
        log.LogMsg("*** OnlyOneInstance: the instance lock cannot be taken *****");
    if (m_singleInstance != nullptr && !m_singleInstance->FolderNote().empty())
        log.LogMsg(win32::Utf8ToGbk("The single-instance lock is in the configuration folder: " +
                                    m_singleInstance->FolderNote()).c_str());
    if (another && m_onlyOneInstance != 0) {
        log.LogMsg("*** OnlyOneInstance, already run *****");
        m_initFailureCode = 0;
        return false;
    }

    Skarn::StartSteps& steps = Skarn::StartSteps::Instance();
    steps.Mark("program folder, instance and log");
    // The 3D engine's root may still be in the making on a worker (main.cpp). Loading the GL
    // driver holds the loader's lock for tens of milliseconds, and loading a library or
    // starting a thread waits for it: what this thread would load or start before it needs
    // the engine, it does now (the text converters, the toolkit's accessibility bridge, the
    // file writer), before the frame window.
    win32::OpenConverters();
    win32::StartAccessibility();
    win32::StartBackgroundWriter();
    steps.Mark("converters, accessibility and writer");
    SetRegistryKey("MiravelGame");
    LoadSkinAttributes();
    steps.Mark("dialog skin");
    LoadGlobalOptions();
    steps.Mark("global options");
    globals.Start();
    RegisterFrameClass(m_regPath);
    InitGmCommandList();
    steps.Mark("GM commands");

    const Skarn::LaterScripts::StartScope starting;
    int workWidth = 0, workHeight = 0;
    GetWorkArea(workWidth, workHeight);
    FrameRect rect = ComputeFrameRect(workWidth, workHeight);
    m_engine.SetProgramFolder(folder);
    m_frame = CreateMainFrame(m_regPath, rect);

    if (!m_frame || m_frame->Is3DFailed()) {
        if (m_frame)
            m_frame->HideFrame();
        // Linux has no 3D runtime installer to offer: say what is missing instead.
        const char* text = win32::HasGuiApplication() ? kNo3DText : kNoDisplayText;
        log.LogMsg(text);
        ShowMessage(text, kNo3DCaption);
        // A set-up that got as far as the GUI core takes it down again.
        m_engine.ShutdownGui();
        m_initFailureCode = 1;
        return false;
    }

    // Both read by the frame when it was created.
    if (m_frame->GetEnableMaxWindow() == 1 && GetFrameSettings().m_nInitMaxWindow > 0)
        m_frame->MaximizeFrame();
    GetLobbyWebHost().SetMainWindow(m_frame->GetSafeHwnd());
    return true;
}

int CLobbyApp::ExitInstance()
{
    GetLobbyWebHost().SetMainWindow(nullptr);
    RemoveGmCommandList();
    return 0;
}

void CLobbyApp::InstallCrashFilter()
{
    AfxGetCrashWriter().Install();
    // A crashed process shows nothing itself: a fresh copy of the program tells the user.
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
        self[n] = '\0';
        CCrashDumpWriter::SetReporter(self);
    }
}

bool CLobbyApp::IsAnotherInstanceRunning(const std::string& regPath, bool handOver)
{
    m_singleInstance = std::make_unique<win32::CSingleInstance>(regPath.c_str());
    switch (m_singleInstance->Acquire()) {
    case win32::CSingleInstance::Role::Second:
        if (handOver)
            m_singleInstance->AskFirstToActivate();
        return true;
    case win32::CSingleInstance::Role::First:
        m_singleInstance->WatchRequests([this] {
            if (m_frame)
                m_frame->BringToFront();
        });
        return false;
    default:
        m_instanceLockFailed = true;  // logged once the log has started
        return false;
    }
}

void CLobbyApp::BindJsFunctions()
{
    SetWebBindingHost(&GetLobbyWebHost());
    ::BindJsFunctions();
}

void CLobbyApp::SetRegistryKey(const char* key)
{
    win32::SetRegistryKey(key);
}

void CLobbyApp::LoadSkinAttributes()
{
    // The dialogs' colours, font and pictures, and their style sheet, from the skin folder.
    if (!m_skinRecordFile.Open(AfxGetGlobals().GetNativeWorkDirectory() + "/Skin"))
        Skarn::Logger::Instance().LogMsg("*** Skin attributes not found: the dialogs take their defaults *****");
    // The style sheet waits for the first skinned window or the first frame: applying it
    // starts the toolkit's font database, which the log-on screen does not use.
    Kavrel::SkinAttribute().LoadSkinAttribute(m_skinRecordFile, false);
    m_engine.AfterFirstFrame("dialog style sheet", [] { Kavrel::EnsureStyleSheet(); });
}

void CLobbyApp::LoadGlobalOptions()
{
    GetGlobalOption().Load();
}

void CLobbyApp::InitGmCommandList()
{
    CGmCommandList::GetInstance().Initialize();
}

void CLobbyApp::RemoveGmCommandList()
{
    CGmCommandList::GetInstance().RemoveAll();
}

void CLobbyApp::RegisterFrameClass(const std::string& className)
{
    win32::RegisterWindowClass(className.c_str());
}

void CLobbyApp::GetWorkArea(int& width, int& height)
{
    win32::GetWorkAreaSize(width, height);
}

std::unique_ptr<CMainFrame> CLobbyApp::CreateMainFrame(const std::string& className, const FrameRect& rect)
{
    CMainFrame::Parts parts;
    parts.engine = &m_engine;
    if (!m_plaza)
        m_plaza = std::make_unique<CPlazaWnd>();
    parts.logon = m_plaza.get();
    auto frame = std::make_unique<CMainFrame>(std::move(parts));
    if (!frame->Create(className, rect))
        return nullptr;
    Skarn::StartSteps::Instance().Mark("frame created");
    return frame;
}

void CLobbyApp::ShowMessage(const char* gbkText, const char* gbkCaption)
{
    Kavrel::EnsureStyleSheet();
    win32::MessageBox(gbkText, gbkCaption, win32::MB_OK | win32::MB_ICONERROR);
}
