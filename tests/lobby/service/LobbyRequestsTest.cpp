// Every request of the lobby service, byte for byte, for given inputs: one table.
#include "tests/lobby/LobbyServiceFixture.h"

#include "foundation/ClientVersion.h"
#include "lobby/GmCommand.h"
#include "platform/brannic/LittleEndian.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes the value as eight little-endian bytes, then cuts the result to width, keeping the low
// bytes: Le(0x1234, 2) gives 34 12.
Bytes Le(std::uint64_t value, int width)
{
    Bytes out;
    LittleEndian::AppendU64(out, value);
    out.resize(static_cast<std::size_t>(width));
    return out;
}
Bytes U8(std::uint8_t v) { return Le(v, 1); }
Bytes U16(std::uint16_t v) { return Le(v, 2); }
Bytes U32(std::uint32_t v) { return Le(v, 4); }
Bytes I32(std::int32_t v) { return Le(static_cast<std::uint32_t>(v), 4); }
Bytes I64(std::int64_t v) { return Le(static_cast<std::uint64_t>(v), 8); }
Bytes Zeros(std::size_t n) { return Bytes(n, 0); }
// A text field: the text's bytes, then zeros to the width.
Bytes Field(const std::string& text, std::size_t width)
{
    Bytes out(text.begin(), text.end());
    // resize both pads and cuts: a 12-character text in a 33-byte field becomes 12 bytes followed
    // by 21 zeros, and a text longer than the width is cut to the width.
    out.resize(width, 0);
    return out;
}
// a is taken by value, so each + in the expected bodies builds a new vector and leaves its
// operands as they were.
Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Ids that appear in the expected bytes below; they have to match what the fixture gives its
// signed-in user.
constexpr std::uint32_t kUser = 10001;
constexpr std::uint32_t kGame = 800001;
const std::string kLogonDigest = "e10adc3949ba59abbe56e057f20f883e";  // 123456
const std::string kBankDigest = "c33367701511b4f6020ec61ded352059";   // 654321
const std::string k111111 = "96e79218965eb72c92a549dd5a330112";
const std::string kCardDigest = "755352108970584885d061fde13bb8a9";  // card-pw
// The machine id that logon, binding and card requests write into 33-byte fields.
const std::string kMachine = "0a1b2c3d4e5f";

class LobbyRequestsTest : public LobbyServiceFixture {
protected:
    void SetUp() override
    {
        // TZ is set before the fixture builds the service, so any local-time conversion of the
        // date strings in the bank record requests gives the same seconds on every machine.
        setenv("TZ", "UTC", 1);
        tzset();
        LobbyServiceFixture::SetUp();
        // The command list is filled so that the game master chat case can turn its text into a
        // command. TearDown empties the singleton again so no other test sees it.
        CGmCommandList::GetInstance().Initialize();
    }
    void TearDown() override
    {
        CGmCommandList::GetInstance().RemoveAll();
        LobbyServiceFixture::TearDown();
    }
};

// act drives one request. expected lists every message that request must send, in order, with its
// main command, sub command and body.
struct RequestCase {
    const char* name;
    std::function<void(CLobbyService&, LobbyServiceFixture&)> act;
    std::vector<SentMessage> expected;
};

