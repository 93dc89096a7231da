// Main 12, the users of the room: arrival (100), seat and status (101), scores (107 and
// the masked 102) and rights (99). The other subs of main 12 are in
// SeatResultMessages.cpp, FaceMessages.cpp and ChatMessages.cpp; all of them share this
// file's table.
#include "room/messages/RoomDispatch.h"

#include "foundation/FrameSettings.h"
#include "foundation/PacketFields.h"
#include "foundation/StringHelpers.h"
#include "foundation/WireRecord.h"
#include "lobby/SelfUserRecord.h"

#include <cstdio>
#include <cstring>

// SeatResultMessages.cpp
bool OnAdminWarning(CRoomContext& room, const std::uint8_t* data, std::uint16_t size);
bool OnUserRightSet(CRoomContext& room, const std::uint8_t* data, std::uint16_t size);
bool OnUserGoldSet(CRoomContext& room, const std::uint8_t* data, std::uint16_t size);
bool OnRoomNotice(CRoomContext& room, const std::uint8_t* data, std::uint16_t size);
bool OnSitFailed(CRoomContext& room, const std::uint8_t* data, std::uint16_t size);
bool OnReviveResult(CRoomContext& room, const std::uint8_t* data, std::uint16_t size);
// FaceMessages.cpp, ChatMessages.cpp
bool OnUserFaceData(CRoomContext& room, const std::uint8_t* data, std::uint16_t size);
bool OnRoomChat(CRoomContext& room, const std::uint8_t* data, std::uint16_t size);
bool OnWhisper(CRoomContext& room, const std::uint8_t* data, std::uint16_t size);
bool OnInvitation(CRoomContext& room, const std::uint8_t* data, std::uint16_t size);

