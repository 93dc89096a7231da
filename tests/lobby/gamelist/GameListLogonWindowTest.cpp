// The game list through the program's own parts: the script's "Login", the log-on window
// with the real client-socket component, the simulated platform server, and the scripts
// that record the list's events and pick a room.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "foundation/ClientConfig.h"
#include "foundation/FrameSettings.h"
#include "lobby/gamelist/GameListData.h"
#include "lobby/scriptapi/GameListLuaApi.h"
#include "lobby/scriptapi/LogonAccountLuaApi.h"
#include "lobby/logon/PlazaWnd.h"
#include "lobby/gamelist/PlayedRecords.h"
#include "lobby/ServerAddresses.h"
#include "lobby/logon/UsersFile.h"
#include "platform/win32/MessageQueue.h"
#include "platform/win32/Registry.h"
#include "tests/support/RoomHostStandIn.h"
#include "tests/lobby/LobbyFixture.h"
#include "tests/lobby/PlazaFakes.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/SimulatedServer.h"
#include "tests/support/widgets/WidgetTestApp.h"

namespace {

using Lines = std::vector<std::string>;

// Spells a number in decimal, so expected event text is built the way the events write numbers:
// 800001 becomes "800001".
std::string N(std::uint32_t value)
{
    return std::to_string(value);
}

class GameListLogonWindow : public LobbyFixture {
protected:
    // The order matters: the widget application exists before any window, and the frame settings
    // are reset and set before the log-on window is created.
    void SetUp() override
    {
        widgettest::EnsureWidgetApplication();
        testsupport::ProgramFolder();  // the client-socket module is loaded from there
        LobbyFixture::SetUp();
        queue = std::make_unique<win32::CMessageQueue>();
        GetPushedServerList().Clear();
        GetFrameSettings() = CFrameSettings{};
        GetFrameSettings().m_nSuccessLogonServer = 1;
        GetFrameSettings().m_nGameHistory = 1;
        // The log-on goes to the simulated server: its address is the one added here, and the port
        // is the one that server listens on.
        frame.logonServers.Add(TestSupport::CSimulatedServer::Address());
        frame.configInts["LOGON:ServerPort"] = server.LogonPort();
        // Users.dat is loaded before the window is created, with a fixed identifier for when the
        // file holds none.
        UsersFile::Load(CClientConfig::GetInstance(), "00163e5a7bc1");
        plaza = std::make_unique<CPlazaWnd>();
        ASSERT_TRUE(plaza->CreateLogonWindow(nullptr));
        RegisterLogOnAccountLuaApi(state);
        RegisterGameListRoomsMatchesLuaApi(state);
        Record({"ADD_GAME_TYPE", "ADD_GAME_KIND", "GAME_KIND_FINISH", "EXPAND_GAME_TYPE",
                "UPDATE_MATTCH_ROOM_USER_CNT", "ADD_MATCH_SERVER_ITEM", "ADD_RECENT_SERVER_ITEM", "ADD_SERVER_ITEM",
                "BEGIN_NORMAL_SERVER_ITEM", "BEGIN_EDUCATE_SERVER_ITEM", "BEGIN_MATCH_SERVER_ITEM"});
    }
    // The window goes before the message queue, the reverse of their creation. The frame settings
    // are reset so the next test starts from their defaults.
    void TearDown() override
    {
        plaza.reset();
        queue.reset();
        GetFrameSettings() = CFrameSettings{};
        LobbyFixture::TearDown();
    }

    // Runs the loop until the scripts were told that the list is complete; the events so
    // far are returned.
    Lines WaitForTheList()
    {
        Lines seen;
        // Each call of Events() yields the events recorded since the last one, so they are moved
        // into seen and the search covers all of them.
        const bool done = testsupport::RunNestedLoopUntil([&] {
            for (std::string& event : Events())
                seen.push_back(std::move(event));
            return std::find(seen.begin(), seen.end(), "GAME_KIND_FINISH") != seen.end();
        });
        // EXPECT rather than ASSERT: the events seen so far are still returned, and the server's
        // log shows how far the exchange got.
        EXPECT_TRUE(done) << "the list never came\n" << server.Log();
        return seen;
    }

    // Expected values come from the simulated platform's own catalogue, so the test follows its
    // data rather than fixed numbers.
    const SimServer::CGameListCatalog& Catalog() { return server.Platform().GameList(); }

