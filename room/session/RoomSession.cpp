/*
 * Runs one room's life. InitGameChannel sets up the socket, game bridge and CRoomConnection.
 * ConnectRoomServer then starts an entry that moves through the Connecting, Awaiting and Listing
 * stages under entry timers, until the room is usable or the entry is given up. Socket events
 * first pass DropsEventsOf, which drops those of a closed room, an abandoned entry or another
 * socket; the rest are dispatched and then followed by FollowEntry. These paths share the room
 * state, the entry stage and the closed and abandoned flags. Other actions go to the services in
 * m_Env, and CloseRoom, run by the destructor if not before, ends everything once.
 */
#include "room/session/RoomSession.h"

#include "foundation/ClientVersion.h"
#include "foundation/GameListRecords.h"
#include "foundation/GameOption.h"
#include "platform/brannic/LittleEndian.h"
#include "lobby/MainFrameLink.h"
#include "lobby/SelfUserRecord.h"
#include "platform/skarn/Logger.h"
#include "platform/win32/Clock.h"
#include "room/bridge/GameProgram.h"
#include "room/messages/RoomDispatch.h"

#include <atomic>
#include <cstdio>

// The build fails if the connection's timer ids stop matching the room's, since both sides name
// the same timers.
static_assert(kConnectGuardTimer == ROOM_TIMER_CONNECT, "the connection's guard is the room's timer 283");
static_assert(kLookUpDeadlineTimer == ROOM_TIMER_LOOK_UP, "the look-up's deadline is the room's timer 285");

namespace {

// Why an entry failed, and the note of a first entry that failed so (a reconnect tells the
// first in its own note, GiveUpEntry).
constexpr const char* kNoAnswer = "房间服务器没有响应";
constexpr const char* kNoAnswerNote = "房间服务器没有响应，请稍后再试，或进入其他房间。";
constexpr const char* kServerClosed = "房间服务器断开了连接";
constexpr const char* kServerClosedNote = "房间服务器断开了连接，请稍后再试，或进入其他房间。";

// Each session gets a distinct serial, starting at 1, which Ask uses to tell it apart from a later
// session of the same room.
std::uint64_t NextSerial()
{
    static std::uint64_t serial = 0;
    return ++serial;
}

RoomServices ServicesOf(const RoomEnvironment& env)
{
    RoomServices services;
    services.events = env.events;
    services.notices = env.notices;
    services.chat = env.chat;
    services.lobby = env.lobby;
    services.timers = env.timers;
    services.frame = env.frame;
    services.now = env.now;
    const win32::IClock* clock = env.clock;
    // The clock pointer is copied, so the tick function falls back to the system clock exactly as
    // NowMs does.
    services.tickMs = [clock] { return clock != nullptr ? clock->NowMs() : win32::SystemClock().NowMs(); };
    services.programFolder = env.programFolder;
    return services;
}

}  // namespace

// ServicesOf reads env in the base initializer, which runs before m_Env takes env by move, so it
// still sees every service.
CRoomSession::CRoomSession(const tagGameServer& server, const tagGameKind* kind, RoomEnvironment env)
    : CRoomContext(server, kind, ServicesOf(env), static_cast<IRoomActions&>(*this)),
      m_Env(std::move(env)),
      m_qwSerial(NextSerial())
{
    m_pTableSink = this;
    SetHandleRoom(static_cast<const IGameRoom*>(this));
    m_UserManager.SetUserManagerSink(this);
    // The session registers as table sink, game room and user manager sink, then records when the
    // room was entered.
    m_tEntered = Now();
}

CRoomSession::~CRoomSession()
{
    // The user manager sink is removed only after CloseRoom has run.
    CloseRoom();
    m_UserManager.SetUserManagerSink(nullptr);
}

std::uint64_t CRoomSession::NowMs() const
{
    return m_Env.clock != nullptr ? m_Env.clock->NowMs() : win32::SystemClock().NowMs();
}

std::uint16_t CRoomSession::OwnStatus() const
{
    // With no own user, the status reads as US_LEFT.
    return OwnUser() != nullptr ? OwnUser()->GetUserData()->cbUserStatus : std::uint16_t{US_LEFT};
}

// --- life

