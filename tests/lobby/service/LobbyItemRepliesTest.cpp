// Main 22: the bag, purchases, item use, the trade market, item drops and big wins.
#include "tests/lobby/LobbyServiceFixture.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

using Lines = std::vector<std::string>;

// Each entry is two 32-bit words, the item and then its count, written back to back with no count
// in front.
CRecordWriter BagEntries(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& entries)
{
    CRecordWriter out;
    for (const auto& [item, count] : entries)
        out.U32(item).U32(count);
    return out;
}

// 22/630: the user used an item; `left` of it remain.
CRecordWriter Used(std::uint32_t item, std::uint32_t left, std::uint32_t server = 0)
{
    CRecordWriter out;
    out.U32(LobbyServiceFixture::kUserId).U32(item).U32(left).U32(server);
    return out;
}

// The end time is relative to the current time, so a negative `endsIn` gives an offer that has
// already ended.
TradeItemRecord Offer(std::uint32_t tradeId, std::uint32_t seller, std::uint32_t item, std::uint32_t sortValue,
                      std::int64_t endsIn = 3600)
{
    TradeItemRecord offer;
    offer.tEndTime = static_cast<std::int64_t>(std::time(nullptr)) + endsIn;
    offer.dwTradeID = tradeId;
    offer.dwSellerGameID = seller;
    offer.dwItemID = item;
    offer.dwSortValue = sortValue;
    return offer;
}

CRecordWriter Offers(const std::vector<TradeItemRecord>& offers)
{
    CRecordWriter out;
    for (const TradeItemRecord& offer : offers)
        WriteRecord(out, offer);
    return out;
}

class LobbyItemRepliesTest : public LobbyServiceFixture {
public:
    void SetUp() override
    {
        LobbyServiceFixture::SetUp();
        Record({"ADD_BAG_ITEM", "UPDATE_BAG_ITEM", "RECV_BUY_ITEM", "RECV_SEND_ITEM", "ADD_TRADE_ITEM",
                "UPDATE_TRADE_ITEM", "DEL_TRADE_ITEM", "CHAT_RECV_MSG", "MESSAGE_BOX", "RECV_TRADE_ITEM",
                "SHOW_DROP_ITEM_ANIMATE", "TEASURE_BOX_DROP_GOLD", "TEASURE_BOX_DROP_ITEM", "GAME_END_DROP_ITEM",
                "ADD_HIGH_QUALITY_ITEM", "SHOW_ERROR_STR", "SHOW_ERROR_ID_MESSAGE", "REFRESH_ADD_TRADE_ITEM",
                "REFRESH_ALL_TRADE_ITEM_TIME"});
    }
};

// Item 99999 is not in the item table, so only two of the three entries produce events.
TEST_F(LobbyItemRepliesTest, BagEntriesAddUpdateAndRemoveAtCountZero)
{
    // A new item is added even with count 0; a known one at 0 is updated, then removed.
    ASSERT_TRUE(Reply(22, 622, BagEntries({{20001, 0}, {12005, 3}, {99999, 4}})));
    EXPECT_EQ(Events(), (Lines{"ADD_BAG_ITEM|20001|Horn01|大喇叭|1|0", "ADD_BAG_ITEM|12005|Ticket01|转盘券|1|3"}));
    EXPECT_EQ(service->GetBag().count(20001), 1u) << "kept with count 0";
    EXPECT_EQ(service->GetBag().count(99999), 0u) << "an item the table does not know is ignored";

    // Count 0 for a known item still fires an update, and then the item leaves the bag.
    ASSERT_TRUE(Reply(22, 637, BagEntries({{20001, 0}, {12005, 5}})));
    EXPECT_EQ(Events(), (Lines{"UPDATE_BAG_ITEM|20001|Horn01|大喇叭|1|0", "UPDATE_BAG_ITEM|12005|Ticket01|转盘券|1|5"}));
    EXPECT_EQ(service->GetBag().count(20001), 0u);
    EXPECT_EQ(service->GetMyPropertyCount(12005), 5u);
    EXPECT_EQ(service->GetMyPropertyCount(20001), 0u);

    // Auras stand for items through the aura table.
    CRecordWriter auras;
    // These are two records of 24 bytes each. Only the first gives an event, for item 60002. The
    // record carrying 77 gives none.
    auras.Zeros(16).U32(2).U32(1).Zeros(16).U32(77).U32(1);
    ASSERT_TRUE(Reply(22, 610, auras));
    EXPECT_EQ(Events(), (Lines{"ADD_BAG_ITEM|60002|Ring01|钻石戒指|4|1"}));
}

