// The lobby service: the client side of the lobby ("property") server. One object keeps
// the lobby-side state of the signed-in user (bag, trade market, bank history, lucky
// wheel, nickname cache, online counts) and sends every request of the lobby protocol;
// the main frame hands it the server's replies by main command (22 items, 23 bank,
// 24 sign-in, 25 user service, 27 lobby log-on, 30 chat and boards, 31 lucky wheel).
//
// Requests go out on the lobby connection (lobby/LobbyConnection.h); the bank requests
// marked "room first" go on the connection of the game room in play and fall back to the
// lobby connection when no room is in play or the room cannot send. Most requests share
// one minimum interval (1000 ms) measured on a 64-bit monotonic millisecond clock; a
// refused request shows "你操作太过频繁，请稍后再偿试！" and sends nothing. docs/lobby/service.md
// lists every request with its record, throttle and checks, and every reply.
//
// Replies are read field by field with a record reader; a reply whose size is wrong for
// its sub command changes nothing and answers false. Sub commands nobody handles are
// logged and answer true. News reaches the scripts as UI events.
//
// GUI thread only.
#pragma once

#include "platform/zeltor/ClientSocket.h"
#include "foundation/LobbyRecords.h"
#include "lobby/AccountChanges.h"
#include "lobby/LobbyServiceLink.h"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

class ILobbyConnection;
class IMainFrameLink;
class IRoomHost;
struct SelfUserRecord;
namespace win32 {
class IClock;
}

// The profile that "SaveMyBasicInfo" sends and keeps (449 bytes in the original layout:
// the flag, then eleven texts). Each text goes out as a packet field of the type noted.
struct ProfileRecord {
    std::uint8_t cbFlag = 0;     // 1: the profile is hidden (rights bit 0x1)
    char szNickName[32] = {};    // 13
    char szText301[32] = {};     // 301
    char szText9[32] = {};       // 9
    char szText15[32] = {};      // 15
    char szText16[32] = {};      // 16
    char szText17[32] = {};      // 17
    char szText18[128] = {};     // 18
    char szText20[32] = {};      // 20
    char szText19[32] = {};      // 19
    char szText21[32] = {};      // 21
    char szText22[32] = {};      // 22
};

// A bank-history record of kind 1 (gold sent) or 2 (gold received), as the lobby keeps it.
struct BankHistoryRecord {
    std::uint32_t dwRecordID = 0;
    std::uint32_t dwPage = 0;
    std::uint32_t dwFirstValue = 0;   // the sender's game id
    std::uint32_t dwSecondValue = 0;  // the receiver's game id
    std::uint32_t dwFirstFlag = 0;    // 1 or 0
    std::uint32_t dwSecondFlag = 0;
    std::int64_t lAmount = 0;
    std::int64_t lThirdValue = 0;
    std::int64_t lSecondFigure = 0;
    std::string strTime;    // local time, "%Y-%m-%d %H:%M:%S"
    std::string strFirst;   // the sender's nickname
    std::string strSecond;  // the receiver's nickname
};

// A rebate record (kind 3).
struct RebateRecord {
    std::uint32_t dwRecordID = 0;
    std::uint32_t dwPage = 0;
    std::uint32_t dwFirstValue = 0;
    std::uint32_t dwSecondValue = 0;
    std::int64_t lThirdValue = 0;
    std::string strTime;
    std::string strFirst;
    std::string strSecond;
};

class CLobbyService final : public ILobbyServiceLink {
public:
    static constexpr std::uint64_t kRequestIntervalMs = 1000;
    static constexpr std::uint64_t kSlowRequestIntervalMs = 2000;  // SavePassAndID
    static constexpr std::uint64_t kRecordPageIntervalMs = 100;
    static constexpr std::uint64_t kBoardIntervalMs = 300000;
    static constexpr std::size_t kWorkAreaSize = 18000;
    static constexpr std::size_t kOnlineTableSize = 128;
    static constexpr std::size_t kPageStates = 512;
    static constexpr std::uint32_t kWheelTicketItem = 12005;
    static constexpr std::uint32_t kNoItem = 0xFFFFFFFFu;

