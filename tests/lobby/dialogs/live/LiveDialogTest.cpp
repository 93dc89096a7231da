// The account dialogs opened on a live lobby connection against the simulated platform
// server: the bank moves money with the balances checked on the client and the server, the
// settlement page lists and settles records, the exchange goes through, and the
// verification images arrive in chunks and show.
#include "lobby/SelfUserRecord.h"
#include "lobby/dialogs/DlgBank.h"
#include "lobby/dialogs/DlgBeanExchange.h"
#include "lobby/dialogs/DlgUserCenter.h"
#include "lobby/dialogs/DlgVerifyCode.h"
#include "tests/lobby/dialogs/DialogFixture.h"
#include "tests/lobby/dialogs/live/LiveLobby.h"

namespace {

using namespace dialogtest;

// Hears the replies of one main command on the live connection, as any dialog does.
class ReplyWatch final : public IClientSocketSink {
public:
    std::vector<std::pair<std::uint16_t, std::vector<std::uint8_t>>> replies;  // sub, data

    bool IsValid() override { return true; }
    bool Release() override { return false; }
    void* QueryInterface(const GUID*, std::uint32_t) override { return nullptr; }
    bool OnSocketConnect(int, const char*, IClientSocket*) override { return true; }
    bool OnSocketRead(CMD_Command command, void* data, std::uint16_t size, IClientSocket*) override
    {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        replies.emplace_back(command.wSubCmdID, std::vector<std::uint8_t>(bytes, bytes + size));
        return true;
    }
    bool OnSocketClose(IClientSocket*, bool) override { return true; }
};

class LiveDialogTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(live.IsLive()); }
    SimServer::CLobbyServer::Figures Server() const { return *lobby().FiguresOf(GetSelfUserRecord().dwUserID); }
    const SimServer::CLobbyServer& lobby() const { return const_cast<CLiveLobby&>(live).Server().Platform().Lobby(); }

    DialogEnvironment env;
    CLiveLobby live{env.clock};
};

TEST_F(LiveDialogTest, TheBankDepositsAndWithdrawsWithTheBalancesChecked)
{
    const SelfUserRecord& user = GetSelfUserRecord();
    ASSERT_EQ(user.lGold, 100000);
    ASSERT_EQ(user.lBankGold, 20000);
    auto bank = live.Open<CDlgBank>();
    ASSERT_NE(bank, nullptr);

    bank->SetDlgItemText(CDlgBank::kDeposit, "5000");
    bank->SendCommand(IDOK);
    ASSERT_TRUE(live.PumpUntil([&] { return user.lBankGold == 25000; }));
    EXPECT_EQ(user.lGold, 95000);
    EXPECT_EQ(Server().gold, 95000);
    EXPECT_EQ(Server().bankGold, 25000);
    EXPECT_NE(std::find(env.frame.calls.begin(), env.frame.calls.end(), "UpdateUserInfo"), env.frame.calls.end());

    bank->TabCtrl()->setCurrentIndex(CDlgBank::kPageWithdraw);
    bank->SetDlgItemText(CDlgBank::kWithdraw, "3000");
    bank->SetDlgItemText(CDlgBank::kWithdrawPassword, "654321");
    bank->SendCommand(IDOK);
    ASSERT_TRUE(live.PumpUntil([&] { return user.lBankGold == 22000; }));
    EXPECT_EQ(user.lGold, 98000);
    EXPECT_EQ(Server().gold, 98000);
    EXPECT_EQ(Server().bankGold, 22000);
    DialogEnvironment::Shot(*bank, "live-bank");

    // A wrong bank password moves nothing: the server answers with its error id.
    ReplyWatch watch;
    live.Connection().AddSocketSink(&watch, 23);
    bank->SetDlgItemText(CDlgBank::kWithdraw, "1000");
    bank->SetDlgItemText(CDlgBank::kWithdrawPassword, "000000");
    bank->SendCommand(IDOK);
    ASSERT_TRUE(live.PumpUntil([&] { return !watch.replies.empty() && watch.replies.back().first == 10; }));
    live.Connection().RemoveSocketSink(&watch);
    CRecordReader result(watch.replies.back().second.data(), watch.replies.back().second.size());
    result.Skip(4);
    EXPECT_EQ(result.U32(), 3u);  // the bank password
    EXPECT_EQ(Server().bankGold, 22000);
    EXPECT_EQ(user.lBankGold, 22000);
    EXPECT_TRUE(live.Server().Violations().empty());
    EXPECT_TRUE(env.TakeBoxes().empty());
}

// The bank dialog closed right after asking for a new bank password: the answer comes on
// the lobby connection after it closed, and the lobby service still keeps the new digest,
// so that the server and the client agree on the bank password.
TEST_F(LiveDialogTest, ABankPasswordChangedFromADialogClosedBeforeItsAnswerIsKept)
{
    const SelfUserRecord& user = GetSelfUserRecord();
    auto bank = live.Open<CDlgBank>();
    ASSERT_NE(bank, nullptr);
    bank->TabCtrl()->setCurrentIndex(CDlgBank::kPagePassword);
    bank->SetDlgItemText(CDlgBank::kOldPassword, "654321");
    bank->SetDlgItemText(CDlgBank::kNewPassword, "777777");
    bank->SetDlgItemText(CDlgBank::kConfirmPassword, "777777");
    bank->SendCommand(IDOK);
    bank->SendCommand(IDCANCEL);
    bank.reset();
    ASSERT_TRUE(live.PumpUntil([&] { return std::string(user.szBankPassword) == "f63f4fbc9f8c85d409f2f59f2b9e12d5"; }))
        << "the new bank password's digest was not kept";
    EXPECT_TRUE(env.TakeBoxes().empty());

    // The server has it too: a withdrawal with the new password goes through.
    bank = live.Open<CDlgBank>();
    bank->TabCtrl()->setCurrentIndex(CDlgBank::kPageWithdraw);
    bank->SetDlgItemText(CDlgBank::kWithdraw, "2000");
    bank->SetDlgItemText(CDlgBank::kWithdrawPassword, "777777");
    bank->SendCommand(IDOK);
    ASSERT_TRUE(live.PumpUntil([&] { return user.lBankGold == 18000; }));
    EXPECT_EQ(Server().bankGold, 18000);
    EXPECT_TRUE(live.Server().Violations().empty());
}