namespace {

// The fixed head that ReadUserInfoHead reads: 16 bytes of amounts, 16 of ids, 8 of face, level,
// table and chair, 3 flag bytes and 5 skipped, 48 in all; the packet fields follow it.
constexpr std::uint16_t kUserInfoHeadSize = 48;

// The 48-byte head of 12/100 into a zeroed record.
UserRecord ReadUserInfoHead(CRecordReader& in)
{
    UserRecord record;
    record.lGold = in.I64();
    record.lScore = in.I64();
    record.dwUserID = in.U32();
    record.dwGameID = in.U32();
    record.dwValue36 = in.U32();
    record.dwCustomFaceVersion = in.U32();
    record.wFaceID = in.U16();
    record.wLevel = in.U16();
    record.wTableID = in.U16();
    record.wChairID = in.U16();
    record.cbUserFlags = in.U8();
    record.cbMemberOrder = in.U8();
    record.cbUserStatus = in.U8();
    in.Skip(5);
    return record;
}

// A text field of a user (at most 32 bytes) as one clean line: it reaches chat lines, the
// user lists, the user menu and the private chats' titles.
template <std::size_t N>
void ReadUserText(char (&out)[N], const void* field, std::uint16_t size)
{
    // The wire bytes are copied first and then cleaned with line breaks dropped, before the text
    // reaches the record.
    CopyWireText(out, field, size);
    CleanChatText(out, LineBreaks::Drop);
}

// The nickname of packet field 13 (at most 32 bytes) as the signed-in user is shown it.
void ApplyNickName(const CRoomContext& room, UserRecord& record, const void* field, std::uint16_t size)
{
    const IUserItem* own = room.OwnUser();
    const UserRecord* ownRecord = own != nullptr ? own->GetUserData() : nullptr;
    char name[32] = {};
    ReadUserText(name, field, size);
    // Only a viewer with a game-master level and the see-tags right gets prefixes: a marked user's
    // name starts with M-, which wins over the admin prefix, and a user with neither flag gets an
    // empty prefix.
    if (ownRecord != nullptr && ownRecord->cbGmLevel != 0 && (ownRecord->dwMasterRight & kMasterRightSeeTags) != 0) {
        const char* prefix = "";
        if ((record.cbUserFlags & USER_FLAG_MARKED) != 0)
            prefix = "M-";
        else if ((record.cbUserFlags & USER_FLAG_ADMIN) != 0)
            prefix = "管-";
        // length is counted in bytes, and the name copy is given only the space left after the
        // prefix.
        const std::size_t length = std::strlen(prefix);
        std::memcpy(record.szNickName, prefix, length);
        CopyWireText(record.szNickName + length, sizeof record.szNickName - length, name, sizeof name);
    } else if (ownRecord != nullptr && ownRecord->dwUserID != record.dwUserID &&
               GetFrameSettings().m_nHideMatchUser != 0 && room.HasFlag(RT_MATCH)) {
        // Other users in a match room with the hide-match setting on get a fixed name; the
        // signed-in user's own record skips this branch and the next, and before anyone is signed
        // in every name is kept as sent.
        CopyWireText(record.szNickName, "比赛用户", sizeof "比赛用户");
    } else if (ownRecord != nullptr && ownRecord->dwUserID != record.dwUserID && room.HasFlag(RT_HIDE_USER_INFO)) {
        // A room with hidden user info gives other users a different fixed name when the match
        // case does not apply.
        CopyWireText(record.szNickName, "游戏用户", sizeof "游戏用户");
    } else {
        CopyWireText(record.szNickName, name, sizeof name);
    }
}

// Walks the typed fields after the head until a field of type 0; each known type is applied only
// at its expected size, and every other type or size is passed over.
void ReadUserFields(CRoomContext& room, UserRecord& record, const std::uint8_t* fields, std::uint16_t size)
{
    CPacketReader reader(fields, size);
    FieldHead head;
    for (;;) {
        const void* field = reader.GetNextField(head);
        if (head.wDataType == 0)
            break;
        switch (head.wDataType) {
        case 13:
            if (head.wDataSize <= 32) {
                ApplyNickName(room, record, field, head.wDataSize);
                // The lobby's chat gets the name as this viewer sees it, prefix or fixed name
                // included, keyed by the game id.
                room.Services().lobby->SetChatUserName(record.dwGameID, record.szNickName);
            }
            break;
        case 9:
            if (head.wDataSize <= 32)
                ReadUserText(record.szText9, field, head.wDataSize);
            break;
        case 301:
            if (head.wDataSize <= 32)
                ReadUserText(record.szText301, field, head.wDataSize);
            break;
        case 312:
            // 20 bytes: the game counters in order, then the experience.
            if (head.wDataSize == 20) {
                CRecordReader in(field, head.wDataSize);
                for (std::uint32_t& counter : record.dwGameCounters)
                    counter = in.U32();
                record.dwExperience = in.U32();
            }
            break;
        case 311:
            // 24 bytes: five u32 values, the match group as u16, then two single bytes.
            if (head.wDataSize == 24) {
                CRecordReader in(field, head.wDataSize);
                record.dwRankValue = in.U32();
                record.dwExtraValueA = in.U32();
                record.dwContestState = in.U32();
                record.dwExtraValueB = in.U32();
                record.dwFurtherScore = in.U32();
                record.wMatchGroup = in.U16();
                record.cbContestLevel = in.U8();
                record.cbValue211 = in.U8();
            }
            break;
        default:
            break;
        }
    }
}

// The signed-in user's item: the first user announced after the log-on whose id is the
// signed-in user's (any first user while nobody is signed in).
bool IsSignedInUser(const UserRecord& record)
{
    const std::uint32_t self = GetSelfUserRecord().dwUserID;
    return self == 0 || self == record.dwUserID;
}

void BecomeOwnUser(CRoomContext& room, IUserItem& item)
{
    room.SetOwnUser(&item);
    const UserRecord& record = *item.GetUserData();
    // The contest level goes out one-based: a stored 0 fires 1.
    if (room.HasFlag(RT_CONTEST))
        room.Fire("UPDATE_CONTEST_LEVEL", {static_cast<int>(record.cbContestLevel) + 1});
    SelfUserRecord& self = GetSelfUserRecord();
    // The signed-in user's global record takes the gold and, as its bank gold, the third amount;
    // the member order fired next is read from that global record, not from the room's record.
    self.lGold = record.lGold;
    self.lBankGold = record.lThirdAmount;
    room.UpdateUserInfo();
    room.Fire("UPDATE_MEMBER_ORDER", {static_cast<int>(self.cbMemberOrder)});
}

bool SitsAt(const IUserItem* item, std::uint16_t table)
{
    // False for a null item or a kNoTable table, so two unseated users never count as sharing a
    // table.
    return item != nullptr && table != kNoTable && item->GetUserData()->wTableID == table;
}

void FireUserLeave(CRoomContext& room, std::uint16_t table, std::uint16_t chair)
{
    room.Fire("ROOM_USER_LEAVE", {static_cast<int>(table), static_cast<int>(chair), room.GetRoomKind(),
                                  static_cast<int>(room.m_TableView.GetChairCount())});
}

// 12/100: a user comes.
bool OnUserCome(CRoomContext& room, const std::uint8_t* data, std::uint16_t size)
{
    // Less than the 48-byte head returns false; exactly 48 bytes means there are no fields.
    if (size < kUserInfoHeadSize)
        return false;
    CRecordReader in(data, size);
    UserRecord record = ReadUserInfoHead(in);
    // A game-master level of 1 is given only when the master-app setting is on and the admin flag
    // is set; the master-right flag adds the see-tags bit. Both happen before the fields are read.
    if (GetFrameSettings().m_nMasterApp != 0 && (record.cbUserFlags & USER_FLAG_ADMIN) != 0)
        record.cbGmLevel = 1;
    if ((record.cbUserFlags & USER_FLAG_MASTER_RIGHT) != 0)
        record.dwMasterRight |= kMasterRightSeeTags;
    ReadUserFields(room, record, data + kUserInfoHeadSize, static_cast<std::uint16_t>(size - kUserInfoHeadSize));

    // A user counts as seated from US_SIT on, except a looker-on, and only with a table; only a
    // seated user takes a chair below.
    const bool seated =
        record.cbUserStatus >= US_SIT && record.cbUserStatus != US_LOOKON && record.wTableID != kNoTable;
    IUserItem* item = room.m_UserManager.SearchUserByUserID(record.dwUserID);
    if (item == nullptr) {
        // A new user gets an item built from the message's record; if none is made, only the
        // online count is reported. A custom face id sets up the face.
        item = room.m_UserManager.ActiveUserItem(record);
        if (item != nullptr && record.wFaceID == kCustomFaceId)
            room.Actions().SetupCustomFace(*item);
    } else {
        // A user the room holds keeps its record but takes the message's seat and status,
        // so that its chair and its record agree: the chair it leaves is emptied here, and
        // the one it takes below is the one its record names when it stands up.
        const UserRecord& held = *item->GetUserData();
        // sameSeat also requires the new status to be seated, so a held user who stands up still
        // has its old chair emptied.
        const bool sameSeat = seated && held.wTableID == record.wTableID && held.wChairID == record.wChairID;
        if (!sameSeat && held.wTableID != kNoTable &&
            room.m_TableView.GetChairUser(held.wTableID, held.wChairID) == item) {
            if (room.IsTableShown(held.wTableID))
                FireUserLeave(room, held.wTableID, held.wChairID);
            room.m_TableView.SetChairUser(held.wTableID, held.wChairID, nullptr);
        }
        UserStatusRecord status;
        status.wTableID = record.wTableID;
        status.wChairID = record.wChairID;
        status.cbUserStatus = record.cbUserStatus;
        room.m_UserManager.UpdateUserItemStatus(item, status);  // tells the room's lists, as a refresh
    }
    if (item != nullptr) {
        // The own user is set at most once here: the first matching user while none is set, or any
        // user when nobody is signed in.
        if (room.OwnUser() == nullptr && IsSignedInUser(record))
            BecomeOwnUser(room, *item);
        // The come event needs the seat to be taken and the table shown; ComeTag compares the
        // message's record with the stored one.
        if (seated && room.SeatUser(*item, record.wTableID, record.wChairID) && room.IsTableShown(record.wTableID))
            room.FireRoomUserCome(*item, record, room.ComeTag(record, *item->GetUserData()));
        IUserItem* own = room.OwnUser();
        // Another user with a status of at least US_SIT at the own user's table is sent to the
        // open game program.
        if (record.cbUserStatus >= US_SIT && own != nullptr && own != item && room.Actions().HasGameWindow() &&
            SitsAt(own, record.wTableID))
            room.Actions().SendUserToGame(*item);
        // Every item is re-added to the lists, whether new or held.
        room.FireAddUserItem(*item);
        const UserRecord& stored = *item->GetUserData();
        // The arrival line reads the stored record, so a held user keeps the name and game-master
        // level the room had. Example: member order 5 while data is complete posts the first form
        // at 6; member order 3 posts nothing until the room is usable, and then only outside match
        // rooms with user info shown.
        if (GetFrameSettings().m_nShowInOutMessage != 0 && stored.cbGmLevel == 0) {
            char line[128];
            const bool dataIn = room.m_nRoomState == ROOM_STATE_DATA_COMPLETE || room.m_nRoomState == ROOM_STATE_USABLE;
            if (dataIn && record.cbMemberOrder >= 5) {
                std::snprintf(line, sizeof line, "[%s]进来了", stored.szNickName);
                room.PostSystemLine(line, 6);
            } else if (!room.m_bHideUserInfo && room.m_nRoomState == ROOM_STATE_USABLE && !room.HasFlag(RT_MATCH)) {
                std::snprintf(line, sizeof line, "[ %s ] 进来了", stored.szNickName);
                room.PostSystemLine(line, 7);
            }
        }
    }
    // The online count is reported for every message of valid size, even when no item could be
    // made.
    room.ReportOnlineCount();
    return true;
}

// The game program hears of a status: {u32 user id, u16 0, u8 status, u8 0}.
void SendStatusToGame(CRoomContext& room, std::uint32_t userId, std::uint8_t status)
{
    CRecordWriter out;
    out.U32(userId).U16(0).U8(status).U8(0);
    room.Actions().SendToGame(3, 2, out.Data().data(), static_cast<std::uint16_t>(out.Size()));
}

void FireTableStatus(CRoomContext& room, std::uint16_t table)
{
    room.Fire("TABLE_STATUS_CHANGE", {static_cast<int>(table), false, room.GetRoomKind(), false,
                                      static_cast<int>(room.m_TableView.GetChairCount()), room.GetTableAnimateId()});
}

// 12/101: {u32 user id, u16 table, u16 chair, u8 status, ...}.
bool OnUserStatus(CRoomContext& room, const std::uint8_t* data, std::uint16_t size)
{
    // Fewer than 12 bytes return false; only the first 9 are read.
    if (size < 12)
        return false;
    CRecordReader in(data, size);
    const std::uint32_t userId = in.U32();
    UserStatusRecord status;
    status.wTableID = in.U16();
    status.wChairID = in.U16();
    status.cbUserStatus = in.U8();
    IUserItem* item = room.m_UserManager.SearchUserByUserID(userId);
    // A user the room does not hold is ignored with true.
    if (item == nullptr)
        return true;
    // before is a copy, so the old seat, status, name and game-master level survive the record's
    // updates below.
    const UserRecord before = *item->GetUserData();
    const std::uint16_t oldTable = before.wTableID, oldChair = before.wChairID;
    const bool seatChanges = oldTable != status.wTableID || oldChair != status.wChairID;
    const bool isOwn = room.IsOwnUser(item);
    bool seatChanged = false;

    // Leaving the old seat.
    if (oldTable != kNoTable && seatChanges && room.m_TableView.GetChairUser(oldTable, oldChair) == item) {
        // In hidden-info or contest rooms, the own user's move fires a leave for every occupied
        // chair of the old table plus a table status change, though only its own chair is emptied;
        // elsewhere only its own chair's leave fires, and only for a shown table.
        if (room.HasFlag(RT_HIDE_USER_INFO | RT_CONTEST) && isOwn) {
            for (std::uint16_t chair = 0; chair < room.m_TableView.GetChairCount(); ++chair) {
                if (room.m_TableView.GetChairUser(oldTable, chair) != nullptr)
                    FireUserLeave(room, oldTable, chair);
            }
            FireTableStatus(room, oldTable);
        } else if (room.IsTableShown(oldTable)) {
            FireUserLeave(room, oldTable, oldChair);
        }
        room.m_TableView.SetChairUser(oldTable, oldChair, nullptr);
        seatChanged = true;
    }

    // Leaving the room.
    if (status.cbUserStatus == US_LEFT) {
        // A user who leaves from a seat the message does not change leaves it too.
        if (!seatChanged && oldTable != kNoTable && room.m_TableView.GetChairUser(oldTable, oldChair) == item &&
            room.IsTableShown(oldTable))
            FireUserLeave(room, oldTable, oldChair);
        // The game program is told only when the own user sits at the table the leaver had.
        if (SitsAt(room.OwnUser(), oldTable))
            SendStatusToGame(room, userId, before.cbUserStatus);
        if (GetFrameSettings().m_nShowInOutMessage != 0 && before.cbGmLevel == 0) {
            char line[128];
            std::snprintf(line, sizeof line, "[%s]离开了房间", before.szNickName);
            // Member order 5 or more posts at 6, lower orders at 7.
            room.PostSystemLine(line, before.cbMemberOrder >= 5 ? 6 : 7);
        }
        // The event and ForgetUser still take the item, so they run before DeleteUserItem; item is
        // not used after the delete.
        room.Fire("DEL_USER_ITEM", {room.UserHandle(*item)});
        room.ForgetUser(*item);
        room.m_UserManager.DeleteUserItem(item);
        room.ReportOnlineCount();
        return true;
    }

    // Every status other than US_LEFT is written to the item before the seat steps read it.
    room.m_UserManager.UpdateUserItemStatus(item, status);

    // Moving to a new seat.
    if (status.wTableID != kNoTable && seatChanges) {
        // A looker-on or a failed SeatUser takes no chair and fires nothing, yet seatChanged is
        // still set below, so the lists and the game program still hear of the move.
        if (status.cbUserStatus != US_LOOKON && room.SeatUser(*item, status.wTableID, status.wChairID)) {
            if (room.IsTableShown(status.wTableID)) {
                const UserRecord& moving = *item->GetUserData();
                // The own user arriving in a hidden-info or contest room re-fires the come event
                // for everyone at the new table, each tagged against the mover's record.
                if (room.HasFlag(RT_HIDE_USER_INFO | RT_CONTEST) && isOwn) {
                    for (std::uint16_t chair = 0; chair < room.m_TableView.GetChairCount(); ++chair) {
                        if (IUserItem* seated = room.m_TableView.GetChairUser(status.wTableID, chair))
                            room.FireRoomUserCome(*seated, *seated->GetUserData(),
                                                  room.ComeTag(*seated->GetUserData(), moving));
                    }
                } else {
                    room.FireRoomUserCome(*item, moving, room.ComeTag(moving, moving));
                }
                room.Fire("USER_STATUS_CHANGE", {static_cast<int>(status.wTableID), static_cast<int>(status.wChairID),
                                                 static_cast<int>(status.cbUserStatus), room.GetRoomKind()});
            }
        }
        seatChanged = true;
        if (!isOwn && SitsAt(room.OwnUser(), status.wTableID))
            room.Actions().SendUserToGame(*item);
    } else if (status.wTableID != kNoTable && status.cbUserStatus != US_LOOKON && !seatChanges) {
        // With the same seat and no looking on, only a status event fires, and only for a shown
        // table and a valid chair.
        if (room.IsTableShown(status.wTableID) && room.HasChair(status.wChairID))
            room.Fire("USER_STATUS_CHANGE", {static_cast<int>(status.wTableID), static_cast<int>(status.wChairID),
                                             static_cast<int>(status.cbUserStatus), room.GetRoomKind()});
    }

    if (seatChanged)
        room.FireAddUserItem(*item);

    // The game program hears of statuses at the own user's table.
    const IUserItem* own = room.OwnUser();
    // The game program is told when the user is the own user or either table is the own user's; in
    // match rooms with bit 0x0004 of the second flags clear, sharing the own user's match group is
    // enough.
    bool tellGame = isOwn || SitsAt(own, status.wTableID) || SitsAt(own, oldTable);
    if (!tellGame && own != nullptr && room.HasFlag(RT_MATCH) && (room.m_wSecondFlags & 0x0004) == 0)
        tellGame = own->GetUserData()->wMatchGroup == item->GetUserData()->wMatchGroup;
    if (tellGame)
        SendStatusToGame(room, userId, status.cbUserStatus);

    // Everything below applies to the own user only.
    if (!isOwn)
        return true;
    // In a room with hidden user info that also has the match flag, both this event and the match
    // start event below fire.
    if (room.m_bHideUserInfo) {
        if (status.wTableID != kNoTable)
            room.Fire("BEGIN_TABLE_WAIT", {2});
        else
            room.Fire("MATTCH_START", {true});
    }
    if (room.HasFlag(RT_MATCH))
        room.Fire("MATTCH_START", {status.wTableID != kNoTable});
    // A game record queued by the 14/103 handler is kept only while the own user sits at the
    // queued seat; any other seat clears it and drops the queue.
    if ((room.m_wQueuedTable != kNoTable || room.m_wQueuedChair != kNoChair) &&
        (room.m_wQueuedTable != status.wTableID || room.m_wQueuedChair != status.wChairID)) {
        room.m_wQueuedTable = kNoTable;
        room.m_wQueuedChair = kNoChair;
        room.Actions().DropGameQueue();
    }
    // The system-message flag (20/300) keeps the game running through the stand-up that
    // follows it; a seat change of the user keeps it too, and every other status clears it.
    if (status.wTableID != kNoTable && seatChanged) {
        // A StartGameProcess result of 0 makes the handler return false, skipping the saved record
        // and the recent-server entry.
        if (room.Actions().StartGameProcess(true) == 0)
            return false;
        room.Actions().SavePlayedRecord();
        // The recent server is added only when this setting is 0.
        if (GetFrameSettings().m_nOvikLobby == 0)
            room.Actions().AddRecentServer();
    } else if (status.wTableID == kNoTable && status.cbUserStatus == US_FREE) {
        // On standing up to free, plain rooms stop the game unless the system-message flag is set,
        // contest rooms reset the progress and redraw state, and other hidden-info or match rooms
        // do nothing; this branch leaves the flag as it is.
        if (!room.m_bHideUserInfo && !room.HasFlag(RT_CONTEST | RT_MATCH)) {
            if (room.m_dwSystemMessageFlag == 0)
                room.Actions().StopGameProcess();
        } else if (room.HasFlag(RT_CONTEST)) {
            room.Fire("UPDATE_CONTEST_PROGRESS", {1, 1, 0});
            room.m_TableView.m_fContestStep = 0.0f;
            room.m_TableView.m_nContestCount = -1;
            room.m_TableView.m_dwRedrawMode = 0;
        }
    } else {
        room.m_dwSystemMessageFlag = 0;
    }
    return true;
}

// Bits of the masked score (12/102): bits 0x1-0x8 carry 8 bytes, 0x10-0x800 carry 4.
constexpr std::uint32_t kWideBits = 0x000F;
constexpr std::uint32_t kNarrowBits = 0x0FF0;

// Expected size of a 12/102 body from its mask: the 8-byte head, plus 8 per wide bit and 4 per
// narrow bit; e.g. mask 0x31 (score, experience, level) needs 8 + 8 + 8 = 24 bytes. Bits above
// 0x800 add nothing.
std::uint32_t MaskedPackedSize(std::uint32_t mask)
{
    return 8 + 8 * static_cast<std::uint32_t>(__builtin_popcount(mask & kWideBits)) +
           4 * static_cast<std::uint32_t>(__builtin_popcount(mask & kNarrowBits));
}

// The game hears of a score (3/3) as the message left the figures, the second amount and
// the level included, though the user's record keeps neither.
void SendScoreToGame(CRoomContext& room, const IUserItem& item, const UserScoreRecord& score)
{
    const IUserItem* own = room.OwnUser();
    // Nothing is sent without a game window and an own user, and then only for users at the own
    // user's table or, in match rooms, in its match group.
    if (!room.Actions().HasGameWindow() || own == nullptr)
        return;
    const UserRecord& record = *item.GetUserData();
    const bool sameTable = SitsAt(own, record.wTableID);
    const bool sameGroup = room.HasFlag(RT_MATCH) && own->GetUserData()->wMatchGroup == record.wMatchGroup;
    if (!sameTable && !sameGroup)
        return;
    CRecordWriter out;
    out.U32(record.dwUserID).U32(0);
    // The amounts go out as score, 8 zero bytes, gold, second, third, which differs from the
    // mask's order of score, gold, third, second.
    out.I64(score.lScore).Zeros(8).I64(score.lGold).I64(score.lSecondAmount).I64(score.lThirdAmount);
    for (std::uint32_t counter : score.dwGameCounters)
        out.U32(counter);
    out.U32(score.dwExperience).U32(score.dwLevel).U32(score.dwFurtherScore).U32(score.dwRankValue);
    room.Actions().SendToGame(3, 3, out.Data().data(), static_cast<std::uint16_t>(out.Size()));
}

// What follows a new score: the item, the signed-in user's figures, the scripts and the game.
void ApplyScore(CRoomContext& room, IUserItem& item, const UserScoreRecord& score, bool masked, std::uint32_t mask)
{
    // The item's score is set first; every later step reads the item's record.
    item.SetUserScore(score);
    room.m_UserManager.UpdateUserItem(&item);
    SelfUserRecord& self = GetSelfUserRecord();
    if (self.dwUserID != 0 && item.GetUserID() == self.dwUserID) {
        // Level and experience reach the signed-in user's record only from a masked score with
        // their bit set; 12/107 never changes them.
        if (masked && (mask & 0x20) != 0)
            self.wLevel = static_cast<std::uint16_t>(score.dwLevel);  // the level's low 16 bits
        if (masked && (mask & 0x10) != 0)
            self.dwExperience = score.dwExperience;
        // Currency rooms take the score as the own gold, match rooms take the gold, and other
        // rooms leave the own gold as it was.
        if (room.HasFlag(RT_CURRENCY)) {
            self.lGold = score.lScore;
            self.lBankGold = score.lThirdAmount;
        } else if (room.HasFlag(RT_MATCH)) {
            self.lGold = score.lGold;
            self.lBankGold = score.lThirdAmount;
        }
        room.UpdateUserInfo();
    }
    room.FireUpdateUserItem(item);
    const UserRecord& record = *item.GetUserData();
    // In currency rooms, a user with a valid chair at a shown table is announced again, carrying
    // TagFlag's tag.
    if (room.HasFlag(RT_CURRENCY) && room.HasChair(record.wChairID) && room.IsTableShown(record.wTableID))
        room.FireRoomUserCome(item, record, room.TagFlag(record));
    SendScoreToGame(room, item, score);
}

// 12/107: n × {u32 user id, i32 score}; a remainder is ignored.
bool OnUserScore(CRoomContext& room, const std::uint8_t* data, std::uint16_t size)
{
    // Under 8 bytes returns false; otherwise size/8 entries are read, so 20 bytes give two entries
    // and leave 4 bytes unread.
    if (size < 8)
        return false;
    CRecordReader in(data, size);
    for (std::uint16_t n = 0; n < size / 8; ++n) {
        const std::uint32_t userId = in.U32();
        // The i32 score is sign-extended, so -5 stays -5 in the 64-bit score.
        const std::int64_t value = in.I32();
        IUserItem* item = room.m_UserManager.SearchUserByUserID(userId);
        if (item == nullptr)
            continue;
        // The score starts from the item's current figures, so only the score (and in currency
        // rooms the gold) changes.
        UserScoreRecord score = UserScoreRecord::Of(*item->GetUserData());
        score.lScore = value;
        if (room.HasFlag(RT_CURRENCY))
            score.lGold = value;
        ApplyScore(room, *item, score, false, 0);
    }
    return true;
}

// 12/102: {u32 user id, u32 mask, the values of the set bits in bit order}.
bool OnUserScoreMasked(CRoomContext& room, const std::uint8_t* data, std::uint16_t size)
{
    // 8 bytes or less returns false, so a mask of 0, whose body is exactly 8 bytes, is refused.
    if (size <= 8)
        return false;
    CRecordReader in(data, size);
    const std::uint32_t userId = in.U32();
    const std::uint32_t mask = in.U32();
    // A size that disagrees with the mask returns false before the user is looked up.
    if (size != MaskedPackedSize(mask))
        return false;
    IUserItem* item = room.m_UserManager.SearchUserByUserID(userId);
    if (item == nullptr)
        return true;
    UserScoreRecord score = UserScoreRecord::Of(*item->GetUserData());
    if ((mask & 0x1) != 0)
        score.lScore = in.I64();
    if ((mask & 0x2) != 0)
        score.lGold = in.I64();
    if ((mask & 0x4) != 0)
        score.lThirdAmount = in.I64();
    if ((mask & 0x8) != 0)
        score.lSecondAmount = in.I64();
    // Narrow bit 0x10 << n fills narrow[n]: 0x10 experience, 0x20 level, 0x40 rank value, 0x80
    // further score, and 0x100 to 0x800 the four game counters; e.g. mask 0x0410 reads the
    // experience, then counter 2.
    std::uint32_t* narrow[] = {&score.dwExperience,      &score.dwLevel,           &score.dwRankValue,
                               &score.dwFurtherScore,    &score.dwGameCounters[0], &score.dwGameCounters[1],
                               &score.dwGameCounters[2], &score.dwGameCounters[3]};
    for (int bit = 0; bit < 8; ++bit) {
        if ((mask & (0x10u << bit)) != 0)
            *narrow[bit] = in.U32();
    }
    // A currency room without the gold bit copies the score into the gold, as 12/107 does.
    if (room.HasFlag(RT_CURRENCY) && (mask & 0x2) == 0)
        score.lGold = score.lScore;
    ApplyScore(room, *item, score, true, mask);
    return true;
}

// 12/99: the user's rights and game-master level; 40 bytes, 68 in contest and match rooms.
bool OnUserRights(CRoomContext& room, const std::uint8_t* data, std::uint16_t size)
{
    // Only the first 37 bytes are read at either size: two i64 amounts, the id, the experience, 4
    // skipped bytes, the two rights and the level.
    const std::uint16_t expected = room.HasFlag(RT_CONTEST | RT_MATCH) ? 68 : 40;
    if (size != expected)
        return false;
    CRecordReader in(data, size);
    const std::int64_t second = in.I64();
    const std::int64_t third = in.I64();
    const std::uint32_t userId = in.U32();
    const std::uint32_t experience = in.U32();
    in.Skip(4);
    const std::uint32_t userRight = in.U32();
    const std::uint32_t masterRight = in.U32();
    std::uint8_t gmLevel = in.U8();
    IUserItem* item = room.m_UserManager.SearchUserByUserID(userId);
    // A user the room does not hold is ignored with true, once the size has passed.
    if (item == nullptr)
        return true;
    // Without the master-app setting, every level is stored as 0.
    if (GetFrameSettings().m_nMasterApp == 0)
        gmLevel = 0;
    UserRecord& record = *item->GetUserData();
    record.lSecondAmount = second;
    record.lThirdAmount = third;
    record.dwUserRight = userRight;
    record.dwMasterRight = masterRight;
    record.dwExperience = experience;
    record.cbGmLevel = gmLevel;
    SelfUserRecord& self = GetSelfUserRecord();
    // This test uses the global signed-in id rather than the room's own item, so level 2 or more
    // unhides user info even before the own item is set.
    if (self.dwUserID != 0 && userId == self.dwUserID && gmLevel >= 2)
        room.m_bHideUserInfo = false;
    room.Actions().RefreshUserEntry(*item);
    if (!room.IsOwnUser(item))
        return true;
    static constexpr struct {
        std::uint32_t bit;
        const char* text;
    } kRightLines[] = {
        {0x8, "当前房间禁止大厅聊天！"},
        {0x10, "当前房间禁止游戏聊天！"},
        {0x1, "当前房间禁止游戏！"},
        {0x2, "当前房间禁止旁观！"},
    };
    // Each set right bit posts its line, in the table's order rather than in bit order.
    for (const auto& line : kRightLines) {
        if ((userRight & line.bit) != 0)
            room.PostSystemLine(line.text);
    }
    if (room.HasFlag(RT_PRACTICE)) {
        char line[256];
        std::snprintf(line, sizeof line, "请注意，这是游戏练习房间，系统赠送你%d模拟晶豆，游戏成绩将不会记录到数据库！",
                      static_cast<int>(room.m_dwRoomValueC));
        room.PostSystemLine(line);
    }
    // The signed-in user's global record takes the gold, the bank gold and both rights from the
    // updated record.
    self.lGold = record.lGold;
    self.lBankGold = record.lThirdAmount;
    self.dwMasterRight = record.dwMasterRight;
    self.dwUserRight = record.dwUserRight;
    room.UpdateUserInfo();
    return true;
}

// Each row maps a sub of main 12 to its handler and a name; 12/102 and 12/107 both end in
// ApplyScore.
constexpr RoomHandlerRow kRows[] = {
    {1, "OnAdminWarning", OnAdminWarning},
    {6, "OnUserRightSet", OnUserRightSet},
    {8, "OnUserGoldSet", OnUserGoldSet},
    {99, "OnUserRights", OnUserRights},
    {100, "OnUserCome", OnUserCome},
    {101, "OnUserStatus", OnUserStatus},
    {102, "OnUserScoreMasked", OnUserScoreMasked},
    {103, "OnRoomNotice", OnRoomNotice},
    {104, "OnUserFaceData", OnUserFaceData},
    {105, "OnSitFailed", OnSitFailed},
    {106, "OnReviveResult", OnReviveResult},
    {107, "OnUserScore", OnUserScore},
    {200, "OnRoomChat", OnRoomChat},
    {201, "OnWhisper", OnWhisper},
    {300, "OnInvitation", OnInvitation},
};

}  // namespace

// The span refers to a constexpr array with static storage, so it stays valid for the program's
// life.
std::span<const RoomHandlerRow> UserHandlers()
{
    return kRows;
}
