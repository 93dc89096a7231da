/*
 * Routes one room-server message to the code that handles it, picked by its main command and then
 * its sub command. DispatchRoomMessage stamps the room's last-receive time. It answers mains 10,
 * 15, 19, 21, 22 and 23 directly. Every other main goes through RowsOf to a table of handler rows,
 * and the first row whose sub matches gets the payload. LogDropped records any message that ends
 * up with no effect: one with a wrong size, one no row matched, or one whose main has no table.
 */
#include "room/messages/RoomDispatch.h"

#include "platform/skarn/Logger.h"

#include <string>

namespace {

// Writes one logger line with the room's kind and server ids, the main/sub pair, the byte count
// and the reason.
void LogDropped(const CRoomContext& room, CMD_Command command, std::uint16_t size, const char* why)
{
    Skarn::Logger::Instance().LogFormat("Room %u/%u: message %u/%u (%u bytes) dropped: %s", room.KindID(),
                                        room.ServerID(), command.wMainCmdID, command.wSubCmdID, size, why);
}

// Any main without a table yields an empty span, so the caller's loop matches nothing and the
// message is logged as dropped.
std::span<const RoomHandlerRow> RowsOf(std::uint16_t main)
{
    switch (main) {
    case 11:
        return LogonHandlers();
    case 12:
        return UserHandlers();
    case 13:
        return RoomInfoHandlers();
    case 14:
        return TableStatusHandlers();
    case 16:
        return SystemHandlers();
    case 17:
        return MatchHandlers();
    case 18:
        return OnlineHandlers();
    case 20:
        return RelayHandlers();
    default:
        return {};
    }
}

}  // namespace

void DispatchRoomMessage(CRoomContext& room, CMD_Command command, void* data, std::uint16_t size,
                         IClientSocket* socket)
{
    // The stamp comes before every check, so even a malformed or dropped message counts as
    // something heard.
    room.m_tLastReceive = room.Now();
    const std::uint16_t main = command.wMainCmdID;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    // A message that claims a payload but has no buffer is discarded without a log line.
    if (size != 0 && bytes == nullptr)
        return;
    switch (main) {
    case 10:
        return;  // the server's answer to the keep-alive: it only counts as something heard
    case 15:
        return;  // administrator replies carry nothing for the room
    case 19:
    case 21:
        room.Actions().RelayToGame(main, command.wSubCmdID, bytes, size);
        return;
    case 22:
        room.Services().lobby->OnItemMessage(command, data, size, socket);
        return;
    case 23:
        room.Services().lobby->OnBankMessage(command, data, size, socket);
        return;
    default:
        break;
    }
    // Only the first row with a matching sub runs, so a later duplicate row for the same sub is
    // never reached.
    const std::span<const RoomHandlerRow> rows = RowsOf(main);
    bool handled = false;
    for (const RoomHandlerRow& row : rows) {
        if (row.sub != command.wSubCmdID)
            continue;
        handled = true;
        if (!row.handle(room, bytes, size))
            LogDropped(room, command, size, (std::string("wrong size for ") + row.name).c_str());
        break;
    }
    // Main 20 is relayed to the game even when its handler refused the size or no row matched, and
    // it is never logged as dropped.
    if (main == 20)
        room.Actions().RelayToGame(main, command.wSubCmdID, bytes, size);
    else if (!handled)
        LogDropped(room, command, size, main >= 11 && main <= 23 ? "no handler" : "unknown main command");
}
