// The simulated lobby server's items: the bag, the shop, item use and lobby chat (main 22),
// the trade market, rank boards and big wins (main 30).
#include "servers/LobbyServer.h"

#include "foundation/WireRecord.h"
#include "servers/LobbyServerInternal.h"
#include "servers/RequestLayout.h"

#include <algorithm>

namespace SimServer {

namespace {

using namespace LobbyDetail;

// Value of the horn field in a chat request that means no horn is spent.
constexpr std::uint32_t kNoItem = 0xFFFFFFFFu;
// Cap on the name and text lengths taken together in a chat request: 300 and 212 fit, while 300
// and 213 fail the layout check.
constexpr std::size_t kChatSpace = 512;
// The trade listing is split into replies of at most this many offers, and the big-win list is cut
// at this count.
constexpr std::size_t kMaxRecordsPerMessage = 1000;
// Rank boards list at most this many accounts, ranked from 1.
constexpr std::size_t kBoardLength = 20;

}  // namespace

// ---- main 22: bag, shop, use, chat

void CLobbyServer::OnBagQuery(CExchange& exchange, Account& self)
{
    // The request is only the caller's game id. A reply goes out only if the layout check passed
    // and the id is the caller's own.
    LayoutCheck check(exchange.request);
    const std::uint32_t gameId = check.U32();
    check.End("the game id");
    if (Refused(exchange, check) || !OwnGameId(exchange, self, gameId))
        return;
    // One pair of item id and count per bag entry, in the bag's own order; an empty bag gives an
    // empty body.
    CRecordWriter out;
    for (const auto& [item, count] : PlayerOf(self).bag)
        out.U32(item).U32(count);
    exchange.Reply(kMainItems, 622, out.Data());
}

// Validated like the bag query, but the reply body is always empty.
void CLobbyServer::OnAuraQuery(CExchange& exchange, Account& self)
{
    LayoutCheck check(exchange.request);
    const std::uint32_t gameId = check.U32();
    check.End("the game id");
    if (Refused(exchange, check) || !OwnGameId(exchange, self, gameId))
        return;
    exchange.Reply(kMainItems, 610, {});  // the demo has no auras
}

// The buyer pays and the items may go to another account as a gift. The request carries buyer game
// id, receiver game id, item id and count.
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
    // Checks run in this order, so an unknown item is reported before a bad count or a missing
    // receiver.
    if (item == nullptr || !item->InShop())
        return ItemError(exchange, LOBBY_ERROR_NOT_IN_SHOP);
    if (count < 1 || count > 9999)
        return ItemError(exchange, LOBBY_ERROR_AMOUNT);
    if (receiver == nullptr)
        return ItemError(exchange, LOBBY_ERROR_NO_SUCH_USER);
    // An item with a gold price is sold for gold only; otherwise its ingot price is used. For
    // example, ingot price 5 and count 3 cost 15 ingots.
    const bool forGold = item->goldPrice > 0;
    const std::int64_t cost = (forGold ? item->goldPrice : item->ingotPrice) * count;
    // The reference binds to the buyer's gold or ingot field, so the subtraction below changes the
    // account directly.
    std::int64_t& purse = forGold ? self.gold : self.ingot;
    // A cost equal to the purse is allowed and leaves it at zero.
    if (cost > purse)
        return ItemError(exchange, forGold ? LOBBY_ERROR_GOLD : LOBBY_ERROR_INGOTS);
    purse -= cost;
    PlayerOf(*receiver).bag[itemId] += count;

    // The confirmation echoes the four request values back to the buyer.
    CRecordWriter bought;
    bought.U32(buyer).U32(receiverId).U32(itemId).U32(count);
    exchange.Reply(kMainItems, 619, bought.Data());
    SendFigures(self);
    // A buyer shopping for themselves gets the bag change pushed directly. A receiver who is
    // someone else gets a gift message naming the buyer's nickname in a 32-byte field.
    if (receiver == &self) {
        SendBagItem(self, itemId);
    } else {
        CRecordWriter gift;
        gift.U32(0).U32(receiverId).U32(itemId).U32(count).Text(self.nickname, 32);
        SendToUser(receiver->userId, kMainItems, 636, gift.Data());
    }
}

