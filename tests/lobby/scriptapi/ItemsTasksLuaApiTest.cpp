// The item, shop and trade functions over the shipped item table, and the system tasks and
// game help listings.
#include "foundation/WireRecord.h"
#include "lobby/service/ItemTable.h"
#include "lobby/scriptapi/SystemTasksGameHelpLuaApi.h"
#include "tests/lobby/scriptapi/ScriptApiFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

using ItemsLuaApiTest = ScriptApiFixture;

// Reads the packet as 32-bit words in host order. Bytes beyond a multiple of four are dropped, so
// 10 bytes give 2 words.
std::vector<std::uint32_t> Words(const std::vector<std::uint8_t>& data)
{
    std::vector<std::uint32_t> words(data.size() / 4);
    std::memcpy(words.data(), data.data(), words.size() * 4);
    return words;
}

// The values 6, 7 and 8 and the text let tests find each field in GetTradeItemInfo's output. The
// sort value comes out fourth, then value 8, the text and value 6.
TradeItemRecord Offer(std::uint32_t tradeId, std::uint32_t itemId, std::int64_t endTime, std::uint32_t seller)
{
    TradeItemRecord offer;
    offer.dwTradeID = tradeId;
    offer.dwItemID = itemId;
    offer.tEndTime = endTime;
    offer.dwSellerGameID = seller;
    offer.dwValue6 = 6;
    offer.dwSortValue = 7;
    offer.dwValue8 = 8;
    std::strcpy(offer.szText, "九折");
    return offer;
}

TEST_F(ItemsLuaApiTest, ItemsOfTheTable)
{
    EXPECT_EQ(Results("GetItemInfoByID(20001)"),
              (std::vector<std::string>{"大喇叭", "Horn01", GetItemInfo(20001).Text(ITEM_DESCRIPTION), "20001", "5",
                                        "0", "500", "0", "0", "0", "true", "1", "false", "true"}));
    EXPECT_EQ(Results("GetItemInfoByID(20002)")[12], "true");  // bound: cannot be sold
    EXPECT_TRUE(Results("GetItemInfoByID(99999)").empty());

    // Indexes run from 0 to the record count minus one. With 14 rows, 13 is the last; 14 and -1
    // give nothing.
    const int rows = GetItemTable().GetRecordCount();
    ASSERT_EQ(rows, 14);  // the shipped demo table
    EXPECT_EQ(Results("GetItemInfoByIndex(13)")[3], "70002");
    EXPECT_TRUE(Results("GetItemInfoByIndex(14)").empty());
    EXPECT_TRUE(Results("GetItemInfoByIndex(-1)").empty());

    // Shop items (flags 1 and 2) sold for gold, for ingots, and of no kind.
    EXPECT_EQ(Result("GetMaxShopItem(1)"), "7");
    EXPECT_EQ(Result("GetMaxShopItem(2)"), "2");
    EXPECT_EQ(Result("GetMaxShopItem(3)"), "0");
}

TEST_F(ItemsLuaApiTest, TimeLeftOfAnOffer)
{
    // The service lists only offers that have not ended by the system's clock.
    now = std::time(nullptr);
    // With "now" on the system clock, end times 90 minutes ahead pass the service's own listing
    // check.
    service->AddTradeItem(Offer(5, 20001, now + 90 * 60, kGameId));
    service->AddTradeItem(Offer(6, 20001, now + 90 * 60, 800002));
    service->AddTradeItem(Offer(7, 99999, now + 60, 800002));  // an item the table does not know
    // The 90 minutes left come out as 1 and 30. "true" marks an offer that has not ended, and the
    // last field is the seller's game id.
    EXPECT_EQ(Results("GetTradeItemInfo(5)"),
              (std::vector<std::string>{"20001", "大喇叭", "Horn01", "7", "8", "九折", "6", "1", "30", "1", "true",
                                        "800001"}));
    now += 180 * 60;  // offer 6 ended 90 minutes ago
    const std::vector<std::string> ended = Results("GetTradeItemInfo(6)");
    ASSERT_EQ(ended.size(), 12u);
    EXPECT_EQ(ended[7], "-1");
    EXPECT_EQ(ended[8], "-30");
    EXPECT_EQ(ended[10], "false");
    // An offer whose item the table lacks gives nothing, as does an unknown trade id.
    EXPECT_TRUE(Results("GetTradeItemInfo(7)").empty());
    EXPECT_TRUE(Results("GetTradeItemInfo(8)").empty());
}

TEST_F(ItemsLuaApiTest, BuyingAndUsing)
{
    // Each packet holds four words: the buyer's game id, the receiver, the item and the count. A
    // count of 0 is sent as 1.
    Run("BuyShopItem(20001, 0)");                // one, for the user
    Run("BuyShopItem(20001, 3, 800009)");        // three, as a gift
    Run("BuyShopItem(20001, 2, 'somebody')");    // a receiver that is no number: the user
    // An unknown item sends nothing, both for buying and for using.
    Run("BuyShopItem(99999, 1) UseBagItem(99999)");  // not in the table: nothing
    ASSERT_EQ(connection.sent.size(), 3u);
    for (const SentMessage& sent : connection.sent) {
        EXPECT_EQ(sent.main, 22);
        EXPECT_EQ(sent.sub, 612);
    }
    EXPECT_EQ(Words(connection.sent[0].data), (std::vector<std::uint32_t>{kGameId, kGameId, 20001, 1}));
    EXPECT_EQ(Words(connection.sent[1].data), (std::vector<std::uint32_t>{kGameId, 800009, 20001, 3}));
    EXPECT_EQ(Words(connection.sent[2].data), (std::vector<std::uint32_t>{kGameId, kGameId, 20001, 2}));
}

