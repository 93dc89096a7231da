#include "servers/LobbyServer.h"

#include "foundation/PacketFields.h"
#include "foundation/WireRecord.h"
#include "servers/RequestLayout.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace SimServer {

namespace {

constexpr std::uint32_t kNoItem = 0xFFFFFFFFu;
constexpr std::size_t kChatSpace = 512;
constexpr std::size_t kMaxRecordsPerMessage = 1000;
constexpr std::size_t kServiceChunk = 4096;
constexpr std::size_t kBoardLength = 20;

// The prizes of the lucky wheel, drawn with equal chances.
struct WheelPrize {
    std::uint32_t gold;
    std::uint32_t ingots;
    std::uint32_t item;
    std::uint32_t count;
    std::int32_t grade;
};
constexpr WheelPrize kWheelPrizes[] = {
    {100, 0, 0, 0, 1},       {500, 0, 0, 0, 1},        {0, 5, 0, 0, 2},      {0, 0, 20001, 1, 1},
    {0, 0, 70001, 1, 3},     {2000, 0, 0, 0, 2},       {0, 0, 70002, 1, 4},  {10000, 0, 0, 0, 4},
};

std::int64_t Now() { return static_cast<std::int64_t>(std::time(nullptr)); }
std::int64_t Today() { return Now() / 86400; }

// Day 1 (Monday) to 7 (Sunday) of this week, in local time.
int WeekDay()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local.tm_wday == 0 ? 7 : local.tm_wday;
}

template <std::size_t N>
void CopyName(char (&field)[N], const std::string& text)
{
    CopyWireText(field, text.c_str(), text.size());
}

template <typename Bag>
std::uint32_t Held(const Bag& bag, std::uint32_t itemId)
{
    const auto found = bag.find(itemId);
    return found != bag.end() ? found->second : 0;
}

std::vector<std::uint8_t> FiguresBody(const Account& account)
{
    CRecordWriter out;
    out.I64(account.gold).I64(account.bankGold).U32(static_cast<std::uint32_t>(account.ingot)).U32(account.userId);
    return out.Data();
}

}  // namespace

CLobbyServer::CLobbyServer(CAccountStore& accounts, const CItemCatalog& items, const CGameListCatalog& gameList,
                           LobbyServerOptions options)
    : CServerSide("lobby"),
      m_accounts(accounts),
      m_items(items),
      m_gameList(gameList),
      m_options(options),
      m_wheel(options.wheelSeed),
      m_random(std::random_device{}())
{
    Handle(kMainLogon, 2, [this](CExchange& e) {
        std::lock_guard<std::mutex> hold(m_lock);
        OnLobbyLogon(e);
    });
    HandleLoggedOn(kMainItems, 622, &CLobbyServer::OnBagQuery);
    HandleLoggedOn(kMainItems, 610, &CLobbyServer::OnAuraQuery);
    HandleLoggedOn(kMainItems, 612, &CLobbyServer::OnBuyShopItem);
    HandleLoggedOn(kMainItems, 623, &CLobbyServer::OnUseItem);
    HandleLoggedOn(kMainItems, 631, &CLobbyServer::OnChat);
    HandleLoggedOn(kMainChat, 638, &CLobbyServer::OnTradeItems);
    HandleLoggedOn(kMainChat, 640, &CLobbyServer::OnSellItem);
    HandleLoggedOn(kMainChat, 642, &CLobbyServer::OnCancelOffer);
    HandleLoggedOn(kMainChat, 644, &CLobbyServer::OnBuyOffer);
    HandleLoggedOn(kMainChat, 650, &CLobbyServer::OnLevelBoard);
    HandleLoggedOn(kMainChat, 653, &CLobbyServer::OnGoldBoard);
    HandleLoggedOn(kMainChat, 656, &CLobbyServer::OnIngotBoard);
    HandleLoggedOn(kMainChat, 700, &CLobbyServer::OnGameMasterCommand);
    HandleLoggedOn(kMainChat, 710, &CLobbyServer::OnHighQualityItems);
    HandleLoggedOn(kMainBank, 1, &CLobbyServer::OnStoreGold);
    HandleLoggedOn(kMainBank, 2, &CLobbyServer::OnWithdrawGold);
    HandleLoggedOn(kMainBank, 3, &CLobbyServer::OnSendGold);
    HandleLoggedOn(kMainBank, 4, &CLobbyServer::OnChangeBankPassword);
    HandleLoggedOn(kMainBank, 5, &CLobbyServer::OnFreshGold);
    HandleLoggedOn(kMainBank, 7, &CLobbyServer::OnExchangeIngots);
    HandleLoggedOn(kMainBank, 8, &CLobbyServer::OnNickNameQuery);
    HandleLoggedOn(kMainBank, 9, &CLobbyServer::OnSavePassAndId);
    HandleLoggedOn(kMainBank, 12, &CLobbyServer::OnGameCard);
    HandleLoggedOn(kMainBank, 15, &CLobbyServer::OnCashOut);
    HandleLoggedOn(kMainBank, 18, &CLobbyServer::OnRecordQuery);
    HandleLoggedOn(kMainSignIn, 3, &CLobbyServer::OnReliefGold);
    HandleLoggedOn(kMainSignIn, 6, &CLobbyServer::OnSignIn);
    HandleLoggedOn(kMainSignIn, 8, &CLobbyServer::OnSignInState);
    HandleLoggedOn(kMainUserService, 1, &CLobbyServer::OnServiceData);
    HandleLoggedOn(kMainUserService, 4, &CLobbyServer::OnBindAccount);
    HandleLoggedOn(kMainUserService, 6, &CLobbyServer::OnSaveProfile);
    HandleLoggedOn(kMainUserService, 14, &CLobbyServer::OnChangeLogonPassword);
    HandleLoggedOn(kMainUserService, 16, &CLobbyServer::OnChangeProtectInfo);
    HandleLoggedOn(kMainUserService, 22, &CLobbyServer::OnSaveAgent);
    HandleLoggedOn(kMainUserService, 25, &CLobbyServer::OnSaveFace);
    HandleLoggedOn(kMainUserService, 27, &CLobbyServer::OnSaveUnderWrite);
    HandleLoggedOn(kMainWheel, 10, &CLobbyServer::OnStartWheel);
    HandleLoggedOn(kMainWheel, 11, &CLobbyServer::OnStopWheel);
}

