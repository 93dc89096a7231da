// What the room-server message handlers work on: one room's state (its records, state,
// flags, figures, users and tables), the services they report through, and the room's
// own operations (IRoomActions), which the room session implements. The session derives
// from CRoomContext; handlers are free functions of the main command families
// (RoomDispatch.h) over a context, so they can be driven without a session.
//
// Names follow the room's Parts: room state 0 made, 1 connecting, 2 log-on sent,
// 3 accepted, 4 data complete, 5 logged on, 6 refused, locked or offline.
//
// GUI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "platform/zeltor/ClientSocket.h"
#include "foundation/GameListRecords.h"
#include "foundation/UiEventSink.h"
#include "room/messages/FaceRequests.h"
#include "room/tables/TableView.h"
#include "room/users/UserManager.h"

class CGameListServerItem;
class IGameRoom;
class IMainFrameLink;

enum RoomState : int {
    ROOM_STATE_MADE = 0,
    ROOM_STATE_CONNECTING = 1,
    ROOM_STATE_LOGGING_ON = 2,
    ROOM_STATE_ACCEPTED = 3,
    ROOM_STATE_DATA_COMPLETE = 4,
    ROOM_STATE_USABLE = 5,  // ROOM_STATE_LOGGED_ON of lobby/IRoomHost.h
    ROOM_STATE_DOWN = 6,
};

// Bits of the room-type flags word (lobby/IRoomHost.h names the ones the lobby reads).
enum : std::uint16_t {
    RT_CURRENCY = 0x0002,
    RT_MATCH = 0x0004,
    RT_PRACTICE = 0x0008,
    RT_CONTEST = 0x0020,
    RT_HIDE_USER_INFO = 0x1000,
    RT_LOGON_REPORTED = 0x2000,
};

// Window timers of a room.
enum : unsigned {
    ROOM_TIMER_SEAT_WAIT = 280,
    ROOM_TIMER_CONNECT = 283,
    ROOM_TIMER_MATCH_COUNTDOWN = 284,
    ROOM_TIMER_LOOK_UP = 285,      // the host names' look-up of an entry
    ROOM_TIMER_ENTRY_STEP = 286,   // the entry's wait for its connection or next reply
    ROOM_TIMER_ENTRY_WHOLE = 287,  // the entry's wait for the whole of the room's lists
    ROOM_TIMER_GAME_LIVENESS = 106,
    ROOM_TIMER_REWARD = 200,
    ROOM_TIMER_REWARD_MINUTES = 201,
    ROOM_TIMER_KEEP_ALIVE = 608,
    ROOM_TIMER_MATCH_RANKING = 610,
};

// Notices of the program: the message line, the recharge prompt and the progress pop-up.
class IRoomNotices {
public:
    // "SHOW_ERROR_STR": closes by itself after max(seconds, 10) with autoClose.
    virtual void ShowError(const char* text, const char* caption, bool autoClose, int seconds) = 0;
    virtual void ShowRecharge(const char* text, std::int64_t amount) = 0;
    // The progress of a room's entry (the room named by its kind and server id): shown until
    // that entry's progress stops, with 取消, which ends every entry under way (the script
    // function CancelRoomConnect). Each room's entry owns its own: stopping it leaves
    // another room's entry showing.
    virtual void StartEntryProgress(std::uint16_t kindId, std::uint16_t serverId, const char* text) = 0;
    virtual void StopEntryProgress(std::uint16_t kindId, std::uint16_t serverId) = 0;

protected:
    ~IRoomNotices() = default;
};

// Lines of the room chat ("CHAT_RECV_MSG"). Kinds: 1 a line to the signed-in user, 3 a
// public line or one between two other users, 4 a system line or one the signed-in user
// addressed, 6 and 7 arrivals and departures. Texts are shown as text, never as markup.
class IRoomChatSink {
public:
    // A line without a sender.
    virtual void PostSystemLine(const char* text, int kind) = 0;
    // A line of a user: the sender text, the text, the kind and the sender's game id.
    virtual void PostUserLine(const char* sender, const char* text, int kind, std::uint32_t gameId) = 0;

protected:
    ~IRoomChatSink() = default;
};

