/*
 * Tests CheckIdCardNumber against a table of 15- and 18-character numbers, judged against the
 * fixed day kToday, and then the result texts and the helpers for the check character, leap years,
 * birth dates and the digit-only validity check.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "lobby/logon/IdCardCheck.h"

namespace {

// 2024-06-15 12:00 UTC.
constexpr std::time_t kToday = 1718452800;

}  // namespace

TEST(IdCardCheckTest, ResultCodesOfTheCheck)
{
    // One row per number: the code it must get and a reason that is printed with the number when
    // the row fails.
    struct Case {
        const char* number;
        int code;
        const char* why;
    };
    // The table shows the order of the checks: "1", "" and region 10 or 99 fail on the region
    // before the length, a 17-character number gets IDCARD_BAD_LENGTH, and a bad date comes before
    // a wrong check character.
    const Case cases[] = {
        {"11010519491231002X", IDCARD_VALID, "check character X"},
        {"11010519491231002x", IDCARD_VALID, "check character typed in lower case"},
        {"110105199003071239", IDCARD_VALID, "18 characters"},
        {"110105190012310026", IDCARD_VALID, "born in 1900"},
        {"440304200002291236", IDCARD_VALID, "born on 29 February 2000"},
        {"310115201210314563", IDCARD_VALID, "born in the 2010s"},
        {"110105202406150016", IDCARD_VALID, "born today"},
        {"110105202406160011", IDCARD_BAD_DATE, "born tomorrow"},
        {"110105203001010028", IDCARD_BAD_DATE, "born in 2030"},
        {"110105190002290025", IDCARD_BAD_DATE, "29 February 1900"},
        {"110105199002301231", IDCARD_BAD_DATE, "30 February"},
        {"110105199013071239", IDCARD_BAD_DATE, "month 13"},
        {"11010519900307123a", IDCARD_BAD_DATE, "a letter at the end"},
        {"1101051990030a1239", IDCARD_BAD_DATE, "a letter inside"},
        {"110105180003071239", IDCARD_BAD_DATE, "born in the 1800s"},
        {"110105199003071238", IDCARD_BAD_CHECK, "wrong check character"},
        {"11010519491231002Y", IDCARD_BAD_DATE, "check character not a digit or X"},
        {"110105480229123", IDCARD_VALID, "15 characters, 29 February 1948"},
        {"110105000229123", IDCARD_BAD_DATE, "15 characters, 29 February 1900"},
        {"110105490229123", IDCARD_BAD_DATE, "15 characters, 29 February 1949"},
        {"11010549022912X", IDCARD_BAD_DATE, "15 characters with a letter"},
        {"101234199003071239", IDCARD_BAD_REGION, "region 10"},
        {"991234199003071239", IDCARD_BAD_REGION, "region 99"},
        {"1", IDCARD_BAD_REGION, "one character: region 1"},
        {"", IDCARD_BAD_REGION, "empty: region 0"},
        {"11010519900307123", IDCARD_BAD_LENGTH, "17 characters"},
        {"1101051990030712", IDCARD_BAD_LENGTH, "16 characters"},
        {"1101051990030712399", IDCARD_BAD_LENGTH, "19 characters"},
    };
    // Every row is checked against the same today, so "born today" (20240615) passes and "born
    // tomorrow" (20240616) gets IDCARD_BAD_DATE.
    for (const Case& c : cases)
        EXPECT_EQ(CheckIdCardNumber(c.number, kToday), c.code) << c.why << ": " << c.number;
    // A null pointer gets the same code as the empty number.
    EXPECT_EQ(CheckIdCardNumber(nullptr, kToday), IDCARD_BAD_REGION);
}

// The result code indexes the texts; code 5 gets an empty string.
TEST(IdCardCheckTest, TextsAndHelpers)
{
    EXPECT_STREQ(IdCardResultText(0), "验证通过!");
    EXPECT_STREQ(IdCardResultText(4), "身份证地区非法!");
    EXPECT_STREQ(IdCardResultText(5), "");
    // The first 17 characters of the valid "…002X" number give 'X'; with only 16 characters the
    // result is 0.
    EXPECT_EQ(IdCheckDigit("11010519491231002"), 'X');
    EXPECT_EQ(IdCheckDigit("1101051949123100"), 0);
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_FALSE(IsLeapYear(1900));
    EXPECT_TRUE(IsLeapYear(2024));
    // IsValidBirthDate returns an int, 1 for a real date and -1 otherwise, so a month of 0 and 31
    // April are both -1.
    EXPECT_EQ(IsValidBirthDate(2023, 2, 29), -1);
    EXPECT_EQ(IsValidBirthDate(2024, 2, 29), 1);
    EXPECT_EQ(IsValidBirthDate(2024, 4, 31), -1);
    EXPECT_EQ(IsValidBirthDate(2024, 0, 1), -1);
    EXPECT_TRUE(IsValidIdNumber("110105199003071239"));
    EXPECT_FALSE(IsValidIdNumber("11010519491231002x"));  // the digit-only variant wants "X"
    // A 15-character number passes this check too, with its two-digit year 48 read as 1948.
    EXPECT_TRUE(IsValidIdNumber("110105480229123"));
    EXPECT_FALSE(IsValidIdNumber(nullptr));
}
