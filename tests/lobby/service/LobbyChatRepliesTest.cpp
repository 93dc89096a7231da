// Mains 30 and 31: chat lines, notices, gold figures, online counts, boards, kicks and the
// lucky wheel; and the chat request with its horn, its length and the game master's path.
#include "tests/lobby/LobbyServiceFixture.h"

#include "lobby/GmCommand.h"

#include <gtest/gtest.h>

namespace {

using Lines = std::vector<std::string>;

CRecordWriter ChatLine(std::uint32_t sender, const std::string& name, const std::string& text)
{
    CRecordWriter out;
    out.U32(sender).U16(static_cast<std::uint16_t>(text.size())).U16(static_cast<std::uint16_t>(name.size()));
    out.Bytes(name.data(), name.size()).Bytes(text.data(), text.size());
    return out;
}

CRecordWriter Counts(const std::vector<std::array<std::uint32_t, 3>>& entries)
{
    CRecordWriter out;
    for (const auto& [count, kind, server] : entries)
        out.U32(count).U16(static_cast<std::uint16_t>(kind)).U16(static_cast<std::uint16_t>(server));
    return out;
}

CRecordWriter WheelResult(std::uint32_t winner, std::uint32_t gold, std::uint32_t ingots, std::uint32_t item,
                          std::uint32_t count, std::int32_t grade, const char* name)
{
    WheelResultRecord result;
    result.dwWinnerUserID = winner;
    result.dwStatus = 1;
    result.dwGold = gold;
    result.dwIngots = ingots;
    result.dwItemID = item;
    result.dwItemCount = count;
    result.nGrade = grade;
    CopyWireText(result.szNickName, name, 32);
    CRecordWriter out;
    WriteRecord(out, result);
    return out;
}

class LobbyChatTest : public LobbyServiceFixture {
public:
    void SetUp() override
    {
        LobbyServiceFixture::SetUp();
        Record({"CHAT_RECV_MSG", "SHOW_ERROR_STR", "SHOW_ERROR_ID_MESSAGE", "UPDATE_MATTCH_ROOM_USER_CNT",
                "UPDATE_ONLINE_COUNT", "KICK_USER", "RANK_BOARD_CLEAR", "LEVEL_RANK_BOARD_ADD_ITEM",
                "GOLD_RANK_BOARD_ADD_ITEM", "YUANBAO_RANK_ADD_ITEM", "STOP_AUTO_PLATE", "ON_PLATE_ERROR",
                "ON_ZHUAN_PAN_START", "ON_ZHUAN_PAN_STOP", "ADD_ZHUAN_PAN_ITEM_RECORD", "ADD_ZHUAN_PAN_RECORD",
                "ADD_HIGH_QUALITY_ITEM", "MESSAGE_BOX"});
    }
};

TEST_F(LobbyChatTest, ChatLinesAndNotices)
{
    ASSERT_TRUE(Reply(30, 1, ChatLine(800002, "演示二号", "大家好")));
    EXPECT_EQ(Events(), (Lines{"CHAT_RECV_MSG|演示二号|大家好|2|800002"}));
    EXPECT_EQ(service->GetChatUserName(800002), "演示二号");
    EXPECT_EQ(service->GetChatUserName(800003), "");

    // Lengths that count a zero, or texts with a zero inside, stop at the zero.
    ASSERT_TRUE(Reply(30, 1, ChatLine(800003, std::string("乙\0x", 4), std::string("hi\0", 3))));
    EXPECT_EQ(Events(), (Lines{"CHAT_RECV_MSG|乙|hi|2|800003"}));

    tagGameServer server;
    server.wKindID = 3;
    server.wServerID = 4;
    CStandInRoom* room = rooms.OpenRoom(server, tagGameKind{});
    room->m_wRoomTypeFlags = ROOM_TYPE_CURRENCY;
    CRecordWriter notice;
    notice.U16(6).Bytes("维护中", 6);
    ASSERT_TRUE(Reply(30, 2, notice));
    EXPECT_EQ(Events(), (Lines{"CHAT_RECV_MSG||维护中|1"}));
    EXPECT_EQ(room->Requests(), (Lines{"SendSystemMessageToGame 8 维护中"}));
}

TEST_F(LobbyChatTest, GoldFiguresOfTheUserOnly)
{
    CRecordWriter someoneElse;
    someoneElse.I64(1).I64(2).U32(3).U32(kUserId + 1);
    Reply(30, 3, someoneElse);
    EXPECT_EQ(user.lGold, 100000);

    CRecordWriter sameGold;
    sameGold.I64(100000).I64(7).U32(9).U32(kUserId);
    Reply(30, 3, sameGold);
    EXPECT_EQ(user.lBankGold, 7);
    EXPECT_EQ(user.lIngot, 9);
    EXPECT_EQ(frame.calls, (Lines{"UpdateUserInfo"}));

    frame.calls.clear();
    CRecordWriter newGold;
    newGold.I64(5).I64(7).U32(9).U32(kUserId);
    Reply(30, 3, newGold);
    EXPECT_EQ(user.lGold, 5);
    EXPECT_EQ(frame.calls, (Lines{"UpdateUserInfo", "NotifyAllRooms"}));
}

TEST_F(LobbyChatTest, BigWinNoticesNameTheRoomWhenKnown)
{
    AddGameListRoom(5, 60, 2, "高手场");
    CRecordWriter known;
    known.I64(123456789012).Zeros(4).U16(60).U16(2).Text("赢家", 32);
    Reply(30, 4, known);
    CRecordWriter unknown;
    unknown.I64(7).Zeros(4).U16(60).U16(9).Text("赢家", 32);
    Reply(30, 4, unknown);
    EXPECT_EQ(Events(), (Lines{"CHAT_RECV_MSG||赢家在高手场大发神威，一把赢了123456789012晶豆！|4",
                               "CHAT_RECV_MSG||赢家大发神威，一把赢了7晶豆！|4"}));
}

TEST_F(LobbyChatTest, OnlineCountsSumPerKindAndFlagBusyRooms)
{
    AddGameListRoom(5, 10, 1, "一号房", 7);
    AddGameListRoom(5, 10, 2, "二号房");
    tagGameServer first;
    first.wKindID = 10;
    first.wServerID = 1;
    rooms.OpenRoom(first, tagGameKind{});
    tagGameServer second;
    second.wKindID = 10;
    second.wServerID = 2;
    rooms.OpenRoom(second, tagGameKind{});

    ASSERT_TRUE(Reply(30, 5, Counts({{300, 10, 1}, {299, 10, 2}, {4, 11, 1}})));
    EXPECT_EQ(Events(), (Lines{"UPDATE_MATTCH_ROOM_USER_CNT|10|1|300|7|true", "UPDATE_MATTCH_ROOM_USER_CNT|10|2|299|5|false",
                               "UPDATE_ONLINE_COUNT|10|599|5"}))
        << "station id, else the game's type id; kinds absent from the list are not told";
    EXPECT_EQ(service->GetOnlineCount(10, 2), 299u);
    EXPECT_EQ(service->GetOnlineCount(11, 1), 4u);
    EXPECT_EQ(service->GetOnlineCount(11, 2), 0u);
    EXPECT_EQ(GetGameListData().GetOnlineTotal(), 603u);
    EXPECT_EQ(GetGameListData().FindServer(10, 2)->GetServerInfo().dwOnLineCount, 299u);

    ASSERT_TRUE(Reply(30, 5, Counts({{5, 10, 1}, {7, 10, 2}})));
    const Lines events = Events();
    EXPECT_EQ(std::count(events.begin(), events.end(), "UPDATE_ONLINE_COUNT|10|12|5"), 1);
}

TEST_F(LobbyChatTest, OnlineCountsPast128AreCountedButNotKept)
{
    AddGameListRoom(5, 20, 200, "末尾房");
    std::vector<std::array<std::uint32_t, 3>> entries;
    for (std::uint32_t i = 0; i < 130; ++i)
        entries.push_back({1, 20, i + 71});  // the last is server 200
    ASSERT_TRUE(Reply(30, 5, Counts(entries)));
    EXPECT_EQ(service->GetOnlineEntryCount(), 128u);
    EXPECT_EQ(service->GetOnlineCount(20, 198), 1u);
    EXPECT_EQ(service->GetOnlineCount(20, 199), 0u) << "entry 129 is not kept";
    EXPECT_EQ(GetGameListData().FindServer(20, 200)->GetServerInfo().dwOnLineCount, 1u) << "but the list hears of it";
    EXPECT_EQ(Events(), (Lines{"UPDATE_ONLINE_COUNT|20|130|5"}));
    EXPECT_EQ(GetGameListData().GetOnlineTotal(), 130u);
}

TEST_F(LobbyChatTest, KicksAndBoards)
{
    // An administrator's kick ends the sign-in as a log-off does, before the user is told.
    Reply(30, 6);
    EXPECT_EQ(frame.calls, (Lines{"EndSignIn"}));
    EXPECT_FALSE(user.IsLoggedOn());
    CRecordWriter kicked;
    kicked.U32(1);
    Reply(30, 7, kicked);
    CRecordWriter notKicked;
    notKicked.U32(0);
    Reply(30, 7, notKicked);
    EXPECT_EQ(Events(), (Lines{"KICK_USER", "SHOW_ERROR_STR|10|你已经被管理员踢下线！", "SHOW_ERROR_STR|10|对方已经被踢下线！",
                               "SHOW_ERROR_STR|10|踢玩家下线失败，请确认对方的游戏ID是否正确！"}));

    CRecordWriter levels;
    levels.U32(1).I32(12).Text("高手", 32).U32(2).I32(9).Text("新手", 32);
    Reply(30, 651, levels);
    Reply(30, 652, levels);
    CRecordWriter figures;
    figures.I64(9876543210).U32(1).Text("富翁", 36);
    Reply(30, 654, figures);
    Reply(30, 658, figures);
    EXPECT_EQ(Events(), (Lines{"RANK_BOARD_CLEAR|0", "LEVEL_RANK_BOARD_ADD_ITEM|1|12|高手", "LEVEL_RANK_BOARD_ADD_ITEM|2|9|新手",
                               "LEVEL_RANK_BOARD_ADD_ITEM|1|12|高手", "LEVEL_RANK_BOARD_ADD_ITEM|2|9|新手",
                               "RANK_BOARD_CLEAR|1", "GOLD_RANK_BOARD_ADD_ITEM|1|9876543210|富翁",
                               "YUANBAO_RANK_ADD_ITEM|1|9876543210|富翁"}));
}

TEST_F(LobbyChatTest, TheWheelSpinsStopsAndShowsTheUsersResultLater)
{
    service->SetBagItem(12005, 1);
    ASSERT_TRUE(service->StartRotatePlate());
    EXPECT_FALSE(service->IsWheelIdle());
    EXPECT_FALSE(service->StartRotatePlate()) << "not while a request is out";
    EXPECT_FALSE(service->StopRotatePlate()) << "no spin yet";

    CRecordWriter started;
    started.U32(1).U32(0x55).U32(122);
    Reply(31, 21, started);
    EXPECT_TRUE(service->IsWheelIdle());
    EXPECT_EQ(service->GetWheelSpinValue(), 0x55u);
    EXPECT_EQ(Events(), (Lines{"ON_ZHUAN_PAN_START|85", "SHOW_ERROR_ID_MESSAGE|122"}));
    ASSERT_TRUE(service->StopRotatePlate());
    EXPECT_EQ(Sent(), (Lines{"31/10 4", "31/11 4"}));

    // The user's own result: only the stop now, the records when the script asks.
    ASSERT_TRUE(Reply(31, 22, WheelResult(kUserId, 500, 0, 70002, 1, 3, "演示一号")));
    EXPECT_EQ(service->GetWheelSpinValue(), 0u);
    EXPECT_EQ(Events(), (Lines{"ON_ZHUAN_PAN_STOP|500|0|70002|1"}));
    service->ShowMyZhuanPanRecord();
    const Lines shown = Events();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0], "ADD_ZHUAN_PAN_ITEM_RECORD|演示一号|70002|1|5|红宝石|true");
    EXPECT_EQ(shown[1], "ADD_ZHUAN_PAN_RECORD|演示一号|500|0|true");
    EXPECT_EQ(shown[2].substr(0, shown[2].rfind('|')), "ADD_HIGH_QUALITY_ITEM|演示一号|红宝石");
    service->ShowMyZhuanPanRecord();
    EXPECT_TRUE(Events().empty()) << "shown once";

    // Another player's result is told at once; small grades are no big win.
    Reply(31, 22, WheelResult(10077, 0, 8, 0, 0, 1, "别人"));
    EXPECT_EQ(Events(), (Lines{"ADD_ZHUAN_PAN_RECORD|别人|0|8|false"}));
    EXPECT_EQ(service->GetBigWins().size(), 1u);

    // Errors.
    CRecordWriter error;
    error.U32(16).Zeros(128);
    Reply(31, 20, error);
    EXPECT_EQ(Events(), (Lines{"STOP_AUTO_PLATE", "ON_PLATE_ERROR", "SHOW_ERROR_ID_MESSAGE|16"}));
    Reply(31, 21, started);
    Reply(31, 23, error);
    EXPECT_EQ(service->GetWheelSpinValue(), 0u);

    // Without a ticket the user is asked to buy one.
    Events();
    service->SetBagItem(12005, 0);
    EXPECT_FALSE(service->StartRotatePlate());
    EXPECT_EQ(Events(), (Lines{"STOP_AUTO_PLATE", "MESSAGE_BOX|BUY_ZHUAN_PAN_QUAN|false"}));
}

