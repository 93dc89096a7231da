/*
 * Tests the game-list store against a tree sink that writes down every insert and update notice. A
 * fixture fills the list through the Insert calls in parent-first order: types, games, match
 * kinds, stations, then rooms. Each test then makes one change and compares the notices, and a
 * text dump of the whole tree, with what is expected. The parameterized cases fix which records
 * are skipped, which are refreshed in place and how a game's online count is summed. Further tests
 * cover refused calls, lookups, replacing the sink, deep child searches and the installed check on
 * process names.
 */
#include "lobby/gamelist/GameListData.h"
#include "lobby/gamelist/GameListTree.h"
#include "tests/lobby/GameListWire.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace gamelisttest;

// Wraps Room with the name fixed to "room" and the station moved to third place, so the cases
// below read kind, id, station, online; station 0 means the room hangs directly under its game.
tagGameServer Server(std::uint16_t kind, std::uint16_t id, std::uint16_t station, std::uint32_t online)
{
    return Room(kind, id, "room", online, 0, station);
}

// The tree's sums, with every notice written down.
class RecordingTree : public CGameListTree {
public:
    // Records the notice first and then hands it to the base tree, so the base's own update
    // handling still runs.
    void OnItemUpdate(CGameListNode* node) override
    {
        notices.push_back("update " + Name(node));
        CGameListTree::OnItemUpdate(node);
    }
    // Records inserts without calling the base tree, so the base's insert handling never runs in
    // these tests.
    void OnItemInsert(CGameListNode* node) override { notices.push_back("insert " + Name(node)); }

    // Labels a node by the ids in its record, with stations and rooms written as game/id, e.g.
    // "server 10/2"; a node kind the switch does not cover yields "?".
    static std::string Name(const CGameListNode* node)
    {
        switch (node->GetNodeKind()) {
        case ItemGenre_Type:
            return "type " + std::to_string(static_cast<const CGameListTypeItem*>(node)->GetTypeInfo().wTypeID);
        case ItemGenre_Kind:
            return "kind " + std::to_string(static_cast<const CGameListKindItem*>(node)->GetKindInfo().wKindID);
        case ItemGenre_MatchKind:
            return "match " +
                   std::to_string(static_cast<const CGameListMatchKindItem*>(node)->GetMatchKindInfo().wMatchKindID);
        case ItemGenre_Station: {
            const auto& s = static_cast<const CGameListStationItem*>(node)->GetStationInfo();
            return "station " + std::to_string(s.wKindID) + "/" + std::to_string(s.wStationID);
        }
        case ItemGenre_Server: {
            const auto& s = static_cast<const CGameListServerItem*>(node)->GetServerInfo();
            return "server " + std::to_string(s.wKindID) + "/" + std::to_string(s.wServerID);
        }
        case ItemGenre_Root:
            return "root";
        }
        return "?";
    }

    // Holds the notices in the order the list sent them; SetUp clears it so each test sees only
    // its own.
    std::vector<std::string> notices;
};

// The tree as text: one line per node, indented by depth, with the figures that change.
void Dump(const CGameListNode* node, int depth, std::string& out)
{
    out += std::string(depth, ' ') + RecordingTree::Name(node);
    if (node->GetNodeKind() == ItemGenre_Kind)
        out += " online " + std::to_string(static_cast<const CGameListKindItem*>(node)->GetKindInfo().dwOnLineCount);
    if (node->GetNodeKind() == ItemGenre_Server) {
        const auto& s = static_cast<const CGameListServerItem*>(node)->GetServerInfo();
        out += " st " + std::to_string(s.wStationID) + " online " + std::to_string(s.dwOnLineCount);
    }
    out += "\n";
    // The condition declares the child, so the walk stops at the first index where GetChild
    // returns null; a gap in the numbering would hide later children from the dump.
    for (int i = 0; const CGameListNode* child = node->GetChild(i); ++i)
        Dump(child, depth + 1, out);
}

