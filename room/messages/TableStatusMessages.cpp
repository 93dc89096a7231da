// Main 14, the tables' states: flags of every table (100), one table (101), table texts
// (102), a record for the game program (103) and the sixteen-seat tables' game states and
// bankers (110).
#include "room/messages/RoomDispatch.h"

#include "platform/brannic/LittleEndian.h"
#include "foundation/WireRecord.h"

namespace {

constexpr std::uint8_t kTablePlaying = 0x01;
constexpr std::uint8_t kTableLocked = 0x02;
constexpr std::size_t kTableTextSize = 8;

bool IsSixteenSeatRoom(const CRoomContext& room)
{
    return room.m_TableView.GetChairCount() == 16;
}

// 14/100: u16 count, one flags byte per table from table 0.
bool OnAllTableStatus(CRoomContext& room, const std::uint8_t* data, std::uint16_t size)
{
    if (size < 2)
        return false;
    CRecordReader in(data, size);
    const std::uint16_t count = in.U16();
    if (size != count + 2u)
        return false;
    for (std::uint16_t table = 0; table < count; ++table) {
        const std::uint8_t flags = in.U8();
        room.m_TableView.SetTableLock(table, (flags & kTableLocked) != 0);
        room.m_TableView.SetPlayStatus(table, (flags & kTablePlaying) != 0);
    }
    return true;
}

// 14/101: {u16 table, u8 flags, u8 game state[, 8 bytes of table text]}.
bool OnTableStatus(CRoomContext& room, const std::uint8_t* data, std::uint16_t size)
{
    if (size != 4 && size != 12)
        return false;
    CRecordReader in(data, size);
    const std::uint16_t table = in.U16();
    const std::uint8_t flags = in.U8();
    const std::uint8_t gameState = in.U8();
    CTableView& view = room.m_TableView;
    if (table >= view.GetTableCount())
        return true;
    for (std::uint16_t chair = 0; chair < view.GetChairCount(); ++chair) {
        IUserItem* user = view.GetChairUser(table, chair);
        if (user != nullptr && user->GetUserData()->cbUserStatus != 6)
            room.Actions().RefreshUserEntry(*user);
    }
    const bool locked = (flags & kTableLocked) != 0;
    view.SetTableLock(table, locked);
    // The 4-byte form keeps the text the table had.
    if (locked && size == 12)
        view.SetTableName(table, reinterpret_cast<const char*>(data + 4), kTableTextSize);
    view.SetPlayStatus(table, (flags & kTablePlaying) != 0);
    if (IsSixteenSeatRoom(room))
        room.Fire("GAME16_STATUES_CHANGE", {static_cast<int>(table), static_cast<int>(gameState)});
    return true;
}

// 14/102: entries of {u16 table, 8 bytes of table text}.
bool OnTableTexts(CRoomContext& room, const std::uint8_t* data, std::uint16_t size)
{
    if (size % 10 != 0)
        return false;
    for (std::uint16_t at = 0; at < size; at += 10) {
        const std::uint16_t table = LittleEndian::GetU16(data + at);
        room.m_TableView.SetTableName(table, reinterpret_cast<const char*>(data + at + 2), kTableTextSize);
    }
    return true;
}

// 14/103: 8 bytes for the game program (3/13); kept until its handshake while the
// signed-in user sits at a table, else dropped.
bool OnTableGameRecord(CRoomContext& room, const std::uint8_t* data, std::uint16_t size)
{
    if (size != 8)
        return false;
    if (room.Actions().HasGameWindow()) {
        room.Actions().SendToGame(3, 13, data, size);
        return true;
    }
    const IUserItem* own = room.OwnUser();
    if (own == nullptr || own->GetUserData()->wTableID == kNoTable)
        return true;
    room.m_wQueuedTable = own->GetUserData()->wTableID;
    room.m_wQueuedChair = own->GetUserData()->wChairID;
    room.Actions().QueueForGame(GAME_QUEUE_TABLE_STATUS, 3, 13, data, size);
    return true;
}

// 14/110: one {u16 banker chair, u8 game state, u8 not read} per table from table 0.
bool OnTableBankers(CRoomContext& room, const std::uint8_t* data, std::uint16_t size)
{
    if (size % 4 != 0)
        return false;
    if (!IsSixteenSeatRoom(room))
        return true;
    CRecordReader in(data, size);
    for (int table = 0; table < size / 4; ++table) {
        const std::uint16_t banker = in.U16();
        const std::uint8_t gameState = in.U8();
        in.Skip(1);
        room.Fire("GAME16_STATUES_CHANGE", {table, static_cast<int>(gameState)});
        room.Fire("GAME16_CHANGE_BANKER", {table, banker == 0xFFFF ? -1 : static_cast<int>(banker)});
    }
    return true;
}

// 14/104, 105, 106: the sixteen-seat games' table news, in sixteen-seat rooms only. A
// size other than the sub's tells nothing.
bool OnGame16Status(CRoomContext& room, std::uint16_t sub, const std::uint8_t* data, std::uint16_t size)
{
    if (!IsSixteenSeatRoom(room))
        return true;
    CRecordReader in(data, size);
    if (sub == 104 && size == 2) {
        room.Fire("GAME16_STATUES_CHANGE", {static_cast<int>(data[0]), static_cast<int>(data[1])});
    } else if (sub == 105 && size == 8) {
        room.Fire("GAME16_PLACE_JETTON", {static_cast<int>(data[4]), static_cast<unsigned long>(in.U32())});
    } else if (sub == 106 && size == 4) {
        const std::uint16_t banker = in.U16();
        room.Fire("GAME16_CHANGE_BANKER", {static_cast<int>(data[2]), banker == 0xFFFF ? -1 : static_cast<int>(banker)});
    }
    return true;
}

bool OnGame16StatusChange(CRoomContext& room, const std::uint8_t* data, std::uint16_t size)
{
    return OnGame16Status(room, 104, data, size);
}

bool OnGame16PlaceJetton(CRoomContext& room, const std::uint8_t* data, std::uint16_t size)
{
    return OnGame16Status(room, 105, data, size);
}

bool OnGame16ChangeBanker(CRoomContext& room, const std::uint8_t* data, std::uint16_t size)
{
    return OnGame16Status(room, 106, data, size);
}

constexpr RoomHandlerRow kRows[] = {
    {100, "OnAllTableStatus", OnAllTableStatus},
    {101, "OnTableStatus", OnTableStatus},
    {102, "OnTableTexts", OnTableTexts},
    {103, "OnTableGameRecord", OnTableGameRecord},
    {104, "OnGame16Status", OnGame16StatusChange},
    {105, "OnGame16Status", OnGame16PlaceJetton},
    {106, "OnGame16Status", OnGame16ChangeBanker},
    {110, "OnTableBankers", OnTableBankers},
};

}  // namespace

std::span<const RoomHandlerRow> TableStatusHandlers()
{
    return kRows;
}
