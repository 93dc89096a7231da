/*
 * Checks the intrusive list through its public calls. Items embed the list node, so each test
 * builds them on the stack, links them with Append and reads them back by walking GetHead and
 * GetNext. Removal is covered at the head, the middle and the tail, along with calls that pass
 * nodes of another list, nodes of no list, or null. Each test unlinks its items before they go out
 * of scope.
 */
#include "foundation/IntrusiveList.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Item : CListNode {
    explicit Item(int v) : value(v) {}
    int value;
};

// Walks from the head until GetNext gives null, so the vector shows both the order and that the
// forward links end.
std::vector<int> Values(const TIntrusiveList<Item>& list)
{
    std::vector<int> values;
    for (Item* item = list.GetHead(); item != nullptr; item = list.GetNext(item))
        values.push_back(item->value);
    return values;
}

TEST(IntrusiveListTest, RemovingFromEveryPlaceKeepsTheLinksWhole)
{
    struct Case {
        int removed;  // index of the item removed from [0, 1, 2]
        std::vector<int> left;
        int next;  // value of the object returned, -1 for null
    };
    const Case cases[] = {
        {0, {1, 2}, 1},
        {1, {0, 2}, 2},
        {2, {0, 1}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.removed);
        // Items are rebuilt for each case, so no link left over from an earlier case can reach
        // this one.
        Item items[] = {Item(0), Item(1), Item(2)};
        TIntrusiveList<Item> list;
        for (Item& item : items)
            ASSERT_TRUE(list.Append(&item));
        // Remove hands back the node that followed the removed one. Removing the tail (index 2)
        // gives null, which the table writes as -1.
        Item* next = list.Remove(&items[c.removed]);
        EXPECT_EQ(next == nullptr ? -1 : next->value, c.next);
        EXPECT_EQ(Values(list), c.left);
        EXPECT_EQ(list.GetCount(), 2u);
        EXPECT_EQ(items[c.removed].m_pOwner, nullptr);
        EXPECT_EQ(items[c.removed].m_pNext, nullptr);
        EXPECT_EQ(items[c.removed].m_pPrev, nullptr);
        // The tail is right: a new item goes last.
        Item extra(9);
        // After index 2 is removed the tail must be item 1, so [0, 1] plus 9 gives [0, 1, 9].
        list.Append(&extra);
        std::vector<int> expected = c.left;
        expected.push_back(9);
        EXPECT_EQ(Values(list), expected);
        // Empties the list so no node still points at items that die at the end of the loop body.
        while (Item* head = list.GetHead())
            list.Remove(head);
    }
}

TEST(IntrusiveListTest, NodesOfOtherListsAreLeftAlone)
{
    Item a(1), b(2), loose(3);
    TIntrusiveList<Item> first, second;
    first.Append(&a);
    second.Append(&b);

    EXPECT_TRUE(first.Append(&a)) << "appending a member again keeps it in place";
    EXPECT_EQ(first.GetCount(), 1u);
    // b already belongs to second, so Append refuses it and second keeps b as its head.
    EXPECT_FALSE(first.Append(&b));
    EXPECT_EQ(second.GetHead(), &b);
    EXPECT_EQ(first.Remove(&b), nullptr);
    EXPECT_EQ(second.GetCount(), 1u);
    EXPECT_EQ(first.Remove(&loose), nullptr);
    EXPECT_EQ(first.GetNext(&b), nullptr);
    EXPECT_EQ(first.GetNext(nullptr), nullptr);
    EXPECT_FALSE(first.Contains(&loose));
    EXPECT_FALSE(first.Contains(nullptr));
    EXPECT_FALSE(first.Append(nullptr));
    EXPECT_TRUE(first.Lock());
    EXPECT_TRUE(first.Unlock());
    first.Remove(&a);
    second.Remove(&b);
}

}  // namespace
