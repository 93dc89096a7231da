// The room window's timers, the match countdown and ranking, and the played-room list.
#include "room/session/RoomSession.h"

#include "foundation/WireRecord.h"
#include "lobby/gamelist/PlayedRecords.h"
#include "platform/win32/ScopedKey.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

// Routes each timer id of the room window to its handler. The connection and bridge timers are
// dropped while those objects are absent, and an id not listed here is ignored.
void CRoomSession::OnTimer(unsigned id)
{
    switch (id) {
    case ROOM_TIMER_CONNECT:
        if (m_pConnection != nullptr)
            m_pConnection->OnGuardTimer();
        return;
    case ROOM_TIMER_LOOK_UP:
        if (m_pConnection != nullptr)
            m_pConnection->OnLookUpDeadline();
        return;
    case ROOM_TIMER_ENTRY_STEP:
    case ROOM_TIMER_ENTRY_WHOLE:
        OnEntryDeadline();
        return;
    case ROOM_TIMER_GAME_LIVENESS:
        if (m_Env.bridge != nullptr)
            m_Env.bridge->OnLivenessTimer();
        return;
    case ROOM_TIMER_REWARD:
        OnRewardTimer();
        return;
    case ROOM_TIMER_REWARD_MINUTES:
        OnRewardMinutesTimer();
        return;
    // Each tick of the match countdown refreshes the UI with the text FormatMatchCountdown builds
    // at that moment.
    case ROOM_TIMER_MATCH_COUNTDOWN: {
        const std::string line = FormatMatchCountdown();
        Fire("UPDATE_MATCH_TIME", {line.c_str()});
        return;
    }
    case ROOM_TIMER_KEEP_ALIVE:
        OnKeepAliveTimer();
        return;
    case ROOM_TIMER_MATCH_RANKING:
        OnMatchRankingTimer();
        return;
    default:
        return;
    }
}

void CRoomSession::OnKeepAliveTimer()
{
    // No keep-alive is sent once offline has been reported, or while something was received less
    // than 20 (in Now()'s units) ago. Otherwise one request goes out, and a failed send takes the
    // room offline.
    if (m_bOfflineReported || Now() - m_tLastReceive < 20)
        return;
    if (!SendRequest(10, 1, nullptr, 0))
        GoOffline("the keep-alive could not be sent");
}

void CRoomSession::OnRewardTimer()
{
    // Both reward timers are killed first, so the reward fires once and the minutes countdown
    // stops even when the request below is not sent.
    m_Env.timers->KillTimer(ROOM_TIMER_REWARD);
    m_Env.timers->KillTimer(ROOM_TIMER_REWARD_MINUTES);
    // Nothing is sent without an own user, or when bit 0x0008 of m_wSecondFlags is clear.
    if (OwnUser() == nullptr || (m_wSecondFlags & 0x0008) == 0)
        return;
    CRecordWriter out;
    out.U32(OwnUser()->GetUserID());
    SendRequest(12, 400, out.Data().data(), static_cast<std::uint16_t>(out.Size()));
}

void CRoomSession::OnRewardMinutesTimer()
{
    // Killing and then setting the timer re-arms it for another 60000 ms. m_dwRewardMinutes counts
    // down by one per tick and stops at 0 rather than wrapping.
    m_Env.timers->KillTimer(ROOM_TIMER_REWARD_MINUTES);
    if (m_dwRewardMinutes > 0)
        --m_dwRewardMinutes;
    m_Env.timers->SetTimer(ROOM_TIMER_REWARD_MINUTES, 60000);
}

void CRoomSession::OnMatchRankingTimer()
{
    if (!HasGameWindow() || OwnUser() == nullptr)
        return;
    std::uint32_t count = 0;
    const std::int64_t best = RankMatchGroup(count);
    // The group's size is clamped to 16 bits for the game message, so 70000 ranked players are
    // reported as 65535.
    SendMatchRankToGame(best, static_cast<std::uint16_t>(std::min<std::uint32_t>(count, 0xFFFF)),
                        static_cast<std::uint16_t>(OwnUser()->GetUserData()->dwRankValue));
}

