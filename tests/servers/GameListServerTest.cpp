// The simulated platform's game list: its data file and the messages that follow a log-on.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "foundation/WireRecord.h"
#include "servers/GameList.h"
#include "tests/support/FrameClient.h"
#include "tests/support/SimulatedServer.h"

using SimServer::CGameListCatalog;
using TestSupport::CFrameClient;
using TestSupport::CSimulatedServer;
using TestSupport::PeerMessage;

namespace {

// Loads the demo game-list file into a fresh catalog. A failed load is reported with the catalog's
// error text, but the check does not stop the test, so callers go on with whatever the catalog
// holds.
CGameListCatalog Shipped()
{
    CGameListCatalog catalog;
    std::string error;
    EXPECT_TRUE(catalog.LoadFile(CSimulatedServer::DemoGameListFile(), error)) << error;
    return catalog;
}

// The counts are lower bounds only, so the shipped file can grow without breaking this test.
TEST(GameListCatalog, TheShippedListHasEveryKindOfEntry)
{
    const CGameListCatalog catalog = Shipped();
    EXPECT_GE(catalog.Types().size(), 3u);
    EXPECT_GE(catalog.MatchKinds().size(), 1u);
    EXPECT_GE(catalog.Stations().size(), 2u);
    EXPECT_GE(catalog.Rooms().size(), 300u);
    std::set<std::uint16_t> flags;
    std::set<std::uint16_t> stationIds;
    int busy = 0;
    // Collects every distinct server flag and station id over all rooms, and counts the rooms
    // whose online count is at least 300.
    for (const tagGameServer& room : catalog.Rooms()) {
        flags.insert(room.wServerFlags);
        stationIds.insert(room.wStationID);
        busy += room.dwOnLineCount >= 300;
    }
    // The set must be exactly these three values. A room with any other flag fails the test, and
    // so does a shipped list that lacks one of the three.
    EXPECT_EQ(flags, (std::set<std::uint16_t>{0, SERVER_FLAG_MATCH, SERVER_FLAG_TRAINING}));
    EXPECT_TRUE(stationIds.count(0) && stationIds.size() > 1);  // rooms under games and under stations
    EXPECT_GT(busy, 0);
    // The test passes if any kind has an id below 5.
    bool hiddenKind = false;
    for (const tagGameKind& kind : catalog.Kinds())
        hiddenKind |= kind.wKindID < 5;
    EXPECT_TRUE(hiddenKind);
}

TEST(GameListCatalog, RoomMessagesCarryWholeRecordsOfBothSizes)
{
    std::vector<std::uint16_t> order;
    std::size_t rooms = 0;
    std::set<std::size_t> sizes;
    // Consecutive messages with the same sub id are folded into one entry of order. The expected
    // vector therefore gives the sequence of message groups, not how many messages each group has.
    for (const auto& [sub, body] : Shipped().Messages()) {
        if (order.empty() || order.back() != sub)
            order.push_back(sub);
        if (sub != SUB_GP_LIST_SERVER)
            continue;
        // Each room message stays within kRoomMessageBytes.
        EXPECT_LE(body.size(), CGameListCatalog::kRoomMessageBytes);
        // Room records are read back to back until the body is used up. If a record runs past the
        // end of its body, Ok() turns false, which means a record was split between two messages.
        CRecordReader in(body.data(), body.size());
        while (in.Remaining() != 0) {
            tagGameServer room;
            const std::size_t before = in.Offset();
            ReadRecord(in, room);
            ASSERT_TRUE(in.Ok()) << "a record is split across messages";
            // The bytes each read consumes give that record's size. The shipped list must use
            // exactly two sizes, 108 and 188.
            sizes.insert(in.Offset() - before);
            ++rooms;
        }
    }
    // Every room must appear in exactly one record across all the room messages.
    EXPECT_EQ(rooms, Shipped().Rooms().size());
    EXPECT_EQ(sizes, (std::set<std::size_t>{108, 188}));
    EXPECT_EQ(order, (std::vector<std::uint16_t>{100, 101, 106, 102, 103, 105, 104}));
}

TEST(GameListCatalog, AWrongLineIsRefusedWithItsNumber)
{
    const std::string good = "type\t1\t1\t0\t休闲\nkind\t1\t10\t1\t1\t1.0.0.0\t0\t斗地主\tLand.exe\n";
    const char* const bad[] = {
        "type\t1\t1\t2\t休闲\n",                                     // expand is 0 or 1
        "type\t1\t1\t0\n",                                           // a column short
        "kind\t1\t10\t1\t1\t1.0.0\t0\t斗地主\tLand.exe\n",           // three version parts
        "room\t10\t1\t0\tX\t0\t房间\n",                              // no such flag
        "room\t10\t1\t0\tM\t0\t房间\n",                              // a match room without its match
        "room\t10\t1\t0\tM\t0\t房\t10\t20:00\t21:00\tt\td\n",        // day code 10
        "room\t10\t1\t0\tM\t0\t房\t1\t25:00\t21:00\tt\td\n",         // no such hour
        "room\t10\t1\t0\t-\t0\t一个名字长得放不进三十二个字节的房间\n",  // the name does not fit
        "rooms\t10\t65530\t10\t0\t-\t房\n",                          // ids past 65535
        "table\t1\n",
        "layout\t10\t0\t3\t0\n",                                     // no tables
        "layout\t10\t1001\t3\t0\n",                                  // too many
        "layout\t10\t20\t121\t0\n",                                  // more chairs than a table has
        "layout\t10\t20\t0\t0\n",                                    // no chairs
        "layout\t10\t20\t3\t10001\n",                                // too many simulated users
        "layout\t10\t20\t3\n",                                        // a column short
    };
    for (const char* line : bad) {
        CGameListCatalog catalog;
        std::string error;
        // The good text is loaded first so the catalog has contents that the failing load must
        // leave untouched.
        ASSERT_TRUE(catalog.LoadText(good, error)) << error;
        EXPECT_FALSE(catalog.LoadText(good + line, error)) << line;
        EXPECT_EQ(error, "line 3: not a game-list entry") << line;
        EXPECT_EQ(catalog.Kinds().size(), 1u);  // what it had stays
    }
}

TEST(GameListCatalog, EachGameHasTheTablesOfItsLayout)
{
    const CGameListCatalog catalog = Shipped();
    // Kind 10 has its own layout line. Kind 2 has none, so LayoutOf falls back to kDefaultLayout.
    const SimServer::RoomLayout land = catalog.LayoutOf(10);
    EXPECT_EQ(land.tables, 30);
    EXPECT_EQ(land.chairs, 3);
    EXPECT_EQ(land.occupants, 16);
    const SimServer::RoomLayout none = catalog.LayoutOf(2);
    EXPECT_EQ(none.tables, CGameListCatalog::kDefaultLayout.tables);
    EXPECT_EQ(none.chairs, CGameListCatalog::kDefaultLayout.chairs);
    // Every room's kind id must resolve to a kind in the catalog.
    for (const tagGameServer& room : catalog.Rooms())
        EXPECT_NE(catalog.KindOf(room), nullptr) << room.wKindID << " has rooms but no game";

    // One layout to a game.
    CGameListCatalog twice;
    std::string error;
    EXPECT_FALSE(twice.LoadText("layout\t10\t20\t3\t0\nlayout\t10\t20\t3\t0\n", error));
    EXPECT_EQ(error, "line 2: not a game-list entry");
}

TEST(GameListServer, TheListFollowsTheLogOnReplyAndPrecedesItsEnd)
{
    CSimulatedServer server;
    CFrameClient client;
    ASSERT_TRUE(client.Connect(server.LogonPort()));
    ASSERT_TRUE(client.Send(71, 1, CSimulatedServer::AccountLogon("demo1", "123456")));

    std::vector<std::pair<std::uint16_t, std::vector<std::uint8_t>>> list;
    std::vector<std::string> heads;
    // Every main-72 message is kept as part of the list, in arrival order. Any other message is
    // recorded by its main/sub, and the loop stops at the first sub 102. A list message that
    // arrived after that would not be collected, and the comparison at the end would fail.
    for (;;) {
        const std::optional<PeerMessage> message = client.Receive();
        // If Receive gives no message, the test stops and prints the server's log.
        ASSERT_TRUE(message) << server.Log();
        if (message->main == 72) {
            list.emplace_back(message->sub, message->data);
            continue;
        }
        heads.push_back(std::to_string(message->main) + "/" + std::to_string(message->sub));
        if (message->sub == 102)
            break;
    }
    // Only the log-on reply and the message that ends the exchange may arrive alongside the list.
    EXPECT_EQ(heads, (std::vector<std::string>{"71/100", "71/102"}));
    // The shipped list, each room where its room server listens.
    CGameListCatalog expected = Shipped();
    // The expected list is the shipped catalog with each room placed at the simulated server's
    // address and at the port its room server listens on. A zero port means no room server was
    // started for that kind/server pair.
    for (std::size_t i = 0; i < expected.Rooms().size(); ++i) {
        const tagGameServer& room = expected.Rooms()[i];
        const std::uint16_t port = server.RoomPort(room.wKindID, room.wServerID);
        EXPECT_NE(port, 0);
        expected.PlaceRoom(i, CSimulatedServer::Address(), port);
    }
    // Sub ids and bodies are compared byte for byte and in order.
    EXPECT_EQ(list, expected.Messages());
    EXPECT_TRUE(server.Violations().empty());
}

}  // namespace
