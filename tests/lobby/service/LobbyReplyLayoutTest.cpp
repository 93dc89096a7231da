// Every reply record the lobby service reads, pinned to its layout: each test places the
// values at the offsets the record's layout gives (tests/support/WireLayout.h), never with
// the record code that the simulated server shares, and checks what the service makes of
// them. Each field holds a value of its own, so a field read from the wrong place shows.
#include "tests/lobby/LobbyServiceFixture.h"
#include "tests/support/WireLayout.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

using Lines = std::vector<std::string>;
using testsupport::WireLayout;

constexpr std::int64_t kMarch1 = 1709251200;        // 2024-03-01 00:00:00 UTC
constexpr std::int64_t kMarch1Noon = 1709294405;    // 2024-03-01 12:00:05 UTC
constexpr std::uint32_t kOtherUser = 10077;
constexpr std::uint32_t kOtherGame = 800002;

class LobbyReplyLayoutTest : public LobbyServiceFixture {
public:
    void SetUp() override
    {
        setenv("TZ", "UTC", 1);
        tzset();
        LobbyServiceFixture::SetUp();
        Record({"ADD_BAG_ITEM", "UPDATE_BAG_ITEM", "RECV_SEND_ITEM", "ADD_TRADE_ITEM", "DEL_TRADE_ITEM", "MESSAGE_BOX",
                "RECV_TRADE_ITEM", "TEASURE_BOX_DROP_ITEM", "ADD_HIGH_QUALITY_ITEM", "SHOW_ERROR_STR",
                "SHOW_ERROR_ID_MESSAGE", "BANK_HISTORY_DEL_ALL", "BANK_HISTORY_ADD", "REBATE_DEL_ALL",
                "REBATE_ADD_ITEM", "ADD_SEND_RECORD", "SEND_GOLD_SUCCESS", "RECV_SEND_GOLD", "UPDATE_SEND_GOLD_NICK",
                "ON_ZHUAN_PAN_START", "ADD_ZHUAN_PAN_ITEM_RECORD", "ADD_ZHUAN_PAN_RECORD", "RANK_BOARD_CLEAR",
                "LEVEL_RANK_BOARD_ADD_ITEM", "GOLD_RANK_BOARD_ADD_ITEM", "YUANBAO_RANK_ADD_ITEM", "TOP_WIN_SCORE",
                "CHAT_RECV_MSG", "BINDMAC_STATE_CHANGE", "USER_SIGNIN_GET_AWARD"});
    }
};