// A small list: types 1 and 2; games 10 and 11 of type 1, game 20 of type 2; match kind 50
// of type 2; stations 10/1 and 10/2; rooms 10/1 (under the game), 10/2 (station 1), 10/3
// (station 2), 11/1.
class GameListInsert : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The sink is attached before anything is inserted, so the recording tree hears every
        // insert below.
        list.Initialize(&tree);
        const tagGameType types[] = {Type(1, "one"), Type(2, "two")};
        // Parents go in before their children: a game of a missing type, or a room of a missing
        // game or station, is skipped (see the cases below).
        list.InsertTypes(types, 2);
        const tagGameKind kinds[] = {Kind(1, 10, "game", 5), Kind(1, 11, "game"), Kind(2, 20, "game")};
        list.InsertKinds(kinds, 3);
        const tagGameMatchKind matches[] = {MatchKind(2, 50, "match", "Match.exe")};
        list.InsertMatchKinds(matches, 1);
        const tagGameStation stations[] = {Station(10, 1), Station(10, 2)};
        list.InsertStations(stations, 2);
        // Room 10/1 has station 0 and hangs under game 10; rooms 10/2 and 10/3 go under stations
        // 10/1 and 10/2; their online counts are 7, 3, 4 and 9.
        const tagGameServer servers[] = {Server(10, 1, 0, 7), Server(10, 2, 1, 3), Server(10, 3, 2, 4),
                                         Server(11, 1, 0, 9)};
        list.InsertServers(servers, 4);
        // Drops the notices of the set-up so every test starts from an empty record.
        tree.notices.clear();
    }
    std::string Tree() const
    {
        std::string out;
        // Root index 0 is the single root that Initialize makes.
        Dump(list.GetRootItem(0), 0, out);
        return out;
    }

    RecordingTree tree;
    CGameListData list;
};

// Game 10 shows 5, the count given with its record, and game 11 shows 0 although its room has 9,
// so inserting rooms does not add up online counts. The stations come before room 10/1 because
// they were inserted under game 10 first.
const char* const kBaseTree =
    "root\n"
    " type 1\n"
    "  kind 10 online 5\n"
    "   station 10/1\n"
    "    server 10/2 st 1 online 3\n"
    "   station 10/2\n"
    "    server 10/3 st 2 online 4\n"
    "   server 10/1 st 0 online 7\n"
    "  kind 11 online 0\n"
    "   server 11/1 st 0 online 9\n"
    " type 2\n"
    "  kind 20 online 0\n"
    "  match 50\n";

TEST_F(GameListInsert, BuildsTheTreeInArrivalOrder)
{
    EXPECT_EQ(Tree(), kBaseTree);
    EXPECT_EQ(list.GetKindCount(), 3);
    EXPECT_EQ(list.GetServerCount(), 4);
    // Rooms are indexed by arrival: 10/1, 10/2, 10/3, 11/1, so index 3 is the room of game 11 and
    // index 4 is past the end.
    EXPECT_EQ(list.GetServerItem(3)->GetServerInfo().wKindID, 11);
    EXPECT_EQ(list.GetServerItem(4), nullptr);
    EXPECT_EQ(list.GetKindItem(3), nullptr);  // an index equal to the count gives null
    EXPECT_EQ(list.GetKindItem(-1), nullptr);
    EXPECT_EQ(list.GetServerItem(0)->GetKindItem(), list.FindKind(10));
    // Room 10/2 is under station 1, so its station id is returned.
    EXPECT_EQ(list.GetServerItem(1)->GetStationOrType(), 1);
    EXPECT_EQ(list.GetServerItem(0)->GetStationOrType(), 1);  // station 0: the game's type
    EXPECT_STREQ(list.GetRootItem(0)->GetRootInfo().szCaption, "Miravel游戏");
}

// One parameterized case: an action on the filled list, the notices it must cause and the tree it
// must leave.
struct InsertCase {
    const char* name;
    std::function<bool(CGameListData&)> act;
    std::vector<std::string> notices;  // what the sink was told
    std::string tree;                  // the whole tree afterwards ("" = unchanged)
};

// Lets gtest print a case by its name instead of dumping the struct's bytes.
void PrintTo(const InsertCase& c, std::ostream* os) { *os << c.name; }

class GameListInsertRules : public GameListInsert, public ::testing::WithParamInterface<InsertCase> {};

// Every case runs on a freshly built fixture, so no case sees another's changes.
TEST_P(GameListInsertRules, ChangeTheTreeAsTheRulesSay)
{
    const InsertCase& c = GetParam();
    // Every action must return true, even one that skips its record: an Insert call that leaves a
    // record alone still succeeds.
    EXPECT_TRUE(c.act(list));
    EXPECT_EQ(tree.notices, c.notices);
    // An empty expected tree stands for the base tree, so cases that change nothing need not
    // repeat it.
    EXPECT_EQ(Tree(), c.tree.empty() ? std::string(kBaseTree) : c.tree);
}

