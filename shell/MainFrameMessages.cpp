// The main frame's message map: timers, commands, the messages other parts post to it,
// the download reports, and the frame-size pump.
#include "shell/MainFrame.h"
#include "shell/MainFrameInternal.h"

#include "download/DownLoadServers.h"
#include "foundation/ClientConfig.h"
#include "lobby/gamelist/GameListData.h"
#include "lobby/IRoomHost.h"
#include "lobby/LobbyMessages.h"
#include "lobby/LobbyServiceLink.h"
#include "lobby/LogonWindowLink.h"
#include "lobby/SelfUserRecord.h"
#include "platform/skarn/Logger.h"
#include "platform/skarn/UIGroupInterface.h"
#include "platform/win32/MessageQueue.h"
#include "platform/win32/Tick.h"
#include "platform/win32/widgets/FrameWidget.h"
#include "shell/LobbyWebHost.h"
#include "shell/RenderEngine.h"

#include <OGRE/OgreRenderWindow.h>

#include <arpa/inet.h>

#include <atomic>
#include <chrono>
#include <thread>

using frame_detail::Fire;
using frame_detail::Log;

// An empty name gives null without asking the window system; any other name is looked up by the
// window system, which returns null when no window has that name.
Skarn::Window* FindScriptWindow(const std::string& name)
{
    return name.empty() ? nullptr : Skarn::getWindowSys()->GetWindow(name);
}

// Every handled message returns 0. A timer or command whose id no handler claims, a hot key other
// than the boss key, and every message not listed here go on to DefWindowProc.
LRESULT CMainFrame::OwnWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        return OnCreate();
    case WM_CLOSE:
        OnClose();
        return 0;
    case WM_TIMER:
        if (OnTimer(wParam))
            return 0;
        break;
    case WM_COMMAND:
        // Only the low word of wParam, the command id, reaches OnCommand; the high word is
        // dropped.
        if (OnCommand(static_cast<WORD>(wParam & 0xFFFF)))
            return 0;
        break;
    case WM_HOTKEY:
        if (wParam == kBossHotKeyId) {
            OnBossKey();
            return 0;
        }
        break;
    case WM_DESTROY:
        // The widget is hidden before the quit message is posted, so it does not stay on screen
        // while the loop winds down.
        if (m_widget)
            m_widget->hide();
        // The main window's end ends the message loop.
        PostQuitMessage(0);
        return 0;
    case kMsgCloseRoom:
        // A closed room is freed now, after the handler that closed it has returned; the
        // message names it by a token of the host, never by a pointer.
        if (m_roomHost)
            m_roomHost->ReleaseClosedRoom(static_cast<std::uintptr_t>(wParam));
        return 0;
    case WM_DOWNLOAD_START:
        OnDownLoadStart(lParam);
        return 0;
    case WM_DOWNLOAD_PROGRESS:
        OnDownLoadUpdate(lParam);
        return 0;
    case WM_DOWNLOAD_END:
        OnDownLoadEnd(wParam, lParam);
        return 0;
    case WM_DOWNLOAD_SHOW_UI:
        Fire("SHOW_DOWN_LOAD_UI", 0);
        return 0;
    case kMsgConnectRoom:
        // wParam and lParam are the two 16-bit keys FindRoom takes. When there is no room host or
        // no matching room, nothing happens and the message still counts as handled.
        if (m_roomHost) {
            if (IGameRoom* room = m_roomHost->FindRoom(static_cast<WORD>(wParam), static_cast<WORD>(lParam)))
                m_roomHost->ConnectRoom(room);
        }
        return 0;
    case kMsgEnterRoom:
        if (m_roomHost) {
            if (CGameListServerItem* server =
                    GetGameListData().FindServer(static_cast<WORD>(wParam), static_cast<WORD>(lParam)))
                m_roomHost->EnterGameRoom(*server);
        }
        return 0;
    // values[0] sets the order of the two parties. When it is 0, the user's game id and nickname
    // come first and the other party's id (values[1]) and name (texts[0]) follow. Otherwise the
    // other party comes first. The amount (values[2]), texts[1], values[3] and values[4] stay in
    // the same places either way.
    case kMsgSendGoldSuccess: {
        const SelfUserRecord& self = GetSelfUserRecord();
        const CClientConfig::ScoreForm& form = CClientConfig::GetInstance().GetScoreForm();
        const unsigned long selfId = self.dwGameID, otherId = form.values[1];
        const char* otherName = form.texts[0];
        const unsigned long amount = form.values[2], third = form.values[3], record = form.values[4];
        if (form.values[0] == 0)
            Fire("SEND_GOLD_SUCCESS", selfId, self.szNickName, otherId, otherName, amount, form.texts[1], third, record);
        else
            Fire("SEND_GOLD_SUCCESS", otherId, otherName, selfId, self.szNickName, amount, form.texts[1], third, record);
        return 0;
    }
    case kMsgSavedLogon:
        // The SDO log-in page is hidden first; only then does the log-on run with the saved input.
        Fire("HIDE_SDO_LOGIN", 0);
        m_logon->LogonWithSavedInput();
        return 0;
    case kMsgResolved:
        return OnResolved(wParam);
    case kMsgRegister:
        m_logon->SubmitRegistration();
        return 0;
    case kMsgShowBindWindow:
        Fire("SHOW_BIND_WINDOW", static_cast<unsigned>(wParam));
        return 0;
    case kMsgBackToRelogon:
        // A page went back to the log-on card: the sign-in ends there.
        EndSignIn();
        return 0;
    case kMsgFreshGold:
        m_service->FreshGold();
        return 0;
    case kMsgShowPendingWindow:
        if (Skarn::Window* window = FindScriptWindow(GetLobbyWebHost().GetPendingWindowName()))
            window->SetVisible(true);
        return 0;
    case kMsgBindMachineState: {
        // Each of the four status bits goes to the scripts as its own true or false value, in the
        // order machine-bound, 8, 40, 100.
        const std::uint16_t status = GetSelfUserRecord().wStatus;
        Fire("BINDMAC_STATE_CHANGE", (status & SelfUserRecord::kStatusMachineBound) != 0,
             (status & SelfUserRecord::kStatusBind8) != 0, (status & SelfUserRecord::kStatusBind40) != 0,
             (status & SelfUserRecord::kStatusBind100) != 0);
        return 0;
    }
    case kMsgShowPendingText:
        ShowErrorString(GetLobbyWebHost().GetPendingMessageText(), true, 10);
        return 0;
    case kMsgGameDownloaded:
        OnGameDownLoaded(static_cast<WORD>(wParam));
        return 0;
    case kMsgFrameSizeChange:
        OnFrameSizeChange();
        return 0;
    default:
        break;
    }
    return DefWindowProc(message, wParam, lParam);
}