// Main 22: the bag, auras, purchases, use, gifts, drops and big wins.
TEST_F(LobbyReplyLayoutTest, ItemReplies)
{
    // 22/622: +0 item id, +4 count, 8 bytes each.
    WireLayout bag(16);
    bag.U32(0, 70001).U32(4, 3).U32(8, 12005).U32(12, 2);
    ASSERT_TRUE(Reply(22, 622, bag.bytes));
    EXPECT_EQ(Events(), (Lines{"ADD_BAG_ITEM|70001|Gem01|紫水晶|4|3", "ADD_BAG_ITEM|12005|Ticket01|转盘券|1|2"}));

    // 22/610: +16 aura id, +20 count, 24 bytes each.
    WireLayout aura(24);
    aura.U32(0, 0x11111111).U32(8, 0x22222222).U32(16, 2).U32(20, 6);
    ASSERT_TRUE(Reply(22, 610, aura.bytes));
    EXPECT_EQ(Events(), (Lines{"ADD_BAG_ITEM|60002|Ring01|钻石戒指|4|6"}));

    // 22/619: +0 buyer's game id, +4 receiver's, +8 item id, +12 count.
    WireLayout bought(16);
    bought.U32(0, kGameId).U32(4, kOtherGame).U32(8, 60001).U32(12, 9);
    ASSERT_TRUE(Reply(22, 619, bought.bytes));
    EXPECT_EQ(Events(), (Lines{"SHOW_ERROR_STR|10|对方已经收到您赠送的[玫瑰花]！"}));

    // 22/630: +4 item id, +8 what is left of it.
    WireLayout used(16);
    used.U32(0, kUserId).U32(4, 12005).U32(8, 1).U32(12, 0x0404);
    ASSERT_TRUE(Reply(22, 630, used.bytes));
    EXPECT_EQ(Events(), (Lines{"UPDATE_BAG_ITEM|12005|Ticket01|转盘券|1|1"}));

    // 22/636: +4 receiver's game id, +8 item id, +12 count, +16 the sender's text.
    WireLayout gift(48);
    gift.U32(0, kOtherGame).U32(4, kGameId).U32(8, 60001).U32(12, 2).Text(16, "送你的花");
    ASSERT_TRUE(Reply(22, 636, gift.bytes));
    EXPECT_EQ(Events(), (Lines{"ADD_BAG_ITEM|60001|Rose01|玫瑰花|1|2", "RECV_SEND_ITEM|1|玫瑰花|60001|送你的花|2"}));

    // 22/646: +0 error, +4 winner's user id, +8 item id, +12 value, +16 box item id,
    // +20 u16 kind id, +22 u16 server id, +24 the winner's text.
    WireLayout drop(56);
    drop.U32(4, kOtherUser).U32(8, 70001).U32(12, 5).U32(16, 10001).U16(20, 0).U16(22, 0).Text(24, "别人");
    ASSERT_TRUE(Reply(22, 646, drop.bytes));
    EXPECT_EQ(Events(), (Lines{"TEASURE_BOX_DROP_ITEM|4|紫水晶|70001|别人|1|5|false"}));

    // 22/711: +0 time, +8 user id, +12 item id, +16 count, +20 gold, +24 ingots, +28 name.
    WireLayout wins(120);
    wins.I64(0, kMarch1Noon).U32(8, kOtherUser).U32(12, 70002).I32(16, 1).U32(20, 11).U32(24, 22).Text(28, "甲");
    wins.I64(60, kMarch1).U32(68, kOtherUser).U32(72, 0).I32(76, 0).U32(80, 0).U32(84, 33).Text(88, "乙");
    ASSERT_TRUE(Reply(22, 711, wins.bytes));
    EXPECT_EQ(Events(), (Lines{"ADD_HIGH_QUALITY_ITEM|甲|红宝石|2024-03-01 12:00",
                               "ADD_HIGH_QUALITY_ITEM|乙|33元宝|2024-03-01 00:00"}));
    ASSERT_EQ(service->GetBigWins().size(), 2u);
    EXPECT_EQ(service->GetBigWins().back().dwGold, 11u);
}

// Main 22: the trade market's offers, sales and withdrawals.
TEST_F(LobbyReplyLayoutTest, TradeReplies)
{
    const std::int64_t later = static_cast<std::int64_t>(std::time(nullptr)) + 86400;
    // 22/639: 64-byte offers: +0 end time, +8 trade id, +12 seller's game id, +16 item id,
    // +20, +24 (the sort value), +28 values for the scripts, +32 the seller's text.
    WireLayout offers(128);
    offers.I64(0, later).U32(8, 7).U32(12, kOtherGame).U32(16, 70002).U32(20, 0x1111).U32(24, 0x2222).U32(28, 0x3333)
        .Text(32, "便宜卖");
    offers.I64(64, later).U32(72, 8).U32(76, kGameId).U32(80, 70001).Text(96, "我的");
    ASSERT_TRUE(Reply(22, 639, offers.bytes));
    EXPECT_EQ(Events(), (Lines{"ADD_TRADE_ITEM|7|false", "ADD_TRADE_ITEM|8|true"}));
    const TradeItemRecord* offer = service->GetTradeItemInfo(7);
    ASSERT_NE(offer, nullptr);
    EXPECT_EQ(offer->tEndTime, later);
    EXPECT_EQ(offer->dwSellerGameID, kOtherGame);
    EXPECT_EQ(offer->dwItemID, 70002u);
    EXPECT_EQ(offer->dwValue6, 0x1111u);
    EXPECT_EQ(offer->dwSortValue, 0x2222u);
    EXPECT_EQ(offer->dwValue8, 0x3333u);
    EXPECT_STREQ(offer->szText, "便宜卖");

    // 22/645: +0 time of the sale, +8 error id, +12 trade id, +16 buyer's game id.
    WireLayout sold(20);
    sold.I64(0, kMarch1Noon).U32(8, 0).U32(12, 7).U32(16, kGameId);
    ASSERT_TRUE(Reply(22, 645, sold.bytes));
    EXPECT_EQ(Events(), (Lines{"RECV_TRADE_ITEM|7|2024-03-01 12:00:05", "DEL_TRADE_ITEM|7|false"}));

    // 22/643: +0 result, +4 trade id.
    WireLayout withdrawn(8);
    withdrawn.U32(0, 0).U32(4, 8);
    ASSERT_TRUE(Reply(22, 643, withdrawn.bytes));
    const Lines events = Events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), "DEL_TRADE_ITEM|8|true");
    EXPECT_TRUE(service->GetTradeItems().empty());
}

