// The exchange and settlement dialog on a recording connection: its pages, the settlement
// query and its refresh rule, the records and the result, settling all, the exchange
// page's checks and the bytes of its request, and the replies it takes or refuses.
#include "lobby/dialogs/DlgBeanExchange.h"

#include "lobby/SelfUserRecord.h"
#include "platform/brannic/MD5Encrypt.h"
#include "tests/lobby/dialogs/DialogFixture.h"
#include "tests/support/WireLayout.h"

#include <cstring>

namespace {

using namespace dialogtest;

// Writes each record in turn into one buffer, so a reply of n records is n back-to-back records
// with nothing between them.
std::vector<std::uint8_t> Records(const std::vector<SettlementRecord>& records)
{
    CRecordWriter out;
    for (const SettlementRecord& record : records)
        WriteRecord(out, record);
    return out.Data();
}

// Builds one settlement record; the date is derived from the key, so records with different keys
// get different dates, and the text is always cut to fit and ended inside szText.
SettlementRecord Settle(std::uint32_t key, std::int64_t settled, std::int64_t total, const char* text)
{
    SettlementRecord record;
    record.dwKey = key;
    record.lSettled = settled;
    record.lTotal = total;
    record.dDate = 45356 + key;
    std::snprintf(record.szText, sizeof record.szText, "%s", text);
    return record;
}

// Each test gets a created dialog whose two lists already have their columns and whose exchange
// page has its field texts and its least amount of 10000, the figure the low-bank refusal message
// repeats.
class ExchangeDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Everything after this works on the dialog's controls, so a failed create stops the test
        // here instead of failing on missing widgets.
        ASSERT_TRUE(dialog.Create());
        dialog.SettleList()->InitColumns(kSettleListColumns, 3);
        dialog.RecordList()->InitColumns(kTransferListColumns, 6);
        dialog.SetExchangeTexts({"兑换数量", "收货人", "联系电话", "收货地址", "银行密码"}, "实物兑换", 10000);
    }
    void Attach()
    {
        // Attaching on a connected connection sends the settlement query at once; taking it here
        // leaves each test's sent list empty, so its own checks see only what they cause.
        dialog.Attach(&env.connection);
        env.connection.TakeSent();
    }
    void Fill(const char* amount, const char* a, const char* b, const char* c, const char* password)
    {
        // The five fields are set by consecutive control ids starting at kAmount, in the order
        // amount, the three texts, then the password, which is the last of the range.
        const char* texts[] = {amount, a, b, c, password};
        for (int i = 0; i < 5; ++i)
            dialog.SetDlgItemText(CDlgBeanExchange::kAmount + i, texts[i]);
    }
    // The user chooses the page's tab.
    void Choose(int page)
    {
        // The page follows the tab's current index; the assertion fails at once if a tab change
        // did not reach the dialog.
        dialog.TabCtrl()->setCurrentIndex(page);
        ASSERT_EQ(dialog.GetPage(), page);
    }
    // isHidden tells whether the control itself was hidden, so the check works while the dialog's
    // window has not been shown and isVisible would be false for every child.
    bool Visible(int id) const { return !dialog.GetDlgItem(id)->isHidden(); }

    DialogEnvironment env;
    // Declared after env, so env and its clock are built before the dialog takes the clock and are
    // destroyed after it.
    CDlgBeanExchange dialog{env.clock};
};

