/*
 * Builds and runs the lobby's main frame. The constructor fills in each part the caller left empty
 * (music, log-on window, service, room host, message box, socket factory) and makes the frame the
 * global that AfxGetMainFrame returns. Create makes the Qt widget and the native window. OnCreate
 * then loads GameClient.INI and the client configuration, queues server names for the resolver,
 * sets up the render engine and its input hooks, wires socket, service and lobby connection
 * together, and fires the start events. Widget input becomes engine keys, code-page character
 * messages, and caption drags or maximise toggles. OnClose runs the shutdown once, and the
 * destructor clears each global link that still points at this frame.
 */
#include "shell/MainFrame.h"
#include "shell/MainFrameInternal.h"

#include "download/StagedInstall.h"
#include "foundation/ClientConfig.h"
#include "foundation/DataTables.h"
#include "foundation/FrameSettings.h"
#include "foundation/GameOption.h"
#include "lobby/faces/CustomFaceCache.h"
#include "lobby/faces/UIShowCustomFace.h"
#include "lobby/IRoomHost.h"
#include "lobby/service/LobbyService.h"
#include "lobby/logon/PlazaWnd.h"
#include "platform/kavrel/MessageBox.h"
#include "platform/skarn/Logger.h"
#include "platform/skarn/LaterScripts.h"
#include "platform/skarn/SkarnCore.h"
#include "platform/skarn/StartSteps.h"
#include "platform/skarn/UIGroupInterface.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/MessageQueue.h"
#include "platform/win32/NativePath.h"
#include "platform/win32/widgets/Dialogs.h"
#include "platform/win32/widgets/FrameWidget.h"
#include "platform/win32/widgets/HotKeys.h"
#include "room/host/RoomHost.h"
#include "sharedsvc/BassMusicManager.h"
#include "shell/AppGlobals.h"
#include "shell/CustomWebBrowser.h"
#include "shell/GuiFrameListener.h"
#include "shell/KeyMap.h"
#include "shell/RenderEngine.h"

#include <QApplication>
#include <QCursor>

#include <cstdio>
#include <cstdlib>

using frame_detail::Fire;
using frame_detail::Log;

namespace {

// Set by the constructor; the destructor clears it only while it still points at that frame, so a
// newer frame's registration survives an older frame's destruction.
CMainFrame* g_mainFrame = nullptr;


// The shared-services library's one music player.
class CBassFrameMusic final : public IFrameMusicPlayer {
public:
    // Succeeds only if the player initialises on the window and then loads the file into sound
    // slot 1; when Init fails, && skips the load.
    bool Open(HWND window, const std::string& file) override
    {
        CBassMusicManager* player = CBassMusicManager::GetInstance();
        return player->Init(window) && player->LoadFromFile(1, file.c_str(), true);
    }
    // op picks the action: 0 plays, 1 replays, 2 pauses, and any other value, negative ones
    // included, stops the sound.
    bool Command(int soundId, int op) override
    {
        CBassMusicManager* player = CBassMusicManager::GetInstance();
        switch (op) {
        case 0: return player->Play(soundId, false);
        case 1: return player->RePlay(soundId, false);
        case 2: return player->Pause(soundId);
        default: return player->Stop(soundId);
        }
    }
    void Close() override { CBassMusicManager::GetInstance()->ReleaseAll(); }
};

}  // namespace

CMainFrame* AfxGetMainFrame() { return g_mainFrame; }

