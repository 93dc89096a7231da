/*
 * Implements the room context's operations shared by the message handlers: the own-user pointer
 * with its holder count, forgetting one or all users across the table view, script handles, face
 * cells and the face-request queue, sending a face request, and the rules and event payloads for
 * what the scripts see. Handlers call these rather than each service, so a user change keeps the
 * table view, handles and face queue in step. The state they work on is the public fields the
 * handlers also write.
 */
#include "room/messages/RoomContext.h"

#include "foundation/FrameSettings.h"
#include "foundation/NumberText.h"
#include "foundation/WireRecord.h"
#include "lobby/gamelist/GameListData.h"
#include "lobby/MainFrameLink.h"
#include "lobby/RoomUserHandles.h"
#include "platform/skarn/Logger.h"

#include <cstdio>

// The kind is optional: null leaves m_bHasKind false, and Kind() then returns null.
CRoomContext::CRoomContext(const tagGameServer& server, const tagGameKind* kind, RoomServices services,
                           IRoomActions& actions)
    : m_Server(server), m_Services(std::move(services)), m_Actions(actions)
{
    if (kind != nullptr) {
        m_Kind = *kind;
        m_bHasKind = true;
    }
}

CRoomContext::~CRoomContext()
{
    // The own user's hold is released first, then the chairs cleared and every script handle of
    // this room forgotten.
    SetOwnUser(nullptr);
    m_TableView.ClearAllChairs();
    GetRoomUserHandles().ForgetRoom(m_pHandleRoom);
}

CGameListServerItem* CRoomContext::ServerItem() const
{
    return GetGameListData().FindServer(KindID(), ServerID());
}

void CRoomContext::SetOwnUser(IUserItem* item)
{
    // Setting the same item again changes no holder count.
    if (item == m_pOwnUser)
        return;
    // The new item is held before the old one is released.
    if (item != nullptr)
        item->AddHolder();
    if (m_pOwnUser != nullptr)
        m_pOwnUser->DropHolder();
    m_pOwnUser = item;
}

std::uint16_t CRoomContext::OwnTable() const
{
    return m_pOwnUser != nullptr ? m_pOwnUser->GetUserData()->wTableID : kNoTable;
}

void CRoomContext::ForgetUser(IUserItem& item)
{
    if (IsOwnUser(&item))
        SetOwnUser(nullptr);
    const UserRecord& record = *item.GetUserData();
    m_TableView.RemoveUser(&item, record.wTableID, record.wChairID);
    GetRoomUserHandles().Forget(m_pHandleRoom, item.GetUserID());
    item.SetScriptHandle(0);
    m_Actions.ReleaseCustomFace(item);
    // When the leaving user's request was in flight, the next waiting request is sent now.
    if (const auto next = m_FaceRequests.Drop(item.GetUserID()))
        SendFaceRequest(*next);
}

bool CRoomContext::SeatUser(IUserItem& item, std::uint16_t table, std::uint16_t chair)
{
    // A seat the table view refuses is logged with the room's table and chair counts.
    if (m_TableView.SetChairUser(table, chair, &item))
        return true;
    Skarn::Logger::Instance().LogFormat("Room %u/%u: user %u not seated at table %u, chair %u: the room has %u tables "
                                        "of %u chairs",
                                        KindID(), ServerID(), item.GetUserID(), table, chair,
                                        m_TableView.GetTableCount(), m_TableView.GetChairCount());
    return false;
}

void CRoomContext::RequestCustomFace(std::uint32_t userId, std::uint32_t faceVersion)
{
    // Sent only when the queue was empty; otherwise it waits for the head's reply.
    if (const auto first = m_FaceRequests.Request(userId, faceVersion))
        SendFaceRequest(*first);
}