    // What the service reaches outside itself. A null member means the program's own: the
    // signed-in user record, the lobby connection, the room host, the main frame and the
    // system clock. Tests give their own (and run a second service beside the first).
    struct Environment {
        SelfUserRecord* user = nullptr;
        ILobbyConnection* connection = nullptr;
        IRoomHost* roomHost = nullptr;
        IMainFrameLink* frame = nullptr;
        win32::IClock* clock = nullptr;
        // The machine identifier (at most 32 characters); empty: the one stored in
        // "Users.dat" (lobby/logon/UsersFile.h).
        std::function<std::string()> machineId;
        // The account changes waiting for their answers (lobby/AccountChanges.h); null: the
        // lobby's own, which the account dialogs share.
        CAccountChanges* accountChanges = nullptr;
        // Keeps a log-on password the server changed (user id, new password) where "记住密码"
        // keeps the account's; empty: the log-on manager's saved accounts
        // (CLogonManager::RememberChangedPassword).
        std::function<void(std::uint32_t, const std::string&)> rememberPassword;
    };

    // The program's one service, on the program's own environment.
    static CLobbyService& GetInstance();

    CLobbyService();
    explicit CLobbyService(Environment environment);
    ~CLobbyService();
    CLobbyService(const CLobbyService&) = delete;
    CLobbyService& operator=(const CLobbyService&) = delete;

    // ---- ILobbyServiceLink
    void SetClientSocket(IClientSocket* socket) override { m_pSocket = socket; }
    // A connection attempt ended, so a spin of the wheel under way (asked for, or started
    // and not yet stopped) is over: its answer went with the connection it was asked on.
    // The wheel is idle again and the scripts stop it ("STOP_AUTO_PLATE") and tell the user.
    void SetWheelIdle() override { StopLostSpin(true); }
    // The lobby connection ended: the password and profile changes asked on it will not be
    // answered, so none waits any more.
    void OnLobbyConnectionLost() override;
    // Forgets the per-log-on state (flags, bag, trade, big wins, bank history and page
    // states) and logs on to the lobby server (27/2); a spin still under way is stopped as
    // SetWheelIdle does.
    void SendUserLogon() override;
    bool OnItemMessage(CMD_Command command, void* data, std::uint16_t size, IClientSocket* socket) override;
    bool OnBankMessage(CMD_Command command, void* data, std::uint16_t size, IClientSocket* socket) override;
    bool OnSignInMessage(CMD_Command command, void* data, std::uint16_t size, IClientSocket* socket) override;
    bool OnUserServiceMessage(CMD_Command command, void* data, std::uint16_t size, IClientSocket* socket) override;
    bool OnLogonNoticeMessage(CMD_Command command, void* data, std::uint16_t size, IClientSocket* socket) override;
    bool OnSystemChatMessage(CMD_Command command, void* data, std::uint16_t size, IClientSocket* socket) override;
    bool OnLuckyWheelMessage(CMD_Command command, void* data, std::uint16_t size, IClientSocket* socket) override;
    // Fires "REFRESH_ALL_TRADE_ITEM_TIME", then "UPDATE_TRADE_ITEM" for the user's own
    // offers (every minute, from the main frame).
    void RefreshTradeItemTimes() override;
    // 23/5, room first: only when more than 1000 ms passed since the last request; every
    // call, sent or not, counts as the last request.
    void FreshGold() override;