void CLobbyServer::HandleLoggedOn(std::uint16_t main, std::uint16_t sub, Handler handler)
{
    Handle(main, sub, [this, handler](CExchange& exchange) {
        std::lock_guard<std::mutex> hold(m_lock);
        const auto online = m_online.find(exchange.connection.userId);
        Account* self = exchange.connection.userId != 0 && online != m_online.end() &&
                                online->second == exchange.connection.Id()
                            ? m_accounts.FindByUserId(exchange.connection.userId)
                            : nullptr;
        if (self == nullptr) {
            exchange.server.Log("  not logged on to the lobby: dropped");
            return;
        }
        (this->*handler)(exchange, *self);
    });
}

bool CLobbyServer::Refused(CExchange& exchange, const LayoutCheck& check)
{
    if (check.Ok())
        return false;
    exchange.Violation(check.Problem().empty() ? "the record is cut off" : check.Problem());
    return true;
}

bool CLobbyServer::OwnGameId(CExchange& exchange, const Account& self, std::uint32_t gameId)
{
    if (gameId == self.gameId)
        return true;
    exchange.Violation("game id " + std::to_string(gameId) + " is not the user's own " + std::to_string(self.gameId));
    return false;
}

CLobbyServer::Player& CLobbyServer::PlayerOf(const Account& account)
{
    auto [entry, added] = m_players.try_emplace(account.userId);
    if (added) {
        for (const auto& [item, count] : account.bag)
            entry->second.bag[item] += count;
    }
    return entry->second;
}

void CLobbyServer::OnDisconnect(CConnection& connection)
{
    std::lock_guard<std::mutex> hold(m_lock);
    const auto online = m_online.find(connection.userId);
    if (online == m_online.end() || online->second != connection.Id())
        return;
    m_online.erase(online);
    SendOnlineCounts();
}

// ---- sending

void CLobbyServer::SendToUser(std::uint32_t userId, std::uint16_t main, std::uint16_t sub,
                              const std::vector<std::uint8_t>& body)
{
    const auto online = m_online.find(userId);
    if (online != m_online.end() && m_core != nullptr)
        m_core->SendTo(online->second, main, sub, body);
}

void CLobbyServer::Broadcast(std::uint16_t main, std::uint16_t sub, const std::vector<std::uint8_t>& body)
{
    if (m_core == nullptr)
        return;
    for (const auto& [userId, connection] : m_online)
        m_core->SendTo(connection, main, sub, body);
}

void CLobbyServer::SendFigures(const Account& account)
{
    SendToUser(account.userId, kMainChat, 3, FiguresBody(account));
}

void CLobbyServer::SendBagItem(const Account& account, std::uint32_t itemId)
{
    const Player& player = PlayerOf(account);
    const auto held = player.bag.find(itemId);
    CRecordWriter out;
    out.U32(itemId).U32(held != player.bag.end() ? held->second : 0);
    SendToUser(account.userId, kMainItems, 637, out.Data());
}

void CLobbyServer::SendOnlineCounts()
{
    // The rooms' own counts, with the users of the lobby in the first room.
    CRecordWriter out;
    bool first = true;
    for (const tagGameServer& room : m_gameList.Rooms()) {
        const std::uint32_t count = room.dwOnLineCount + (first ? static_cast<std::uint32_t>(m_online.size()) : 0);
        out.U32(count).U16(room.wKindID).U16(room.wServerID);
        first = false;
        if (out.Size() + 8 > 65535)
            break;
    }
    Broadcast(kMainChat, 5, out.Data());
}

void CLobbyServer::ItemError(CExchange& exchange, std::uint32_t error)
{
    CRecordWriter out;
    out.U32(error);
    exchange.Reply(kMainItems, 601, out.Data());
}

void CLobbyServer::BankResult(CExchange& exchange, std::uint32_t error, std::uint8_t kind)
{
    CRecordWriter out;
    out.U32(0).U32(error).U8(kind).Zeros(3);
    exchange.Reply(kMainBank, 10, out.Data());
}

void CLobbyServer::AddToBag(const Account& account, std::uint32_t itemId, std::int64_t count)
{
    std::uint32_t& held = PlayerOf(account).bag[itemId];
    held = static_cast<std::uint32_t>(std::clamp<std::int64_t>(std::int64_t{held} + count, 0, 0x7FFFFFFF));
    SendBagItem(account, itemId);
}

void CLobbyServer::ExpireOffers()
{
    const std::int64_t now = Now();
    for (auto it = m_offers.begin(); it != m_offers.end();) {
        if (it->second.record.tEndTime > now) {
            ++it;
            continue;
        }
        if (const Account* seller = m_accounts.FindByUserId(it->second.sellerUserId))
            AddToBag(*seller, it->second.record.dwItemID, it->second.count);
        CRecordWriter out;
        out.U32(0).U32(it->first);
        Broadcast(kMainItems, 643, out.Data());
        it = m_offers.erase(it);
    }
}

// ---- main 27

void CLobbyServer::OnLobbyLogon(CExchange& exchange)
{
    constexpr std::size_t kRecordSize = 60;
    LayoutCheck check(exchange.request);
    const std::uint32_t version = check.U32();
    check.Zeros(4, "the word at 4");
    const std::uint32_t userId = check.U32();
    check.U32();  // the value of the last log-on notice
    const std::string digest = check.Digest(42, "the password digest");
    check.Zeros(2, "the padding at 58");
    if (Refused(exchange, check) || check.Offset() != kRecordSize || !CheckMachineIdField(exchange, kRecordSize))
        return;
    for (int i = 0; i < 4; ++i) {
        const std::uint32_t a = (version >> (8 * i)) & 0xFF, b = (m_options.minVersionWord >> (8 * i)) & 0xFF;
        if (a == b)
            continue;
        if (a < b) {
            exchange.server.Log("  version word " + std::to_string(version) + " is out of date");
            exchange.Reply(kMainLogon, 104, {0, 0});
            exchange.Close();
            return;
        }
        break;
    }
    if (auto forced = exchange.ForcedError()) {
        CRecordWriter out;
        out.U32(static_cast<std::uint32_t>(*forced));  // the retry flag
        exchange.Reply(kMainLogon, 101, out.Data());
        return;
    }
    Account* account = m_accounts.FindByUserId(userId);
    if (account == nullptr || account->passwordDigest != digest) {
        exchange.server.Log(account == nullptr ? "  no such user" : "  wrong password");
        exchange.Reply(kMainLogon, 101, {0, 0, 0, 0});
        exchange.Close();
        return;
    }

    // The same user on another connection is logged off there.
    const auto earlier = m_online.find(userId);
    if (earlier != m_online.end() && earlier->second != exchange.connection.Id() && m_core != nullptr) {
        m_core->SendTo(earlier->second, kMainLogon, 110, {});
        m_core->CloseWhenSent(earlier->second);
    }
    exchange.connection.userId = userId;
    m_online[userId] = exchange.connection.Id();
    PlayerOf(*account);

    CRecordWriter accepted;
    accepted.U32(0).U32(m_random() | 1);
    exchange.Reply(kMainLogon, 100, accepted.Data());
    exchange.Reply(kMainChat, 3, FiguresBody(*account));
    CRecordWriter signIn;
    signIn.U32(PlayerOf(*account).signInBits);
    exchange.Reply(kMainSignIn, 9, signIn.Data());
    if (!m_bigWins.empty()) {
        CRecordWriter winners;
        for (std::size_t i = 0; i < m_bigWins.size() && i < 10; ++i) {
            TopWinnerRecord winner;
            winner.tTime = m_bigWins[i].tTime;
            winner.nFirstFigure = static_cast<std::int32_t>(m_bigWins[i].dwGold);
            winner.nSecondFigure = static_cast<std::int32_t>(m_bigWins[i].dwIngots);
            CopyWireText(winner.szWinner, m_bigWins[i].szName, sizeof m_bigWins[i].szName);
            WriteRecord(winners, winner);
        }
        exchange.Reply(kMainLogon, 105, winners.Data());
    }
    const std::string welcome = "欢迎来到游戏大厅，祝您游戏愉快！";
    CRecordWriter notice;
    notice.U16(static_cast<std::uint16_t>(welcome.size())).Bytes(welcome.data(), welcome.size());
    exchange.Reply(kMainChat, 2, notice.Data());
    SendOnlineCounts();
}

