/*
 * Implements the user item's record updates, its cached lobby view and the rule that turns a
 * record's face settings into a script image name. Writes through the non-const GetUserData mark
 * the cached RoomUserView stale, and GetView rebuilds it from the record only when it is stale.
 * Activate and Reset are the manager's hooks for handing an item to a new user or taking it back;
 * both clear the script handle and force a rebuild.
 */
#include "room/users/UserItem.h"

#include "foundation/DataTables.h"
#include "foundation/FrameSettings.h"

#include <cstdio>

UserScoreRecord UserScoreRecord::Of(const UserRecord& record)
{
    UserScoreRecord score;
    score.lScore = record.lScore;
    score.lSecondAmount = record.lSecondAmount;
    score.lGold = record.lGold;
    score.lThirdAmount = record.lThirdAmount;
    for (int i = 0; i < 4; ++i)
        score.dwGameCounters[i] = record.dwGameCounters[i];
    score.dwExperience = record.dwExperience;
    // The 16-bit wLevel is widened into the 32-bit dwLevel.
    score.dwLevel = record.wLevel;
    score.dwFurtherScore = record.dwFurtherScore;
    score.dwRankValue = record.dwRankValue;
    return score;
}

void CUserItem::SetUserScore(const UserScoreRecord& score)
{
    // Taking the record through the non-const GetUserData marks the view stale; lSecondAmount and
    // the level are not written, so the score record's copies of those have no effect.
    UserRecord& record = *GetUserData();
    record.lScore = score.lScore;
    record.lGold = score.lGold;
    record.lThirdAmount = score.lThirdAmount;
    for (int i = 0; i < 4; ++i)
        record.dwGameCounters[i] = score.dwGameCounters[i];
    record.dwExperience = score.dwExperience;
    record.dwFurtherScore = score.dwFurtherScore;
    record.dwRankValue = score.dwRankValue;
}

void CUserItem::SetUserStatus(const UserStatusRecord& status)
{
    UserRecord& record = *GetUserData();
    // Seat and status are replaced together, so a status without a seat also sets kNoTable and
    // kNoChair.
    record.wTableID = status.wTableID;
    record.wChairID = status.wChairID;
    record.cbUserStatus = status.cbUserStatus;
}

void CUserItem::Activate(const UserRecord& record)
{
    m_Record = record;
    m_bActive = true;
    // Marked stale so the next GetView shows this record and not the previous user's.
    m_bViewStale = true;
    m_ulScriptHandle = 0;
}

void CUserItem::Reset()
{
    m_Record = UserRecord{};
    m_bActive = false;
    m_bViewStale = true;
    m_ulScriptHandle = 0;
}

const RoomUserView& CUserItem::GetView() const
{
    // Rebuilt lazily, copying only the fields the lobby reads; the names are assigned from the
    // NUL-ended char arrays.
    if (m_bViewStale) {
        RoomUserView& view = m_View;
        view.lGold = m_Record.lGold;
        view.lSecondAmount = m_Record.lSecondAmount;
        view.lThirdAmount = m_Record.lThirdAmount;
        view.dwUserID = m_Record.dwUserID;
        view.dwGameID = m_Record.dwGameID;
        view.dwUserRight = m_Record.dwUserRight;
        view.strNickName.assign(m_Record.szNickName);
        view.strSecondName.assign(m_Record.szText301);
        for (int i = 0; i < 4; ++i)
            view.dwGameCounters[i] = m_Record.dwGameCounters[i];
        view.wTableID = m_Record.wTableID;
        view.wChairID = m_Record.wChairID;
        view.wFaceID = m_Record.wFaceID;
        view.cbMemberOrder = m_Record.cbMemberOrder;
        view.cbGmLevel = m_Record.cbGmLevel;
        view.cbUserStatus = m_Record.cbUserStatus;
        m_bViewStale = false;
    }
    return m_View;
}

std::string CUserItem::GetFaceImageName()
{
    return UserFaceImageName(*GetUserData(), m_strCustomFace);
}

std::string UserFaceImageName(UserRecord& record, const std::string& customFace)
{
    // A custom face returns the stored name as it is and leaves the face id alone.
    if (record.wFaceID == kCustomFaceId)
        return customFace;
    // Ids from 20 up fall back to 1, and the change is written into the record.
    if (record.wFaceID >= 20)
        record.wFaceID = 1;
    const bool second = (record.cbUserFlags & USER_FLAG_SECOND_FACES) != 0;
    const CFrameSettings& settings = GetFrameSettings();
    char name[64];
    // Example: face id 9 is clamped to 6 and, without the second-face flag, gives face_mid_12; id
    // 0 becomes 1 and gives face_mid_7.
    if (settings.m_nOvikLobby == 1) {
        if (record.wFaceID == 0)
            record.wFaceID = 1;
        if (record.wFaceID > 6)
            record.wFaceID = 6;
        std::snprintf(name, sizeof name, "faceicon:face_mid_%d", second ? record.wFaceID : record.wFaceID + 6);
        return name;
    }
    if (settings.m_nUserFaceType == 0) {
        // Example: face id 15 becomes 0; with the second-face flag the frame number is offset by
        // 24, so id 3 gives frame27.
        if (record.wFaceID >= 12)
            record.wFaceID = 0;
        std::snprintf(name, sizeof name, "faceicon:smallface2_frame%d", second ? record.wFaceID + 24 : record.wFaceID);
        return name;
    }
    // Gold titles: the last record whose threshold the gold reaches, else record 0; its
    // third field for the second face set, else its fourth.
    CGoldTitleTable& titles = GetGoldTitleTable();
    const std::int32_t count = titles.GetRecordCount();
    // An empty title table gives an empty name.
    if (count <= 0)
        return {};
    std::int32_t chosen = 0;
    // Scanning from the top down, the first reached threshold wins: thresholds 0, 1000 and 5000
    // with gold 2500 choose record 1. A missing threshold cell is passed over.
    for (std::int32_t n = count - 1; n >= 0; --n) {
        const DBCCell* threshold = titles.Table().GetField(n, 0);
        if (threshold != nullptr && static_cast<std::int64_t>(threshold->nValue) <= record.lGold) {
            chosen = n;
            break;
        }
    }
    const DBCCell* image = titles.Table().GetField(chosen, second ? 2 : 3);
    // A missing image cell or string gives an empty name.
    return image != nullptr && image->pString != nullptr ? image->pString : "";
}