    // ---- requests: items, trade, boards
    // Once per lobby log-on each (the flag keeps whether the send succeeded).
    bool RequestTradeItems();          // 30/638
    bool RequestHightQualityItems();   // 30/710, after "DEL_ALL_HIGH_QUALITY_ITEM"
    bool RequestBagItems();            // 22/622 and 22/610
    bool RequestLogonAward();          // 24/8
    bool BuyShopItem(std::uint32_t itemId, std::uint32_t count, std::uint32_t receiverGameId);  // 22/612
    bool UseBagItem(std::uint32_t itemId);                                                       // 22/623
    // 30/644; the user's own offer is withdrawn instead (30/642).
    bool BuyTradeItem(std::uint32_t tradeId);
    bool CancleTradeItem(std::uint32_t tradeId);  // 30/642
    // 30/640: not a bound item, and the bag holds at least `count` (not 0) of it.
    bool SellItem(std::uint32_t itemId, std::uint32_t count, std::uint32_t a, std::uint32_t b, std::uint32_t c);
    // Each at most once in 300000 ms; refused silently.
    bool RequestLevelBoard();    // 30/650
    bool RequestGoldBoard();     // 30/653
    bool RequestYuanBaoBoard();  // 30/656

    // ---- requests: chat
    // Lobby chat (22/631 with a horn from the bag) or a game master's command ("@..." to
    // the lobby server as 30/700, "@@..." to the current room as 12/203). False only when
    // refused by the interval.
    bool SendChatMessage(const char* text);

    // ---- requests: lucky wheel
    bool StartRotatePlate();  // 31/10: needs a wheel ticket (item 12005) and an idle wheel
    bool StopRotatePlate();   // 31/11: needs a running spin and an idle wheel

    // ---- requests: bank (amounts are signed 64-bit; negative ones are refused)
    bool StoreGold(std::int64_t amount);  // 23/1, room first; 0 stores everything
    // 23/3, room first. Result: 1 the password was given but empty, 2 the amount is above
    // the bank gold, -1 refused otherwise (interval, empty bank, a wrong amount), 0 sent.
    int SendGold(std::uint32_t receiverGameId, std::int64_t amount, const char* password);
    bool WithDrawGold(std::int64_t amount, const char* password);  // 23/2, room first
    bool UseGameCard(const char* cardNumber, const char* cardPassword);  // 23/12, room first
    // 23/15; the amount arrives already multiplied by the currency ratio.
    bool BankTixian(std::int64_t amount, const char* cardNumber, const char* bankName, const char* bankAddress,
                    const char* password);
    bool ChangeBankPass(const char* oldPassword, const char* newPassword);  // 23/4
    bool ExchangeYuanBao(std::int32_t count);                                // 23/7
    // 23/8, room first, or "UPDATE_SEND_GOLD_NICK" from the nickname cache.
    void UpdateSendGoldNickName(std::uint32_t gameId);
    // 23/18 for one page of a record kind (1 gold sent, 2 gold received, 3 rebates); a page
    // that has arrived is shown again from memory.
    void RequestRecord(int kind, int page);
    // New dates for a record kind ("%Y-%m-%d"), its records forgotten and page 1 asked for.
    void RefeshBankRecord(int kind, const char* startDate, const char* endDate);

    // ---- requests: sign-in, account, profile
    bool SendGetGold();                       // 24/3
    bool LogonGetGold(std::uint8_t flag);     // 24/6
    bool SavePassAndID(const char* identityText, const char* password, const char* secondText);  // 23/9
    bool ChangeLogonPassword(const char* oldPassword, const char* newPassword);                  // 25/14
    bool ChangePasswordProtectInfo(const char* currentPassword, const char* firstText,
                                   const char* secondText);                                      // 25/16
    bool BindUserAccount(std::uint32_t value, bool bind);  // 25/4
    bool SaveAgent(const char* name);                      // 25/22
    bool SaveMyBasicInfo(const ProfileRecord& profile);    // 25/6
    bool SaveUserFaceID(std::uint16_t faceId);             // 25/25
    bool SaveUnderWrite(const char* text);                 // 25/27
    // 25/1, after emptying the work area that the 25/2 chunks fill. Always true.
    bool RequestUserServiceData();