// What a room asks of the lobby service.
class IRoomLobby {
public:
    virtual void OnItemMessage(CMD_Command command, void* data, std::uint16_t size, IClientSocket* socket) = 0;
    virtual void OnBankMessage(CMD_Command command, void* data, std::uint16_t size, IClientSocket* socket) = 0;
    virtual void SetChatUserName(std::uint32_t gameId, const char* name) = 0;

protected:
    ~IRoomLobby() = default;
};

class IRoomTimers {
public:
    // Starts (or restarts) a timer of the room.
    virtual void SetTimer(unsigned id, unsigned elapseMs) = 0;
    virtual void KillTimer(unsigned id) = 0;

protected:
    ~IRoomTimers() = default;
};

// Channel-message queue kinds before the game program's handshake.
enum : int {
    GAME_QUEUE_RELAY = 0,
    GAME_QUEUE_MATCH_START = 1,
    GAME_QUEUE_TABLE_STATUS = 2,
};

// The room's own operations that handlers set off.
class IRoomActions {
public:
    // The connection.
    virtual bool SendRequest(std::uint16_t main, std::uint16_t sub, const void* data, std::uint16_t size) = 0;
    virtual void SetSocketStatusText(const char* text) = 0;
    virtual void CloseConnection() = 0;
    // The room's entry under way, if any, is over (refused, locked, closed by its server,
    // or its room cannot be set up): its deadlines and its progress stop. The handler tells
    // the user why. Nothing of another room's entry changes.
    virtual void EndEntry() = 0;
    // The room host: leave this room (asking first when its game runs and `ask`), make it
    // the current room, the quick-start room.
    virtual void LeaveRoom(bool ask) = 0;
    virtual void MakeCurrentRoom() = 0;
    virtual bool IsQuickStartRoom() const = 0;
    virtual void ClearQuickStartRoom() = 0;
    virtual void QuickStart() = 0;
    // A yes/no question; `onYes` runs only on yes and only while this room is still open.
    virtual void AskYesNo(const char* text, const char* caption, std::function<void()> onYes) = 0;
    // An invitation's question, asked as AskYesNo's; a room has at most one open at a time.
    // False, and nothing asked, while one is.
    virtual bool AskInvitation(const char* text, const char* caption, std::function<void()> onYes) = 0;
    // Asks whether to download the room's game again; on yes the download starts, whether
    // or not the room is still open.
    virtual void OfferGameDownload(const char* text, const char* caption) = 0;
    // The game program.
    virtual int StartGameProcess(bool sendRoomData) = 0;  // 0 failed, 1 started, 2 shown
    virtual void StopGameProcess() = 0;
    virtual bool IsGameProcessRunning() const = 0;
    virtual bool HasGameWindow() const = 0;
    virtual void RelayToGame(std::uint16_t main, std::uint16_t sub, const void* data, std::uint16_t size) = 0;
    virtual void SendToGame(std::uint16_t main, std::uint16_t sub, const void* data, std::uint16_t size) = 0;
    virtual void QueueForGame(int kind, std::uint16_t main, std::uint16_t sub, const void* data,
                              std::uint16_t size) = 0;
    virtual void DropGameQueue() = 0;
    virtual void SendUserToGame(IUserItem& item) = 0;
    // Users: a custom face to set up (a new user with face id 0xFFFF); the user list of the
    // room's dialogs refreshed; the face requests forgotten.
    virtual void SetupCustomFace(IUserItem& item) = 0;
    // A user who leaves (or a user list that starts again) gives its face cell back.
    virtual void ReleaseCustomFace(IUserItem& item) = 0;
    virtual void RefreshUserEntry(IUserItem& item) = 0;
    virtual void ClearFaceRequests() = 0;
    // A face picture that arrived: into the user's face image and the face store.
    virtual void LoadCustomFace(IUserItem& item, std::uint32_t faceVersion, const std::uint8_t* picture,
                                std::size_t size) = 0;
    // A whisper for the private chat with `partner`, written as sent by the signed-in user
    // (`sent`) or received from the partner; dropped when no private chat can be had.
    virtual void WriteWhisper(IUserItem& partner, const char* sender, const char* text, std::uint32_t colour,
                              bool sent) = 0;
    // Sits the user down at (table, chair) through the seat rules.
    virtual void RequestSitDown(std::uint16_t table, std::uint16_t chair) = 0;
    // The room host logs the user off (every room closes).
    virtual void ForceLogOff() = 0;
    // The big table pictures of the room's game.
    virtual void LoadTableImages() = 0;
    // The played-room list and the plaza's recent rooms.
    virtual void SavePlayedRecord() = 0;
    virtual void AddRecentServer() = 0;

protected:
    ~IRoomActions() = default;
};