bool CRoomSession::InitGameChannel()
{
    // A socket from the environment is used as given; a new instance is created only when there is
    // none.
    m_pSocket = m_Env.socket;
    if (m_pSocket == nullptr) {
        if (!m_SocketHelper.CreateInstance()) {
            Skarn::Logger::Instance().LogFormat("Room %u/%u: %s", KindID(), ServerID(), m_SocketHelper.GetErrorText());
            return false;
        }
        m_pSocket = m_SocketHelper.GetInterface();
    }
    if (!m_pSocket->SetSocketSink(static_cast<IClientSocketSink*>(this)))
        return false;
    m_pSocket->SetLogFile("GameNet.log");
    m_nTableAnimateId = ReadTableAnimateId(m_Env.programFolder, Kind());
    if (m_Env.bridge != nullptr && !m_Env.bridge->Open())
        return false;
    // Rules from the environment take precedence over the looked-up game option.
    m_pRuleRecord = m_Env.rules != nullptr ? m_Env.rules : FindGameOption(100, "Varrow");
    RoomConnectionParts parts;
    parts.socket = m_pSocket;
    // The timer callbacks capture this; the connection is owned through m_pConnection and goes
    // with the session.
    parts.setTimer = [this](unsigned id, unsigned ms) { m_Env.timers->SetTimer(id, ms); };
    parts.killTimer = [this](unsigned id) { m_Env.timers->KillTimer(id); };
    parts.random = m_Env.random;
    parts.hosts = m_Env.hosts;
    parts.resolver = m_Env.resolver;
    parts.pushed = m_Env.pushed;
    parts.portCount = m_Env.portCount;
    m_pConnection = std::make_unique<CRoomConnection>(std::move(parts), static_cast<IRoomConnectionOwner&>(*this));
    return true;
}

bool CRoomSession::ConnectRoomServer()
{
    // A second call during an entry starts nothing and still reports success; without a
    // connection, InitGameChannel did not finish and the call returns false.
    if (IsEntryUnderWay())
        return true;
    if (m_pConnection == nullptr)
        return false;
    ++m_nEntryAttempt;
    Skarn::Logger::Instance().LogFormat("Room %u/%u: entry %u begins%s", KindID(), ServerID(), m_nEntryAttempt,
                                        m_nRoomState == ROOM_STATE_DOWN ? " (a reconnect)" : "");
    m_Env.notices->StartEntryProgress(KindID(), ServerID(), "正在连接房间，请稍候...");
    // Whether this is a reconnect must be read before the state is overwritten with connecting;
    // GiveUpEntry chooses its message by it.
    m_bReconnecting = m_nRoomState == ROOM_STATE_DOWN;
    m_nRoomState = ROOM_STATE_CONNECTING;
    // Clearing these lets DropsEventsOf pass the new connection's events again.
    m_bClosed = false;
    m_bEntryAbandoned = false;
    EnterStage(EntryStage::Connecting);
    m_pConnection->Start(m_Server);
    return true;
}

bool CRoomSession::CancelEntry()
{
    if (!IsEntryUnderWay())
        return false;
    Skarn::Logger::Instance().LogFormat("Room %u/%u: entry %u cancelled by the user", KindID(), ServerID(),
                                        m_nEntryAttempt);
    AbandonEntry();
    // A cancel by the user leaves the room without asking.
    LeaveRoom(false);
    return true;
}

void CRoomSession::AbandonEntry()
{
    // EndEntry runs first, while the entry still counts as under way. m_bEntryAbandoned is set
    // before closing, so any later event from this socket is dropped instead of being taken as
    // going offline.
    EndEntry();
    m_bEntryAbandoned = true;
    if (m_pConnection != nullptr)
        m_pConnection->Cancel();
    CloseConnection();
    m_Env.timers->KillTimer(ROOM_TIMER_KEEP_ALIVE);
    m_nRoomState = ROOM_STATE_DOWN;
}

void CRoomSession::EnterStage(EntryStage stage)
{
    m_entryStage = stage;
    // Connecting and Awaiting get their own step times. Listing gets the silence time and also the
    // whole-list timer, which is started only here.
    m_Env.timers->SetTimer(ROOM_TIMER_ENTRY_STEP, stage == EntryStage::Connecting ? kEntryConnectMs
                                                 : stage == EntryStage::Awaiting ? kEntryReplyMs
                                                                                 : kEntryListSilenceMs);
    if (stage == EntryStage::Listing)
        m_Env.timers->SetTimer(ROOM_TIMER_ENTRY_WHOLE, kEntryListWholeMs);
}