// ---- main 22: bag, shop, use, chat

void CLobbyServer::OnBagQuery(CExchange& exchange, Account& self)
{
    LayoutCheck check(exchange.request);
    const std::uint32_t gameId = check.U32();
    check.End("the game id");
    if (Refused(exchange, check) || !OwnGameId(exchange, self, gameId))
        return;
    CRecordWriter out;
    for (const auto& [item, count] : PlayerOf(self).bag)
        out.U32(item).U32(count);
    exchange.Reply(kMainItems, 622, out.Data());
}

void CLobbyServer::OnAuraQuery(CExchange& exchange, Account& self)
{
    LayoutCheck check(exchange.request);
    const std::uint32_t gameId = check.U32();
    check.End("the game id");
    if (Refused(exchange, check) || !OwnGameId(exchange, self, gameId))
        return;
    exchange.Reply(kMainItems, 610, {});  // the demo has no auras
}

void CLobbyServer::OnBuyShopItem(CExchange& exchange, Account& self)
{
    LayoutCheck check(exchange.request);
    const std::uint32_t buyer = check.U32();
    const std::uint32_t receiverId = check.U32();
    const std::uint32_t itemId = check.U32();
    const std::uint32_t count = check.U32();
    check.End("the count");
    if (Refused(exchange, check) || !OwnGameId(exchange, self, buyer))
        return;
    const CatalogItem* item = m_items.Find(itemId);
    Account* receiver = m_accounts.FindByGameId(receiverId);
    if (item == nullptr || !item->InShop())
        return ItemError(exchange, LOBBY_ERROR_NOT_IN_SHOP);
    if (count < 1 || count > 9999)
        return ItemError(exchange, LOBBY_ERROR_AMOUNT);
    if (receiver == nullptr)
        return ItemError(exchange, LOBBY_ERROR_NO_SUCH_USER);
    const bool forGold = item->goldPrice > 0;
    const std::int64_t cost = (forGold ? item->goldPrice : item->ingotPrice) * count;
    std::int64_t& purse = forGold ? self.gold : self.ingot;
    if (cost > purse)
        return ItemError(exchange, forGold ? LOBBY_ERROR_GOLD : LOBBY_ERROR_INGOTS);
    purse -= cost;
    PlayerOf(*receiver).bag[itemId] += count;

    CRecordWriter bought;
    bought.U32(buyer).U32(receiverId).U32(itemId).U32(count);
    exchange.Reply(kMainItems, 619, bought.Data());
    SendFigures(self);
    if (receiver == &self) {
        SendBagItem(self, itemId);
    } else {
        CRecordWriter gift;
        gift.U32(0).U32(receiverId).U32(itemId).U32(count).Text(self.nickname, 32);
        SendToUser(receiver->userId, kMainItems, 636, gift.Data());
    }
}

void CLobbyServer::OnUseItem(CExchange& exchange, Account& self)
{
    LayoutCheck check(exchange.request);
    const std::uint32_t gameId = check.U32();
    const std::uint32_t itemId = check.U32();
    check.U16();  // the box kind
    check.Zeros(2, "the padding at 10");
    check.End("the padding");
    if (Refused(exchange, check) || !OwnGameId(exchange, self, gameId))
        return;
    Player& player = PlayerOf(self);
    const CatalogItem* item = m_items.Find(itemId);
    const auto held = player.bag.find(itemId);
    if (item == nullptr || held == player.bag.end() || held->second == 0)
        return ItemError(exchange, LOBBY_ERROR_ITEM_COUNT);
    const bool card = item->type == CItemCatalog::kTypeGoldCard || item->type == CItemCatalog::kTypeIngotCard;
    if (!card && item->type != CItemCatalog::kTypeBox)
        return ItemError(exchange, LOBBY_ERROR_NOT_USABLE);

    const std::uint32_t remaining = --held->second;
    CRecordWriter used;
    used.U32(self.userId).U32(itemId).U32(remaining).U32(0);
    exchange.Reply(kMainItems, 630, used.Data());
    if (card) {
        if (item->type == CItemCatalog::kTypeGoldCard)
            self.bankGold += item->grantAmount;
        else
            self.ingot += item->grantAmount;
        if (item->grantItem != 0)
            player.bag[item->grantItem] += static_cast<std::uint32_t>(std::max(item->grantCount, 0));
        SendFigures(self);
        return;
    }
    // A box: one item of the shop or of the market's gems, or some gold.
    static constexpr std::uint32_t kBoxItems[] = {20001, 60001, 70001, 50001};
    const std::uint32_t dropped = kBoxItems[m_random() % std::size(kBoxItems)];
    ItemDropRecord drop;
    drop.dwWinnerUserID = self.userId;
    drop.dwItemID = dropped;
    drop.dwBoxItemID = itemId;
    CopyName(drop.szWinner, self.nickname);
    if (dropped == 50001) {
        drop.dwValue = 1000;
        self.gold += 1000;
        SendFigures(self);
    } else {
        drop.dwValue = 1;
        AddToBag(self, dropped, 1);
    }
    CRecordWriter out;
    WriteRecord(out, drop);
    exchange.Reply(kMainItems, 646, out.Data());
}

