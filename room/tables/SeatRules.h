// Seat rules and seat search: whether the signed-in user may sit at (or look on at) a
// seat, judged by the room's state, the table's lock and the user's own rules for the
// other players at the table (win rate, flee rate, score), and the search for a free seat
// that passes them.
//
// Rates are in hundredths of a percent, as the options store them (2000 = 20 %), and are
// computed in 64 bits.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class CGameOption;
class CTableView;
class IUserItem;

enum class SeatVerdict {
    Accept,
    Refuse,  // silently, or with `text` when it is not empty
    Locked,  // the table is locked: the room asks for its password
};

struct SeatCheck {
    SeatVerdict verdict = SeatVerdict::Refuse;
    std::string text;  // the reason to show (GBK), when there is one
};

struct SeatRulesInput {
    const CTableView* view = nullptr;
    bool loggedOn = false;           // the room is usable (state 5)
    const IUserItem* self = nullptr;  // the signed-in user's item, null when the room has none
    bool gameRunning = false;         // the room's game program runs
    const CGameOption* rules = nullptr;  // the user's rules; null: none
};

// A player's rates, in hundredths of a percent, 0 without games, at most 10000. Games are
// the four counters' sum in 64 bits (UserRecord::GamesPlayed).
std::uint32_t WinRateOf(std::uint32_t wins, std::uint64_t games);
std::uint32_t FleeRateOf(std::uint32_t flees, std::uint64_t games);

SeatCheck CheckSeatRules(const SeatRulesInput& input, std::uint16_t table, std::uint16_t chair, bool lookOn);

// The find-seat dialog's request and answer.
struct SeatSearch {
    bool oneEmpty = false;      // a table with exactly one empty chair
    bool twoEmpty = false;      // exactly two
    bool allEmpty = false;      // wholly empty
    bool anyPlayer = false;     // any table that already has a player
    bool skipLocked = false;
    std::uint16_t wStartTable = 0;
    std::uint16_t wResultTable = 0xFFFF;  // out
    std::uint16_t wResultChair = 0xFFFF;  // out
};

// Walks the tables once from the start table, wrapping, skipping the user's own table;
// `passes` (table, chair) is the seat check without messages. True with the seat filled
// in when a table is found.
bool FindSeat(SeatSearch& search, const CTableView& view, std::uint16_t ownTable,
              const std::function<bool(std::uint16_t, std::uint16_t)>& passes);