// Ranks the players of the own user's match group by score, and returns the group's size through
// count along with its best score. Lookers-on and users of other groups are left out and keep
// their rank values.
std::int64_t CRoomSession::RankMatchGroup(std::uint32_t& count)
{
    count = 0;
    if (OwnUser() == nullptr)
        return 0;
    const std::uint16_t group = OwnUser()->GetUserData()->wMatchGroup;
    std::vector<IUserItem*> ranked;
    std::int64_t best = 0;
    for (int i = 0; i < m_UserManager.GetActiveUserCount(); ++i) {
        IUserItem* item = m_UserManager.EnumUserItem(i);
        const UserRecord& record = *item->GetUserData();
        if (record.cbUserStatus == US_LOOKON || record.wMatchGroup != group)
            continue;
        ranked.push_back(item);
        best = std::max(best, record.lScore);
    }
    // stable_sort keeps equal scores in enumeration order, so ties get consecutive, distinct
    // ranks: scores 50, 80, 50 give ranks 2, 1, 3.
    std::stable_sort(ranked.begin(), ranked.end(), [](const IUserItem* a, const IUserItem* b) {
        return a->GetUserData()->lScore > b->GetUserData()->lScore;
    });
    // Ranks are 1-based.
    for (std::size_t rank = 0; rank < ranked.size(); ++rank)
        ranked[rank]->SetRankValue(static_cast<std::uint32_t>(rank + 1));
    count = static_cast<std::uint32_t>(ranked.size());
    return best;
}

void CRoomSession::SendMatchRankToGame(std::int64_t best, std::uint16_t count, std::uint16_t rank)
{
    if (OwnUser() == nullptr)
        return;
    CRecordWriter out;
    // The record is the best score as 32 bits, then the count and the own rank as 16 bits each.
    out.U32(static_cast<std::uint32_t>(best)).U16(count).U16(rank);
    SendToGame(3, 14, out.Data().data(), static_cast<std::uint16_t>(out.Size()));
}

namespace {

void WriteDword(win32::HKEY key, const char* name, std::uint32_t value)
{
    win32::RegSetValueExA(key, name, 0, win32::REG_DWORD, reinterpret_cast<const std::uint8_t*>(&value), sizeof value);
}

}  // namespace

// Remembers the room in the played-room list of up to maxItems numbered registry slots. A room
// already listed (same kind and server) is left as it is. Otherwise the slot numbered by how many
// records were found is written, or, when every slot is filled, the one with the oldest time.
void SavePlayedRoomRecord(std::uint16_t kindId, std::uint16_t serverId, std::uint32_t now, int maxItems)
{
    int dated = 0;
    int oldest = 0;
    // Starting at now means only a record older than now can be chosen as oldest; when none is,
    // slot 0 is used.
    std::uint32_t oldestTime = now;
    for (int i = 0; i < maxItems; ++i) {
        const std::optional<PlayedRecord> record = ReadPlayedRecord(i);
        if (!record)
            continue;
        ++dated;
        if (record->dwTime < oldestTime) {
            oldestTime = record->dwTime;
            oldest = i;
        }
        if (record->dwKindID == kindId && record->dwServerID == serverId)
            return;
    }
    // Worked: maxItems 5 with 3 records writes slot 3. With 5 records whose times are 40, 10, 30,
    // 20, 50, it overwrites slot 1.
    const int target = dated < maxItems ? dated : oldest;
    win32::CScopedKey key;
    // The slot's key is opened, not created; when it cannot be opened, nothing is written.
    if (win32::RegOpenKeyExA(win32::HKEY_CURRENT_USER, PlayedRecordKey(target).c_str(), 0, win32::KEY_ALL_ACCESS,
                             key.Out()) != win32::ERROR_SUCCESS)
        return;
    WriteDword(key.Get(), "GameKindID", kindId);
    WriteDword(key.Get(), "ServerID", serverId);
    WriteDword(key.Get(), "HeightTime", now);
}