// Main 23: bank history and rebate pages, transfers and nickname answers.
TEST_F(LobbyReplyLayoutTest, BankReplies)
{
    const std::string from = "甲方", to = "乙";
    // 23/19: +0 u16 page, then records of 48 bytes and their texts: +0 amount, +8 second
    // figure, +16 time, +24 record id, +28 sender, +32 receiver, +36 third value, +40 flags,
    // +41 and +42 the texts' lengths, +48 the texts back to back.
    WireLayout head(2);
    head.U16(0, 4);
    WireLayout record(48 + from.size() + to.size());
    record.I64(0, 1234567).I64(8, 99).I64(16, kMarch1Noon).U32(24, 31).U32(28, 800005).U32(32, 800006)
        .U32(36, 0xFFFFFFF0u).U8(40, 0x03).U8(41, static_cast<std::uint8_t>(from.size()))
        .U8(42, static_cast<std::uint8_t>(to.size())).Text(48, from).Text(48 + from.size(), to);
    ASSERT_TRUE(Reply(23, 19, head.Then(record).bytes));
    EXPECT_EQ(Events(), (Lines{"BANK_HISTORY_DEL_ALL|4",
                               "BANK_HISTORY_ADD|31|800005|800006|甲方|乙|1,234,567|4294967280|2024-03-01 12:00:05"}));
    const BankHistoryRecord& kept = service->GetHistory(1).at(31);
    EXPECT_EQ(kept.dwPage, 4u);
    EXPECT_EQ(kept.lSecondFigure, 99);
    EXPECT_EQ(kept.dwFirstFlag, 1u);
    EXPECT_EQ(kept.dwSecondFlag, 1u);
    EXPECT_EQ(service->GetPageState(1, 4), 1);

    // 23/21: +0 u16 page, then records of 32 bytes and their texts: +0 time, +8 record id,
    // +12, +16, +20 the three values, +24 and +25 the texts' lengths, +32 the texts.
    WireLayout rebateHead(2);
    rebateHead.U16(0, 2);
    WireLayout rebate(32 + from.size() + to.size());
    rebate.I64(0, kMarch1).U32(8, 41).U32(12, 5).U32(16, 6).U32(20, 0xFFFFFFFEu)
        .U8(24, static_cast<std::uint8_t>(from.size())).U8(25, static_cast<std::uint8_t>(to.size()))
        .Text(32, from).Text(32 + from.size(), to);
    ASSERT_TRUE(Reply(23, 21, rebateHead.Then(rebate).bytes));
    EXPECT_EQ(Events(), (Lines{"REBATE_DEL_ALL|2", "REBATE_ADD_ITEM|41|5|6|甲方|乙|4294967294|2024-03-01 00:00:00"}));

    // 23/31 and 23/32, 97 bytes: +0 time, +8 amount, +16 sender, +20 receiver, +24 third
    // value, +28 record id, +32 and +64 the two nicknames, +96 flags.
    WireLayout transfer(97);
    transfer.I64(0, kMarch1).I64(8, 2500000).U32(16, kGameId).U32(20, kOtherGame).U32(24, 7).U32(28, 90)
        .Text(32, "发送者").Text(64, "演示二号").U8(96, 0x02);
    ASSERT_TRUE(Reply(23, 31, transfer.bytes));
    EXPECT_EQ(Events(), (Lines{"ADD_SEND_RECORD|90",
                               "SEND_GOLD_SUCCESS|800001|演示一号|800002|演示二号|2500000|2024-03-01 00:00:00|7|90"}));
    EXPECT_EQ(service->GetHistory(1).at(90).dwSecondFlag, 1u);
    EXPECT_EQ(service->GetHistory(1).at(90).dwFirstFlag, 0u);
    transfer.U32(16, 800003).U32(20, kGameId).U32(28, 91);
    ASSERT_TRUE(Reply(23, 32, transfer.bytes));
    EXPECT_EQ(Events(), (Lines{"RECV_SEND_GOLD|800003|2,500,000|2024-03-01 00:00:00"}));

    // 23/30: +0 game id, +4 the nickname.
    WireLayout nick(48);
    nick.U32(0, 800004).Text(4, "演示四号");
    ASSERT_TRUE(Reply(23, 30, nick.bytes));
    EXPECT_EQ(Events(), (Lines{"UPDATE_SEND_GOLD_NICK|800004|演示四号"}));
}

