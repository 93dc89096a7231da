// Main 20, system messages and game data: each is handled here, then relayed to the game
// program by the dispatcher.
#include "room/messages/RoomDispatch.h"

#include "foundation/WireRecord.h"

#include <algorithm>

namespace {

// 20/300: {u16 type, u16 length, text}.
bool OnSystemMessage(CRoomContext& room, const std::uint8_t* data, std::uint16_t size)
{
    if (size < 4)
        return false;
    CRecordReader in(data, size);
    const std::uint16_t type = in.U16();
    const std::uint16_t length = in.U16();
    room.m_dwSystemMessageFlag = (type & 0x0002) != 0 ? 1 : 0;
    const IUserItem* own = room.OwnUser();
    if ((type & 0x0100) != 0 && own != nullptr && own->GetUserData()->cbGmLevel != 0) {
        char text[1024];
        CopyWireText(text, data + 4, std::min<std::size_t>(length, size - 4u));
        room.PostSystemLine(text);
    }
    return true;
}

// 20/303: the item bag list, for the lobby service as 22/611.
bool OnItemBagList(CRoomContext& room, const std::uint8_t* data, std::uint16_t size)
{
    room.Services().lobby->OnItemMessage(CMD_Command{22, 611}, const_cast<std::uint8_t*>(data), size, nullptr);
    return true;
}

constexpr RoomHandlerRow kRows[] = {
    {300, "OnSystemMessage", OnSystemMessage},
    {302, "OnContestLevel", OnContestLevel},
    {303, "OnItemBagList", OnItemBagList},
};

}  // namespace

std::span<const RoomHandlerRow> RelayHandlers()
{
    return kRows;
}
