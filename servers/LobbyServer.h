// The lobby ("property") server of the simulated platform: the lobby log-on (main 27),
// items, the bag and the shop from the lobby's item table (22), the trade market (30/638 to
// 30/644), the bank with deposits, withdrawals, transfers between accounts, records and
// pages (23), sign-in and awards (24), the user service (25), lobby chat relayed between the
// connected users and rank boards (30), online counts, and the lucky wheel with outcomes
// drawn from a seeded generator (31).
//
// Every request is checked against its layout (CheckLayout of servers/RequestLayout.h); a
// broken one is a violation and gets no answer. The server refuses what a real one would
// (a wrong password, not enough money, amounts of 0 or below, items not held, a request
// before the lobby log-on) with the error ids of the lobby's "SystemErrorMessage.txt".
// Money only moves between accounts: a transfer, a trade or a deposit changes no total.
//
// Everything runs on the server's thread; the accessors for tests take the lock.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "foundation/LobbyRecords.h"
#include "foundation/UserServiceRecords.h"
#include "servers/Accounts.h"
#include "servers/GameList.h"
#include "servers/ItemCatalog.h"
#include "servers/Server.h"

namespace SimServer {

struct LobbyServerOptions {
    // Clients below this version word are told they are out of date (27/104).
    std::uint32_t minVersionWord = 0;
    std::uint32_t wheelSeed = 1;       // the lucky wheel's outcomes
    std::int64_t ingotRate = 100;      // bank gold for one ingot exchanged
    std::int64_t reliefGold = 2000;    // given once a day (24/3) to users below reliefBelow
    std::int64_t reliefBelow = 1000;
    bool chatNeedsHorn = false;        // refuse lobby chat sent without a horn
    std::uint16_t historyPageSize = 10;
};

// Error ids (the lobby's "SystemErrorMessage.txt" holds their texts).
enum LobbyError : std::uint32_t {
    LOBBY_ERROR_BAD_REQUEST = 1,
    LOBBY_ERROR_BANK_PASSWORD = 3,
    LOBBY_ERROR_GOLD = 4,
    LOBBY_ERROR_INGOTS = 5,
    LOBBY_ERROR_ITEM_COUNT = 6,
    LOBBY_ERROR_NOT_IN_SHOP = 7,
    LOBBY_ERROR_NO_SUCH_USER = 8,
    LOBBY_ERROR_TO_ONESELF = 9,
    LOBBY_ERROR_AMOUNT = 10,
    LOBBY_ERROR_GAME_CARD = 11,
    LOBBY_ERROR_SIGNED_IN = 12,
    LOBBY_ERROR_OFFER_GONE = 13,
    LOBBY_ERROR_OWN_OFFER = 14,
    LOBBY_ERROR_RELIEF_NOT_BELOW = 15,
    LOBBY_ERROR_NO_TICKET = 16,
    LOBBY_ERROR_WHEEL_BUSY = 17,
    LOBBY_ERROR_PASSWORD = 18,
    LOBBY_ERROR_NOT_USABLE = 19,
    LOBBY_ERROR_RELIEF_TAKEN = 20,
    LOBBY_ERROR_GUEST_BANK = 21,  // a guest's bank request: a guest has no bank
    LOBBY_ERROR_TO_A_GUEST = 22,  // a transfer to a guest, who could never take it out
};

class CLobbyServer : public CServerSide {
public:
    static constexpr std::uint16_t kMainKeepAlive = 10;
    static constexpr std::uint16_t kMainItems = 22;
    static constexpr std::uint16_t kMainBank = 23;
    static constexpr std::uint16_t kMainSignIn = 24;
    static constexpr std::uint16_t kMainUserService = 25;
    static constexpr std::uint16_t kMainLogon = 27;
    static constexpr std::uint16_t kMainChat = 30;
    static constexpr std::uint16_t kMainWheel = 31;

    CLobbyServer(CAccountStore& accounts, const CItemCatalog& items, const CGameListCatalog& gameList,
                 LobbyServerOptions options);

