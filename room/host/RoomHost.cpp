/*
 * Holds each room's holder in a fixed array of slots. Every lookup goes through SessionAt, so an
 * empty or out-of-range slot reads as null. Enter runs its checks in order and gives the room a
 * slot only at the end. ForceQuitRoom moves a closed room's holder into m_closing under a fresh
 * token and posts that token; ReleaseClosedRoom frees the holder when the token comes back.
 * m_pCurrent and m_pQuickStart are plain pointers to sessions owned by slots, so the quit path
 * clears them whenever it takes a room out.
 */
#include "room/host/RoomHost.h"

#include "lobby/gamelist/GameListData.h"
#include "lobby/MainFrameLink.h"
#include "lobby/SelfUserRecord.h"
#include "platform/skarn/Logger.h"
#include "platform/win32/MessageQueue.h"
#include "platform/win32/NativePath.h"
#include "room/host/InstalledGame.h"

#include <cstdio>
#include <exception>

namespace {

// Must match the message whose handler calls ReleaseClosedRoom; otherwise closed rooms stay in
// m_closing until the host is destroyed.
constexpr UINT kMsgReleaseRoom = WM_USER + 10;

// The default poster sends the token in both wParam and lParam. It returns false when no frame is
// published yet or PostMessage fails, and ForceQuitRoom then only logs it.
bool PostToMainFrame(std::uintptr_t token)
{
    IMainFrameLink* frame = GetMainFrameLink();
    return frame != nullptr && PostMessage(frame->GetMainWindow(), kMsgReleaseRoom, token, static_cast<LPARAM>(token));
}

}  // namespace

// Only the resolved-host table is set here; the constructor fills in the empty factory, poster and
// questions.
std::unique_ptr<IRoomHost> CreateRoomHost(CHostResolver* hosts)
{
    RoomHostParts parts;
    parts.base = ProgramRoomEnvironment();
    parts.base.hosts = hosts;
    return std::make_unique<CRoomHost>(std::move(parts));
}

// A questions service that was not given is made and owned here. Its pointer is copied into every
// room's environment, so it must outlive all rooms.
CRoomHost::CRoomHost(RoomHostParts parts) : m_parts(std::move(parts))
{
    if (!m_parts.createRoom)
        m_parts.createRoom = CreateRoomWindow;
    if (!m_parts.postRelease)
        m_parts.postRelease = PostToMainFrame;
    if (m_parts.base.questions == nullptr) {
        m_ownQuestions = std::make_unique<CRoomQuestions>();
        m_parts.base.questions = m_ownQuestions.get();
    }
    m_parts.base.host = this;
    // Published for code that has no host pointer; the destructor withdraws it only while it still
    // points to this host.
    SetRoomHost(this);
}

// The raw pointers are cleared before the rooms are freed, so neither points into a freed session.
CRoomHost::~CRoomHost()
{
    if (GetRoomHost() == this)
        SetRoomHost(nullptr);
    m_pCurrent = nullptr;
    m_pQuickStart = nullptr;
    for (auto& slot : m_slots)
        slot.reset();
    m_closing.clear();
}

IMainFrameLink* CRoomHost::Frame() const
{
    // The program's frame publishes itself after it made the host.
    return m_parts.base.frame != nullptr ? m_parts.base.frame : GetMainFrameLink();
}

void CRoomHost::Notice(const char* text)
{
    if (m_parts.base.notices != nullptr)
        m_parts.base.notices->ShowError(text, "提示信息", true, 3);
}

// Every slot loop calls this, so GetRoomAt can pass any index straight through.
CRoomSession* CRoomHost::SessionAt(int slot) const
{
    if (slot < 0 || slot >= kRoomSlots || !m_slots[static_cast<std::size_t>(slot)])
        return nullptr;
    return &m_slots[static_cast<std::size_t>(slot)]->Session();
}

// Gives -1 once the room has left its slot, for example after ForceQuitRoom moved it to m_closing;
// that turns a second quit into a no-op.
int CRoomHost::SlotOf(const CRoomSession& room) const
{
    for (int slot = 0; slot < kRoomSlots; ++slot) {
        if (SessionAt(slot) == &room)
            return slot;
    }
    return -1;
}