TEST_F(LobbyItemRepliesTest, PurchasesAndGifts)
{
    CRecordWriter forMe;
    // When buyer and receiver are both the user, the purchase is shown with its price and a
    // success text. Item 30001 gets its own text, a different receiver gets the gift text, and a
    // buyer who is someone else gets nothing.
    forMe.U32(kGameId).U32(kGameId).U32(60001).U32(3);
    ASSERT_TRUE(Reply(22, 619, forMe));
    EXPECT_EQ(Events(), (Lines{"RECV_BUY_ITEM|1|玫瑰花|300|0|60001|3", "SHOW_ERROR_STR|10|购买道具成功！"}));

    CRecordWriter membership;
    membership.U32(kGameId).U32(kGameId).U32(30001).U32(1);
    Reply(22, 619, membership);
    EXPECT_EQ(Events().back(), "SHOW_ERROR_STR|10|恭喜您购买会员成功！");

    CRecordWriter gift;
    gift.U32(kGameId).U32(800002).U32(60001).U32(1);
    Reply(22, 619, gift);
    EXPECT_EQ(Events(), (Lines{"SHOW_ERROR_STR|10|对方已经收到您赠送的[玫瑰花]！"}));

    CRecordWriter someoneElses;
    someoneElses.U32(800003).U32(kGameId).U32(60001).U32(1);
    Reply(22, 619, someoneElses);
    EXPECT_TRUE(Events().empty());

    CRecordWriter received;
    received.U32(0).U32(kGameId).U32(60001).U32(2).Text("好友送的花", 32);
    ASSERT_TRUE(Reply(22, 636, received));
    EXPECT_EQ(Events(), (Lines{"ADD_BAG_ITEM|60001|Rose01|玫瑰花|1|2", "RECV_SEND_ITEM|1|玫瑰花|60001|好友送的花|2"}));

    // Every gift record goes to the frame first, also one for another player.
    CRecordWriter forAnother;
    forAnother.U32(0).U32(800002).U32(60001).U32(1).Text("给别人的", 32);
    ASSERT_TRUE(Reply(22, 636, forAnother));
    EXPECT_TRUE(Events().empty());
    // The frame gets each gift record whole. 48 is its size: four 4-byte words plus the
    // 32-character text.
    EXPECT_EQ(frame.calls, (Lines{"OnItemGiftReceived 48", "OnItemGiftReceived 48"}));
}

TEST_F(LobbyItemRepliesTest, UsingACardGrantsItsItemAndTellsTheAmount)
{
    // Events() right after SetBagItem drops the events that SetBagItem fired, so the next check
    // sees only the reply.
    service->SetBagItem(40003, 2);
    Events();
    ASSERT_TRUE(Reply(22, 630, Used(40003, 1)));
    // Using 40003 updates its own count and adds 2 of item 20001. The message then tells the
    // amount the card granted.
    EXPECT_EQ(Events(), (Lines{"UPDATE_BAG_ITEM|40003|Gift01|新手礼包|2|1", "ADD_BAG_ITEM|20001|Horn01|大喇叭|1|2",
                               "SHOW_ERROR_STR|10|使用道具[新手礼包]，获得了2000晶豆，打开银行可以查看当前晶豆数！"}));
    EXPECT_EQ(frame.calls, (Lines{"OnItemUsed 10001 40003 1 0"})) << "the whole record, after the bag";
}

TEST_F(LobbyItemRepliesTest, EveryUsedItemReachesTheFrameWithItsRecord)
{
    // A membership card changes only the bag here: the frame acts on the membership.
    service->SetBagItem(30001, 2);
    Events();
    ASSERT_TRUE(Reply(22, 630, Used(30001, 1, 7)));
    EXPECT_EQ(Events(), (Lines{"UPDATE_BAG_ITEM|30001|Vip01|蓝钻会员卡|3|1"}));
    // An item the table does not know, too; a record of the wrong size reaches nothing.
    ASSERT_TRUE(Reply(22, 630, Used(99999, 0)));
    CRecordWriter longer = Used(30001, 0);
    longer.U32(0);
    // The record is 20 bytes instead of 16. The reply is refused, and neither the bag nor the
    // frame sees it.
    EXPECT_FALSE(Reply(22, 630, longer));
    EXPECT_EQ(frame.calls, (Lines{"OnItemUsed 10001 30001 1 7", "OnItemUsed 10001 99999 0 0"}));
}

