// The room's requests to its room server: seats, games, rules, scores and administration.
// Every record is written field by field; requests go out without looking at the send
// result.
#include "room/session/RoomSession.h"

#include "foundation/GameOption.h"
#include "foundation/WireRecord.h"
#include "lobby/SelfUserRecord.h"
#include "platform/skarn/Logger.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

// Shortest allowed gap between a noted seat or match request and the next one, checked by
// ThrottleSitRequest.
constexpr std::uint64_t kSitIntervalMs = 2000;
constexpr std::size_t kSeatPasswordChars = 7;

// A signed value the wire carries in 32 bits: clamped to the signed 32-bit range.
std::uint32_t ToWire32(std::int64_t value)
{
    // For example, 3,000,000,000 becomes 2,147,483,647 (0x7FFFFFFF), and -5 becomes 0xFFFFFFFB.
    const std::int64_t clamped = std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                          std::numeric_limits<std::int32_t>::max());
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(clamped));
}

}  // namespace

std::vector<std::uint8_t> BuildSeatRequest(std::uint16_t table, std::uint16_t chair, const char* password,
                                           bool lookOn)
{
    // The buffer holds kSeatPasswordChars characters plus a zeroed terminator.
    char text[kSeatPasswordChars + 1] = {};
    if (password != nullptr)
        CopyWireText(text, password, std::strlen(password));
    // The length byte counts the text and its terminator. It is set for every look-on and for any
    // sit-down with a password. A plain sit-down sends length 0 and a single zero byte; a password
    // "abc" gives length 4, the bytes "abc" with their terminator, then one more zero.
    const bool withLength = lookOn || password != nullptr;
    const std::uint8_t length = withLength ? static_cast<std::uint8_t>(std::strlen(text) + 1) : 0;
    CRecordWriter out;
    out.U16(table).U16(chair).U8(length);
    if (length == 0)
        out.Zeros(1);
    else
        out.Bytes(text, length).Zeros(1);
    return out.Data();
}

std::vector<std::uint8_t> BuildUserRule(const CGameOption& rules, bool refuseSameAddress)
{
    CRecordWriter out;
    // The field order is fixed: scores, rates, a 42-byte password, five flag bytes, then one zero
    // byte.
    out.I32(rules.m_lMaxScore).I32(rules.m_lLessScore).U16(rules.m_wWinRate).U16(rules.m_wFleeRate);
    out.Text(rules.m_szPassword, 42);
    out.U8(rules.m_bPassword ? 1 : 0).U8(rules.m_bLimitWin ? 1 : 0).U8(rules.m_bLimitFlee ? 1 : 0);
    out.U8(rules.m_bLimitScore ? 1 : 0).U8(refuseSameAddress ? 1 : 0).Zeros(1);
    return out.Data();
}

void CRoomSession::NoteMatchApplyTick()
{
    // Records when the last seat or match request went out; the flag lets the first request pass
    // ThrottleSitRequest when there is no earlier time to compare.
    m_qwLastMatchApplyTick = NowMs();
    m_bHasMatchApplyTick = true;
}

void CRoomSession::SendSitDown(std::uint16_t table, std::uint16_t chair, const char* password)
{
    const std::vector<std::uint8_t> record = BuildSeatRequest(table, chair, password, false);
    SendRequest(12, 1, record.data(), static_cast<std::uint16_t>(record.size()));
}

void CRoomSession::SendLookOn(std::uint16_t table, std::uint16_t chair, const char* password)
{
    const std::vector<std::uint8_t> record = BuildSeatRequest(table, chair, password, true);
    SendRequest(12, 2, record.data(), static_cast<std::uint16_t>(record.size()));
}

bool CRoomSession::SendStandUp()
{
    SendRequest(12, 3, nullptr, 0);
    // Stand-up and leave-game report success whatever the send returns.
    return true;
}

bool CRoomSession::SendLeaveGame()
{
    SendRequest(12, 4, nullptr, 0);
    return true;
}

void CRoomSession::RequestJoinGame()
{
    SendRequest(12, 5, nullptr, 0);
    // A join sent this way also starts the hidden-info contest display; SendContestSitDown sends
    // the same request without it.
    ShowContestJoining();
}

void CRoomSession::ShowContestJoining()
{
    if (HasFlag(RT_CONTEST))
        Fire("UPDATE_CONTEST_PROGRESS", {0, 2, 10});
    if (m_bHideUserInfo) {
        // A hidden-info room starts its table view countdown at step 0.1 with a count of 10.
        m_TableView.m_fContestStep = 0.1f;
        m_TableView.m_dwRedrawMode = 0;
        m_TableView.m_nContestCount = 10;
    }
}

void CRoomSession::SendContestSitDown()
{
    NoteMatchApplyTick();
    if (HasFlag(RT_CONTEST))
        Fire("UPDATE_CONTEST_PROGRESS", {0, 2, 10});
    SendRequest(12, 5, nullptr, 0);
}

void CRoomSession::RequestRevive()
{
    // Only a step above 0.1 blocks a revive; the 0.1 set by ShowContestJoining does not.
    if (m_TableView.m_fContestStep > 0.1f)
        return;
    SendRequest(12, 6, nullptr, 0);
    ShowContestJoining();
}

void CRoomSession::SendUserRule()
{
    if (m_pRuleRecord == nullptr)
        return;
    const std::vector<std::uint8_t> record = BuildUserRule(*m_pRuleRecord, GetGlobalOption().m_bAutoHideServerList);
    SendRequest(12, 202, record.data(), static_cast<std::uint16_t>(record.size()));
}

