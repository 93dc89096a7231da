// Main 11: the room log-on replies, which move the room through its states.
#include "room/messages/RoomDispatch.h"

#include "foundation/WireRecord.h"
#include "lobby/gamelist/GameListData.h"

#include <cstdio>
#include <string>

namespace {

// 11/100: log-on accepted; a fresh user list follows.
bool OnLogonAccepted(CRoomContext& room, const std::uint8_t*, std::uint16_t)
{
    room.m_nRoomState = ROOM_STATE_ACCEPTED;
    room.m_bOfflineReported = false;
    // The user list that follows starts from nothing: chairs, own user, script handles, face cells
    // and the face queue are all cleared first.
    room.ResetUsers();
    return true;
}

// 11/101: {u32 not read, reason text}.
bool OnLogonRefused(CRoomContext& room, const std::uint8_t* data, std::uint16_t size)
{
    if (size < 4)
        return false;
    // The entry is ended before the status text is set, the connection closed and the room left.
    room.Actions().EndEntry();
    if (size == 4) {
        room.Actions().SetSocketStatusText("登入错误，关闭网络连接...");
    } else {
        // The text's last received byte gives way to the terminating zero.
        char text[1024];
        // A 10-byte message gives 6 text bytes, of which 5 are copied.
        CopyWireText(text, data + 4, static_cast<std::size_t>(size - 4 - 1));
        room.Actions().SetSocketStatusText(text);
        room.ShowNotice(text);
    }
    room.Actions().CloseConnection();
    room.m_nRoomState = ROOM_STATE_DOWN;
    room.Actions().LeaveRoom(true);
    return true;
}

// 11/102: logged on; the room is usable (the room's entry ends with this message).
bool OnLogonSucceeded(CRoomContext& room, const std::uint8_t*, std::uint16_t)
{
    room.m_nRoomState = ROOM_STATE_USABLE;
    room.m_TableView.SetViewFlag(1);
    room.Actions().MakeCurrentRoom();
    if (room.ServerItem() != nullptr) {
        // Fired only while the game list still has this room; a room without kind data sends an
        // empty kind name.
        room.Fire("LOGON_ROOM_SUCCESS", {room.HasFlag(RT_LOGON_REPORTED),
                                         room.Kind() != nullptr ? room.Kind()->szKindName : "",
                                         room.Server().szServerName});
    }
    // An own user already seated gets its game program started with the room data; an unseated one
    // quick-starts only in the quick-start room, and that mark is cleared either way.
    if (IUserItem* own = room.OwnUser()) {
        const bool seated = own->GetUserData()->wTableID != kNoTable;
        if (room.HasFlag(RT_MATCH))
            room.Fire("MATTCH_START", {seated});
        if (seated)
            room.Actions().StartGameProcess(true);
        else if (room.Actions().IsQuickStartRoom())
            room.Actions().QuickStart();
    }
    room.Actions().ClearQuickStartRoom();
    return true;
}

// 11/103: the account is locked in a room: {u16 kind id, u16 server id}.
bool OnAccountLocked(CRoomContext& room, const std::uint8_t* data, std::uint16_t size)
{
    if (size != 4)
        return false;
    CRecordReader in(data, size);
    const std::uint16_t kindId = in.U16();
    const std::uint16_t serverId = in.U16();
    // The locked room is looked up in the game list; without it, or without its kind, the user
    // gets a fixed notice instead of the offer to enter.
    const CGameListServerItem* server = GetGameListData().FindServer(kindId, serverId);
    const CGameListKindItem* kind = server != nullptr ? server->GetKindItem() : nullptr;
    std::string text;
    if (kind == nullptr) {
        text = "您的帐号被锁定在一个无法识别的游戏房间，请您退出游戏等候20秒后再重新登入，如果问题仍然存在，请您联系客服解除锁定！";
        room.ShowNotice(text.c_str());
    } else {
        char line[512];
        std::snprintf(line, sizeof line, "您的帐号被锁定在: %s[%s]，是否立即进入?", kind->GetKindInfo().szKindName,
                      server->GetServerInfo().szServerName);
        text = line;
        // Kind id in the low 16 bits, server id in the high: kind 3 on server 7 gives 0x00070003.
        const unsigned long both = static_cast<unsigned long>(kindId) | static_cast<unsigned long>(serverId) << 16;
        room.Fire("MESSAGE_BOX", {"ENTER_LOCK_ROOM", false, text.c_str(), both});
    }
    // Both branches end the same way: the entry stops, the status text shows the message, the
    // connection closes and the room is left.
    room.Actions().EndEntry();
    room.Actions().SetSocketStatusText(text.c_str());
    room.Actions().CloseConnection();
    room.m_nRoomState = ROOM_STATE_DOWN;
    room.Actions().LeaveRoom(true);
    return true;
}

// Sub command, name and handler for each main-11 reply; LogonHandlers exposes the table.
constexpr RoomHandlerRow kRows[] = {
    {100, "OnLogonAccepted", OnLogonAccepted},
    {101, "OnLogonRefused", OnLogonRefused},
    {102, "OnLogonSucceeded", OnLogonSucceeded},
    {103, "OnAccountLocked", OnAccountLocked},
};

}  // namespace

std::span<const RoomHandlerRow> LogonHandlers()
{
    return kRows;
}