// The services a context reports through.
struct RoomServices {
    IUiEventSink* events = nullptr;
    IRoomNotices* notices = nullptr;
    IRoomChatSink* chat = nullptr;
    IRoomLobby* lobby = nullptr;
    IRoomTimers* timers = nullptr;
    IMainFrameLink* frame = nullptr;  // null: nobody to tell
    std::function<std::time_t()> now;  // wall seconds
    std::function<std::uint64_t()> tickMs;  // the millisecond clock of countdowns
    std::string programFolder;         // where the games' folders are
};

class CRoomContext : public ITableViewOwner {
public:
    CRoomContext(const tagGameServer& server, const tagGameKind* kind, RoomServices services,
                 IRoomActions& actions);
    ~CRoomContext();
    CRoomContext(const CRoomContext&) = delete;
    CRoomContext& operator=(const CRoomContext&) = delete;

    // --- the room
    const tagGameServer& Server() const { return m_Server; }
    const tagGameKind* Kind() const { return m_bHasKind ? &m_Kind : nullptr; }
    std::uint16_t KindID() const { return m_Server.wKindID; }
    std::uint16_t ServerID() const { return m_Server.wServerID; }
    // The room's game-list item, looked up afresh (null when the list no longer has it).
    CGameListServerItem* ServerItem() const;
    bool HasFlag(std::uint16_t bits) const { return (m_wRoomTypeFlags & bits) != 0; }

    // --- the own user (the signed-in user's item in this room; null until announced)
    IUserItem* OwnUser() const { return m_pOwnUser; }
    void SetOwnUser(IUserItem* item);
    bool IsOwnUser(const IUserItem* item) const { return item != nullptr && item == m_pOwnUser; }
    // The own user's table, kNoTable without one.
    std::uint16_t OwnTable() const;
    // Forgets a user who leaves: the own-user pointer, every chair, the script handle, the
    // face cell, a face request (the next one goes when it was in flight).
    void ForgetUser(IUserItem& item);
    // Forgets every user (a new user list starts): chairs, own user, handles, face cells,
    // the list, the face requests.
    void ResetUsers();
    // Seats a user in the table view at a seat a message names; false, with a log line,
    // for a chair at or beyond the tables' chair count (or no such table).
    bool SeatUser(IUserItem& item, std::uint16_t table, std::uint16_t chair);
    // Queues a custom-face request (12/7); it goes at once when none is in flight.
    void RequestCustomFace(std::uint32_t userId, std::uint32_t faceVersion);
    void SendFaceRequest(const CFaceRequests::Entry& entry);

    // --- rules of what the scripts see
    bool IsTableShown(std::uint16_t table) const override;
    // Whether the room's tables have that chair (0xFFFF, no chair, never).
    bool HasChair(std::uint16_t chair) const { return chair < m_TableView.GetChairCount(); }
    int GetRoomKind() const override;
    int GetTableAnimateId() const override { return m_nTableAnimateId; }
    IUiEventSink& GetEvents() override { return *m_Services.events; }
    void ShowTableError(const char* text, const char* caption) override;

    // Score text of the user list: "%.2f" of score / FloatDividend above 1, else with
    // thousands separators.
    static std::string ScoreText(std::int64_t score);
    // The table for the user list: -1 without a seat, for game masters looking on and in
    // rooms that hide tables (0x1000, 0x20).
    int ListTable(const UserRecord& record) const;
    // The tag a game master sees on other users.
    bool TagFlag(const UserRecord& shown) const;
    // The tag of "ROOM_USER_COME" ([GameFrame] OvikLobby 2: the user's own flag bit 0).
    bool ComeTag(const UserRecord& shown, const UserRecord& tagged) const;
    // The user's handle for the scripts (lobby/RoomUserHandles.h), kept in the item while
    // it is active. Handles belong to the room object that names itself with
    // SetHandleRoom (the session, as the scripts find it); they go with it.
    unsigned long UserHandle(IUserItem& item) const;
    void SetHandleRoom(const IGameRoom* room) { m_pHandleRoom = room; }

