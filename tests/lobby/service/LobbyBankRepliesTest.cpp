// Main 23: bank results, password changes, nicknames, transfers and the paged history and
// rebate lists; the bank requests' amount rules and dates.
#include "tests/lobby/LobbyServiceFixture.h"
#include "tests/support/FakeClientSocket.h"
#include "tests/support/WireLayout.h"

#include <gtest/gtest.h>

#include <functional>

#include <cstdlib>
#include <ctime>

namespace {

using Lines = std::vector<std::string>;

BankHistoryWire History(std::uint32_t id, std::int64_t amount, const char* from, const char* to)
{
    BankHistoryWire record;
    record.lAmount = amount;
    record.tTime = 1709251200;  // 2024-03-01 00:00:00 UTC
    record.dwRecordID = id;
    record.dwSenderGameID = 800001;
    record.dwReceiverGameID = 800002;
    record.dwThirdValue = 0xFFFFFFF0u;
    record.cbFlags = 0x02;
    record.strFirst = from;
    record.strSecond = to;
    return record;
}

CRecordWriter HistoryPage(std::uint16_t page, const std::vector<BankHistoryWire>& records)
{
    CRecordWriter out;
    out.U16(page);
    for (const BankHistoryWire& record : records)
        WriteRecord(out, record);
    return out;
}

CRecordWriter Transfer(std::uint32_t id, std::int64_t amount, std::uint32_t from, std::uint32_t to)
{
    TransferRecord record;
    record.tTime = 1709251200;
    record.lAmount = amount;
    record.dwSenderGameID = from;
    record.dwReceiverGameID = to;
    record.dwThirdValue = 7;
    record.dwRecordID = id;
    CopyWireText(record.szSender, "发送人", 32);
    CopyWireText(record.szReceiver, "演示二号", 32);
    record.cbFlags = 0x01;
    CRecordWriter out;
    WriteRecord(out, record);
    return out;
}

class LobbyBankTest : public LobbyServiceFixture {
public:
    void SetUp() override
    {
        setenv("TZ", "UTC", 1);
        tzset();
        LobbyServiceFixture::SetUp();
        Record({"SHOW_ERROR_STR", "SHOW_ERROR_ID_MESSAGE", "BANK_OPERATE_SUCCESS", "BANK_PASS_CHANGE",
                "SAVE_IDPASS_RESULT", "UPDATE_SEND_GOLD_NICK", "BANK_HISTORY_DEL_ALL", "BANK_HISTORY_ADD",
                "REBATE_DEL_ALL", "REBATE_ADD_ITEM", "ADD_SEND_RECORD", "SEND_GOLD_SUCCESS", "RECV_SEND_GOLD"});
    }
};

TEST_F(LobbyBankTest, OperationResults)
{
    CRecordWriter sent;
    sent.U32(0).U32(0).U8(4).Zeros(3);
    Reply(23, 10, sent);
    CRecordWriter exchanged;
    exchanged.U32(0).U32(0).U8(5).Zeros(3);
    Reply(23, 10, exchanged);
    CRecordWriter other;
    other.U32(0).U32(0).U8(7).Zeros(3);
    Reply(23, 10, other);
    CRecordWriter failed;
    failed.U32(0).U32(3).U8(4).Zeros(3);
    Reply(23, 10, failed);
    EXPECT_EQ(Events(), (Lines{"BANK_OPERATE_SUCCESS|4", "SHOW_ERROR_STR|10|晶豆已经赠送给对方！",
                               "BANK_OPERATE_SUCCESS|5", "SHOW_ERROR_STR|10|兑换晶豆成功，你当前银行中的晶豆为: 20000！",
                               "BANK_OPERATE_SUCCESS|7", "SHOW_ERROR_ID_MESSAGE|3"}));
}

TEST_F(LobbyBankTest, ABankPasswordChangeIsStoredOnlyWhenTheServerTookIt)
{
    service->ChangeBankPass("654321", "111111");
    CRecordWriter refused;
    refused.U32(1);
    Reply(23, 11, refused);
    // (a refusal of the old password typed: the form takes the user back to it)
    EXPECT_EQ(Events(),
              (Lines{"BANK_PASS_CHANGE|111111", "SHOW_ERROR_STR|10|修改密码失败，请确认旧密码是否正确！|password"}));
    EXPECT_STREQ(user.szBankPassword, "c33367701511b4f6020ec61ded352059");

    clock.Advance(1000);
    service->ChangeBankPass("654321", "111111");
    CRecordWriter taken;
    taken.U32(0);
    Reply(23, 11, taken);
    EXPECT_EQ(Events(), (Lines{"BANK_PASS_CHANGE|111111", "SHOW_ERROR_STR|10|修改密码成功！"}));
    EXPECT_STREQ(user.szBankPassword, "96e79218965eb72c92a549dd5a330112");

    // The kept password is gone after use: a reply the service did not ask for (the bank
    // dialog's own change) is the dialog's, and the real bank password stays the right one.
    Reply(23, 11, taken);
    EXPECT_TRUE(Events().empty());
    EXPECT_STREQ(user.szBankPassword, "96e79218965eb72c92a549dd5a330112");
}

// An answer that no change waits for (none was asked, or the one asked was answered
// already) keeps and tells nothing: each change is told and kept once.
TEST_F(LobbyBankTest, AnAnswerToNoWaitingChangeKeepsAndTellsNothing)
{
    CRecordWriter taken;
    taken.U32(0);
    struct Case {
        std::uint16_t main, sub;
    };
    for (const Case& c : {Case{23, 11}, Case{23, 13}, Case{25, 15}, Case{25, 17}}) {
        SCOPED_TRACE(std::to_string(c.main) + "/" + std::to_string(c.sub));
        EXPECT_TRUE(Reply(c.main, c.sub, taken));
        EXPECT_TRUE(Events().empty());
        EXPECT_STREQ(user.szBankPassword, "c33367701511b4f6020ec61ded352059");
        EXPECT_STREQ(user.szPassword, "e10adc3949ba59abbe56e057f20f883e");
        EXPECT_STREQ(user.szIdentity, "");
        EXPECT_STREQ(user.szProtectQuestion, "");
    }

    // One change and two answers: the first is told, the second not.
    ASSERT_TRUE(service->ChangeLogonPassword("123456", "111111"));
    Reply(25, 15, taken);
    Reply(25, 15, taken);
    EXPECT_EQ(Events(), (Lines{"SHOW_ERROR_STR|10|密码修改成功！"}));
    EXPECT_STREQ(user.szPassword, "96e79218965eb72c92a549dd5a330112");
    clock.Advance(1000);
    ASSERT_TRUE(service->ChangePasswordProtectInfo("111111", "问题", "答案"));
    Reply(25, 17, taken);
    Reply(25, 17, taken);
    EXPECT_EQ(Events(), (Lines{"SHOW_ERROR_STR|10|您的密码保护资料修改成功！"}));
    EXPECT_STREQ(user.szProtectQuestion, "问题");

    // The settlement's result is the service's notice, whoever asked for it (the settlement
    // dialogs do not tell it again); its amount is signed.
    Reply(25, 13, CRecordWriter().I32(-250).Zeros(12));
    EXPECT_EQ(Events(), (Lines{"SHOW_ERROR_STR|10|你本次结算获得了-250晶豆，重新登入游戏即可使用！"}));
}

// A password or profile change waits for its answer only once it was sent, and no longer
// than the user stays signed in and the connection it went on stays up: an answer after a
// failed send, a log-off or a lost connection keeps and tells nothing.
TEST_F(LobbyBankTest, AChangeWaitsForItsAnswerOnlyFromItsSendToTheEndOfItsLogOnOrConnection)
{
    struct Change {
        const char* name;
        std::function<bool(CLobbyService&)> ask;
        std::uint16_t main, sub;
    };
    const Change changes[] = {
        {"ChangeBankPass", [](CLobbyService& s) { return s.ChangeBankPass("654321", "111111"); }, 23, 11},
        {"SavePassAndID", [](CLobbyService& s) { return s.SavePassAndID("330106199001011234", "111111", "张三"); }, 23, 13},
        {"ChangeLogonPassword", [](CLobbyService& s) { return s.ChangeLogonPassword("123456", "111111"); }, 25, 15},
        {"ChangePasswordProtectInfo",
         [](CLobbyService& s) { return s.ChangePasswordProtectInfo("123456", "问题", "答案"); }, 25, 17},
    };
    const struct Ending {
        const char* name;
        std::function<void(LobbyBankTest&)> end;  // after the request went out
        bool sent;
    } endings[] = {
        {"the send failed", [](LobbyBankTest&) {}, false},
        {"logged off", [](LobbyBankTest& t) { t.service->ResetServiceState(); }, true},
        {"connection lost", [](LobbyBankTest& t) { t.service->OnLobbyConnectionLost(); }, true},
    };
    // The result word of each answer: 0, the server took the change.
    const std::vector<std::uint8_t> taken = testsupport::WireLayout(4).U32(0, 0).bytes;
    for (const Change& change : changes)
        for (const Ending& ending : endings) {
            SCOPED_TRACE(std::string(change.name) + ", " + ending.name);
            clock.Advance(2000);
            connection.answer = ending.sent;
            EXPECT_EQ(change.ask(*service), ending.sent);
            connection.answer = true;
            ending.end(*this);
            EXPECT_TRUE(Reply(change.main, change.sub, taken));
            EXPECT_TRUE(Events().empty());
            EXPECT_STREQ(user.szBankPassword, "c33367701511b4f6020ec61ded352059");
            EXPECT_STREQ(user.szPassword, "e10adc3949ba59abbe56e057f20f883e");
            EXPECT_STREQ(user.szIdentity, "");
            EXPECT_STREQ(user.szProtectQuestion, "");
        }
}

// The answer to a change comes on the lobby connection that took it: a 23/11 or 23/13 that
// a room passes on answers nothing, and the change still waits for its own.
TEST_F(LobbyBankTest, ABankPasswordAnswerFromARoomAnswersNoChange)
{
    testsupport::FakeClientSocket lobbySocket, roomSocket;
    service->SetClientSocket(&lobbySocket);
    std::vector<std::uint8_t> taken = testsupport::WireLayout(4).U32(0, 0).bytes;
    const struct {
        std::uint16_t sub;
        std::function<bool(CLobbyService&)> ask;
        Lines told;
    } cases[] = {
        {11, [](CLobbyService& s) { return s.ChangeBankPass("654321", "111111"); },
         {"BANK_PASS_CHANGE|111111", "SHOW_ERROR_STR|10|修改密码成功！"}},
        {13, [](CLobbyService& s) { return s.SavePassAndID("330106199001011234", "111111", "张三"); },
         {"BANK_PASS_CHANGE|111111", "SAVE_IDPASS_RESULT|0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sub);
        CopyWireText(user.szBankPassword, "c33367701511b4f6020ec61ded352059", 32);
        clock.Advance(2000);
        ASSERT_TRUE(c.ask(*service));
        EXPECT_TRUE(service->OnBankMessage(CMD_Command{23, c.sub}, taken.data(), 4, &roomSocket));
        EXPECT_TRUE(Events().empty());
        EXPECT_STREQ(user.szBankPassword, "c33367701511b4f6020ec61ded352059");
        EXPECT_TRUE(service->OnBankMessage(CMD_Command{23, c.sub}, taken.data(), 4, &lobbySocket));
        EXPECT_EQ(Events(), c.told);
        EXPECT_STREQ(user.szBankPassword, "96e79218965eb72c92a549dd5a330112");
    }
    service->SetClientSocket(nullptr);
}

TEST_F(LobbyBankTest, PasswordAndIdentitySaved)
{
    service->SavePassAndID("330106199001011234", "111111", "张三");
    CRecordWriter taken;
    taken.U32(0);
    Reply(23, 13, taken);
    EXPECT_EQ(Events(), (Lines{"BANK_PASS_CHANGE|111111", "SAVE_IDPASS_RESULT|0"}));
    EXPECT_STREQ(user.szBankPassword, "96e79218965eb72c92a549dd5a330112");
    EXPECT_STREQ(user.szIdentity, "330106199001011234");
}

TEST_F(LobbyBankTest, NicknameAnswersAreCachedForTheNextQuery)
{
    CRecordWriter answer;
    answer.U32(800002).Text("演示二号", 44);
    Reply(23, 30, answer);
    EXPECT_EQ(Events(), (Lines{"UPDATE_SEND_GOLD_NICK|800002|演示二号"}));
    service->UpdateSendGoldNickName(800002);
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(Events(), (Lines{"UPDATE_SEND_GOLD_NICK|800002|演示二号"}));
    EXPECT_EQ(service->GetChatUserName(800002), "演示二号");
}

TEST_F(LobbyBankTest, HistoryPagesAreKeptAndReplayed)
{
    ASSERT_TRUE(Reply(23, 19, HistoryPage(3, {History(11, 1234567, "甲", "乙"), History(12, 5, "丙", "丁")})));
    EXPECT_EQ(Events(), (Lines{"BANK_HISTORY_DEL_ALL|3", "BANK_HISTORY_ADD|11|800001|800002|甲|乙|1,234,567|4294967280|2024-03-01 00:00:00",
                               "BANK_HISTORY_ADD|12|800001|800002|丙|丁|5|4294967280|2024-03-01 00:00:00"}));
    EXPECT_EQ(service->GetPageState(1, 3), 2);

    // A page that has arrived is shown from memory.
    service->RequestRecord(1, 3);
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(Events().size(), 3u);

    // A page without records keeps no state: it is asked for again.
    Reply(23, 19, HistoryPage(4, {}));
    EXPECT_TRUE(Events().empty());
    EXPECT_EQ(service->GetPageState(1, 4), 0);
    service->RequestRecord(1, 4);
    EXPECT_EQ(Sent(), (Lines{"23/18 24"}));

    // Pages of 512 and above are stored and shown but keep no state; rebates of such pages
    // are not stored at all.
    clock.Advance(1000);
    Reply(23, 20, HistoryPage(600, {History(40, 9, "a", "b")}));
    EXPECT_EQ(Events().size(), 2u);
    EXPECT_EQ(service->GetHistory(2).count(40), 1u);
    service->RequestRecord(2, 600);
    EXPECT_EQ(Sent().size(), 1u);
    RebateWire rebate;
    rebate.dwRecordID = 70;
    CRecordWriter rebates;
    rebates.U16(600);
    WriteRecord(rebates, rebate);
    Reply(23, 21, rebates);
    EXPECT_EQ(Events(), (Lines{"REBATE_DEL_ALL|600"}));
    EXPECT_TRUE(service->GetRebates().empty());

    CRecordWriter rebatePage;
    rebatePage.U16(1);
    rebate.strFirst = "返利";
    WriteRecord(rebatePage, rebate);
    Reply(23, 21, rebatePage);
    EXPECT_EQ(Events(), (Lines{"REBATE_DEL_ALL|1", "REBATE_ADD_ITEM|70|0|0|返利||0|1970-01-01 00:00:00"}));
    EXPECT_EQ(service->GetPageState(3, 1), 1);
}

// The pages kept are the signed-in user's: after a log-off the next user's page is asked of
// the server, never shown from the last user's records (also when the lobby has not logged
// the next user on yet).
TEST_F(LobbyBankTest, RecordsKeptGoWithTheSignIn)
{
    ASSERT_TRUE(Reply(23, 19, HistoryPage(3, {History(11, 1234567, "甲", "乙")})));
    RebateWire rebate;
    rebate.dwRecordID = 70;
    CRecordWriter rebates;
    rebates.U16(1);
    WriteRecord(rebates, rebate);
    ASSERT_TRUE(Reply(23, 21, rebates));
    Events();

    service->ResetServiceState();
    clock.Advance(1000);
    service->RequestRecord(1, 3);
    EXPECT_TRUE(Events().empty()) << "the last user's records shown";
    EXPECT_EQ(Sent(), (Lines{"23/18 24"}));
    EXPECT_TRUE(service->GetHistory(1).empty());
    EXPECT_TRUE(service->GetRebates().empty());
    EXPECT_EQ(service->GetPageState(3, 1), 0);
}

TEST_F(LobbyBankTest, ARecordCutShortEndsThePageButKeepsTheRecordsBeforeIt)
{
    CRecordWriter page = HistoryPage(2, {History(21, 1, "甲", "乙")});
    CRecordWriter cut;
    WriteRecord(cut, History(22, 2, "丙丙丙", "丁"));
    std::vector<std::uint8_t> bytes = page.Data();
    bytes.insert(bytes.end(), cut.Data().begin(), cut.Data().end() - 2);  // the texts pass the end
    EXPECT_TRUE(Reply(23, 19, bytes));
    EXPECT_EQ(service->GetHistory(1).size(), 1u);
    EXPECT_EQ(service->GetPageState(1, 2), 1);

    // A head that passes the end, too.
    bytes = page.Data();
    bytes.insert(bytes.end(), 20, 0);
    EXPECT_TRUE(Reply(23, 19, bytes));
    EXPECT_EQ(service->GetHistory(1).size(), 1u);
}

TEST_F(LobbyBankTest, TransfersAreStoredAsPageOneAndReplaceRecordsOfTheirId)
{
    ASSERT_TRUE(Reply(23, 31, Transfer(90, 1500, 800001, 800002)));
    EXPECT_EQ(Events(), (Lines{"ADD_SEND_RECORD|90",
                               "SEND_GOLD_SUCCESS|800001|演示一号|800002|演示二号|1500|2024-03-01 00:00:00|7|90"}))
        << "the user's own nickname, whatever the record says";
    BankHistoryRecord record;
    ASSERT_TRUE(service->GetSendRecord(90, record));
    EXPECT_EQ(record.dwPage, 1u);
    EXPECT_EQ(record.dwFirstFlag, 1u);
    EXPECT_EQ(record.dwSecondFlag, 0u);

    // A page that holds the same record id replaces the transfer.
    Reply(23, 19, HistoryPage(1, {History(90, 777, "新", "记录")}));
    ASSERT_EQ(service->GetHistory(1).size(), 1u);
    ASSERT_TRUE(service->GetSendRecord(90, record));
    EXPECT_EQ(record.lAmount, 777);
    Events();

    // A received transfer is among page 1 of kind 2 when that page is shown from memory.
    ASSERT_TRUE(Reply(23, 32, Transfer(91, 2500000, 800003, 800001)));
    EXPECT_EQ(Events(), (Lines{"RECV_SEND_GOLD|800003|2,500,000|2024-03-01 00:00:00"}));
    Reply(23, 20, HistoryPage(1, {History(92, 3, "x", "y")}));
    Events();
    service->RequestRecord(2, 1);
    const Lines replay = Events();
    ASSERT_EQ(replay.size(), 3u);
    EXPECT_EQ(replay[1].substr(0, 20), "BANK_HISTORY_ADD|91|");
    EXPECT_FALSE(service->GetSendRecord(93, record));
}

TEST_F(LobbyBankTest, RecordDatesAreCheckedNotClamped)
{
    struct Case {
        const char* start;
        const char* end;
        bool sent;
    };
    const Case cases[] = {
        {"2015-1-1", "2015-1-2", true},
        {"2030-06-01", "2031-01-01", true},  // the present and the future are fine
        {"1999-12-31", "2000-01-01", true},
        {"2015/01/01", "2015-01-02", false},
        {"1999-13-40", "2015-01-02", false},
        {"2023-02-29", "2023-03-01", false},
        {"2024-02-29", "2024-03-01", true},
        {"", "2024-03-01", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        clock.Advance(1000);
        service->RefeshBankRecord(1, c.start, c.end);
        const Lines events = Events();
        if (c.sent) {
            EXPECT_EQ(Sent().size(), 1u);
        } else {
            EXPECT_TRUE(Sent().empty());
            const std::string message = "SHOW_ERROR_STR|10|开始日期格式错误，请输入类似“2015-01-01”的时间！";
            EXPECT_EQ(events, (Lines{message, message}));
        }
    }
    clock.Advance(1000);
    service->RefeshBankRecord(1, std::string(300, '1').c_str(), "2024-03-01");
    EXPECT_TRUE(Sent().empty()) << "a text above 255 bytes is no date";
}

TEST_F(LobbyBankTest, AmountRules)
{
    GetFrameSettings().m_nFloatDividend = 100;
    struct Case {
        const char* name;
        std::function<void()> act;
        const char* told;  // null: sent
        std::int64_t amountSent;
    };
    const Case cases[] = {
        {"store: scaled by the currency ratio", [&] { service->StoreGold(5); }, nullptr, 500},
        {"store: above the account gold sends the account gold", [&] { service->StoreGold(5000); }, nullptr, 100000},
        {"store: 0 stores everything", [&] { service->StoreGold(0); }, nullptr, 100000},
        {"store: below 0", [&] { service->StoreGold(-5); }, "存入数量错误，请重新输入存入数量！", 0},
        {"store: overflowing the ratio", [&] { service->StoreGold(INT64_MAX / 50); }, "存入数量错误，请重新输入存入数量！", 0},
        {"send: below 0", [&] { service->SendGold(800002, -1, "654321"); }, "赠送数量错误，请重新输入赠送数量！", 0},
        {"send: above the bank", [&] { service->SendGold(800002, 201, "654321"); },
         "当前银行晶豆小于本次赠送数量，请重新输入赠送数量！", 0},
        // (a refusal of the password typed: its form takes the user back to it)
        {"send: empty password", [&] { service->SendGold(800002, 1, ""); }, "银行密码不能为空，请重新输入。|password", 0},
        {"send: 0 sends the whole bank", [&] { service->SendGold(800002, 0, "654321"); }, nullptr, 20000},
        {"withdraw: below 0", [&] { service->WithDrawGold(-100, "654321"); }, "取款数量错误，请重新输入取款数量！", 0},
        {"withdraw: above the bank", [&] { service->WithDrawGold(201, "654321"); },
         "当前银行存款小于本次取款数量，请重新输入取款数量！", 0},
        {"withdraw", [&] { service->WithDrawGold(200, "654321"); }, nullptr, 20000},
        {"cash-out: below 0", [&] { service->BankTixian(-9, "1", "2", "3", "p"); }, "提现数量错误，请重新输入提现数量！", 0},
        {"cash-out: above the gold", [&] { service->BankTixian(100001, "1", "2", "3", "p"); },
         "你的金币小于本次提现数量，请重新输入提现数量！", 0},
        {"cash-out: no bank", [&] { service->BankTixian(1, "1", "", "3", "p"); }, "请输入您的开户银行！", 0},
        {"cash-out: not scaled", [&] { service->BankTixian(7, "1", "2", "3", "p"); }, nullptr, 7},
        {"exchange: none", [&] { service->ExchangeYuanBao(0); }, "请输入您要兑换的元宝数量！", 0},
        {"exchange: more than held", [&] { service->ExchangeYuanBao(51); }, "您身的元宝不足，请输入您要兑换的元宝数量！", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clock.Advance(1000);
        c.act();
        const Lines events = Events();
        if (c.told != nullptr) {
            EXPECT_TRUE(connection.sent.empty());
            EXPECT_EQ(events, (Lines{std::string("SHOW_ERROR_STR|10|") + c.told}));
        } else {
            ASSERT_EQ(connection.sent.size(), 1u);
            CRecordReader in(connection.sent[0].data.data(), connection.sent[0].data.size());
            EXPECT_EQ(in.I64(), c.amountSent);
        }
        connection.sent.clear();
    }
    EXPECT_EQ(service->SendGold(800002, 1, ""), 1);
    clock.Advance(1000);
    EXPECT_EQ(service->SendGold(800002, 201, "x"), 2);
    clock.Advance(1000);
    EXPECT_EQ(service->SendGold(800002, 200, "x"), 0);
    EXPECT_EQ(service->SendGold(800002, 200, "x"), -1) << "within the interval";
    user.lBankGold = 0;
    clock.Advance(1000);
    EXPECT_EQ(service->SendGold(800002, 200, "x"), -1);
}

// A guest has no bank: none of the bank's requests goes out for a guest, whatever it holds,
// and the guest is told so each time; the same requests of an account go out.
TEST_F(LobbyBankTest, AGuestsBankRequestsSendNothing)
{
    const struct {
        const char* name;
        std::function<bool()> ask;
        const char* sent;  // "main/sub size" of the account's request
    } cases[] = {
        {"deposit", [&] { return service->StoreGold(100); }, "23/1 16"},
        {"withdrawal", [&] { return service->WithDrawGold(100, "654321"); }, "23/2 56"},
        {"transfer", [&] { return service->SendGold(800002, 100, "654321") == 0; }, "23/3 64"},
        {"game card", [&] { return service->UseGameCard("1234", "5678"); }, "23/12 112"},
        {"cash-out", [&] { return service->BankTixian(100, "1", "2", "3", "654321"); }, "23/15 144"},
        {"bank password", [&] { return service->ChangeBankPass("654321", "111111"); }, "23/4 88"},
        {"ingots", [&] { return service->ExchangeYuanBao(1); }, "23/7 52"},
        {"identity and bank password", [&] { return service->SavePassAndID("330106199001011234", "111111", "张三"); },
         "23/9 170"},
    };
    for (const bool guest : {true, false}) {
        user.wStatus = guest ? SelfUserRecord::kStatusGuest : 0;
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (guest ? " of a guest" : " of an account"));
            clock.Advance(3000);
            EXPECT_EQ(c.ask(), !guest);
            if (guest) {
                EXPECT_TRUE(Sent().empty());
                EXPECT_EQ(Events(), (Lines{"SHOW_ERROR_STR|10|该账号属于游客账号，银行功能不能使用!"}));
            } else {
                EXPECT_EQ(Sent(), (Lines{c.sent}));
                Events();
            }
        }
    }
    EXPECT_EQ(accountChanges.Count(), 2u) << "only the account's password changes wait";
}

TEST_F(LobbyBankTest, BankRequestsGoThroughTheRoomInPlayFirst)
{
    tagGameServer server;
    server.wKindID = 3;
    server.wServerID = 4;
    CStandInRoom* room = rooms.OpenRoom(server, tagGameKind{});
    room->m_wRoomTypeFlags = ROOM_TYPE_CURRENCY;
    service->StoreGold(10);
    clock.Advance(1000);
    service->UpdateSendGoldNickName(800009);
    clock.Advance(1000);
    service->ChangeBankPass("a", "b");  // not a room-first request
    EXPECT_EQ(room->Requests(), (Lines{"SendRoomData 23 1 16", "SendRoomData 23 8 4"}));
    EXPECT_EQ(Sent(), (Lines{"23/4 88"}));

    room->m_wRoomTypeFlags = 0;  // no longer in play
    clock.Advance(1000);
    service->StoreGold(10);
    EXPECT_EQ(Sent(), (Lines{"23/1 16"}));
}

}  // namespace