bool CMainFrame::OnTimer(UINT_PTR id)
{
    // The lobby connection sees every timer first. Any id it claims (its 430, 431, 433 and 438)
    // never reaches the frame's own cases below.
    if (m_connection && m_connection->OnTimer(id))
        return true;
    switch (id) {
    // This timer is one-shot: it is killed before the window is destroyed, so it cannot fire on a
    // window that is going away.
    case kFinalCloseTimer:
        KillTimer(kFinalCloseTimer);
        Log("Closing: the window goes");
        DestroyWindow();
        return true;
    // This timer is not killed, so the trade-time refresh repeats on every tick.
    case kTradeTimesTimer:
        m_service->RefreshTradeItemTimes();
        return true;
    case kAutoConnectTimer:
        OnAutoConnect();
        return true;
    case kLogonGuardTimer:
        // The guard is one-shot: it is killed first, so the log-on window gets its timeout report
        // only once.
        KillTimer(kLogonGuardTimer);
        m_logon->OnLogonConnectTimeout();
        return true;
    default:
        return false;
    }
}

void CMainFrame::OnAutoConnect()
{
    // The walk enters each room once for the user who logged on: it ends after the last
    // room, and as soon as nobody is signed in (pushed out by a log-on elsewhere, refused
    // for its version), as the log-off ends it.
    CGameListServerItem* server =
        GetSelfUserRecord().IsLoggedOn() ? GetGameListData().GetServerItem(m_autoConnectIndex) : nullptr;
    // The walk ends at the first index that has no server item, or at once when the user is no
    // longer logged on. The log line records which of the two it was.
    if (server == nullptr) {
        Log(GetSelfUserRecord().IsLoggedOn() ? "Room walk: every room entered" : "Room walk: nobody signed in");
        StopAutoConnect();
        return;
    }
    // The index moves on before the room is entered, so the next tick goes to the next room even
    // when this entry fails or there is no room host.
    ++m_autoConnectIndex;
    if (m_roomHost)
        m_roomHost->EnterGameRoom(*server);
}

