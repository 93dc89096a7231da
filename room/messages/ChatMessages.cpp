// Main 12, what users say to each other: room chat lines (200), whispers for the private
// chats (201) and invitations to a table (300). Rows in UserMessages.cpp.
//
// Every text is copied out of the message bounded and NUL-ended before it is formatted or
// shown, and it is shown as text. Chat texts are cleaned as they come in, by the rule the
// private chat sends by: no control bytes but line breaks, no lone lead byte.
#include "room/messages/RoomDispatch.h"

#include "foundation/StringHelpers.h"
#include "foundation/WireRecord.h"
#include "lobby/gamelist/GameListData.h"
#include "platform/skarn/Logger.h"

#include <algorithm>
#include <cstdio>

namespace {

// The chat record of 200 and 201: {u32 colour, u32 sender, u32 target, u16 L, text of L
// bytes, 2 pad}; the size is exactly L + 16.
struct ChatRecord {
    std::uint32_t colour = 0;
    std::uint32_t sender = 0;
    std::uint32_t target = 0;
    char text[1024];  // always NUL-ended by the read
};

bool ReadChatRecord(const std::uint8_t* data, std::uint16_t size, ChatRecord& record)
{
    if (size < 16)
        return false;
    CRecordReader in(data, size);
    record.colour = in.U32();
    record.sender = in.U32();
    record.target = in.U32();
    const std::uint16_t length = in.U16();
    if (std::uint32_t{size} != std::uint32_t{length} + 16)
        return false;
    // Only the bytes the text can fill are written (and zero-filled).
    CopyWireText(record.text, std::min<std::size_t>(sizeof record.text, std::size_t{length} + 1), data + 14, length);
    // What reaches the screen holds no control bytes and no half character.
    CleanChatText(record.text);
    return true;
}

}  // namespace

// 12/200: a room chat line.
bool OnRoomChat(CRoomContext& room, const std::uint8_t* data, std::uint16_t size)
{
    ChatRecord chat;
    if (!ReadChatRecord(data, size, chat))
        return false;
    IUserItem* sender = room.m_UserManager.SearchUserByUserID(chat.sender);
    if (sender == nullptr)
        return true;
    if (chat.target == 0) {
        room.PostUserChatLine(sender->GetNickName(), chat.text, sender->GetGameID(), 3);
        return true;
    }
    // The target is the user id the sender's room put in its request; a server that
    // names it by game id is understood too.
    IUserItem* target = room.m_UserManager.SearchUserByUserID(chat.target);
    if (target == nullptr)
        target = room.m_UserManager.SearchUserByGameID(chat.target);
    if (target == nullptr)
        return true;
    const IUserItem* own = room.OwnUser();
    char line[128];
    int kind = 3;
    if (own != nullptr && sender->GetGameID() == own->GetGameID()) {
        std::snprintf(line, sizeof line, "你对[%s]说", target->GetNickName());
        kind = 4;
    } else if (own != nullptr && target->GetGameID() == own->GetGameID()) {
        std::snprintf(line, sizeof line, "[%s]对你说", sender->GetNickName());
        kind = 1;
    } else {
        std::snprintf(line, sizeof line, "[%s]对[%s]说", sender->GetNickName(), target->GetNickName());
    }
    room.PostUserChatLine(line, chat.text, sender->GetGameID(), kind);
    return true;
}

// 12/201: a whisper, for the private chat with the other user.
bool OnWhisper(CRoomContext& room, const std::uint8_t* data, std::uint16_t size)
{
    ChatRecord chat;
    if (!ReadChatRecord(data, size, chat))
        return false;
    IUserItem* sender = room.m_UserManager.SearchUserByUserID(chat.sender);
    IUserItem* target = room.m_UserManager.SearchUserByUserID(chat.target);
    if (sender == nullptr || target == nullptr)
        return true;
    if (room.IsOwnUser(sender))
        room.Actions().WriteWhisper(*target, sender->GetNickName(), chat.text, chat.colour, true);
    else
        room.Actions().WriteWhisper(*sender, sender->GetNickName(), chat.text, chat.colour, false);
    return true;
}

// 12/300: {u32 inviting user id, u16 table, 2 not read}.
bool OnInvitation(CRoomContext& room, const std::uint8_t* data, std::uint16_t size)
{
    if (size != 8)
        return false;
    CRecordReader in(data, size);
    const std::uint32_t inviterId = in.U32();
    const std::uint16_t table = in.U16();
    if (table >= room.m_TableView.GetTableCount() || room.m_TableView.GetPlayStatus(table) == 1)
        return true;
    const IUserItem* inviter = room.m_UserManager.SearchUserByUserID(inviterId);
    if (inviter == nullptr || inviter->GetUserData()->wTableID == kNoTable)
        return true;
    char question[256];
    std::snprintf(question, sizeof question, "[ %s ] 邀请你加入第 [ %ld ] 游戏桌进行游戏，是否同意？",
                  inviter->GetNickName(), static_cast<long>(table) + 1);
    const CGameListServerItem* item = room.ServerItem();
    const std::string caption = item != nullptr ? item->GetServerInfo().szServerName : room.Server().szServerName;
    // The answer comes later; the room runs it only while it is still open. One question at
    // a time: invitations while it is up are dropped.
    const bool asked = room.Actions().AskInvitation(question, caption.c_str(), [&room, table] {
        std::uint16_t chair = 0xFFFF;
        if (table >= room.m_TableView.GetTableCount() || room.m_TableView.GetEmptyChairCount(table, chair) == 0 ||
            chair == 0xFFFF) {
            room.ShowNotice("此游戏桌已经没有空位置了！");
            return;
        }
        room.Actions().RequestSitDown(table, chair);
    });
    if (!asked)
        Skarn::Logger::Instance().LogFormat("Room %u/%u: an invitation of user %u to table %u dropped: another is asked",
                                            room.KindID(), room.ServerID(), inviterId, table);
    return true;
}
