// From the simulated platform server to the scripts: a log-on over a real connection, the
// game list that follows it read by the lobby, the events the scripts record, and a room
// chosen by a script reaching the room host.
#include "servers/GameList.h"
#include "tests/lobby/GameListFixture.h"
#include "tests/support/FrameClient.h"
#include "tests/support/SimulatedServer.h"

#include <map>

namespace {

using Lines = std::vector<std::string>;

// Lua's tostring of a number.
std::string N(std::uint32_t value)
{
    return std::to_string(value);
}

// Gives the type of the first game with this id in the catalog, or 0 when no game has it; used for
// rooms with station 0.
std::uint16_t TypeOfKind(const SimServer::CGameListCatalog& catalog, std::uint16_t kindId)
{
    for (const tagGameKind& kind : catalog.Kinds())
        if (kind.wKindID == kindId)
            return kind.wTypeID;
    return 0;
}

// The first match room and the first ordinary room of the list.
std::pair<const tagGameServer*, const tagGameServer*> RecentRooms(const SimServer::CGameListCatalog& catalog)
{
    // Both start null and each keeps the first room that fits, so either stays null when the
    // catalog has no such room; a training room is never picked as the ordinary one.
    const tagGameServer* match = nullptr;
    const tagGameServer* ordinary = nullptr;
    for (const tagGameServer& room : catalog.Rooms()) {
        if (room.IsMatchRoom() && match == nullptr)
            match = &room;
        if (!room.IsMatchRoom() && !room.IsTrainingRoom() && ordinary == nullptr)
            ordinary = &room;
    }
    return {match, ordinary};
}

// What the server's data says the scripts must hear when the list is complete, worked out
// from the data alone; `match` and `ordinary` are the recently played rooms 0 and 1.
Lines ExpectedListEvents(const SimServer::CGameListCatalog& catalog, const tagGameServer& match,
                         const tagGameServer& ordinary)
{
    Lines expected;
    // Games with ids below 5 are left out of every count and event here, as they are left out of
    // the total the test compares.
    std::map<std::uint16_t, int> gamesOfType;
    for (const tagGameKind& kind : catalog.Kinds())
        if (kind.wKindID >= 5)
            ++gamesOfType[kind.wTypeID];
    // One ADD_GAME_TYPE per type in catalog order, ending with its number of games; a type with
    // none gets 0 from the map's default.
    for (const tagGameType& type : catalog.Types())
        expected.push_back("ADD_GAME_TYPE|" + std::string(type.szTypeName) + "|" + N(type.wTypeID) + "|" +
                           N(type.wDisplayNumber) + "|" + N(gamesOfType[type.wTypeID]));
    for (const tagGameKind& kind : catalog.Kinds()) {
        if (kind.wKindID < 5)
            continue;
        expected.push_back("ADD_GAME_KIND|" + std::string(kind.szKindName) + "|" + N(kind.wKindID) + "|" +
                           N(kind.wDisplayNumber) + "|" + N(kind.dwOnLineCount) + "|false|" + N(kind.wTypeID));
    }
    for (const tagGameServer& room : catalog.Rooms()) {
        // A room under no station reports its game's type in the station field.
        const std::uint16_t stationOrType = room.wStationID != 0 ? room.wStationID : TypeOfKind(catalog, room.wKindID);
        // A room counts as full at 300 online or more.
        expected.push_back("UPDATE_MATTCH_ROOM_USER_CNT|" + N(room.wKindID) + "|" + N(room.wServerID) + "|" +
                           N(room.dwOnLineCount) + "|" + N(stationOrType) + "|" +
                           (room.dwOnLineCount >= 300 ? "true" : "false"));
    }
    {
        const tagMatchBlock& m = match.Match;
        // Day names are indexed by the match's day code to build the same schedule text the lobby
        // sends.
        const char* const days[] = {"每天", "星期一", "星期二", "星期三", "星期四", "星期五", "星期六", "星期天", "周末", "今天"};
        char schedule[64];
        std::snprintf(schedule, sizeof schedule, "%s %02d:%02d—%02d:%02d", days[m.wDayCode], m.wStartHour,
                      m.wStartMinute, m.wEndHour, m.wEndMinute);
        // The match room is played record 0 and the ordinary room is record 1, so the match item
        // comes first with index 0.
        expected.push_back("ADD_MATCH_SERVER_ITEM|0|" + N(match.wKindID) + "|" + match.szServerName + "|" +
                           N(match.wServerID) + "|" + m.szMatchText + "|" + N(m.wFirstMatchNumber) + "|" + schedule +
                           "|" + N(match.dwOnLineCount) + "|" + N(TypeOfKind(catalog, match.wKindID)));
        // The loop does not stop at a hit, so the name is that of the last catalog game with the
        // room's game id.
        std::string kindName;
        for (const tagGameKind& kind : catalog.Kinds())
            if (kind.wKindID == ordinary.wKindID)
                kindName = kind.szKindName;
        expected.push_back("ADD_RECENT_SERVER_ITEM|1|" + N(ordinary.wKindID) + "|" + kindName + "|" +
                           N(ordinary.wServerID) + "|" + N(ordinary.dwFigures[0]) + "|" + N(ordinary.dwFigures[1]) +
                           "|" + N(ordinary.dwFigures[2]) + "|" + N(ordinary.dwOnLineCount) + "|false");
    }
    // GAME_KIND_FINISH follows all items, and only after it come the types to expand, those whose
    // wExpand is nonzero.
    expected.push_back("GAME_KIND_FINISH");
    for (const tagGameType& type : catalog.Types())
        if (type.wExpand != 0)
            expected.push_back("EXPAND_GAME_TYPE|" + N(type.wTypeID) + "|" + N(type.wDisplayNumber));
    return expected;
}

class GameListEndToEnd : public GameListFixture {
protected:
    // Logs demo1 on and hands every game-list message to the log-on window's half.
    void LogOnAndReadTheList()
    {
        // Connects to the simulated log-on port and sends an account log-on as main 71, sub 1.
        TestSupport::CFrameClient client;
        ASSERT_TRUE(client.Connect(server.LogonPort()));
        ASSERT_TRUE(client.Send(71, 1, TestSupport::CSimulatedServer::AccountLogon("demo1", "123456")));
        // Reads until main 71, sub 102 arrives; a failed receive ends the helper with the server's
        // log attached.
        for (;;) {
            std::optional<TestSupport::PeerMessage> message = client.Receive();
            ASSERT_TRUE(message) << server.Log();
            // Only server-list messages go to the lobby, and an empty body is passed as null with
            // length 0.
            if (message->main == MDM_GP_SERVER_LIST) {
                EXPECT_TRUE(plaza.OnServerListMessage(CMD_Command{message->main, message->sub},
                                                      message->data.empty() ? nullptr : message->data.data(),
                                                      static_cast<std::uint16_t>(message->data.size())))
                    << message->sub;
            }
            // Main 71, sub 102 ends the read; messages sent after it stay unread.
            if (message->main == 71 && message->sub == 102)
                break;
        }
    }