TEST_F(ExchangeDialogTest, AttachListensForMain25AndTheFirstConnectAsksForTheSettlementsOnce)
{
    // With no connection up, attaching only registers the listener; the query waits for the first
    // connect.
    env.connection.connected = false;
    dialog.Attach(&env.connection);
    ASSERT_EQ(env.connection.sinks.size(), 1u);
    EXPECT_EQ(env.connection.sinks[0].main, 25);
    EXPECT_TRUE(env.connection.sent.empty());

    // A failed connect shows its message in a box that closes after 10 seconds.
    env.connection.Fail(111, "连接被拒绝");
    EXPECT_EQ(env.TakeBoxes(), std::vector<std::string>{"连接被拒绝"});
    EXPECT_EQ(env.TakeBoxSeconds(), std::vector<unsigned>{10});

    env.connection.Connect();
    auto sent = env.connection.TakeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].main, 25);
    EXPECT_EQ(sent[0].sub, 10);
    // The query's body is four bytes, the user id in little-endian order; settle-all stays
    // disabled until records arrive.
    EXPECT_EQ(Hex(sent[0].data), "e9030000");  // the user id
    EXPECT_FALSE(dialog.GetDlgItem(CDlgBeanExchange::kSettleAll)->isEnabled());
    // A second connect sends nothing: the query goes out once per attach.
    env.connection.Connect();
    EXPECT_TRUE(env.connection.TakeSent().empty());

    // Cancel stops the replies.
    dialog.SendCommand(IDCANCEL);
    EXPECT_TRUE(env.connection.sinks.empty());
}

TEST_F(ExchangeDialogTest, PagesShowTheirControlsAndButtons)
{
    Attach();
    EXPECT_EQ(dialog.GetPage(), 0);
    EXPECT_EQ(dialog.TabCtrl()->GetItemCount(), 3);
    EXPECT_TRUE(Visible(CDlgBeanExchange::kSettleList));
    EXPECT_TRUE(Visible(CDlgBeanExchange::kSettleAll));
    EXPECT_TRUE(Visible(CDlgBeanExchange::kRefresh));
    EXPECT_FALSE(Visible(CDlgBeanExchange::kRecordList));
    EXPECT_FALSE(Visible(IDOK));
    EXPECT_FALSE(Visible(CDlgBeanExchange::kAmount));
    EXPECT_EQ(dialog.GetDlgItemText(IDCANCEL), "取  消");
    EXPECT_EQ(dialog.GetDlgItem(CDlgBeanExchange::kSettleAll)->pos(), QPoint(180, 350));
    EXPECT_EQ(dialog.GetDlgItem(CDlgBeanExchange::kRefresh)->pos(), QPoint(260, 350));
    EXPECT_EQ(dialog.GetDlgItem(IDCANCEL)->pos(), QPoint(340, 350));
    EXPECT_EQ(dialog.GetDlgItem(CDlgBeanExchange::kSettleList)->geometry(),
              QRect(10, 64, dialog.width() - 20, dialog.height() - 110));

    Choose(1);
    EXPECT_TRUE(Visible(CDlgBeanExchange::kRecordList));
    EXPECT_FALSE(Visible(CDlgBeanExchange::kSettleList));
    EXPECT_FALSE(Visible(CDlgBeanExchange::kSettleAll));
    EXPECT_TRUE(Visible(CDlgBeanExchange::kRefresh));
    EXPECT_TRUE(dialog.RecordsLoaded());

    Choose(2);
    EXPECT_EQ(dialog.GetDlgItemText(IDOK), "兑  换");
    EXPECT_TRUE(Visible(IDOK));
    for (int id = CDlgBeanExchange::kAmount; id <= CDlgBeanExchange::kPassword; ++id)
        EXPECT_TRUE(Visible(id)) << id;
    EXPECT_FALSE(Visible(CDlgBeanExchange::kRefresh));
    EXPECT_FALSE(Visible(CDlgBeanExchange::kRecordList));
    EXPECT_EQ(dialog.GetDlgItem(IDOK)->pos(), QPoint(150, 320));
    EXPECT_EQ(dialog.GetDlgItem(IDCANCEL)->pos(), QPoint(250, 320));
    EXPECT_EQ(dialog.GetDlgItemText(CDlgBeanExchange::kLabel1 + 1), "收货人：");

    // OK on the other pages does nothing.
    Choose(0);
    dialog.SendCommand(IDOK);
    EXPECT_TRUE(env.connection.TakeSent().empty());
    EXPECT_TRUE(env.TakeBoxes().empty());
}