TEST_F(LobbyItemRepliesTest, TradeOffersComeGoAndAreSearchedBySortValue)
{
    ASSERT_TRUE(Reply(22, 639, Offers({Offer(5, 800002, 70001, 300), Offer(3, kGameId, 70002, 100),
                                       Offer(9, 800003, 70001, 200), Offer(4, 800002, 70001, 50, -60)})));
    // Offer 4 ended 60 s ago and is dropped. Only offer 3 is the user's own, so only its event
    // ends in true.
    EXPECT_EQ(Events(), (Lines{"ADD_TRADE_ITEM|5|false", "ADD_TRADE_ITEM|3|true", "ADD_TRADE_ITEM|9|false"}))
        << "an offer that has ended is dropped";

    // An ended offer that is not held changes nothing; a held one is replaced.
    EXPECT_TRUE(Reply(22, 641, Offers({Offer(11, 800002, 70001, 1, -1)})));
    EXPECT_TRUE(Reply(22, 641, Offers({Offer(5, 800002, 70001, 10)})));
    EXPECT_TRUE(Reply(22, 641, Offers({Offer(0, 800002, 70001, 10)})));
    EXPECT_EQ(Events(), (Lines{"UPDATE_TRADE_ITEM|5|false"}));
    EXPECT_EQ(service->GetTradeItems().size(), 3u);

    // The search matches by name. Both hits are item 70001, and they are listed in trade-id order.
    EXPECT_EQ(service->TradeSearch("紫水"), 2u);
    EXPECT_EQ(service->GetTradeSearchResults(), (std::vector<std::uint32_t>{5, 9}));
    EXPECT_EQ(service->TradeSearch("宝石"), 1u);
    // With one own offer among three, true gives 1 and false gives 3.
    EXPECT_EQ(service->GetMaxTradeItem(true), 1u);
    EXPECT_EQ(service->GetMaxTradeItem(false), 3u);

    // The first call lists the two search results. The second lists none of them.
    service->RefreshTradeItems(1, 5);
    EXPECT_EQ(Events(), (Lines{"REFRESH_ADD_TRADE_ITEM|5", "REFRESH_ADD_TRADE_ITEM|9"})) << "in trade-id order";
    service->RefreshTradeItems(3, 5);
    EXPECT_TRUE(Events().empty());

    service->RefreshTradeItemTimes();
    EXPECT_EQ(Events(), (Lines{"REFRESH_ALL_TRADE_ITEM_TIME", "UPDATE_TRADE_ITEM|3|true"}));

    // Buying one's own offer withdraws it instead.
    service->BuyTradeItem(3);
    service->BuyTradeItem(5);
    EXPECT_EQ(Sent(), (Lines{"30/642 8", "30/644 8"}));
}

TEST_F(LobbyItemRepliesTest, WithdrawnAndSoldOffersLeaveTheMarket)
{
    Reply(22, 639, Offers({Offer(3, kGameId, 70002, 100), Offer(5, 800002, 70001, 300), Offer(6, kGameId, 70001, 1)}));
    Events();

    CRecordWriter withdrawn;
    withdrawn.U32(0).U32(3);
    // The words are the result and the trade id. A result of 0 withdraws offer 3 and tells the
    // seller. A result of 1 changes nothing.
    ASSERT_TRUE(Reply(22, 643, withdrawn));
    EXPECT_EQ(Events(), (Lines{"CHAT_RECV_MSG||你拍卖的物品[红宝石]已经收回！|5", "DEL_TRADE_ITEM|3|true"}));

    CRecordWriter refused;
    refused.U32(1).U32(5);
    Reply(22, 643, refused);
    EXPECT_TRUE(Events().empty());

    // One's own offer bought by someone else.
    CRecordWriter sold;
    sold.I64(1709251200).U32(0).U32(6).U32(800002);
    // The buyer 800002 is someone else and offer 6 is the user's, so the sale is announced as a
    // sale into the bank.
    ASSERT_TRUE(Reply(22, 645, sold));
    EXPECT_EQ(Events(), (Lines{"MESSAGE_BOX|SELL_TRADE_ITEM|true|你拍卖的物品[紫水晶]已经卖出，晶豆已经存入你的银行！",
                               "DEL_TRADE_ITEM|6|true"}));

    // Bought by the user: the sale time in local time.
    CRecordWriter bought;
    bought.I64(1709251200).U32(0).U32(5).U32(kGameId);
    Reply(22, 645, bought);
    // The expected time is formatted with the same local-time conversion, so the check holds in
    // any time zone.
    const std::string when = [] {
        std::time_t t = 1709251200;
        char text[32];
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", std::localtime(&t));
        return std::string(text);
    }();
    EXPECT_EQ(Events(), (Lines{"RECV_TRADE_ITEM|5|" + when, "DEL_TRADE_ITEM|5|false"}));

    CRecordWriter failed;
    // A nonzero result shows only the error id. Offer 5 stays, since no DEL_TRADE_ITEM follows.
    failed.I64(0).U32(13).U32(5).U32(kGameId);
    Reply(22, 645, failed);
    EXPECT_EQ(Events(), (Lines{"SHOW_ERROR_ID_MESSAGE|13"}));
}

