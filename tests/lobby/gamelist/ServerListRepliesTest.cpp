// The log-on server's game-list replies (main 72) read into the game list: every sub with
// exact, short and long bodies, both room record sizes in one stream, cut tails.
#include "lobby/gamelist/GameListData.h"
#include "lobby/gamelist/PlazaGameList.h"
#include "tests/lobby/GameListWire.h"

#include <gtest/gtest.h>

namespace {

using namespace gamelisttest;

// resize drops the bytes past size, making a body shorter than its record: Cut(kRoom5, 107) leaves
// one byte less than the 108-byte room record.
Bytes Cut(Bytes bytes, std::size_t size)
{
    bytes.resize(size);
    return bytes;
}

// The body is padded with 0x5A bytes, so the extra bytes are not zeros.
Bytes Longer(Bytes bytes, std::size_t extra)
{
    bytes.resize(bytes.size() + extra, 0x5A);
    return bytes;
}

// What the list holds, by ids: "types 1 | kinds 10 | matches - | stations 10/1 | rooms 10/5".
std::string Summary(const CGameListData& list)
{
    // Joins the ids of one group after its name, or writes "-" for an empty group: ids 1 and 2
    // give "types 1,2", and no ids give "matches -".
    auto group = [](const char* name, int count, auto id) {
        std::string text = std::string(name) + " ";
        for (int i = 0; i < count; ++i)
            text += (i ? "," : "") + id(i);
        return count == 0 ? text + "-" : text;
    };
    const std::string types = group("types", list.GetTypeCount(), [&](int i) {
        return std::to_string(list.GetTypeItem(i)->GetTypeInfo().wTypeID);
    });
    const std::string kinds = group("kinds", list.GetKindCount(), [&](int i) {
        return std::to_string(list.GetKindItem(i)->GetKindInfo().wKindID);
    });
    const std::string matches = group("matches", list.GetMatchKindCount(), [&](int i) {
        return std::to_string(list.GetMatchKindItem(i)->GetMatchKindInfo().wMatchKindID);
    });
    const std::string stations = group("stations", list.GetStationCount(), [&](int i) {
        const tagGameStation& s = list.GetStationItem(i)->GetStationInfo();
        return std::to_string(s.wKindID) + "/" + std::to_string(s.wStationID);
    });
    const std::string rooms = group("rooms", list.GetServerCount(), [&](int i) {
        const tagGameServer& s = list.GetServerItem(i)->GetServerInfo();
        // Match rooms get an "m" after their ids, so "10/7m" tells a match room apart from an
        // ordinary one.
        return std::to_string(s.wKindID) + "/" + std::to_string(s.wServerID) + (s.IsMatchRoom() ? "m" : "");
    });
    return types + " | " + kinds + " | " + matches + " | " + stations + " | " + rooms;
}

// The list that SetUp builds. A reply that is refused, or read with no whole record, must leave
// exactly this.
const char* const kBase = "types 1 | kinds 10 | matches - | stations 10/1 | rooms -";

struct ReplyCase {
    const char* name;
    std::uint16_t sub;
    Bytes body;
    bool taken;
    std::string after;  // "" = the base list unchanged
};

// Google Test finds PrintTo by argument-dependent lookup and prints a parameter with it, so
// failures name the case instead of dumping its bytes.
void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

class ServerListReplies : public ::testing::TestWithParam<ReplyCase> {
protected:
    void SetUp() override
    {
        // The list gets the plaza's tree before the first reply. The three base replies then add
        // one type, kind 10 and station 1 of kind 10, and an ASSERT stops the test if any of them
        // is not taken.
        list.Initialize(&plaza.GetTree());
        ASSERT_TRUE(Send(SUB_GP_LIST_TYPE, Body({Type(1, "休闲")})));
        ASSERT_TRUE(Send(SUB_GP_LIST_KIND, Body({Kind(1, 10, "斗地主")})));
        ASSERT_TRUE(Send(SUB_GP_LIST_STATION, Body({Station(10, 1)})));
        ASSERT_EQ(Summary(list), kBase);
    }
    bool Send(std::uint16_t sub, const Bytes& body)
    {
        // An empty body is passed as a null pointer with size 0; every body used here fits the
        // 16-bit size.
        return plaza.OnServerListMessage(CMD_Command{MDM_GP_SERVER_LIST, sub}, body.empty() ? nullptr : body.data(),
                                         static_cast<std::uint16_t>(body.size()));
    }