// Mains 30, 31 and 27: boards, top winners, figures, big wins, online counts, chat and the
// lucky wheel.
TEST_F(LobbyReplyLayoutTest, BoardChatAndWheelReplies)
{
    // 30/651: 40 bytes each: +0 first value, +4 level, +8 name.
    WireLayout level(40);
    level.U32(0, 3).I32(4, 27).Text(8, "高手");
    ASSERT_TRUE(Reply(30, 651, level.bytes));
    EXPECT_EQ(Events(), (Lines{"RANK_BOARD_CLEAR|0", "LEVEL_RANK_BOARD_ADD_ITEM|3|27|高手"}));
    // 30/654 and 30/657: 48 bytes each: +0 the figure, +8 first value, +12 name.
    WireLayout figure(48);
    figure.I64(0, 9876543210LL).U32(8, 4).Text(12, "富翁");
    ASSERT_TRUE(Reply(30, 654, figure.bytes));
    ASSERT_TRUE(Reply(30, 657, figure.bytes));
    EXPECT_EQ(Events(), (Lines{"RANK_BOARD_CLEAR|1", "GOLD_RANK_BOARD_ADD_ITEM|4|9876543210|富翁", "RANK_BOARD_CLEAR|2",
                               "YUANBAO_RANK_ADD_ITEM|4|9876543210|富翁"}));

    // 27/105: 64 bytes each: +0 time, +16 second figure, +24 first figure, +28 the winner.
    WireLayout winner(64);
    winner.I64(0, kMarch1).U32(8, 0xAAAAAAAA).I32(16, -5).U32(20, 0xBBBBBBBB).I32(24, 9).Text(28, "冠军");
    ASSERT_TRUE(Reply(27, 105, winner.bytes));
    EXPECT_EQ(Events(), Lines(3, "TOP_WIN_SCORE|冠军|2024-03-01日|9|-5"));

    // 30/3: +0 account gold, +8 bank gold, +16 ingots, +20 user id.
    WireLayout figures(24);
    figures.I64(0, 123).I64(8, 456).U32(16, 789).U32(20, kUserId);
    ASSERT_TRUE(Reply(30, 3, figures.bytes));
    EXPECT_EQ(user.lGold, 123);
    EXPECT_EQ(user.lBankGold, 456);
    EXPECT_EQ(user.lIngot, 789);

    // 30/4: +0 amount, +12 kind id, +14 server id, +16 the winner's name.
    WireLayout big(48);
    big.I64(0, 50000).U32(8, 0xCCCC).U16(12, 401).U16(14, 402).Text(16, "赢家");
    AddGameListRoom(400, 401, 402, "大奖场");
    ASSERT_TRUE(Reply(30, 4, big.bytes));
    EXPECT_EQ(Events(), (Lines{"CHAT_RECV_MSG||赢家在大奖场大发神威，一把赢了50000晶豆！|4"}));

    // 30/5: 8 bytes each: +0 online count, +4 kind id, +6 server id.
    WireLayout counts(16);
    counts.U32(0, 17).U16(4, 501).U16(6, 502).U32(8, 18).U16(12, 503).U16(14, 504);
    ASSERT_TRUE(Reply(30, 5, counts.bytes));
    EXPECT_EQ(service->GetOnlineCount(501, 502), 17u);
    EXPECT_EQ(service->GetOnlineCount(503, 504), 18u);
    Events();

    // 30/1: +0 sender's game id, +4 text length, +6 name length, +8 the name, then the text.
    const std::string name = "小明", text = "大家好啊";
    WireLayout chat(8 + name.size() + text.size());
    chat.U32(0, 800009).U16(4, static_cast<std::uint16_t>(text.size())).U16(6, static_cast<std::uint16_t>(name.size()))
        .Text(8, name).Text(8 + name.size(), text);
    ASSERT_TRUE(Reply(30, 1, chat.bytes));
    EXPECT_EQ(Events(), (Lines{"CHAT_RECV_MSG|小明|大家好啊|2|800009"}));

    // 31/21: +0 status, +4 spin value, +8 extra code.
    WireLayout started(12);
    started.U32(0, 1).U32(4, 0x55).U32(8, 122);
    ASSERT_TRUE(Reply(31, 21, started.bytes));
    EXPECT_EQ(Events(), (Lines{"ON_ZHUAN_PAN_START|85", "SHOW_ERROR_ID_MESSAGE|122"}));
    // 31/22: +8 winner's user id, +12 status, +16 gold, +20 ingots, +24 item id, +28 count,
    // +32 grade, +36 the winner's nickname.
    WireLayout result(68);
    result.U32(0, 0xDDDD).U32(4, 0xEEEE).U32(8, kOtherUser).U32(12, 1).U32(16, 300).U32(20, 7).U32(24, 70002)
        .U32(28, 2).I32(32, 3).Text(36, "幸运儿");
    ASSERT_TRUE(Reply(31, 22, result.bytes));
    EXPECT_EQ(Events(), (Lines{"ADD_ZHUAN_PAN_ITEM_RECORD|幸运儿|70002|2|5|红宝石|false",
                               "ADD_ZHUAN_PAN_RECORD|幸运儿|300|7|false",
                               "ADD_HIGH_QUALITY_ITEM|幸运儿|红宝石|1970-01-01 00:00"}));
    EXPECT_EQ(service->GetWheelSpinValue(), 0u);
}