// Each part the caller left null is made here and owned by the frame; otherwise the caller's part
// is used. m_skins starts with an empty folder and is rebuilt in the body once the folder is
// known.
CMainFrame::CMainFrame(Parts parts)
    : m_parts(std::move(parts)),
      m_ownMusic(m_parts.music == nullptr ? std::make_unique<CBassFrameMusic>() : nullptr),
      m_music(m_parts.music != nullptr ? m_parts.music : m_ownMusic.get()),
      m_ownLogon(m_parts.logon == nullptr ? std::make_unique<CPlazaWnd>() : nullptr),
      m_logon(m_parts.logon != nullptr ? m_parts.logon : static_cast<ILogonWindowLink*>(m_ownLogon.get())),
      m_service(m_parts.service != nullptr ? m_parts.service : &CLobbyService::GetInstance()),
      m_roomHost(m_parts.createRoomHost ? m_parts.createRoomHost() : CreateRoomHost(&m_resolver)),
      m_downloads(m_parts.clock != nullptr ? *m_parts.clock : win32::SystemClock()),
      m_resolver(m_parts.lookUp),
      m_skinGui(CreateSkarnSkinGui()),
      m_skins("", m_skinGui.get())
{
    // An empty program folder falls back to the application's work directory. Every later path
    // (Skin, GameClient.INI, the background music) is built from m_folder.
    if (m_parts.programFolder.empty())
        m_parts.programFolder = AfxGetGlobals().GetWorkDirectory();
    m_folder = m_parts.programFolder;
    m_skins = CSkinList(m_folder + "/Skin", m_skinGui.get());
    // Games unpack into the frame's program folder.
    CInstallSettings install = m_downloads.GetInstallSettings();
    install.programFolder = win32::ToNativePath(m_folder);
    m_downloads.SetInstallSettings(install);
    if (!m_parts.messageBox) {
        // Shown without a loop of its own, over the frame; a text already on screen is not
        // shown a second time.
        m_parts.messageBox = [this](const char* text) {
            Kavrel::AskMessageBox(text, Kavrel::MB_ICONERROR, {}, m_widget.get(), text != nullptr ? text : "");
        };
    }
    // The default factory logs the helper's error text and returns null when no instance can be
    // made; OnCreate then shows a message instead of using a socket.
    if (!m_parts.createSocket) {
        m_parts.createSocket = [this]() -> IClientSocket* {
            if (m_socketHelper.CreateInstance())
                return m_socketHelper.GetInterface();
            Skarn::Logger::Instance().LogFormat("*** client socket: %s *****", m_socketHelper.GetErrorText());
            return nullptr;
        };
    }
    g_mainFrame = this;
}

CMainFrame::~CMainFrame()
{
    // What calls into other objects stops before they go: timers and the socket first.
    if (m_connection)
        m_connection->Shutdown();
    // Each global hook is cleared only if it still points at this frame or its objects, so a hook
    // installed by another frame stays in place.
    if (GetMainFrameLink() == this)
        SetMainFrameLink(nullptr);
    if (GetLobbyConnection() == m_connection.get())
        SetLobbyConnection(nullptr, nullptr);
    if (GetCustomFaceStore() == &GetDiskCustomFaceStore())
        SetCustomFaceStore(nullptr);
    Skarn::WindowSys* windows = Skarn::getWindowSys();
    windows->RemoveWindowEventListener(this);
    if (windows->GetSystemListener() == this)
        windows->setSystemListener(nullptr);
    // The resolver loses its notify window before it stops, so no result is posted to a window
    // that is being destroyed.
    m_resolver.SetNotifyWindow(nullptr);
    m_resolver.Stop();
    m_downloads.DeleteAllMissions();
    CloseMusic();
    if (m_roomHost)
        m_roomHost->CloseAllRooms(false);
    if (m_service != nullptr)
        m_service->SetClientSocket(nullptr);
    // The connection, which was given the socket, is destroyed before the socket helper closes
    // that instance.
    m_connection.reset();
    m_socketHelper.CloseInstance();
    // Only a frame whose native window exists has a widget attached and a boss hot key to
    // unregister.
    if (GetSafeHwnd()) {
        win32::DetachFrameWidget(GetSafeHwnd());
        UnregisterHotKey(GetSafeHwnd(), kBossHotKeyId);
    }
    if (g_mainFrame == this)
        g_mainFrame = nullptr;
}

// Without a Qt GUI application no widget is made and only the base window is created. Otherwise
// the widget exists before CWindow::Create, so OnCreate finds it and attaches it to the native
// handle.
bool CMainFrame::Create(const std::string& className, const FrameRect& rect)
{
    Skarn::StartSteps::Instance().Mark("frame objects");
    if (win32::HasGuiApplication()) {
        m_widget = std::make_unique<win32::FrameWidget>(this, className);
        const FrameRect placed = AwayFromOtherFrames(rect);
        m_widget->setGeometry(placed.left, placed.top, placed.right - placed.left, placed.bottom - placed.top);
        m_widget->setMinimumSize(kMinWidth, kMinHeight);
        m_widget->setWindowTitle(QString::fromStdString(win32::GbkToUtf8("游戏大厅")));
        m_widget->show();
        m_widget->SurfaceWindowId();  // the native window exists from here on
        Skarn::StartSteps::Instance().Mark("frame window");
    }
    return CWindow::Create();
}

