// One open game room: all of its state and handlers. The room host makes a session per
// room and frees it after the room closes; the room's window (RoomWindow.h) turns window
// timers, commands and posted messages into calls on it. Everything else the session
// reaches goes through its RoomEnvironment, so a test drives a room without a window.
//
// The session is the lobby's IGameRoom, the socket's sink, the table view's and the user
// manager's sink, and carries out the operations its message handlers ask for
// (room/messages). The Parts' operations keep their names: InitGameChannel,
// ConnectRoomServer, RequestSitDown, CheckSeatRules, ...
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "lobby/IRoomHost.h"
#include "room/chat/RoomChat.h"
#include "room/connection/RoomConnection.h"
#include "room/messages/RoomContext.h"
#include "room/session/RoomEnvironment.h"
#include "room/session/UserMenu.h"
#include "room/tables/SeatRules.h"

class CGameOption;

class CRoomSession final : public CRoomContext,
                           public IGameRoom,
                           public IClientSocketSink,
                           public ITableViewSink,
                           public IUserManagerSink,
                           public IRoomDialogHost,
                           private IRoomActions,
                           private IRoomConnectionOwner {
public:
    // The most tables and chairs a room may have (the room information's limits).
    static constexpr std::uint16_t kMaxTables = CTableView::kMaxTables;

    CRoomSession(const tagGameServer& server, const tagGameKind* kind, RoomEnvironment env);
    ~CRoomSession();
    CRoomSession(const CRoomSession&) = delete;
    CRoomSession& operator=(const CRoomSession&) = delete;

    // A number no other room of this run has: questions answered later find their room by
    // (kind id, server id) and check it is still this one.
    std::uint64_t Serial() const { return m_qwSerial; }
    const RoomEnvironment& Environment() const { return m_Env; }

    // --- life (the room host's calls)
    // Sets the room's channels up: the socket and its sink, the user manager's sink, the
    // game's folder and table animation, the bridge, the seat rules. False on failure.
    bool InitGameChannel();
    // Starts the room's entry (a first entry, or a reconnect of a room whose connection was
    // lost); true while it is under way (failures are told later). An entry under way is
    // left to go on.
    //
    // The entry goes through stages, each with a deadline, and shows the progress pop-up
    // with its 取消 until it ends:
    //
    //   stage       what runs                                   deadline
    //   connecting  the host names' look-up, then the tries     20 s for the look-up (the
    //               over addresses and ports                    tries begin without it),
    //                                                           60 s in all
    //   awaiting    the room log-on (11/2) went out             60 s for 11/100
    //   listing     11/100 came: the room's information, users  60 s of silence, 120 s for
    //               and tables up to 11/102                     the whole lists
    //
    // A deadline gives the entry up: the connection closed, the room left, and the note
    // that the room server does not answer (a reconnect: that the connection could not be
    // regained). A connection the server closes (or that is lost) before the log-on ends
    // gives it up the same way, with a note that says so; never the question a room in
    // use asks. CancelEntry ends it at any stage the same way without a note. Once an
    // entry has ended so, nothing its connection still brings reaches the room: replies
    // and a late connection are dropped with a log line. The entry's progress is the
    // room's own: whatever ends the entry stops it, and nothing else does.
    bool ConnectRoomServer();
    // 取消 of the entry's progress: the entry under way ends, the room is left at once
    // without a question. False when no entry is under way.
    bool CancelEntry();
    bool IsEntryUnderWay() const { return m_entryStage != EntryStage::None; }
    static constexpr unsigned kEntryConnectMs = 60000;
    static constexpr unsigned kEntryReplyMs = 60000;
    static constexpr unsigned kEntryListSilenceMs = 60000;
    static constexpr unsigned kEntryListWholeMs = 120000;
    // Ends the room: the socket closed with a status text, the game stopped, the timers
    // killed, the dialogs closed.
    void CloseRoom();
    bool IsGameProcessRunning() const override;
    bool IsHideUserInfo() const { return m_bHideUserInfo; }
    // Leaves the room through the host. A room that rewards play time asks first how long
    // the user has played and what is left; the room is left on yes only.
    void ConfirmLeave(bool ask) override;
    // The big table pictures of the game ("BigTableBack_"), for rooms of mode 100.
    void LoadTableImages() override;

    // --- window messages
    void OnTimer(unsigned id);
    void OnCommand(unsigned id) override;
    void OnCommandAt(unsigned id, int left, int top, int right, int bottom) override;
    // The user the next user-menu command acts on.
    void SetMenuUser(std::uint32_t userId) override { m_dwMenuUserID = userId; }
    // The user menu of a user of the room, as data (none for a user the room does not
    // hold). OpenUserMenu (below) shows it through the dialogs with that user remembered.
    std::vector<UserMenuItem> UserMenu(std::uint32_t userId) const override;
    // Whether the signed-in user sits at a table with a chair free (an invitation's place).
    bool OwnTableHasFreeChair() const;
    // Opens the private chat with a user through the dialogs (which keep the private chats
    // and tell the user when no more can be opened); false for no other user of the room.
    bool OpenPrivateChat(std::uint32_t userId);
    // The room chat's partner (menu items 1326, 1327): 0 for none.
    std::uint32_t ChatPartner() const { return m_dwChatPartnerID; }

    // --- dialogs
    // The room's dialogs, made by its window after the session (null: none).
    void AttachDialogs(IRoomDialogs* dialogs) { m_Env.dialogs = dialogs; }
    // What the room's screen opens besides the window's commands: the find-user dialog, the
    // table password for a seat (the seat is asked for with the password typed), and the
    // administrator command panel.
    void ShowFindUser();
    void AskTablePassword(int table, int chair, bool lookOn) override;
    void ShowQuickStartButton(bool shown, int left, int top, int right, int bottom) override;
    void ShowCommandPanel();

    // --- requests
    void RequestSitDown(std::uint16_t table, std::uint16_t chair) override;
    bool RequestLookOn(std::uint16_t table, std::uint16_t chair);
    void SendSitDown(std::uint16_t table, std::uint16_t chair, const char* password);
    void SendLookOn(std::uint16_t table, std::uint16_t chair, const char* password);
    bool SendStandUp();
    bool SendLeaveGame();
    void RequestJoinGame();
    void RequestRevive();
    void SendUserRule();
    void SendMatchApply();
    void QuickStart() override;
    void CancelMatchApply() override;
    bool IsMatchApplied() const override;
    void SendContestSitDown() override;
    void SendUserRuleIfLoggedOn() override;
    void RequestScoreRefresh() override;
    bool SendManagerCommand(std::uint8_t setting, std::uint8_t on) override;
    bool QueryUserMinMaxWinScore(std::uint32_t userId) override;
    void SetUserMinMaxWinScore(std::uint32_t userId, std::int64_t minimum, std::int64_t maximum) override;
    bool IsTableVisible(std::uint16_t table) const { return IsTableShown(table); }

    // --- seats
    // The seat rules with the room's consequences: messages when `showMessages`, the
    // password question for a locked table.
    bool CheckSeatRules(std::uint16_t table, std::uint16_t chair, bool lookOn, bool showMessages);
    bool FindSeat(SeatSearch& search);
    IUserItem* GetTableUserItem(std::uint16_t table, std::uint16_t chair) const;
    void RequestSeatWithPassword(int table, int chair, bool lookOn, const char* password) override;
    void HitTable(int table, int chair, int button) override;

    // --- match figures (set by the match messages)
    // Ranks the users of the signed-in user's match group by score; the best score.
    std::int64_t RankMatchGroup(std::uint32_t& count);
    void SendMatchRankToGame(std::int64_t best, std::uint16_t count, std::uint16_t rank);
    std::uint32_t m_dwRewardMinutes = 0;

    // --- IGameRoom
    const tagGameServer* GetServerRecord() const override { return &m_Server; }
    const tagGameKind* GetKindRecord() const override { return Kind(); }
    std::uint16_t GetRoomTypeFlags() const override { return m_wRoomTypeFlags; }
    std::uint16_t GetSecondFlags() const override { return m_wSecondFlags; }
    std::uint32_t GetManageWord() const override { return m_dwRoomStatusFlags; }
    int GetRoomState() const override { return m_nRoomState; }
    bool IsPlaying() const override { return IsGameProcessRunning(); }
    std::optional<RoomUserView> FindUserData(std::uint32_t userId) const override;
    const RoomUserView* PeekUserData(std::uint32_t userId) const override;
    std::optional<RoomUserView> GetTableUser(int table, int chair) const override;
    std::optional<RoomUserView> GetSelfUser() const override;
    void SetUserAmounts(std::uint32_t userId, std::int64_t gold, std::int64_t second, std::int64_t third) override;
    void NotifyUserChanged(std::uint32_t userId) override;
    bool SendRoomData(std::uint16_t main, std::uint16_t sub, const void* data, std::uint16_t size) override;
    void SendSystemMessageToGame(const char* text, std::uint16_t type) override;
    void ShowGameWindow(bool hide) override;
    bool OnUserGoldChanged() override { return true; }
    std::optional<std::uint32_t> GetMatchAward(int index) const override;
    void SendChatText(const char* text) override;
    void SendChatMessage(std::uint32_t targetUserId, const char* text, int kind) override;

    // --- IClientSocketSink (the session is the socket's sink for its whole life)
    bool IsValid() override { return true; }
    bool Release() override { return true; }
    void* QueryInterface(const GUID* iid, std::uint32_t version) override;
    bool OnSocketConnect(int error, const char* errorText, IClientSocket* socket) override;
    bool OnSocketRead(CMD_Command command, void* data, std::uint16_t size, IClientSocket* socket) override;
    bool OnSocketClose(IClientSocket* socket, bool closedByServer) override;

    // --- ITableViewSink
    void OnLButtonHitTable(std::uint16_t table, std::uint16_t chair, bool) override;
    void OnRButtonHitTable(std::uint16_t table, std::uint16_t chair) override;
    void OnDoubleHitTable(std::uint16_t, bool) override {}

    // --- IUserManagerSink
    void OnUserItemActive(IUserItem*) override {}
    void OnUserItemUpdate(IUserItem* item) override;
    void OnUserItemDelete(IUserItem* item) override;

    // --- IRoomDialogHost
    IUserManager& RoomUsers() override { return m_UserManager; }
    IUserItem* RoomOwnUser() override { return OwnUser(); }
    const char* RoomName() const override { return m_Server.szServerName; }
    bool SendRoomRequest(std::uint16_t main, std::uint16_t sub, const void* data, std::uint16_t size) override
    {
        return SendRequest(main, sub, data, size);
    }
    bool SearchSeat(SeatSearch& search) override { return FindSeat(search); }
    std::uint16_t ChairsPerTable() const override { return m_TableView.GetChairCount(); }
    void ShowSeat(std::uint16_t table, std::uint16_t chair) override;
    void OpenUserMenu(std::uint32_t userId, int x, int y) override;
    void RunUserMenuCommand(std::uint32_t userId, unsigned id) override;
    bool CopyText(const char* text) override { return m_Env.copyText && m_Env.copyText(text); }
    void RunCommand(unsigned id) override { OnCommand(id); }

    IClientSocket* Socket() const { return m_pSocket; }
    const CRoomConnection* Connection() const { return m_pConnection.get(); }

private:
    // IRoomActions
    bool SendRequest(std::uint16_t main, std::uint16_t sub, const void* data, std::uint16_t size) override;
    void SetSocketStatusText(const char* text) override;
    void CloseConnection() override;
    void LeaveRoom(bool ask) override;
    // The entry is over, however it ended: its deadlines and its progress stop.
    void EndEntry() override;
    void MakeCurrentRoom() override;
    bool IsQuickStartRoom() const override;
    void ClearQuickStartRoom() override;
    void AskYesNo(const char* text, const char* caption, std::function<void()> onYes) override;
    bool AskInvitation(const char* text, const char* caption, std::function<void()> onYes) override;
    // A question whose answer also clears `open` (when given), answered or not.
    void Ask(const char* text, const char* caption, std::function<void()> onYes, std::shared_ptr<bool> open);
    void OfferGameDownload(const char* text, const char* caption) override;
    int StartGameProcess(bool sendRoomData) override;
    void StopGameProcess() override;
    bool HasGameWindow() const override;
    void RelayToGame(std::uint16_t main, std::uint16_t sub, const void* data, std::uint16_t size) override;
    void SendToGame(std::uint16_t main, std::uint16_t sub, const void* data, std::uint16_t size) override;
    void QueueForGame(int kind, std::uint16_t main, std::uint16_t sub, const void* data, std::uint16_t size) override;
    void DropGameQueue() override;
    void SendUserToGame(IUserItem& item) override;
    void SetupCustomFace(IUserItem& item) override;
    void ReleaseCustomFace(IUserItem& item) override;
    void RefreshUserEntry(IUserItem& item) override;
    void ClearFaceRequests() override { m_FaceRequests.Clear(); }
    void LoadCustomFace(IUserItem& item, std::uint32_t faceVersion, const std::uint8_t* picture,
                        std::size_t size) override;
    void WriteWhisper(IUserItem& partner, const char* sender, const char* text, std::uint32_t colour,
                      bool sent) override;
    void ForceLogOff() override;
    void SavePlayedRecord() override;
    void AddRecentServer() override;

    // IRoomConnectionOwner
    void OnRoomConnected() override;
    void OnRoomConnectionGivenUp(const char* text) override;

    enum class EntryStage { None, Connecting, Awaiting, Listing };
    // Moves the entry to a stage and starts that stage's deadline.
    void EnterStage(EntryStage stage);
    // After each message of the entry's connection: 11/100 begins the lists, each message
    // of the lists restarts their silence, 11/102 ends the entry.
    void FollowEntry();
    // The entry ends without its room: the deadlines, the progress and the keep-alive stop,
    // the connection closes, and what it still brings is dropped (state 6).
    void AbandonEntry();
    // A deadline or the connection's give-up: the entry ends and the room is left, with
    // `note` shown (a reconnect tells that the connection was not regained, for `why`).
    void GiveUpEntry(const char* why, const char* note);
    // Timers 286 and 287.
    void OnEntryDeadline();
    // Whether an event of the socket is dropped (logged with `what`, and the message's
    // command when there is one): one of a closed room, of an entry that was cancelled or
    // given up, or of a socket that is not the room's.
    bool DropsEventsOf(IClientSocket* socket, const char* what, const CMD_Command* command = nullptr) const;

    // The connection is lost (`how`, for the log). During an entry the entry is given up
    // (GiveUpEntry); a room in use goes offline: faces, game, contest progress, and the
    // question once.
    void GoOffline(const char* how);
    // While the room is not logged on, what the user asks of it is refused with one line in
    // the room's chat (`what` names it): true when refused.
    bool RefusedWhileDown(const char* what);
    void OnKeepAliveTimer();
    void OnRewardTimer();
    void OnRewardMinutesTimer();
    void OnMatchRankingTimer();
    void OnUserMenuCommand(unsigned id);
    void NoteMatchApplyTick();
    // After a join or revive request: the contest's progress and the view's contest figures.
    void ShowContestJoining();
    bool ThrottleSitRequest();
    SeatRulesInput SeatInput() const;
    std::uint64_t NowMs() const;
    std::uint16_t OwnStatus() const;

    RoomEnvironment m_Env;
    std::uint64_t m_qwSerial;
    // Why the table password dialog asks again (a wrong password), for its next opening.
    std::string m_strPasswordReason;
    // An invitation's question is open; shared with its answer, which may outlive the room.
    std::shared_ptr<bool> m_pInvitationOpen = std::make_shared<bool>(false);
    CSocketComponentHelper m_SocketHelper;
    IClientSocket* m_pSocket = nullptr;
    std::unique_ptr<CRoomConnection> m_pConnection;
    CGameOption* m_pRuleRecord = nullptr;
    std::uint32_t m_dwMenuUserID = 0;
    std::uint32_t m_dwChatPartnerID = 0;
    std::time_t m_tEntered = 0;
    std::uint8_t m_cbFlag1131A = 0;
    std::uint8_t m_cbFlag1131B = 0;
    bool m_bClosed = false;
    bool m_bReconnecting = false;  // the connection was lost; this one is to get it back
    EntryStage m_entryStage = EntryStage::None;
    std::uint32_t m_nEntryAttempt = 0;  // counts the entries, for the log
    // The last entry was cancelled or given up: what its connection brings is dropped.
    bool m_bEntryAbandoned = false;
};

// A room's sit/look-on record (12/1, 12/2): {u16 table, u16 chair, u8 L, password of L
// bytes with its zero (at most 7 characters)}. The sit request carries L only with a
// password (6 bytes without); looking on always does (L = 1 and a zero without one).
std::vector<std::uint8_t> BuildSeatRequest(std::uint16_t table, std::uint16_t chair, const char* password,
                                           bool lookOn);
// The user-rule record (12/202, 60 bytes) of the seat rules and the global same-address
// flag.
std::vector<std::uint8_t> BuildUserRule(const CGameOption& rules, bool refuseSameAddress);

// The played-room list of the key store ("GameKindID", "ServerID", "HeightTime" under
// Record[0..maxItems-1]): the room's record goes into the first free key or over the
// oldest, unless the list holds the room already. Keys that do not exist are skipped.
void SavePlayedRoomRecord(std::uint16_t kindId, std::uint16_t serverId, std::uint32_t now, int maxItems);