template <typename Record, bool (CGameListData::*Insert)(const Record*, int)>
std::function<bool(CGameListData&)> Inserting(std::vector<Record> records)
{
    // The lambda keeps its own copy of the records, so they outlive the call that builds the case,
    // and passes their count as the int the Insert members take.
    return [records](CGameListData& list) { return (list.*Insert)(records.data(), static_cast<int>(records.size())); };
}
// Each alias fixes the record type and the member, so a case can write Kinds({Kind(...)}).
const auto Types = Inserting<tagGameType, &CGameListData::InsertTypes>;
const auto Kinds = Inserting<tagGameKind, &CGameListData::InsertKinds>;
const auto Matches = Inserting<tagGameMatchKind, &CGameListData::InsertMatchKinds>;
const auto Stations = Inserting<tagGameStation, &CGameListData::InsertStations>;
const auto Servers = Inserting<tagGameServer, &CGameListData::InsertServers>;

// Game 10's online count is summed over its station-0 rooms only: setting 10/1 to 11 gives 11,
// while setting 10/2 (under station 1) to 100 gives 7, the value of 10/1 alone, replacing the 5
// from the record; each records just the room's update. OnKindRefreshed reports each room of the
// game in arrival order, 10/1, 10/2, 10/3, then sums again to 7. A known room sent again is
// changed in place without a notice, even with another station: 10/3 keeps its node under station
// 10/2.
INSTANTIATE_TEST_SUITE_P(
    Rules, GameListInsertRules,
    ::testing::Values(
        InsertCase{"known_type_is_left_alone", Types({Type(1, "again")}), {}, ""},
        InsertCase{"new_type_joins_the_root",
                   Types({Type(3, "three")}),
                   {"insert type 3"},
                   std::string(kBaseTree) + " type 3\n"},
        InsertCase{"game_of_a_missing_type_is_skipped", Kinds({Kind(9, 90, "game")}), {}, ""},
        InsertCase{"known_game_is_not_updated", Kinds({Kind(1, 10, "game", 999)}), {}, ""},
        InsertCase{"same_game_id_under_another_type_is_a_new_node",
                   Kinds({Kind(2, 10, "game")}),
                   {"insert kind 10"},
                   std::string(kBaseTree) + "  kind 10 online 0\n"},
        InsertCase{"known_match_kind_is_left_alone", Matches({MatchKind(2, 50, "match", "Match.exe")}), {}, ""},
        InsertCase{"match_kind_of_a_missing_type_is_skipped", Matches({MatchKind(7, 51, "match", "Match.exe")}), {}, ""},
        InsertCase{"station_of_a_missing_game_is_skipped", Stations({Station(99, 1)}), {}, ""},
        InsertCase{"known_station_is_left_alone", Stations({Station(10, 1)}), {}, ""},
        InsertCase{"room_of_a_missing_game_is_dropped", Servers({Server(99, 1, 0, 1)}), {}, ""},
        InsertCase{"room_of_a_missing_station_is_dropped", Servers({Server(10, 8, 5, 1)}), {}, ""},
        InsertCase{"room_with_station_0_hangs_under_its_game",
                   Servers({Server(20, 4, 0, 2)}),
                   {"insert server 20/4"},
                   "root\n type 1\n  kind 10 online 5\n   station 10/1\n    server 10/2 st 1 online 3\n"
                   "   station 10/2\n    server 10/3 st 2 online 4\n   server 10/1 st 0 online 7\n"
                   "  kind 11 online 0\n   server 11/1 st 0 online 9\n type 2\n  kind 20 online 0\n"
                   "   server 20/4 st 0 online 2\n  match 50\n"},
        InsertCase{"known_room_is_refreshed_in_place_without_a_notice",
                   Servers({Server(10, 3, 2, 40)}),
                   {},
                   "root\n type 1\n  kind 10 online 5\n   station 10/1\n    server 10/2 st 1 online 3\n"
                   "   station 10/2\n    server 10/3 st 2 online 40\n   server 10/1 st 0 online 7\n"
                   "  kind 11 online 0\n   server 11/1 st 0 online 9\n type 2\n  kind 20 online 0\n  match 50\n"},
        InsertCase{"known_room_moved_to_another_station_keeps_its_node",
                   Servers({Server(10, 3, 1, 6)}),
                   {},
                   "root\n type 1\n  kind 10 online 5\n   station 10/1\n    server 10/2 st 1 online 3\n"
                   "   station 10/2\n    server 10/3 st 1 online 6\n   server 10/1 st 0 online 7\n"
                   "  kind 11 online 0\n   server 11/1 st 0 online 9\n type 2\n  kind 20 online 0\n  match 50\n"},
        InsertCase{"known_room_to_a_missing_station_is_left_as_it_was", Servers({Server(10, 3, 7, 6)}), {}, ""},
        InsertCase{"same_server_id_of_another_game_is_another_room",
                   Servers({Server(11, 2, 0, 1)}),
                   {"insert server 11/2"},
                   "root\n type 1\n  kind 10 online 5\n   station 10/1\n    server 10/2 st 1 online 3\n"
                   "   station 10/2\n    server 10/3 st 2 online 4\n   server 10/1 st 0 online 7\n"
                   "  kind 11 online 0\n   server 11/1 st 0 online 9\n   server 11/2 st 0 online 1\n"
                   " type 2\n  kind 20 online 0\n  match 50\n"},
        InsertCase{"room_online_is_summed_over_the_games_direct_rooms",
                   [](CGameListData& l) { return l.SetServerOnline(l.FindServer(10, 1), 11); },
                   {"update server 10/1"},
                   "root\n type 1\n  kind 10 online 11\n   station 10/1\n    server 10/2 st 1 online 3\n"
                   "   station 10/2\n    server 10/3 st 2 online 4\n   server 10/1 st 0 online 11\n"
                   "  kind 11 online 0\n   server 11/1 st 0 online 9\n type 2\n  kind 20 online 0\n  match 50\n"},
        InsertCase{"a_room_under_a_station_sums_only_the_direct_rooms",
                   [](CGameListData& l) { return l.SetServerOnline(l.FindServer(10, 2), 100); },
                   {"update server 10/2"},
                   "root\n type 1\n  kind 10 online 7\n   station 10/1\n    server 10/2 st 1 online 100\n"
                   "   station 10/2\n    server 10/3 st 2 online 4\n   server 10/1 st 0 online 7\n"
                   "  kind 11 online 0\n   server 11/1 st 0 online 9\n type 2\n  kind 20 online 0\n  match 50\n"},
        InsertCase{"kind_online_is_stored_as_given",
                   [](CGameListData& l) { return l.SetKindOnline(11, 1234); },
                   {"update kind 11"},
                   "root\n type 1\n  kind 10 online 5\n   station 10/1\n    server 10/2 st 1 online 3\n"
                   "   station 10/2\n    server 10/3 st 2 online 4\n   server 10/1 st 0 online 7\n"
                   "  kind 11 online 1234\n   server 11/1 st 0 online 9\n type 2\n  kind 20 online 0\n  match 50\n"},
        InsertCase{"root_name_keeps_its_caption", [](CGameListData& l) { return l.SetRootName(77); },
                   {"update root"}, ""},
        InsertCase{"refresh_of_a_game_only_tells_the_sink", [](CGameListData& l) { return l.RefreshKind(20); },
                   {"update kind 20"}, ""},
        InsertCase{"an_installed_game_hands_each_of_its_rooms_on_and_is_summed_again",
                   [](CGameListData& l) { return l.RefreshKind(10) && l.OnKindRefreshed(10); },
                   {"update kind 10", "update server 10/1", "update server 10/2", "update server 10/3"},
                   "root\n type 1\n  kind 10 online 7\n   station 10/1\n    server 10/2 st 1 online 3\n"
                   "   station 10/2\n    server 10/3 st 2 online 4\n   server 10/1 st 0 online 7\n"
                   "  kind 11 online 0\n   server 11/1 st 0 online 9\n type 2\n  kind 20 online 0\n  match 50\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GameListInsert, RefusalsAndLookupsThatFindNothing)
{
    // A null record array with a count of zero is refused with false.
    EXPECT_FALSE(list.InsertTypes(nullptr, 0));
    EXPECT_FALSE(list.SetKindOnline(99, 1));
    EXPECT_FALSE(list.SetServerOnline(nullptr, 1));
    EXPECT_FALSE(list.RefreshKind(99));
    EXPECT_FALSE(list.OnKindRefreshed(99));
    EXPECT_FALSE(list.OnKindRefreshed(20));  // a game without rooms
    EXPECT_EQ(list.FindKind(50), nullptr);  // a match kind is no game
    EXPECT_EQ(list.FindMatchKind(50)->GetMatchKindInfo().wMatchKindID, 50);
    EXPECT_EQ(list.FindServer(10, 9), nullptr);
    EXPECT_EQ(list.FindStation(11, 1), nullptr);
    // GetKindServerAt takes an index over the whole room list, not within the game: index 0 is
    // room 10/1, so game 10 finds it and game 11 gets null.
    EXPECT_EQ(list.GetKindServerAt(10, 0), list.FindServer(10, 2 - 1));
    EXPECT_EQ(list.GetKindServerAt(11, 0), nullptr);  // room 0 is a room of game 10
    // None of the refused calls or failed lookups sent a notice.
    EXPECT_TRUE(tree.notices.empty());

    // A list never given Initialize has no root, so renaming the root fails.
    CGameListData empty;
    EXPECT_FALSE(empty.SetRootName(1));
    EXPECT_EQ(empty.GetRootItem(0), nullptr);
}

TEST_F(GameListInsert, ALaterLogOnWindowKeepsTheOneRootAndAGoneOneIsForgotten)
{
    RecordingTree second;
    // A second Initialize replaces the sink but makes no second root.
    EXPECT_TRUE(list.Initialize(&second));
    EXPECT_EQ(list.GetRootCount(), 1);
    list.DetachSink(&tree);  // not the sink any more: nothing changes
    list.SetKindOnline(10, 1);
    // Only the newest sink hears the change.
    EXPECT_EQ(second.notices, (std::vector<std::string>{"update kind 10"}));
    list.DetachSink(&second);
    list.SetKindOnline(10, 2);  // no sink to tell
    EXPECT_EQ(second.notices.size(), 1u);
    EXPECT_TRUE(tree.notices.empty());
}

TEST_F(GameListInsert, ChildSearchesGoDeepOnlyWhenAsked)
{
    CGameListKindItem* game = list.FindKind(10);
    // Room 10/3 lies under station 10/2, so a shallow search of the game misses it and a deep one
    // finds it.
    EXPECT_EQ(game->FindServerChild(10, 3, 2, false), nullptr);
    ASSERT_NE(game->FindServerChild(10, 3, 2, true), nullptr);
    EXPECT_EQ(game->FindServerChild(10, 3, 2, true), list.FindServer(10, 3));
    EXPECT_EQ(game->FindServerChild(10, 3, 1, true), nullptr);  // the station id must match
    EXPECT_EQ(game->FindStationChild(10, 2, false), list.FindStation(10, 2));
    // Stations sit two levels below the root, so only the deep search reaches them.
    EXPECT_EQ(list.GetRootItem(0)->FindStationChild(10, 2, false), nullptr);
    EXPECT_EQ(list.GetRootItem(0)->FindStationChild(10, 2, true), list.FindStation(10, 2));
    EXPECT_EQ(list.GetRootItem(0)->FindTypeChild(2), list.FindType(2));
    EXPECT_EQ(list.FindType(2)->FindMatchKindChild(50), list.FindMatchKind(50));
    EXPECT_EQ(list.FindType(1)->FindKindChild(11), list.FindKind(11));
}

TEST(GameListInstalled, OnlyAPlainProcessNameCountsAsInstalled)
{
    CGameListData list;
    // No sink is attached, since only the installed flags are checked here.
    list.Initialize(nullptr);
    const tagGameType type = Type(1, "t");
    list.InsertTypes(&type, 1);
    // A bare file name counts as installed; a relative path with separators and an empty name do
    // not.
    const tagGameKind kinds[] = {Kind(1, 10, "game", 0, "Land.exe"), Kind(1, 11, "game", 0, "../../bin/sh"), Kind(1, 12, "game", 0, "")};
    list.InsertKinds(kinds, 3);
    EXPECT_TRUE(list.FindKind(10)->IsInstalled());
    EXPECT_FALSE(list.FindKind(11)->IsInstalled());
    EXPECT_FALSE(list.FindKind(12)->IsInstalled());
    tagGameMatchKind match = MatchKind(1, 5, "match", "Match.exe");
    // The process name is overwritten after the record is built, so an absolute path reaches
    // InsertMatchKinds.
    std::strcpy(match.szProcessName, "/usr/bin/id");
    list.InsertMatchKinds(&match, 1);
    EXPECT_FALSE(list.FindMatchKind(5)->IsInstalled());
}

}  // namespace