    // --- events and notices
    IUiEventSink& Events() { return *m_Services.events; }
    void Fire(const char* name, std::initializer_list<UiEventValue> values) { m_Services.events->Fire(name, values); }
    void FireAddUserItem(IUserItem& item);
    void FireUpdateUserItem(IUserItem& item);
    // "ROOM_USER_COME" with the item's nickname and face image name and the seat, face id,
    // status and member order of `seat` (the item's own record, or a message's).
    void FireRoomUserCome(IUserItem& item, const UserRecord& seat, bool tag);
    void ShowNotice(const char* text, const char* caption = "提示信息", bool autoClose = true, int seconds = 10);
    // Lines of the room chat: without a sender (kind 4 by default), and a user's line,
    // whose sender text the lobby keeps as that game id's name first.
    void PostSystemLine(const char* text, int kind = 4);
    void PostChatLine(const char* text, int kind) { PostSystemLine(text, kind); }
    void PostUserChatLine(const char* sender, const char* text, std::uint32_t gameId, int kind);
    // The game hears of a user's match figures (3/7) when it runs and has its own user.
    void SendMatchUserToGame(IUserItem& item);
    // The match clock's line for the scripts ("UPDATE_MATCH_TIME"); empty without one.
    std::string FormatMatchCountdown() const;
    // The room's online count to its game-list entry.
    void ReportOnlineCount();
    void UpdateUserInfo();
    std::time_t Now() const { return m_Services.now ? m_Services.now() : std::time(nullptr); }
    std::uint64_t TickMs() const { return m_Services.tickMs ? m_Services.tickMs() : 0; }

    RoomServices& Services() { return m_Services; }
    IRoomActions& Actions() { return m_Actions; }

    // --- state (public: the handlers of each main command read and write it)
    tagGameServer m_Server;
    tagGameKind m_Kind;
    bool m_bHasKind = false;
    int m_nRoomState = ROOM_STATE_MADE;
    std::uint16_t m_wRoomTypeFlags = 0;
    std::uint16_t m_wSecondFlags = 0;
    bool m_bHideUserInfo = false;
    // Room information values A, B, C (13/100): the contest ticket price, the play-time
    // reward minutes and the practice room's amount.
    std::uint32_t m_dwRoomValueA = 0;
    std::uint32_t m_dwRoomValueB = 0;
    std::uint32_t m_dwRoomValueC = 0;
    std::uint32_t m_dwSystemMessageFlag = 0;
    std::array<std::uint32_t, 24> m_dwContestAwards{};
    std::array<std::uint16_t, 9> m_wContestOnline{};
    std::uint32_t m_dwRoomStatusFlags = 0;
    std::array<std::uint32_t, 4> m_dwContestProgress{};
    bool m_bOfflineReported = false;
    std::time_t m_tLastReceive = 0;
    std::vector<std::uint8_t> m_TableAttribs;  // 13/103, at most kTableAttribBytes
    std::uint16_t m_wQueuedTable = kNoTable;
    std::uint16_t m_wQueuedChair = kNoChair;
    std::int64_t m_lContestReviveTotal = 0;
    std::uint32_t m_dwMatchFee = 0;
    std::array<std::array<std::uint8_t, 8>, 32> m_MatchAwards{};
    bool m_bTablePassword = false;
    char m_szTablePassword[42] = {};
    std::uint64_t m_qwLastMatchApplyTick = 0;
    bool m_bHasMatchApplyTick = false;
    int m_nTableAnimateId = 519;
    CFaceRequests m_FaceRequests;
    // Matches (main 17): the match information as received, the apply count, the
    // countdown and the match clock, which timer 284 reads.
    std::array<std::uint8_t, 36> m_MatchInfo{};
    std::uint32_t m_dwMatchApplyCount = 0;
    std::uint32_t m_dwMatchCountdown = 0;           // ms, 0xFFFFFFFF: no match today
    std::uint64_t m_qwMatchCountdownTick = 0;       // 0: no countdown
    bool m_bMatchRunning = false;
    std::uint64_t m_qwMatchStartTick = 0;
    std::uint64_t m_qwMatchTimeMs = 0;

    CUserItemManager m_UserManager;
    CTableView m_TableView;
    ITableViewSink* m_pTableSink = nullptr;  // who hears clicks on the room's seats

    static constexpr std::size_t kTableAttribBytes = 1154;

private:
    RoomServices m_Services;
    IRoomActions& m_Actions;
    IUserItem* m_pOwnUser = nullptr;
    const IGameRoom* m_pHandleRoom = nullptr;
};