    TestSupport::CSimulatedServer server;
    FakeMainFrame frame;
    CRoomHostStandIn host;
    std::unique_ptr<win32::CMessageQueue> queue;
    std::unique_ptr<CPlazaWnd> plaza;
};

TEST_F(GameListLogonWindow, AfterTheLogOnTheScriptsHaveTheWholeListAndPickARoom)
{
    // A recently played room that the list knows.
    const tagGameServer& played = Catalog().Rooms().back();
    win32::HKEY key = nullptr;
    // The played-room record is written before the log-on, so it is in place when the window reads
    // the played rooms.
    ASSERT_EQ(win32::RegOpenKeyA(win32::HKEY_CURRENT_USER, PlayedRecordKey(0).c_str(), &key), win32::ERROR_SUCCESS)
        << "the log-on window makes the played-room keys";
    // Both ids are widened to 32 bits, so each value is the 4 bytes that a REG_DWORD holds.
    const std::uint32_t ids[] = {played.wKindID, played.wServerID};
    win32::RegSetValueExA(key, "GameKindID", 0, win32::REG_DWORD, reinterpret_cast<const std::uint8_t*>(&ids[0]), 4);
    win32::RegSetValueExA(key, "ServerID", 0, win32::REG_DWORD, reinterpret_cast<const std::uint8_t*>(&ids[1]), 4);
    win32::RegCloseKey(key);

    Run("Login('demo1', '123456')");
    const Lines events = WaitForTheList();
    EXPECT_TRUE(server.Violations().empty());

    // One event per type, game and room, in the order of the server's data.
    Lines types;
    Lines games;
    Lines rooms;
    for (const std::string& event : events) {
        // rfind(prefix, 0) == 0 tests whether the event starts with the prefix. Room events are
        // cut after the server id: the prefix is 28 characters, so find('|', 28) gives the pipe
        // after the kind id and the next find gives the pipe after the server id. This turns
        // "UPDATE_MATTCH_ROOM_USER_CNT|10|5|37" into "UPDATE_MATTCH_ROOM_USER_CNT|10|5".
        if (event.rfind("ADD_GAME_TYPE|", 0) == 0)
            types.push_back(event);
        else if (event.rfind("ADD_GAME_KIND|", 0) == 0)
            games.push_back(event);
        else if (event.rfind("UPDATE_MATTCH_ROOM_USER_CNT|", 0) == 0)
            rooms.push_back(event.substr(0, event.find('|', event.find('|', 28) + 1)));
    }
    Lines expectedTypes;
    for (const tagGameType& type : Catalog().Types())
        expectedTypes.push_back(std::string(type.szTypeName) + "|" + N(type.wTypeID));
    Lines expectedGames;
    // Only kinds with an id of 5 or more are expected as ADD_GAME_KIND events, in catalogue order,
    // with a false field before the type id.
    for (const tagGameKind& kind : Catalog().Kinds())
        if (kind.wKindID >= 5)
            expectedGames.push_back("ADD_GAME_KIND|" + std::string(kind.szKindName) + "|" + N(kind.wKindID) + "|" +
                                    N(kind.wDisplayNumber) + "|" + N(kind.dwOnLineCount) + "|false|" + N(kind.wTypeID));
    Lines expectedRooms;
    for (const tagGameServer& room : Catalog().Rooms())
        expectedRooms.push_back("UPDATE_MATTCH_ROOM_USER_CNT|" + N(room.wKindID) + "|" + N(room.wServerID));
    // Sizes are asserted first so the indexed loop stays within both vectors; each type event is
    // then checked only up to the pipe after its id.
    ASSERT_EQ(types.size(), expectedTypes.size());
    for (std::size_t i = 0; i < types.size(); ++i)
        EXPECT_EQ(types[i].rfind("ADD_GAME_TYPE|" + expectedTypes[i] + "|", 0), 0u) << types[i];
    EXPECT_EQ(games, expectedGames);
    EXPECT_EQ(rooms, expectedRooms);
    // The kind name is taken from the list the window filled, so the played room's kind must be in
    // it. The event carries index 0, the room's ids, its three dwFigures values and its online
    // count.
    EXPECT_NE(std::find(events.begin(), events.end(),
                        "ADD_RECENT_SERVER_ITEM|0|" + N(played.wKindID) + "|" +
                            GetGameListData().FindKind(played.wKindID)->GetKindInfo().szKindName + "|" +
                            N(played.wServerID) + "|" + N(played.dwFigures[0]) + "|" + N(played.dwFigures[1]) + "|" +
                            N(played.dwFigures[2]) + "|" + N(played.dwOnLineCount) + "|false"),
              events.end());

    // The scripts query the list the window filled, and a room they pick reaches the host.
    EXPECT_TRUE(Holds("select(1, GetNextKindID(0)) == " + N(Catalog().Kinds().front().wKindID)));
    Run("ConnectGameServer(" + N(played.wServerID) + ", " + N(played.wKindID) + ")");
    ASSERT_FALSE(host.Requests().empty());
    EXPECT_EQ(host.Requests().back().rfind("EnterGameRoom ", 0), 0u);
}

}  // namespace