// Request layout: game id, item id, a 16-bit box kind that is read but unused, then two zero
// bytes.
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
    const bool membership = item->type == CItemCatalog::kTypeMembership;
    // A membership card must name an order from 1 to 255, so it fits the 8-bit member order set
    // below, and a positive day count.
    if (membership && (item->grantItem < 1 || item->grantItem > 255 || item->grantCount < 1))
        return ItemError(exchange, LOBBY_ERROR_NOT_USABLE);
    // Only cards, membership cards and boxes can be used; anything else is refused before its
    // count is touched.
    if (!card && !membership && item->type != CItemCatalog::kTypeBox)
        return ItemError(exchange, LOBBY_ERROR_NOT_USABLE);

    // The count is lowered only after every check has passed, so a refused use costs nothing. An
    // entry that reaches zero stays in the bag with count 0.
    const std::uint32_t remaining = --held->second;
    CRecordWriter used;
    used.U32(self.userId).U32(itemId).U32(remaining).U32(0);
    exchange.Reply(kMainItems, 630, used.Data());
    if (membership) {
        // The card's order is extended by its days (from now once it has run out); a card
        // of another order replaces the membership.
        const std::int64_t now = Now();
        // Example: same order, expiry two days ahead, 30-day card gives expiry plus 30 days. An
        // expired membership or another order counts 30 days from now.
        const std::int64_t from =
            item->grantItem == self.memberOrder ? std::max(self.memberExpiry, now) : now;
        self.memberOrder = static_cast<std::uint8_t>(item->grantItem);
        self.memberExpiry = from + std::int64_t{item->grantCount} * 86400;
        return;
    }
    if (card) {
        if (item->type == CItemCatalog::kTypeGoldCard)
            self.bankGold += item->grantAmount;
        else
            self.ingot += item->grantAmount;
        // A card may also grant an item. A negative grant count is clamped to zero, which adds
        // nothing.
        if (item->grantItem != 0)
            player.bag[item->grantItem] += static_cast<std::uint32_t>(std::max(item->grantCount, 0));
        SendFigures(self);
        return;
    }
    // A box: one item of the shop or of the market's gems, or some gold.
    static constexpr std::uint32_t kBoxItems[] = {20001, 60001, 70001, 50001};
    // The drop is picked by taking the random value modulo the table size. The id 50001 is paid
    // out as 1000 gold, not put in the bag.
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
    // The drop record goes only to the user who opened the box.
    CRecordWriter out;
    WriteRecord(out, drop);
    exchange.Reply(kMainItems, 646, out.Data());
}

// Request layout: game id, horn item id, four zero bytes, name length, text length, then the name
// and the text bytes.
void CLobbyServer::OnChat(CExchange& exchange, Account& self)
{
    const Request& request = exchange.request;
    LayoutCheck check(request);
    const std::uint32_t gameId = check.U32();
    const std::uint32_t horn = check.U32();
    check.Zeros(4, "the word at 8");
    const std::uint16_t nameLength = check.U16();
    const std::uint16_t textLength = check.U16();
    // The lengths are checked before the texts are read, so zero or oversized lengths fail the
    // layout check.
    if (nameLength < 1 || textLength < 1 || std::size_t{nameLength} + textLength > kChatSpace)
        check.Fail("the lengths " + std::to_string(nameLength) + " and " + std::to_string(textLength) + " do not fit");
    const std::string name = check.Text(nameLength, "the name");
    const std::string text = check.Text(textLength, "the text");
    check.End("the text");
    if (Refused(exchange, check) || !OwnGameId(exchange, self, gameId))
        return;
    // A named horn must be a horn item the caller holds, and one is spent per message. A failure
    // is answered only to the sender with reply 634.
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
    // The broadcast uses the account's nickname, not the name sent in the request. The text length
    // is written before the name length, but the name bytes come before the text bytes.
    CRecordWriter line;
    line.U32(gameId).U16(static_cast<std::uint16_t>(text.size())).U16(static_cast<std::uint16_t>(self.nickname.size()));
    line.Bytes(self.nickname.data(), self.nickname.size()).Bytes(text.data(), text.size());
    Broadcast(kMainChat, 1, line.Data());
}

