// The lobby service's object: its environment, the channels it sends on, the interval
// rules, the reply dispatch, and the bag, trade, drop and big-win state that the replies
// and the scripts share. The requests are in LobbyRequests.cpp, the replies by main
// command in Lobby*Replies.cpp.
#include "lobby/service/LobbyService.h"

#include "foundation/ChatText.h"
#include "foundation/ClientConfig.h"
#include "foundation/FrameSettings.h"
#include "foundation/GameListRecords.h"
#include "lobby/gamelist/GameListData.h"
#include "lobby/IRoomHost.h"
#include "lobby/service/ItemTable.h"
#include "lobby/LobbyConnection.h"
#include "lobby/LobbyMessages.h"
#include "lobby/service/LobbyServiceInternal.h"
#include "lobby/MainFrameLink.h"
#include "lobby/SelfUserRecord.h"
#include "lobby/logon/LogonManager.h"
#include "lobby/logon/UsersFile.h"
#include "platform/skarn/Logger.h"
#include "platform/win32/Clock.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>

// A single lobby service object gets its user record, room host, account-change queue, main frame,
// clock and connection from an Environment, and falls back to the global getter for each one that
// is null. Requests are sent on the lobby connection, or first to a room that is playing. One
// shared request tick gates how often requests may go out. Replies are routed through per-command
// rule tables to member handlers once their size has been checked. Replies fill the bag, trade
// listing and search, drop queue, big wins and pending wheel result, which the scripts then read
// through events and getters. ResetServiceState clears all of this per-account state at logoff.
std::string FormatLocalTime(std::int64_t time, const char* format)
{
    const std::time_t t = static_cast<std::time_t>(time);
    std::tm local{};
    // If localtime_r fails, the result is an empty string rather than a formatted one.
    if (localtime_r(&t, &local) == nullptr)
        return {};
    char text[128];
    // strftime returns 0 when the formatted text does not fit in 128 bytes, so that case also
    // gives an empty string.
    const std::size_t length = std::strftime(text, sizeof text, format, &local);
    return std::string(text, length);
}

std::int64_t WallTimeNow()
{
    // Wall-clock seconds since the epoch, used for dates and offer end times; Now() is a separate
    // millisecond clock.
    return static_cast<std::int64_t>(std::time(nullptr));
}

void ShowLobbyText(const char* text)
{
    ShowErrorString(text, true, 10);
}

std::string FormatText(const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    // vsnprintf cuts longer text to 511 characters plus the terminator, and the shortened text is
    // kept; only a negative result (an encoding error) gives an empty string.
    const int length = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return length < 0 ? std::string() : std::string(text);
}

// ---- object and environment

CLobbyService& CLobbyService::GetInstance()
{
    // A function-local static, built on the first call with an empty Environment; C++ makes that
    // first construction happen once even across threads.
    static CLobbyService service;
    return service;
}

// An empty Environment leaves every collaborator null, so each accessor below uses the global one.
CLobbyService::CLobbyService() : CLobbyService(Environment{}) {}

CLobbyService::CLobbyService(Environment environment)
    : m_Env(std::move(environment)), m_WorkArea(kWorkAreaSize, 0)
{
    // Each start-date slot gets the local date seven days ago and each end-date slot gets today,
    // both as "%Y-%m-%d".
    const std::string start = DateDaysAgo(7);
    const std::string end = DateDaysAgo(0);
    m_StartDates.fill(start);
    m_EndDates.fill(end);
}

CLobbyService::~CLobbyService() = default;

SelfUserRecord& CLobbyService::User() const
{
    // Each accessor in this group prefers the injected object and otherwise returns the global
    // one.
    return m_Env.user != nullptr ? *m_Env.user : GetSelfUserRecord();
}

IRoomHost* CLobbyService::RoomHost() const
{
    return m_Env.roomHost != nullptr ? m_Env.roomHost : GetRoomHost();
}

CAccountChanges& CLobbyService::AccountChanges() const
{
    return m_Env.accountChanges != nullptr ? *m_Env.accountChanges : GetAccountChanges();
}