    const SimServer::CGameListCatalog& Catalog() { return server.Platform().GameList(); }

    // Looks a room up by game and server id in the server's own catalog, or gives null.
    const tagGameServer* CatalogRoom(std::uint16_t kindId, std::uint16_t serverId)
    {
        for (const tagGameServer& room : Catalog().Rooms())
            if (room.wKindID == kindId && room.wServerID == serverId)
                return &room;
        return nullptr;
    }

    TestSupport::CSimulatedServer server;
};

TEST_F(GameListEndToEnd, TheScriptsAreToldTheServersListExactly)
{
    const auto [match, ordinary] = RecentRooms(Catalog());
    ASSERT_TRUE(match && ordinary);
    // The played records are written before logging on, so the completed list finds both rooms.
    WritePlayedRecord(0, match->wKindID, match->wServerID);
    WritePlayedRecord(1, ordinary->wKindID, ordinary->wServerID);

    LogOnAndReadTheList();

    const Lines expected = ExpectedListEvents(Catalog(), *match, *ordinary);
    EXPECT_EQ(Events(), expected);
    // The expected total sums only the catalog games with ids of 5 or more.
    std::uint32_t total = 0;
    for (const tagGameKind& kind : Catalog().Kinds())
        total += kind.wKindID >= 5 ? kind.dwOnLineCount : 0;
    EXPECT_EQ(list.GetOnlineTotal(), total);
    EXPECT_EQ(list.GetServerCount(), static_cast<int>(Catalog().Rooms().size()));
    EXPECT_EQ(list.GetMatchKindCount(), static_cast<int>(Catalog().MatchKinds().size()));
    EXPECT_TRUE(plaza.GetTree().IsExpandAll() == Catalog().ExpandAll());
}

TEST_F(GameListEndToEnd, ScriptsQueryTheListAndEnterARoom)
{
    LogOnAndReadTheList();
    // Drains the log-on's events so the checks below see only what the scripts cause.
    Events();

    // Every game by index, as the server sent them.
    Run("__kinds = '' local i = 0 while true do local id, order = GetNextKindID(i) if not id then break end "
        "__kinds = __kinds .. id .. ':' .. order .. ' ' i = i + 1 end");
    // The script calls GetNextKindID from 0 until it returns nil, so the expected text lists every
    // catalog game with its sort id, in catalog order.
    std::string kinds;
    for (const tagGameKind& kind : Catalog().Kinds())
        kinds += N(kind.wKindID) + ":" + N(kind.wSortID) + " ";
    EXPECT_EQ(Global("__kinds"), kinds);

    // A game's rooms: one ADD_SERVER_ITEM or ADD_MATCH_SERVER_ITEM per room of the game.
    const std::uint16_t kindId = Catalog().Rooms().front().wKindID;
    std::size_t roomsOfKind = 0;
    for (const tagGameServer& room : Catalog().Rooms())
        roomsOfKind += room.wKindID == kindId;
    Run("UpdateAllServerItem(" + N(kindId) + ")");
    std::size_t listed = 0;
    for (const std::string& line : Events())
        listed += line.rfind("ADD_SERVER_ITEM|", 0) == 0 || line.rfind("ADD_MATCH_SERVER_ITEM|", 0) == 0;
    EXPECT_EQ(listed, roomsOfKind);

    // A room the script picks reaches the room host.
    const tagGameServer& room = Catalog().Rooms().back();
    ASSERT_NE(CatalogRoom(room.wKindID, room.wServerID), nullptr);
    // CombineKindIDServerID takes the server id first and the game id second.
    Run("EnterLockedRoom(CombineKindIDServerID(" + N(room.wServerID) + ", " + N(room.wKindID) + "))");
    // Exactly one request reaches the room host, naming the game and then the server.
    EXPECT_EQ(host.Requests(), (Lines{"EnterGameRoom " + N(room.wKindID) + " " + N(room.wServerID)}));
}

}  // namespace