bool CMainFrame::OnCommand(WORD id)
{
    switch (id) {
    case 1000:
        MinimizeFrame();
        return true;
    // This toggles on the frame's own maximized mark rather than asking the window system.
    case 1001:
        if (m_maximized)
            RestoreFrame();
        else
            MaximizeFrame();
        return true;
    case 1006:
        // Outside a game room the command is still claimed, but nothing is shown.
        if (IsInGameRoom())
            ShowErrorString("请先退出游戏房间，再打开游戏银行！", "提示信息", 0, true, 10);
        return true;
    case 1009:
        if (m_roomHost)
            m_roomHost->OnFrameCommand1009();
        return true;
    case 1010:
        if (m_roomHost)
            m_roomHost->OnFrameCommand1010();
        return true;
    case 1032:
        if (m_roomHost)
            m_roomHost->ResetRoomState();
        return true;
    // These ids are claimed with nothing done, so they never reach DefWindowProc.
    case 1002: case 1003: case 1004: case 1005: case 1007: case 1008: case 1129:
        return true;
    default:
        return false;
    }
}

// wParam is the resolver's entry index, and the entry's state picks its use: 2 is the property
// server, 1 a log-on server, 3 a download server. Any other state is ignored. An entry counts as
// resolved when its address is not kNoAddress.
LRESULT CMainFrame::OnResolved(WPARAM index)
{
    const int entry = static_cast<int>(index);
    const std::string name = m_resolver.GetHostName(entry);
    const std::uint32_t address = m_resolver.GetHostAddress(entry);
    const std::uint32_t kind = m_resolver.GetHostState(entry);
    Skarn::Logger::Instance().LogFormat("OnURLResolved,%s IP=%s", name.c_str(), DottedAddress(address).c_str());
    const bool resolved = address != CServerAddressTable::kNoAddress;
    if (kind == 2 && resolved && m_connection) {
        m_connection->AddResolvedAddress(address);
        // The property server is contacted only when a user is already logged on; otherwise the
        // address is just stored.
        if (m_logon->IsUserLoggedOn())
            m_connection->ConnectPropertyServer();
    } else if (kind == 1 && resolved) {
        if (!m_logonServers.Add(address))
            Skarn::Logger::Instance().LogFormat("Logon server %s dropped: the table is full", name.c_str());
        if (m_logon->IsLogonPending())
            m_logon->StartLogon();
    } else if (kind == 3 && (resolved || name.find(':') != std::string::npos)) {
        if (m_downloadServer.empty())
            m_downloadServer = name;
        AddDownLoadServer(name.substr(0, 259));
    }
    return 0;
}

// Only missions marked to show UI report their start. Kind id 0 keeps the name "游戏大厅". A nonzero
// id missing from the game list sends no event. The size goes out in KB: 5,242,880 bytes >> 10
// gives 5120.
void CMainFrame::OnDownLoadStart(LPARAM lParam)
{
    CDownLoadMission* mission = m_downloads.FindMission(lParam);
    if (mission == nullptr || mission->GetTask().cbShowUI == 0)
        return;
    const WORD kindId = static_cast<WORD>(mission->GetMissionId());
    std::string name = "游戏大厅";
    if (const CGameListKindItem* kind = GetGameListData().FindKind(kindId))
        name = kind->GetKindInfo().szKindName;
    else if (kindId != 0)
        return;
    const unsigned long totalKb = static_cast<unsigned long>(mission->GetThread().GetTotalBytes() >> 10);
    Fire("DOWN_LOAD_START", static_cast<unsigned long>(kindId), name.c_str(), totalKb);
}