IMainFrameLink* CLobbyService::Frame() const
{
    return m_Env.frame != nullptr ? m_Env.frame : GetMainFrameLink();
}

std::uint64_t CLobbyService::Now() const
{
    // With no injected clock, a temporary win32 SystemClock supplies the milliseconds.
    return (m_Env.clock != nullptr ? *m_Env.clock : win32::SystemClock()).NowMs();
}

std::string CLobbyService::MachineId() const
{
    if (m_Env.machineId)
        return m_Env.machineId();
    // 33 zeroed bytes hold a 32-character id plus its terminator, so the result stays terminated
    // whatever GetMachineID writes.
    char id[33] = {};
    UsersFile::GetMachineID(CClientConfig::GetInstance(), id);
    return id;
}

void CLobbyService::RememberPassword(std::uint32_t userId, const std::string& password) const
{
    if (m_Env.rememberPassword)
        m_Env.rememberPassword(userId, password);
    else
        CLogonManager::GetInstance().RememberChangedPassword(userId, password.c_str());
}

void CLobbyService::UpdateUserInfo() const
{
    if (IMainFrameLink* frame = Frame())
        frame->UpdateUserInfo();
}

std::string CLobbyService::DateDaysAgo(int days)
{
    // days × 86400 seconds are subtracted before the local date is formatted, so DateDaysAgo(0) is
    // today and DateDaysAgo(7) is one week back.
    return FormatLocalTime(WallTimeNow() - static_cast<std::int64_t>(days) * 86400, "%Y-%m-%d");
}

// ---- sending

bool CLobbyService::SendLobby(std::uint16_t main, std::uint16_t sub, const std::vector<std::uint8_t>& data)
{
    // Without an injected or global connection, nothing is sent; the attempt is logged and false
    // is returned.
    ILobbyConnection* connection = m_Env.connection != nullptr ? m_Env.connection : GetLobbyConnection();
    if (connection == nullptr) {
        Skarn::Logger::Instance().LogFormat("Lobby service: no lobby connection for %u/%u", main, sub);
        return false;
    }
    // The length goes out as a 16-bit count, and an empty payload is sent as a null pointer with
    // size 0.
    const auto size = static_cast<std::uint16_t>(data.size());
    return connection->SendLobbyData(main, sub, size != 0 ? data.data() : nullptr, size);
}

bool CLobbyService::SendRoomFirst(std::uint16_t main, std::uint16_t sub, const std::vector<std::uint8_t>& data)
{
    if (IRoomHost* host = RoomHost()) {
        // Only a room that is playing gets the data. If there is no host, no playing room, or the
        // room's send fails, the data goes to the lobby instead.
        if (IGameRoom* room = host->IsAnyRoomPlaying()) {
            const auto size = static_cast<std::uint16_t>(data.size());
            if (room->SendRoomData(main, sub, size != 0 ? data.data() : nullptr, size))
                return true;
        }
    }
    return SendLobby(main, sub, data);
}

std::uint64_t CLobbyService::Since(const std::optional<std::uint64_t>& tick) const
{
    // A tick that was never set counts as infinitely long ago, so the first request always passes
    // any interval.
    return tick ? Now() - *tick : std::numeric_limits<std::uint64_t>::max();
}

bool CLobbyService::IntervalPassed(std::uint64_t interval) const
{
    // m_requestTick is shared by every request that uses it, so one recent request slows down all
    // the others.
    return Since(m_requestTick) >= interval;
}

bool CLobbyService::Throttled(std::uint64_t interval)
{
    // Example: with interval 1000 and the last request 400 ms ago, Since gives 400 < 1000, so the
    // too-fast text is shown and true tells the caller not to send.
    if (IntervalPassed(interval))
        return false;
    ShowLobbyText(kTooFastText);
    return true;
}

bool CLobbyService::KeepsGuestOut() const
{
    // A guest sees the no-bank notice, and the true result tells the caller to stop.
    if (!User().IsGuest())
        return false;
    ShowGuestHasNoBank();
    return true;
}

