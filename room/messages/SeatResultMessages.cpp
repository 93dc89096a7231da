// The answers to the user's seat, match and contest requests, the room's notices and the
// administrator's changes: 12/1, 12/6, 12/8, 12/103, 12/105, 12/106 (rows in
// UserMessages.cpp) and 17/112 (row in MatchMessages.cpp).
#include "room/messages/RoomDispatch.h"

#include "foundation/WireRecord.h"
#include "lobby/gamelist/GameListData.h"

#include <cstdio>

namespace {

// What a refused sit or revive resets.
void ResetAfterFailure(CRoomContext& room)
{
    // The seat-wait timer is stopped and the table view's contest count and step are reset to -1
    // and 0. Contest progress, level and match group are cleared only in a contest room where the
    // own user is known.
    room.Services().timers->KillTimer(ROOM_TIMER_SEAT_WAIT);
    room.m_TableView.m_nContestCount = -1;
    room.m_TableView.m_fContestStep = 0.0f;
    if (room.HasFlag(RT_CONTEST)) {
        if (IUserItem* own = room.OwnUser()) {
            room.Fire("UPDATE_CONTEST_PROGRESS", {0, 2, 0});
            own->SetContestLevel(0);
            own->SetMatchGroup(0);
        }
    }
}

// Every refusal in this file, and every room notice except code 19, goes through here, so they all
// share the same title and the trailing arguments true and 5.
void ShowResult(CRoomContext& room, const char* text)
{
    room.ShowNotice(text, "提示信息", true, 5);
}

}  // namespace

// 12/105: {u32 value, u16 A, u16 B, u8 reason, 3 pad}.
bool OnSitFailed(CRoomContext& room, const std::uint8_t* data, std::uint16_t size)
{
    // The 12 bytes are 4 for value, 2 each for A and B, 1 for reason and 3 of padding.
    if (size != 12)
        return false;
    CRecordReader in(data, size);
    const std::uint32_t value = in.U32();
    const std::uint16_t countA = in.U16();
    const std::uint16_t countB = in.U16();
    const std::uint8_t reason = in.U8();
    // Reason 0 means the sit succeeded. Any other reason resets the contest state, shows a text
    // and fires BEGIN_TABLE_WAIT with 0.
    if (reason != 0) {
        ResetAfterFailure(room);
        char text[256];
        switch (reason) {
        case 1:
            std::snprintf(text, sizeof text, "你正在游戏中，暂时不能离开位置！");
            break;
        case 2:
            // Only reason 2 and the default case clear the redraw mode; reasons 1 and 3 leave it
            // as it was.
            room.m_TableView.m_dwRedrawMode = 0;
            if (room.HasFlag(RT_CONTEST))
                std::snprintf(text, sizeof text, "对不起，购买竞技门票需要%lu晶豆，您的晶豆不足！",
                              static_cast<unsigned long>(value));
            else
                std::snprintf(text, sizeof text, "对不起，加入游戏需要%ld晶豆，您的晶豆不足！", static_cast<long>(value));
            break;
        case 3:
            std::snprintf(text, sizeof text, "你没有权限进行游戏，请联系客服了解具体情况！");
            break;
        default:
            room.m_TableView.m_dwRedrawMode = 0;
            std::snprintf(text, sizeof text, "加入游戏申请失败！");
            break;
        }
        room.Fire("BEGIN_TABLE_WAIT", {0});
        ShowResult(room, text);
        return true;
    }
    // A success in a contest room takes the level from the low byte of value. Example: A=4 and B=2
    // fire progress {2, 4, -1}, then set the redraw mode to 2 and fire BEGIN_TABLE_WAIT with 1.
    if (room.HasFlag(RT_CONTEST)) {
        if (IUserItem* own = room.OwnUser()) {
            own->SetContestLevel(static_cast<std::uint8_t>(value & 0xFF));
            own->GetUserData()->dwContestState = 3;
            // A value of 0 clears the running revive total. The level event adds one, so value 0
            // shows level 1.
            if (value == 0)
                room.m_lContestReviveTotal = 0;
            room.Fire("UPDATE_CONTEST_LEVEL", {static_cast<int>(value) + 1});
            room.Fire("UPDATE_CONTEST_PROGRESS",
                      {static_cast<int>(countB), static_cast<int>(countA), countB >= countA ? 0 : -1});
        }
        if (countA > 0) {
            room.m_TableView.m_dwRedrawMode = countB;
            room.Fire("BEGIN_TABLE_WAIT", {1});
        }
        return true;
    }
    // Only rooms without the contest flag start the game process here; a contest room has already
    // returned.
    room.Actions().StartGameProcess(true);
    return true;
}

// 12/106: {i32 amount, u16 A, u16 B, u8 reason, u8 contest level, 2 pad}.
bool OnReviveResult(CRoomContext& room, const std::uint8_t* data, std::uint16_t size)
{
    // The layout matches the sit reply, but the amount is signed and the byte after reason is the
    // contest level.
    if (size != 12)
        return false;
    CRecordReader in(data, size);
    const std::int32_t amount = in.I32();
    const std::uint16_t countA = in.U16();
    const std::uint16_t countB = in.U16();
    const std::uint8_t reason = in.U8();
    const std::uint8_t level = in.U8();
    if (reason != 0) {
        ResetAfterFailure(room);
        char text[256];
        if (reason == 1) {
            std::snprintf(text, sizeof text, "你当前不需要复活！");
        } else if (reason == 2) {
            room.m_TableView.m_dwRedrawMode = 0;
            std::snprintf(text, sizeof text, "对不起，复活需要%d晶豆，您的晶豆不足！", static_cast<int>(amount));
        } else {
            room.m_TableView.m_dwRedrawMode = 0;
            std::snprintf(text, sizeof text, "复活失败！");
        }
        ShowResult(room, text);
        return true;
    }
    // The amount is added only on success, and because it is signed a negative amount lowers the
    // total.
    room.m_lContestReviveTotal += amount;
    if (IUserItem* own = room.OwnUser()) {
        own->SetContestLevel(level);
        own->GetUserData()->dwContestState = 3;
        // Unlike the sit reply, the third progress value is always 10.
        room.Fire("UPDATE_CONTEST_PROGRESS", {static_cast<int>(countB), static_cast<int>(countA), 10});
    }
    // The redraw mode is set even when the own user is unknown, and no BEGIN_TABLE_WAIT follows.
    if (countA > 0)
        room.m_TableView.m_dwRedrawMode = countB;
    return true;
}

