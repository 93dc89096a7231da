// Main 17, matches: the match room's information and awards (100), applications (101,
// 107, 112), results (106), the start and end of a match (111, 113), the countdown (114)
// and what goes to the game program (103). The countdown's line is read by timer 284.
#include "room/messages/RoomDispatch.h"

#include "platform/brannic/LittleEndian.h"
#include "foundation/PacketFields.h"
#include "foundation/StringHelpers.h"
#include "foundation/WireRecord.h"
#include "platform/skarn/Logger.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// Sub 112 uses this handler, which is defined with the seat results.
bool OnApplyMatchFailed(CRoomContext& room, const std::uint8_t* data, std::uint16_t size);  // SeatResultMessages.cpp

namespace {

// The fixed head of 17/100, kept whole in m_MatchInfo; packet fields follow it.
constexpr std::uint16_t kMatchInfoSize = 36;
// Packet field type that carries the award list, 8 bytes per award.
constexpr std::uint16_t kAwardField = 313;
// The countdown value for no match today; RunCountdownTimer stops the timer on it.
constexpr std::uint32_t kNoCountdown = 0xFFFFFFFF;

// Reads the u16 at offset 32 of the stored match information, so it reflects the last 17/100
// received and is 0 before any.
std::uint16_t ApplyLimit(const CRoomContext& room)
{
    return LittleEndian::GetU16(&room.m_MatchInfo[32]);
}

void FireApplyCount(CRoomContext& room)
{
    room.Fire("UPDATE_MATTCH_APPLY_COUNT",
              {static_cast<unsigned long>(room.m_dwMatchApplyCount), static_cast<int>(ApplyLimit(room))});
}

// Timer 284 runs while a countdown is given; without one the line is shown once.
void RunCountdownTimer(CRoomContext& room)
{
    // Any value below 0xFFFFFFFF, including 0 for a running match, keeps timer 284 firing every
    // 1000 ms.
    if (room.m_dwMatchCountdown < kNoCountdown) {
        room.Services().timers->SetTimer(ROOM_TIMER_MATCH_COUNTDOWN, 1000);
        return;
    }
    // With no match today the timer stops and the line is fired once.
    room.Services().timers->KillTimer(ROOM_TIMER_MATCH_COUNTDOWN);
    const std::string line = room.FormatMatchCountdown();
    room.Fire("UPDATE_MATCH_TIME", {line.c_str()});
}

// 17/100: the 36-byte match information, then packet fields (313: the awards).
bool OnMatchInfo(CRoomContext& room, const std::uint8_t* data, std::uint16_t size)
{
    if (size < kMatchInfoSize)
        return false;
    // The raw head is kept so ApplyLimit can read offset 32 later.
    std::memcpy(room.m_MatchInfo.data(), data, kMatchInfoSize);
    CRecordReader in(data, size);
    // Offsets: 0 match time, 4 skipped, 8 apply count, 12 skipped, 16 fee, 20 countdown.
    const std::uint32_t matchTime = in.U32();
    in.Skip(4);
    room.m_dwMatchApplyCount = in.U32();
    in.Skip(4);
    room.m_dwMatchFee = in.U32();
    const std::uint32_t countdown = in.U32();
    // Both ticks take the same instant, so FormatMatchCountdown measures the countdown and the
    // match time from this message's arrival.
    const std::uint64_t now = room.TickMs();
    room.m_dwMatchCountdown = countdown;
    room.m_qwMatchTimeMs = matchTime;
    room.m_qwMatchCountdownTick = now;
    room.m_qwMatchStartTick = now;
    // Running only when no countdown remains and a match time is given; countdown 0 with match
    // time 0 is not running.
    room.m_bMatchRunning = countdown == 0 && matchTime != 0;
    RunCountdownTimer(room);
    FireApplyCount(room);

    // Old awards are wiped and the scripts told to drop theirs before the new list is added.
    for (auto& award : room.m_MatchAwards)
        award.fill(0);
    room.Fire("DELETE_MATCH_AWARD", {0});
    CPacketReader fields(data + kMatchInfoSize, static_cast<std::uint16_t>(size - kMatchInfoSize));
    FieldHead head;
    // The loop ends on a field type of 0; fields other than 313, or without data, are skipped.
    for (;;) {
        const auto* field = static_cast<const std::uint8_t*>(fields.GetNextField(head));
        if (head.wDataType == 0)
            break;
        if (head.wDataType != kAwardField || field == nullptr)
            continue;
        // The room keeps 32 awards; a longer list is cut there.
        const std::size_t count = std::min<std::size_t>(head.wDataSize / 8, room.m_MatchAwards.size());
        // A 300-byte award field holds 37 awards: 32 are kept and fired as 1 to 32, and the log
        // line reports 37.
        for (std::size_t i = 0; i < count; ++i) {
            std::memcpy(room.m_MatchAwards[i].data(), field + 8 * i, 8);
            // The scripts get each award's first u32; the full 8 bytes stay in m_MatchAwards.
            CRecordReader award(field + 8 * i, 8);
            room.Fire("ADD_MATCH_AWARD", {static_cast<int>(i) + 1, static_cast<unsigned long>(award.U32())});
        }
        if (head.wDataSize / 8 > count)
            Skarn::Logger::Instance().LogFormat("Room %u/%u: %u match awards, the first %u kept", room.KindID(),
                                                room.ServerID(), static_cast<unsigned>(head.wDataSize / 8),
                                                static_cast<unsigned>(count));
    }
    room.Fire("UPDATE_MATTCH_ROOM_INFO", {static_cast<int>(room.KindID()), static_cast<int>(room.ServerID())});
    return true;
}

// 17/101: {u32 apply count, u32 online}.
bool OnMatchApplyCount(CRoomContext& room, const std::uint8_t* data, std::uint16_t size)
{
    if (size < 8)
        return false;
    CRecordReader in(data, size);
    room.m_dwMatchApplyCount = in.U32();
    const std::uint32_t online = in.U32();
    FireApplyCount(room);
    // The online figure of the message goes to the server's online count.
    UpdateServerOnline(room, online);
    return true;
}

// 17/103: 4 bytes for the game program.
bool OnMatchGameNote(CRoomContext& room, const std::uint8_t* data, std::uint16_t size)
{
    if (size != 4)
        return false;
    room.Actions().SendToGame(3, 11, data, size);
    return true;
}

// 17/106: {u32 user id, u32 amount, u32 amount, u16 rank, u16 match group, nickname at 16}.
bool OnMatchResult(CRoomContext& room, const std::uint8_t* data, std::uint16_t size)
{
    // The game is sent exactly 52 bytes of this message, so anything shorter is refused.
    if (size < 52)
        return false;
    CRecordReader in(data, size);
    const std::uint32_t userId = in.U32();
    const std::uint32_t amountB = in.U32();
    const std::uint32_t amountA = in.U32();
    const std::uint16_t rank = in.U16();
    const std::uint16_t group = in.U16();
    // The congratulation is posted outside contest rooms and only when an amount is nonzero;
    // amountA wins when set, so A 0 and B 500 shows 500.
    if (!room.HasFlag(RT_CONTEST) && (amountB > 0 || amountA != 0)) {
        char nickname[33];
        // The nickname is at most 32 bytes and clipped to what the message holds.
        CopyWireText(nickname, data + 16, std::min<std::size_t>(32, size - 16u));
        CleanChatText(nickname, LineBreaks::Drop);
        char unit[33];
        // The unit text after the amount comes from the room's match description.
        CopyWireText(unit, room.Server().Match.szDescription, sizeof room.Server().Match.szDescription);
        char line[256];
        std::snprintf(line, sizeof line, "恭喜%s在%s中夺得第%d名，获得%d%s", nickname, room.Server().szServerName,
                      static_cast<int>(rank), static_cast<int>(amountA != 0 ? amountA : amountB), unit);
        room.PostSystemLine(line);
    }
    // Another user's match is over with the result; the signed-in user's ends with its
    // group's end (17/113).
    IUserItem* item = room.m_UserManager.SearchUserByUserID(userId);
    if (item != nullptr && !room.IsOwnUser(item)) {
        item->SetMatchGroup(kNoMatchGroup);
        room.SendMatchUserToGame(*item);
    }
    const IUserItem* own = room.OwnUser();
    // The result goes to the game only when it is for the own user's match group.
    if (own != nullptr && own->GetUserData()->wMatchGroup == group)
        room.Actions().SendToGame(3, 10, data, 52);
    return true;
}

// 17/107: {u32 user id, u32 value, u16 match group, u8 flag, pad}.
bool OnMatchApplyResult(CRoomContext& room, const std::uint8_t* data, std::uint16_t size)
{
    // Exactly 12 bytes: 4, 4, 2 and 1 read, one byte of padding.
    if (size != 12)
        return false;
    CRecordReader in(data, size);
    const std::uint32_t userId = in.U32();
    const std::uint32_t value = in.U32();
    const std::uint16_t group = in.U16();
    const std::uint8_t flag = in.U8();
    IUserItem* item = room.m_UserManager.SearchUserByUserID(userId);
    // A user not in the room is ignored, and the message still counts as handled.
    if (item == nullptr)
        return true;
    item->SetMatchGroup(group);
    item->SetExtraValueA(value);
    item->GetUserData()->cbValue211 = flag;
    // Without bit 0x0004 of the second flags each apply result zeroes the user's score;
    // SendMatchUserToGame also stays silent while that bit is set.
    if ((room.m_wSecondFlags & 0x0004) == 0)
        item->GetUserData()->lScore = 0;
    if (room.IsOwnUser(item))
        room.Fire("MATTCH_APPLY_RESULT", {group == kNoMatchGroup ? 0 : 1});
    room.SendMatchUserToGame(*item);
    return true;
}

// 17/111: the match starts (16 or 24 bytes, the match time at 8).
bool OnMatchStart(CRoomContext& room, const std::uint8_t* data, std::uint16_t size)
{
    if (size != 16 && size != 24)
        return false;
    // With a game window open the start goes now; otherwise it is queued for the game program only
    // when the own user has a table, and dropped else.
    if (room.Actions().HasGameWindow())
        room.Actions().SendToGame(3, 6, data, size);
    else if (room.OwnTable() != kNoTable)
        room.Actions().QueueForGame(GAME_QUEUE_MATCH_START, 3, 6, data, size);
    room.Fire("MATTCH_START", {1});
    CRecordReader in(data, size);
    // The match time is the u32 at offset 8.
    in.Skip(8);
    room.m_bMatchRunning = true;
    room.m_qwMatchStartTick = room.TickMs();
    room.m_qwMatchTimeMs = in.U32();
    return true;
}

// 17/113: u32 match group whose match ended.
bool OnMatchEnd(CRoomContext& room, const std::uint8_t* data, std::uint16_t size)
{
    if (size < 4)
        return false;
    CRecordReader in(data, size);
    const std::uint32_t group = in.U32();
    // Any group's end stops the match clock; only the own user's group is taken out of the match
    // below.
    room.m_bMatchRunning = false;
    IUserItem* own = room.OwnUser();
    if (own == nullptr || own->GetUserData()->wMatchGroup != group)
        return true;
    own->SetMatchGroup(kNoMatchGroup);
    room.Fire("MATTCH_START", {0});
    room.Fire("MATTCH_APPLY_RESULT", {0});
    room.SendMatchUserToGame(*own);
    return true;
}

// 17/114: u32 countdown in ms (0: the match runs now; 0xFFFFFFFF: none today).
bool OnMatchCountdown(CRoomContext& room, const std::uint8_t* data, std::uint16_t size)
{
    if (size < 4)
        return false;
    CRecordReader in(data, size);
    const std::uint32_t value = in.U32();
    const std::uint64_t now = room.TickMs();
    room.m_dwMatchCountdown = value;
    room.m_qwMatchCountdownTick = now;
    // Countdown 0 starts the match clock now with the room's configured minutes: 30 minutes gives
    // 1,800,000 ms.
    if (value == 0) {
        room.m_bMatchRunning = true;
        room.m_qwMatchStartTick = now;
        room.m_qwMatchTimeMs = std::uint64_t{room.Server().Match.wMatchMinutes} * 60000;
    } else {
        room.m_bMatchRunning = false;
    }
    RunCountdownTimer(room);
    return true;
}

// Sub commands with nothing to do still count as handled.
bool Nothing(CRoomContext&, const std::uint8_t*, std::uint16_t)
{
    return true;
}

// Sub command, name and handler for each main-17 message; MatchHandlers exposes the table.
constexpr RoomHandlerRow kRows[] = {
    {100, "OnMatchInfo", OnMatchInfo},
    {101, "OnMatchApplyCount", OnMatchApplyCount},
    {102, "nothing", Nothing},
    {103, "OnMatchGameNote", OnMatchGameNote},
    {104, "nothing", Nothing},
    {105, "nothing", Nothing},
    {106, "OnMatchResult", OnMatchResult},
    {107, "OnMatchApplyResult", OnMatchApplyResult},
    {108, "nothing", Nothing},
    {109, "nothing", Nothing},
    {110, "nothing", Nothing},
    {111, "OnMatchStart", OnMatchStart},
    {112, "OnApplyMatchFailed", OnApplyMatchFailed},
    {113, "OnMatchEnd", OnMatchEnd},
    {114, "OnMatchCountdown", OnMatchCountdown},
};

}  // namespace

