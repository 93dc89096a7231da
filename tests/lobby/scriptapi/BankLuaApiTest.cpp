// The bank's script functions: amounts written for display, the requests they make with
// the amounts the scripts type, and the outcome codes of a gift.
#include "foundation/FrameSettings.h"
#include "foundation/WireRecord.h"
#include "lobby/scriptapi/BankLuaApi.h"
#include "lobby/service/LobbyServiceInternal.h"
#include "tests/lobby/scriptapi/ScriptApiFixture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using BankLuaApiTest = ScriptApiFixture;

// The amount at the start of the last bank request sent.
std::int64_t SentAmount(const RecordingLobbyConnection& connection)
{
    if (connection.sent.empty() || connection.sent.back().data.size() < 8)
        return -1;
    std::int64_t amount = 0;
    std::memcpy(&amount, connection.sent.back().data.data(), 8);
    return amount;
}

TEST(BankNumbers, CommaNumbers)
{
    const struct {
        const char* amount;
        const char* shown;
    } cases[] = {
        {"7654321", "7,654,321"},
        {"-7654321", "-7,654,321"},
        {"1,000", "1,000"},
        {"12.50", "12,.50"},  // every character counts
        {"0", "0"},
        {"", ""},
        {"123", "123"},
        {"1234", "1,234"},
        // Every digit of a 64-bit amount is grouped.
        {"98765432109876", "98,765,432,109,876"},
        {"9223372036854775807", "9,223,372,036,854,775,807"},
        {"-9223372036854775808", "-9,223,372,036,854,775,808"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MakeCommaNumberText(c.amount), c.shown) << c.amount;
}

TEST(BankNumbers, UpperCaseNumerals)
{
    const struct {
        const char* amount;
        const char* spelled;
    } cases[] = {
        {"10203.05", "壹万零贰佰零叁伍分"},
        {"-1,500", "负壹仟伍佰"},
        {"100000000", "壹亿"},
        {"0", ""},
        {"abc", ""},
        {"-abc", "负"},
        {"1234.5", "壹仟贰佰叁拾肆伍角"},
        {"1000000001", "壹拾亿零壹"},
        {"0.05", "伍分"},  // below a tenth: a decimal digit of its own
        {"0.5", "伍角"},
        {"2,000,000,000", "贰拾亿"},
        // Cut to the form's 10 characters: the largest 64-bit amount shows its first ten digits.
        {"9223372036854775807", "玖拾贰亿贰仟叁佰叁拾柒万贰仟零叁拾陆"},
        {"9e99", ""},  // beyond the units' reach
    };
    for (const auto& c : cases)
        EXPECT_EQ(MakeUpperNumberText(c.amount), c.spelled) << c.amount;
}

TEST_F(BankLuaApiTest, FormattingThroughTheScripts)
{
    EXPECT_EQ(Result("MakeCommaNumber('7654321')"), "7,654,321");
    EXPECT_EQ(Result("MakeUpperNumber('-1,500')"), "负壹仟伍佰");
    EXPECT_EQ(Result("MakeCommaNumber(1234567)"), "1,234,567");  // a number is a text to the scripts
}

TEST_F(BankLuaApiTest, GiftOutcomeCodes)
{
    // 1: the password was given but empty.
    EXPECT_EQ(Result("SendGold('800002', '5', '')"), "1");
    clock.Advance(2000);
    // 2: more than the bank holds (20000).
    EXPECT_EQ(Result("SendGold('800002', '20001', '654321')"), "2");
    clock.Advance(2000);
    // 0: handed to a channel, with the amount typed.
    EXPECT_EQ(Result("SendGold('800002', ' 500', '654321')"), "0");
    EXPECT_EQ(SentAmount(connection), 500);
    clock.Advance(2000);
    // -1: the throttle (a second request at once), a negative amount, a number too large.
    EXPECT_EQ(Result("SendGold('800002', '500', '654321')"), "0");
    EXPECT_EQ(Result("SendGold('800002', '500', '654321')"), "-1");
    clock.Advance(2000);
    EXPECT_EQ(Result("SendGold('800002', '-5', '654321')"), "-1");
    clock.Advance(2000);
    EXPECT_EQ(Result("SendGold('800002', '99999999999999999999', '654321')"), "-1");
    clock.Advance(2000);
    GetSelfUserRecord().lBankGold = 0;
    EXPECT_EQ(Result("SendGold('800002', '5', '654321')"), "-1");
}

TEST_F(BankLuaApiTest, CashOutMultipliesByTheCurrencyRatioAndRefusesOverflow)
{
    GetFrameSettings().m_nFloatDividend = 100;
    Run("BankTixian('5', '6222', '银行', '北京', '654321')");
    ASSERT_EQ(connection.sent.size(), 1u);
    EXPECT_EQ(SentAmount(connection), 500);
    clock.Advance(2000);
    GetFrameSettings().m_nFloatDividend = 1;
    Run("BankTixian('5', '6222', '银行', '北京', '654321')");
    EXPECT_EQ(SentAmount(connection), 5);
    clock.Advance(2000);
    GetFrameSettings().m_nFloatDividend = 0;
    Run("BankTixian('5', '6222', '银行', '北京', '654321')");
    EXPECT_EQ(SentAmount(connection), 5);
    clock.Advance(2000);
    // 2^62 × 100 does not fit: refused with the wrong-amount message, nothing sent.
    GetFrameSettings().m_nFloatDividend = 100;
    Record({"SHOW_ERROR_STR"});
    connection.sent.clear();
    Run("BankTixian('4611686018427387904', '6222', '银行', '北京', '654321')");
    EXPECT_TRUE(connection.sent.empty());
    ASSERT_EQ(Events().size(), 1u);
}

TEST_F(BankLuaApiTest, TotalForCashOut)
{
    SelfUserRecord& self = GetSelfUserRecord();
    self.lGold = 150;
    self.lBankGold = 50;
    GetFrameSettings().m_nFloatDividend = 100;
    EXPECT_EQ(Result("GetTotalTixianNumber()"), "2");
    GetFrameSettings().m_nFloatDividend = 0;  // taken as 1, never a division by 0
    EXPECT_EQ(Result("GetTotalTixianNumber()"), "200");
    self.lGold = INT64_MAX;
    self.lBankGold = INT64_MAX;
    EXPECT_EQ(Result("GetTotalTixianNumber()"), "18446744073709551614");
    self.lGold = -150;
    self.lBankGold = 0;
    GetFrameSettings().m_nFloatDividend = 100;
    EXPECT_EQ(Result("GetTotalTixianNumber()"), "-1");
}

TEST_F(BankLuaApiTest, RecordDatesDefaultToTheLastSevenDays)
{
    const std::vector<std::string> dates = Results("GetBankRecordTimeString()");
    ASSERT_EQ(dates.size(), 2u);
    EXPECT_EQ(dates[0], FormatLocalTime(kNow - 7 * 86400, "%Y-%m-%d"));
    EXPECT_EQ(dates[1], FormatLocalTime(kNow, "%Y-%m-%d"));
    Run("RefeshBankRecord(1)");
    ASSERT_EQ(connection.sent.size(), 1u);
    EXPECT_EQ(connection.sent[0].main, 23);
    EXPECT_EQ(connection.sent[0].sub, 18);
    // Given dates replace the defaults; a date that is no date is refused by the service.
    connection.sent.clear();
    clock.Advance(2000);
    Record({"SHOW_ERROR_STR"});
    Run("RefeshBankRecord(2, 'yesterday')");
    EXPECT_TRUE(connection.sent.empty());
    EXPECT_FALSE(Events().empty());
}

TEST_F(BankLuaApiTest, HistoryRecordValues)
{
    BankHistoryWire record;
    record.lAmount = 5000000000;  // the scripts get its low 32 bits
    record.tTime = 1709251200;
    record.dwRecordID = 11;
    record.dwSenderGameID = 800001;
    record.dwReceiverGameID = 800002;
    record.strFirst = "甲";
    record.strSecond = "乙";
    CRecordWriter page;
    page.U16(1);
    WriteRecord(page, record);
    ASSERT_TRUE(Reply(23, 19, page));
    const std::vector<std::string> values = Results("GetSendRecord(11)");
    ASSERT_EQ(values.size(), 10u);
    EXPECT_EQ(values[0], "800001");
    EXPECT_EQ(values[1], "甲");
    EXPECT_EQ(values[2], "800002");
    EXPECT_EQ(values[3], "乙");
    EXPECT_EQ(values[4], "705032704");
    EXPECT_EQ(values[7], "11");
    EXPECT_TRUE(Results("GetSendRecord(77)").empty());
}

}  // namespace
