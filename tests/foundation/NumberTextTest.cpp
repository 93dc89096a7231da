/*
 * Tests the number and rank text helpers. FormatCommaNumber writes an integer with comma groups
 * into a caller's buffer, GetLevelTitle picks a title from a table loaded into CDBCFile, and
 * CExperienceRank reads rank thresholds from an ini section. CSelfInfoPanel turns experience into
 * a rank, icon counts and the experience still needed. It pulls experience through one callback
 * and reports redraws through another, so the tests drive it by changing a local value and calling
 * Update.
 */
#include "foundation/DBCFile.h"
#include "foundation/NumberText.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <limits>

#include <climits>
#include <cstring>
#include <string>

namespace {

TEST(FormatCommaNumberTest, SeparatesThousands)
{
    struct Case {
        std::int64_t value;
        std::int32_t size;
        const char* text;
    };
    // The size counts the terminator: size 4 keeps three characters, so 1000 becomes "1,0". Size 1
    // leaves only the terminator.
    const Case cases[] = {
        {0, 32, "0"},
        {999, 32, "999"},
        {1000, 32, "1,000"},
        {-7654321, 32, "-7,654,321"},
        {1000, 4, "1,0"},
        {123456, 32, "123,456"},
        {-100, 32, "-100"},
        {-1000, 32, "-1,000"},
        {LLONG_MAX, 32, "9,223,372,036,854,775,807"},
        {LLONG_MIN, 32, "-9,223,372,036,854,775,808"},
        {12345, 1, ""},
    };
    for (const Case& c : cases) {
        char buffer[32];
        // Filling the buffer with 'x' first means any text or terminator the call fails to write
        // shows up in STREQ.
        std::memset(buffer, 'x', sizeof buffer);
        FormatCommaNumber(c.value, buffer, c.size);
        EXPECT_STREQ(buffer, c.text) << c.value << " in " << c.size;
    }
    char untouched[2] = {'x', 'y'};
    // Size 0 writes nothing at all, not even a terminator, and a null buffer is accepted.
    FormatCommaNumber(5, untouched, 0);
    EXPECT_EQ(untouched[0], 'x');
    FormatCommaNumber(5, nullptr, 10);
}

TEST(LevelTitleTest, PicksTheLastThresholdAtOrBelow)
{
    CDBCFile titles(11);
    // Rows after the two header lines hold a threshold and a title, followed by two unused
    // columns.
    const std::string text = "INT\tSTRING\tSTRING\tSTRING\nt\n0\t平民\ta\tb\n1000\t富农\ta\tb\n50000\t地主\ta\tb\n";
    ASSERT_TRUE(titles.OpenFromMemory(text.data(), text.data() + text.size(), "GoldTitle.txt"));
    struct Case {
        std::int64_t amount;
        const char* title;
    };
    // Amounts below the first threshold give the default title, and so does an empty table.
    const Case cases[] = {
        {-1, "待业"}, {0, "平民"}, {999, "平民"}, {1000, "富农"}, {49999, "富农"},
        {50000, "地主"}, {LLONG_MAX, "地主"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetLevelTitle(titles, c.amount), c.title) << c.amount;

    CDBCFile empty(11);
    EXPECT_EQ(GetLevelTitle(empty, 5), "待业");
}

class ExperienceRankTest : public ::testing::Test {
protected:
    CExperienceRank Ranks(const std::string& lines)
    {
        // Each call rewrites the file under the [ExperienceRank] section in the test's own
        // temporary folder.
        return CExperienceRank(folder.Write("ExperienceRank.ini", "[ExperienceRank]\n" + lines));
    }
    testsupport::TempFolder folder;
};

TEST_F(ExperienceRankTest, RankTextAndNextThreshold)
{
    const CExperienceRank ranks = Ranks("1=100\n2=300\n3=600\n4=1000\n");
    struct Case {
        std::int64_t experience;
        const char* rank;
        std::int64_t next;
    };
    // Only the first three of the four thresholds take part. Experience 600 reaches rank 3 with a
    // next threshold of 0, even though 1000 is listed.
    const Case cases[] = {
        {0, "1", 100}, {99, "1", 100}, {100, "1", 300}, {299, "1", 300},
        {300, "2", 600}, {599, "2", 600}, {600, "3", 0}, {5000, "3", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ranks.GetRankText(c.experience), c.rank) << c.experience;
        EXPECT_EQ(ranks.GetNextRankExp(c.experience), c.next) << c.experience;
    }
}

TEST_F(ExperienceRankTest, ShortTablesGiveEmptyResults)
{
    struct Case {
        const char* lines;
        const char* rank;
        std::int64_t next;
    };
    // A table needs at least two entries to give a rank. With two entries, experience 5 gets rank
    // 1 and a next threshold of 100.
    const Case cases[] = {
        {"", "", 0},
        {"1=100\n", "", 0},
        {"1=100\n2=300\n", "1", 100},
    };
    for (const Case& c : cases) {
        const CExperienceRank ranks = Ranks(c.lines);
        EXPECT_EQ(ranks.GetRankText(5), c.rank) << c.lines;
        EXPECT_EQ(ranks.GetNextRankExp(5), c.next) << c.lines;
    }
    const CExperienceRank missing(folder.Path() + "/none.ini");
    EXPECT_EQ(missing.GetRankText(5), "");
    EXPECT_EQ(missing.GetNextRankExp(5), 0);
}

TEST_F(ExperienceRankTest, PanelCountsIconsOfTheRank)
{
    std::string lines;
    for (int rank = 1; rank <= 30; ++rank)
        lines += std::to_string(rank) + "=" + std::to_string(rank * 100) + "\n";
    const CExperienceRank ranks = Ranks(lines);

    struct Case {
        std::int64_t experience;  // rank = experience / 100 for the ranks above 1
        int rank, large, middle, small;
        std::int64_t need;
    };
    // Experience 2150 gives rank 21, split here as 16 + 4 + 1 into one large, one middle and one
    // small icon, and needs 50 more to reach 2200.
    const Case cases[] = {
        {2150, 21, 1, 1, 1, 50},
        {1650, 16, 1, 0, 0, 50},
        {350, 3, 0, 0, 3, 50},
    };
    std::int64_t experience = 0;
    int redraws = 0;
    // The callbacks capture locals by reference, so setting experience before Update is enough to
    // drive the panel.
    CSelfInfoPanel panel([&experience] { return experience; }, [&redraws] { ++redraws; });
    panel.SetRankTable(&ranks);
    EXPECT_TRUE(panel.SetLoaded());
    for (const Case& c : cases) {
        experience = c.experience;
        panel.Update();
        EXPECT_EQ(panel.m_nRank, c.rank);
        EXPECT_EQ(panel.m_nLargeIcons, c.large);
        EXPECT_EQ(panel.m_nMiddleIcons, c.middle);
        EXPECT_EQ(panel.m_nSmallIcons, c.small);
        EXPECT_EQ(panel.m_lNeedExperience, c.need);
    }
    // Each of the three updates changed the figures, and each caused one redraw.
    EXPECT_EQ(redraws, 3);
    // SetShown redraws only on a change: 0 matches the current state and 1 does not.
    panel.SetShown(0);
    EXPECT_EQ(redraws, 3) << "no change, no update";
    panel.SetShown(1);
    EXPECT_EQ(redraws, 4);
}

// Rank keys below 0 in the file give no icons, not negative counts.
TEST_F(ExperienceRankTest, NegativeRankKeysCountAsRankZero)
{
    const CExperienceRank ranks = Ranks("-5=100\n-21=200\n3=300\n");
    std::int64_t experience = 0;
    // A null redraw callback is accepted.
    CSelfInfoPanel panel([&experience] { return experience; }, nullptr);
    panel.SetRankTable(&ranks);
    for (std::int64_t e : {50, 150}) {
        experience = e;
        panel.Update();
        EXPECT_EQ(panel.m_nRank, 0);
        EXPECT_EQ(panel.m_nLargeIcons, 0);
        EXPECT_EQ(panel.m_nMiddleIcons, 0);
        EXPECT_EQ(panel.m_nSmallIcons, 0);
    }
}

// Experience comes from the server: the figures at the ends of the range give a need
// that stops at the range instead of overflowing.
TEST_F(ExperienceRankTest, PanelNeedStaysInRangeForExtremeExperience)
{
    const CExperienceRank ranks = Ranks("1=100\n2=200\n");
    std::int64_t experience = 0;
    CSelfInfoPanel panel([&experience] { return experience; }, nullptr);
    panel.SetRankTable(&ranks);
    // The lowest experience gives a need that stops at the largest value instead of wrapping. For
    // -1 the need is 100 - (-1) = 101.
    experience = std::numeric_limits<std::int64_t>::min();
    panel.Update();
    EXPECT_EQ(panel.m_lNeedExperience, std::numeric_limits<std::int64_t>::max());
    experience = -1;
    panel.Update();
    EXPECT_EQ(panel.m_lNeedExperience, 101);
}

}  // namespace