    // ---- the bag
    // Sets (adds to) an item's count; "ADD_BAG_ITEM" for a new item, "UPDATE_BAG_ITEM" for
    // a known one, which then leaves the bag when its count is below 1. Items the item
    // table does not know are ignored.
    void SetBagItem(std::uint32_t itemId, std::uint32_t count);
    void AddBagItem(std::uint32_t itemId, std::uint32_t count);
    std::uint32_t GetMyPropertyCount(std::uint32_t itemId) const;
    // The bag's item of that type, preferring the first bound one; kNoItem when none.
    std::uint32_t FindBagItemByType(std::int32_t type) const;

    // ---- the trade market
    const TradeItemRecord* GetTradeItemInfo(std::uint32_t tradeId) const;
    void AddTradeItem(const TradeItemRecord& record);
    void DeleteTradeItem(std::uint32_t tradeId);
    // "REFRESH_ADD_TRADE_ITEM" for up to `count` offers from position `start`, in trade-id
    // order (or in the last search's order).
    void RefreshTradeItems(std::uint32_t start, std::uint32_t count);
    void RefreshTradeSearchResult(std::uint32_t start, std::uint32_t count);
    // The offers whose item name contains the text, by their sort value; their number.
    std::uint32_t TradeSearch(const char* text);
    std::uint32_t GetMaxTradeItem(bool searchResults) const;

    // ---- item drops, big wins, the wheel's own result
    // The user's own drops and wheel prize are shown only to the user signed in now: those
    // of another account are forgotten.
    void ShowMyDropItem();
    void ShowNextDropItem();
    void ShowItemDrop(const ItemDropRecord& drop);
    void AddBigWin(const BigWinRecord& record);
    void ShowMyZhuanPanRecord();

    // ---- lookups
    std::uint32_t GetOnlineCount(std::uint16_t key1, std::uint16_t key2) const;
    // The first bank-history record of kind 1, then of kind 2, with that id.
    bool GetSendRecord(std::uint32_t recordId, BankHistoryRecord& record) const;
    std::string GetChatUserName(std::uint32_t gameId) const;
    void SetChatUserName(std::uint32_t gameId, const std::string& name);
    // The default dates of the record requests: seven days ago and today ("%Y-%m-%d").
    static std::string DateDaysAgo(int days);

    // Forgets the user's lobby state at log-out (online counts, bag, trade, big wins, the
    // kept profile and wheel result, the face id, sign-in state, the password and profile
    // changes waiting for their answers, drops); a spin under way is stopped
    // ("STOP_AUTO_PLATE").
    void ResetServiceState() override;

    // ---- what tests look at
    bool IsWheelIdle() const { return m_bWheelIdle; }
    std::uint32_t GetWheelSpinValue() const { return m_dwWheelSpinValue; }
    std::uint32_t GetSignInState() const { return m_dwSignInState; }
    std::uint32_t GetLogonNoticeValue() const { return m_dwLogonNoticeValue; }
    const std::vector<std::uint8_t>& GetWorkArea() const { return m_WorkArea; }
    std::uint32_t GetWorkAreaOffset() const { return m_dwWorkOffset; }
    std::uint32_t GetOnlineEntryCount() const { return m_dwOnlineEntries; }
    const std::map<std::uint32_t, std::uint32_t>& GetBag() const { return m_Bag; }
    const std::map<std::uint32_t, TradeItemRecord>& GetTradeItems() const { return m_TradeItems; }
    const std::vector<std::uint32_t>& GetTradeSearchResults() const { return m_TradeSearch; }
    const std::deque<ItemDropRecord>& GetPendingDrops() const { return m_Drops; }
    const std::deque<BigWinRecord>& GetBigWins() const { return m_BigWins; }
    const std::map<std::uint32_t, BankHistoryRecord>& GetHistory(int kind) const { return m_History[kind == 2 ? 1 : 0]; }
    const std::map<std::uint32_t, RebateRecord>& GetRebates() const { return m_Rebates; }
    std::uint8_t GetPageState(int kind, int page) const;

private:
    struct OnlineEntry {
        std::uint32_t dwCount = 0;
        std::uint16_t wKey1 = 0;  // kind id
        std::uint16_t wKey2 = 0;  // server id
    };
    using ReplyHandler = bool (CLobbyService::*)(const std::uint8_t* data, std::uint16_t size);
    struct ReplyRule;

