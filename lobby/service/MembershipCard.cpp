/*
 * Checks that an item-table row is a membership card with a usable order and day count, then
 * applies a number of uses of such a card to the user's record, with the expiry saturating at the
 * largest time instead of wrapping.
 */
#include "lobby/service/MembershipCard.h"

#include "lobby/SelfUserRecord.h"
#include "platform/skarn/Logger.h"

#include <algorithm>
#include <limits>

std::optional<MembershipCard> ReadMembershipCard(const CItemRow& item)
{
    if (!item || item.Type() != ITEM_TYPE_MEMBERSHIP)
        return std::nullopt;
    const std::int32_t order = item.Int(ITEM_MEMBER_ORDER);
    const std::int32_t days = item.Int(ITEM_MEMBER_DAYS);
    // The order must fit the card's one-byte field, so 0 and anything above 255 are refused rather
    // than truncated.
    if (order < 1 || order > 255 || days < 1) {
        Skarn::Logger::Instance().LogFormat(
            "Membership card %d refused: its row grants member order %d for %d days (columns %d and %d)", item.Id(),
            order, days, static_cast<int>(ITEM_MEMBER_ORDER), static_cast<int>(ITEM_MEMBER_DAYS));
        return std::nullopt;
    }
    return MembershipCard{static_cast<std::uint8_t>(order), days};
}

void ApplyMembershipCard(SelfUserRecord& user, const MembershipCard& card, std::uint32_t cards, std::int64_t now)
{
    // Example: same order, expiry 1000, now 500 gives from = 1000; expiry 400 gives from = 500;
    // another order always starts at now.
    const std::int64_t from = card.order == user.cbMemberOrder ? std::max(user.tMemberExpiry, now) : now;
    std::int64_t span = 0;
    std::int64_t end = 0;
    // Example: 30 days and 2 cards give span 5184000 and end = from + 5184000; an overflow in
    // either step yields the largest int64 instead.
    if (__builtin_mul_overflow(std::int64_t{card.days} * 86400, std::int64_t{cards}, &span) ||
        __builtin_add_overflow(from, span, &end))
        end = std::numeric_limits<std::int64_t>::max();
    user.tMemberExpiry = end;
    user.cbMemberOrder = card.order;
}