TEST_F(LobbyChatTest, ChatNeedsAHornUnlessTheSettingsSayOtherwise)
{
    EXPECT_TRUE(service->SendChatMessage("hello"));
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(Events(), (Lines{"CHAT_RECV_MSG||你没有大喇叭道具，无法发言！你可以在游戏商城中购买大喇叭！|5"}));

    GetFrameSettings().m_nChatNeedProp = 0;
    clock.Advance(1000);
    ASSERT_TRUE(service->SendChatMessage("hello"));
    ASSERT_EQ(connection.sent.size(), 1u);
    CRecordReader in(connection.sent[0].data.data(), connection.sent[0].data.size());
    in.Skip(4);
    EXPECT_EQ(in.U32(), 0xFFFFFFFFu);
    Sent();

    // The bound horn is preferred; else the last unbound one in item order.
    service->SetBagItem(20001, 1);
    service->SetBagItem(20002, 1);
    EXPECT_EQ(service->FindBagItemByType(5), 20002u);
    service->SetBagItem(20002, 0);
    EXPECT_EQ(service->FindBagItemByType(5), 20001u);

    // A long text is cut so that name and text fit in 512 bytes, on a character boundary.
    clock.Advance(1000);
    std::string text = "x";
    for (int i = 0; i < 400; ++i)
        text += "长";
    ASSERT_TRUE(service->SendChatMessage(text.c_str()));
    ASSERT_EQ(connection.sent.size(), 1u);
    const std::vector<std::uint8_t>& sent = connection.sent[0].data;
    CRecordReader record(sent.data(), sent.size());
    record.Skip(12);
    const std::uint16_t nameLength = record.U16();
    const std::uint16_t textLength = record.U16();
    EXPECT_EQ(nameLength, 9);
    EXPECT_EQ(textLength, 502) << "1 + 250 characters of 2 bytes, and the zero";
    EXPECT_EQ(sent.size(), 16u + nameLength + textLength);
    EXPECT_LE(std::size_t{nameLength} + textLength, 512u);
    EXPECT_EQ(sent.back(), 0);
}