TEST_F(LiveDialogTest, TheSettlementPageListsAndSettlesTheRecords)
{
    auto exchange = live.Open<CDlgBeanExchange>();
    ASSERT_NE(exchange, nullptr);
    exchange->SettleList()->InitColumns(kSettleListColumns, 3);
    // Attached while connected: the first query went out at once.
    ASSERT_TRUE(live.PumpUntil([&] { return exchange->SettleList()->GetItemCount() == 3; }));
    EXPECT_EQ(exchange->UnsettledTotal(), 5500);
    EXPECT_TRUE(exchange->GetDlgItem(CDlgBeanExchange::kSettleAll)->isEnabled());
    DialogEnvironment::Shot(*exchange, "live-settlement");

    const std::int64_t goldBefore = Server().gold;
    exchange->SendCommand(CDlgBeanExchange::kSettleAll);
    // The records are asked for again and come back settled. The amount is the lobby
    // service's to tell (its notice of the result), not the dialog's as well.
    std::int64_t grand = 0;
    ASSERT_TRUE(live.PumpUntil([&] { return exchange->SettleList()->SumRecords(grand) == 0; }));
    EXPECT_TRUE(env.TakeBoxes().empty());
    EXPECT_EQ(grand, 7800);
    EXPECT_EQ(exchange->RecordCount(), 3u);
    EXPECT_EQ(Server().gold, goldBefore + 5500);
    ASSERT_TRUE(live.PumpUntil([&] { return GetSelfUserRecord().lGold == goldBefore + 5500; }));
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(exchange->SettleList()->GetItemText(row, 1).substr(0, 2), "0/") << row;
    EXPECT_FALSE(exchange->GetDlgItem(CDlgBeanExchange::kSettleAll)->isEnabled());
    EXPECT_TRUE(live.Server().Violations().empty());
}

TEST_F(LiveDialogTest, TheExchangeTakesBankGoldWhenThePasswordIsRight)
{
    auto exchange = live.Open<CDlgBeanExchange>();
    ASSERT_NE(exchange, nullptr);
    exchange->SetExchangeTexts({"兑换数量", "收货人", "联系电话", "收货地址", "银行密码"}, "实物兑换", 10000);
    exchange->TabCtrl()->setCurrentIndex(CDlgBeanExchange::kPageExchange);
    const char* fields[] = {"4000", "张三", "13800000000", "杭州市西湖区", "654321"};
    for (int i = 0; i < 5; ++i)
        exchange->SetDlgItemText(CDlgBeanExchange::kAmount + i, fields[i]);
    exchange->SendCommand(IDOK);
    ASSERT_TRUE(live.PumpUntil([&] { return Server().bankGold == 16000; }));
    ASSERT_TRUE(live.PumpUntil([&] { return GetSelfUserRecord().lBankGold == 16000; }));
    EXPECT_TRUE(live.Server().Violations().empty());
    EXPECT_TRUE(env.TakeBoxes().empty());
}

TEST_F(LiveDialogTest, VerificationImagesArriveInChunksAndShow)
{
    auto verify = live.Open<CDlgVerifyCode>();
    ASSERT_NE(verify, nullptr);
    ASSERT_TRUE(live.PumpUntil([&] { return !verify->VerifyImage().IsNull(); }));
    EXPECT_EQ(verify->VerifyImage().GetWidth(), 120);
    DialogEnvironment::Shot(*verify, "live-verify");

    auto center = live.Open<CDlgUserCenter>();
    ASSERT_NE(center, nullptr);
    center->TabCtrl()->setCurrentIndex(CDlgUserCenter::kPageBinding);
    center->SendCommand(CDlgUserCenter::kNewImage);
    ASSERT_TRUE(live.PumpUntil([&] { return !center->VerifyImage().IsNull(); }));
    DialogEnvironment::Shot(*center, "live-usercenter");
    EXPECT_TRUE(live.Server().Violations().empty());
}

TEST_F(LiveDialogTest, TheUserCentreChangesTheLogonPassword)
{
    auto center = live.Open<CDlgUserCenter>();
    ASSERT_NE(center, nullptr);
    center->TabCtrl()->setCurrentIndex(CDlgUserCenter::kPagePassword);
    center->SetDlgItemText(CDlgUserCenter::kCurrentPassword, "123456");
    center->SetDlgItemText(CDlgUserCenter::kNewPassword, "abcdef");
    center->SetDlgItemText(CDlgUserCenter::kConfirmPassword, "abcdef");
    center->SendCommand(IDOK);
    EXPECT_FALSE(center->GetDlgItem(IDOK)->isEnabled());
    ASSERT_TRUE(live.PumpUntil([&] { return center->GetDlgItem(IDOK)->isEnabled(); }));
    EXPECT_EQ(GetSelfUserRecord().szPassword, SimServer::PasswordDigest("abcdef"));
    EXPECT_EQ(live.Server().Platform().Accounts().FindByUserId(GetSelfUserRecord().dwUserID)->passwordDigest,
              SimServer::PasswordDigest("abcdef"));
    EXPECT_TRUE(live.Server().Violations().empty());
}

}  // namespace
