// Bank-password changes asked by the scripts (through the lobby service) and by the bank
// dialog, answered by 23/11 replies written from their layout, in the sequences where an
// earlier attempt's state could decide a later answer: a send that failed, a log-off and
// another account, a lost connection, a dialog closed before its answer, and both askers'
// changes waiting at once.
#include "lobby/AccountChanges.h"
#include "lobby/dialogs/DlgBank.h"
#include "lobby/SelfUserRecord.h"
#include "lobby/service/LobbyService.h"
#include "platform/brannic/MD5Encrypt.h"
#include "tests/lobby/EventFixture.h"
#include "tests/lobby/dialogs/DialogFixture.h"
#include "tests/support/WireLayout.h"

#include <memory>

namespace {

using namespace dialogtest;
using Lines = std::vector<std::string>;

std::string Digest(const char* password)
{
    char digest[33];
    CMD5Encrypt::EncryptData(password, digest);
    return digest;
}

// 23/11: +0 u32 result, 0 when the server took the change.
std::vector<std::uint8_t> PasswordAnswer(std::uint32_t result)
{
    return testsupport::WireLayout(4).U32(0, result).bytes;
}

class BankPasswordSequenceTest : public EventFixture {
protected:
    void SetUp() override
    {
        EventFixture::SetUp();
        Record({"SHOW_ERROR_STR", "BANK_PASS_CHANGE"});
        service = std::make_unique<CLobbyService>(ServiceEnvironment(env));
        env.connection.service = service.get();
        SetBankPassword("654321");
        OpenDialog();
    }
    void TearDown() override
    {
        dialog.reset();
        EventFixture::TearDown();
    }

    void OpenDialog()
    {
        dialog = std::make_unique<CDlgBank>(env.clock);
        ASSERT_TRUE(dialog->Create());
        dialog->Attach(&env.connection);
        dialog->TabCtrl()->setCurrentIndex(CDlgBank::kPagePassword);
    }
    // The user types both passwords into the dialog and presses OK.
    void DialogAsks(const char* oldPassword, const char* newPassword)
    {
        dialog->SetDlgItemText(CDlgBank::kOldPassword, oldPassword);
        dialog->SetDlgItemText(CDlgBank::kNewPassword, newPassword);
        dialog->SetDlgItemText(CDlgBank::kConfirmPassword, newPassword);
        dialog->SendCommand(IDOK);
    }
    // The scripts' "ChangeBankPass"; each a second after the last request.
    bool ScriptsAsk(const char* oldPassword, const char* newPassword)
    {
        env.clock.Advance(1000);
        return service->ChangeBankPass(oldPassword, newPassword);
    }
    void Answer(std::uint32_t result) { EXPECT_TRUE(env.connection.Deliver(23, 11, PasswordAnswer(result))); }

    static void SetBankPassword(const char* password)
    {
        CopyWireText(GetSelfUserRecord().szBankPassword, Digest(password).c_str(), 32);
    }
    static std::string BankDigest() { return GetSelfUserRecord().szBankPassword; }
    std::size_t Waiting() const { return GetAccountChanges().Count(); }
    // The 23/4 requests sent since the last call.
    std::size_t ChangesSent()
    {
        std::size_t count = 0;
        for (const RecordingConnection::Sent& sent : env.connection.TakeSent())
            count += sent.main == 23 && sent.sub == 4 ? 1 : 0;
        return count;
    }

