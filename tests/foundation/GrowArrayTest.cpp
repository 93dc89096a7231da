/*
 * CGrowArray<int> holds pointers to ints. Add stores one and returns its index, GetAt reads one,
 * and SetSize, SetAtGrow, RemoveAt and RemoveAll change the count, while the capacity only ever
 * grows. A table of steps checks the growth rule: once the count passes the capacity, the new
 * capacity is the new count plus the grow step. A step of zero or below is chosen as an eighth of
 * the count before growing, at least 4 and at most 1024. The fixture adds five pointers to check
 * order, argument checks and the nulling of freed slots.
 */
#include "foundation/GrowArray.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Step {
    int setSize;  // -1: Add one element; otherwise SetSize(setSize)
    // The count and capacity expected after the step.
    int count;
    int capacity;
};

struct GrowthCase {
    const char* name;
    int growStep;
    std::vector<Step> steps;
};

// Makes gtest print a case by its name rather than as raw bytes.
void PrintTo(const GrowthCase& c, std::ostream* os) { *os << c.name; }

class GrowArrayGrowth : public ::testing::TestWithParam<GrowthCase> {};

TEST_P(GrowArrayGrowth, CapacityFollowsTheGrowRule)
{
    const GrowthCase& c = GetParam();
    CGrowArray<int> array(c.growStep);
    int value = 0;
    for (const Step& s : c.steps) {
        if (s.setSize < 0)
            array.Add(&value);
        else
            array.SetSize(s.setSize);
        EXPECT_EQ(array.GetCount(), s.count);
        EXPECT_EQ(array.GetCapacity(), s.capacity) << "after reaching count " << s.count;
    }
}

constexpr int kAdd = -1;

// Worked: with step 0, SetSize(16000) on an empty array grows by the minimum 4, to 16004. Then
// 16005 passes that, an eighth of 16000 is 2000, the cap brings it to 1024, and 16005 + 1024 =
// 17029.
const std::vector<GrowthCase> kGrowthCases = {
    // Step 0 with few elements grows by the minimum of 4.
    {"ChosenStepFirstAdd", 0, {{kAdd, 1, 5}, {kAdd, 2, 5}, {kAdd, 3, 5}, {kAdd, 4, 5}, {kAdd, 5, 5}, {kAdd, 6, 10}}},
    {"ChosenStepSixthAdd", 0, {{5, 5, 9}, {kAdd, 6, 9}, {9, 9, 9}, {kAdd, 10, 14}}},
    {"FixedStepFirstAdd", 32, {{kAdd, 1, 33}, {33, 33, 33}, {kAdd, 34, 66}}},
    // The new capacity is the new count plus the step, not the old capacity plus the step.
    {"FixedStepLargeJump", 32, {{10, 10, 42}, {43, 43, 75}}},
    // An eighth of the count: 8000 elements leave room for 1000 more beyond the new count.
    {"EighthOfTheCount", 0, {{8000, 8000, 8004}, {8005, 8005, 9005}}},
    {"EighthCappedAt1024", 0, {{16000, 16000, 16004}, {16005, 16005, 17029}}},
    {"EighthBetween", 0, {{40, 40, 44}, {45, 45, 50}}},
    {"ShrinkKeepsTheBlock", 8, {{20, 20, 28}, {3, 3, 28}, {0, 0, 28}, {28, 28, 28}}},
    {"NegativeStepIsChosen", -5, {{kAdd, 1, 5}, {6, 6, 10}}},
};

// Each case's name becomes its test name, so names must be unique and valid as identifiers.
std::string GrowthName(const ::testing::TestParamInfo<GrowthCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Table, GrowArrayGrowth, ::testing::ValuesIn(kGrowthCases), GrowthName);

class GrowArrayOps : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int& v : values)
            array.Add(&v);
    }
    int values[5] = {10, 11, 12, 13, 14};
    // With step 4 the first Add gives capacity 1 + 4 = 5, so after SetUp the five pointers fill
    // the block exactly.
    CGrowArray<int> array{4};
};