void CLobbyServer::OnChat(CExchange& exchange, Account& self)
{
    const Request& request = exchange.request;
    LayoutCheck check(request);
    const std::uint32_t gameId = check.U32();
    const std::uint32_t horn = check.U32();
    check.Zeros(4, "the word at 8");
    const std::uint16_t nameLength = check.U16();
    const std::uint16_t textLength = check.U16();
    if (nameLength < 1 || textLength < 1 || std::size_t{nameLength} + textLength > kChatSpace)
        check.Fail("the lengths " + std::to_string(nameLength) + " and " + std::to_string(textLength) + " do not fit");
    const std::string name = check.Text(nameLength, "the name");
    const std::string text = check.Text(textLength, "the text");
    check.End("the text");
    if (Refused(exchange, check) || !OwnGameId(exchange, self, gameId))
        return;
    if (horn != kNoItem) {
        const CatalogItem* item = m_items.Find(horn);
        if (item == nullptr || item->type != CItemCatalog::kTypeHorn || Held(PlayerOf(self).bag, horn) == 0) {
            CRecordWriter out;
            out.U32(LOBBY_ERROR_ITEM_COUNT).U16(0).Zeros(2);
            exchange.Reply(kMainItems, 634, out.Data());
            return;
        }
        AddToBag(self, horn, -1);
    } else if (m_options.chatNeedsHorn) {
        CRecordWriter out;
        out.U32(LOBBY_ERROR_ITEM_COUNT).U16(0).Zeros(2);
        exchange.Reply(kMainItems, 634, out.Data());
        return;
    }
    CRecordWriter line;
    line.U32(gameId).U16(static_cast<std::uint16_t>(text.size())).U16(static_cast<std::uint16_t>(self.nickname.size()));
    line.Bytes(self.nickname.data(), self.nickname.size()).Bytes(text.data(), text.size());
    Broadcast(kMainChat, 1, line.Data());
}

// ---- main 30: trade, boards, big wins

void CLobbyServer::OnTradeItems(CExchange& exchange, Account&)
{
    LayoutCheck check(exchange.request);
    check.End("the request");
    if (Refused(exchange, check))
        return;
    ExpireOffers();
    CRecordWriter out;
    std::size_t inMessage = 0;
    for (const auto& [tradeId, offer] : m_offers) {
        WriteRecord(out, offer.record);
        if (++inMessage == kMaxRecordsPerMessage) {
            exchange.Reply(kMainItems, 639, out.Data());
            out = CRecordWriter();
            inMessage = 0;
        }
    }
    if (inMessage != 0 || m_offers.empty())
        exchange.Reply(kMainItems, 639, out.Data());
}

void CLobbyServer::OnSellItem(CExchange& exchange, Account& self)
{
    LayoutCheck check(exchange.request);
    const std::uint32_t gameId = check.U32();
    const std::uint32_t itemId = check.U32();
    const std::uint32_t count = check.U32();
    const std::uint32_t price = check.U32();
    const std::uint32_t hours = check.U32();
    check.U32();
    check.End("the third value");
    if (Refused(exchange, check) || !OwnGameId(exchange, self, gameId))
        return;
    const CatalogItem* item = m_items.Find(itemId);
    if (item == nullptr || item->IsBound() || count == 0 || count > Held(PlayerOf(self).bag, itemId))
        return ItemError(exchange, LOBBY_ERROR_ITEM_COUNT);
    if (price == 0 || hours > 72)
        return ItemError(exchange, LOBBY_ERROR_AMOUNT);
    AddToBag(self, itemId, -std::int64_t{count});

    Offer offer;
    offer.sellerUserId = self.userId;
    offer.count = count;
    offer.record.tEndTime = Now() + std::int64_t{hours != 0 ? hours : 24} * 3600;
    offer.record.dwTradeID = m_nextTradeId++;
    offer.record.dwSellerGameID = self.gameId;
    offer.record.dwItemID = itemId;
    offer.record.dwValue6 = count;
    offer.record.dwSortValue = price;
    offer.record.dwValue8 = hours != 0 ? hours : 24;
    CopyName(offer.record.szText, self.nickname);
    CRecordWriter out;
    WriteRecord(out, offer.record);
    m_offers.emplace(offer.record.dwTradeID, offer);
    Broadcast(kMainItems, 641, out.Data());
}

void CLobbyServer::OnCancelOffer(CExchange& exchange, Account& self)
{
    LayoutCheck check(exchange.request);
    const std::uint32_t gameId = check.U32();
    const std::uint32_t tradeId = check.U32();
    check.End("the trade id");
    if (Refused(exchange, check) || !OwnGameId(exchange, self, gameId))
        return;
    ExpireOffers();
    const auto found = m_offers.find(tradeId);
    CRecordWriter out;
    if (found == m_offers.end() || found->second.sellerUserId != self.userId) {
        out.U32(1).U32(tradeId);
        exchange.Reply(kMainItems, 643, out.Data());
        return;
    }
    AddToBag(self, found->second.record.dwItemID, found->second.count);
    m_offers.erase(found);
    out.U32(0).U32(tradeId);
    Broadcast(kMainItems, 643, out.Data());
}

void CLobbyServer::OnBuyOffer(CExchange& exchange, Account& self)
{
    LayoutCheck check(exchange.request);
    const std::uint32_t gameId = check.U32();
    const std::uint32_t tradeId = check.U32();
    check.End("the trade id");
    if (Refused(exchange, check) || !OwnGameId(exchange, self, gameId))
        return;
    ExpireOffers();
    auto refuse = [&](std::uint32_t error) {
        CRecordWriter out;
        out.I64(Now()).U32(error).U32(tradeId).U32(self.gameId);
        exchange.Reply(kMainItems, 645, out.Data());
    };
    const auto found = m_offers.find(tradeId);
    if (found == m_offers.end())
        return refuse(LOBBY_ERROR_OFFER_GONE);
    const Offer offer = found->second;
    Account* seller = m_accounts.FindByUserId(offer.sellerUserId);
    if (offer.sellerUserId == self.userId)
        return refuse(LOBBY_ERROR_OWN_OFFER);
    const std::int64_t price = offer.record.dwSortValue;
    if (seller == nullptr || price > self.gold)
        return refuse(LOBBY_ERROR_GOLD);
    self.gold -= price;
    seller->bankGold += price;
    m_offers.erase(found);
    AddToBag(self, offer.record.dwItemID, offer.count);
    CRecordWriter sold;
    sold.I64(Now()).U32(0).U32(tradeId).U32(self.gameId);
    Broadcast(kMainItems, 645, sold.Data());
    SendFigures(self);
    SendFigures(*seller);
}