TEST_F(LobbyChatTest, GameMastersRunCommandsFromTheChat)
{
    CGmCommandList::GetInstance().Initialize();
    user.wStatus |= SelfUserRecord::kStatusMaster;
    service->SetBagItem(20001, 1);
    tagGameServer server;
    CStandInRoom* room = rooms.OpenRoom(server, tagGameKind{});
    rooms.SetCurrentRoom(room);

    const struct {
        const char* text;
        std::vector<std::string> events;
        std::vector<std::string> lobby;
        std::vector<std::string> room;
    } cases[] = {
        {"@nosuch 1", {"CHAT_RECV_MSG||无效的命令|4"}, {}, {}},
        {"@kickuser", {"CHAT_RECV_MSG||命令参数错误，用法:" + std::string(GetGmCommandUsage(GM_KICKUSER)) + "|4"}, {}, {}},
        {"@kickuser 5", {}, {"30/700 12"}, {}},
        {"@@kickuser 5", {}, {}, {"SendRoomData 12 203 12"}},
        {"@dbgwindow root", {}, {}, {}},
    };
    std::size_t roomRequests = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        clock.Advance(1000);
        EXPECT_TRUE(service->SendChatMessage(c.text));
        EXPECT_EQ(Events(), c.events);
        EXPECT_EQ(Sent(), c.lobby);
        const Lines got(room->Requests().begin() + static_cast<std::ptrdiff_t>(roomRequests), room->Requests().end());
        roomRequests = room->Requests().size();
        EXPECT_EQ(got, c.room);
    }
    // Without the right, the same text is ordinary chat.
    user.wStatus = 0;
    clock.Advance(1000);
    service->SendChatMessage("@kickuser 5");
    EXPECT_EQ(Sent(), (Lines{"22/631 37"}));
    CGmCommandList::GetInstance().RemoveAll();
}

}  // namespace

