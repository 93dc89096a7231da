// Main 12 sub 104: a user's custom face picture, raw or zlib-compressed, in answer to the
// room's face request (12/7). Row in UserMessages.cpp.
#include "room/messages/RoomDispatch.h"

#include "foundation/WireRecord.h"
#include "platform/skarn/Logger.h"

#include <zlib.h>

#include <array>

namespace {

// A picture larger than this once inflated is not used.
constexpr std::size_t kFaceBufferSize = 8192;

}  // namespace

// 12/104: {u32 user id, u32 face version, u16 full size, u16 data size, data}.
bool OnUserFaceData(CRoomContext& room, const std::uint8_t* data, std::uint16_t size)
{
    if (size < 12)
        return false;
    CRecordReader in(data, size);
    const std::uint32_t userId = in.U32();
    const std::uint32_t faceVersion = in.U32();
    const std::uint16_t fullSize = in.U16();
    const std::uint16_t dataSize = in.U16();
    if (std::uint32_t{size} != std::uint32_t{dataSize} + 12)
        return false;

    // The queue moves on when this is the reply it waits for, whether or not the user is
    // still here.
    bool advanced = false;
    if (const auto next = room.m_FaceRequests.OnReply(userId, advanced))
        room.SendFaceRequest(*next);

    IUserItem* item = room.m_UserManager.SearchUserByUserID(userId);
    if (item == nullptr)
        return true;

    const std::uint8_t* picture = data + 12;
    std::size_t pictureSize = dataSize;
    std::array<std::uint8_t, kFaceBufferSize> inflated;
    bool usable = true;
    if (dataSize != fullSize) {
        uLongf length = inflated.size();
        usable = uncompress(inflated.data(), &length, picture, dataSize) == Z_OK;
        picture = inflated.data();
        pictureSize = usable ? static_cast<std::size_t>(length) : 0;
        if (!usable)
            Skarn::Logger::Instance().LogFormat("Room %u/%u: the face of user %u does not inflate into %u bytes: skipped",
                                                room.KindID(), room.ServerID(), userId,
                                                static_cast<unsigned>(kFaceBufferSize));
    }
    if (usable && pictureSize != 0)
        room.Actions().LoadCustomFace(*item, faceVersion, picture, pictureSize);

    UserRecord& record = *item->GetUserData();
    if (record.cbUserStatus > US_FREE && record.cbUserStatus != US_LOOKON && record.wTableID != kNoTable) {
        if (room.IsTableShown(record.wTableID) && room.HasChair(record.wChairID))
            room.FireRoomUserCome(*item, record, room.ComeTag(record, record));
        room.FireAddUserItem(*item);
    }

    if (record.wTableID != kNoTable)
        room.m_TableView.UpdateTable(record.wTableID, true);
    const IUserItem* own = room.OwnUser();
    if (room.Actions().HasGameWindow() && own != nullptr && record.wTableID != kNoTable &&
        own->GetUserData()->wTableID == record.wTableID)
        room.Actions().SendToGame(3, 9, data, 8);
    return true;
}