void CLobbyServer::OnLevelBoard(CExchange& exchange, Account&)
{
    LayoutCheck check(exchange.request);
    check.End("the request");
    if (Refused(exchange, check))
        return;
    std::vector<const Account*> ranked;
    for (std::uint32_t id = 0; const Account* account = m_accounts.At(id); ++id)
        ranked.push_back(account);
    std::stable_sort(ranked.begin(), ranked.end(), [](const Account* a, const Account* b) {
        return a->level != b->level ? a->level > b->level : a->experience > b->experience;
    });
    CRecordWriter out;
    for (std::size_t i = 0; i < ranked.size() && i < kBoardLength; ++i) {
        LevelBoardEntry entry;
        entry.dwFirstValue = static_cast<std::uint32_t>(i + 1);
        entry.nLevel = ranked[i]->level;
        CopyName(entry.szName, ranked[i]->nickname);
        WriteRecord(out, entry);
    }
    exchange.Reply(kMainChat, 651, out.Data());
}

void CLobbyServer::OnGoldBoard(CExchange& exchange, Account&)
{
    LayoutCheck check(exchange.request);
    check.End("the request");
    if (Refused(exchange, check))
        return;
    std::vector<std::pair<std::int64_t, const Account*>> ranked;
    for (std::uint32_t id = 0; const Account* account = m_accounts.At(id); ++id)
        ranked.emplace_back(account->gold + account->bankGold, account);
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    CRecordWriter out;
    for (std::size_t i = 0; i < ranked.size() && i < kBoardLength; ++i) {
        FigureBoardEntry entry;
        entry.lFigure = ranked[i].first;
        entry.dwFirstValue = static_cast<std::uint32_t>(i + 1);
        CopyName(entry.szName, ranked[i].second->nickname);
        WriteRecord(out, entry);
    }
    exchange.Reply(kMainChat, 654, out.Data());
}

void CLobbyServer::OnIngotBoard(CExchange& exchange, Account&)
{
    LayoutCheck check(exchange.request);
    check.End("the request");
    if (Refused(exchange, check))
        return;
    std::vector<const Account*> ranked;
    for (std::uint32_t id = 0; const Account* account = m_accounts.At(id); ++id)
        ranked.push_back(account);
    std::stable_sort(ranked.begin(), ranked.end(), [](const Account* a, const Account* b) { return a->ingot > b->ingot; });
    CRecordWriter out;
    for (std::size_t i = 0; i < ranked.size() && i < kBoardLength; ++i) {
        FigureBoardEntry entry;
        entry.lFigure = ranked[i]->ingot;
        entry.dwFirstValue = static_cast<std::uint32_t>(i + 1);
        CopyName(entry.szName, ranked[i]->nickname);
        WriteRecord(out, entry);
    }
    exchange.Reply(kMainChat, 657, out.Data());
}

void CLobbyServer::OnGameMasterCommand(CExchange& exchange, Account& self)
{
    // Only game masters may send commands; the demo server runs none of them.
    if ((self.status & 0x10) == 0)
        exchange.Violation("a game master's command from a user without the right");
    else
        exchange.server.Log("  game master command of " + std::to_string(exchange.request.size) + " bytes ignored");
}

void CLobbyServer::OnHighQualityItems(CExchange& exchange, Account&)
{
    LayoutCheck check(exchange.request);
    check.End("the request");
    if (Refused(exchange, check))
        return;
    CRecordWriter out;
    for (std::size_t i = 0; i < m_bigWins.size() && i < kMaxRecordsPerMessage; ++i)
        WriteRecord(out, m_bigWins[i]);
    exchange.Reply(kMainItems, 711, out.Data());
}

// ---- main 23: the bank

void CLobbyServer::OnStoreGold(CExchange& exchange, Account& self)
{
    LayoutCheck check(exchange.request);
    const std::int64_t amount = check.I64();
    const std::uint32_t gameId = check.U32();
    check.Zeros(4, "the word at 12");
    check.End("the record");
    if (Refused(exchange, check) || !OwnGameId(exchange, self, gameId))
        return;
    if (amount <= 0)
        return BankResult(exchange, LOBBY_ERROR_AMOUNT, 1);
    if (amount > self.gold)
        return BankResult(exchange, LOBBY_ERROR_GOLD, 1);
    self.gold -= amount;
    self.bankGold += amount;
    SendFigures(self);
    BankResult(exchange, 0, 1);
}

void CLobbyServer::OnWithdrawGold(CExchange& exchange, Account& self)
{
    LayoutCheck check(exchange.request);
    const std::int64_t amount = check.I64();
    const std::uint32_t gameId = check.U32();
    const std::string digest = check.Digest(42, "the bank password");
    check.Zeros(2, "the padding at 54");
    check.End("the record");
    if (Refused(exchange, check) || !OwnGameId(exchange, self, gameId))
        return;
    if (digest != self.bankPasswordDigest)
        return BankResult(exchange, LOBBY_ERROR_BANK_PASSWORD, 2);
    if (amount <= 0)
        return BankResult(exchange, LOBBY_ERROR_AMOUNT, 2);
    if (amount > self.bankGold)
        return BankResult(exchange, LOBBY_ERROR_GOLD, 2);
    self.bankGold -= amount;
    self.gold += amount;
    SendFigures(self);
    BankResult(exchange, 0, 2);
}

void CLobbyServer::OnSendGold(CExchange& exchange, Account& self)
{
    LayoutCheck check(exchange.request);
    const std::int64_t amount = check.I64();
    const std::uint32_t gameId = check.U32();
    const std::uint32_t receiverId = check.U32();
    const std::string digest = check.Digest(42, "the bank password");
    check.Zeros(6, "the padding at 58");
    check.End("the record");
    if (Refused(exchange, check) || !OwnGameId(exchange, self, gameId))
        return;
    Account* receiver = m_accounts.FindByGameId(receiverId);
    if (digest != self.bankPasswordDigest)
        return BankResult(exchange, LOBBY_ERROR_BANK_PASSWORD, 4);
    if (amount <= 0)
        return BankResult(exchange, LOBBY_ERROR_AMOUNT, 4);
    if (receiver == nullptr)
        return BankResult(exchange, LOBBY_ERROR_NO_SUCH_USER, 4);
    if (receiver == &self)
        return BankResult(exchange, LOBBY_ERROR_TO_ONESELF, 4);
    if (amount > self.bankGold)
        return BankResult(exchange, LOBBY_ERROR_GOLD, 4);
    self.bankGold -= amount;
    receiver->bankGold += amount;

    Transfer transfer;
    transfer.id = m_nextTransferId++;
    transfer.time = Now();
    transfer.amount = amount;
    transfer.senderGameId = self.gameId;
    transfer.receiverGameId = receiver->gameId;
    transfer.senderName = self.nickname;
    transfer.receiverName = receiver->nickname;
    m_transfers.push_back(transfer);

    TransferRecord record;
    record.tTime = transfer.time;
    record.lAmount = amount;
    record.dwSenderGameID = transfer.senderGameId;
    record.dwReceiverGameID = transfer.receiverGameId;
    record.dwRecordID = transfer.id;
    CopyName(record.szSender, transfer.senderName);
    CopyName(record.szReceiver, transfer.receiverName);
    CRecordWriter out;
    WriteRecord(out, record);
    exchange.Reply(kMainBank, 31, out.Data());
    SendFigures(self);
    BankResult(exchange, 0, 4);
    SendToUser(receiver->userId, kMainBank, 32, out.Data());
    SendFigures(*receiver);
}