void CRoomSession::SendUserRuleIfLoggedOn()
{
    if (m_nRoomState == ROOM_STATE_USABLE)
        SendUserRule();
}

void CRoomSession::RequestScoreRefresh()
{
    SendRequest(12, 204, nullptr, 0);
}

void CRoomSession::SetUserMinMaxWinScore(std::uint32_t userId, std::int64_t minimum, std::int64_t maximum)
{
    CRecordWriter out;
    // The maximum goes out before the minimum, each clamped to the signed 32-bit range.
    out.U32(userId).U32(ToWire32(maximum)).U32(ToWire32(minimum));
    SendRequest(12, 205, out.Data().data(), static_cast<std::uint16_t>(out.Size()));
}

bool CRoomSession::QueryUserMinMaxWinScore(std::uint32_t userId)
{
    CRecordWriter out;
    out.U32(userId);
    return SendRequest(12, 206, out.Data().data(), static_cast<std::uint16_t>(out.Size()));
}

bool CRoomSession::SendManagerCommand(std::uint8_t setting, std::uint8_t on)
{
    // Only an administrator of the room may change its settings; the server decides too.
    const IUserItem* own = OwnUser();
    if (own == nullptr || own->GetUserData()->dwMasterRight == 0) {
        Skarn::Logger::Instance().LogFormat("Room %u/%u: setting %u not sent: no administrator powers", KindID(),
                                            ServerID(), setting);
        return false;
    }
    // The record is the setting number followed by its on value, one byte each.
    const std::uint8_t record[2] = {setting, on};
    SendRequest(15, 7, record, sizeof record);
    return true;
}

void CRoomSession::SendMatchApply()
{
    if (OwnUser() == nullptr)
        return;
    NoteMatchApplyTick();
    SendRequest(17, 102, nullptr, 0);
}

void CRoomSession::CancelMatchApply()
{
    // The cancel is sent only while the own user is in a match group.
    if (OwnUser() != nullptr && OwnUser()->GetUserData()->wMatchGroup != kNoMatchGroup)
        SendRequest(17, 110, nullptr, 0);
}

bool CRoomSession::IsMatchApplied() const
{
    return OwnUser() != nullptr && OwnUser()->GetUserData()->wMatchGroup < kNoMatchGroup;
}

// True when a sit request comes too soon after the last one (and says so).
bool CRoomSession::ThrottleSitRequest()
{
    // A request passes in room mode 100, before any request has been noted, or 2000 ms or more
    // after the last one. Example: last noted at 10000 ms, now 11500 ms; 1500 < 2000, so a
    // non-match room shows the notice and refuses.
    if (m_TableView.GetRoomMode() == 100 || !m_bHasMatchApplyTick || NowMs() - m_qwLastMatchApplyTick >= kSitIntervalMs)
        return false;
    if (!HasFlag(RT_MATCH)) {
        ShowNotice("你换座位太过频繁,请2秒后再重试！", "提示信息", true, 10);
        return true;
    }
    // In a match room, only a user with no match group is held back; a user already in a group
    // passes.
    if (OwnUser() != nullptr && OwnUser()->GetUserData()->wMatchGroup == kNoMatchGroup) {
        ShowNotice("你申请比赛过快,请2秒后再重试！", "提示信息", true, 10);
        return true;
    }
    return false;
}

void CRoomSession::RequestSitDown(std::uint16_t table, std::uint16_t chair)
{
    if (ThrottleSitRequest())
        return;
    if (HasFlag(RT_MATCH)) {
        SendMatchApply();
        return;
    }
    // A plain seat request needs visible user info, a non-contest room and a real table (0xFFFF
    // means none); the time is noted only after sending.
    if (!m_bHideUserInfo && !HasFlag(RT_CONTEST) && table < 0xFFFF) {
        if (!CheckSeatRules(table, chair, false, true))
            return;
        SendSitDown(table, chair, m_bTablePassword ? m_szTablePassword : nullptr);
        NoteMatchApplyTick();
        return;
    }
    if (OwnStatus() == US_PLAYING && IsGameProcessRunning()) {
        ShowNotice("你正在游戏中，暂时不能换位置，请先结束游戏！", "提示信息", true, 10);
        return;
    }
    if (HasFlag(RT_CONTEST)) {
        // Without an own user the room cannot tell whether the user holds a ticket.
        if (OwnUser() == nullptr)
            return;
        const std::uint32_t state = OwnUser()->GetUserData()->dwContestState;
        // Contest state 3 sends nothing. States 0 and 1 offer a ticket priced at m_dwRoomValueA
        // instead of joining.
        if (state == 3)
            return;
        if (state == 0 || state == 1) {
            char text[256];
            std::snprintf(text, sizeof text, "竞技需要花费%d晶豆购门票，是否立即购买门票？",
                          static_cast<int>(m_dwRoomValueA));
            Fire("MESSAGE_BOX", {"CONTEST_APPLY", 0, text});
            return;
        }
    }
    RequestJoinGame();
    NoteMatchApplyTick();
}

bool CRoomSession::RequestLookOn(std::uint16_t table, std::uint16_t chair)
{
    // Only a user with a nonzero GM level sends a look-on; for anyone else the call returns true
    // without sending a request.
    if (OwnUser() != nullptr && OwnUser()->GetUserData()->cbGmLevel == 0)
        return true;
    if (!CheckSeatRules(table, chair, true, true))
        return false;
    SendLookOn(table, chair, m_bTablePassword ? m_szTablePassword : nullptr);
    return true;
}

