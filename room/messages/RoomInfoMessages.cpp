// Main 13, the room's description after the log-on: contest awards (99), the room
// information that sets the tables up (100), table attributes (103), data complete (104)
// and status flags (105); and the signed-in user's contest level (20/302).
#include "room/messages/RoomDispatch.h"

#include "foundation/FrameSettings.h"
#include "foundation/WireRecord.h"
#include "lobby/gamelist/GameListData.h"

#include <algorithm>

namespace {

// 13/99: u32 award[24], u16 online[9], 2 not read.
bool OnContestAwards(CRoomContext& room, const std::uint8_t* data, std::uint16_t size)
{
    if (size != 116)
        return false;
    CRecordReader in(data, size);
    for (std::uint32_t& award : room.m_dwContestAwards)
        award = in.U32();
    for (std::uint16_t& online : room.m_wContestOnline)
        online = in.U16();
    for (int level = 0; level < 9; ++level) {
        room.Fire("UPDATE_CONTEST_LEVEL_AWARD", {level, static_cast<int>(room.m_dwContestAwards[level + 1])});
        room.Fire("UPDATE_CONTEST_ONLINE", {level, static_cast<int>(room.m_wContestOnline[level])});
    }
    return true;
}

// The tables could not be made: the connection ends, the user may download the game
// again, and the room is left.
void FailTableSetUp(CRoomContext& room)
{
    room.Actions().SetSocketStatusText("游戏房间资源加载失败，关闭网络连接...");
    room.Actions().CloseConnection();
    room.Actions().EndEntry();
    room.Actions().OfferGameDownload("游戏房间资源加载失败，重新下载安装可能会解决问题，是否立即下载？",
                                     room.Server().szServerName);
    room.Actions().LeaveRoom(true);
}

// 13/100: {u32 A, u32 B, u32 C, 4, u32 online, 8, u16 tables, u16 chairs, u16 second
// flags, ...}, at least 36 bytes.
bool OnRoomInfo(CRoomContext& room, const std::uint8_t* data, std::uint16_t size)
{
    if (size < 36)
        return false;
    CRecordReader in(data, size);
    const std::uint32_t valueA = in.U32();
    const std::uint32_t valueB = in.U32();
    const std::uint32_t valueC = in.U32();
    in.Skip(4);
    const std::uint32_t online = in.U32();
    in.Skip(8);
    const std::uint16_t tableCount = in.U16();
    const std::uint16_t chairCount = in.U16();
    const std::uint16_t secondFlags = in.U16();

    room.m_dwContestProgress.fill(0);
    room.Actions().SetSocketStatusText("收到房间信息，正在处理...");
    room.m_wRoomTypeFlags = room.Server().wServerFlags;
    room.m_dwRoomValueA = valueA;
    room.m_dwRoomValueB = valueB;
    room.m_dwRoomValueC = valueC;
    room.m_wSecondFlags = secondFlags;
    room.m_bHideUserInfo = room.HasFlag(RT_HIDE_USER_INFO);
    if (GetFrameSettings().m_nGmShowNormal > 0) {
        room.m_bHideUserInfo = false;
        room.m_wRoomTypeFlags &= static_cast<std::uint16_t>(~(RT_HIDE_USER_INFO | RT_CONTEST | RT_MATCH));
        room.m_wSecondFlags &= static_cast<std::uint16_t>(~0x0002u);
    }

    // The tables: a chair count of 0 or above 120, or more tables than a room may have,
    // is taken as a room the lobby cannot set up.
    const tagGameKind* kind = room.Kind();
    ITableViewSink* sink = room.m_pTableSink;
    room.m_TableView.SetRoomWindow(&room, room.ServerID());
    const TableConfig config = kind != nullptr ? ReadTableConfig(room.Services().programFolder, *kind) : TableConfig{};
    if (kind == nullptr || room.m_TableView.LoadTableConfig(tableCount, chairCount, config, sink).has_value()) {
        FailTableSetUp(room);
        return true;
    }
    if (room.m_TableView.GetRoomMode() == 100)
        room.Actions().LoadTableImages();

    room.Fire("SHOW_ROOM_TABLES", {static_cast<int>(tableCount), static_cast<int>(room.KindID()),
                                   static_cast<int>(room.ServerID()), room.Server().szServerName, room.GetRoomKind(),
                                   static_cast<int>(chairCount)});
    if (room.HasFlag(RT_HIDE_USER_INFO | RT_CONTEST)) {
        room.Fire("TABLE_STATUS_CHANGE", {0, false, room.GetRoomKind(), false, static_cast<int>(chairCount),
                                          room.GetTableAnimateId()});
        room.Fire("UPDATE_CONTEST_PROGRESS", {0, 0, 0});
    }
    UpdateServerOnline(room, online);
    if (room.HasFlag(RT_MATCH) && (room.m_wSecondFlags & (0x0004 | 0x0020)) != 0)
        room.Services().timers->SetTimer(ROOM_TIMER_MATCH_RANKING, 1000);
    room.Actions().SetSocketStatusText("游戏房间信息处理完毕.");
    return true;
}

// 13/103: u16 count, count entries of 36 bytes.
bool OnTableAttributes(CRoomContext& room, const std::uint8_t* data, std::uint16_t size)
{
    if (size < 2)
        return false;
    CRecordReader in(data, size);
    const std::uint16_t count = in.U16();
    if (size != 2 + 36u * count)
        return false;
    const std::size_t kept = std::min<std::size_t>(size, CRoomContext::kTableAttribBytes);
    room.m_TableAttribs.assign(data, data + kept);
    return true;
}

// 13/104: the room's data is complete.
bool OnRoomDataComplete(CRoomContext& room, const std::uint8_t*, std::uint16_t)
{
    room.m_nRoomState = ROOM_STATE_DATA_COMPLETE;
    return true;
}

// 13/105: u32 status flags; 0x80 shows the room full.
bool OnRoomStatus(CRoomContext& room, const std::uint8_t* data, std::uint16_t size)
{
    if (size != 4)
        return false;
    CRecordReader in(data, size);
    room.m_dwRoomStatusFlags = in.U32();
    if ((room.m_dwRoomStatusFlags & 0x80) == 0)
        return true;
    CGameListData& list = GetGameListData();
    list.SetKindOnline(room.KindID(), 500);
    const CGameListKindItem* kind = list.FindKind(room.KindID());
    if (kind != nullptr)
        room.Fire("UPDATE_ONLINE_COUNT",
                  {static_cast<int>(room.KindID()), 500, static_cast<int>(kind->GetKindInfo().wTypeID)});
    const CGameListServerItem* item = room.ServerItem();
    room.Fire("UPDATE_MATTCH_ROOM_USER_CNT",
              {static_cast<int>(room.KindID()), static_cast<int>(room.ServerID()), 500ul,
               static_cast<int>(item != nullptr ? item->GetStationOrType() : 0), true});
    return true;
}

constexpr RoomHandlerRow kRows[] = {
    {99, "OnContestAwards", OnContestAwards},
    {100, "OnRoomInfo", OnRoomInfo},
    {103, "OnTableAttributes", OnTableAttributes},
    {104, "OnRoomDataComplete", OnRoomDataComplete},
    {105, "OnRoomStatus", OnRoomStatus},
};

}  // namespace

