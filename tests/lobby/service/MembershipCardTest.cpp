// Membership cards: what a card's row grants, and a card applied to the user's membership.
#include "lobby/service/MembershipCard.h"

#include "lobby/SelfUserRecord.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>

namespace {

// Seconds in a day; kNow is a fixed point in time, given in seconds.
constexpr std::int64_t kDay = 86400;
constexpr std::int64_t kNow = 1700000000;

// An item row of the given type whose member order and days columns hold these values.
struct Row {
    std::array<DBCCell, ITEM_COLUMNS> cells{};
    Row(std::int32_t type, std::int32_t order, std::int32_t days)
    {
        // Column constants are 1-based, so each is stored one cell lower.
        cells[ITEM_ID - 1].nValue = 30001;
        cells[ITEM_TYPE - 1].nValue = type;
        cells[ITEM_MEMBER_ORDER - 1].nValue = order;
        cells[ITEM_MEMBER_DAYS - 1].nValue = days;
    }
    // The row only wraps a pointer to cells, so the Row must outlive it; here the Row lives
    // through one loop pass.
    CItemRow Item() const { return CItemRow(cells.data()); }
};

// In these cases a row grants a card only if it is a membership item with an order from 1 to 255,
// which fits the user's one-byte order, and a positive number of days.
TEST(MembershipCard, OnlyACardThatNamesItsOrderAndDaysGrantsAnything)
{
    struct Case {
        const char* name;
        std::int32_t type, order, days;
        bool grants;
    };
    const Case cases[] = {
        {"a card", ITEM_TYPE_MEMBERSHIP, 2, 30, true},
        {"the highest order a record holds", ITEM_TYPE_MEMBERSHIP, 255, 1, true},
        {"no order", ITEM_TYPE_MEMBERSHIP, 0, 30, false},
        {"an order past a byte", ITEM_TYPE_MEMBERSHIP, 256, 30, false},
        {"a negative order", ITEM_TYPE_MEMBERSHIP, -1, 30, false},
        {"no days", ITEM_TYPE_MEMBERSHIP, 1, 0, false},
        {"negative days", ITEM_TYPE_MEMBERSHIP, 1, -30, false},
        {"another kind of item", ITEM_TYPE_GOLD_CARD, 1, 30, false},
    };
    for (const Case& c : cases) {
        const Row row(c.type, c.order, c.days);
        const auto card = ReadMembershipCard(row.Item());
        ASSERT_EQ(card.has_value(), c.grants) << c.name;
        if (card) {
            EXPECT_EQ(card->order, c.order) << c.name;
            EXPECT_EQ(card->days, c.days) << c.name;
        }
    }
    // A row with no cells grants nothing.
    EXPECT_FALSE(ReadMembershipCard(CItemRow()).has_value());
}

// Same order: the days are added to the later of the old end and now. Two 30-day cards on an end
// 10 days away give now plus 70 days. A different order starts from now. Sums beyond the range of
// int64 are held at its largest value: kMax - kDay plus 30 days would overflow, and so would
// int32-max days times uint32-max cards times 86400.
TEST(MembershipCard, TheOwnOrderIsExtendedAnotherOrderStartsAfresh)
{
    struct Case {
        const char* name;
        std::uint8_t order;      // the user's before
        std::int64_t expiry;     // the user's before
        MembershipCard card;
        std::uint32_t cards;
        std::int64_t expected;
    };
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    const Case cases[] = {
        {"own order: on from the old end", 1, kNow + 10 * kDay, {1, 30}, 1, kNow + 40 * kDay},
        {"own order, two cards", 1, kNow + 10 * kDay, {1, 30}, 2, kNow + 70 * kDay},
        {"own order run out: from now", 1, kNow - 5 * kDay, {1, 30}, 1, kNow + 30 * kDay},
        {"no membership yet: from now", 0, 0, {1, 30}, 1, kNow + 30 * kDay},
        {"another order: from now, the old days go", 2, kNow + 300 * kDay, {3, 30}, 1, kNow + 30 * kDay},
        {"a lower order replaces a higher one", 5, kNow + 300 * kDay, {1, 7}, 1, kNow + 7 * kDay},
        {"no card used: nothing added", 1, kNow + 10 * kDay, {1, 30}, 0, kNow + 10 * kDay},
        {"an end past what the record holds stays at its largest", 1, kMax - kDay, {1, 30}, 1, kMax},
        {"the most days and cards stay within the record", 1, kNow, {1, std::numeric_limits<std::int32_t>::max()},
         std::numeric_limits<std::uint32_t>::max(), kMax},
    };
    for (const Case& c : cases) {
        SelfUserRecord user;
        user.cbMemberOrder = c.order;
        user.tMemberExpiry = c.expiry;
        ApplyMembershipCard(user, c.card, c.cards, kNow);
        EXPECT_EQ(user.tMemberExpiry, c.expected) << c.name;
        // The order always becomes the card's, even when no card is used.
        EXPECT_EQ(user.cbMemberOrder, c.card.order) << c.name;
    }
}

}  // namespace