// ---- main 30: trade, boards, big wins

void CLobbyServer::OnTradeItems(CExchange& exchange, Account&)
{
    // The request must be empty. Expired offers are removed first so they are never listed.
    LayoutCheck check(exchange.request);
    check.End("the request");
    if (Refused(exchange, check))
        return;
    ExpireOffers();
    CRecordWriter out;
    std::size_t inMessage = 0;
    for (const auto& [tradeId, offer] : m_offers) {
        WriteRecord(out, offer.record);
        // Example: 2500 offers go out as replies of 1000, 1000 and 500.
        if (++inMessage == kMaxRecordsPerMessage) {
            exchange.Reply(kMainItems, 639, out.Data());
            out = CRecordWriter();
            inMessage = 0;
        }
    }
    // With exactly 2000 offers no trailing empty reply is sent. An empty market still gets one
    // empty reply, so the client always receives an answer.
    if (inMessage != 0 || m_offers.empty())
        exchange.Reply(kMainItems, 639, out.Data());
}

// Request layout: game id, item id, count, price, hours, and a sixth word that is read but
// ignored.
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
    // Bound items cannot be sold, and the count must be at least 1 and no more than the caller
    // holds.
    if (item == nullptr || item->IsBound() || count == 0 || count > Held(PlayerOf(self).bag, itemId))
        return ItemError(exchange, LOBBY_ERROR_ITEM_COUNT);
    // A price of zero is refused. Hours run from 0 to 72, and 0 means 24.
    if (price == 0 || hours > 72)
        return ItemError(exchange, LOBBY_ERROR_AMOUNT);
    // The items leave the bag when they are listed and are held by the offer until it is cancelled
    // or bought.
    AddToBag(self, itemId, -std::int64_t{count});

    Offer offer;
    offer.sellerUserId = self.userId;
    offer.count = count;
    // Example: hours 0 gives an end time 24 hours from now, and hours 72 gives 72 hours from now.
    offer.record.tEndTime = Now() + std::int64_t{hours != 0 ? hours : 24} * 3600;
    // Trade ids come from a counter that rises by one per offer.
    offer.record.dwTradeID = m_nextTradeId++;
    offer.record.dwSellerGameID = self.gameId;
    offer.record.dwItemID = itemId;
    offer.record.dwValue6 = count;
    // The price is kept in the sort field, and a purchase reads it back from there.
    offer.record.dwSortValue = price;
    offer.record.dwValue8 = hours != 0 ? hours : 24;
    CopyName(offer.record.szText, self.nickname);
    CRecordWriter out;
    WriteRecord(out, offer.record);
    m_offers.emplace(offer.record.dwTradeID, offer);
    // Every client is told of the new offer.
    Broadcast(kMainItems, 641, out.Data());
}

// Only the seller can cancel. A failure (status 1) goes to the requester alone, while success
// (status 0) is broadcast so every client drops the offer.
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
    // The items go back before the erase, because the iterator is invalid afterwards.
    AddToBag(self, found->second.record.dwItemID, found->second.count);
    m_offers.erase(found);
    out.U32(0).U32(tradeId);
    Broadcast(kMainItems, 643, out.Data());
}