// Needs m_widget; both callers reach this only once the widget exists. The work area's right and
// bottom get +1 because QRect's right() and bottom() are inclusive, while FrameRect edges are
// exclusive (right - left is the width).
FrameRect CMainFrame::AwayFromOtherFrames(const FrameRect& wanted) const
{
    std::vector<FramePoint> others;
    for (const QPoint& place : win32::OtherFramePlaces(m_widget->ClassName()))
        others.push_back({place.x(), place.y()});
    const QRect area = win32::WorkArea();
    return PlaceFrame(wanted, others, {area.left(), area.top(), area.right() + 1, area.bottom() + 1});
}

LRESULT CMainFrame::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // A procedure installed through Subclass takes every message. The frame's own handling runs
    // when that procedure chains to the one Subclass handed back.
    if (m_hook)
        return m_hook(GetSafeHwnd(), message, wParam, lParam);
    return OwnWindowProc(message, wParam, lParam);
}

// Returns the procedure to chain to: the previous hook, or FrameProc for the first hook. Example:
// after Subclass(A) then Subclass(B), B chains to A and A to FrameProc, which routes back to
// OwnWindowProc through the handle.
Skarn::WNDPROC CMainFrame::Subclass(Skarn::WNDPROC proc)
{
    Skarn::WNDPROC previous = m_hook ? m_hook : &CMainFrame::FrameProc;
    m_hook = proc;
    return previous;
}

LRESULT CMainFrame::FrameProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* frame = dynamic_cast<CMainFrame*>(win32::CWindow::FromHandle(hWnd));
    // Returns 0 when the handle maps to no CMainFrame.
    return frame ? frame->OwnWindowProc(message, wParam, lParam) : 0;
}

std::string CMainFrame::GetConfigString(const char* section, const char* key, const char* defaultValue) const
{
    return m_ini.GetString(section, key, defaultValue);
}

// Reads the section's ServerIP list, keeps at most the server table's capacity of names, and
// queues each name for look-up tagged with kind.
void CMainFrame::QueueServerList(const char* section, std::uint32_t kind)
{
    const std::string list = m_ini.GetString(section, "ServerIP", "");
    for (const std::string& name : SplitHostList(list, CServerAddressTable::kCapacity))
        m_resolver.AddHost(name.c_str(), kind);
}