std::span<const RoomHandlerRow> RoomInfoHandlers()
{
    return kRows;
}

void UpdateServerOnline(CRoomContext& room, std::uint32_t count)
{
    CGameListServerItem* item = room.ServerItem();
    if (item != nullptr)
        GetGameListData().SetServerOnline(item, count);
    room.Fire("UPDATE_MATTCH_ROOM_USER_CNT",
              {static_cast<int>(room.KindID()), static_cast<int>(room.ServerID()), static_cast<unsigned long>(count),
               static_cast<int>(item != nullptr ? item->GetStationOrType() : 0),
               (room.m_dwRoomStatusFlags & 0x80) != 0});
}

// 20/302: {u32 contest figure, 12 not read, u8 kind flag, u8 level, 2 not read}.
bool OnContestLevel(CRoomContext& room, const std::uint8_t* data, std::uint16_t size)
{
    if (size != 20)
        return false;
    IUserItem* own = room.OwnUser();
    if (own == nullptr)
        return true;
    CRecordReader in(data, size);
    const std::uint32_t figure = in.U32();
    in.Skip(12);
    const std::uint8_t kindFlag = in.U8();
    const std::uint8_t level = in.U8();
    own->SetContestLevel(level);
    own->GetUserData()->dwContestState = kindFlag != 0 ? 2 : 1;
    room.m_dwContestProgress[0] = figure;
    room.m_dwContestProgress[1] = 0;
    room.Fire("UPDATE_CONTEST_LEVEL", {static_cast<int>(level) + 1});
    return true;
}
