// The simulated lobby server: its handler table, the lobby log-on, news to the users, the
// lucky wheel, and what tests read of it. The handlers of the other requests are in
// LobbyServerItems.cpp, LobbyServerBank.cpp and LobbyServerAccount.cpp.
#include "servers/LobbyServer.h"

#include "foundation/WireRecord.h"
#include "servers/LobbyServerInternal.h"
#include "servers/RequestLayout.h"

#include <algorithm>
#include <ctime>

namespace SimServer {

namespace {

using namespace LobbyDetail;

// The prizes of the lucky wheel, drawn with equal chances.
struct WheelPrize {
    std::uint32_t gold;
    std::uint32_t ingots;
    std::uint32_t item;
    std::uint32_t count;
    std::int32_t grade;
};
// Eight prizes: gold, ingots, item id, item count and grade. OnStopWheel picks one with m_wheel()
// % 8 and records any grade of 3 or more as a big win.
constexpr WheelPrize kWheelPrizes[] = {
    {100, 0, 0, 0, 1},       {500, 0, 0, 0, 1},        {0, 5, 0, 0, 2},      {0, 0, 20001, 1, 1},
    {0, 0, 70001, 1, 3},     {2000, 0, 0, 0, 2},       {0, 0, 70002, 1, 4},  {10000, 0, 0, 0, 4},
};

}  // namespace

// m_wheel is seeded from the options, so the same seed and the same order of stops give the same
// prizes. m_random comes from random_device and feeds the log-on key and the spin values.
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
    // Registered directly rather than through HandleLoggedOn, because the caller is not logged on
    // yet. The handler takes the lock itself.
    Handle(kMainLogon, 2, [this](CExchange& e) {
        std::lock_guard<std::mutex> hold(m_lock);
        OnLobbyLogon(e);
    });
    // The keep-alive, before the log-on too: answered in kind, as the room servers do.
    Handle(kMainKeepAlive, 1, [](CExchange& e) {
        // A keep-alive must have an empty body. It touches no shared state, so it takes no lock.
        if (e.request.size != 0)
            return e.Violation("the keep-alive carries " + std::to_string(e.request.size) + " bytes");
        e.Reply(kMainKeepAlive, 1);
    });
    // Every request from here on reaches its handler only through HandleLoggedOn, under the lock
    // and with the caller's account.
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
    HandleLoggedOn(kMainUserService, 8, &CLobbyServer::OnUploadPhoto);
    HandleLoggedOn(kMainUserService, 14, &CLobbyServer::OnChangeLogonPassword);
    HandleLoggedOn(kMainUserService, 16, &CLobbyServer::OnChangeProtectInfo);
    HandleLoggedOn(kMainUserService, 22, &CLobbyServer::OnSaveAgent);
    HandleLoggedOn(kMainUserService, 25, &CLobbyServer::OnSaveFace);
    HandleLoggedOn(kMainUserService, 27, &CLobbyServer::OnSaveUnderWrite);
    HandleLoggedOn(kMainSignIn, 1, &CLobbyServer::OnVerifyImage);
    HandleLoggedOn(kMainUserService, 10, &CLobbyServer::OnSettlementQuery);
    HandleLoggedOn(kMainUserService, 11, &CLobbyServer::OnSettleAll);
    HandleLoggedOn(kMainUserService, 20, &CLobbyServer::OnBeanExchange);
    HandleLoggedOn(kMainWheel, 10, &CLobbyServer::OnStartWheel);
    HandleLoggedOn(kMainWheel, 11, &CLobbyServer::OnStopWheel);
}