bool CLobbyService::SendOncePerLogon(bool& flag, std::uint16_t main, std::uint16_t sub)
{
    // The flag is set only by a send that succeeded, so a failed send is tried again on the next
    // call; once the flag is set, the call returns false.
    if (flag)
        return false;
    flag = SendLobby(main, sub);
    return flag;
}

std::int64_t CLobbyService::CurrencyRatio() const
{
    // The dividend is clamped to at least 1, so a zero or negative setting never becomes a
    // divisor.
    return std::max(GetFrameSettings().m_nFloatDividend, 1);
}

// ---- reply dispatch

bool CLobbyService::Dispatch(const ReplyRule* rules, std::size_t count, CMD_Command command, const void* data,
                             std::uint16_t size)
{
    // Rules are matched on the sub command only; the caller picks the table for the main command,
    // and the first rule with a matching sub wins.
    const ReplyRule* end = rules + count;
    const ReplyRule* rule =
        std::find_if(rules, end, [&](const ReplyRule& r) { return r.sub == command.wSubCmdID; });
    if (rule == end) {
        Skarn::Logger::Instance().LogFormat("Lobby service: %u/%u ignored", command.wMainCmdID, command.wSubCmdID);
        // An unknown sub command is logged and reported as handled.
        return true;
    }
    // The rule's size check must pass, and a nonzero size with null data is refused; either
    // failure returns false without calling a handler.
    if (!rule->size.Accepts(size) || (size != 0 && data == nullptr)) {
        Skarn::Logger::Instance().LogFormat("Lobby service: %u/%u dropped, %u bytes", command.wMainCmdID,
                                            command.wSubCmdID, size);
        return false;
    }
    // The matched rule's member-function pointer is called on this object with the raw bytes.
    return (this->*rule->handler)(static_cast<const std::uint8_t*>(data), size);
}

// ---- the bag

void CLobbyService::SetBagItem(std::uint32_t itemId, std::uint32_t count)
{
    // An id missing from the item table leaves the bag unchanged and fires no event.
    const CItemRow row = GetItemInfo(itemId);
    if (!row)
        return;
    const auto known = m_Bag.find(itemId);
    // The event is chosen before the write, because m_Bag[itemId] would insert the key and make
    // every item look known.
    const char* event = known == m_Bag.end() ? "ADD_BAG_ITEM" : "UPDATE_BAG_ITEM";
    m_Bag[itemId] = count;
    FireLobbyEvent(event, itemId, row.Text(ITEM_ICON), row.Name(), row.Int(ITEM_DISPLAY), count);
    // Counts travel as unsigned words; one above 2^31 stands for a negative count.
    if (known != m_Bag.end() && static_cast<std::int32_t>(count) < 1)
        m_Bag.erase(itemId);
}

void CLobbyService::AddBagItem(std::uint32_t itemId, std::uint32_t count)
{
    const auto known = m_Bag.find(itemId);
    // The sum wraps as unsigned, so a delta sent as 2^32−n subtracts: 5 held plus 0xFFFFFFFE gives
    // 3.
    SetBagItem(itemId, (known != m_Bag.end() ? known->second : 0) + count);
}

std::uint32_t CLobbyService::GetMyPropertyCount(std::uint32_t itemId) const
{
    const auto found = m_Bag.find(itemId);
    return found != m_Bag.end() ? found->second : 0;
}

std::uint32_t CLobbyService::FindBagItemByType(std::int32_t type) const
{
    // kNoItem comes back when no item of the type is held.
    std::uint32_t found = kNoItem;
    for (const auto& [itemId, count] : m_Bag) {
        const CItemRow row = GetItemInfo(itemId);
        if (!row || row.Type() != type)
            continue;
        found = itemId;
        // The first bound match in iteration order ends the search; if none is bound, the last
        // match found is returned.
        if (row.IsBound())
            break;
    }
    return found;
}

// ---- the trade market

