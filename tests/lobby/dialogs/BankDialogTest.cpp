// The bank dialog on a recording connection with the lobby service reading the replies
// first, as in the program: its pages, the checks of each page with their messages, the
// bytes of its four requests, and the new figures of 23/6.
#include "lobby/dialogs/DlgBank.h"

#include "lobby/SelfUserRecord.h"
#include "lobby/service/LobbyService.h"
#include "platform/brannic/MD5Encrypt.h"
#include "tests/lobby/dialogs/DialogFixture.h"

namespace {

using namespace dialogtest;

// The password's MD5 digest, as the dialog puts it in its requests; the 33 chars hold its 32
// characters and the terminator.
std::string Digest(const char* password)
{
    char digest[33];
    CMD5Encrypt::EncryptData(password, digest);
    return digest;
}

// Each test builds its own environment, with the demo user signed in and pending account changes
// cleared. The lobby service sits on the connection ahead of the dialog, so bank replies reach the
// service first.
class BankDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before Attach, so every 23 reply passed to Deliver reaches the service before the
        // dialog's sink.
        env.connection.service = &service;
        // The dialog's controls must exist before it registers on the connection.
        ASSERT_TRUE(dialog.Create());
        dialog.Attach(&env.connection);
    }
    // Switches the page through the tab control, as a click would, and stops the test if the
    // dialog's own page did not follow.
    void Choose(int page)
    {
        dialog.TabCtrl()->setCurrentIndex(page);
        ASSERT_EQ(dialog.GetPage(), page);
    }
    void Type(int id, const char* text) { dialog.SetDlgItemText(id, text); }
    // True when the control is not hidden; only used after a page change has shown or hidden it.
    bool Visible(int id) const { return !dialog.GetDlgItem(id)->isHidden(); }
    // OK, then what it showed and sent.
    std::vector<std::string> Ok()
    {
        // The message-box hook records each box and answers IDOK, so the dialog goes on as if the
        // user confirmed.
        dialog.SendCommand(IDOK);
        return env.TakeBoxes();
    }

    // Declaration order matters. The service and dialog are built from env's members, and they are
    // destroyed before env, which the service's rememberPassword callback holds by reference.
    DialogEnvironment env;
    CLobbyService service{ServiceEnvironment(env)};
    CDlgBank dialog{env.clock};
};

TEST_F(BankDialogTest, AttachListensForMain23AndPagesShowTheirEdits)
{
    // Attach registers exactly one sink, for main command 23.
    ASSERT_EQ(env.connection.sinks.size(), 1u);
    EXPECT_EQ(env.connection.sinks[0].main, 23);
    EXPECT_TRUE(env.connection.TakeSent().empty());  // nothing is asked for at connect
    EXPECT_EQ(dialog.TabCtrl()->GetItemCount(), 4);

    // The edits each page must show, indexed by page: deposit, withdraw, gift, password.
    const std::vector<int> edits[] = {
        {CDlgBank::kDeposit},
        {CDlgBank::kWithdraw, CDlgBank::kWithdrawPassword},
        {CDlgBank::kPeerGameID, CDlgBank::kPeerNickName, CDlgBank::kGiftAmount, CDlgBank::kGiftPassword},
        {CDlgBank::kOldPassword, CDlgBank::kNewPassword, CDlgBank::kConfirmPassword},
    };
    for (int page = 0; page < 4; ++page) {
        // Text typed earlier into the page's first edit; leaving the page and coming back must
        // empty it.
        Type(edits[page][0], "12345");  // left over from before: emptied when the page shows
        // Page 0 is left for page 1, since choosing the current page would not change it.
        Choose(page == 0 ? 1 : 0);
        Choose(page);
        // Every id from kDeposit to kGiftPassword is visible only if it is in this page's list,
        // and each visible one is empty.
        for (int id = CDlgBank::kDeposit; id <= CDlgBank::kGiftPassword; ++id) {
            const bool shown = std::find(edits[page].begin(), edits[page].end(), id) != edits[page].end();
            EXPECT_EQ(Visible(id), shown) << page << " " << id;
            if (shown) {
                EXPECT_EQ(dialog.GetDlgItemText(id), "") << id;
            }
        }
        // The change-password shortcut exists only on the withdraw page.
        EXPECT_EQ(Visible(CDlgBank::kChangePassword), page == CDlgBank::kPageWithdraw);
        // On the gift page, with its four edits, OK and Cancel sit lower: y is 335 instead of 273.
        const int y = page == CDlgBank::kPageGift ? 335 : 273;
        EXPECT_EQ(dialog.GetDlgItem(IDOK)->pos(), QPoint(155, y));
        EXPECT_EQ(dialog.GetDlgItem(IDCANCEL)->pos(), QPoint(250, y));
    }
    // The shortcut of the withdraw page goes to the password page.
    Choose(1);
    dialog.SendCommand(CDlgBank::kChangePassword);
    EXPECT_EQ(dialog.GetPage(), CDlgBank::kPagePassword);
    EXPECT_EQ(dialog.TabCtrl()->GetCurSel(), 3);
}