int CMainFrame::OnCreate()
{
    // The events of the creation also reach the interface's scripts that wait for the
    // first frame, once they have run.
    const Skarn::LaterScripts::StartScope starting;
    Log("*** CMainFrame::OnCreate *****");
    if (m_widget)
        win32::AttachFrameWidget(GetSafeHwnd(), m_widget.get());
    m_downloads.SetNotifyWindow(GetSafeHwnd());
    m_downloads.SetSink(this);
    m_iniPath = m_folder + "/GameClient.INI";

    // The settings first: every later step reads them (the user folder's name too).
    const bool iniLoaded = m_ini.Load(m_iniPath);
    CFrameSettings& settings = GetFrameSettings();
    settings.Read(m_ini);
    // [Download] RunNativeInstallers=1 lets a downloaded native installer run (off by default).
    CInstallSettings install = m_downloads.GetInstallSettings();
    install.runNativeInstallers = m_ini.GetInt("Download", "RunNativeInstallers", 0) != 0;
    m_downloads.SetInstallSettings(install);
    // What installs of a lobby that ended (killed, crashed) left half done is put back
    // before any game is looked at.
    RecoverInstalls(install.programFolder);
    CClientConfig& config = CClientConfig::GetInstance();
    config.SetUserFolderName(settings.m_strUserPrivate);
    config.Load(m_folder);
    std::vector<std::string> origins;
    for (const std::string& origin : config.GetWebPageOrigins())
        origins.push_back(win32::GbkToUtf8(origin));
    wke::SetBindingOrigins(origins);
    SetCustomFaceStore(&GetDiskCustomFaceStore());
    Skarn::StartSteps& steps = Skarn::StartSteps::Instance();
    steps.Mark("settings and configuration");
    // Saved accounts load here, before the 3D set-up; the log-on window that shows them is created
    // only after that set-up succeeds.
    m_logon->LoadSavedAccounts();
    steps.Mark("saved accounts");

    m_resolver.SetNotifyWindow(GetSafeHwnd());
    // The kind tags the resolver's results per list: 1 log-on, 2 property, 3 download.
    QueueServerList("LOGON", 1);
    QueueServerList("PROPERTY", 2);
    QueueServerList("Download", 3);

    Skarn::WindowSys* windows = Skarn::getWindowSys();
    windows->setGlobalColor(settings.DiffuseArgb(), settings.AmbientRgb());
    std::string from, to;
    // SplitGlobalReplace gives a from/to pair only when the setting holds one; otherwise no
    // replacement is made.
    if (settings.SplitGlobalReplace(from, to))
        windows->GlobalReplace(from.c_str(), to.c_str());

    CRenderEngine& engine = *m_parts.engine;
    // The engine installs its window procedure through Subclass, so its hook sits in front of the
    // frame's own procedure.
    engine.SetSubclasser([this](HWND, Skarn::WNDPROC proc) { return Subclass(proc); });
    CGuiInputRouter::Host host;
    host.hitCaption = [this] { return HitCaption(false); };
    // Returns -1 without a widget, 1 when the top-level widget under the cursor is the frame, and
    // 0 otherwise.
    host.cursorOverMainWindow = [this]() -> int {
        if (!m_widget)
            return -1;
        QWidget* top = QApplication::topLevelAt(QCursor::pos());
        return top == m_widget.get() ? 1 : 0;
    };
    host.frameButton = [this](UINT message, int x, int y) { OnCaptionButton(message, x, y); };
    // The window name that F3 asks for: standard error.
    host.debugOutput = [](const std::string& text) { std::fputs(text.c_str(), stderr); };
    engine.SetInputHost(host);
    steps.Mark("frame hooks");

    bool ok = false;
    std::string failure;
    // Anything thrown by the render set-up is caught and kept as failure text, so it does not
    // leave OnCreate.
    try {
        if (engine.HasRenderSurface(GetSafeHwnd())) {
            ok = engine.Setup(GetSafeHwnd(), GetSafeHwnd());
            failure = engine.FailureText();
        } else {
            failure = "no display";
        }
    } catch (const std::exception& e) {
        failure = e.what();
    } catch (...) {
        failure = "unknown error";
    }
    // On failure the frame hides, m_3dFailed is set and OnCreate returns early. The log-on window,
    // boss key, socket and lobby connection are then never set up.
    if (!ok) {
        if (m_widget)
            m_widget->hide();
        m_3dFailed = true;
        if (!failure.empty())
            Skarn::Logger::Instance().LogFormat("*** 3D set-up: %s *****", failure.c_str());
        Log("*** D3d setup Failed *****");
        return 0;
    }
    if (m_widget)
        m_widget->showNormal();

    // A configured width other than the built-in default recentres the frame in the work area at
    // that width (never below kMinWidth) and kMinHeight tall. Example: a 1920-wide work area at x
    // 0 with width 1200 gives left (1920-1200)/2 = 360.
    if (settings.m_nDefaultFrameWidth != CFrameSettings::kDefaultFrameWidth && m_widget) {
        const QRect area = win32::WorkArea();
        const int width = std::max(settings.m_nDefaultFrameWidth, kMinWidth);
        const int left = area.left() + (area.width() - width) / 2, top = area.top() + (area.height() - kMinHeight) / 2;
        const FrameRect placed = AwayFromOtherFrames({left, top, left + width, top + kMinHeight});
        m_widget->setGeometry(placed.left, placed.top, placed.right - placed.left, placed.bottom - placed.top);
    }

    // Skin id 0 skips both the LAST_SKIN event and the image load.
    if (settings.m_nSkinID != 0) {
        Fire("LAST_SKIN", settings.m_nSkinID);
        GetSkinList().LoadSkinImages(settings.m_nSkinID);
    }
    steps.Mark("skin");

    m_logon->CreateLogonWindow(GetSafeHwnd());
    steps.Mark("log-on window");

    // The boss key is the one the user configured.
    const unsigned bossKey = GetGlobalOption().m_wBossHotKey;
    // A failed registration is only logged; m_bossKeyRegistered keeps the result.
    m_bossKeyRegistered = AfxGetGlobals().RegisterBossHotKey(GetSafeHwnd(), kBossHotKeyId, bossKey);
    if (!m_bossKeyRegistered)
        Skarn::Logger::Instance().LogFormat("*** Boss key 0x%04X not registered *****", bossKey);

    steps.Mark("boss key");
    m_selfInfo.Load(m_folder + "/Skin");
    m_created = true;
    if (m_widget)
        m_widget->TellOtherWindows();
    steps.Mark("panel pictures");

    // The resolver starts only when the parts allow it and at least one server name was queued
    // above.
    if (m_parts.startResolver && m_resolver.GetHostCount() > 0)
        m_resolver.Start();

    // Bit 0 of the sound setting becomes the first flag and bit 1 the second. Example: 3 fires
    // (true, true) and 2 fires (false, true).
    Fire("UPDATE_SOUND_SETTING", (settings.m_nSound & 1) != 0, (settings.m_nSound & 2) != 0);
    steps.Mark("resolver");
    // The audio output opens and the music (decoded whole) loads after the first frame:
    // the log-on screen does not wait for them.
    m_musicPending = true;
    // (The engine may outlive the frame: a frame that is gone is not called.)
    m_parts.engine->AfterFirstFrame("audio and music", [this, alive = std::weak_ptr<const bool>(m_alive)] {
        if (!alive.expired())
            StartMusic();
    });

    // A null socket is reported to the user, but OnCreate carries on and hands the null socket to
    // the connection and the service.
    m_socket = m_parts.createSocket();
    if (m_socket == nullptr)
        ShowMessage("网络组件创建失败，请重新下载游戏大厅！");
    else
        m_socket->SetLogFile("PropertyServerNet.log");
    steps.Mark("socket module");
    // The preferred server type is read from the settings each time the connection asks, not once
    // here. The port range comes from m_nLobbyPortBase and m_nLobbyPortCount.
    CLobbyServerConnection::Parts link;
    link.timerWindow = GetSafeHwnd();
    link.socket = m_socket;
    link.service = m_service;
    link.logon = m_logon;
    link.resolver = &m_resolver;
    link.host = this;
    link.clock = m_parts.clock;
    link.random = m_parts.random;
    link.portBase = static_cast<std::uint16_t>(settings.m_nLobbyPortBase);
    link.portCount = settings.m_nLobbyPortCount;
    link.preferSecondHost = [] { return GetFrameSettings().m_nSuccessLogonServerType; };
    m_connection = std::make_unique<CLobbyServerConnection>(link);
    m_connection->SetReconnectAllowed(true);
    m_service->SetClientSocket(m_socket);
    // These global links are the ones the destructor clears when they still point at this frame.
    SetLobbyConnection(m_connection.get(), this);
    SetMainFrameLink(this);
    steps.Mark("lobby connection");

    windows->AddWindowEventListener(this);
    SetTimer(kTradeTimesTimer, kTradeTimesMs);
    GetSysMessageTexts().Load(1);
    steps.Mark("system messages");
    FireWindowMaxSized();
    m_logon->ListHistoryAccounts();

    Fire("LOAD_FINISHED");
    Fire("BANK_STATE", 1, -1);
    Fire("DEFAULT_LOGIN_SERVER", settings.m_nSuccessLogonServer);
    windows->setSystemListener(this);
    steps.Mark("start events");
    // The settings file's load failure is reported only at the end, after the frame has started
    // with whatever the failed load left in m_ini.
    if (!iniLoaded)
        ShowMessage("读取大厅配置文件出错，请检查配置文件的格式！");
    return 0;
}