TEST_F(ExchangeDialogTest, SettlementRecordsFillTheListAndRepeatedKeysUpdateTheirRow)
{
    Attach();
    // Each record takes 64 bytes: 65 is no whole number of records and is refused, while an empty
    // reply is taken and leaves settle-all disabled.
    EXPECT_FALSE(env.connection.Deliver(25, 12, std::vector<std::uint8_t>(65)));
    EXPECT_TRUE(env.connection.Deliver(25, 12, {}));
    EXPECT_FALSE(dialog.GetDlgItem(CDlgBeanExchange::kSettleAll)->isEnabled());

    std::vector<std::uint8_t> replies = Records({Settle(1, 100, 1000, "周赛"), Settle(2, 0, 500, "")});
    // Offset 64 + 32 is the second record's text field; filling it to the buffer's end leaves its
    // 32 bytes without a terminator, and the list shows exactly those 32 characters.
    std::fill(replies.begin() + 64 + 32, replies.end(), 'A');  // a text without an end in its field
    ASSERT_TRUE(env.connection.Deliver(25, 12, replies));
    ASSERT_EQ(dialog.SettleList()->GetItemCount(), 2);
    // Each row adds total minus settled: (1000 − 100) + (500 − 0) = 1400 unsettled, and 1000 + 500
    // = 1500 in all.
    EXPECT_EQ(dialog.UnsettledTotal(), 1400);
    EXPECT_EQ(dialog.GrandTotal(), 1500);
    EXPECT_TRUE(dialog.GetDlgItem(CDlgBeanExchange::kSettleAll)->isEnabled());
    const int row = dialog.SettleList()->FindRecord(dialog.SettleList()->RecordAt(0));
    EXPECT_GE(row, 0);
    std::vector<std::string> texts = {dialog.SettleList()->GetItemText(0, 0), dialog.SettleList()->GetItemText(1, 0)};
    EXPECT_NE(std::find(texts.begin(), texts.end(), std::string(32, 'A')), texts.end());

    // The same key again: the row is updated and the totals still grow by it.
    ASSERT_TRUE(env.connection.Deliver(25, 12, Records({Settle(1, 1000, 1000, "周赛")})));
    // Key 1 arrives again fully settled: still two rows, and its row now reads 1000 − 1000 = 0
    // remaining over 1000 settled, so the unsettled sum becomes 900 + 500 + 0 = 1400 and the grand
    // sum 1500 + 1000 = 2500.
    EXPECT_EQ(dialog.SettleList()->GetItemCount(), 2);
    EXPECT_EQ(dialog.RecordCount(), 2u);
    EXPECT_EQ(dialog.UnsettledTotal(), 1400);
    EXPECT_EQ(dialog.GrandTotal(), 2500);
    bool updated = false;
    for (int i = 0; i < 2; ++i)
        updated = updated || dialog.SettleList()->GetItemText(i, 1) == "0/1000";
    EXPECT_TRUE(updated);

    env.connection.TakeSent();
    dialog.ShowWindow(Kavrel::SW_SHOW);
    DialogEnvironment::Shot(dialog, "exchange-settlement");
}

// 25/12, pinned to its layout: 64 bytes each, +0 the settled amount, +8 the total, +16 the
// date (days since 1899-12-30), +24 four bytes, +28 the record's key, +32 its text.
TEST_F(ExchangeDialogTest, SettlementRecordsAreReadWhereTheirLayoutPutsThem)
{
    Attach();
    testsupport::WireLayout records(64);
    // The four bytes at +24 are all ones to show they feed none of the shown fields; the key comes
    // only from +28.
    records.I64(0, 100).I64(8, 1000).F64(16, 45356.75).U32(24, 0xFFFFFFFF).U32(28, 3).Text(32, "周赛奖励");
    ASSERT_TRUE(env.connection.Deliver(25, 12, records.bytes));
    ASSERT_EQ(dialog.SettleList()->GetItemCount(), 1);
    EXPECT_EQ(dialog.SettleList()->GetItemText(0, 0), "周赛奖励");
    // The middle column reads remaining/settled: 1000 − 100 = 900 over 100; the date column drops
    // the day's fraction of .75.
    EXPECT_EQ(dialog.SettleList()->GetItemText(0, 1), "900/100");
    EXPECT_EQ(dialog.SettleList()->GetItemText(0, 2), "2024年03月05日");
    EXPECT_EQ(dialog.SettleList()->RecordAt(0)->dwKey, 3u);
    EXPECT_EQ(dialog.UnsettledTotal(), 900);
    EXPECT_EQ(dialog.GrandTotal(), 1000);
}