    CGameListData list;
    // Members are built in declaration order, so list exists before plaza is constructed from it.
    CPlazaGameList plaza{list};
};

TEST_P(ServerListReplies, ReadWholeRecordsOnly)
{
    const ReplyCase& c = GetParam();
    // The return value is checked apart from what the list holds. A room message counts as taken
    // even when it holds no whole record, as room_shorter_than_108_bytes expects.
    EXPECT_EQ(Send(c.sub, c.body), c.taken);
    EXPECT_EQ(Summary(list), c.after.empty() ? std::string(kBase) : c.after);
}

// One-record bodies shared by the cases, traced with the sizes the case names give.
// both_sizes_in_one_stream is 108 + 188 + 108 = 404 bytes and reads all three rooms in order. A
// tail of 108 + 33 keeps only 10/5, and so does 108 + 150, which stops inside the match block. A
// stray byte after 216 bytes is left over.
const Bytes kType2 = Body({Type(2, "棋牌")});
const Bytes kKind11 = Body({Kind(1, 11, "象棋")});
const Bytes kStation2 = Body({Station(10, 2)});
const Bytes kMatch50 = Body({MatchKind(1, 50, "比赛", "Match.exe")});
const Bytes kRoom5 = Body({Room(10, 5, "一区", 3)});
const Bytes kRoom6 = Body({Room(10, 6, "二区", 3, SERVER_FLAG_TRAINING, 1)});
const Bytes kMatchRoom7 = Body({MatchRoom(10, 7, "比赛一区", "周末赛")});

// The lambda names each instance after its case, so every name must be a valid test name: letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Subs, ServerListReplies,
    ::testing::Values(
        ReplyCase{"types_exact", SUB_GP_LIST_TYPE, kType2, true, "types 1,2 | kinds 10 | matches - | stations 10/1 | rooms -"},
        ReplyCase{"types_short", SUB_GP_LIST_TYPE, Cut(kType2, 37), false, ""},
        ReplyCase{"types_long", SUB_GP_LIST_TYPE, Longer(kType2, 1), false, ""},
        ReplyCase{"types_empty", SUB_GP_LIST_TYPE, {}, false, ""},
        ReplyCase{"kinds_exact", SUB_GP_LIST_KIND, kKind11, true, "types 1 | kinds 10,11 | matches - | stations 10/1 | rooms -"},
        ReplyCase{"kinds_short", SUB_GP_LIST_KIND, Cut(kKind11, 83), false, ""},
        ReplyCase{"kinds_long", SUB_GP_LIST_KIND, Longer(kKind11, 84 + 1), false, ""},
        ReplyCase{"stations_exact", SUB_GP_LIST_STATION, kStation2, true,
                  "types 1 | kinds 10 | matches - | stations 10/1,10/2 | rooms -"},
        ReplyCase{"stations_short", SUB_GP_LIST_STATION, Cut(kStation2, 39), false, ""},
        ReplyCase{"stations_long", SUB_GP_LIST_STATION, Longer(kStation2, 2), false, ""},
        ReplyCase{"match_kinds_exact", SUB_GP_LIST_MATCH_KIND, kMatch50, true,
                  "types 1 | kinds 10 | matches 50 | stations 10/1 | rooms -"},
        ReplyCase{"match_kinds_short", SUB_GP_LIST_MATCH_KIND, Cut(kMatch50, 80), false, ""},
        ReplyCase{"match_kinds_long", SUB_GP_LIST_MATCH_KIND, Longer(kMatch50, 4), false, ""},
        ReplyCase{"room_of_108_bytes", SUB_GP_LIST_SERVER, kRoom5, true,
                  "types 1 | kinds 10 | matches - | stations 10/1 | rooms 10/5"},
        ReplyCase{"match_room_of_188_bytes", SUB_GP_LIST_SERVER, kMatchRoom7, true,
                  "types 1 | kinds 10 | matches - | stations 10/1 | rooms 10/7m"},
        ReplyCase{"both_sizes_in_one_stream", SUB_GP_LIST_SERVER, Join({kRoom5, kMatchRoom7, kRoom6}), true,
                  "types 1 | kinds 10 | matches - | stations 10/1 | rooms 10/5,10/7m,10/6"},
        ReplyCase{"room_shorter_than_108_bytes", SUB_GP_LIST_SERVER, Cut(kRoom5, 107), true, ""},
        ReplyCase{"room_stream_with_a_cut_tail", SUB_GP_LIST_SERVER, Join({kRoom5, Cut(kRoom6, 33)}), true,
                  "types 1 | kinds 10 | matches - | stations 10/1 | rooms 10/5"},
        ReplyCase{"match_room_cut_inside_its_match_block", SUB_GP_LIST_SERVER, Join({kRoom5, Cut(kMatchRoom7, 150)}),
                  true, "types 1 | kinds 10 | matches - | stations 10/1 | rooms 10/5"},
        ReplyCase{"room_stream_with_a_stray_byte", SUB_GP_LIST_SERVER, Longer(Join({kRoom5, kRoom6}), 1), true,
                  "types 1 | kinds 10 | matches - | stations 10/1 | rooms 10/5,10/6"},
        ReplyCase{"empty_room_message", SUB_GP_LIST_SERVER, {}, true, ""},
        ReplyCase{"expand_switch_without_data", SUB_GP_LIST_EXPAND, {}, false, ""},
        ReplyCase{"unknown_sub", 107, kType2, false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ServerListReplies, ExpandSwitchTakesTheFirstByte)
{
    // Only the first byte is read: {1, 0, 0} turns expanding on, and {0} turns it off again.
    EXPECT_TRUE(Send(SUB_GP_LIST_EXPAND, Bytes{1, 0, 0}));
    EXPECT_TRUE(plaza.GetTree().IsExpandAll());
    EXPECT_TRUE(Send(SUB_GP_LIST_EXPAND, Bytes{0}));
    EXPECT_FALSE(plaza.GetTree().IsExpandAll());
}

TEST_F(ServerListReplies, AnOrdinaryRoomIsZeroBeyondItsWireRecord)
{
    // Garbage where a match block would be must not reach an ordinary room's record.
    const Bytes body = Join({kRoom5, kMatchRoom7});
    // The match room's bytes come right after the first 108-byte record, and they must not fill
    // the ordinary room's Match fields.
    ASSERT_TRUE(Send(SUB_GP_LIST_SERVER, body));
    const tagGameServer& plain = list.FindServer(10, 5)->GetServerInfo();
    EXPECT_EQ(plain.Match.wFirstMatchNumber, 0);
    EXPECT_STREQ(plain.Match.szMatchText, "");
    const tagGameServer& match = list.FindServer(10, 7)->GetServerInfo();
    EXPECT_STREQ(match.Match.szMatchText, "周末赛");
    EXPECT_EQ(match.Match.wEntryMatchNumber, 0x4141);
}

TEST_F(ServerListReplies, OtherMainCommandsAreNotTaken)
{
    // The same sub and a whole type record are sent under another main command: the call is
    // refused and the list stays at kBase.
    EXPECT_FALSE(plaza.OnServerListMessage(CMD_Command{71, SUB_GP_LIST_TYPE}, kType2.data(),
                                           static_cast<std::uint16_t>(kType2.size())));
    EXPECT_EQ(Summary(list), kBase);
}

}  // namespace