TEST_F(LobbyItemRepliesTest, OwnBoxDropsWaitInTheQueueOthersAreShownAtOnce)
{
    // A nonzero box id makes a box drop. Box 0 makes a drop at the end of a game in the room given
    // by kind and server.
    auto drop = [&](std::uint32_t winner, std::uint32_t item, std::uint32_t box, std::uint16_t kind,
                    std::uint16_t server, const char* who) {
        ItemDropRecord record;
        record.dwWinnerUserID = winner;
        record.dwItemID = item;
        record.dwValue = 5;
        record.dwBoxItemID = box;
        record.wKindID = kind;
        record.wServerID = server;
        CopyWireText(record.szWinner, who, 32);
        CRecordWriter out;
        WriteRecord(out, record);
        return out;
    };
    ASSERT_TRUE(Reply(22, 646, drop(kUserId, 70001, 10001, 0, 0, "我")));
    ASSERT_TRUE(Reply(22, 646, drop(kUserId, 50001, 10001, 0, 0, "我")));
    // Own box drops are queued, not shown, and the animation is announced only for the first of
    // them.
    EXPECT_EQ(Events(), (Lines{"SHOW_DROP_ITEM_ANIMATE|true"})) << "once, for the first drop";
    EXPECT_EQ(service->GetPendingDrops().size(), 2u);

    // ShowNextDropItem only announces the animation again and removes nothing.
    service->ShowNextDropItem();
    EXPECT_EQ(Events(), (Lines{"SHOW_DROP_ITEM_ANIMATE|true"}));
    EXPECT_EQ(service->GetPendingDrops().size(), 2u);
    // Each ShowMyDropItem takes the oldest drop: the item first, then 50001, which is told as
    // gold. An empty queue shows nothing.
    service->ShowMyDropItem();
    EXPECT_EQ(Events(), (Lines{"TEASURE_BOX_DROP_ITEM|4|紫水晶|70001|我|1|5|true"}));
    service->ShowMyDropItem();
    EXPECT_EQ(Events(), (Lines{"TEASURE_BOX_DROP_GOLD|false|我|1|5|true"}));
    service->ShowMyDropItem();
    EXPECT_TRUE(Events().empty());

    // Another player's box drop, and drops at the end of a game with and without a known room.
    AddGameListRoom(2, 31, 4, "新手场");
    Reply(22, 646, drop(10077, 70001, 10001, 0, 0, "他"));
    Reply(22, 646, drop(kUserId, 70002, 0, 31, 4, "我"));
    Reply(22, 646, drop(10077, 70002, 0, 31, 5, "他"));
    EXPECT_EQ(Events(), (Lines{"TEASURE_BOX_DROP_ITEM|4|紫水晶|70001|他|1|5|false",
                               "GAME_END_DROP_ITEM|5|红宝石|70002|我|5|true|新手场",
                               "GAME_END_DROP_ITEM|5|红宝石|70002|他|5|false"}));
    EXPECT_TRUE(service->GetPendingDrops().empty());
}