CRoomSession* CRoomHost::FindRoomSession(std::uint16_t kindId, std::uint16_t serverId)
{
    for (int slot = 0; slot < kRoomSlots; ++slot) {
        CRoomSession* room = SessionAt(slot);
        if (room != nullptr && room->KindID() == kindId && room->ServerID() == serverId)
            return room;
    }
    return nullptr;
}

IGameRoom* CRoomHost::FindRoom(std::uint16_t kindId, std::uint16_t serverId)
{
    return FindRoomSession(kindId, serverId);
}

IGameRoom* CRoomHost::EnterGameRoom(const CGameListServerItem& server)
{
    return Enter(server);
}

// Null when the game list has no such server.
CRoomSession* CRoomHost::EnterGameRoom(std::uint16_t kindId, std::uint16_t serverId)
{
    const CGameListServerItem* server = GetGameListData().FindServer(kindId, serverId);
    return server != nullptr ? Enter(*server) : nullptr;
}

CRoomSession* CRoomHost::Enter(const CGameListServerItem& item)
{
    Skarn::Logger::Instance().LogFormat("Room host: EnterGameRoom %u %u", item.GetServerInfo().wKindID,
                                        item.GetServerInfo().wServerID);
    // 1. Logged on.
    if (!GetSelfUserRecord().IsLoggedOn()) {
        Notice("你还没有登录，请先登录游戏大厅！");
        return nullptr;
    }
    const tagGameServer& server = item.GetServerInfo();
    // 2. Open already: brought forward.
    if (CRoomSession* open = FindRoomSession(server.wKindID, server.wServerID)) {
        if (m_parts.base.events != nullptr)
            m_parts.base.events->Fire("ACTIVE_GAME_ROOM", {static_cast<int>(server.wKindID),
                                                           static_cast<int>(server.wServerID),
                                                           (open->Server().wServerFlags & ROOM_TYPE_MATCH) != 0});
        m_pCurrent = open;
        return open;
    }
    // 3. Rooms that count against a new one: a running game refuses it, the others are left.
    for (int slot = 0; slot < kRoomSlots; ++slot) {
        CRoomSession* room = SessionAt(slot);
        if (room == nullptr)
            continue;
        const tagGameServer& record = room->Server();
        // A match room whose first match number is 0 neither blocks the entry nor is asked to
        // leave.
        if (record.IsMatchRoom() && record.Match.wFirstMatchNumber == 0)
            continue;
        // A running game stops the entry with a notice naming its room. Rooms in earlier slots may
        // already have been asked to leave.
        if (room->IsGameProcessRunning()) {
            char text[512];
            std::snprintf(text, sizeof text,
                          "您已经在晶豆游戏房间[%s]，不能同时在进入其他晶豆游戏房间。请先进入[%s]游戏房间, 然后退出！",
                          record.szServerName, record.szServerName);
            Notice(text);
            return nullptr;
        }
        // The slot is read again after this call, because the call may have taken the room out of
        // it.
        room->ConfirmLeave(false);
        // A room that stays (its leave question is up) keeps its slot: no second room.
        if (SessionAt(slot) == room)
            return nullptr;
    }
    // 4. A free slot.
    int free = -1;
    // Takes the lowest empty slot; the loop ends at the first one found.
    for (int slot = 0; slot < kRoomSlots && free < 0; ++slot) {
        if (!m_slots[static_cast<std::size_t>(slot)])
            free = slot;
    }
    if (free < 0) {
        Notice("进入的游戏房间太多了，请关闭部分游戏房间再试！");
        return nullptr;
    }
    // 5. The game, installed and new enough; else its download.
    const CGameListKindItem* kindItem = item.GetKindItem();
    const tagGameKind* kind = kindItem != nullptr ? &kindItem->GetKindInfo() : nullptr;
    // With no kind item the install check is skipped and the room is made with a null kind.
    if (kind != nullptr) {
        // A checkGame hook returns an int that is cast back to GameInstall. Without a hook, the
        // program folder is turned into a native path and checked on disk.
        const auto install = static_cast<GameInstall>(
            m_parts.checkGame ? m_parts.checkGame(*kind)
                              : static_cast<int>(CheckInstalledGame(win32::ToNativePath(m_parts.base.programFolder), *kind)));
        if (install == GameInstall::BadName) {
            Skarn::Logger::Instance().LogFormat("Room %u/%u: the game's program name is not a plain file name",
                                                server.wKindID, server.wServerID);
            if (m_parts.base.notices != nullptr)
                m_parts.base.notices->ShowError("游戏房间创建失败", "提示信息", true, 10);
            return nullptr;
        }
        // Missing and Outdated both start the client's download and end this entry before any slot
        // is taken.
        if (install != GameInstall::Ready) {
            if (IMainFrameLink* frame = Frame())
                frame->DownLoadClient(kind->szKindName, kind->szProcessName, kind->wKindID, 1, server.wServerID);
            return nullptr;
        }
    }
    // 6-8. Made, set up, connected.
    RoomEnvironment env = m_parts.base;
    env.frame = Frame();
    std::unique_ptr<IRoomHolder> holder = m_parts.createRoom(server, kind, std::move(env));
    if (!holder)
        return nullptr;
    CRoomSession& room = holder->Session();
    // On failure the holder is freed before the notice, so the room never held a slot. The
    // bridge's problem is appended only when it is not empty.
    if (!room.InitGameChannel()) {
        // The cause, where the user can do something about it (a full disk).
        std::string text = "游戏房间创建失败";
        const IGameBridge* bridge = room.Environment().bridge;
        if (const std::string problem = bridge != nullptr ? bridge->OpenProblem() : ""; !problem.empty())
            text += "：" + problem;
        holder.reset();
        if (m_parts.base.notices != nullptr)
            m_parts.base.notices->ShowError(text.c_str(), "提示信息", false, 0);
        return nullptr;
    }
    // The room holds its slot while it connects, so a connection that fails at once leaves
    // it through the same road as any other.
    m_slots[static_cast<std::size_t>(free)] = std::move(holder);
    bool connecting = false;
    // An exception is logged and treated like a failed connect.
    try {
        connecting = room.ConnectRoomServer();
    } catch (const std::exception& error) {
        Skarn::Logger::Instance().LogFormat("Room %u/%u: connecting failed: %s", server.wKindID, server.wServerID,
                                            error.what());
    }
    // If the slot no longer holds this room, it left during the call and the path that moved it
    // now owns it; resetting here would free it twice.
    if (SessionAt(free) != &room)
        return nullptr;
    // A failed connect with the room still in place frees it directly, not through the posted
    // token.
    if (!connecting) {
        m_slots[static_cast<std::size_t>(free)].reset();
        return nullptr;
    }
    // 9. The room shows its entry's progress until the log-on; it becomes current when the
    // log-on succeeds.
    return &room;
}

