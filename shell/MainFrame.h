// The lobby's main frame: its one top-level window and the owner of everything that lives as
// long as the lobby: the settings of "GameClient.INI", the log-on window, the room host, the
// download manager, the host-name resolver, the lobby server connection, the skins and the
// self-info panel's pictures. Creation runs the 3D and GUI set-up and the rest of the
// lobby's start in a fixed order; closing takes it all down in order.
//
// The frame's behaviour lives in three files: MainFrame.cpp (creation, closing, window
// behaviour), MainFrameMessages.cpp (message handlers, timers, downloads, listeners) and
// MainFrameServices.cpp (what lobby code asks of the frame through lobby/MainFrameLink.h).
#pragma once

#include "download/DownLoadManager.h"
#include "platform/zeltor/ClientSocket.h"
#include "foundation/HostResolver.h"
#include "foundation/IniDictionary.h"
#include "foundation/SkinList.h"
#include "lobby/LobbyConnection.h"
#include "lobby/MainFrameLink.h"
#include "platform/skarn/SkarnCore.h"
#include "platform/win32/Window.h"
#include "platform/win32/widgets/FrameWidgetSink.h"
#include "shell/FramePlacement.h"
#include "shell/LobbyServerConnection.h"
#include "shell/SelfInfoImages.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

class CPlazaWnd;
class CRenderEngine;
class IRoomHost;
class ILobbyServiceLink;
class ILogonWindowLink;
namespace win32 {
class FrameWidget;
}

// The music player as the frame drives it; the program's is CBassMusicManager's one player.
class IFrameMusicPlayer {
public:
    virtual ~IFrameMusicPlayer() = default;
    // Opens the audio output for the window and loads `file` (program text) as music 1,
    // playing in a loop when played; false when there is no output or the file cannot be
    // played.
    virtual bool Open(HWND window, const std::string& file) = 0;
    // op 0 play, 1 play from the start, 2 pause, 3 stop.
    virtual bool Command(int soundId, int op) = 0;
    // Closes the output: every loaded music goes with it.
    virtual void Close() = 0;
};