TEST_F(ExchangeDialogTest, SettleAllSendsOnlyWhenSomethingIsLeftAndTheResultAsksAgain)
{
    Attach();
    dialog.SendCommand(CDlgBeanExchange::kSettleAll);
    EXPECT_TRUE(env.connection.TakeSent().empty());  // an empty list sends nothing

    ASSERT_TRUE(env.connection.Deliver(25, 12, Records({Settle(1, 1000, 1000, "已结清")})));
    dialog.SendCommand(CDlgBeanExchange::kSettleAll);
    EXPECT_TRUE(env.connection.TakeSent().empty());  // nothing left to settle

    ASSERT_TRUE(env.connection.Deliver(25, 12, Records({Settle(2, 0, 300, "新奖励")})));
    dialog.SendCommand(CDlgBeanExchange::kSettleAll);
    auto sent = env.connection.TakeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].sub, 11);
    // The settle-all request carries the same four user-id bytes as the query, followed by four
    // zero bytes.
    EXPECT_EQ(Hex(sent[0].data), "e903000000000000");

    // The settle result takes 16 bytes: two four-byte values and eight more; 15 is refused.
    EXPECT_FALSE(env.connection.Deliver(25, 13, std::vector<std::uint8_t>(15)));
    // The lobby service tells the user the amount (its 25/13 notice): not the dialog too.
    ASSERT_TRUE(env.connection.Deliver(25, 13, CRecordWriter().U32(300).U32(0).Zeros(8).Data()));
    EXPECT_TRUE(env.TakeBoxes().empty());
    // Taking the result sends a new settlement query, and the unsettled sum reads 0 straight away.
    sent = env.connection.TakeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].sub, 10);
    EXPECT_EQ(dialog.UnsettledTotal(), 0);

    // A negative amount in the result is taken without a box as well.
    ASSERT_TRUE(env.connection.Deliver(25, 13, CRecordWriter().I32(-250).U32(0).Zeros(8).Data()));
    EXPECT_TRUE(env.TakeBoxes().empty());
}

TEST_F(ExchangeDialogTest, RefreshWithinThreeSecondsIsRefusedWithTheSecondsToWait)
{
    Attach();  // the first query ran at attach
    env.clock.Advance(500);
    dialog.SendCommand(CDlgBeanExchange::kRefresh);
    // The wait is rounded up to whole seconds: 500 ms after the query leaves 2500 ms, shown as 3;
    // the box closes after 5 seconds.
    EXPECT_EQ(env.TakeBoxes(), std::vector<std::string>{"你更新速度太快，你3秒后重试！"});
    EXPECT_EQ(env.TakeBoxSeconds(), std::vector<unsigned>{5});
    env.clock.Advance(1600);
    dialog.SendCommand(CDlgBeanExchange::kRefresh);
    // At 2100 ms, 900 ms are left, shown as 1; a refused refresh does not restart the wait, since
    // 900 ms more reaches 3000 ms and the next refresh goes out.
    EXPECT_EQ(env.TakeBoxes(), std::vector<std::string>{"你更新速度太快，你1秒后重试！"});
    EXPECT_TRUE(env.connection.TakeSent().empty());
    env.clock.Advance(900);
    dialog.SendCommand(CDlgBeanExchange::kRefresh);
    auto sent = env.connection.TakeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].sub, 10);

    // The records page has its own rule; the exchange page none.
    Choose(1);
    dialog.SendCommand(CDlgBeanExchange::kRefresh);
    EXPECT_EQ(env.TakeBoxes(), std::vector<std::string>{"你更新速度太快，你3秒后重试！"});
    env.clock.Advance(3000);
    dialog.SendCommand(CDlgBeanExchange::kRefresh);
    Choose(2);
    dialog.SendCommand(CDlgBeanExchange::kRefresh);
    // No box and nothing sent: the exchange page ignores refresh, and nothing from the records
    // page's two refreshes reached this connection either.
    EXPECT_TRUE(env.TakeBoxes().empty());
    EXPECT_TRUE(env.connection.TakeSent().empty());
}