TEST_F(LobbyItemRepliesTest, BigWinsAreKeptNewestFirst)
{
    CRecordWriter wins;
    BigWinRecord first;
    first.tTime = 1709251200;
    first.dwItemID = 70002;
    first.nItemCount = 1;
    CopyWireText(first.szName, "甲", 32);
    BigWinRecord second;
    second.tTime = 1709251200;
    second.dwIngots = 88;
    CopyWireText(second.szName, "乙", 32);
    BigWinRecord third;
    third.dwGold = 5000;
    third.dwItemID = 99999;  // no count: the gold is told
    CopyWireText(third.szName, "丙", 32);
    BigWinRecord unknown;
    unknown.dwItemID = 99999;
    unknown.nItemCount = 1;
    // The records are written oldest first. GetBigWins holds them newest first, so `front` is the
    // last written and `back` the first.
    WriteRecord(wins, first);
    WriteRecord(wins, second);
    WriteRecord(wins, third);
    WriteRecord(wins, unknown);
    ASSERT_TRUE(Reply(22, 711, wins));
    const Lines events = Events();
    // The unknown item is kept among the big wins but is not told. Third's item has no count, so
    // its gold is told instead.
    ASSERT_EQ(events.size(), 3u) << "an item the table does not know is not told";
    // The last field is cut before comparing, since it holds the formatted time.
    EXPECT_EQ(events[0].substr(0, events[0].rfind('|')), "ADD_HIGH_QUALITY_ITEM|甲|红宝石");
    EXPECT_EQ(events[1].substr(0, events[1].rfind('|')), "ADD_HIGH_QUALITY_ITEM|乙|88元宝");
    EXPECT_EQ(events[2].substr(0, events[2].rfind('|')), "ADD_HIGH_QUALITY_ITEM|丙|5000晶豆");
    ASSERT_EQ(service->GetBigWins().size(), 4u);
    EXPECT_EQ(service->GetBigWins().front().dwItemID, 99999u);
    EXPECT_STREQ(service->GetBigWins().back().szName, "甲");
}

TEST_F(LobbyItemRepliesTest, SellingNeedsAnUnboundItemInTheBag)
{
    service->SetBagItem(20002, 5);
    service->SetBagItem(70001, 2);
    Events();
    // Item 20002 is refused as bound. Selling 3 of 2, or 0, is refused as too few. Only selling 2
    // of 2 sends the 24-byte request.
    EXPECT_FALSE(service->SellItem(20002, 1, 0, 0, 0));
    EXPECT_FALSE(service->SellItem(70001, 3, 0, 0, 0));
    EXPECT_FALSE(service->SellItem(70001, 0, 0, 0, 0));
    EXPECT_EQ(Events(), (Lines{"SHOW_ERROR_STR|10|绑定的物品无法出售，请重新选择你要出售的物品！",
                               "SHOW_ERROR_STR|10|物品出售失败，您身上的物品数量不足！",
                               "SHOW_ERROR_STR|10|物品出售失败，您身上的物品数量不足！"}));
    EXPECT_TRUE(service->SellItem(70001, 2, 0, 0, 0));
    EXPECT_EQ(Sent(), (Lines{"30/640 24"}));
}

}  // namespace

// A box drop waits in the queue for the user who won it: another account signed in before
// the script asked sees nothing of it, and it is not kept for later.
TEST_F(LobbyItemRepliesTest, WaitingDropsAreShownOnlyToTheUserWhoWonThem)
{
    CRecordWriter own;
    // The fields go in the same order as WriteRecord for ItemDropRecord in the drop lambda above:
    // winner, item, value 5, box 10001, kind and server 0, then the name.
    own.U32(0).U32(kUserId).U32(70001).U32(5).U32(10001).U16(0).U16(0).Text("我", 32);
    ASSERT_TRUE(Reply(22, 646, own));
    ASSERT_TRUE(Reply(22, 646, own));
    Events();

    // With another user id, both calls show nothing, and the waiting drops are discarded rather
    // than kept.
    user.dwUserID = 10002;
    service->ShowNextDropItem();
    service->ShowMyDropItem();
    EXPECT_TRUE(Events().empty());
    EXPECT_TRUE(service->GetPendingDrops().empty());

    user.dwUserID = kUserId;
    ASSERT_TRUE(Reply(22, 646, own));
    // The reset drops the newly queued drop too, so nothing is shown after logging on again.
    service->ResetServiceState();  // logged off
    Events();
    service->ShowMyDropItem();
    EXPECT_TRUE(Events().empty());
}