TEST_F(BankDialogTest, DepositChecksAndRequest)
{
    // The gold on hand is the deposit's upper bound: 5000 passes, 5001 is refused.
    GetSelfUserRecord().lGold = 5000;
    // An empty amount gets the zero message, but -2000 and "1e5" get the minimum message, so "1e5"
    // is not read as 100000. Each refusal shows exactly one box.
    const std::pair<const char*, const char*> refused[] = {
        {"", "存款金额不能为零，请重新输入。"},
        {"999", "每次存入数量最少是1000！"},
        {"-2000", "每次存入数量最少是1000！"},
        {"1e5", "每次存入数量最少是1000！"},
        {"5001", "对不起您当前输入金额超出您现有金额，请重新输入！"},
    };
    for (const auto& [amount, message] : refused) {
        Type(CDlgBank::kDeposit, amount);
        EXPECT_EQ(Ok(), std::vector<std::string>{message}) << amount;
        EXPECT_EQ(dialog.GetDlgItemText(CDlgBank::kDeposit), "") << amount;  // emptied
    }
    // No refused amount produced a request.
    EXPECT_TRUE(env.connection.TakeSent().empty());

    // 1000 is the smallest deposit taken; it shows no box and sends one request.
    Type(CDlgBank::kDeposit, "1000");
    EXPECT_TRUE(Ok().empty());
    auto sent = env.connection.TakeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].main, 23);
    EXPECT_EQ(sent[0].sub, 1);
    // The request is an i64 amount, a u32 own game id and a u32 zero: 8 + 4 + 4 = 16 bytes.
    EXPECT_EQ(sent[0].data, Bytes(CRecordWriter().I64(1000).U32(kGameID).U32(0)));
    EXPECT_EQ(sent[0].data.size(), 16u);

    // Nothing is checked or sent while the connection is down.
    env.connection.connected = false;
    // An empty amount would normally be refused with a box. No box here shows that the connection
    // is checked before any field.
    Type(CDlgBank::kDeposit, "");
    EXPECT_TRUE(Ok().empty());
    EXPECT_TRUE(env.connection.TakeSent().empty());
}

TEST_F(BankDialogTest, WithdrawChecksAndRequest)
{
    Choose(CDlgBank::kPageWithdraw);
    // Bank gold 8000 bounds the withdrawal: 8001 is refused and 8000 is taken.
    GetSelfUserRecord().lBankGold = 8000;
    // emptied is the edit the dialog clears after that refusal: the amount, or the password when
    // it is the password that was missing.
    const struct {
        const char* amount;
        const char* password;
        const char* message;
        int emptied;
    } refused[] = {
        {"", "pw", "存款金额不能为零，请重新输入。", CDlgBank::kWithdraw},
        {"-100", "pw", "存款金额不能为零，请重新输入。", CDlgBank::kWithdraw},
        {"0", "pw", "存款金额不能为零，请重新输入。", CDlgBank::kWithdraw},
        {"100", "", "银行密码不能为空，请重新输入。", CDlgBank::kWithdrawPassword},
        {"8001", "pw", "当前银行存款小于本次取款数量，请重新输入取款数量。", CDlgBank::kWithdraw},
    };
    for (const auto& c : refused) {
        Type(CDlgBank::kWithdraw, c.amount);
        Type(CDlgBank::kWithdrawPassword, c.password);
        EXPECT_EQ(Ok(), std::vector<std::string>{c.message}) << c.amount;
        EXPECT_EQ(dialog.GetDlgItemText(c.emptied), "");
    }
    Type(CDlgBank::kWithdraw, "8000");
    Type(CDlgBank::kWithdrawPassword, "bankpw");
    EXPECT_TRUE(Ok().empty());
    auto sent = env.connection.TakeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].sub, 2);
    // i64 amount, u32 game id, the digest as 42 bytes of text and 2 zero bytes: 8 + 4 + 42 + 2 =
    // 56.
    EXPECT_EQ(sent[0].data, Bytes(CRecordWriter().I64(8000).U32(kGameID).Text(Digest("bankpw"), 42).Zeros(2)));
    EXPECT_EQ(sent[0].data.size(), 56u);
}