// Only a running game with a kind is asked about. The question goes out as a script event and is
// not awaited. The result is true even with no event service, so callers still stop.
bool CRoomHost::AskAboutGame(CRoomSession& room, GameQuestionAfter after)
{
    const tagGameKind* kind = room.Kind();
    if (!room.IsGameProcessRunning() || kind == nullptr)
        return false;
    char text[256];
    std::snprintf(text, sizeof text, "您正在【%s】房间游戏中，强行退出游戏将被托管，确定要强退吗?", kind->szKindName);
    if (m_parts.base.events != nullptr) {
        // The answer acts on this room: the scripts learn which one it is.
        const CFiringRoomScope firing(RoomKey{room.KindID(), room.ServerID()});
        m_parts.base.events->Fire("MESSAGE_BOX", {"FORCE_QUIT_ROOM", false, text, GameQuestionAfterName(after)});
    }
    return true;
}

// Stops at the first room it asks about; true means the caller must not go on.
bool CRoomHost::AskAboutRunningGame(GameQuestionAfter after)
{
    for (int slot = 0; slot < kRoomSlots; ++slot) {
        CRoomSession* room = SessionAt(slot);
        if (room != nullptr && AskAboutGame(*room, after))
            return true;
    }
    return false;
}

// A room no longer in a slot is ignored. CLOSE_ROOM fires and CloseRoom runs while the room still
// holds its slot; only then does its holder move to m_closing, keeping the session alive until the
// token returns.
void CRoomHost::ForceQuitRoom(CRoomSession& room, bool ask)
{
    const int slot = SlotOf(room);
    if (slot < 0)
        return;
    if (ask && AskAboutGame(room, GameQuestionAfter::LeaveRoom))
        return;
    if (m_parts.base.events != nullptr)
        m_parts.base.events->Fire("CLOSE_ROOM", {static_cast<int>(room.KindID()), static_cast<int>(room.ServerID())});
    room.CloseRoom();
    // Tokens start at 1 and only grow, so each closed room gets its own key.
    const std::uintptr_t token = m_nextToken++;
    m_closing[token] = std::move(m_slots[static_cast<std::size_t>(slot)]);
    if (m_pCurrent == &room)
        m_pCurrent = nullptr;
    if (m_pQuickStart == &room)
        m_pQuickStart = nullptr;
    // When posting fails, the holder stays in m_closing until the destructor clears it.
    if (!m_parts.postRelease(token))
        Skarn::Logger::Instance().LogFormat("Room %u/%u: closed; freed when the host goes", room.KindID(),
                                            room.ServerID());
}