TEST_F(GrowArrayOps, AddReturnsTheIndexAndKeepsOrder)
{
    int extra = 99;
    EXPECT_EQ(array.Add(&extra), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(array.GetAt(i), &values[i]);
    EXPECT_EQ(array.GetAt(5), &extra);
}

// Each bad call throws CInvalidArgException, which is also a std::invalid_argument, and leaves the
// count, the capacity and the contents as they were.
TEST_F(GrowArrayOps, BadArgumentsRaiseAndChangeNothing)
{
    const int capacity = array.GetCapacity();
    EXPECT_THROW(array.GetAt(-1), CInvalidArgException);
    EXPECT_THROW(array.GetAt(5), CInvalidArgException);
    EXPECT_THROW(array.ElementAt(5), CInvalidArgException);
    EXPECT_THROW(array.ElementAt(-1), CInvalidArgException);
    EXPECT_THROW(array.SetSize(-1), CInvalidArgException);
    EXPECT_THROW(array.SetAtGrow(-1, &values[0]), CInvalidArgException);
    // Index 0x7FFFFFFF would need a count of 2^31, which an int cannot hold.
    EXPECT_THROW(array.SetAtGrow(0x7FFFFFFF, &values[0]), CInvalidArgException);  // no count past it
    EXPECT_THROW(array.RemoveAt(1, 5), CInvalidArgException);
    EXPECT_THROW(array.RemoveAt(-1, 0), CInvalidArgException);
    EXPECT_THROW(array.RemoveAt(0, -1), CInvalidArgException);
    // Start 4 plus count 0x7FFFFFFF is past the int range; the call is refused and nothing is
    // removed.
    EXPECT_THROW(array.RemoveAt(4, 0x7FFFFFFF), CInvalidArgException);
    EXPECT_THROW(array.GetAt(5), std::invalid_argument);  // also a standard exception
    EXPECT_EQ(array.GetCount(), 5);
    EXPECT_EQ(array.GetCapacity(), capacity);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(array.GetAt(i), &values[i]);
}

TEST_F(GrowArrayOps, RemoveAtMovesTheTailDownAndClearsTheFreedSlots)
{
    // Removes indices 1 and 2, and the elements at 3 and 4 move down into their places.
    array.RemoveAt(1, 2);
    ASSERT_EQ(array.GetCount(), 3);
    EXPECT_EQ(array.GetAt(0), &values[0]);
    EXPECT_EQ(array.GetAt(1), &values[3]);
    EXPECT_EQ(array.GetAt(2), &values[4]);
    array.SetSize(5);  // the two freed slots come back empty
    EXPECT_EQ(array.GetAt(3), nullptr);
    EXPECT_EQ(array.GetAt(4), nullptr);
}

TEST_F(GrowArrayOps, RemoveAtOfEverythingEmpties)
{
    array.RemoveAt(0, 5);
    EXPECT_EQ(array.GetCount(), 0);
    // Removing zero elements from an empty array is allowed.
    array.RemoveAt(0, 0);
    EXPECT_EQ(array.GetCount(), 0);
}

TEST_F(GrowArrayOps, RemoveAllKeepsTheCapacityForTheNextAdd)
{
    const int capacity = array.GetCapacity();
    array.RemoveAll();
    EXPECT_EQ(array.GetCount(), 0);
    EXPECT_THROW(array.GetAt(0), CInvalidArgException);
    array.Add(&values[2]);
    // The Add reuses the kept block, so the capacity does not change.
    EXPECT_EQ(array.GetCapacity(), capacity);
    array.SetSize(2);
    EXPECT_EQ(array.GetAt(0), &values[2]);
    EXPECT_EQ(array.GetAt(1), nullptr);  // cleared by RemoveAll
}

TEST_F(GrowArrayOps, SetAtGrowBeyondTheCountFillsTheGapWithNull)
{
    int extra = 7;
    // Index 8 with a count of 5 raises the count to 9 and leaves indices 5 to 7 null.
    array.SetAtGrow(8, &extra);
    ASSERT_EQ(array.GetCount(), 9);
    for (int i = 5; i < 8; ++i)
        EXPECT_EQ(array.GetAt(i), nullptr);
    EXPECT_EQ(array.GetAt(8), &extra);
    array.SetAtGrow(2, &extra);  // inside: a plain store
    EXPECT_EQ(array.GetCount(), 9);
    EXPECT_EQ(array.GetAt(2), &extra);
}

TEST_F(GrowArrayOps, ElementAtGivesAWritableSlot)
{
    int extra = 0;
    array.ElementAt(3) = &extra;
    EXPECT_EQ(array.GetAt(3), &extra);
}

}  // namespace