void CRoomSession::FollowEntry()
{
    if (m_bClosed || !IsEntryUnderWay())
        return;
    // Each message while accepted or data-complete restarts the silence timer but leaves
    // ENTRY_WHOLE running. A steady trickle of data therefore keeps the entry alive only until the
    // whole-list deadline.
    if (m_nRoomState == ROOM_STATE_USABLE) {
        Skarn::Logger::Instance().LogFormat("Room %u/%u: entry %u logged on", KindID(), ServerID(), m_nEntryAttempt);
        EndEntry();
    } else if (m_nRoomState == ROOM_STATE_ACCEPTED || m_nRoomState == ROOM_STATE_DATA_COMPLETE) {
        if (m_entryStage == EntryStage::Listing)
            m_Env.timers->SetTimer(ROOM_TIMER_ENTRY_STEP, kEntryListSilenceMs);  // the silence begins anew
        else
            EnterStage(EntryStage::Listing);
    }
}

void CRoomSession::EndEntry()
{
    // A second call, or a call with no entry under way, does nothing.
    if (!IsEntryUnderWay())
        return;
    m_entryStage = EntryStage::None;
    m_Env.timers->KillTimer(ROOM_TIMER_ENTRY_STEP);
    m_Env.timers->KillTimer(ROOM_TIMER_ENTRY_WHOLE);
    m_Env.notices->StopEntryProgress(KindID(), ServerID());
}

void CRoomSession::OnRoomConnected()
{
    // The own user is cleared before logon, so it is set afresh from this connection's replies.
    SetOwnUser(nullptr);
    const SelfUserRecord& self = GetSelfUserRecord();
    // Without a machine id provider, an empty id is sent.
    const std::string machine = m_Env.machineId ? m_Env.machineId() : std::string();
    const std::vector<std::uint8_t> logon =
        BuildRoomLogon(GetClientVersionWord(), self.dwUserID, 0, self.szPassToken, machine.c_str());
    SendRequest(11, 2, logon.data(), static_cast<std::uint16_t>(logon.size()));
    m_nRoomState = ROOM_STATE_LOGGING_ON;
    m_tLastReceive = Now();
    // The last-receive time starts now, and the keep-alive timer runs every 20000 ms.
    m_Env.timers->SetTimer(ROOM_TIMER_KEEP_ALIVE, 20000);
    if (IsEntryUnderWay())
        EnterStage(EntryStage::Awaiting);
}

void CRoomSession::OnRoomConnectionGivenUp(const char* text)
{
    // The connection's text serves as both the reconnect reason and the first-entry note.
    GiveUpEntry(text, text);
}

void CRoomSession::OnEntryDeadline()
{
    if (!IsEntryUnderWay())
        return;  // a tick that was on its way when the entry ended
    Skarn::Logger::Instance().LogFormat("Room %u/%u: entry %u given up: no answer in time (state %d)", KindID(),
                                        ServerID(), m_nEntryAttempt, m_nRoomState);
    GiveUpEntry(kNoAnswer, kNoAnswerNote);
}

void CRoomSession::GiveUpEntry(const char* why, const char* note)
{
    AbandonEntry();
    // A reconnect puts the reason into a fixed sentence, while a first entry shows the prepared
    // note; either way the room is then left, asking the user.
    if (m_bReconnecting) {
        // The room was in use: the user is told plainly what is left to do.
        char line[256];
        std::snprintf(line, sizeof line, "与房间服务器的连接未能恢复（%s），请重新进入房间。", why);
        m_Env.notices->ShowError(line, "提示信息", true, 10);
    } else {
        m_Env.notices->ShowError(note, "提示信息", true, 10);
    }
    LeaveRoom(true);
}

void CRoomSession::CloseRoom()
{
    if (m_bClosed)
        return;
    // The flag is set first, so socket events raised while closing are dropped by DropsEventsOf
    // and a second call returns at once.
    m_bClosed = true;
    // An entry under way ends with the room (a log-off, another room entered): its progress
    // goes with it.
    EndEntry();
    if (m_pConnection != nullptr)
        m_pConnection->Cancel();
    if (m_pSocket != nullptr) {
        m_pSocket->SetStatusText("房间即将关闭，正在关闭网络连接...");
        m_pSocket->CloseSocket(false);
    }
    if (m_Env.bridge != nullptr) {
        m_Env.bridge->StopGameProcess();
        m_Env.bridge->Close();
    }
    // Every room timer is stopped, including any an entry never started.
    for (unsigned timer : {ROOM_TIMER_CONNECT, ROOM_TIMER_LOOK_UP, ROOM_TIMER_ENTRY_STEP, ROOM_TIMER_ENTRY_WHOLE,
                           ROOM_TIMER_GAME_LIVENESS, ROOM_TIMER_REWARD, ROOM_TIMER_REWARD_MINUTES,
                           ROOM_TIMER_MATCH_COUNTDOWN, ROOM_TIMER_KEEP_ALIVE, ROOM_TIMER_MATCH_RANKING,
                           ROOM_TIMER_SEAT_WAIT})
        m_Env.timers->KillTimer(timer);
    if (m_Env.dialogs != nullptr)
        m_Env.dialogs->CloseAll();
}