// Mains 25 and 24: the user service's fixed replies and the sign-in award.
TEST_F(LobbyReplyLayoutTest, UserServiceAndSignInReplies)
{
    // 25/2: +0 length, +4 the data (of the 4096 bytes after it).
    WireLayout chunk(4100);
    chunk.U32(0, 3).Text(4, "abc").Text(7, "zzz");
    ASSERT_TRUE(Reply(25, 2, chunk.bytes));
    EXPECT_EQ(service->GetWorkAreaOffset(), 3u);
    EXPECT_EQ(std::string(service->GetWorkArea().begin(), service->GetWorkArea().begin() + 4), std::string("abc\0", 4));

    // 25/5: +4 state bits (0x10 bound; the low bits say which rights change).
    WireLayout binding(8);
    binding.U32(0, 0xFFFFFFFF).U32(4, 0x10 | 0x1);
    ASSERT_TRUE(Reply(25, 5, binding.bytes));
    EXPECT_EQ(Events(), (Lines{"BINDMAC_STATE_CHANGE|true|false|false|false"}));

    // 25/7: +0 award, +4 error id.
    WireLayout saved(8);
    saved.U32(0, 500).U32(4, 0);
    ASSERT_TRUE(Reply(25, 7, saved.bytes));
    EXPECT_EQ(Events(), (Lines{"SHOW_ERROR_STR|10|您信息的已经保存，获得晶豆奖励: 500！"}));
    saved.U32(0, 0).U32(4, 12);
    ASSERT_TRUE(Reply(25, 7, saved.bytes));
    EXPECT_EQ(Events(), (Lines{"SHOW_ERROR_ID_MESSAGE|12"}));

    // 25/26: +4 error id.
    WireLayout face(8);
    face.U32(0, 0x77).U32(4, 9);
    ASSERT_TRUE(Reply(25, 26, face.bytes));
    EXPECT_EQ(Events(), (Lines{"SHOW_ERROR_ID_MESSAGE|9"}));

    // 24/7: +0 amount, +4 day index.
    WireLayout award(8);
    award.U32(0, 1200).U8(4, 3);
    ASSERT_TRUE(Reply(24, 7, award.bytes));
    EXPECT_EQ(Events(), (Lines{"SHOW_ERROR_STR|10|领取成功，获得1200晶豆！", "USER_SIGNIN_GET_AWARD|3"}));
}