    // ---- environment
    SelfUserRecord& User() const;
    IRoomHost* RoomHost() const;
    IMainFrameLink* Frame() const;
    std::uint64_t Now() const;
    std::string MachineId() const;
    void RememberPassword(std::uint32_t userId, const std::string& password) const;
    void UpdateUserInfo() const;
    CAccountChanges& AccountChanges() const;
    // The answers that requests wait for come on the lobby connection, not a room's.
    bool IsLobbySocket(const IClientSocket* socket) const { return socket == m_pSocket; }
    // No account change waits for its answer any more.
    void ForgetPendingChanges();
    // The bank's records and rebates kept for their pages, and the pages' states, are
    // forgotten (a new lobby log-on, a log-off).
    void ForgetRecords();
    // The lobby server ended the sign-in (`why` for the log): the user record is cleared and
    // the frame ends the sign-in as the user's log-off does (IMainFrameLink::EndSignIn).
    void EndSignIn(const char* why);
    // The oldest change of that kind, taken off the list when an answer to it came; nothing
    // (and the answer dropped with a log line) when none waits or it was another account's.
    std::optional<CAccountChanges::Change> TakeAnswered(AccountChange kind, const char* answer);
    // The dialog that asked for the change tells the answer; the lobby tells it for the
    // scripts and for a dialog that closed.
    void TellAnswer(const CAccountChanges::Change& change, bool accepted, const char* takenText,
                    const char* refusedText);

    // ---- sending
    bool SendLobby(std::uint16_t main, std::uint16_t sub, const std::vector<std::uint8_t>& data = {});
    bool SendRoomFirst(std::uint16_t main, std::uint16_t sub, const std::vector<std::uint8_t>& data = {});
    // The interval rule of most requests: true (and nothing shown) when at least
    // `interval` passed since the last request; otherwise the user is told.
    bool IntervalPassed(std::uint64_t interval) const;
    bool Throttled(std::uint64_t interval);
    // A guest has no bank: true (and the guest told) when the signed-in user is one; the
    // bank's requests then send nothing.
    bool KeepsGuestOut() const;
    void MarkRequest() { m_requestTick = Now(); }
    // Milliseconds since `tick`; longer than any interval when nothing happened yet.
    std::uint64_t Since(const std::optional<std::uint64_t>& tick) const;
    bool SendOncePerLogon(bool& flag, std::uint16_t main, std::uint16_t sub);
    bool SendBoard(int board, std::uint16_t sub);
    bool SendGameMasterCommand(const char* text);
    // The two dates of a record kind as times; false (and the user told) when one is not
    // a date.
    bool RecordDates(const std::string& start, const std::string& end, std::int64_t& from, std::int64_t& to) const;
    void SendRecordQuery(int kind, int page, std::int64_t from, std::int64_t to);
    void ReplayRecordPage(int kind, int page);
    std::int64_t CurrencyRatio() const;