void CLobbyServer::OnChangeBankPassword(CExchange& exchange, Account& self)
{
    LayoutCheck check(exchange.request);
    const std::uint32_t gameId = check.U32();
    const std::string oldDigest = check.Digest(42, "the old bank password");
    const std::string newDigest = check.Digest(42, "the new bank password");
    check.End("the record");
    if (Refused(exchange, check) || !OwnGameId(exchange, self, gameId))
        return;
    const bool right = oldDigest == self.bankPasswordDigest;
    if (right)
        self.bankPasswordDigest = newDigest;
    CRecordWriter out;
    out.U32(right ? 0u : std::uint32_t{LOBBY_ERROR_BANK_PASSWORD});
    exchange.Reply(kMainBank, 11, out.Data());
}

void CLobbyServer::OnFreshGold(CExchange& exchange, Account& self)
{
    LayoutCheck check(exchange.request);
    check.End("the request");
    if (!Refused(exchange, check))
        exchange.Reply(kMainChat, 3, FiguresBody(self));
}

void CLobbyServer::OnExchangeIngots(CExchange& exchange, Account& self)
{
    LayoutCheck check(exchange.request);
    const std::uint32_t userId = check.U32();
    const std::uint32_t count = check.U32();
    const std::string digest = check.Digest(42, "the password");
    check.Zeros(2, "the padding at 50");
    check.End("the record");
    if (Refused(exchange, check))
        return;
    if (userId != self.userId || digest != self.passwordDigest)
        return BankResult(exchange, LOBBY_ERROR_PASSWORD, 5);
    if (count == 0)
        return BankResult(exchange, LOBBY_ERROR_AMOUNT, 5);
    if (count > self.ingot)
        return BankResult(exchange, LOBBY_ERROR_INGOTS, 5);
    self.ingot -= count;
    self.bankGold += std::int64_t{count} * m_options.ingotRate;
    SendFigures(self);
    BankResult(exchange, 0, 5);
}

void CLobbyServer::OnNickNameQuery(CExchange& exchange, Account&)
{
    LayoutCheck check(exchange.request);
    const std::uint32_t gameId = check.U32();
    check.End("the game id");
    if (Refused(exchange, check))
        return;
    const Account* account = m_accounts.FindByGameId(gameId);
    if (account == nullptr)
        return BankResult(exchange, LOBBY_ERROR_NO_SUCH_USER, 0);
    CRecordWriter out;
    out.U32(gameId).Text(account->nickname, 44);
    exchange.Reply(kMainBank, 30, out.Data());
}

void CLobbyServer::OnSavePassAndId(CExchange& exchange, Account& self)
{
    LayoutCheck check(exchange.request);
    const std::string identity = check.Text(22, "the identity text", false);
    const std::string current = check.Digest(42, "the bank password");
    const std::string wanted = check.Digest(42, "the new bank password");
    check.Text(32, "the second text");
    check.Zeros(32, "the padding at 138");
    check.End("the record");
    if (Refused(exchange, check))
        return;
    const bool right = current == self.bankPasswordDigest;
    if (right) {
        self.bankPasswordDigest = wanted;
        PlayerOf(self).identity = identity;
    }
    CRecordWriter out;
    out.U32(right ? 0u : std::uint32_t{LOBBY_ERROR_BANK_PASSWORD});
    exchange.Reply(kMainBank, 13, out.Data());
}

void CLobbyServer::OnGameCard(CExchange& exchange, Account& self)
{
    LayoutCheck check(exchange.request);
    const std::uint32_t userId = check.U32();
    check.Text(32, "the card number", false);
    check.Digest(42, "the card password");
    check.Text(33, "the machine identifier");
    check.Zeros(1, "the padding at 111");
    check.End("the record");
    if (Refused(exchange, check) || userId != self.userId)
        return;
    BankResult(exchange, LOBBY_ERROR_GAME_CARD, 0);  // the demo sells no cards
}

void CLobbyServer::OnCashOut(CExchange& exchange, Account& self)
{
    LayoutCheck check(exchange.request);
    const std::int64_t amount = check.I64();
    const std::uint32_t userId = check.U32();
    check.Text(32, "the bank address", false);
    check.Text(32, "the bank name", false);
    check.Text(32, "the card number", false);
    const std::string digest = check.Digest(32, "the password", false);
    check.Zeros(4, "the padding at 140");
    check.End("the record");
    if (Refused(exchange, check) || userId != self.userId)
        return;
    if (digest != self.bankPasswordDigest)
        return BankResult(exchange, LOBBY_ERROR_BANK_PASSWORD, 6);
    if (amount <= 0)
        return BankResult(exchange, LOBBY_ERROR_AMOUNT, 6);
    if (amount > self.gold)
        return BankResult(exchange, LOBBY_ERROR_GOLD, 6);
    self.gold -= amount;  // paid out to the card
    SendFigures(self);
    BankResult(exchange, 0, 6);
}

void CLobbyServer::OnRecordQuery(CExchange& exchange, Account& self)
{
    LayoutCheck check(exchange.request);
    const std::int64_t from = check.I64();
    const std::int64_t to = check.I64();
    const std::uint16_t page = std::max<std::uint16_t>(check.U8(), 1);
    const std::uint8_t kind = check.U8();
    check.Zeros(6, "the padding at 18");
    check.End("the record");
    if (kind < 1 || kind > 3)
        check.Fail("record kind " + std::to_string(kind));
    if (Refused(exchange, check))
        return;
    CRecordWriter out;
    out.U16(page);
    if (kind == 3) {
        exchange.Reply(kMainBank, 21, out.Data());  // the demo pays no rebates
        return;
    }
    std::vector<const Transfer*> matching;
    for (auto it = m_transfers.rbegin(); it != m_transfers.rend(); ++it) {
        const std::uint32_t party = kind == 1 ? it->senderGameId : it->receiverGameId;
        if (party == self.gameId && it->time >= from && it->time <= to)
            matching.push_back(&*it);
    }
    const std::size_t first = std::size_t{page - 1u} * m_options.historyPageSize;
    for (std::size_t i = first; i < matching.size() && i < first + m_options.historyPageSize; ++i) {
        BankHistoryWire record;
        record.lAmount = matching[i]->amount;
        record.tTime = matching[i]->time;
        record.dwRecordID = matching[i]->id;
        record.dwSenderGameID = matching[i]->senderGameId;
        record.dwReceiverGameID = matching[i]->receiverGameId;
        record.strFirst = matching[i]->senderName;
        record.strSecond = matching[i]->receiverName;
        WriteRecord(out, record);
    }
    exchange.Reply(kMainBank, kind == 1 ? 19 : 20, out.Data());
}

