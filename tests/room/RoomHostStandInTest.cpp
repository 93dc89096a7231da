#include "tests/support/RoomHostStandIn.h"

#include "lobby/gamelist/GameListData.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <cstring>

namespace {

// Only the kind and server ids are set; every other field is left as the type's default
// construction gives it.
tagGameServer Server(std::uint16_t kind, std::uint16_t id)
{
    tagGameServer s;
    s.wKindID = kind;
    s.wServerID = id;
    return s;
}

TEST(RoomHostStandIn, PublishesItselfWhileItLives)
{
    EXPECT_EQ(GetRoomHost(), nullptr);
    {
        std::unique_ptr<IRoomHost> host = std::make_unique<CRoomHostStandIn>();
        EXPECT_EQ(GetRoomHost(), host.get());
    }
    EXPECT_EQ(GetRoomHost(), nullptr);
}

TEST(RoomHostStandIn, RecordsRequestsAndFindsTheRoomsPutInItsSlots)
{
    CRoomHostStandIn host;
    CGameListData list;
    list.Initialize(nullptr);
    tagGameType type;
    type.wTypeID = 1;
    list.InsertTypes(&type, 1);
    tagGameKind kind;
    kind.wTypeID = 1;
    kind.wKindID = 7;
    list.InsertKinds(&kind, 1);
    const tagGameServer server = Server(7, 9);
    list.InsertServers(&server, 1);

    EXPECT_TRUE(host.HasNoRoom());
    // Entering a room that no slot holds returns nullptr, but the request is still recorded.
    EXPECT_EQ(host.EnterGameRoom(*list.FindServer(7, 9)), nullptr);
    CStandInRoom* room = host.OpenRoom(server, kind);
    ASSERT_NE(room, nullptr);
    EXPECT_FALSE(host.HasNoRoom());
    EXPECT_EQ(host.EnterGameRoom(*list.FindServer(7, 9)), room);
    EXPECT_EQ(host.FindRoom(7, 9), room);
    EXPECT_EQ(host.FindRoom(9, 7), nullptr);
    EXPECT_EQ(host.GetRoomAt(0), room);
    EXPECT_EQ(host.GetRoomAt(3), nullptr);

    // A room is reported as playing once it carries ROOM_TYPE_CURRENCY, and is no longer reported
    // after its state is set to 4.
    EXPECT_EQ(host.IsAnyRoomPlaying(), nullptr);
    room->m_wRoomTypeFlags = ROOM_TYPE_CURRENCY;
    EXPECT_EQ(host.IsAnyRoomPlaying(), room);
    room->m_nRoomState = 4;
    EXPECT_EQ(host.IsAnyRoomPlaying(), nullptr);

    room->QuickStart();
    room->SendChatMessage(5, "hi", 0);
    // A room keeps its own request list, apart from the host's.
    EXPECT_EQ(room->Requests(), (std::vector<std::string>{"QuickStart", "SendChatMessage 5 0 hi"}));

    ASSERT_NE(host.OpenRoom(Server(7, 10), kind), nullptr);
    ASSERT_NE(host.OpenRoom(Server(7, 11), kind), nullptr);
    EXPECT_EQ(host.OpenRoom(Server(7, 12), kind), nullptr);  // three slots

    host.ConnectRoom(room);
    host.ForceLogOff();
    EXPECT_TRUE(host.HasNoRoom());
    // The host list holds only host calls, and both entries are kept, including the failed first
    // one.
    EXPECT_EQ(host.Requests(),
              (std::vector<std::string>{"EnterGameRoom 7 9", "EnterGameRoom 7 9", "ConnectRoom 7 9", "ForceLogOff"}));
}

TEST(RoomLimit, StartsAtFiveAndIsKeptBetweenOneAndThree)
{
    // Five until the first log-on of a process: looked at in a child that runs this binary
    // afresh, whatever the tests before set.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(GetRoomLimit() == 5 ? 0 : 1), ::testing::ExitedWithCode(0), "");
    // Values outside one to three are moved to the nearest end: 0 gives 1 and 9 gives 3.
    SetRoomLimit(0);
    EXPECT_EQ(GetRoomLimit(), 1);
    SetRoomLimit(9);
    EXPECT_EQ(GetRoomLimit(), 3);
    SetRoomLimit(2);
    EXPECT_EQ(GetRoomLimit(), 2);
}

}  // namespace