    // The core that runs this server: news for other users goes out through it.
    void AttachCore(CPlatformServer* core) { m_core = core; }

    void OnDisconnect(CConnection& connection) override;
    // 27/104 {0, 0}: this version of the lobby is refused; the connection closes.
    void TellOutdated(CExchange& exchange) const override;
    // An administrator's kick (30/6); the connection stays for the client to end.
    void LogOff(CExchange& exchange, const std::string& text) const override;

    // ---- for tests (any thread)
    struct Figures {
        std::int64_t gold = 0;
        std::int64_t bankGold = 0;
        std::int64_t ingots = 0;
        std::uint8_t memberOrder = 0;
        std::int64_t memberExpiry = 0;
    };
    std::optional<Figures> FiguresOf(std::uint32_t userId) const;
    // Account gold plus bank gold of every account.
    std::int64_t TotalGold() const;
    std::uint32_t BagCount(std::uint32_t userId, std::uint32_t itemId) const;
    // The last photo the user uploaded as a face (25/8) that awaits review: the JPEG file,
    // or nothing.
    std::vector<std::uint8_t> UploadedPhoto(std::uint32_t userId) const;
    // The wheel's results so far, oldest first.
    std::vector<WheelResultRecord> WheelResults() const;
    // Users logged on to the lobby.
    std::size_t OnlineCount() const;
    // Every game's online count (kind id, users), as the lobby's online counts (30/5) add
    // up and the rooms tell them (18/100): the sum of its rooms' counts, the users logged on
    // to the lobby counted in the first room of the list. Any thread.
    std::vector<std::pair<std::uint16_t, std::uint32_t>> KindOnline() const;

private:
    struct Player {
        std::map<std::uint32_t, std::uint32_t> bag;  // item id -> count
        std::uint32_t signInBits = 0;
        std::int64_t signInWeek = -1;
        std::int64_t signInDay = -1;
        std::int64_t reliefDay = -1;
        std::uint32_t pendingSpin = 0;
        std::string agent;
        std::string identity;
        std::vector<std::uint8_t> photo;  // the uploaded face awaiting review (JPEG)
        std::vector<SettlementRecord> settlements;  // made at the first query
        bool settlementsMade = false;
    };
    struct Offer {
        TradeItemRecord record;
        std::uint32_t sellerUserId = 0;
        std::uint32_t count = 0;
    };
    struct Transfer {
        std::uint32_t id = 0;
        std::int64_t time = 0;
        std::int64_t amount = 0;
        std::uint32_t senderGameId = 0;
        std::uint32_t receiverGameId = 0;
        std::string senderName;
        std::string receiverName;
    };
    using Handler = void (CLobbyServer::*)(CExchange& exchange, Account& self);

    // Registers a handler that runs under the lock and only for a connection logged on to
    // the lobby (others are logged and get no answer).
    void HandleLoggedOn(std::uint16_t main, std::uint16_t sub, Handler handler);
    bool Refused(CExchange& exchange, const class LayoutCheck& check);
    bool OwnGameId(CExchange& exchange, const Account& self, std::uint32_t gameId);
    Player& PlayerOf(const Account& account);

    // Sending.
    void SendToUser(std::uint32_t userId, std::uint16_t main, std::uint16_t sub, const std::vector<std::uint8_t>& body);
    void Broadcast(std::uint16_t main, std::uint16_t sub, const std::vector<std::uint8_t>& body);
    void SendFigures(const Account& account);
    void SendBagItem(const Account& account, std::uint32_t itemId);
    void SendOnlineCounts();
    // A room's online count (the room at this index of the game list); under the lock.
    std::uint32_t RoomOnline(std::size_t index) const;
    void ItemError(CExchange& exchange, std::uint32_t error);
    void BankResult(CExchange& exchange, std::uint32_t error, std::uint8_t kind);

    // Trade offers that ended go back to their sellers' bags.
    void ExpireOffers();
    void AddToBag(const Account& account, std::uint32_t itemId, std::int64_t count);