// The connection drops while the wheel turns: its answer is lost with it. When the lobby logs
// on again the scripts stop the wheel and the user is told; the wheel then spins again, and
// the lost spin's value is never sent. Logging off in the middle of a spin stops it too.
TEST_F(LobbyChatTest, ASpinLostWithTheConnectionIsStoppedWhenTheLobbyLogsOnAgain)
{
    CRecordWriter started;
    started.U32(1).U32(0x55).U32(0);
    service->SetBagItem(12005, 2);
    ASSERT_TRUE(service->StartRotatePlate());
    Reply(31, 21, started);
    ASSERT_TRUE(service->StopRotatePlate());
    Events();
    Sent();

    service->SetWheelIdle();  // the frame, connected again
    service->SendUserLogon();
    EXPECT_EQ(Events(), (Lines{"STOP_AUTO_PLATE", "SHOW_ERROR_STR|10|与大厅服务器的连接中断，转盘已停止，请重新开始！"}));
    EXPECT_TRUE(service->IsWheelIdle());
    EXPECT_FALSE(service->StopRotatePlate());
    EXPECT_EQ(Sent(), (Lines{"27/2 97"}));

    service->SetBagItem(12005, 1);  // the bag, asked for again after the lobby log-on
    ASSERT_TRUE(service->StartRotatePlate());
    Reply(31, 21, started);
    EXPECT_EQ(Sent(), (Lines{"31/10 4"}));
    Events();
    service->ResetServiceState();  // logged off in the middle of the spin
    EXPECT_EQ(Events(), (Lines{"STOP_AUTO_PLATE"}));
    EXPECT_EQ(service->GetWheelSpinValue(), 0u);

    // Nothing under way: a connection, a lobby log-on and a log-off say nothing of the wheel.
    service->SetWheelIdle();
    service->SendUserLogon();
    service->ResetServiceState();
    EXPECT_TRUE(Events().empty());

    // The connection drops before the start is answered: the frame's new connection stops
    // the spin before the lobby log-on, and the next spin is asked for.
    service->SetBagItem(12005, 1);
    ASSERT_TRUE(service->StartRotatePlate());
    EXPECT_FALSE(service->StartRotatePlate()) << "one spin at a time";
    Sent();
    service->SetWheelIdle();
    service->SendUserLogon();
    EXPECT_EQ(Events(), (Lines{"STOP_AUTO_PLATE", "SHOW_ERROR_STR|10|与大厅服务器的连接中断，转盘已停止，请重新开始！"}));
    service->SetBagItem(12005, 1);
    EXPECT_TRUE(service->StartRotatePlate());
    EXPECT_EQ(Sent(), (Lines{"27/2 97", "31/10 4"}));
}

// The user's own prize is shown to that user only: not to another account signed in before
// the script asked for it, and not after the log-off.
TEST_F(LobbyChatTest, AWheelPrizeIsShownOnlyToTheUserWhoWonIt)
{
    ASSERT_TRUE(Reply(31, 22, WheelResult(kUserId, 500, 0, 0, 0, 1, "演示一号")));
    Events();
    user.dwUserID = 10002;
    service->ShowMyZhuanPanRecord();
    EXPECT_TRUE(Events().empty());
    user.dwUserID = kUserId;
    service->ShowMyZhuanPanRecord();
    EXPECT_TRUE(Events().empty()) << "forgotten, not kept for later";

    ASSERT_TRUE(Reply(31, 22, WheelResult(kUserId, 500, 0, 0, 0, 1, "演示一号")));
    service->ResetServiceState();
    Events();
    service->ShowMyZhuanPanRecord();
    EXPECT_TRUE(Events().empty());
}