const TradeItemRecord* CLobbyService::GetTradeItemInfo(std::uint32_t tradeId) const
{
    const auto found = m_TradeItems.find(tradeId);
    // The pointer points into the map and stays valid until that offer is deleted or
    // ResetServiceState clears the listing.
    return found != m_TradeItems.end() ? &found->second : nullptr;
}

void CLobbyService::AddTradeItem(const TradeItemRecord& record)
{
    const bool own = record.dwSellerGameID == User().dwGameID;
    const auto known = m_TradeItems.find(record.dwTradeID);
    // Only new offers are checked against the end time; an offer already listed is overwritten
    // even if it has ended.
    if (known == m_TradeItems.end()) {
        if (record.tEndTime <= WallTimeNow())
            return;  // an offer that has ended is not listed
        m_TradeItems.emplace(record.dwTradeID, record);
        FireLobbyEvent("ADD_TRADE_ITEM", record.dwTradeID, own);
        return;
    }
    known->second = record;
    FireLobbyEvent("UPDATE_TRADE_ITEM", record.dwTradeID, own);
}

void CLobbyService::DeleteTradeItem(std::uint32_t tradeId)
{
    const auto known = m_TradeItems.find(tradeId);
    if (known == m_TradeItems.end())
        return;
    const bool own = known->second.dwSellerGameID == User().dwGameID;
    // The event fires before the erase, so a script reacting to it can still look the offer up.
    FireLobbyEvent("DEL_TRADE_ITEM", tradeId, own);
    m_TradeItems.erase(known);
}

void CLobbyService::RefreshTradeItems(std::uint32_t start, std::uint32_t count)
{
    // A start at or beyond the listing's size announces nothing.
    if (m_TradeItems.size() <= start)
        return;
    // std::next walks start entries in the map's iteration order, which is the order the pages
    // follow.
    auto it = std::next(m_TradeItems.begin(), start);
    for (std::uint32_t n = 0; n < count && it != m_TradeItems.end(); ++n, ++it)
        FireLobbyEvent("REFRESH_ADD_TRADE_ITEM", it->first);
}

void CLobbyService::RefreshTradeSearchResult(std::uint32_t start, std::uint32_t count)
{
    // The results name offers by id: an offer gone since the search is still announced,
    // and the script's look-up of it finds nothing.
    for (std::size_t i = start; i < m_TradeSearch.size() && i - start < count; ++i)
        FireLobbyEvent("REFRESH_ADD_TRADE_ITEM", m_TradeSearch[i]);
}

std::uint32_t CLobbyService::TradeSearch(const char* text)
{
    // Each search replaces the previous results completely.
    m_TradeSearch.clear();
    const std::string wanted = text != nullptr ? text : "";
    for (const auto& [tradeId, record] : m_TradeItems) {
        const CItemRow row = GetItemInfo(record.dwItemID);
        // strstr does a byte-wise, case-sensitive substring match on the item name, so empty text
        // matches every offer whose item is known.
        if (row && std::strstr(row.Name(), wanted.c_str()) != nullptr)
            m_TradeSearch.push_back(tradeId);
    }
    // A stable sort keeps offers with equal dwSortValue in map order; at() cannot throw, because
    // every id came from the map.
    std::stable_sort(m_TradeSearch.begin(), m_TradeSearch.end(), [this](std::uint32_t a, std::uint32_t b) {
        return m_TradeItems.at(a).dwSortValue < m_TradeItems.at(b).dwSortValue;
    });
    // The count lets the caller page through the results with RefreshTradeSearchResult.
    return static_cast<std::uint32_t>(m_TradeSearch.size());
}

std::uint32_t CLobbyService::GetMaxTradeItem(bool searchResults) const
{
    return static_cast<std::uint32_t>(searchResults ? m_TradeSearch.size() : m_TradeItems.size());
}