class CMainFrame : public win32::CWindow,
                   public win32::IFrameWidgetSink,
                   public IMainFrameLink,
                   public IItemPurchaseGuard,
                   public ILobbyConnectionHost,
                   public IDownLoadSink,
                   public Skarn::IWindowEventListener,
                   public Skarn::ISystemListener {
public:
    static constexpr int kBossHotKeyId = 256;
    static constexpr int kMinWidth = 1024;
    static constexpr int kMinHeight = 740;
    static constexpr int kCaptionBand = 129;  // the script UI's caption: the top 129 pixels
    static constexpr float kLogonMargin = 8.0f;  // the log-on page's frame, counted as caption
    // The background music (music 1), below the program folder.
    static constexpr const char* kBackgroundMusicFile = "Res/Sound/BackMusic.ogg";

    // Window timers of the frame (the lobby connection's 430, 431, 433 and 438 are
    // CLobbyServerConnection's).
    static constexpr UINT_PTR kAutoConnectTimer = 421;
    static constexpr UINT_PTR kTradeTimesTimer = 432;
    static constexpr UINT_PTR kFinalCloseTimer = 436;
    static constexpr UINT_PTR kLogonGuardTimer = 439;
    static constexpr UINT kAutoConnectMs = 3000;
    static constexpr UINT kTradeTimesMs = 60000;
    static constexpr UINT kFinalCloseMs = 1500;
    static constexpr UINT kLogonGuardMs = 3000;

    // Messages of the frame (besides the window system's).
    static constexpr UINT kMsgCloseRoom = WM_USER + 10;
    static constexpr UINT kMsgConnectRoom = WM_USER + 15;
    static constexpr UINT kMsgEnterRoom = WM_USER + 16;
    static constexpr UINT kMsgSendGoldSuccess = WM_USER + 17;
    static constexpr UINT kMsgSavedLogon = WM_USER + 18;
    static constexpr UINT kMsgResolved = WM_USER + 19;
    static constexpr UINT kMsgRegister = WM_USER + 20;
    static constexpr UINT kMsgShowBindWindow = WM_USER + 21;
    static constexpr UINT kMsgBackToRelogon = WM_USER + 22;
    static constexpr UINT kMsgFreshGold = WM_USER + 24;
    static constexpr UINT kMsgShowPendingWindow = WM_USER + 25;
    static constexpr UINT kMsgBindMachineState = WM_USER + 26;
    static constexpr UINT kMsgShowPendingText = WM_USER + 27;
    static constexpr UINT kMsgGameDownloaded = WM_USER + 100;
    static constexpr UINT kMsgFrameSizeChange = WM_APP + 1000;

    // What the frame is made of besides its own members. Unset entries take the program's
    // own parts: the log-on window (a CPlazaWnd of the frame's own), the lobby service, the
    // client-socket component, message boxes, the music player, the system clock, rand().
    struct Parts {
        CRenderEngine* engine = nullptr;  // required: the 3D set-up run by creation
        ILogonWindowLink* logon = nullptr;
        ILobbyServiceLink* service = nullptr;
        // Makes the lobby socket; null when it cannot be made.
        std::function<IClientSocket*()> createSocket;
        // A message box titled "提示信息" with the error icon; returns at once (the box
        // does not wait for the user).
        std::function<void(const char* gbkText)> messageBox;
        IFrameMusicPlayer* music = nullptr;
        win32::IClock* clock = nullptr;
        std::function<unsigned()> random;
        std::string programFolder;  // program text; empty: the application's
        bool startResolver = true;
        // How the resolver turns a server name into an address on its look-up threads;
        // empty: the system's (foundation/HostNameResolver.h).
        CThreadHostNameResolver::LookUp lookUp;
        // Makes the room host; empty: the program's (room/host/RoomHost.h).
        std::function<std::unique_ptr<IRoomHost>()> createRoomHost;
    };

    explicit CMainFrame(Parts parts);
    ~CMainFrame() override;

    // Creates the frame on screen (class name, rectangle), then its window object, whose
    // WM_CREATE runs OnCreate. False when the window could not be made at all.
    bool Create(const std::string& className, const FrameRect& rect);

    // The 3D set-up failed during creation (the frame is hidden then).
    bool Is3DFailed() const { return m_3dFailed; }
    // Creation got past the 3D set-up and closing has not begun.
    bool IsCreated() const { return m_created.load(); }
    bool IsClosing() const { return m_closing; }
    bool IsBossKeyRegistered() const { return m_bossKeyRegistered; }

    // Every message first goes through the hook when one is installed.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // Installs `proc` in front of the frame's own procedure; returns the previous one.
    Skarn::WNDPROC Subclass(Skarn::WNDPROC proc);
    // The frame's own procedure, for a handle of a frame.
    static LRESULT FrameProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

    // True when the GUI window under the mouse is the GUI's root sheet, or (with
    // `allowLogon`) the script window "Logon" outside its inner rectangle.
    bool HitCaption(bool allowLogon) const;
    int GetEnableMaxWindow() const;
    bool IsMaximizedMark() const { return m_maximized; }
    bool IsZoomed() const;

    // GameClient.INI as iniparser reads it ("section:key").
    std::string GetConfigString(const char* section, const char* key, const char* defaultValue) const;
    const std::string& IniPath() const { return m_iniPath; }

    win32::FrameWidget* Widget() const { return m_widget.get(); }
    // Brings the frame to the front (asked by a second instance).
    void BringToFront();
    void HideFrame();

    CLobbyServerConnection* Connection() const { return m_connection.get(); }
    CHostResolver& Resolver() { return m_resolver; }
    CDownLoadManager& Downloads() { return m_downloads; }
    IRoomHost* RoomHost() const { return m_roomHost.get(); }
    CSelfInfoImages& SelfInfoImages() { return m_selfInfo; }

    // Frame-size messages sent to the frame from another thread, in bursts of three about
    // 15 ms apart while the frame is created; returns when closing begins or the window
    // is gone. Blocks its caller: run it on a thread of its own.
    static void PumpFrameSizeChange(CMainFrame* frame);

    // The user's gold changed in a room: the figures go to the scripts and the open rooms.
    void UpdateUserGold(const std::uint32_t* id);

    // IFrameWidgetSink
    void OnFrameClose() override;
    void OnRenderSurfaceResized(int pixelWidth, int pixelHeight) override;
    void OnFrameKey(int qtKey, std::uint32_t nativeScanCode, bool down, bool autoRepeat) override;
    void OnFrameText(const std::u16string& text) override;
    void OnFramePreedit(const std::u16string& text) override;
    bool GetFrameCaret(int& x, int& y, int& width, int& height) override;
    void OnFrameMinimized(bool minimized) override { SetIconic(minimized); }
    // The GUI lets go of what the pointer was over: a tooltip does not stay behind a dialog
    // or outside the frame.
    void OnFrameMouseLeave() override;
    void OnFrameOtherWindows(bool open) override;

    // The log-out clean-up of every end of a sign-in (EndSignIn) and of closing: the user
    // record cleared (level 1) and shown so, nobody's options folder, the room walk stopped,
    // the user's lobby state forgotten, the lobby connection closed with every timer of it,
    // the log-on connection closed and the account texts (the log-on manager's, a page's)
    // forgotten. The rooms and the scripts are the callers'.
    void ResetAfterLogout();

    // IMainFrameLink
    HWND GetMainWindow() override { return GetSafeHwnd(); }
    void GetConfigString(const char* section, const char* key, const char* defaultValue, char* buffer,
                         std::uint32_t size) override;
    int GetConfigInt(const char* section, const char* key, int defaultValue) override;
    CServerAddressTable& GetLogonServerTable() override { return m_logonServers; }
    void SetLogonGuard(bool start) override;
    void ConnectPropertyServer() override;
    void SetLobbyLogonRetry(bool start) override;
    void StopLobbyReconnect() override;
    void TakeLobbyOffLine(LobbyOffLine why) override;
    void SetPropertyServerAddress(const char* hostList) override;
    void StartAutoConnect() override;
    void SaveSuccessLogonServer() override;
    bool RestartResolver() override;
    void UpdateUserInfo() override;
    void EndSignIn() override;
    void OnItemUsed(const ItemUsedRecord& record) override;
    // A gift needs nothing of the frame: the lobby service fills the bag and tells the scripts.
    void OnItemGiftReceived(const std::uint8_t*, std::uint16_t) override {}
    void NotifyAllRooms() override;
    bool IsInGameRoom() override;
    bool DownLoadClient(const char* name, const char* file, std::uint16_t kindId, std::uint8_t flag,
                        std::uint32_t extra) override;
    bool DownLoadLogonAd(const char* name, std::uint8_t flag, std::uint32_t kind) override;
    void CancelDownload(std::uint16_t kindId) override;
    // The skin list; read on first use when creation did not read it (no SkinID), so the
    // scripts' skin functions find the skins.
    CSkinList& GetSkinList() override;
    bool PlayMusic(int soundId, int mode) override;
    void MinimizeFrame() override;
    void MaximizeFrame() override;
    void RestoreFrame() override;
    bool IsMaxSized() override;
    void CloseFrame() override { PostMessage(WM_CLOSE); }

    // IItemPurchaseGuard
    bool CanBuyItems() override;

    // ILobbyConnectionHost
    void OnLobbyState(int state, int value) override;
    void ShowErrorText(const char* text) override;
    void ShowMessageText(const char* text) override;

    // IDownLoadSink
    bool OnGameDownLoaded(WORD kindId) override;
    bool OnDownLoadEnded(bool success) override;

    // Skarn::IWindowEventListener, Skarn::ISystemListener
    void OnWindowEvent(int type, Skarn::Window* window) override;
    void OnDisplaySizeChanged(int width, int height) override;

protected:
    virtual LRESULT OwnWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual int OnCreate();
    virtual void OnClose();
    virtual void OnBossKey();

private:
    // MainFrameMessages.cpp
    bool OnTimer(UINT_PTR id);
    bool OnCommand(WORD id);
    LRESULT OnResolved(WPARAM index);
    void OnDownLoadStart(LPARAM mission);
    void OnDownLoadUpdate(LPARAM mission);
    void OnDownLoadEnd(WPARAM success, LPARAM mission);
    void OnFrameSizeChange();
    void OnCaptionButton(UINT message, int x, int y);
    // The place asked for, or the next free one when another lobby's frame stands there
    // (PlaceFrame).
    FrameRect AwayFromOtherFrames(const FrameRect& wanted) const;
    // Timer 421: the next room of the walk, or the walk's end (StopAutoConnect).
    void OnAutoConnect();
    void StopAutoConnect();

    void ShowMessage(const char* text);
    void FireWindowMaxSized();
    void QueueServerList(const char* section, std::uint32_t kind);
    void OpenMusic();
    void CloseMusic();
    // The output and the background music, put off until the first frame is drawn (or a
    // script's first music command): once, never while closing.
    void StartMusic();

    Parts m_parts;
    std::unique_ptr<IFrameMusicPlayer> m_ownMusic;  // the program's player, unless one was given
    IFrameMusicPlayer* m_music;
    std::unique_ptr<CPlazaWnd> m_ownLogon;  // the program's log-on window, unless one was given
    ILogonWindowLink* m_logon;
    ILobbyServiceLink* m_service;
    std::unique_ptr<IRoomHost> m_roomHost;
    CSelfInfoImages m_selfInfo;
    CDownLoadManager m_downloads;
    CHostResolver m_resolver;
    std::unique_ptr<ISkinGui> m_skinGui;
    CSkinList m_skins;
    bool m_skinListRead = false;
    CSocketComponentHelper m_socketHelper;
    IClientSocket* m_socket = nullptr;
    std::unique_ptr<CLobbyServerConnection> m_connection;
    CIniDictionary m_ini;
    std::string m_iniPath;
    std::string m_folder;
    CServerAddressTable m_logonServers;
    std::string m_downloadServer;

    std::unique_ptr<win32::FrameWidget> m_widget;
    Skarn::WNDPROC m_hook = nullptr;
    int m_autoConnectIndex = 0;
    bool m_maximized = false;
    bool m_3dFailed = false;
    std::atomic<bool> m_created{false};  // read by the frame-size pump's thread
    bool m_closing = false;
    bool m_sized = false;
    bool m_bossKeyRegistered = false;
    bool m_musicOpened = false;  // the output was opened and is not closed yet
    bool m_musicPending = false;  // StartMusic waits for the first frame
    // Alive as long as this frame: what it leaves to the engine's later frames checks it.
    std::shared_ptr<const bool> m_alive = std::make_shared<const bool>(true);
    // A press in the caption band, until the pointer leaves its double-click distance (then
    // the window manager moves the frame, or the frame follows the pointer: m_captionDrag).
    bool m_captionPress = false;
    int m_pressX = 0, m_pressY = 0;  // in pixels of the render window
    bool m_captionDrag = false;
    int m_dragX = 0, m_dragY = 0;
};

// The application's main frame, or null.
CMainFrame* AfxGetMainFrame();

// The script window of that name anywhere below the GUI's root sheet, or null.
Skarn::Window* FindScriptWindow(const std::string& name);