// ---- main 24: relief gold and sign-in

void CLobbyServer::OnReliefGold(CExchange& exchange, Account& self)
{
    LayoutCheck check(exchange.request);
    check.End("the request");
    if (Refused(exchange, check))
        return;
    Player& player = PlayerOf(self);
    std::uint32_t error = 0;
    if (self.gold + self.bankGold >= m_options.reliefBelow)
        error = LOBBY_ERROR_RELIEF_NOT_BELOW;
    else if (player.reliefDay == Today())
        error = LOBBY_ERROR_RELIEF_TAKEN;
    if (error == 0) {
        player.reliefDay = Today();
        self.gold += m_options.reliefGold;
        SendFigures(self);
    }
    CRecordWriter out;
    out.U32(error).U32(0);
    exchange.Reply(kMainSignIn, 4, out.Data());
}

void CLobbyServer::OnSignIn(CExchange& exchange, Account& self)
{
    LayoutCheck check(exchange.request);
    const std::uint8_t flag = check.U8();
    check.End("the flag");
    if (Refused(exchange, check) || flag == 0)
        return;
    Player& player = PlayerOf(self);
    const int day = WeekDay();
    const std::int64_t week = (Today() + 3) / 7;  // weeks begin on Mondays (1970-01-01 was a Thursday)
    if (player.signInWeek != week) {
        player.signInWeek = week;
        player.signInBits = 0;
    }
    if (player.signInDay == Today()) {
        CRecordWriter out;
        out.U32(LOBBY_ERROR_SIGNED_IN).U32(0);
        exchange.Reply(kMainSignIn, 4, out.Data());
        return;
    }
    player.signInDay = Today();
    player.signInBits |= 1u << day;
    const std::uint32_t award = 100u * static_cast<std::uint32_t>(day);
    self.gold += award;
    CRecordWriter awarded;
    awarded.U32(award).U8(static_cast<std::uint8_t>(day)).Zeros(3);
    exchange.Reply(kMainSignIn, 7, awarded.Data());
    CRecordWriter state;
    state.U32(player.signInBits);
    exchange.Reply(kMainSignIn, 9, state.Data());
    SendFigures(self);
}

void CLobbyServer::OnSignInState(CExchange& exchange, Account& self)
{
    LayoutCheck check(exchange.request);
    check.End("the request");
    if (Refused(exchange, check))
        return;
    CRecordWriter out;
    out.U32(PlayerOf(self).signInBits);
    exchange.Reply(kMainSignIn, 9, out.Data());
}

// ---- main 25: the user service

void CLobbyServer::OnServiceData(CExchange& exchange, Account& self)
{
    LayoutCheck check(exchange.request);
    const std::uint32_t gameId = check.U32();
    check.Zeros(4, "the flag and padding");
    check.End("the record");
    if (Refused(exchange, check) || !OwnGameId(exchange, self, gameId))
        return;
    char text[256];
    const int length = std::snprintf(text, sizeof text, "帐号：%s\n游戏ID：%u\n昵称：%s\n", self.account.c_str(),
                                     self.gameId, self.nickname.c_str());
    CRecordWriter out;
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(std::max(length, 0)), sizeof text - 1);
    out.U32(static_cast<std::uint32_t>(n)).Bytes(text, n).Zeros(kServiceChunk - n);
    exchange.Reply(kMainUserService, 2, out.Data());
}

void CLobbyServer::OnBindAccount(CExchange& exchange, Account& self)
{
    LayoutCheck check(exchange.request);
    const std::uint32_t userId = check.U32();
    const std::uint32_t value = check.U32();
    check.Text(33, "the machine identifier", false);
    check.Zeros(3, "the padding at 41");
    check.End("the record");
    if ((value & 0x30) == 0 || (value & 0x30) == 0x30)
        check.Fail("neither bind nor unbind");
    if (Refused(exchange, check) || userId != self.userId)
        return;
    const bool bind = (value & 0x10) != 0;
    self.status = bind ? (self.status | 0x4) : (self.status & ~0x4);
    CRecordWriter out;
    out.U32(0).U32((bind ? 0x10u : 0u) | 0x1u);  // bound or not; the machine-binding bit changes
    exchange.Reply(kMainUserService, 5, out.Data());
}

void CLobbyServer::OnSaveProfile(CExchange& exchange, Account& self)
{
    const Request& request = exchange.request;
    LayoutCheck check(request);
    const std::uint32_t userId = check.U32();
    check.U8();
    check.Zeros(3, "the padding at 5");
    if (Refused(exchange, check) || userId != self.userId)
        return;
    CPacketReader fields(request.data + 8, static_cast<std::uint16_t>(request.size - 8));
    FieldHead head;
    for (const void* data = fields.GetNextField(head); head.wDataType != 0; data = fields.GetNextField(head)) {
        const char* text = static_cast<const char*>(data);
        const std::size_t length = text != nullptr ? strnlen(text, head.wDataSize) : 0;
        if (text == nullptr || length == head.wDataSize) {
            exchange.Violation("profile field " + std::to_string(head.wDataType) + " has no terminating zero");
            return;
        }
        if (head.wDataType == 13 && length != 0)
            self.nickname.assign(text, length);
    }
    if (8u + fields.GetPosition() != request.size) {
        exchange.Violation("bytes follow the profile fields");
        return;
    }
    CRecordWriter out;
    out.U32(0).U32(0);
    exchange.Reply(kMainUserService, 7, out.Data());
}

void CLobbyServer::OnChangeLogonPassword(CExchange& exchange, Account& self)
{
    LayoutCheck check(exchange.request);
    const std::uint32_t userId = check.U32();
    const std::string oldDigest = check.Digest(42, "the old password");
    const std::string newDigest = check.Digest(42, "the new password");
    check.End("the record");
    if (Refused(exchange, check) || userId != self.userId)
        return;
    const bool right = oldDigest == self.passwordDigest;
    if (right)
        self.passwordDigest = newDigest;
    CRecordWriter out;
    out.U32(right ? 0u : std::uint32_t{LOBBY_ERROR_PASSWORD});
    exchange.Reply(kMainUserService, 15, out.Data());
}