TEST_F(LobbyRequestsTest, EveryRequestIsSentByteForByte)
{
    ProfileRecord profile;
    // CopyWireText fills the record's fixed-size buffers; SaveMyBasicInfo only sends the texts it
    // finds changed. In the expected body, the first U16 of each pair equals the width of the text
    // field that follows it.
    CopyWireText(profile.szNickName, "新昵称", 32);
    CopyWireText(profile.szText18, "我的地址", 128);
    profile.cbFlag = 7;

    // In these cases, a receiver of 0 puts the buyer's own game id in both slots, so kGame appears
    // twice. UseBagItem writes 1 for item 10001 and 0 for 40001. BindUserAccount(3, true) writes
    // 0x13 and BindUserAccount(0, false) writes 0x20. The two bank record dates are 604799 seconds
    // apart, so the span runs from the first second of the first day to the last second of the
    // last day.
    const RequestCase cases[] = {
        {"RequestTradeItems", [](CLobbyService& s, auto&) { s.RequestTradeItems(); }, {{30, 638, {}}}},
        {"RequestHightQualityItems", [](CLobbyService& s, auto&) { s.RequestHightQualityItems(); }, {{30, 710, {}}}},
        {"RequestBagItems", [](CLobbyService& s, auto&) { s.RequestBagItems(); },
         {{22, 622, U32(kGame)}, {22, 610, U32(kGame)}}},
        {"RequestLogonAward", [](CLobbyService& s, auto&) { s.RequestLogonAward(); }, {{24, 8, {}}}},
        {"BuyShopItem for oneself", [](CLobbyService& s, auto&) { s.BuyShopItem(20001, 3, 0); },
         {{22, 612, U32(kGame) + U32(kGame) + U32(20001) + U32(3)}}},
        {"BuyShopItem as a gift", [](CLobbyService& s, auto&) { s.BuyShopItem(60001, 1, 800002); },
         {{22, 612, U32(kGame) + U32(800002) + U32(60001) + U32(1)}}},
        {"UseBagItem of a box", [](CLobbyService& s, auto&) { s.UseBagItem(10001); },
         {{22, 623, U32(kGame) + U32(10001) + U16(1) + Zeros(2)}}},
        {"UseBagItem of a card", [](CLobbyService& s, auto&) { s.UseBagItem(40001); },
         {{22, 623, U32(kGame) + U32(40001) + U16(0) + Zeros(2)}}},
        {"BuyTradeItem", [](CLobbyService& s, auto&) { s.BuyTradeItem(77); }, {{30, 644, U32(kGame) + U32(77)}}},
        {"CancleTradeItem", [](CLobbyService& s, auto&) { s.CancleTradeItem(77); },
         {{30, 642, U32(kGame) + U32(77)}}},
        {"SellItem",
         [](CLobbyService& s, auto&) {
             // The bag must hold the item before it can be sold: 3 are stocked, 2 are sold, and
             // the body carries the arguments in call order.
             s.SetBagItem(70001, 3);
             s.SellItem(70001, 2, 5, 6, 7);
         },
         {{30, 640, U32(kGame) + U32(70001) + U32(2) + U32(5) + U32(6) + U32(7)}}},
        {"RequestLevelBoard", [](CLobbyService& s, auto&) { s.RequestLevelBoard(); }, {{30, 650, {}}}},
        {"RequestGoldBoard", [](CLobbyService& s, auto&) { s.RequestGoldBoard(); }, {{30, 653, {}}}},
        {"RequestYuanBaoBoard", [](CLobbyService& s, auto&) { s.RequestYuanBaoBoard(); }, {{30, 656, {}}}},
        {"StartRotatePlate",
         [](CLobbyService& s, auto&) {
             // The plate only starts with one of item 12005 in the bag; the request then carries
             // 1.
             s.SetBagItem(12005, 1);
             s.StartRotatePlate();
         },
         {{31, 10, U32(1)}}},
        {"StopRotatePlate",
         [](CLobbyService& s, LobbyServiceFixture& f) {
             // A 12-byte 31/21 reply, the size the size tables take, reports the wheel as started.
             // Its second field, 0x1234, is the value StopRotatePlate sends back.
             CRecordWriter started;
             started.U32(1).U32(0x1234).U32(0);
             f.Reply(31, 21, started);
             s.StopRotatePlate();
         },
         {{31, 11, U32(0x1234)}}},
        {"BindUserAccount", [](CLobbyService& s, auto&) { s.BindUserAccount(3, true); },
         {{25, 4, U32(kUser) + U32(0x13) + Field(kMachine, 33) + Zeros(3)}}},
        {"BindUserAccount to unbind", [](CLobbyService& s, auto&) { s.BindUserAccount(0, false); },
         {{25, 4, U32(kUser) + U32(0x20) + Field(kMachine, 33) + Zeros(3)}}},
        {"SendUserLogon", [](CLobbyService& s, auto&) { s.SendUserLogon(); },
         {{27, 2,
           U32(GetClientVersionWord()) + U32(0) + U32(kUser) + U32(0) + Field(kLogonDigest, 42) + Zeros(2) +
               U16(33) + U16(1000) + Field(kMachine, 33)}}},
        {"SendGetGold", [](CLobbyService& s, auto&) { s.SendGetGold(); }, {{24, 3, {}}}},
        {"FreshGold", [](CLobbyService& s, auto&) { s.FreshGold(); }, {{23, 5, {}}}},
        {"LogonGetGold", [](CLobbyService& s, auto&) { s.LogonGetGold(1); }, {{24, 6, U8(1)}}},
        {"StoreGold", [](CLobbyService& s, auto&) { s.StoreGold(500); },
         {{23, 1, I64(500) + U32(kGame) + U32(0)}}},
        {"UpdateSendGoldNickName", [](CLobbyService& s, auto&) { s.UpdateSendGoldNickName(800002); },
         {{23, 8, U32(800002)}}},
        {"SendGold", [](CLobbyService& s, auto&) { s.SendGold(800002, 700, "654321"); },
         {{23, 3, I64(700) + U32(kGame) + U32(800002) + Field(kBankDigest, 42) + Zeros(6)}}},
        {"UseGameCard", [](CLobbyService& s, auto&) { s.UseGameCard("CARD-001", "card-pw"); },
         {{23, 12,
           U32(kUser) + Field("CARD-001", 32) + Field(kCardDigest, 42) + Field(kMachine, 33) + Zeros(1)}}},
        {"WithDrawGold", [](CLobbyService& s, auto&) { s.WithDrawGold(800, "654321"); },
         {{23, 2, I64(800) + U32(kGame) + Field(kBankDigest, 42) + Zeros(2)}}},
        {"BankTixian",
         [](CLobbyService& s, auto&) { s.BankTixian(900, "6222000011112222", "工商银行", "杭州西湖支行", "654321"); },
         {{23, 15,
           I64(900) + U32(kUser) + Field("杭州西湖支行", 32) + Field("工商银行", 32) + Field("6222000011112222", 32) +
               Bytes(kBankDigest.begin(), kBankDigest.end()) + Zeros(4)}}},
        {"ChangeBankPass", [](CLobbyService& s, auto&) { s.ChangeBankPass("654321", "111111"); },
         {{23, 4, U32(kGame) + Field(kBankDigest, 42) + Field(k111111, 42)}}},
        {"SavePassAndID", [](CLobbyService& s, auto&) { s.SavePassAndID("330106199001011234", "111111", "张三"); },
         {{23, 9,
           Field("330106199001011234", 22) + Field(kBankDigest, 42) + Field(k111111, 42) + Field("张三", 32) +
               Zeros(32)}}},
        {"ChangeLogonPassword", [](CLobbyService& s, auto&) { s.ChangeLogonPassword("123456", "111111"); },
         {{25, 14, U32(kUser) + Field(kLogonDigest, 42) + Field(k111111, 42)}}},
        {"ExchangeYuanBao", [](CLobbyService& s, auto&) { s.ExchangeYuanBao(5); },
         {{23, 7, U32(kUser) + U32(5) + Field(kLogonDigest, 42) + Zeros(2)}}},
        {"ChangePasswordProtectInfo",
         [](CLobbyService& s, auto&) { s.ChangePasswordProtectInfo("123456", "我的小学", "春晓小学"); },
         {{25, 16, U32(kUser) + Field(kLogonDigest, 42) + Field("我的小学", 42) + Field("春晓小学", 42) + Zeros(2)}}},
        {"SaveAgent", [](CLobbyService& s, auto&) { s.SaveAgent("代理商甲"); }, {{25, 22, Field("代理商甲", 9)}}},
        {"SaveMyBasicInfo sends the changed texts", [&](CLobbyService& s, auto&) { s.SaveMyBasicInfo(profile); },
         {{25, 6,
           U32(kUser) + U8(1) + Zeros(3) + U16(7) + U16(13) + Field("新昵称", 7) + U16(9) + U16(18) +
               Field("我的地址", 9)}}},
        {"SaveUserFaceID", [](CLobbyService& s, auto&) { s.SaveUserFaceID(7); },
         {{25, 25, U32(kUser) + U16(7) + Zeros(2)}}},
        {"SaveUnderWrite", [](CLobbyService& s, auto&) { s.SaveUnderWrite("快乐每一天"); },
         {{25, 27, U32(kUser) + Field("快乐每一天", 11)}}},
        {"RequestUserServiceData", [](CLobbyService& s, auto&) { s.RequestUserServiceData(); },
         {{25, 1, U32(kGame) + U8(0) + Zeros(3)}}},
        {"RefeshBankRecord asks for page 1",
         [](CLobbyService& s, auto&) { s.RefeshBankRecord(1, "2024-03-01", "2024-03-07"); },
         {{23, 18, I64(1709251200) + I64(1709855999) + U8(1) + U8(1) + Zeros(6)}}},
        {"RequestRecord on the kind's dates",
         [](CLobbyService& s, auto&) {
             // RefeshBankRecord stores the dates for kind 3, and RequestRecord(3, 2) reuses them.
             // The two bodies therefore differ only in the page byte, first 1 and then 2, followed
             // by the kind byte 3.
             s.RefeshBankRecord(3, "2024-03-01", "2024-03-07");
             s.RequestRecord(3, 2);
         },
         {{23, 18, I64(1709251200) + I64(1709855999) + U8(1) + U8(3) + Zeros(6)},
          {23, 18, I64(1709251200) + I64(1709855999) + U8(2) + U8(3) + Zeros(6)}}},
        {"SendChatMessage with a horn",
         [](CLobbyService& s, auto&) {
             // With a horn in the bag the chat goes out as 22/631 and carries the horn's id,
             // 20001. The name field is filled from the fixture's user.
             s.SetBagItem(20001, 2);
             s.SendChatMessage("大家好");
         },
         {{22, 631,
           U32(kGame) + U32(20001) + U32(0) + U16(9) + U16(7) + Field("演示一号", 9) + Field("大家好", 7)}}},
        {"SendChatMessage of a game master",
         [](CLobbyService&, LobbyServiceFixture& f) {
             // With the master bit set, a text that starts with "@" goes out as a command on
             // 30/700 instead of as chat. The bit is cleared afterwards so the user's status is
             // left as it was.
             f.user.wStatus |= SelfUserRecord::kStatusMaster;
             f.service->SendChatMessage("@kickuser 9");
             f.user.wStatus = 0;
         },
         {{30, 700, U16(GM_KICKUSER) + U16(0) + I32(9) + I32(0)}}},
    };

    for (const RequestCase& c : cases) {
        SCOPED_TRACE(c.name);
        clock.Advance(400000);  // past every interval, the boards' too
        connection.sent.clear();
        c.act(*service, *this);
        // ASSERT, not EXPECT, so that the index loop below never reads past either list.
        ASSERT_EQ(connection.sent.size(), c.expected.size());
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(connection.sent[i].main, c.expected[i].main);
            EXPECT_EQ(connection.sent[i].sub, c.expected[i].sub);
            EXPECT_EQ(connection.sent[i].data, c.expected[i].data);
        }
    }
}

}  // namespace