// Erasing frees the room; an unknown or repeated token erases nothing.
void CRoomHost::ReleaseClosedRoom(std::uintptr_t token)
{
    m_closing.erase(token);
}

void CRoomHost::CloseAllRooms(bool ask)
{
    // Nothing is closed before the answer about a running game.
    if (ask && AskAboutRunningGame(GameQuestionAfter::LeaveRoom))
        return;
    // Each slot is read fresh because ForceQuitRoom empties it. With ask set, the per-room asks
    // find no running game either, since the first ask just found none.
    for (int slot = 0; slot < kRoomSlots; ++slot) {
        if (CRoomSession* room = SessionAt(slot))
            ForceQuitRoom(*room, ask);
    }
}

bool CRoomHost::HasNoRoom() const
{
    for (const auto& slot : m_slots) {
        if (slot)
            return false;
    }
    return true;
}

// The room is matched by identity among the slots; one not held here is ignored. The connect
// result is dropped and an exception is only logged.
void CRoomHost::ConnectRoom(IGameRoom* room)
{
    for (int slot = 0; slot < kRoomSlots; ++slot) {
        CRoomSession* session = SessionAt(slot);
        if (session == nullptr || static_cast<IGameRoom*>(session) != room)
            continue;
        try {
            session->ConnectRoomServer();
        } catch (const std::exception& error) {
            Skarn::Logger::Instance().LogFormat("Room %u/%u: reconnecting failed: %s", session->KindID(),
                                                session->ServerID(), error.what());
        }
        return;
    }
}

// Counts the rooms whose CancelEntry reports an entry ended; a count of zero is logged.
int CRoomHost::CancelRoomEntries()
{
    int ended = 0;
    for (int slot = 0; slot < kRoomSlots; ++slot) {
        CRoomSession* room = SessionAt(slot);
        if (room != nullptr && room->CancelEntry())
            ++ended;
    }
    if (ended == 0)
        Skarn::Logger::Instance().LogMsg("Room host: a cancel with no room entry under way");
    return ended;
}

// The first room that has the currency flag and is logged on, or null.
IGameRoom* CRoomHost::IsAnyRoomPlaying()
{
    for (int slot = 0; slot < kRoomSlots; ++slot) {
        CRoomSession* room = SessionAt(slot);
        if (room != nullptr && (room->GetRoomTypeFlags() & ROOM_TYPE_CURRENCY) != 0 &&
            room->GetRoomState() == ROOM_STATE_LOGGED_ON)
            return room;
    }
    return nullptr;
}

IGameRoom* CRoomHost::GetRoomAt(int slot)
{
    return SessionAt(slot);
}

// Every room is closed without asking, so a running game is quit too, and the user record is
// cleared before the frame ends the sign-in.
void CRoomHost::ForceLogOff()
{
    Skarn::Logger::Instance().LogMsg("Room host: the user is logged off without asking");
    CloseAllRooms(false);
    GetSelfUserRecord().Clear();
    // The rest is what every end of a sign-in does: the lobby connection closed, the room
    // walk and the retries stopped, the scripts back at the log-on card.
    if (IMainFrameLink* frame = Frame())
        frame->EndSignIn();
}