void CLobbyService::RefreshTradeItemTimes()
{
    if (m_TradeItems.empty())
        return;
    // One general refresh is followed by an own-offer update for each offer the user is selling.
    FireLobbyEvent("REFRESH_ALL_TRADE_ITEM_TIME");
    const std::uint32_t self = User().dwGameID;
    for (const auto& [tradeId, record] : m_TradeItems) {
        if (record.dwSellerGameID == self)
            FireLobbyEvent("UPDATE_TRADE_ITEM", tradeId, true);
    }
}

// ---- item drops, big wins, the wheel's own result

void CLobbyService::ForgetOthersDrops()
{
    const std::uint32_t self = User().dwUserID;
    // Only drops won by the signed-in user (by dwUserID) are kept.
    std::erase_if(m_Drops, [self](const ItemDropRecord& drop) { return drop.dwWinnerUserID != self; });
}

void CLobbyService::ShowMyDropItem()
{
    ForgetOthersDrops();
    if (m_Drops.empty())
        return;
    // The front drop is copied before pop_front destroys it.
    const ItemDropRecord drop = m_Drops.front();
    m_Drops.pop_front();
    ShowItemDrop(drop);
}

void CLobbyService::ShowNextDropItem()
{
    ForgetOthersDrops();
    // This only looks at the front drop; ShowMyDropItem is what removes it.
    if (!m_Drops.empty())
        FireLobbyEvent("SHOW_DROP_ITEM_ANIMATE", m_Drops.front().dwBoxItemID == 10001);
}

void CLobbyService::ShowItemDrop(const ItemDropRecord& drop)
{
    const bool own = drop.dwWinnerUserID == User().dwUserID;
    const CItemRow item = GetItemInfo(drop.dwItemID);
    // A nonzero box id with kind 0 marks a drop from a box. Nothing is shown unless the box is a
    // box-type item and the dropped item is known.
    if (drop.dwBoxItemID != 0 && drop.wKindID == 0) {
        const CItemRow box = GetItemInfo(drop.dwBoxItemID);
        if (!box || box.Type() != ITEM_TYPE_BOX || !item)
            return;
        // A gold or ingot item fires the gold event, with a flag telling ingots from gold.
        if (item.Type() == ITEM_TYPE_DROP_GOLD || item.Type() == ITEM_TYPE_DROP_INGOTS) {
            FireLobbyEvent("TEASURE_BOX_DROP_GOLD", item.Type() == ITEM_TYPE_DROP_INGOTS, drop.szWinner,
                           box.Int(ITEM_GRANT_COUNT), drop.dwValue, own);
        } else {
            FireLobbyEvent("TEASURE_BOX_DROP_ITEM", item.Int(ITEM_DISPLAY), item.Name(), drop.dwItemID, drop.szWinner,
                           box.Int(ITEM_GRANT_COUNT), drop.dwValue, own);
        }
        return;
    }
    if (!item)
        return;
    // The server name is added only when the game list knows this kind and server.
    if (const CGameListServerItem* server = GetGameListData().FindServer(drop.wKindID, drop.wServerID)) {
        FireLobbyEvent("GAME_END_DROP_ITEM", item.Int(ITEM_DISPLAY), item.Name(), drop.dwItemID, drop.szWinner,
                       drop.dwValue, own, server->GetServerInfo().szServerName);
    } else {
        FireLobbyEvent("GAME_END_DROP_ITEM", item.Int(ITEM_DISPLAY), item.Name(), drop.dwItemID, drop.szWinner,
                       drop.dwValue, own);
    }
}

void CLobbyService::AddBigWin(const BigWinRecord& record)
{
    std::string description;
    // An item with a positive count comes first, then ingots, then gold. An unknown item fires no
    // event at all. Example: ingots 0 and gold 500 give "500晶豆".
    if (record.dwItemID != 0 && record.nItemCount > 0) {
        const CItemRow item = GetItemInfo(record.dwItemID);
        if (!item)
            return;
        description = item.Name();
    } else if (record.dwIngots != 0) {
        description = FormatText("%u元宝", record.dwIngots);
    } else {
        description = FormatText("%u晶豆", record.dwGold);
    }
    FireLobbyEvent("ADD_HIGH_QUALITY_ITEM", record.szName, description.c_str(),
                   FormatLocalTime(record.tTime, "%Y-%m-%d %H:%M").c_str());
}