// 12/103: {u32 code, text}.
bool OnRoomNotice(CRoomContext& room, const std::uint8_t* data, std::uint16_t size)
{
    // Only the 4-byte code is required; the text after it may have zero bytes.
    if (size < 4)
        return false;
    CRecordReader in(data, size);
    const std::uint32_t code = in.U32();
    char text[1024];
    CopyWireText(text, data + 4, static_cast<std::size_t>(size - 4));
    // Code 19 goes to the recharge notice with the server item's first figure as the amount, or 0
    // when there is no server item.
    if (code == 19) {
        const CGameListServerItem* item = room.ServerItem();
        const std::int64_t amount = item != nullptr ? std::int64_t{item->GetServerInfo().dwFigures[0]} : 0;
        room.Services().notices->ShowRecharge(text, amount);
    } else {
        ShowResult(room, text);
    }
    return true;
}

// 12/1: {u32 user id, u16 length, text of that length, 2 pad}.
bool OnAdminWarning(CRoomContext& room, const std::uint8_t* data, std::uint16_t size)
{
    // The size must first exceed the 8 fixed bytes and then equal length + 8. Example: a length of
    // 10 needs a size of 18. The text starts at byte 6.
    if (size <= 8)
        return false;
    CRecordReader in(data, size);
    const std::uint32_t userId = in.U32();
    const std::uint16_t length = in.U16();
    if (size != std::uint32_t{length} + 8)
        return false;
    IUserItem* item = room.m_UserManager.SearchUserByUserID(userId);
    // A user who is not in the room makes the message valid but silent.
    if (item == nullptr)
        return true;
    char warning[1024];
    CopyWireText(warning, data + 6, length);
    char text[1200];
    std::snprintf(text, sizeof text, "[ 管理员警告]：[ %s ] %s", item->GetNickName(), warning);
    room.ShowNotice(text, "警告", false, 0);
    return true;
}

// 12/6: {u32 target, u32 second user id, u32 new user right word, u32 not read}.
bool OnUserRightSet(CRoomContext& room, const std::uint8_t* data, std::uint16_t size)
{
    // The right word changes only when both the target and the second id are users found in this
    // room.
    if (size != 16)
        return false;
    CRecordReader in(data, size);
    const std::uint32_t target = in.U32();
    const std::uint32_t second = in.U32();
    const std::uint32_t right = in.U32();
    IUserItem* item = room.m_UserManager.SearchUserByUserID(target);
    if (item != nullptr && room.m_UserManager.SearchUserByUserID(second) != nullptr)
        item->GetUserData()->dwUserRight = right;
    return true;
}

// 12/8: {i64 gold, u32 game id, 180 not read}.
bool OnUserGoldSet(CRoomContext& room, const std::uint8_t* data, std::uint16_t size)
{
    // 192 bytes are 8 for gold, 4 for the game id and 180 that are not read; the user is found by
    // game id, not user id.
    if (size != 192)
        return false;
    CRecordReader in(data, size);
    const std::int64_t gold = in.I64();
    const std::uint32_t gameId = in.U32();
    if (IUserItem* item = room.m_UserManager.SearchUserByGameID(gameId))
        item->SetGold(gold);
    return true;
}

// 17/112: u32 reason (its row is in MatchMessages.cpp).
bool OnApplyMatchFailed(CRoomContext& room, const std::uint8_t* data, std::uint16_t size)
{
    if (size != 4)
        return false;
    CRecordReader in(data, size);
    const std::uint32_t reason = in.U32();
    if (reason == 0)
        return true;
    // The table is indexed by reason. Reason 0 returned earlier and reason 2 is handled first, so
    // its null entries are never printed.
    static constexpr const char* kTexts[] = {
        nullptr,
        "你正在比赛中，暂时不能再申请参赛！",
        nullptr,
        "你没有权限进行游戏，请联系客服了解具体情况！",
        "房间比赛次数已满，请改日再来参赛！",
        "未到比赛时间，请到时间后再来报名！",
        "未到比赛日期，请改日再来报名！",
        "比赛已经结束，请报名下一场！",
        "比赛人数已满，请报名下一场！",
    };
    char text[256];
    if (reason == 2) {
        room.m_TableView.m_dwRedrawMode = 0;
        // The fee shown is the room's stored match fee, not a figure from this message.
        std::snprintf(text, sizeof text, "对不起，报名比赛需要%ld的晶豆，您的晶豆不足！",
                      static_cast<long>(room.m_dwMatchFee));
    } else if (reason < std::size(kTexts)) {
        std::snprintf(text, sizeof text, "%s", kTexts[reason]);
    } else {
        std::snprintf(text, sizeof text, "加入游戏申请失败！");
    }
    ShowResult(room, text);
    return true;
}