void CRoomContext::SendFaceRequest(const CFaceRequests::Entry& entry)
{
    CRecordWriter out;
    // 8 bytes: user id then face version, the same two fields the 12/104 reply starts with.
    out.U32(entry.userId).U32(entry.faceVersion);
    m_Actions.SendRequest(12, 7, out.Data().data(), static_cast<std::uint16_t>(out.Size()));
}

void CRoomContext::ResetUsers()
{
    // Chairs and the own user go first; each active user is then fired as deleted and its face
    // cell released before the list is reset.
    m_TableView.ClearAllChairs();
    SetOwnUser(nullptr);
    const int count = m_UserManager.GetActiveUserCount();
    for (int i = 0; i < count; ++i) {
        if (IUserItem* item = m_UserManager.EnumUserItem(i)) {
            Fire("DEL_USER_ITEM", {UserHandle(*item)});
            m_Actions.ReleaseCustomFace(*item);
        }
    }
    GetRoomUserHandles().ForgetRoom(m_pHandleRoom);
    m_UserManager.ResetUserItems();
    m_FaceRequests.Clear();
}

bool CRoomContext::IsTableShown(std::uint16_t table) const
{
    // Room mode 100 hides every table; rooms without the hide, contest or match flags show all;
    // match rooms show none; otherwise only the own user's table shows.
    if (m_TableView.GetRoomMode() == 100)
        return false;
    if (!HasFlag(RT_HIDE_USER_INFO | RT_CONTEST | RT_MATCH))
        return true;
    if (HasFlag(RT_MATCH) || m_pOwnUser == nullptr)
        return false;
    return OwnTable() == table;
}

int CRoomContext::GetRoomKind() const
{
    // Match wins over mode 100, which wins over the hide, contest and practice flags; a room with
    // both hide and contest reports 2.
    if (HasFlag(RT_MATCH))
        return 1;
    if (m_TableView.GetRoomMode() == 100)
        return 100;
    if (HasFlag(RT_HIDE_USER_INFO))
        return 2;
    if (HasFlag(RT_CONTEST))
        return 3;
    if (HasFlag(RT_PRACTICE))
        return 4;
    return 0;
}

void CRoomContext::ShowTableError(const char* text, const char* caption)
{
    m_Services.notices->ShowError(text, caption, false, 0);
}

std::string CRoomContext::ScoreText(std::int64_t score)
{
    char text[256];
    const int dividend = GetFrameSettings().m_nFloatDividend;
    // Dividend 100 turns 12345 into 123.45; a dividend of 1 or less prints 12345 with thousands
    // separators.
    if (dividend > 1)
        std::snprintf(text, sizeof text, "%.2f", static_cast<double>(score) / dividend);
    else
        FormatCommaNumber(score, text, sizeof text);
    return text;
}

int CRoomContext::ListTable(const UserRecord& record) const
{
    // No table, a game master looking on, or a room that hides tables each give -1.
    if (record.wTableID == kNoTable)
        return -1;
    if (record.cbUserStatus == US_LOOKON && record.cbGmLevel > 0)
        return -1;
    if (HasFlag(RT_HIDE_USER_INFO | RT_CONTEST))
        return -1;
    return record.wTableID;
}

bool CRoomContext::TagFlag(const UserRecord& shown) const
{
    if (m_pOwnUser == nullptr)
        return false;
    const UserRecord& own = *m_pOwnUser->GetUserData();
    // Only a game master with the see-tags right sees the tag, and only on users not already
    // marked.
    return own.cbGmLevel != 0 && (own.dwMasterRight & kMasterRightSeeTags) != 0 &&
           (shown.cbUserFlags & USER_FLAG_MARKED) == 0;
}

bool CRoomContext::ComeTag(const UserRecord& shown, const UserRecord& tagged) const
{
    // With OvikLobby 2 the tag comes from the shown record's bit 0, not from the game-master rule.
    if (GetFrameSettings().m_nOvikLobby == 2)
        return (shown.cbUserFlags & 0x01) != 0;
    return TagFlag(tagged);
}