void CLobbyServer::HandleLoggedOn(std::uint16_t main, std::uint16_t sub, Handler handler)
{
    Handle(main, sub, [this, handler](CExchange& exchange) {
        std::lock_guard<std::mutex> hold(m_lock);
        const auto online = m_online.find(exchange.connection.userId);
        // The caller counts as logged on only when its connection's user id is non-zero and
        // m_online maps that id to this very connection. A connection replaced by a newer log-on
        // of the same user is therefore dropped.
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
    // A failed check with no problem text is reported as a record that ended too early.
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
    // A Player is made on a user's first use, with its bag copied from the account's bag. After
    // that the lobby adds to and takes from only this bag.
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
    // Only the connection recorded in m_online logs the user off. Closing a connection that a
    // newer log-on replaced leaves the newer one online.
    if (online == m_online.end() || online->second != connection.Id())
        return;
    m_online.erase(online);
    // Everyone left online gets the new counts, with the first room now counting one user fewer.
    SendOnlineCounts();
}

// ---- sending

void CLobbyServer::SendToUser(std::uint32_t userId, std::uint16_t main, std::uint16_t sub,
                              const std::vector<std::uint8_t>& body)
{
    const auto online = m_online.find(userId);
    // Nothing is sent when the user is not online or no core is attached.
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
    // The log tells what the server holds now (the end-to-end tests read it there).
    if (m_core != nullptr)
        m_core->Log("  figures of " + std::to_string(account.userId) + ": gold " + std::to_string(account.gold) +
                    ", bank " + std::to_string(account.bankGold));
    // The user gets the figures twice: as 30/3 and as the bank's 23/6 with account gold and bank
    // gold.
    SendToUser(account.userId, kMainChat, 3, FiguresBody(account));
    // The bank's own word of the new figures: account gold, bank gold.
    SendToUser(account.userId, kMainBank, 6, CRecordWriter().I64(account.gold).I64(account.bankGold).Data());
}

void CLobbyServer::SendBagItem(const Account& account, std::uint32_t itemId)
{
    const Player& player = PlayerOf(account);
    const auto held = player.bag.find(itemId);
    CRecordWriter out;
    // An item the user does not hold is reported with a count of 0.
    out.U32(itemId).U32(held != player.bag.end() ? held->second : 0);
    SendToUser(account.userId, kMainItems, 637, out.Data());
}

std::uint32_t CLobbyServer::RoomOnline(std::size_t index) const
{
    // The rooms' own counts, with the users of the lobby in the first room.
    return m_gameList.Rooms()[index].dwOnLineCount + (index == 0 ? static_cast<std::uint32_t>(m_online.size()) : 0);
}

void CLobbyServer::SendOnlineCounts()
{
    CRecordWriter out;
    const std::vector<tagGameServer>& rooms = m_gameList.Rooms();
    // Each room takes 8 bytes, and rooms stop being added once another would push the body past
    // 65535 bytes. That allows at most 8191 rooms, since 8191 × 8 = 65528.
    for (std::size_t i = 0; i < rooms.size() && out.Size() + 8 <= 65535; ++i)
        out.U32(RoomOnline(i)).U16(rooms[i].wKindID).U16(rooms[i].wServerID);
    Broadcast(kMainChat, 5, out.Data());
}

std::vector<std::pair<std::uint16_t, std::uint32_t>> CLobbyServer::KindOnline() const
{
    // This method takes the lock, so it must not be called from a handler that already holds it.
    // RoomOnline itself does not lock.
    std::lock_guard<std::mutex> hold(m_lock);
    std::vector<std::pair<std::uint16_t, std::uint32_t>> kinds;  // in order of first appearance
    const std::vector<tagGameServer>& rooms = m_gameList.Rooms();
    for (std::size_t i = 0; i < rooms.size(); ++i) {
        const auto known = std::find_if(kinds.begin(), kinds.end(),
                                        [&](const auto& kind) { return kind.first == rooms[i].wKindID; });
        if (known == kinds.end())
            kinds.emplace_back(rooms[i].wKindID, RoomOnline(i));
        else
            known->second += RoomOnline(i);
    }
    return kinds;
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
    // The body is 12 bytes: a zero word, the error id, the kind byte and three bytes of padding.
    out.U32(0).U32(error).U8(kind).Zeros(3);
    exchange.Reply(kMainBank, 10, out.Data());
}

void CLobbyServer::AddToBag(const Account& account, std::uint32_t itemId, std::int64_t count)
{
    std::uint32_t& held = PlayerOf(account).bag[itemId];
    // The sum is computed in 64 bits and clamped to 0…0x7FFFFFFF, so a negative count removes
    // items without going below zero. Example: 3 held and −5 leaves 0. The new count is then sent
    // to the user.
    held = static_cast<std::uint32_t>(std::clamp<std::int64_t>(std::int64_t{held} + count, 0, 0x7FFFFFFF));
    SendBagItem(account, itemId);
}

void CLobbyServer::ExpireOffers()
{
    const std::int64_t now = Now();
    for (auto it = m_offers.begin(); it != m_offers.end();) {
        // An offer stays while its end time is later than now. One that has ended goes back to its
        // seller's bag, if that account still exists.
        if (it->second.record.tEndTime > now) {
            ++it;
            continue;
        }
        if (const Account* seller = m_accounts.FindByUserId(it->second.sellerUserId))
            AddToBag(*seller, it->second.record.dwItemID, it->second.count);
        CRecordWriter out;
        out.U32(0).U32(it->first);
        // Every online user is told which trade id is gone (22/643).
        Broadcast(kMainItems, 643, out.Data());
        // erase returns the next entry, so the loop goes on without skipping one.
        it = m_offers.erase(it);
    }
}

// ---- main 27

void CLobbyServer::TellOutdated(CExchange& exchange) const
{
    // The reply is sent before Close, so the client receives it before the connection ends.
    exchange.Reply(kMainLogon, 104, {0, 0});
    exchange.Close();
}

void CLobbyServer::LogOff(CExchange& exchange, const std::string&) const
{
    exchange.Reply(kMainChat, 6);
}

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
    // The record must be exactly 60 bytes: the version word, a zero word, the user id, the notice
    // value, the 42-byte digest from offset 16 and 2 zero bytes. The machine-id field is then
    // checked as well.
    if (Refused(exchange, check) || check.Offset() != kRecordSize || !CheckMachineIdField(exchange, kRecordSize))
        return;
    for (int i = 0; i < 4; ++i) {
        // Versions are compared byte by byte from the lowest byte, and the first byte that differs
        // decides. Example: version 0x01020304 against a minimum of 0x01020305 differs first at
        // the low byte, 4 < 5, so the client is out of date.
        const std::uint32_t a = (version >> (8 * i)) & 0xFF, b = (m_options.minVersionWord >> (8 * i)) & 0xFF;
        if (a == b)
            continue;
        if (a < b) {
            exchange.server.Log("  version word " + std::to_string(version) + " is out of date");
            TellOutdated(exchange);
            return;
        }
        break;
    }
    // A forced error answers 27/101 with that value and leaves the connection open. An unknown
    // user or a wrong digest answers 101 with 0 and closes the connection.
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
    // The older connection gets 27/110 and is closed once that message is sent. Its entry in
    // m_online is overwritten below, so its later OnDisconnect does nothing.
    if (earlier != m_online.end() && earlier->second != exchange.connection.Id() && m_core != nullptr) {
        m_core->SendTo(earlier->second, kMainLogon, 110, {});
        m_core->CloseWhenSent(earlier->second);
    }
    exchange.connection.userId = userId;
    m_online[userId] = exchange.connection.Id();
    // A spin started on an earlier connection can no longer be stopped.
    PlayerOf(*account).pendingSpin = 0;  // a spin of an earlier connection is over

    CRecordWriter accepted;
    // The low bit is set, so the word sent after the 0 is never zero.
    accepted.U32(0).U32(m_random() | 1);
    exchange.Reply(kMainLogon, 100, accepted.Data());
    // Replies go out in this order: the figures, the sign-in bits (24/9), up to ten of the newest
    // big wins (27/105, only when there are any) and the welcome notice (30/2). After that, the
    // online counts are broadcast to everyone, including this user.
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
    // The length word counts the UTF-8 bytes of the text, not its characters.
    notice.U16(static_cast<std::uint16_t>(welcome.size())).Bytes(welcome.data(), welcome.size());
    exchange.Reply(kMainChat, 2, notice.Data());
    SendOnlineCounts();
}

// ---- main 31: the lucky wheel

void CLobbyServer::OnStartWheel(CExchange& exchange, Account& self)
{
    LayoutCheck check(exchange.request);
    check.U32();  // the wheel's kind
    // The request must be exactly one 4-byte word.
    check.End("the wheel's kind");
    if (Refused(exchange, check))
        return;
    Player& player = PlayerOf(self);
    auto refuse = [&](std::uint32_t error) {
        CRecordWriter out;
        // Both refusals answer 31/20: the error id followed by 128 zero bytes.
        out.U32(error).Zeros(128);
        exchange.Reply(kMainWheel, 20, out.Data());
    };
    if (player.pendingSpin != 0)
        return refuse(LOBBY_ERROR_WHEEL_BUSY);
    if (Held(player.bag, CItemCatalog::kWheelTicket) == 0)
        return refuse(LOBBY_ERROR_NO_TICKET);
    // The ticket is spent when the wheel starts. A spin that is never stopped stays pending until
    // the user's next lobby log-on clears it.
    AddToBag(self, CItemCatalog::kWheelTicket, -1);
    // The low bit is set so a pending spin is never 0, which means "no spin pending".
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
    // A spin of 0, or one that differs from the pending value, answers 31/23 with the busy error
    // and draws nothing.
    if (spin == 0 || spin != player.pendingSpin) {
        CRecordWriter out;
        out.U32(LOBBY_ERROR_WHEEL_BUSY).Zeros(128);
        exchange.Reply(kMainWheel, 23, out.Data());
        return;
    }
    // Cleared before the prize is drawn, so each spin value pays at most once.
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
    // Gold and ingots go straight onto the account.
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
        // Inserted at the front so m_bigWins stays newest first, and the log-on sends the first
        // ten.
        m_bigWins.insert(m_bigWins.begin(), win);
    }
    CRecordWriter out;
    WriteRecord(out, result);
    // Every online user sees the result (31/22). The winner's figures are sent only when gold or
    // ingots changed.
    Broadcast(kMainWheel, 22, out.Data());
    if (prize.gold != 0 || prize.ingots != 0)
        SendFigures(self);
}