TEST_F(ItemsLuaApiTest, TradePagesAndSearch)
{
    for (std::uint32_t id = 1; id <= 25; ++id)
        service->AddTradeItem(Offer(id, 20001, std::time(nullptr) + 3600, 800002));
    Record({"REFRESH_ADD_TRADE_ITEM"});
    // Pages count from 0 at ten per page. Page 2 of 25 offers holds offers 21 to 25, so five
    // events fire.
    Run("RefreshTradeItems(2, 10)");
    EXPECT_EQ(Events().size(), 5u);
    // A negative page, a negative size or a page and size at the int limit fire no event.
    Run("RefreshTradeItems(-1, 10) RefreshTradeItems(1, -10) RefreshTradeItems(2147483647, 2147483647)");
    EXPECT_TRUE(Events().empty());
    // The search text matches inside the item name 大喇叭, so all 25 offers are found.
    EXPECT_EQ(Result("TradeSearch('喇叭')"), "25");
    EXPECT_EQ(Result("GetMaxTradeItem(true)"), "25");
    EXPECT_EQ(Result("GetMaxTradeItem(false)"), "25");
    EXPECT_EQ(Result("TradeSearch('宝石')"), "0");
    EXPECT_EQ(Result("GetMyPropertyCount(20001)"), "0");
}

using TasksLuaApiTest = ScriptApiFixture;

// A table filled from text in place of its file.
void Fill(CDBCFile& table, const std::string& text, const char* name)
{
    // A failed ASSERT here returns only from Fill, not from the test. The test then goes on with
    // the table unfilled.
    ASSERT_TRUE(table.OpenFromMemory(text.data(), text.data() + text.size(), name));
}

TEST_F(TasksLuaApiTest, TasksAndHelpAreListedRowByRow)
{
    // The first line gives the types: INT, STRING, then columns 3 to 23 as INT, except column 10,
    // which is STRING.
    std::string tasks = "INT\tSTRING";
    for (int column = 3; column <= 23; ++column)
        tasks += column == 10 ? "\tSTRING" : "\tINT";
    tasks += "\ntitles\n";
    for (int id : {301, 302, 303, 304, 305}) {
        tasks += std::to_string(id) + "\t任务" + std::to_string(id);
        for (int column = 3; column <= 23; ++column)
            tasks += column == 10 ? "\t说明" + std::to_string(id) : "\t" + std::to_string(id * 100 + column);
        tasks += "\n";
    }
    Fill(GetSystemTaskTable(), tasks, "SystemTask.txt");
    Fill(GetGameHelpTable(), "INT\tSTRING\tSTRING\nid\ttitle\ttext\n7\t规则\t每局三人\n9\t计分\t赢家得分\n",
         "GameHelp.txt");

    Record({"ADD_SYSTEM_TASK", "ADD_GAME_HELP_ITEM"});
    EXPECT_TRUE(Results("UpdateSystemTask()").empty());
    EXPECT_EQ(Events(), (std::vector<std::string>{"ADD_SYSTEM_TASK|任务301|301", "ADD_SYSTEM_TASK|任务302|302",
                                                  "ADD_SYSTEM_TASK|任务303|303", "ADD_SYSTEM_TASK|任务304|304",
                                                  "ADD_SYSTEM_TASK|任务305|305"}));
    // The task info gives column 10's text, then columns 16, 17, 18, 20 and 22 in that order.
    EXPECT_EQ(Results("GetSystemTaskInfo(303)"),
              (std::vector<std::string>{"说明303", "30316", "30317", "30318", "30320", "30322"}));
    EXPECT_TRUE(Results("GetSystemTaskInfo(306)").empty());
    // An id that is not a clean number gives nothing, even with a known prefix.
    EXPECT_TRUE(Results("GetSystemTaskInfo('303x')").empty());

    Run("UpdateGameHelp()");
    EXPECT_EQ(Events(), (std::vector<std::string>{"ADD_GAME_HELP_ITEM|规则|7", "ADD_GAME_HELP_ITEM|计分|9"}));
    EXPECT_EQ(Results("GetHelpInfo(9)"), (std::vector<std::string>{"赢家得分", "计分", "9"}));
    EXPECT_TRUE(Results("GetHelpInfo(8)").empty());

    // With an empty table, the listing fires no event.
    GetSystemTaskTable().Clear();
    Run("UpdateSystemTask()");
    EXPECT_TRUE(Events().empty());
}

TEST_F(TasksLuaApiTest, TheWheelAsksTheService)
{
    Record({"SHOW_ERROR_STR", "ZHUANPAN_ERROR"});
    Run("StartRotatePlate()");  // no wheel ticket in the bag: nothing sent
    EXPECT_TRUE(connection.sent.empty());
    // With a ticket in the bag and the clock moved on 2000, the wheel request goes out as main 31,
    // sub 10.
    service->SetBagItem(CLobbyService::kWheelTicketItem, 1);
    clock.Advance(2000);
    Run("StartRotatePlate()");
    ASSERT_EQ(connection.sent.size(), 1u);
    EXPECT_EQ(connection.sent[0].main, 31);
    EXPECT_EQ(connection.sent[0].sub, 10);
}

}  // namespace
