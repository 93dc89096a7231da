/*
 * Checks that ShowRechargeString records the event with the amount unchanged under default frame
 * settings, and divided once m_nFloatDividend is 100: -5000000000 / 100 gives -50000000.
 */
#include "lobby/LobbyMessages.h"
#include "foundation/FrameSettings.h"
#include "tests/lobby/EventFixture.h"

namespace {

class RechargeStringTest : public EventFixture {
protected:
    void TearDown() override
    {
        // Restores the shared settings so the dividend of 100 does not carry into later tests.
        GetFrameSettings() = CFrameSettings{};
        EventFixture::TearDown();
    }
};

TEST_F(RechargeStringTest, AmountIsDividedByTheCurrencyRatioAboveOne)
{
    Record({"SHOW_RECHANGE_STR"});
    ShowRechargeString("充值", 12345);
    GetFrameSettings().m_nFloatDividend = 100;
    ShowRechargeString("充值", -5000000000);
    EXPECT_EQ(Events(), (std::vector<std::string>{"SHOW_RECHANGE_STR|充值|12345", "SHOW_RECHANGE_STR|充值|-50000000"}));
}

}  // namespace