unsigned long CRoomContext::UserHandle(IUserItem& item) const
{
    // Handle 0 means none yet: the first call takes one from the room-user handles and keeps it in
    // the item; ForgetUser sets it back to 0.
    if (item.GetScriptHandle() == 0) {
        const int handle = GetRoomUserHandles().HandleOf({m_pHandleRoom, KindID(), ServerID(), item.GetUserID()});
        item.SetScriptHandle(static_cast<unsigned long>(handle));
    }
    return item.GetScriptHandle();
}

void CRoomContext::FireAddUserItem(IUserItem& item)
{
    const UserRecord& record = *item.GetUserData();
    const std::string score = ScoreText(record.lScore);
    const std::string title = GetLevelTitle(record.lScore);
    Fire("ADD_USER_ITEM", {record.szNickName, UserHandle(item), score.c_str(), static_cast<int>(record.wLevel),
                           ListTable(record), static_cast<int>(record.cbMemberOrder), title.c_str(),
                           TagFlag(record)});
}

void CRoomContext::FireUpdateUserItem(IUserItem& item)
{
    const UserRecord& record = *item.GetUserData();
    const std::string score = ScoreText(record.lScore);
    const std::string title = GetLevelTitle(record.lScore);
    Fire("UPDATE_USER_ITEM", {record.szNickName, UserHandle(item), score.c_str(), static_cast<int>(record.wLevel),
                              ListTable(record), static_cast<int>(record.cbMemberOrder), title.c_str()});
}

void CRoomContext::FireRoomUserCome(IUserItem& item, const UserRecord& seat, bool tag)
{
    const std::string face = item.GetFaceImageName();
    Fire("ROOM_USER_COME", {item.GetNickName(), static_cast<int>(seat.wTableID), static_cast<int>(seat.wChairID),
                            static_cast<int>(seat.wFaceID), static_cast<int>(seat.cbUserStatus), face.c_str(),
                            GetRoomKind(), tag, static_cast<int>(seat.cbMemberOrder)});
}

void CRoomContext::ShowNotice(const char* text, const char* caption, bool autoClose, int seconds)
{
    m_Services.notices->ShowError(text, caption, autoClose, seconds);
}

void CRoomContext::PostSystemLine(const char* text, int kind)
{
    m_Services.chat->PostSystemLine(text, kind);
}

void CRoomContext::PostUserChatLine(const char* sender, const char* text, std::uint32_t gameId, int kind)
{
    if (gameId != 0)
        m_Services.lobby->SetChatUserName(gameId, sender != nullptr ? sender : "");
    m_Services.chat->PostUserLine(sender != nullptr ? sender : "", text != nullptr ? text : "", kind, gameId);
}

void CRoomContext::SendMatchUserToGame(IUserItem& item)
{
    // Nothing is sent without an own user or a game window, or while second-flag bit 0x0004 is
    // set.
    if (m_pOwnUser == nullptr || !m_Actions.HasGameWindow() || (m_wSecondFlags & 0x0004) != 0)
        return;
    const UserRecord& record = *item.GetUserData();
    CRecordWriter out;
    // Score 8, user id 4, rank 4 and group 2 make 18 bytes, zero-padded to 56.
    out.I64(record.lScore).U32(record.dwUserID).U32(record.dwRankValue).U16(record.wMatchGroup);
    out.Zeros(56 - out.Size());
    m_Actions.SendToGame(3, 7, out.Data().data(), static_cast<std::uint16_t>(out.Size()));
}

void CRoomContext::ReportOnlineCount()
{
    // The count is reported only while the game list still has this room.
    if (CGameListServerItem* item = ServerItem())
        GetGameListData().SetServerOnline(item, static_cast<std::uint32_t>(m_UserManager.GetActiveUserCount()));
}

void CRoomContext::UpdateUserInfo()
{
    // A null frame link means nobody to tell.
    if (m_Services.frame != nullptr)
        m_Services.frame->UpdateUserInfo();
}