void CLobbyService::ShowMyZhuanPanRecord()
{
    // A winner id of 0 means no result is pending.
    if (m_PendingWheel.dwWinnerUserID == 0)
        return;
    const WheelResultRecord result = m_PendingWheel;
    // The pending result is cleared before firing, so each result is shown at most once.
    m_PendingWheel = WheelResultRecord{};
    // Only the signed-in user's own prize: one won by another account is forgotten.
    if (result.dwWinnerUserID == User().dwUserID)
        FireWheelRecords(result, true);
}

void CLobbyService::StopLostSpin(bool tellUser)
{
    // The wheel counts as spinning if it is not idle or still has a spin value. The state is reset
    // either way, but the stop event fires only if it was spinning.
    const bool spinning = !m_bWheelIdle || m_dwWheelSpinValue != 0;
    m_bWheelIdle = true;
    m_dwWheelSpinValue = 0;
    if (!spinning)
        return;
    FireLobbyEvent("STOP_AUTO_PLATE");
    if (tellUser)
        ShowLobbyText("与大厅服务器的连接中断，转盘已停止，请重新开始！");
}

void CLobbyService::FireWheelRecords(const WheelResultRecord& result, bool own)
{
    // The count is tested as signed, so a count with the high bit set adds no item record.
    if (result.dwItemID != 0 && static_cast<std::int32_t>(result.dwItemCount) > 0) {
        if (const CItemRow item = GetItemInfo(result.dwItemID)) {
            FireLobbyEvent("ADD_ZHUAN_PAN_ITEM_RECORD", result.szNickName, result.dwItemID, result.dwItemCount,
                           item.Int(ITEM_DISPLAY), item.Name(), own);
        }
    }
    // One result can fire both the item record and the gold/ingot record.
    if (result.dwGold != 0 || result.dwIngots != 0)
        FireLobbyEvent("ADD_ZHUAN_PAN_RECORD", result.szNickName, result.dwGold, result.dwIngots, own);
    // Grade 3 or higher is also kept as a big win, pushed to the front so the newest comes first,
    // and announced through AddBigWin.
    if (result.nGrade >= 3) {
        BigWinRecord win;
        win.dwUserID = result.dwWinnerUserID;
        win.dwItemID = result.dwItemID;
        win.nItemCount = static_cast<std::int32_t>(result.dwItemCount);
        win.dwGold = result.dwGold;
        win.dwIngots = result.dwIngots;
        std::memcpy(win.szName, result.szNickName, 31);  // the name cut to 31 bytes
        win.szName[31] = '\0';
        CleanChatText(win.szName, LineBreaks::Drop);  // a character cut in half goes whole
        m_BigWins.push_front(win);
        AddBigWin(win);
    }
}

// ---- lookups and state

std::uint32_t CLobbyService::GetOnlineCount(std::uint16_t key1, std::uint16_t key2) const
{
    // The entry count is clamped to the table size. The first entry matching both keys wins, and 0
    // means no match.
    const std::size_t count = std::min<std::size_t>(m_dwOnlineEntries, kOnlineTableSize);
    for (std::size_t i = 0; i < count; ++i) {
        if (m_OnlineTable[i].wKey1 == key1 && m_OnlineTable[i].wKey2 == key2)
            return m_OnlineTable[i].dwCount;
    }
    return 0;
}

bool CLobbyService::GetSendRecord(std::uint32_t recordId, BankHistoryRecord& record) const
{
    // Histories are searched in order, and the first one holding the id fills record.
    for (const auto& history : m_History) {
        const auto found = history.find(recordId);
        if (found != history.end()) {
            record = found->second;
            return true;
        }
    }
    return false;
}

std::string CLobbyService::GetChatUserName(std::uint32_t gameId) const
{
    const auto found = m_NickNames.find(gameId);
    // An unknown game id gives an empty name.
    return found != m_NickNames.end() ? found->second : std::string();
}