// ---- for tests

std::optional<CLobbyServer::Figures> CLobbyServer::FiguresOf(std::uint32_t userId) const
{
    // Like every test accessor here, it takes the lock and can be called from any thread.
    std::lock_guard<std::mutex> hold(m_lock);
    const Account* account = m_accounts.FindByUserId(userId);
    if (account == nullptr)
        return std::nullopt;
    return Figures{account->gold, account->bankGold, account->ingot, account->memberOrder, account->memberExpiry};
}

std::int64_t CLobbyServer::TotalGold() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    std::int64_t total = 0;
    // Accounts are read from index 0 up to the first index At does not fill. Ingots are not
    // counted.
    for (std::uint32_t id = 0; const Account* account = m_accounts.At(id); ++id)
        total += account->gold + account->bankGold;
    return total;
}

std::vector<std::uint8_t> CLobbyServer::UploadedPhoto(std::uint32_t userId) const
{
    std::lock_guard<std::mutex> hold(m_lock);
    const auto player = m_players.find(userId);
    return player != m_players.end() ? player->second.photo : std::vector<std::uint8_t>();
}

std::uint32_t CLobbyServer::BagCount(std::uint32_t userId, std::uint32_t itemId) const
{
    std::lock_guard<std::mutex> hold(m_lock);
    const auto player = m_players.find(userId);
    // A user the lobby has not yet made a Player for is counted from the account's own bag.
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
    // A copy, so the caller can keep it after the lock is released.
    return m_wheelResults;
}

std::size_t CLobbyServer::OnlineCount() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_online.size();
}

}  // namespace SimServer