bool CRoomSession::IsGameProcessRunning() const
{
    return m_Env.bridge != nullptr && m_Env.bridge->IsGameProcessRunning();
}

// --- socket sink

void* CRoomSession::QueryInterface(const GUID* iid, std::uint32_t version)
{
    return QuerySocketSink(this, iid, version);
}

bool CRoomSession::DropsEventsOf(IClientSocket* socket, const char* what, const CMD_Command* command) const
{
    // Events pass only while the room is open and the entry not abandoned, and only for the
    // current socket or when no socket is given.
    if (!m_bClosed && !m_bEntryAbandoned && (socket == nullptr || socket == m_pSocket))
        return false;
    char message[32];
    if (command != nullptr) {
        // The 32-character buffer truncates long text; "a message 11/2" fits.
        std::snprintf(message, sizeof message, "%s %u/%u", what, command->wMainCmdID, command->wSubCmdID);
        what = message;
    }
    Skarn::Logger::Instance().LogFormat("Room %u/%u: %s of %s dropped", KindID(), ServerID(), what,
                                        socket != nullptr && socket != m_pSocket ? "another connection"
                                        : m_bClosed                               ? "a closed room"
                                                                                  : "an entry that ended");
    return true;
}

bool CRoomSession::OnSocketConnect(int error, const char* errorText, IClientSocket* socket)
{
    if (DropsEventsOf(socket, "a connection"))
        return true;
    if (m_pConnection != nullptr)
        m_pConnection->OnConnectResult(error, errorText);
    return true;
}

bool CRoomSession::OnSocketRead(CMD_Command command, void* data, std::uint16_t size, IClientSocket* socket)
{
    if (DropsEventsOf(socket, "a message", &command))
        return true;
    DispatchRoomMessage(*this, command, data, size, socket);
    // Following the entry after dispatch lets a state the message just set move the entry stage
    // on.
    FollowEntry();
    return true;
}

bool CRoomSession::OnSocketClose(IClientSocket* socket, bool)
{
    if (DropsEventsOf(socket, "the close"))
        return true;
    // The contest display and progress are reset before going offline.
    m_TableView.m_fContestStep = 0.0f;
    m_TableView.m_nContestCount = -1;
    m_TableView.m_dwRedrawMode = 0;
    m_dwContestProgress.fill(0);
    GoOffline("the room server closed the connection");
    return true;
}

bool CRoomSession::RefusedWhileDown(const char* what)
{
    // Returns true when the caller must stop. The posted line says whether the link is down or
    // still connecting, followed by what was refused.
    if (m_nRoomState == ROOM_STATE_USABLE)
        return false;
    char line[640];
    std::snprintf(line, sizeof line, "%s，%s",
                  m_nRoomState == ROOM_STATE_DOWN ? "与房间服务器的连接已中断" : "正在连接房间服务器", what);
    PostSystemLine(line);
    return true;
}

void CRoomSession::GoOffline(const char* how)
{
    // A close during an entry ends that entry instead of marking the room offline.
    if (IsEntryUnderWay()) {
        Skarn::Logger::Instance().LogFormat("Room %u/%u: entry %u given up: %s (state %d)", KindID(), ServerID(),
                                            m_nEntryAttempt, how, m_nRoomState);
        GiveUpEntry(kServerClosed, kServerClosedNote);
        return;
    }
    ClearFaceRequests();
    StopGameProcess();
    m_nRoomState = ROOM_STATE_DOWN;
    if (HasFlag(RT_CONTEST))
        Fire("UPDATE_CONTEST_PROGRESS", {0, 0, 0});
    // The offline box appears only while m_bOfflineReported is still false.
    if (!m_bOfflineReported)
        Fire("MESSAGE_BOX", {"ROOM_OFFLINE", false});
    m_bOfflineReported = true;
}

// --- the room's actions

bool CRoomSession::SendRequest(std::uint16_t main, std::uint16_t sub, const void* data, std::uint16_t size)
{
    if (m_pSocket == nullptr)
        return false;
    // A size of 0 uses the send without data, so data is not read, as with the nullptr passed by
    // SendStandUp.
    if (size == 0)
        return m_pSocket->SendData(main, sub);
    return m_pSocket->SendData(main, sub, data, size);
}