    // main 27
    void OnLobbyLogon(CExchange& exchange);
    // main 22
    void OnBagQuery(CExchange& exchange, Account& self);
    void OnAuraQuery(CExchange& exchange, Account& self);
    void OnBuyShopItem(CExchange& exchange, Account& self);
    void OnUseItem(CExchange& exchange, Account& self);
    void OnChat(CExchange& exchange, Account& self);
    // main 30
    void OnTradeItems(CExchange& exchange, Account& self);
    void OnSellItem(CExchange& exchange, Account& self);
    void OnCancelOffer(CExchange& exchange, Account& self);
    void OnBuyOffer(CExchange& exchange, Account& self);
    void OnLevelBoard(CExchange& exchange, Account& self);
    void OnGoldBoard(CExchange& exchange, Account& self);
    void OnIngotBoard(CExchange& exchange, Account& self);
    // A board of the accounts by a figure, highest first.
    void SendFigureBoard(CExchange& exchange, std::uint16_t sub, std::int64_t (*figure)(const Account& account));
    void OnGameMasterCommand(CExchange& exchange, Account& self);
    void OnHighQualityItems(CExchange& exchange, Account& self);
    // main 23
    void OnStoreGold(CExchange& exchange, Account& self);
    void OnWithdrawGold(CExchange& exchange, Account& self);
    void OnSendGold(CExchange& exchange, Account& self);
    void OnChangeBankPassword(CExchange& exchange, Account& self);
    void OnFreshGold(CExchange& exchange, Account& self);
    void OnExchangeIngots(CExchange& exchange, Account& self);
    void OnNickNameQuery(CExchange& exchange, Account& self);
    void OnSavePassAndId(CExchange& exchange, Account& self);
    void OnGameCard(CExchange& exchange, Account& self);
    void OnCashOut(CExchange& exchange, Account& self);
    void OnRecordQuery(CExchange& exchange, Account& self);
    // main 24
    void OnReliefGold(CExchange& exchange, Account& self);
    void OnSignIn(CExchange& exchange, Account& self);
    void OnSignInState(CExchange& exchange, Account& self);
    // main 25
    void OnServiceData(CExchange& exchange, Account& self);
    void OnBindAccount(CExchange& exchange, Account& self);
    void OnSaveProfile(CExchange& exchange, Account& self);
    void OnChangeLogonPassword(CExchange& exchange, Account& self);
    void OnChangeProtectInfo(CExchange& exchange, Account& self);
    void OnSaveAgent(CExchange& exchange, Account& self);
    void OnUploadPhoto(CExchange& exchange, Account& self);
    void OnSaveFace(CExchange& exchange, Account& self);
    void OnSaveUnderWrite(CExchange& exchange, Account& self);
    // the lobby's account dialogs (LobbyServerDialogs.cpp)
    void OnVerifyImage(CExchange& exchange, Account& self);
    void OnSettlementQuery(CExchange& exchange, Account& self);
    void OnSettleAll(CExchange& exchange, Account& self);
    void OnBeanExchange(CExchange& exchange, Account& self);
    void SendVerifyImage(CExchange& exchange, std::uint16_t main, std::uint16_t chunkSub, std::uint16_t endSub);
    // main 31
    void OnStartWheel(CExchange& exchange, Account& self);
    void OnStopWheel(CExchange& exchange, Account& self);

    CAccountStore& m_accounts;
    const CItemCatalog& m_items;
    const CGameListCatalog& m_gameList;
    LobbyServerOptions m_options;
    CPlatformServer* m_core = nullptr;

    mutable std::mutex m_lock;
    std::map<std::uint32_t, int> m_online;  // user id -> connection id
    std::map<std::uint32_t, Player> m_players;
    std::map<std::uint32_t, Offer> m_offers;  // trade id -> offer
    std::uint32_t m_nextTradeId = 1;
    std::vector<Transfer> m_transfers;        // oldest first
    std::uint32_t m_nextTransferId = 1;
    std::vector<WheelResultRecord> m_wheelResults;
    std::vector<BigWinRecord> m_bigWins;      // newest first
    std::mt19937 m_wheel;
    std::mt19937 m_random;
};

}  // namespace SimServer