    DialogEnvironment env;
    std::unique_ptr<CLobbyService> service;
    std::unique_ptr<CDlgBank> dialog;
};

TEST_F(BankPasswordSequenceTest, AChangeThatWasNotSentLeavesNothingForALaterAnswer)
{
    // The connection refuses the scripts' request; the dialog, finding it down, sends none.
    env.connection.connected = false;
    EXPECT_FALSE(ScriptsAsk("654321", "111111"));
    DialogAsks("654321", "222222");
    EXPECT_EQ(ChangesSent(), 0u);
    EXPECT_EQ(Waiting(), 0u);

    // Back up, an answer nobody here asked for keeps nothing and tells nothing.
    env.connection.Connect();
    Answer(0);
    EXPECT_EQ(BankDigest(), Digest("654321"));
    EXPECT_TRUE(Events().empty());
    EXPECT_TRUE(env.TakeBoxes().empty());
}

TEST_F(BankPasswordSequenceTest, AChangeOfTheLastAccountIsNotKeptForTheNextOne)
{
    ASSERT_TRUE(ScriptsAsk("654321", "111111"));
    DialogAsks("654321", "222222");
    EXPECT_EQ(ChangesSent(), 2u);

    // Log-off, then another account signs in with a bank password of its own.
    service->ResetServiceState();
    EXPECT_EQ(Waiting(), 0u);
    SelfUserRecord& user = GetSelfUserRecord();
    user.Clear();
    user.dwUserID = kUserID + 1;
    user.dwGameID = kGameID + 1;
    SetBankPassword("999999");

    Answer(0);
    Answer(0);
    EXPECT_EQ(BankDigest(), Digest("999999"));
    EXPECT_TRUE(Events().empty());
    EXPECT_TRUE(env.TakeBoxes().empty());
}

TEST_F(BankPasswordSequenceTest, ALostConnectionLeavesNoChangeWaiting)
{
    ASSERT_TRUE(ScriptsAsk("654321", "111111"));
    DialogAsks("654321", "222222");
    env.connection.Close();
    EXPECT_EQ(Waiting(), 0u);
    env.connection.Connect();
    Answer(0);
    EXPECT_EQ(BankDigest(), Digest("654321"));
    EXPECT_TRUE(Events().empty());
    EXPECT_TRUE(env.TakeBoxes().empty());
}

TEST_F(BankPasswordSequenceTest, TheAnswerToAClosedDialogStillCountsAndTheLobbyTellsIt)
{
    struct Case {
        const char* how;
        std::uint32_t result;
        const char* kept;
        const char* told;
    } cases[] = {
        {"cancelled", 0, "777777", "SHOW_ERROR_STR|10|修改密码成功！"},
        {"cancelled", 1, "654321", "SHOW_ERROR_STR|10|修改密码失败，请确认旧密码是否正确！"},
        {"destroyed", 0, "777777", "SHOW_ERROR_STR|10|修改密码成功！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.how) + " " + std::to_string(c.result));
        SetBankPassword("654321");
        OpenDialog();
        DialogAsks("654321", "777777");
        ASSERT_EQ(ChangesSent(), 1u);
        if (std::string(c.how) == "cancelled")
            dialog->SendCommand(IDCANCEL);
        else
            dialog.reset();
        Answer(c.result);
        EXPECT_EQ(BankDigest(), Digest(c.kept));
        EXPECT_EQ(Events(), Lines{c.told});
        EXPECT_TRUE(env.TakeBoxes().empty());
        EXPECT_EQ(Waiting(), 0u);
    }
}

TEST_F(BankPasswordSequenceTest, EachAnswerGoesToTheChangeItAnswersInTheOrderSent)
{
    ASSERT_TRUE(ScriptsAsk("654321", "111111"));
    DialogAsks("111111", "222222");
    ASSERT_TRUE(ScriptsAsk("222222", "333333"));
    EXPECT_EQ(ChangesSent(), 3u);

    // The scripts' first change: the scripts hear of it, the dialog says nothing.
    Answer(0);
    EXPECT_EQ(BankDigest(), Digest("111111"));
    EXPECT_EQ(Events(), (Lines{"BANK_PASS_CHANGE|111111", "SHOW_ERROR_STR|10|修改密码成功！"}));
    EXPECT_TRUE(env.TakeBoxes().empty());

    // The dialog's, refused: the dialog tells it, the scripts hear nothing.
    Answer(2);
    EXPECT_EQ(BankDigest(), Digest("111111"));
    EXPECT_TRUE(Events().empty());
    EXPECT_EQ(env.TakeBoxes(), Lines{"修改密码失败，请确认旧密码是否正确！"});

    // The scripts' second, taken; then an answer to nothing asked.
    Answer(0);
    Answer(0);
    EXPECT_EQ(BankDigest(), Digest("333333"));
    EXPECT_EQ(Events(), (Lines{"BANK_PASS_CHANGE|333333", "SHOW_ERROR_STR|10|修改密码成功！"}));
    EXPECT_TRUE(env.TakeBoxes().empty());
}

}  // namespace
