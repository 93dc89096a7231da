/*
 * Decides whether the signed-in user may take a chair or look on at it, and searches the tables
 * for a seat. CheckSeatRules tests, in order: the seat's range and the room's logged-on state,
 * whether the chair's occupancy fits sitting or looking on, whether the user is mid-game, the
 * user's own rules against each other player at the table, and last the table lock. FindSeat walks
 * the tables and leaves each seat's final judgement to a callback.
 */
#include "room/tables/SeatRules.h"

#include "foundation/GameOption.h"
#include "room/tables/TableView.h"
#include "room/users/UserItem.h"

#include <algorithm>
#include <cstdio>

namespace {

std::uint32_t RateOf(std::uint32_t part, std::uint64_t games)
{
    if (games == 0)
        return 0;
    // Worked: 37 wins in 150 games gives 370000 / 150 = 2466, truncated. The product is taken in
    // 64 bits, and a part above the games is capped at 10000.
    const std::uint64_t rate = std::uint64_t{part} * 10000u / games;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(rate, 10000u));
}

std::string PlayerText(const char* format, const IUserItem& player)
{
    char text[128];
    std::snprintf(text, sizeof text, format, player.GetNickName());
    return text;
}

// The other player's figures against the user's rules; empty when they pass.
std::string RuleRefusal(const CGameOption& rules, const IUserItem& player)
{
    const UserRecord& record = *player.GetUserData();
    const std::uint64_t games = record.GamesPlayed();
    // The first failing rule gives the refusal, checked as win rate, flee rate, then the score's
    // upper and lower bounds.
    if (rules.m_bLimitWin && WinRateOf(record.Wins(), games) < rules.m_wWinRate)
        return PlayerText("[ %s ] 的胜率太低了，与你的设置不符！", player);
    if (rules.m_bLimitFlee) {
        const std::uint32_t flee = FleeRateOf(record.Flees(), games);
        // A player who never fled passes any flee limit. Worked: with a limit of 500, 3 flees in
        // 40 games give a rate of 750, which refuses.
        if (flee > 0 && flee > rules.m_wFleeRate)
            return PlayerText("[ %s ] 的逃跑率太高了，与你的设置不符！", player);
    }
    if (rules.m_bLimitScore) {
        if (record.lScore > std::int64_t{rules.m_lMaxScore})
            return PlayerText("[ %s ] 的积分太高了，与你的设置不符！", player);
        if (record.lScore < std::int64_t{rules.m_lLessScore})
            return PlayerText("[ %s ] 的积分太低了，与你的设置不符！", player);
    }
    return {};
}

bool IsSelf(const IUserItem* user, const IUserItem* self)
{
    // A player counts as the user when the items are the same or their user IDs match, so a second
    // item for the same user is skipped too.
    return self != nullptr && user != nullptr && (user == self || user->GetUserID() == self->GetUserID());
}

}  // namespace

std::uint32_t WinRateOf(std::uint32_t wins, std::uint64_t games)
{
    return RateOf(wins, games);
}

std::uint32_t FleeRateOf(std::uint32_t flees, std::uint64_t games)
{
    return RateOf(flees, games);
}

SeatCheck CheckSeatRules(const SeatRulesInput& input, std::uint16_t table, std::uint16_t chair, bool lookOn)
{
    const CTableView& view = *input.view;
    if (table >= view.GetTableCount() || chair >= view.GetChairCount() || !input.loggedOn)
        return {};
    const ITableItem* item = view.GetTableItem(table);
    const IUserItem* seated = item->GetChairUser(chair);
    // Looking on needs someone on the chair; sitting needs it empty.
    if ((lookOn && seated == nullptr) || (!lookOn && seated != nullptr))
        return {};
    const UserRecord* self = input.self != nullptr ? input.self->GetUserData() : nullptr;
    if (self != nullptr && self->cbUserStatus == US_PLAYING && input.gameRunning)
        return {SeatVerdict::Refuse, "你正在游戏中，暂时不能换位置，请先结束游戏！"};
    // A user already sitting or ready at this table may move within it without the password.
    const bool atThisTable = self != nullptr && (self->cbUserStatus == US_SIT || self->cbUserStatus == US_READY) &&
                             self->wTableID == table;
    // Rules are applied only when sitting, against every other occupied chair of the table.
    if (!lookOn && input.rules != nullptr) {
        for (std::uint16_t i = 0; i < view.GetChairCount(); ++i) {
            const IUserItem* player = item->GetChairUser(i);
            if (player == nullptr || IsSelf(player, input.self))
                continue;
            std::string refusal = RuleRefusal(*input.rules, *player);
            if (!refusal.empty())
                return {SeatVerdict::Refuse, std::move(refusal)};
        }
    }
    if (item->GetTableLock() == 0 || atThisTable)
        return {SeatVerdict::Accept, {}};
    return {SeatVerdict::Locked, {}};
}

bool FindSeat(SeatSearch& search, const CTableView& view, std::uint16_t ownTable,
              const std::function<bool(std::uint16_t, std::uint16_t)>& passes)
{
    // Both results are reset first, so a false return leaves them at 0xFFFF.
    search.wResultTable = 0xFFFF;
    search.wResultChair = 0xFFFF;
    const std::uint16_t count = view.GetTableCount();
    const std::uint16_t chairs = view.GetChairCount();
    for (std::uint32_t i = 0; i < count; ++i) {
        // Worked: start 8 with 10 tables visits 8, 9, 0 … 7. With 0 tables the loop does not run,
        // so no modulo by zero occurs.
        const auto table = static_cast<std::uint16_t>((std::uint32_t{search.wStartTable} + i) % count);
        if (table == ownTable)
            continue;
        // Tables with a running game are skipped unless the view's room mode is 100.
        if (view.GetRoomMode() != 100 && view.GetPlayStatus(table) == 1)
            continue;
        if (search.skipLocked && view.GetTableLock(table) != 0)
            continue;
        std::uint16_t chair = 0xFFFF;
        const int empty = view.GetEmptyChairCount(table, chair);
        // Only the last empty chair of each table is offered to passes.
        if (empty < 1 || !passes(table, chair))
            continue;
        // The wanted kinds are alternatives. With 4 chairs, 1 empty matches oneEmpty and
        // anyPlayer, while 4 empty matches only allEmpty.
        const bool taken = (search.anyPlayer && empty < chairs) || (search.oneEmpty && empty == 1) ||
                           (search.twoEmpty && empty == 2) || (search.allEmpty && empty == chairs);
        if (taken) {
            search.wResultTable = table;
            search.wResultChair = chair;
            return true;
        }
    }
    return false;
}