TEST_F(BankDialogTest, GiftChecksInOrderAndRequest)
{
    // Bank gold 8000 is also the gift's upper bound.
    Choose(CDlgBank::kPageGift);
    GetSelfUserRecord().lBankGold = 8000;
    const struct {
        const char* fields[4];
        const char* message;
    } refused[] = {
        // A game id of two digits is refused before anything else is looked at.
        {{"12", "", "", ""}, "对方数字ID不正确，请重新输入。"},
        {{"12a", "某人", "1000", "pw"}, "对方数字ID不正确，请重新输入。"},
        {{"99999999999", "某人", "1000", "pw"}, "对方数字ID不正确，请重新输入。"},
        {{"300002", "", "1000", "pw"}, "对方昵称不能为空，请重新输入。"},
        {{"300002", "某人", "", "pw"}, "赠送数量不能为空，请重新输入。"},
        {{"300002", "某人", "8001", "pw"}, "赠送数量超过最大上限，请重新输入数量。"},
        {{"300002", "某人", "999", "pw"}, "每次赠送数量必须是1000以上，请重新输入数量。"},
        {{"300002", "某人", "-5000", "pw"}, "每次赠送数量必须是1000以上，请重新输入数量。"},
        {{"300002", "某人", "2000", ""}, "银行密码不能为空，请重新输入。"},
    };
    const int ids[] = {CDlgBank::kPeerGameID, CDlgBank::kPeerNickName, CDlgBank::kGiftAmount, CDlgBank::kGiftPassword};
    for (const auto& c : refused) {
        for (int i = 0; i < 4; ++i)
            Type(ids[i], c.fields[i]);
        EXPECT_EQ(Ok(), std::vector<std::string>{c.message}) << c.message;
    }
    // None of the nine refusals sent anything.
    EXPECT_TRUE(env.connection.TakeSent().empty());
    const char* good[] = {"300002", "演示二号", "2000", "bankpw"};
    for (int i = 0; i < 4; ++i)
        Type(ids[i], good[i]);
    EXPECT_TRUE(Ok().empty());
    auto sent = env.connection.TakeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].sub, 3);
    // i64 amount, u32 own game id, u32 peer game id, a 42-byte digest and 6 zero bytes: 8 + 4 + 4
    // + 42 + 6 = 64.
    EXPECT_EQ(sent[0].data,
              Bytes(CRecordWriter().I64(2000).U32(kGameID).U32(300002).Text(Digest("bankpw"), 42).Zeros(6)));
    EXPECT_EQ(sent[0].data.size(), 64u);
    dialog.ShowWindow(Kavrel::SW_SHOW);
    // Saves a picture only when LOBBY_DIALOG_SHOTS is set; otherwise it does nothing.
    DialogEnvironment::Shot(dialog, "bank-gift");
}

