/*
 * Checks that ShowErrorString and ShowRechargeString fire the SHOW_ERROR_STR and SHOW_RECHANGE_STR
 * script events with the expected arguments. The fixture records those events, and each test reads
 * them back in the order they were fired.
 */
#include "lobby/ErrorString.h"
#include "lobby/LobbySettings.h"
#include "tests/lobby/EventFixture.h"

namespace {

class ErrorStringTest : public EventFixture {
protected:
    void SetUp() override
    {
        EventFixture::SetUp();
        Record({"SHOW_ERROR_STR", "SHOW_RECHANGE_STR"});
    }
    void TearDown() override
    {
        // The settings are put back to their defaults after each test, so a currency ratio set in
        // one test does not reach the next.
        GetLobbySettings() = CLobbySettings{};
        EventFixture::TearDown();
    }
};

TEST_F(ErrorStringTest, CloseTimeIsAtLeastTenSecondsWhenClosingByItself)
{
    EXPECT_TRUE(ShowErrorString("三秒", true, 3));
    EXPECT_TRUE(ShowErrorString("二十秒", true, 20));
    EXPECT_TRUE(ShowErrorString("不关", false, 30));
    EXPECT_TRUE(ShowErrorString("五个参数", "游戏大厅", 0, false, 0));
    EXPECT_TRUE(ShowErrorString(nullptr, true, 0));
    // A close time of 3 is raised to 10 and 20 is kept. A message that does not close by itself
    // gets 0, and a null text shows as empty with 10.
    EXPECT_EQ(Events(), (std::vector<std::string>{"SHOW_ERROR_STR|10|三秒", "SHOW_ERROR_STR|20|二十秒",
                                                  "SHOW_ERROR_STR|0|不关", "SHOW_ERROR_STR|0|五个参数",
                                                  "SHOW_ERROR_STR|10|"}));
}

TEST_F(ErrorStringTest, RechargeAmountIsDividedByTheCurrencyRatio)
{
    ShowRechargeString("充值", 12345);
    GetLobbySettings().nFloatDividend = 100;
    // With the default settings, 12345 is shown unchanged. With a ratio of 100, -5000000000 / 100
    // gives -50000000.
    ShowRechargeString("充值", -5000000000);
    EXPECT_EQ(Events(), (std::vector<std::string>{"SHOW_RECHANGE_STR|充值|12345", "SHOW_RECHANGE_STR|充值|-50000000"}));
}

}  // namespace