TEST_F(ExchangeDialogTest, TheExchangeChecksRefuseBadInputWithTheirMessages)
{
    Attach();
    Choose(2);
    // A bank of 20000 clears the least amount of 10000, so each case below fails only on its own
    // field.
    GetSelfUserRecord().lBankGold = 20000;
    const struct {
        const char* fields[5];
        const char* message;
        int focused;
        const char* amountAfter;
    } cases[] = {
        {{"", "张三", "13800000000", "北京", "123456"}, "请输入你的兑换数量！", CDlgBeanExchange::kAmount, ""},
        {{"-5", "张三", "13800000000", "北京", "123456"}, "请输入你的兑换数量！", CDlgBeanExchange::kAmount, "-5"},
        {{"0", "张三", "13800000000", "北京", "123456"}, "请输入你的兑换数量！", CDlgBeanExchange::kAmount, "0"},
        {{"99999999999999999999", "张三", "1", "北京", "123456"}, "请输入你的兑换数量！", CDlgBeanExchange::kAmount,
         "99999999999999999999"},
        {{"20001", "张三", "13800000000", "北京", "123456"}, "您的晶豆不足，请输入你的兑换数量！",
         CDlgBeanExchange::kAmount, "0"},
        {{"5000", "", "13800000000", "北京", "123456"}, "请输入你的收货人！", CDlgBeanExchange::kText1, "5000"},
        {{"5000", "张三", "", "北京", "123456"}, "请输入你的联系电话！", CDlgBeanExchange::kText2, "5000"},
        {{"5000", "张三", "13800000000", "", "123456"}, "请输入你的收货地址！", CDlgBeanExchange::kText3, "5000"},
        {{"5000", "张三", "13800000000", "北京", "12345"}, "请输入你的银行密码！", CDlgBeanExchange::kPassword, "5000"},
    };
    // Shown so that focus can move, letting each case check the field its failed check focused.
    dialog.ShowWindow(Kavrel::SW_SHOW);
    for (const auto& c : cases) {
        Fill(c.fields[0], c.fields[1], c.fields[2], c.fields[3], c.fields[4]);
        dialog.SendCommand(IDOK);
        EXPECT_EQ(env.TakeBoxes(), std::vector<std::string>{c.message}) << c.message;
        EXPECT_EQ(dialog.GetDlgItemText(CDlgBeanExchange::kAmount), c.amountAfter) << c.message;
        EXPECT_EQ(dialog.focusWidget(), dialog.GetDlgItem(c.focused)) << c.message;
        EXPECT_TRUE(env.connection.TakeSent().empty()) << c.message;
    }

    // The bank holds less than the exchange's least.
    GetSelfUserRecord().lBankGold = 9999;
    Fill("5000", "张三", "13800000000", "北京", "123456");
    dialog.SendCommand(IDOK);
    EXPECT_EQ(env.TakeBoxes(), std::vector<std::string>{"您的晶豆不足10000，无法进行实物兑换！"});
    EXPECT_EQ(dialog.GetDlgItemText(CDlgBeanExchange::kAmount), "0");

    // In a game room, nothing else is looked at.
    env.frame.inGameRoom = true;
    dialog.SendCommand(IDOK);
    EXPECT_EQ(env.TakeBoxes(), std::vector<std::string>{"请先退出游戏房间，再执行兑换操作！"});
    env.frame.inGameRoom = false;

    // Without the connection OK does nothing at all.
    env.connection.connected = false;
    dialog.SendCommand(IDOK);
    EXPECT_TRUE(env.TakeBoxes().empty());
    EXPECT_EQ(env.connection.attempts, 1);
}