void CLobbyServer::OnChangeProtectInfo(CExchange& exchange, Account& self)
{
    LayoutCheck check(exchange.request);
    const std::uint32_t userId = check.U32();
    const std::string digest = check.Digest(42, "the password");
    const std::string question = check.Text(42, "the first text");
    const std::string answer = check.Text(42, "the second text");
    check.Zeros(2, "the padding at 130");
    check.End("the record");
    if (Refused(exchange, check) || userId != self.userId)
        return;
    const bool right = digest == self.passwordDigest;
    if (right) {
        self.question = question;
        self.answer = answer;
    }
    CRecordWriter out;
    out.U32(right ? 0u : std::uint32_t{LOBBY_ERROR_PASSWORD});
    exchange.Reply(kMainUserService, 17, out.Data());
}

void CLobbyServer::OnSaveAgent(CExchange& exchange, Account& self)
{
    const Request& request = exchange.request;
    LayoutCheck check(request);
    const std::string agent = check.Text(request.size, "the agent name", false);
    if (request.size > 32)
        check.Fail("the agent name is longer than 31 bytes");
    if (!Refused(exchange, check))
        PlayerOf(self).agent = agent;
}

void CLobbyServer::OnSaveFace(CExchange& exchange, Account& self)
{
    LayoutCheck check(exchange.request);
    const std::uint32_t userId = check.U32();
    const std::uint16_t face = check.U16();
    check.Zeros(2, "the padding at 6");
    check.End("the record");
    if (Refused(exchange, check) || userId != self.userId)
        return;
    self.faceId = face;
    CRecordWriter out;
    out.U32(0).U32(0);
    exchange.Reply(kMainUserService, 26, out.Data());
}

void CLobbyServer::OnSaveUnderWrite(CExchange& exchange, Account& self)
{
    const Request& request = exchange.request;
    LayoutCheck check(request);
    const std::uint32_t userId = check.U32();
    if (request.size < 5 || request.size > 132)
        check.Fail("a signature of " + std::to_string(request.size) + " bytes");
    else
        check.Text(request.size - 4, "the signature");
    if (Refused(exchange, check) || userId != self.userId)
        return;
    CRecordWriter out;
    out.U32(0).U32(0);
    exchange.Reply(kMainUserService, 28, out.Data());
}

// ---- main 31: the lucky wheel

void CLobbyServer::OnStartWheel(CExchange& exchange, Account& self)
{
    LayoutCheck check(exchange.request);
    check.U32();  // the wheel's kind
    check.End("the wheel's kind");
    if (Refused(exchange, check))
        return;
    Player& player = PlayerOf(self);
    auto refuse = [&](std::uint32_t error) {
        CRecordWriter out;
        out.U32(error).Zeros(128);
        exchange.Reply(kMainWheel, 20, out.Data());
    };
    if (player.pendingSpin != 0)
        return refuse(LOBBY_ERROR_WHEEL_BUSY);
    if (Held(player.bag, CItemCatalog::kWheelTicket) == 0)
        return refuse(LOBBY_ERROR_NO_TICKET);
    AddToBag(self, CItemCatalog::kWheelTicket, -1);
    player.pendingSpin = m_random() | 1;
    CRecordWriter out;
    out.U32(1).U32(player.pendingSpin).U32(0);
    exchange.Reply(kMainWheel, 21, out.Data());
}

void CLobbyServer::OnStopWheel(CExchange& exchange, Account& self)
{
    LayoutCheck check(exchange.request);
    const std::uint32_t spin = check.U32();
    check.End("the spin value");
    if (Refused(exchange, check))
        return;
    Player& player = PlayerOf(self);
    if (spin == 0 || spin != player.pendingSpin) {
        CRecordWriter out;
        out.U32(LOBBY_ERROR_WHEEL_BUSY).Zeros(128);
        exchange.Reply(kMainWheel, 23, out.Data());
        return;
    }
    player.pendingSpin = 0;
    const WheelPrize& prize = kWheelPrizes[m_wheel() % std::size(kWheelPrizes)];
    WheelResultRecord result;
    result.dwWinnerUserID = self.userId;
    result.dwStatus = 1;
    result.dwGold = prize.gold;
    result.dwIngots = prize.ingots;
    result.dwItemID = prize.item;
    result.dwItemCount = prize.count;
    result.nGrade = prize.grade;
    CopyName(result.szNickName, self.nickname);
    m_wheelResults.push_back(result);
    self.gold += prize.gold;
    self.ingot += prize.ingots;
    if (prize.item != 0)
        AddToBag(self, prize.item, prize.count);
    if (prize.grade >= 3) {
        BigWinRecord win;
        win.tTime = Now();
        win.dwUserID = self.userId;
        win.dwItemID = prize.item;
        win.nItemCount = static_cast<std::int32_t>(prize.count);
        win.dwGold = prize.gold;
        win.dwIngots = prize.ingots;
        CopyName(win.szName, self.nickname);
        m_bigWins.insert(m_bigWins.begin(), win);
    }
    CRecordWriter out;
    WriteRecord(out, result);
    Broadcast(kMainWheel, 22, out.Data());
    if (prize.gold != 0 || prize.ingots != 0)
        SendFigures(self);
}

// ---- for tests

std::optional<CLobbyServer::Figures> CLobbyServer::FiguresOf(std::uint32_t userId) const
{
    std::lock_guard<std::mutex> hold(m_lock);
    const Account* account = m_accounts.FindByUserId(userId);
    if (account == nullptr)
        return std::nullopt;
    return Figures{account->gold, account->bankGold, account->ingot};
}

std::int64_t CLobbyServer::TotalGold() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    std::int64_t total = 0;
    for (std::uint32_t id = 0; const Account* account = m_accounts.At(id); ++id)
        total += account->gold + account->bankGold;
    return total;
}

std::uint32_t CLobbyServer::BagCount(std::uint32_t userId, std::uint32_t itemId) const
{
    std::lock_guard<std::mutex> hold(m_lock);
    const auto player = m_players.find(userId);
    if (player == m_players.end()) {
        const Account* account = m_accounts.FindByUserId(userId);
        std::uint32_t count = 0;
        if (account != nullptr)
            for (const auto& [item, held] : account->bag)
                count += item == itemId ? held : 0;
        return count;
    }
    const auto held = player->second.bag.find(itemId);
    return held != player->second.bag.end() ? held->second : 0;
}

std::vector<WheelResultRecord> CLobbyServer::WheelResults() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_wheelResults;
}

std::size_t CLobbyServer::OnlineCount() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_online.size();
}

}  // namespace SimServer
