// The events that the completed list and the list functions fire, as a script handler
// records them.
#include "lobby/gamelist/GameListEvents.h"
#include "lobby/gamelist/PlayedRecords.h"
#include "tests/lobby/GameListFixture.h"

namespace {

using Lines = std::vector<std::string>;

TEST_F(GameListFixture, TheCompletedListIsToldInOrder)
{
    SendList();
    WritePlayedRecord(0, 10, 2);  // an ordinary room
    WritePlayedRecord(1, 9, 1);   // a match room
    WritePlayedRecord(2, 77, 1);  // not in the list: skipped without an index
    // The finish message sets off all the events below at once.
    ASSERT_TRUE(Send(SUB_GP_LIST_FINISH, {}));
    // Type 101 has no games and counts 0, and game 3 is missing from the game events. Rooms follow
    // in list order; 10/2 with 300 online is marked full, and 10/5 with 299 is not. Recent items
    // follow record order: record 0 gives the ordinary item with index 0, record 1 the match item
    // with index 1. Only type 1 is expanded.
    EXPECT_EQ(Events(), (Lines{
                            "ADD_GAME_TYPE|休闲|1|3|1",
                            "ADD_GAME_TYPE|棋牌|2|4|2",
                            "ADD_GAME_TYPE|最近|101|5|0",
                            "ADD_GAME_KIND|斗地主|10|210|40|false|1",
                            "ADD_GAME_KIND|象棋|20|220|7|false|2",
                            "ADD_GAME_KIND|围棋|9|209|0|false|2",
                            "UPDATE_MATTCH_ROOM_USER_CNT|10|1|5|1|false",
                            "UPDATE_MATTCH_ROOM_USER_CNT|10|2|300|1|true",
                            "UPDATE_MATTCH_ROOM_USER_CNT|10|3|0|1|false",
                            "UPDATE_MATTCH_ROOM_USER_CNT|10|4|0|1|false",
                            "UPDATE_MATTCH_ROOM_USER_CNT|10|5|299|1|false",
                            "UPDATE_MATTCH_ROOM_USER_CNT|10|6|12|1|false",
                            "UPDATE_MATTCH_ROOM_USER_CNT|20|1|1|2|false",
                            "UPDATE_MATTCH_ROOM_USER_CNT|20|2|0|2|false",
                            "UPDATE_MATTCH_ROOM_USER_CNT|9|1|0|2|false",
                            "ADD_RECENT_SERVER_ITEM|0|10|斗地主|2|1002|2002|3002|300|false",
                            "ADD_MATCH_SERVER_ITEM|1|9|GM|1|g|11|周末 20:05—21:30|0|2",
                            "GAME_KIND_FINISH",
                            "EXPAND_GAME_TYPE|1|3",
                        }));
    // The games' total reaches the root item and the list's total; kind 3 is left out.
    EXPECT_EQ(list.GetOnlineTotal(), 47u);
    // The root keeps the total in its first counter: 40 + 7 + 0 = 47.
    EXPECT_EQ(list.GetRootItem(0)->GetRootInfo().dwCounters[0], 47u);
}

TEST_F(GameListFixture, RecentRoomsNeedTheHistoryTypeOrTheSetting)
{
    using namespace gamelisttest;
    // Only type 1 is sent, without the type 101 seen in the full list, so recent rooms depend on
    // the setting alone.
    Send(SUB_GP_LIST_TYPE, Body({Type(1, "休闲")}));
    Send(SUB_GP_LIST_KIND, Body({Kind(1, 10, "斗地主")}));
    Send(SUB_GP_LIST_SERVER, Body({Room(10, 2, "N1", 3)}));
    WritePlayedRecord(0, 10, 2);
    WritePlayedRecord(1, 10, std::nullopt);  // no server id: skipped
    Run("UpdateRecentGameServer()");
    // With neither that type nor the setting, nothing is listed.
    EXPECT_EQ(Events(), Lines{});

    GetFrameSettings().m_nGameHistory = 1;
    Run("UpdateRecentGameServer()");
    // With the history setting on, record 0 is listed; record 1, which has no server id, still
    // gives nothing.
    EXPECT_EQ(Events(), (Lines{"ADD_RECENT_SERVER_ITEM|0|10|斗地主|2|1002|2002|3002|3|false"}));

    GetFrameSettings().m_nMaxHistoryItem = 0;
    Run("UpdateRecentGameServer()");
    // A maximum of zero history items lists none, even with the setting on.
    EXPECT_EQ(Events(), Lines{});
}

TEST_F(GameListFixture, MissingPlayedRecordsAreMadeWithZeros)
{
    WritePlayedRecord(1, 10, 2);
    // Loading three records fills each missing slot with zeros and keeps the slot already written.
    LoadPlayedRecords(3);
    for (int i : {0, 2}) {
        const std::optional<PlayedRecord> record = ReadPlayedRecord(i);
        ASSERT_TRUE(record) << i;
        EXPECT_EQ(record->dwKindID, 0u);
        EXPECT_EQ(record->dwServerID, 0u);
        EXPECT_EQ(record->dwTime, 0u);
    }
    EXPECT_EQ(ReadPlayedRecord(1)->dwServerID, 2u);  // kept as it was
    EXPECT_EQ(ReadPlayedRecord(1)->dwTime, 1234u);
    // Slot 3 lies beyond the three loaded, so there is no record.
    EXPECT_FALSE(ReadPlayedRecord(3));
}

TEST_F(GameListFixture, RoomsOfAGameAreTrainingThenOrdinaryThenMatchRooms)
{
    SendList();
    Events();
    Run("UpdateAllServerItem(10)");
    // Training rooms come first, then ordinary rooms, each group under its header. ADD_SERVER_ITEM
    // indexes run on across both groups (0 to 3), while match items start again at 0. Each item is
    // followed by its count update.
    EXPECT_EQ(Events(), (Lines{
                            "BEGIN_EDUCATE_SERVER_ITEM|斗地主",
                            "ADD_SERVER_ITEM|0|10|T1|1|1001|2001|3001|5|1",
                            "UPDATE_MATTCH_ROOM_USER_CNT|10|1|5|1|false",
                            "ADD_SERVER_ITEM|1|10|T2|4|1004|2004|3004|0|1",
                            "UPDATE_MATTCH_ROOM_USER_CNT|10|4|0|1|false",
                            "BEGIN_NORMAL_SERVER_ITEM|斗地主",
                            "ADD_SERVER_ITEM|2|10|N1|2|1002|2002|3002|300|1",
                            "UPDATE_MATTCH_ROOM_USER_CNT|10|2|300|1|true",
                            "ADD_SERVER_ITEM|3|10|N2|5|1005|2005|3005|299|1",
                            "UPDATE_MATTCH_ROOM_USER_CNT|10|5|299|1|false",
                            "BEGIN_MATCH_SERVER_ITEM|斗地主|10",
                            // A match text of 23 characters reaches the script whole.
                            "ADD_MATCH_SERVER_ITEM|0|10|M1|3|abcdefghijklmnopqrstuvw|13|周末 20:05—21:30|0|1",
                            "UPDATE_MATTCH_ROOM_USER_CNT|10|3|0|1|false",
                            "ADD_MATCH_SERVER_ITEM|1|10|M2|6|周末赛|16|周末 20:05—21:30|12|1",
                            "UPDATE_MATTCH_ROOM_USER_CNT|10|6|12|1|false",
                        }));

    // A game with match rooms only opens the match group alone.
    Run("UpdateAllServerItem(9)");
    EXPECT_EQ(Events(), (Lines{
                            "BEGIN_MATCH_SERVER_ITEM|围棋|9",
                            "ADD_MATCH_SERVER_ITEM|0|9|GM|1|g|11|周末 20:05—21:30|0|2",
                            "UPDATE_MATTCH_ROOM_USER_CNT|9|1|0|2|false",
                        }));
    // An unknown game and a non-number argument both give no events.
    Run("UpdateAllServerItem(77)");
    Run("UpdateAllServerItem('x')");
    EXPECT_EQ(Events(), Lines{});
}

TEST_F(GameListFixture, RoomFiguresBecomeTextsWithACurrencyDivisor)
{
    SendList();
    Events();
    // With a divisor of 100, each figure is shown divided, with two decimals.
    GetFrameSettings().m_nFloatDividend = 100;
    Run("UpdateAllServerItem(20)");
    EXPECT_EQ(Events(), (Lines{
                            "BEGIN_NORMAL_SERVER_ITEM|象棋",
                            "ADD_SERVER_ITEM|0|20|X1|1|10.01|20.01|30.01|1|2",
                            "UPDATE_MATTCH_ROOM_USER_CNT|20|1|1|2|false",
                            "BEGIN_MATCH_SERVER_ITEM|象棋|20",
                            "ADD_MATCH_SERVER_ITEM|0|20|XM|2|x|12|周末 20:05—21:30|0|2",
                            "UPDATE_MATTCH_ROOM_USER_CNT|20|2|0|2|false",
                        }));
}

TEST_F(GameListFixture, MatchRoomsAreSortedByGameHighestFirst)
{
    SendList();
    Events();
    // With 0, every match room is listed, grouped by game, with games in falling id order: 20, 10,
    // 9. The index runs 0 to 3 across the groups, and the game field carries the argument 0, not
    // the room's game.
    Run("UpdateAllMatchServer(0)");
    EXPECT_EQ(Events(), (Lines{
                            "BEGIN_MATCH_SERVER_ITEM|象棋|20",
                            "ADD_MATCH_SERVER_ITEM|0|0|XM|2|x|12|周末 20:05—21:30|0|2",
                            "UPDATE_MATTCH_ROOM_USER_CNT|20|2|0|2|false",
                            "BEGIN_MATCH_SERVER_ITEM|斗地主|10",
                            "ADD_MATCH_SERVER_ITEM|1|0|M1|3|abcdefghijklmnopqrstuvw|13|周末 20:05—21:30|0|1",
                            "UPDATE_MATTCH_ROOM_USER_CNT|10|3|0|1|false",
                            "ADD_MATCH_SERVER_ITEM|2|0|M2|6|周末赛|16|周末 20:05—21:30|12|1",
                            "UPDATE_MATTCH_ROOM_USER_CNT|10|6|12|1|false",
                            "BEGIN_MATCH_SERVER_ITEM|围棋|9",
                            "ADD_MATCH_SERVER_ITEM|3|0|GM|1|g|11|周末 20:05—21:30|0|2",
                            "UPDATE_MATTCH_ROOM_USER_CNT|9|1|0|2|false",
                        }));
    // A game id limits the list to that game's match rooms, and the game field then shows 9.
    Run("UpdateAllMatchServer(9)");
    EXPECT_EQ(Events(), (Lines{
                            "BEGIN_MATCH_SERVER_ITEM|围棋|9",
                            "ADD_MATCH_SERVER_ITEM|0|9|GM|1|g|11|周末 20:05—21:30|0|2",
                            "UPDATE_MATTCH_ROOM_USER_CNT|9|1|0|2|false",
                        }));
}

TEST_F(GameListFixture, GamesAreListedByTypeOrAllAtOnceOrByTheirMatchRooms)
{
    SendList();
    Events();
    // A type id lists only the games of that type.
    Run("UpdateAllGames(1)");
    EXPECT_EQ(Events(), (Lines{"ADD_GAME_KIND|斗地主|10|210|40|false|1"}));
    Run("UpdateAllGames(0)");
    // Type 0 lists nothing unless m_nOvikLobby is set; then it lists every game.
    EXPECT_EQ(Events(), Lines{});
    GetFrameSettings().m_nOvikLobby = 1;
    Run("UpdateAllGames(0)");
    EXPECT_EQ(Events(), (Lines{"ADD_GAME_KIND|斗地主|10|210|40|false|1", "ADD_GAME_KIND|象棋|20|220|7|false|2",
                               "ADD_GAME_KIND|围棋|9|209|0|false|2"}));
    // The match listing sends the same games with the field before the type id set to true.
    Run("UpdateAllMatchGames()");
    EXPECT_EQ(Events(), (Lines{"ADD_GAME_KIND|斗地主|10|210|40|true|1", "ADD_GAME_KIND|象棋|20|220|7|true|2",
                               "ADD_GAME_KIND|围棋|9|209|0|true|2"}));
}

TEST(MatchSchedule, NamesTheDayAndBothTimes)
{
    // The fields left unset are expected to read zero: day code 0 names the first day in the
    // table.
    tagMatchBlock match;
    match.wStartHour = 9;
    match.wEndHour = 10;
    match.wEndMinute = 5;
    EXPECT_EQ(MatchScheduleText(match), "每天 09:00—10:05");
    // Day code 9 is the last name in the table.
    match.wDayCode = 9;
    EXPECT_EQ(MatchScheduleText(match), "今天 09:00—10:05");
    match.wDayCode = 10;  // no such day: no name, never a read past the table
    EXPECT_EQ(MatchScheduleText(match), " 09:00—10:05");
}

}  // namespace