void CRoomSession::SetSocketStatusText(const char* text)
{
    if (m_pSocket != nullptr)
        m_pSocket->SetStatusText(text);
}

void CRoomSession::CloseConnection()
{
    if (m_pSocket != nullptr)
        m_pSocket->CloseSocket(false);
}

void CRoomSession::LeaveRoom(bool ask)
{
    if (m_Env.host != nullptr)
        m_Env.host->ForceQuitRoom(*this, ask);
}

void CRoomSession::MakeCurrentRoom()
{
    if (m_Env.host != nullptr)
        m_Env.host->SetCurrentRoom(this);
}

bool CRoomSession::IsQuickStartRoom() const
{
    return m_Env.host != nullptr && m_Env.host->IsQuickStartRoom(*this);
}

void CRoomSession::ClearQuickStartRoom()
{
    if (m_Env.host != nullptr)
        m_Env.host->SetQuickStartRoom(nullptr);
}

void CRoomSession::AskYesNo(const char* text, const char* caption, std::function<void()> onYes)
{
    Ask(text, caption, std::move(onYes), nullptr);
}

bool CRoomSession::AskInvitation(const char* text, const char* caption, std::function<void()> onYes)
{
    // Only one invitation question is open at a time. The flag is set only when a question service
    // will show the question, and the answer clears it.
    if (*m_pInvitationOpen)
        return false;
    if (m_Env.questions != nullptr)
        *m_pInvitationOpen = true;
    Ask(text, caption, std::move(onYes), m_pInvitationOpen);
    return true;
}

void CRoomSession::Ask(const char* text, const char* caption, std::function<void()> onYes,
                       std::shared_ptr<bool> open)
{
    if (m_Env.questions == nullptr)
        return;
    IRoomHostLink* host = m_Env.host;
    const std::uint16_t kind = KindID(), server = ServerID();
    const std::uint64_t serial = m_qwSerial;
    // The callback holds no pointer to the session. It finds the room again by kind and server and
    // runs onYes only if that room has the same serial, so a closed or reopened room is left
    // alone.
    m_Env.questions->AskYesNo(text, caption, [host, kind, server, serial, onYes = std::move(onYes),
                                              open = std::move(open)](bool yes) {
        // Any answer, yes or no, frees the invitation slot.
        if (open)
            *open = false;
        if (!yes || host == nullptr)
            return;
        // The room may have closed while the question was up.
        const CRoomSession* room = host->FindRoomSession(kind, server);
        if (room == nullptr || room->Serial() != serial)
            return;
        onYes();
    });
}

void CRoomSession::OfferGameDownload(const char* text, const char* caption)
{
    if (m_Env.questions == nullptr || Kind() == nullptr)
        return;
    IMainFrameLink* frame = m_Env.frame;
    // The game kind is copied, so the answer does not depend on the session still existing.
    const tagGameKind kind = *Kind();
    const std::uint16_t serverId = ServerID();
    m_Env.questions->AskYesNo(text, caption, [frame, kind, serverId](bool yes) {
        if (yes && frame != nullptr)
            frame->DownLoadClient(kind.szKindName, kind.szProcessName, kind.wKindID, 1, serverId);
    });
}

int CRoomSession::StartGameProcess(bool sendRoomData)
{
    // Without a bridge no process starts, and 0 is returned.
    return m_Env.bridge != nullptr ? m_Env.bridge->StartGameProcess(sendRoomData) : 0;
}

void CRoomSession::StopGameProcess()
{
    if (m_Env.bridge != nullptr)
        m_Env.bridge->StopGameProcess();
}

bool CRoomSession::HasGameWindow() const
{
    return m_Env.bridge != nullptr && m_Env.bridge->HasGameWindow();
}

void CRoomSession::RelayToGame(std::uint16_t main, std::uint16_t sub, const void* data, std::uint16_t size)
{
    if (m_Env.bridge != nullptr)
        m_Env.bridge->RelayToGame(main, sub, data, size);
}

void CRoomSession::SendToGame(std::uint16_t main, std::uint16_t sub, const void* data, std::uint16_t size)
{
    if (m_Env.bridge != nullptr)
        m_Env.bridge->SendToGame(main, sub, data, size);
}

void CRoomSession::QueueForGame(int kind, std::uint16_t main, std::uint16_t sub, const void* data,
                                std::uint16_t size)
{
    if (m_Env.bridge != nullptr)
        m_Env.bridge->QueueForGame(kind, main, sub, data, size);
}