// The server refuses a page's bank password (23/10 with error 3 for a withdrawal, 2, or a
// gift, 4): that password is emptied and has the cursor for the one typed again; another
// refusal, or another page's, leaves what was typed.
TEST_F(BankDialogTest, ARefusedBankPasswordIsEmptiedForTheOneTypedAgain)
{
    // Shown so the focus checks below have a visible widget to land on.
    dialog.ShowWindow(Kavrel::SW_SHOW);
    auto result = [](std::uint32_t error, std::uint8_t kind) {
        // A 23/10 result: u32 0, u32 error, u8 kind and 3 zero bytes, 12 bytes in all.
        return Bytes(CRecordWriter().U32(0).U32(error).U8(kind).Zeros(3));
    };
    Choose(CDlgBank::kPageWithdraw);
    Type(CDlgBank::kWithdrawPassword, "654320");
    // Error 4 is not a password refusal, so the typed password stays.
    ASSERT_TRUE(env.connection.Deliver(23, 10, result(4, 2)));
    EXPECT_EQ(dialog.GetDlgItemText(CDlgBank::kWithdrawPassword), "654320") << "not a password's refusal";
    // Error 3 with kind 4 refuses the gift's password, so the withdraw page's edit is left alone.
    ASSERT_TRUE(env.connection.Deliver(23, 10, result(3, 4)));
    EXPECT_EQ(dialog.GetDlgItemText(CDlgBank::kWithdrawPassword), "654320") << "the gift's refusal";
    // Error 3 with kind 2 refuses the withdrawal's password. Its edit is emptied and gets the
    // cursor.
    ASSERT_TRUE(env.connection.Deliver(23, 10, result(3, 2)));
    EXPECT_EQ(dialog.GetDlgItemText(CDlgBank::kWithdrawPassword), "");
    EXPECT_EQ(dialog.focusWidget(), dialog.GetDlgItem(CDlgBank::kWithdrawPassword));
    Choose(CDlgBank::kPageGift);
    Type(CDlgBank::kGiftPassword, "x1");
    ASSERT_TRUE(env.connection.Deliver(23, 10, result(3, 4)));
    EXPECT_EQ(dialog.GetDlgItemText(CDlgBank::kGiftPassword), "");
    EXPECT_EQ(dialog.focusWidget(), dialog.GetDlgItem(CDlgBank::kGiftPassword));
    // Eleven bytes is one short of a result, so the dialog's sink answers false, and Deliver
    // returns it.
    EXPECT_FALSE(env.connection.Deliver(23, 10, std::vector<std::uint8_t>(11, 0))) << "a result cut short";
}

// A guest has no bank: OK on any page tells so and sends nothing.
TEST_F(BankDialogTest, AGuestsOkSendsNothing)
{
    GetSelfUserRecord().wStatus = SelfUserRecord::kStatusGuest;
    // Enough gold for the deposit to pass every other check, so only the guest status can stop it.
    GetSelfUserRecord().lGold = 5000;
    Choose(CDlgBank::kPageDeposit);
    Type(CDlgBank::kDeposit, "1000");
    EXPECT_EQ(Ok(), std::vector<std::string>{"该账号属于游客账号，银行功能不能使用!"});
    Choose(CDlgBank::kPageWithdraw);
    Type(CDlgBank::kWithdraw, "100");
    Type(CDlgBank::kWithdrawPassword, "654321");
    EXPECT_EQ(Ok(), std::vector<std::string>{"该账号属于游客账号，银行功能不能使用!"});
    EXPECT_TRUE(env.connection.TakeSent().empty());
    // Once the status is cleared, the withdrawal still typed (100 against the demo user's 20000
    // bank gold) goes through.
    GetSelfUserRecord().wStatus = 0;
    EXPECT_TRUE(Ok().empty());
    EXPECT_EQ(env.connection.TakeSent().size(), 1u) << "an account's withdrawal goes";
}