// m_parts.messageBox is never empty here: the constructor installs the default when the caller
// gave none.
void CMainFrame::ShowMessage(const char* text) { m_parts.messageBox(text); }

void CMainFrame::OpenMusic()
{
    // The output stays open without the file: the scripts' sounds may still play.
    m_musicOpened = true;
    const std::string file = m_folder + "/" + kBackgroundMusicFile;
    if (!m_music->Open(GetSafeHwnd(), file))
        Skarn::Logger::Instance().LogFormat("*** Music: no audio output, or %s cannot be played *****", file.c_str());
}

void CMainFrame::StartMusic()
{
    // Runs at most once per request, because m_musicPending is cleared before opening. A frame
    // that has begun closing starts no music.
    if (!m_musicPending || m_closing)
        return;
    m_musicPending = false;
    OpenMusic();
    PlayMusic(1, 1);
}

void CMainFrame::CloseMusic()
{
    // Skipped unless OpenMusic ran, so after OnClose has closed the player, the destructor's call
    // does nothing.
    if (!m_musicOpened)
        return;
    m_musicOpened = false;
    m_music->Close();
}

void CMainFrame::FireWindowMaxSized() { Fire("WINDOW_MAX_SIZED", IsZoomed()); }

void CMainFrame::OnClose()
{
    // Closing twice (the window manager, the script, a signal) runs the sequence once.
    if (m_closing)
        return;
    m_closing = true;
    Log("*** CMainFrame::OnClose *****");
    // With m_created false, mouse-leave and other-window events no longer reach the GUI, and
    // BringToFront does nothing while closing.
    m_created = false;
    if (m_connection)
        m_connection->SetReconnectAllowed(false);
    Log("Closing: rooms");
    if (m_roomHost)
        m_roomHost->CloseAllRooms(false);
    Log("Closing: log-out");
    ResetAfterLogout();
    if (m_connection)
        m_connection->Shutdown();
    for (UINT_PTR id : {kAutoConnectTimer, kTradeTimesTimer, kLogonGuardTimer})
        KillTimer(id);
    Log("Closing: downloads");
    m_downloads.DeleteAllMissions();
    Log("Closing: resolver");
    m_resolver.SetNotifyWindow(nullptr);
    // Stop returns the names whose look-ups are still running. They are only logged, since the
    // notify window was cleared above.
    for (const std::string& name : m_resolver.Stop())
        Skarn::Logger::Instance().LogFormat("Closing: the look-up of %s is left behind; it ends by itself", name.c_str());
    Skarn::WindowSys* windows = Skarn::getWindowSys();
    windows->RemoveWindowEventListener(this);
    if (windows->GetSystemListener() == this)
        windows->setSystemListener(nullptr);
    Log("Closing: options");
    GetGlobalOption().Save();
    GetUIShowCustomFace().Reset();
    Log("Closing: music and web page");
    CloseMusic();
    CloseWebPage();
    // The window is not destroyed inside this handler: it is hidden and kFinalCloseTimer is set.
    SetTimer(kFinalCloseTimer, kFinalCloseMs);
    if (m_widget)
        m_widget->hide();
}