std::span<const RoomHandlerRow> MatchHandlers()
{
    return kRows;
}

std::string CRoomContext::FormatMatchCountdown() const
{
    // Empty until 17/100 or 17/114 sets the countdown tick; a context without a tickMs service
    // stays at 0 and so stays empty.
    if (m_qwMatchCountdownTick == 0)
        return {};
    const std::uint64_t now = TickMs();
    char line[128];
    if (m_bMatchRunning) {
        const std::uint64_t elapsed = now - m_qwMatchStartTick;
        // Past the match time the ended text is returned.
        if (elapsed > m_qwMatchTimeMs)
            return "比赛已经结束！";
        // 5000 s left shows 01:23:20, 90 s shows 01:30 and 45 s shows 00:45.
        const std::uint64_t seconds = (m_qwMatchTimeMs - elapsed) / 1000;
        char left[32];
        if (seconds >= 3601)
            std::snprintf(left, sizeof left, "%02d:%02d:%02d", static_cast<int>(seconds / 3600),
                          static_cast<int>(seconds % 3600 / 60), static_cast<int>(seconds % 60));
        else if (seconds >= 61)
            std::snprintf(left, sizeof left, "%02d:%02d", static_cast<int>(seconds / 60), static_cast<int>(seconds % 60));
        else
            std::snprintf(left, sizeof left, "%02d:%02d", 0, static_cast<int>(seconds));
        std::snprintf(line, sizeof line, "离比赛结束还有：%s", left);
        return line;
    }
    // No match today gives the day-over text, before any countdown arithmetic.
    if (m_dwMatchCountdown == 0xFFFFFFFFu)
        return "今日比赛已经结束";
    const std::uint64_t passed = now - m_qwMatchCountdownTick;
    // Remaining stops at 0 once the countdown has passed: countdown 90000 with 30000 passed leaves
    // 60 s, shown as 1 minute 0 seconds.
    const std::uint64_t remaining = passed >= m_dwMatchCountdown ? 0 : m_dwMatchCountdown - passed;
    const std::uint64_t seconds = remaining / 1000;
    std::snprintf(line, sizeof line, "离比赛开始还有：%d分%d秒", static_cast<int>(seconds / 60),
                  static_cast<int>(seconds % 60));
    return line;
}