// Every name and text of another user in the lobby server's replies, each given with ESC,
// CR, LF, BEL and a lead byte without its trail byte: what the scripts get, and what the
// service keeps for them, is one clean line.
TEST_F(LobbyReplyLayoutTest, EveryOtherUsersNameAndTextIsReadAsOneCleanLine)
{
    const std::string dirty = "\x1b[2J甲\r\n\x07乙\xB0";
    const std::string n = "[2J甲乙";  // as it is shown
    const auto size = [](const std::string& text) { return static_cast<std::uint8_t>(text.size()); };
    AddGameListRoom(400, 401, 402, "大奖场");
    struct Case {
        const char* what;
        std::uint16_t main, sub;
        WireLayout bytes;
        Lines events;
    };
    const std::string chatText = "你好" + dirty;
    WireLayout historyHead(2), rebateHead(2);
    historyHead.U16(0, 1);
    rebateHead.U16(0, 1);
    WireLayout history(48 + 2 * dirty.size()), rebate(32 + 2 * dirty.size());
    const Case cases[] = {
        {"30/1 a chat line: +8 the name, then the text", 30, 1,
         WireLayout(8 + dirty.size() + chatText.size())
             .U32(0, 800009).U16(4, static_cast<std::uint16_t>(chatText.size())).U16(6, size(dirty))
             .Text(8, dirty).Text(8 + dirty.size(), chatText),
         {"CHAT_RECV_MSG|" + n + "|你好" + n + "|2|800009"}},
        {"23/30 a nickname answer: +4 the nickname", 23, 30, WireLayout(48).U32(0, 800004).Text(4, dirty),
         {"UPDATE_SEND_GOLD_NICK|800004|" + n}},
        {"30/4 a big win: +16 the winner", 30, 4, WireLayout(48).I64(0, 50000).U16(12, 401).U16(14, 402).Text(16, dirty),
         {"CHAT_RECV_MSG||" + n + "在大奖场大发神威，一把赢了50000晶豆！|4"}},
        {"31/22 a wheel result: +36 the winner", 31, 22,
         WireLayout(68).U32(8, kOtherUser).U32(12, 1).U32(16, 300).U32(20, 7).U32(24, 70002).U32(28, 2).I32(32, 3)
             .Text(36, dirty),
         {"ADD_ZHUAN_PAN_ITEM_RECORD|" + n + "|70002|2|5|红宝石|false", "ADD_ZHUAN_PAN_RECORD|" + n + "|300|7|false",
          "ADD_HIGH_QUALITY_ITEM|" + n + "|红宝石|1970-01-01 00:00"}},
        {"23/31 a transfer's receipt: +32 and +64 the nicknames", 23, 31,
         WireLayout(97).I64(0, kMarch1).I64(8, 1000).U32(16, kGameId).U32(20, kOtherGame).U32(28, 90).Text(32, dirty)
             .Text(64, dirty),
         {"ADD_SEND_RECORD|90", "SEND_GOLD_SUCCESS|800001|演示一号|800002|" + n + "|1000|2024-03-01 00:00:00|0|90"}},
        {"23/32 a transfer received: +32 the sender", 23, 32,
         WireLayout(97).I64(0, kMarch1).I64(8, 1000).U32(16, kOtherGame).U32(20, kGameId).U32(28, 91).Text(32, dirty)
             .Text(64, dirty),
         {"RECV_SEND_GOLD|800002|1,000|2024-03-01 00:00:00"}},
        {"23/19 a history page: the texts after the head", 23, 19,
         WireLayout(historyHead)
             .Then(history.I64(16, kMarch1).U32(24, 31).U32(28, 800005).U32(32, 800006).U8(41, size(dirty))
                       .U8(42, size(dirty)).Text(48, dirty).Text(48 + dirty.size(), dirty)),
         {"BANK_HISTORY_DEL_ALL|1", "BANK_HISTORY_ADD|31|800005|800006|" + n + "|" + n + "|0|0|2024-03-01 00:00:00"}},
        {"23/21 a rebate page: the texts after the head", 23, 21,
         WireLayout(rebateHead)
             .Then(rebate.I64(0, kMarch1).U32(8, 41).U8(24, size(dirty)).U8(25, size(dirty)).Text(32, dirty)
                       .Text(32 + dirty.size(), dirty)),
         {"REBATE_DEL_ALL|1", "REBATE_ADD_ITEM|41|0|0|" + n + "|" + n + "|0|2024-03-01 00:00:00"}},
        {"30/651 the level board: +8 the name", 30, 651, WireLayout(40).U32(0, 3).I32(4, 27).Text(8, dirty),
         {"RANK_BOARD_CLEAR|0", "LEVEL_RANK_BOARD_ADD_ITEM|3|27|" + n}},
        {"30/654 the gold board: +12 the name", 30, 654, WireLayout(48).I64(0, 5).U32(8, 4).Text(12, dirty),
         {"RANK_BOARD_CLEAR|1", "GOLD_RANK_BOARD_ADD_ITEM|4|5|" + n}},
        {"27/105 a top winner: +28 the winner", 27, 105, WireLayout(64).I64(0, kMarch1).I32(24, 9).Text(28, dirty),
         Lines(3, "TOP_WIN_SCORE|" + n + "|2024-03-01日|9|0")},
        {"22/636 a gift: +16 the sender", 22, 636,
         WireLayout(48).U32(0, kOtherGame).U32(4, kGameId).U32(8, 60001).U32(12, 2).Text(16, dirty),
         {"ADD_BAG_ITEM|60001|Rose01|玫瑰花|1|2", "RECV_SEND_ITEM|1|玫瑰花|60001|" + n + "|2"}},
        {"22/646 an item drop: +24 the winner", 22, 646,
         WireLayout(56).U32(4, kOtherUser).U32(8, 70001).U32(12, 5).U32(16, 10001).Text(24, dirty),
         {"TEASURE_BOX_DROP_ITEM|4|紫水晶|70001|" + n + "|1|5|false"}},
        {"22/711 big wins: +28 the name", 22, 711,
         WireLayout(60).I64(0, kMarch1).U32(8, kOtherUser).U32(20, 11).Text(28, dirty),
         {"ADD_HIGH_QUALITY_ITEM|" + n + "|11晶豆|2024-03-01 00:00"}},
        {"22/639 a market offer: +32 the seller's text", 22, 639,
         WireLayout(64).I64(0, static_cast<std::int64_t>(std::time(nullptr)) + 86400).U32(8, 7).U32(12, kOtherGame)
             .U32(16, 70002).Text(32, dirty),
         {"ADD_TRADE_ITEM|7|false"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Reply(c.main, c.sub, c.bytes.bytes));
        EXPECT_EQ(Events(), c.events);
    }
    // What the service keeps of them, for the scripts to ask again.
    EXPECT_EQ(service->GetChatUserName(800009), n);
    EXPECT_EQ(service->GetChatUserName(800004), n);
    EXPECT_EQ(service->GetHistory(1).at(90).strSecond, n);
    EXPECT_EQ(service->GetHistory(2).at(91).strFirst, n);
    EXPECT_EQ(service->GetHistory(1).at(31).strFirst, n);
    ASSERT_NE(service->GetTradeItemInfo(7), nullptr);
    EXPECT_EQ(service->GetTradeItemInfo(7)->szText, n);
    for (const BigWinRecord& win : service->GetBigWins())
        EXPECT_EQ(win.szName, n);
}

// A wheel's winner with a name of 32 bytes is kept among the big wins cut to 31 bytes: a
// character cut in half there goes whole.
TEST_F(LobbyReplyLayoutTest, AWinnersNameCutForTheBigWinsEndsOnAWholeCharacter)
{
    const std::string name = "一二三四五六七八九十一二三四五六";  // 32 bytes
    ASSERT_TRUE(Reply(31, 22,
                      WireLayout(68).U32(8, kOtherUser).U32(12, 1).U32(16, 300).I32(32, 3).Text(36, name).bytes));
    ASSERT_EQ(service->GetBigWins().size(), 1u);
    EXPECT_EQ(std::string(service->GetBigWins().front().szName), name.substr(0, 30));
}

}  // namespace
