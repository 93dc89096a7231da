// Membership cards: items of ITEM_TYPE_MEMBERSHIP in the item table. A card grants a member
// order for a number of days (ITEM_MEMBER_ORDER and ITEM_MEMBER_DAYS of its row); using one
// extends the user's membership of that order, or replaces a membership of another order.
#pragma once

#include "lobby/service/ItemTable.h"

#include <cstdint>
#include <optional>

struct SelfUserRecord;

struct MembershipCard {
    std::uint8_t order = 0;  // 1 and above
    std::int32_t days = 0;   // 1 and above
};

// What a membership card's row grants; none (and a log line) when the row is no card or
// names no member order (1 to 255) or no positive number of days.
std::optional<MembershipCard> ReadMembershipCard(const CItemRow& item);

// Applies `cards` uses of a card at `now` (seconds since 1970): a card of the user's own
// order moves the expiry on by days x cards, from now when the membership has already run
// out; a card of another order starts a membership of its order that ends days x cards
// from now. The expiry never passes the largest time the record holds.
void ApplyMembershipCard(SelfUserRecord& user, const MembershipCard& card, std::uint32_t cards, std::int64_t now);