void CMainFrame::OnBossKey()
{
    if (!m_widget)
        return;
    // wasVisible drives both directions: a hidden frame is brought to the front and de-iconified,
    // a visible one is minimised and then hidden. Each occupied room slot gets the pre-toggle
    // state.
    const bool wasVisible = !m_widget->isHidden();
    if (!wasVisible) {
        m_widget->BringToFront();
        SetIconic(false);
    } else {
        m_widget->showMinimized();
        m_widget->hide();
        SetIconic(true);
    }
    if (m_roomHost) {
        for (int slot = 0; slot < IRoomHost::kRoomSlots; ++slot)
            if (IGameRoom* room = m_roomHost->GetRoomAt(slot))
                room->ShowGameWindow(wasVisible);
    }
}


// A point on the root window always counts as caption. With allowLogon, a point on the Logon
// window counts when it lies in its margin. The kLogonMargin pixels become the window system's
// fractional units by dividing by the surface size; if kLogonMargin were 8, an 800-pixel-wide
// surface would give an inset of 0.01.
bool CMainFrame::HitCaption(bool allowLogon) const
{
    Skarn::WindowSys* windows = Skarn::getWindowSys();
    const Skarn::Point mouse = Skarn::InputSys::Instance().GetMouseAbsPos();
    Skarn::Window* under = windows->GetWindowAt(mouse, 0);
    if (under != nullptr && under == windows->GetRootWindow())
        return true;
    if (allowLogon && under != nullptr && under->GetName() == "Logon") {
        // The log-on page's own margin counts as caption: outside its inner rectangle.
        const Skarn::Rect outer = under->GetAbsoluteRect();
        const float width = m_widget ? static_cast<float>(m_widget->SurfacePixelWidth())
                                     : Skarn::RenderSys::Instance().GetPixelWidth();
        const float height = m_widget ? static_cast<float>(m_widget->SurfacePixelHeight())
                                      : Skarn::RenderSys::Instance().GetPixelHeight();
        // The max with 1 keeps a zero-sized surface from causing a division by zero.
        const float insetX = kLogonMargin / std::max(1.0f, width);
        const float insetY = kLogonMargin / std::max(1.0f, height);
        const Skarn::Rect inner{outer.left + insetX, outer.top + insetY, outer.right - insetX, outer.bottom - insetY};
        return !inner.Contains(mouse);
    }
    return false;
}