TEST_F(BankDialogTest, PasswordChecksAndRequest)
{
    Choose(CDlgBank::kPagePassword);
    const struct {
        const char* fields[3];
        const char* message;
    } refused[] = {
        {{"", "b", "b"}, "银行旧密码不能为空，请重新输入。"},
        {{"a", "", "b"}, "新密码不能为空，请重新输入。"},
        {{"a", "b", ""}, "确认密码不能为空，请重新输入。"},
        {{"a", "b", "c"}, "输入2次密码不一致，请确认！"},
    };
    const int ids[] = {CDlgBank::kOldPassword, CDlgBank::kNewPassword, CDlgBank::kConfirmPassword};
    for (const auto& c : refused) {
        for (int i = 0; i < 3; ++i)
            Type(ids[i], c.fields[i]);
        EXPECT_EQ(Ok(), std::vector<std::string>{c.message}) << c.message;
    }
    // The mismatch empties both new passwords.
    EXPECT_EQ(dialog.GetDlgItemText(CDlgBank::kNewPassword), "");
    EXPECT_EQ(dialog.GetDlgItemText(CDlgBank::kConfirmPassword), "");
    // The old password survives the mismatch, so only the new pair needs typing again.
    EXPECT_EQ(dialog.GetDlgItemText(CDlgBank::kOldPassword), "a");
    Type(CDlgBank::kNewPassword, "newpw");
    Type(CDlgBank::kConfirmPassword, "newpw");
    EXPECT_TRUE(Ok().empty());
    auto sent = env.connection.TakeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].sub, 4);
    // u32 game id, then the old and new digests as 42 bytes each: 4 + 42 + 42 = 88.
    EXPECT_EQ(sent[0].data, Bytes(CRecordWriter().U32(kGameID).Text(Digest("a"), 42).Text(Digest("newpw"), 42)));
    EXPECT_EQ(sent[0].data.size(), 88u);

    // The lobby service reads the answer and has the dialog tell it; taken, the new digest is
    // the bank password from now on. A second answer (to nothing asked) changes nothing.
    std::snprintf(GetSelfUserRecord().szBankPassword, 42, "%s", Digest("a").c_str());
    // Result 0 means taken: a success box, and szBankPassword becomes the new digest.
    ASSERT_TRUE(env.connection.Deliver(23, 11, CRecordWriter().U32(0).Data()));
    EXPECT_EQ(env.TakeBoxes(), std::vector<std::string>{"修改密码成功！"});
    EXPECT_EQ(GetSelfUserRecord().szBankPassword, Digest("newpw"));
    // A second answer finds no change waiting, so no box appears and the stored digest stays.
    ASSERT_TRUE(env.connection.Deliver(23, 11, CRecordWriter().U32(0).Data()));
    EXPECT_TRUE(env.TakeBoxes().empty());

    // Refused: the old password typed goes and has the cursor for the right one.
    dialog.ShowWindow(Kavrel::SW_SHOW);
    Type(CDlgBank::kOldPassword, "newpw");
    Type(CDlgBank::kNewPassword, "third");
    Type(CDlgBank::kConfirmPassword, "third");
    EXPECT_TRUE(Ok().empty());
    // The cursor is moved elsewhere first, so the refusal must be what puts it on the old
    // password.
    dialog.GetDlgItem(CDlgBank::kNewPassword)->setFocus();
    // A non-zero result keeps the stored digest, shows the failure box, and empties and focuses
    // the old password.
    ASSERT_TRUE(env.connection.Deliver(23, 11, CRecordWriter().U32(3).Data()));
    EXPECT_EQ(env.TakeBoxes(), std::vector<std::string>{"修改密码失败，请确认旧密码是否正确！"});
    EXPECT_EQ(GetSelfUserRecord().szBankPassword, Digest("newpw"));
    EXPECT_EQ(dialog.GetDlgItemText(CDlgBank::kOldPassword), "");
    EXPECT_EQ(dialog.focusWidget(), dialog.GetDlgItem(CDlgBank::kOldPassword));
}

TEST_F(BankDialogTest, NewFiguresGoIntoTheUserRecordAndThePanel)
{
    // Fifteen bytes is short of the 20 a 23/6 record needs (i64, i64, u32), so it is refused
    // without touching the frame.
    EXPECT_FALSE(env.connection.Deliver(23, 6, std::vector<std::uint8_t>(15)));
    EXPECT_TRUE(env.frame.calls.empty());
    // Gold and bank gold go into the user record, followed by one UpdateUserInfo call on the
    // frame.
    ASSERT_TRUE(env.connection.Deliver(23, 6, CRecordWriter().I64(41000).I64(29000).U32(7).Data()));
    EXPECT_EQ(GetSelfUserRecord().lGold, 41000);
    EXPECT_EQ(GetSelfUserRecord().lBankGold, 29000);
    EXPECT_EQ(env.frame.calls, std::vector<std::string>{"UpdateUserInfo"});

    // Size limits per sub: 23/10 needs 12 bytes and 23/11 needs 4. Other subs are taken even when
    // empty.
    const struct {
        std::uint16_t sub;
        std::size_t size;
        bool taken;
    } replies[] = {{10, 11, false}, {10, 12, true}, {11, 3, false}, {11, 4, true}, {1, 0, true}, {99, 0, true}};
    for (const auto& r : replies)
        EXPECT_EQ(env.connection.Deliver(23, r.sub, std::vector<std::uint8_t>(r.size)), r.taken) << r.sub;
    // A reply of another main command is answered true and changes nothing, even with null data.
    EXPECT_TRUE(dialog.OnSocketRead(CMD_Command{25, 6}, nullptr, 0, nullptr));  // another main: left alone
    EXPECT_EQ(GetSelfUserRecord().lGold, 41000);
    dialog.ShowWindow(Kavrel::SW_SHOW);
    DialogEnvironment::Shot(dialog, "bank-deposit");
}

}  // namespace