// Expired offers are removed first, so a buyer cannot take an offer whose time has passed.
void CLobbyServer::OnBuyOffer(CExchange& exchange, Account& self)
{
    LayoutCheck check(exchange.request);
    const std::uint32_t gameId = check.U32();
    const std::uint32_t tradeId = check.U32();
    check.End("the trade id");
    if (Refused(exchange, check) || !OwnGameId(exchange, self, gameId))
        return;
    ExpireOffers();
    // Refusals go only to the buyer. A sale is broadcast with the same layout and a zero error.
    auto refuse = [&](std::uint32_t error) {
        CRecordWriter out;
        out.I64(Now()).U32(error).U32(tradeId).U32(self.gameId);
        exchange.Reply(kMainItems, 645, out.Data());
    };
    const auto found = m_offers.find(tradeId);
    if (found == m_offers.end())
        return refuse(LOBBY_ERROR_OFFER_GONE);
    // The offer is copied because the map entry is erased before its item and count are used.
    const Offer offer = found->second;
    Account* seller = m_accounts.FindByUserId(offer.sellerUserId);
    // Buying your own offer is refused before gold is checked.
    if (offer.sellerUserId == self.userId)
        return refuse(LOBBY_ERROR_OWN_OFFER);
    const std::int64_t price = offer.record.dwSortValue;
    if (seller == nullptr || price > self.gold)
        return refuse(LOBBY_ERROR_GOLD);
    self.gold -= price;
    // The proceeds go to the seller's bank gold, not to their gold on hand.
    seller->bankGold += price;
    m_offers.erase(found);
    AddToBag(self, offer.record.dwItemID, offer.count);
    CRecordWriter sold;
    sold.I64(Now()).U32(0).U32(tradeId).U32(self.gameId);
    Broadcast(kMainItems, 645, sold.Data());
    SendFigures(self);
    SendFigures(*seller);
}

// Accounts are collected by index from 0 until At returns null.
void CLobbyServer::OnLevelBoard(CExchange& exchange, Account&)
{
    LayoutCheck check(exchange.request);
    check.End("the request");
    if (Refused(exchange, check))
        return;
    std::vector<const Account*> ranked;
    for (std::uint32_t id = 0; const Account* account = m_accounts.At(id); ++id)
        ranked.push_back(account);
    // Ordered by level, highest first, then by experience. Example: level 6 ranks above level 5
    // with 100 experience, which ranks above level 5 with 50. Stable sorting keeps store order for
    // full ties.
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

// Shared by the figure boards. The figure is a plain function pointer, so only captureless lambdas
// can be passed, and ties keep store order.
void CLobbyServer::SendFigureBoard(CExchange& exchange, std::uint16_t sub,
                                   std::int64_t (*figure)(const Account& account))
{
    LayoutCheck check(exchange.request);
    check.End("the request");
    if (Refused(exchange, check))
        return;
    std::vector<std::pair<std::int64_t, const Account*>> ranked;
    for (std::uint32_t id = 0; const Account* account = m_accounts.At(id); ++id)
        ranked.emplace_back(figure(*account), account);
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    CRecordWriter out;
    for (std::size_t i = 0; i < ranked.size() && i < kBoardLength; ++i) {
        FigureBoardEntry entry;
        entry.lFigure = ranked[i].first;
        entry.dwFirstValue = static_cast<std::uint32_t>(i + 1);
        CopyName(entry.szName, ranked[i].second->nickname);
        WriteRecord(out, entry);
    }
    exchange.Reply(kMainChat, sub, out.Data());
}

void CLobbyServer::OnGoldBoard(CExchange& exchange, Account&)
{
    // Gold on hand and bank gold are ranked together.
    SendFigureBoard(exchange, 654, [](const Account& account) { return account.gold + account.bankGold; });
}

void CLobbyServer::OnIngotBoard(CExchange& exchange, Account&)
{
    SendFigureBoard(exchange, 657, [](const Account& account) { return account.ingot; });
}

// No layout check is made: any request size is accepted, and only its size is logged.
void CLobbyServer::OnGameMasterCommand(CExchange& exchange, Account& self)
{
    // Only game masters may send commands; the demo server runs none of them.
    if ((self.status & 0x10) == 0)
        exchange.Violation("a game master's command from a user without the right");
    else
        exchange.server.Log("  game master command of " + std::to_string(exchange.request.size) + " bytes ignored");
}

// The request must be empty. Big wins are sent from index 0 in one reply, at most 1000 of them.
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

}  // namespace SimServer