int CMainFrame::GetEnableMaxWindow() const { return GetFrameSettings().m_nEnableMaxWindow; }

bool CMainFrame::IsZoomed() const { return m_widget && m_widget->IsMaximized(); }

void CMainFrame::MaximizeFrame()
{
    // Does nothing while the setting disables maximising (0). m_maximized is the state the caption
    // double-click toggles on.
    if (GetEnableMaxWindow() == 0)
        return;
    m_maximized = true;
    if (m_widget)
        m_widget->Maximize();
}

void CMainFrame::RestoreFrame()
{
    m_maximized = false;
    if (m_widget)
        m_widget->Restore();
}

void CMainFrame::MinimizeFrame()
{
    if (m_widget)
        m_widget->showMinimized();
}

// Checks width, not the maximised flag: the frame counts as max-sized once it is more than 30
// pixels wider than the configured default. With a default of 1000, 1031 counts and 1030 does not.
bool CMainFrame::IsMaxSized()
{
    return m_widget && m_widget->width() > GetFrameSettings().m_nDefaultFrameWidth + 30;
}

void CMainFrame::BringToFront()
{
    // A frame that is closing stays hidden.
    if (!m_widget || !m_created)
        return;
    m_widget->BringToFront();
    SetIconic(false);
}

void CMainFrame::HideFrame()
{
    if (m_widget)
        m_widget->hide();
}

// The window manager's close: asked about a game that runs first, as every close is; the
// answer's yes closes (the scripts call CloseTarnwick).
void CMainFrame::OnFrameClose()
{
    // The running game is asked about only before closing has begun. When AskAboutRunningGame
    // returns true, no WM_CLOSE is posted here.
    if (!m_closing && m_roomHost && m_roomHost->AskAboutRunningGame(GameQuestionAfter::CloseLobby))
        return;
    PostMessage(WM_CLOSE);
}

void CMainFrame::OnFrameMouseLeave()
{
    // Mouse-leave reaches the GUI only after OnCreate finished and before closing began.
    if (m_created)
        Skarn::InputSys::Instance().InjectMouseLeave();
}

// No tooltip of the frame while a pop-up menu, a modal dialog or box, or a window of the
// program that has the keyboard is over it.
void CMainFrame::OnFrameOtherWindows(bool open)
{
    if (m_created)
        Skarn::InputSys::Instance().InjectOtherWindows(open);
}

// m_sized records that a size arrived. The layout message is posted, not sent, and only after
// OnCreate finished, so the scripts lay out after this resize handling returns.
void CMainFrame::OnRenderSurfaceResized(int pixelWidth, int pixelHeight)
{
    m_sized = true;
    m_parts.engine->OnSurfaceResized(pixelWidth, pixelHeight);
    // The scripts lay themselves out again for the new size.
    if (m_created)
        PostMessage(kMsgFrameSizeChange);
}

void CMainFrame::OnFrameKey(int qtKey, std::uint32_t nativeScanCode, bool down, bool autoRepeat)
{
    // The keyboard device reports a held key once; the repeats are text only.
    if (autoRepeat)
        return;
    // Keys with no engine mapping come back as 0 and are dropped.
    int key = QtKeyToOisKey(qtKey, nativeScanCode);
    if (key != 0)
        m_parts.engine->OnFrameKey(key, down);
}

void CMainFrame::OnFrameText(const std::u16string& text)
{
    // Characters reach the GUI as the frame's character messages: one byte each, or a
    // GBK double-byte character (lead byte high) as one message.
    std::string gbk = win32::Utf16ToGbk(text);
    // Example: "a" followed by one double-byte character gives bytes 0x61, lead, trail, sent as
    // kMsgChar 0x61 and then kMsgImeChar (lead<<8)|trail. A lead byte left at the end with no
    // trail is sent alone as kMsgChar.
    for (std::size_t i = 0; i < gbk.size(); ++i) {
        auto byte = static_cast<unsigned char>(gbk[i]);
        if (win32::IsGbkLeadByte(byte) && i + 1 < gbk.size()) {
            auto trail = static_cast<unsigned char>(gbk[++i]);
            SendMessage(Skarn::kMsgImeChar, static_cast<WPARAM>((byte << 8) | trail), 0);
        } else {
            SendMessage(Skarn::kMsgChar, byte, 0);
        }
    }
}