    // ---- reply dispatch
    bool Dispatch(const ReplyRule* rules, std::size_t count, CMD_Command command, const void* data,
                  std::uint16_t size);
    // main 22
    bool OnItemError(const std::uint8_t* data, std::uint16_t size);
    bool OnItemNotice(const std::uint8_t* data, std::uint16_t size);
    bool OnAuraItems(const std::uint8_t* data, std::uint16_t size);
    bool OnShopItemBought(const std::uint8_t* data, std::uint16_t size);
    bool OnBagItems(const std::uint8_t* data, std::uint16_t size);
    bool OnItemUsed(const std::uint8_t* data, std::uint16_t size);
    bool OnItemErrorText(const std::uint8_t* data, std::uint16_t size);
    bool OnGiftReceived(const std::uint8_t* data, std::uint16_t size);
    bool OnTradeItems(const std::uint8_t* data, std::uint16_t size);
    bool OnTradeItem(const std::uint8_t* data, std::uint16_t size);
    bool OnTradeItemWithdrawn(const std::uint8_t* data, std::uint16_t size);
    bool OnTradeItemSold(const std::uint8_t* data, std::uint16_t size);
    bool OnItemDrop(const std::uint8_t* data, std::uint16_t size);
    bool OnHighQualityItems(const std::uint8_t* data, std::uint16_t size);
    bool OnAcceptedWithoutEffect(const std::uint8_t* data, std::uint16_t size);
    // main 23
    bool OnBankResult(const std::uint8_t* data, std::uint16_t size);
    bool OnBankPasswordChanged(const std::uint8_t* data, std::uint16_t size);
    bool OnPassAndIdSaved(const std::uint8_t* data, std::uint16_t size);
    bool OnNickNameAnswer(const std::uint8_t* data, std::uint16_t size);
    bool OnHistorySent(const std::uint8_t* data, std::uint16_t size);
    bool OnHistoryReceived(const std::uint8_t* data, std::uint16_t size);
    bool OnRebates(const std::uint8_t* data, std::uint16_t size);
    bool OnTransferSent(const std::uint8_t* data, std::uint16_t size);
    bool OnTransferReceived(const std::uint8_t* data, std::uint16_t size);
    bool OnHistoryPage(int kind, const std::uint8_t* data, std::uint16_t size);
    BankHistoryRecord StoreTransfer(int kind, const std::uint8_t* data, std::uint16_t size);
    // main 24
    bool OnLogonGoldResult(const std::uint8_t* data, std::uint16_t size);
    bool OnSignInAward(const std::uint8_t* data, std::uint16_t size);
    bool OnSignInState(const std::uint8_t* data, std::uint16_t size);
    // main 25
    bool OnServiceDataChunk(const std::uint8_t* data, std::uint16_t size);
    bool OnBindingState(const std::uint8_t* data, std::uint16_t size);
    bool OnProfileSaved(const std::uint8_t* data, std::uint16_t size);
    bool OnFaceUploaded(const std::uint8_t* data, std::uint16_t size);
    bool OnSettlementNotice(const std::uint8_t* data, std::uint16_t size);
    bool OnLogonPasswordChanged(const std::uint8_t* data, std::uint16_t size);
    bool OnProtectInfoChanged(const std::uint8_t* data, std::uint16_t size);
    bool OnNickNameChanged(const std::uint8_t* data, std::uint16_t size);
    bool OnFaceChanged(const std::uint8_t* data, std::uint16_t size);
    bool OnUnderWriteChanged(const std::uint8_t* data, std::uint16_t size);
    // main 27
    bool OnLobbyLogonAccepted(const std::uint8_t* data, std::uint16_t size);
    bool OnLobbyLogonRefused(const std::uint8_t* data, std::uint16_t size);
    bool OnVersionCheck(const std::uint8_t* data, std::uint16_t size);
    bool OnTopWinners(const std::uint8_t* data, std::uint16_t size);
    bool OnDuplicateLogon(const std::uint8_t* data, std::uint16_t size);
    // main 30
    bool OnChatLine(const std::uint8_t* data, std::uint16_t size);
    bool OnSystemNotice(const std::uint8_t* data, std::uint16_t size);
    bool OnGoldFigures(const std::uint8_t* data, std::uint16_t size);
    bool OnBigWinNotice(const std::uint8_t* data, std::uint16_t size);
    bool OnOnlineCounts(const std::uint8_t* data, std::uint16_t size);
    bool OnKicked(const std::uint8_t* data, std::uint16_t size);
    bool OnKickResult(const std::uint8_t* data, std::uint16_t size);
    bool OnLevelBoard(const std::uint8_t* data, std::uint16_t size);
    bool OnLevelBoardMore(const std::uint8_t* data, std::uint16_t size);
    bool OnGoldBoard(const std::uint8_t* data, std::uint16_t size);
    bool OnGoldBoardMore(const std::uint8_t* data, std::uint16_t size);
    bool OnIngotBoard(const std::uint8_t* data, std::uint16_t size);
    bool OnIngotBoardMore(const std::uint8_t* data, std::uint16_t size);
    void FireFigureBoard(const char* event, const std::uint8_t* data, std::uint16_t size);
    // main 31
    bool OnWheelError(const std::uint8_t* data, std::uint16_t size);
    bool OnWheelStarted(const std::uint8_t* data, std::uint16_t size);
    bool OnWheelResult(const std::uint8_t* data, std::uint16_t size);
    bool OnWheelStopError(const std::uint8_t* data, std::uint16_t size);
    void FireWheelError(std::uint32_t errorId);
    // The item and gold records of a wheel result (another player's, or the user's own when
    // shown later).
    void FireWheelRecords(const WheelResultRecord& result, bool own);
    // The wheel is idle again; a spin under way is stopped in the scripts.
    void StopLostSpin(bool tellUser);
    void ForgetOthersDrops();