TEST_F(ExchangeDialogTest, TheExchangeRequestCarriesItsFieldsAtTheirOffsets)
{
    Attach();
    Choose(2);
    GetSelfUserRecord().lBankGold = 20000;
    // Texts longer than their fields are cut at a character boundary.
    const std::string name = "张三丰张三丰张三丰张三丰张三丰张";  // 32 bytes: cut to 30
    // 200 characters for a 128-byte field: the request keeps 126 of them.
    const std::string address(200, 'x');
    Fill("15000", name.c_str(), "13800000000", address.c_str(), "secret1");
    dialog.SendCommand(IDOK);
    EXPECT_TRUE(env.TakeBoxes().empty());
    // A sent request empties the password field.
    EXPECT_EQ(dialog.GetDlgItemText(CDlgBeanExchange::kPassword), "");
    auto sent = env.connection.TakeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].main, 25);
    EXPECT_EQ(sent[0].sub, 20);
    const std::vector<std::uint8_t>& bytes = sent[0].data;
    // Fixed 256 bytes: amount (8) at 0, user id (4) at 8, name (32) at 12, phone (42) at 44,
    // address (128) at 86, password digest (33) at 214, zero bytes to the end.
    ASSERT_EQ(bytes.size(), 256u);
    CRecordReader in(bytes.data(), bytes.size());
    EXPECT_EQ(in.I64(), 15000);
    EXPECT_EQ(in.U32(), kUserID);
    EXPECT_EQ(in.Text(32), name.substr(0, 30));
    EXPECT_EQ(in.Text(42), "13800000000");
    EXPECT_EQ(in.Text(128), std::string(126, 'x'));
    char digest[33];
    // The password travels only as its MD5 hex digest, 32 characters and a terminator.
    CMD5Encrypt::EncryptData("secret1", digest);
    EXPECT_EQ(in.Text(33), digest);
    // From 246, the digest field's last byte and the padding are all zero.
    for (std::size_t i = 214 + 32; i < 256; ++i)
        EXPECT_EQ(bytes[i], 0) << i;
    // Ends after the cut texts: the name's 30th byte and the address's 126th and 127th.
    EXPECT_EQ(bytes[12 + 30], 0);
    EXPECT_EQ(bytes[86 + 126], 0);
    EXPECT_EQ(bytes[86 + 127], 0);

    // The password was emptied: the next OK is refused by its check.
    dialog.SendCommand(IDOK);
    EXPECT_EQ(env.TakeBoxes(), std::vector<std::string>{"请输入你的银行密码！"});
    DialogEnvironment::Shot(dialog, "exchange-exchange");
}

TEST_F(ExchangeDialogTest, RepliesAreTakenOrRefusedBySubAndSize)
{
    Attach();
    const struct {
        std::uint16_t main, sub;
        std::size_t size;
        bool taken;
    } replies[] = {
        {25, 2, 4100, true}, {25, 5, 0, true}, {25, 7, 3, true}, {25, 15, 4, true}, {25, 17, 4, true},
        {25, 19, 0, true},   {25, 21, 8, true}, {25, 21, 7, false}, {25, 21, 9, false}, {25, 3, 0, true},
        {25, 4, 0, false},   {25, 14, 88, false}, {25, 100, 0, false},
    };
    for (const auto& r : replies)
        EXPECT_EQ(env.connection.Deliver(r.main, r.sub, std::vector<std::uint8_t>(r.size)), r.taken) << r.sub;
    // A command of another main number is refused when handed to OnSocketRead directly.
    CMD_Command other{23, 6};
    EXPECT_FALSE(dialog.OnSocketRead(other, nullptr, 0, nullptr));
    // The image end shows nothing while the image is not whole.
    EXPECT_TRUE(dialog.VerifyImage().IsNull());
    // Sub 2 fills nothing: the image comes to the dialog's opener.
    EXPECT_EQ(dialog.VerifyBuffer().Count(), 0u);
}

}  // namespace