void CMainFrame::OnFramePreedit(const std::u16string& text)
{
    // The GUI shows what the input method composes next to the caret.
    Skarn::InputSys::Instance().SetCompositionText(win32::Utf16ToGbk(text));
}

bool CMainFrame::GetFrameCaret(int& x, int& y, int& width, int& height)
{
    Skarn::Rect caret;
    // Returns false and leaves the outputs untouched when the GUI has no caret; otherwise returns
    // the caret rectangle truncated to ints.
    if (!Skarn::InputSys::Instance().GetCaretRect(caret))
        return false;
    x = static_cast<int>(caret.left);
    y = static_cast<int>(caret.top);
    width = static_cast<int>(caret.Width());
    height = static_cast<int>(caret.Height());
    return true;
}

// Caption dragging works as a small state machine. A left press in the top kCaptionBand pixels on
// a caption spot, while not maximised, arms m_captionPress. A move past the double-click distance
// turns that into a drag. Release clears both, and a double click there toggles maximise.
void CMainFrame::OnCaptionButton(UINT message, int x, int y)
{
    if (!m_widget)
        return;
    switch (message) {
    case WM_LBUTTONDOWN:
        m_captionPress = m_captionDrag = false;
        if (y < kCaptionBand && !IsZoomed() && HitCaption(true)) {
            std::fputs("CMainFrame::OnLButtonDown, Hit Caption\n", stderr);
            // The drag starts once the pointer leaves the press's double-click distance: a
            // click or a double click there stays one.
            m_captionPress = true;
            m_pressX = x;
            m_pressY = y;
            // The point pressed stays under the pointer (the render surface fills the frame),
            // wherever the pointer is by the time the press is handled.
            const qreal ratio = m_widget->devicePixelRatioF() > 0 ? m_widget->devicePixelRatioF() : 1.0;
            // Example: a press at x 200 device pixels with ratio 2 stores 100, the logical offset
            // from the frame's left edge that WM_MOUSEMOVE keeps under the cursor.
            m_dragX = static_cast<int>(x / ratio);
            m_dragY = static_cast<int>(y / ratio);
        }
        break;
    case WM_MOUSEMOVE:
        // The distance is checked per axis in device pixels. If kDoubleClickPixels were 4, a move
        // from x 100 to 105 would start the drag and a move to 104 would not.
        if (m_captionPress && (std::abs(x - m_pressX) > CGuiInputRouter::kDoubleClickPixels ||
                               std::abs(y - m_pressY) > CGuiInputRouter::kDoubleClickPixels)) {
            m_captionPress = false;
            // The window manager moves the window; without one the frame follows the mouse.
            m_captionDrag = !m_parts.engine->MoveByWindowManager(static_cast<std::uint64_t>(m_widget->winId()));
        }
        if (m_captionDrag) {
            const QPoint cursor = QCursor::pos();
            m_widget->move(cursor.x() - m_dragX, cursor.y() - m_dragY);
        }
        break;
    case WM_LBUTTONUP:
        m_captionPress = m_captionDrag = false;
        break;
    case WM_LBUTTONDBLCLK:
        if (y < kCaptionBand && HitCaption(true)) {
            if (m_maximized)
                RestoreFrame();
            else
                MaximizeFrame();
        }
        break;
    default:
        break;
    }
}

void CMainFrame::OnWindowEvent(int type, Skarn::Window* window)
{
    // Only mouse-down events that name a window matter; anything else, or a missing EMotion
    // window, leaves the picker as it is.
    if (type != Skarn::kWindowEventMouseDown || window == nullptr)
        return;
    // The emoticon picker closes when anything else is clicked.
    Skarn::Window* picker = FindScriptWindow("EMotion");
    if (picker == nullptr)
        return;
    if (!picker->IsAncestorOf(window))
        picker->SetVisible(false);
}

void CMainFrame::OnDisplaySizeChanged(int, int)
{
    // Logs to standard error every time and to the log only when logging is on. Unlike
    // FireWindowMaxSized, the event uses IsMaxSized's width test, not the widget's maximised flag.
    std::fprintf(stderr, "CGameBaseDlg::OnSize %d\n", IsMaxSized() ? 1 : 0);
    if (Skarn::Logger::Instance().GetLogLevel() != 0)
        Skarn::Logger::Instance().LogFormat("CGameBaseDlg::OnSize %d", IsMaxSized() ? 1 : 0);
    Fire("WINDOW_MAX_SIZED", IsMaxSized());
}