void CLobbyService::SetChatUserName(std::uint32_t gameId, const std::string& name)
{
    m_NickNames[gameId] = name;
}

std::uint8_t CLobbyService::GetPageState(int kind, int page) const
{
    // Kinds 1–3 map to rows 0–2, and anything out of range reads as 0. Example: kind 2, page 5
    // reads m_PageStates[1][5].
    if (kind < 1 || kind > 3 || page < 0 || page >= static_cast<int>(kPageStates))
        return 0;
    return m_PageStates[static_cast<std::size_t>(kind - 1)][static_cast<std::size_t>(page)];
}

void CLobbyService::ResetServiceState()
{
    m_bLogonRefusalTold = false;
    for (OnlineEntry& entry : m_OnlineTable)
        entry = OnlineEntry{};
    m_Bag.clear();
    m_TradeItems.clear();
    m_TradeSearch.clear();
    m_BigWins.clear();
    // The bank's records shown from memory were the logged-off user's.
    ForgetRecords();
    m_Profile = ProfileRecord{};
    m_PendingWheel = WheelResultRecord{};
    m_wPendingFaceId = 0;
    m_dwSignInState = 0;
    // What the user asked before logging off is not the next account's to keep.
    ForgetPendingChanges();
    // The spin is stopped quietly: the stop event still fires if the wheel was spinning, but no
    // text is shown.
    StopLostSpin(false);
    m_Drops.clear();
}

void CLobbyService::ForgetRecords()
{
    for (auto& history : m_History)
        history.clear();
    m_Rebates.clear();
    for (auto& pages : m_PageStates)
        pages.fill(0);
}

void CLobbyService::OnLobbyConnectionLost()
{
    // Losing the connection drops only the pending changes, since their answers can no longer
    // arrive; the bag and the listings stay.
    ForgetPendingChanges();
}

void CLobbyService::ForgetPendingChanges()
{
    // Unanswered changes are logged before they are cleared, so the count shows up in the log.
    if (AccountChanges().Count() > 0)
        Skarn::Logger::Instance().LogFormat("Lobby: %zu account change(s) left unanswered", AccountChanges().Count());
    AccountChanges().Clear();
}

void CLobbyService::EndSignIn(const char* why)
{
    Skarn::Logger::Instance().LogFormat("Lobby service: the lobby server ended the sign-in (%s)", why);
    // The user record is cleared before the frame is told that the sign-in has ended.
    User().Clear();
    if (IMainFrameLink* frame = Frame())
        frame->EndSignIn();
}

std::optional<CAccountChanges::Change> CLobbyService::TakeAnswered(AccountChange kind, const char* answer)
{
    // Answers are paired with the oldest pending change of their kind. A change taken for another
    // account is dropped here and does not go back into the queue.
    std::optional<CAccountChanges::Change> change = AccountChanges().TakeOldest(kind);
    if (!change) {
        Skarn::Logger::Instance().LogFormat("Lobby: %s dropped: no change waits for it", answer);
        return std::nullopt;
    }
    if (change->userId != User().dwUserID) {
        Skarn::Logger::Instance().LogFormat("Lobby: %s dropped: its change was another account's", answer);
        return std::nullopt;
    }
    return change;
}

void CLobbyService::TellAnswer(const CAccountChanges::Change& change, bool accepted, const char* takenText,
                               const char* refusedText)
{
    // A password change the scripts asked for and the server refused sends the user back to
    // the old password typed.
    const bool passwordRefused = !accepted && change.scriptsPassword &&
                                 (change.kind == AccountChange::BankPassword || change.kind == AccountChange::LogonPassword);
    // An asker's callback comes first. Otherwise a refused scripted password change goes to
    // ShowPasswordRefusal, and everything else shows the taken or refused text.
    if (change.asker != nullptr)
        change.asker->OnAccountChangeAnswer(change.kind, accepted);
    else if (passwordRefused)
        ShowPasswordRefusal(refusedText);
    else
        ShowLobbyText(accepted ? takenText : refusedText);
}