void CRoomSession::DropGameQueue()
{
    if (m_Env.bridge != nullptr)
        m_Env.bridge->DropQueue();
}

void CRoomSession::SendUserToGame(IUserItem& item)
{
    if (m_Env.bridge != nullptr)
        m_Env.bridge->SendUserToGame(item);
}

void CRoomSession::RefreshUserEntry(IUserItem& item)
{
    OnUserItemUpdate(&item);
}

void CRoomSession::OnUserItemUpdate(IUserItem* item)
{
    if (item != nullptr && m_Env.dialogs != nullptr)
        m_Env.dialogs->RefreshUserRow(item->GetUserID());
}

void CRoomSession::OnUserItemDelete(IUserItem* item)
{
    if (item != nullptr && m_Env.dialogs != nullptr)
        m_Env.dialogs->RemoveUserRow(item->GetUserID());
}

void CRoomSession::SavePlayedRecord()
{
    if (m_Env.recents != nullptr)
        m_Env.recents->SavePlayedRecord(KindID(), ServerID());
}

void CRoomSession::AddRecentServer()
{
    if (m_Env.recents != nullptr)
        m_Env.recents->AddRecentServer();
}

// --- IGameRoom

std::optional<RoomUserView> CRoomSession::FindUserData(std::uint32_t userId) const
{
    const RoomUserView* user = PeekUserData(userId);
    if (user == nullptr)
        return std::nullopt;
    // PeekUserData points into the user item; FindUserData returns a copy of the view.
    return *user;
}

const RoomUserView* CRoomSession::PeekUserData(std::uint32_t userId) const
{
    const IUserItem* item = m_UserManager.SearchUserByUserID(userId);
    return item != nullptr ? &item->GetView() : nullptr;
}

std::optional<RoomUserView> CRoomSession::GetTableUser(int table, int chair) const
{
    // The range is checked before narrowing, so -2 cannot become chair 65534.
    const IUserItem* item = (table >= 0 && chair >= 0 && table < 0xFFFF && chair < 0xFFFF)
                                ? GetTableUserItem(static_cast<std::uint16_t>(table), static_cast<std::uint16_t>(chair))
                                : nullptr;
    if (item == nullptr)
        return std::nullopt;
    return item->GetView();
}

IUserItem* CRoomSession::GetTableUserItem(std::uint16_t table, std::uint16_t chair) const
{
    // Seats are looked up only in a usable room; 0xFFFF in either position means no seat.
    if (m_nRoomState != ROOM_STATE_USABLE || table == 0xFFFF || chair == 0xFFFF)
        return nullptr;
    return m_TableView.GetChairUser(table, chair);
}

std::optional<RoomUserView> CRoomSession::GetSelfUser() const
{
    if (OwnUser() == nullptr)
        return std::nullopt;
    return OwnUser()->GetView();
}

void CRoomSession::SetUserAmounts(std::uint32_t userId, std::int64_t gold, std::int64_t second, std::int64_t third)
{
    IUserItem* item = m_UserManager.SearchUserByUserID(userId);
    if (item == nullptr)
        return;
    item->SetGold(gold);
    item->SetSecondAmount(second);
    item->SetThirdAmount(third);
    // A single update follows all three amounts.
    m_UserManager.UpdateUserItem(item);
}

void CRoomSession::NotifyUserChanged(std::uint32_t userId)
{
    if (IUserItem* item = m_UserManager.SearchUserByUserID(userId))
        m_UserManager.UpdateUserItem(item);
}

bool CRoomSession::SendRoomData(std::uint16_t main, std::uint16_t sub, const void* data, std::uint16_t size)
{
    return SendRequest(main, sub, data, size);
}

void CRoomSession::SendSystemMessageToGame(const char* text, std::uint16_t type)
{
    if (m_Env.bridge != nullptr)
        m_Env.bridge->SendSystemMessage(text, type);
}

void CRoomSession::ShowGameWindow(bool hide)
{
    if (m_Env.bridge != nullptr)
        m_Env.bridge->ShowGameWindow(hide);
}

std::optional<std::uint32_t> CRoomSession::GetMatchAward(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_MatchAwards.size()))
        return std::nullopt;
    // An out-of-range index gives no value; an award is read as a little-endian 32-bit number from
    // the start of its record.
    return LittleEndian::GetU32(m_MatchAwards[static_cast<std::size_t>(index)].data());
}