void CMainFrame::OnDownLoadUpdate(LPARAM lParam)
{
    CDownLoadMission* mission = m_downloads.FindMission(lParam);
    if (mission == nullptr || mission->GetTask().cbShowUI == 0)
        return;
    CDownLoadThread& thread = mission->GetThread();
    const std::uint64_t total = thread.GetTotalBytes();
    // For example, 1,048,576 of 4,194,304 bytes gives 25.0. A total of 0 gives 0 rather than
    // dividing by zero.
    const float percent = total > 0 ? static_cast<float>(thread.GetDoneBytes()) / static_cast<float>(total) * 100.0f : 0.0f;
    Fire("DOWN_LOAD_UPDATE", static_cast<unsigned long>(mission->GetMissionId()), percent,
         static_cast<unsigned long>(thread.GetSpeed()));
}

void CMainFrame::OnDownLoadEnd(WPARAM success, LPARAM lParam)
{
    CDownLoadMission* mission = m_downloads.FindMission(lParam);
    if (mission == nullptr)
        return;
    const tagDownLoadTask& task = mission->GetTask();
    const WORD kindId = static_cast<WORD>(mission->GetMissionId());
    // For a kind in the game list, only a success refreshes it. Id 0 and unknown kinds go to
    // OnDownLoadEnded with the success flag.
    if (kindId != 0 && GetGameListData().FindKind(kindId) != nullptr) {
        if (success != 0)
            OnGameDownLoaded(kindId);
    } else {
        OnDownLoadEnded(success != 0);
    }
    if (task.cbShowUI != 0) {
        Fire("DOWN_LOAD_END", static_cast<unsigned long>(kindId));
        // What the install step could not do here (a Windows setup, a damaged package, a
        // new lobby to put in place by hand) stays on screen until the user closes it.
        const std::string note = mission->GetInstallNote();
        if (!note.empty()) {
            ShowErrorString(note.c_str(), false, 0);
        } else if (success == 0) {
            char text[512];
            // snprintf cuts the text to 511 bytes, so a long file name cannot overflow the buffer.
            std::snprintf(text, sizeof text, "%s下载失败，请检查你的网络连接是否正常！", task.szFileName);
            ShowErrorString(text, true, 10);
        }
    }
    // Every ended mission goes back to the manager, shown or not.
    m_downloads.RetireMission(mission);
}

bool CMainFrame::OnGameDownLoaded(WORD kindId)
{
    CGameListData& list = GetGameListData();
    // The kind is refreshed before listeners are told, so they read the new data.
    list.RefreshKind(kindId);
    list.OnKindRefreshed(kindId);
    return true;
}

// Takes no action: the success flag is ignored and it always answers true.
bool CMainFrame::OnDownLoadEnded(bool) { return true; }

void CMainFrame::OnFrameSizeChange()
{
    // The engine draws a frame only once creation has got past the 3D set-up. The event still
    // fires before that, with 0 by 0 when there is no widget yet. Height is sent before width.
    if (m_created)
        m_parts.engine->RenderOneFrame();
    int width = 0, height = 0;
    if (m_widget) {
        width = m_widget->width();
        height = m_widget->height();
    }
    Fire("FRAME_SIZE_CHANGE", height, width);
}

void CMainFrame::PumpFrameSizeChange(CMainFrame* frame)
{
    if (frame == nullptr)
        return;
    // burst and lastSend are static, so every call of the pump shares them, on any thread and for
    // any frame.
    static std::atomic<int> burst{0};
    static std::atomic<std::uint32_t> lastSend{0};
    const HWND hWnd = frame->GetSafeHwnd();
    // The frame's fields are read on its own thread only: IsWindow and the message answer.
    while (hWnd != nullptr && ::IsWindow(hWnd) && frame->m_created) {
        const std::uint32_t now = GetTickCount();
        // A gap of more than 200 ms since the last send starts a new burst. With sends at 0, 15
        // and 30 ms, the loop then sleeps until about 231 ms and sends three more, so bursts
        // repeat about every 200 ms.
        if (now - lastSend.load() > 200)
            burst = 0;
        if (burst < 3) {
            ::SendMessage(hWnd, kMsgFrameSizeChange, 0, 0);
            ++burst;
            lastSend = GetTickCount();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
}