    Environment m_Env;
    IClientSocket* m_pSocket = nullptr;

    // Once-per-log-on flags: whether the request was sent since the last lobby log-on.
    bool m_bBagRequested = false;
    bool m_bTradeItemsRequested = false;
    bool m_bHighQualityRequested = false;
    bool m_bLogonAwardRequested = false;
    std::uint8_t m_cbNoticeFlag = 1;  // set again by the lobby log-on notice
    bool m_bLogonRefusalTold = false;  // the account's refusal was told; until a log-on is accepted

    // Empty until the first one: the first request of every kind goes ahead.
    std::optional<std::uint64_t> m_requestTick;  // the last request that went ahead
    std::optional<std::uint64_t> m_recordTick;   // the last bank-record refresh
    std::array<std::uint64_t, 3> m_boardTicks{};  // level, gold, ingot board
    std::array<bool, 3> m_boardAsked{};
    int m_nNickBurst = 0;  // nickname queries in the current burst

    std::uint32_t m_dwWorkOffset = 0;
    std::vector<std::uint8_t> m_WorkArea;

    std::uint32_t m_dwOnlineEntries = 0;
    std::array<OnlineEntry, kOnlineTableSize> m_OnlineTable{};

    std::map<std::uint32_t, std::uint32_t> m_Bag;                // item id -> count
    std::map<std::uint32_t, TradeItemRecord> m_TradeItems;       // trade id -> offer
    std::map<std::uint32_t, std::string> m_NickNames;            // game id -> nickname
    std::vector<std::uint32_t> m_TradeSearch;                    // trade ids, as sorted
    std::deque<BigWinRecord> m_BigWins;                          // newest first
    std::array<std::map<std::uint32_t, BankHistoryRecord>, 2> m_History;  // kinds 1, 2
    std::map<std::uint32_t, RebateRecord> m_Rebates;                       // kind 3
    std::array<std::array<std::uint8_t, kPageStates>, 3> m_PageStates{};   // kinds 1, 2, 3

    std::uint32_t m_dwLogonNoticeValue = 0;
    unsigned m_uPushedOutNotice = 0;  // the notice of a log-on elsewhere (a box id), 0: none
    ProfileRecord m_Profile;
    std::uint16_t m_wPendingFaceId = 0;
    std::uint32_t m_dwSignInState = 0;

    // Texts kept for the replies, once their request was sent. The password and protection
    // changes (23/11, 23/13, 25/15, 25/17) wait in the list the account dialogs share
    // (AccountChanges).
    std::string m_strUnderWrite;        // SaveUnderWrite -> 25/28

    bool m_bWheelIdle = true;
    std::uint32_t m_dwWheelKind = 1;
    std::uint32_t m_dwWheelSpinValue = 0;
    WheelResultRecord m_PendingWheel;
    std::deque<ItemDropRecord> m_Drops;

    std::array<std::string, 4> m_StartDates;  // per record kind 0-3
    std::array<std::string, 4> m_EndDates;
};
