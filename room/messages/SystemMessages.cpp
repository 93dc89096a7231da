// Main 16, the room server's system messages and its replies to GM commands, and main 18,
// the platform's online counts.
#include "room/messages/RoomDispatch.h"

#include "foundation/NumberText.h"
#include "foundation/WireRecord.h"
#include "lobby/gamelist/GameListData.h"

#include <cstdio>

namespace {

// System-message flag bits (16/100).
enum : std::uint16_t {
    // The bits are tested one by one, so one message can combine steps: SM_CLOSE and SM_CLOSE_ROOM
    // share the close path, SM_STOP_GAME counts only when neither is set, and SM_RECHARGE and
    // SM_NO_AUTO_CLOSE matter only beside SM_SHOW.
    SM_CHAT_LINE = 0x0001,
    SM_SHOW = 0x0002,
    SM_RECHARGE = 0x0010,
    SM_NO_AUTO_CLOSE = 0x0040,
    SM_CLOSE_ROOM = 0x1000,
    SM_STOP_GAME = 0x2000,
    SM_CLOSE = 0x4000,
    SM_LOG_OFF = 0x8000,
};

// Returns the text FormatCommaNumber writes for value as an owned string, so a caller can keep it
// alive while it passes c_str() to Fire.
std::string Comma(std::int64_t value)
{
    char text[260];
    FormatCommaNumber(value, text, sizeof text);
    return text;
}

// 16/100: {u16 flags, u16 L, text of L bytes}. The steps run in order, each on its bit.
bool OnSystemMessage(CRoomContext& room, const std::uint8_t* data, std::uint16_t size)
{
    // A body of 4 bytes or less returns false, so a message with empty text runs no step; e.g.
    // flags 0x4000 with length 0 gives size 4 and is refused.
    if (size <= 4)
        return false;
    CRecordReader in(data, size);
    const std::uint16_t flags = in.U16();
    const std::uint16_t length = in.U16();
    // The text length must fill the rest exactly: length 10 needs size 14, and any other size
    // returns false before any step runs.
    if (std::uint32_t{size} != std::uint32_t{length} + 4)
        return false;
    char text[1024];
    CopyWireText(text, data + 4, length);
    IRoomActions& actions = room.Actions();
    // A room closed before it logged on (an entry, a reconnect) has nothing to keep: it is
    // left, as a room is whose close says so.
    const bool leaves = (flags & SM_CLOSE_ROOM) != 0 ||
                        ((flags & SM_CLOSE) != 0 && room.m_nRoomState != ROOM_STATE_USABLE);
    // leaves was computed before these calls, so it reflects the room state the message arrived
    // in, not the state after the connection is closed.
    if ((flags & (SM_CLOSE | SM_CLOSE_ROOM)) != 0) {
        actions.SetSocketStatusText("收到系统消息，关闭网络连接:");
        actions.SetSocketStatusText(text);
        actions.EndEntry();
        actions.CloseConnection();
        actions.StopGameProcess();
    } else if ((flags & SM_STOP_GAME) != 0) {
        actions.StopGameProcess();
    }
    if ((flags & SM_CHAT_LINE) != 0)
        room.PostSystemLine(text);
    // Leaving or logging off closes the room; it is freed after this message.
    if (leaves)
        actions.LeaveRoom(true);
    // Log-off follows leaving, so flags 0xC000 (SM_LOG_OFF and SM_CLOSE) in a room that is not
    // usable first leave the room, then log off.
    if ((flags & SM_LOG_OFF) != 0)
        actions.ForceLogOff();
    // With SM_SHOW and SM_RECHARGE (e.g. 0x0012) the recharge notice gets the text and the
    // server's second figure; with SM_SHOW alone the notice closes by itself unless
    // SM_NO_AUTO_CLOSE is set, so 0x0042 stays open.
    if ((flags & SM_SHOW) != 0) {
        if ((flags & SM_RECHARGE) != 0)
            room.Services().notices->ShowRecharge(text, room.Server().dwFigures[1]);
        else
            room.ShowNotice(text, "提示信息", (flags & SM_NO_AUTO_CLOSE) == 0, 10);
    }
    // Every well-formed message returns true, whatever bits it carries; flags 0 runs no step at
    // all.
    return true;
}

// 16/101: i64 stock.
bool OnShowStock(CRoomContext& room, const std::uint8_t* data, std::uint16_t size)
{
    // A wrong size is ignored with true rather than refused; the same holds for each display
    // handler below.
    if (size != 8)
        return true;
    CRecordReader in(data, size);
    const std::string stock = Comma(in.I64());
    room.Fire("SHOW_STOCK", {stock.c_str()});
    return true;
}

// 16/102: {u32 user id, u32 second, u32 first}.
bool OnShowMinMaxWinScore(CRoomContext& room, const std::uint8_t* data, std::uint16_t size)
{
    if (size != 12)
        return true;
    CRecordReader in(data, size);
    const std::uint32_t userId = in.U32();
    // The wire order is second then first, but the event receives the user id, then first, then
    // second.
    const std::string second = Comma(in.U32());
    const std::string first = Comma(in.U32());
    room.Fire("SHOW_MINMAX_WIN_SCORE", {static_cast<unsigned long>(userId), first.c_str(), second.c_str()});
    return true;
}

// 16/103: u16 count.
bool OnShowMaxAndroid(CRoomContext& room, const std::uint8_t* data, std::uint16_t size)
{
    if (size != 2)
        return true;
    CRecordReader in(data, size);
    room.Fire("SHOW_MAX_ANDROID", {static_cast<int>(in.U16())});
    return true;
}

// 16/105: {u32 first, u32 second}.
bool OnShowAndroidScoreRange(CRoomContext& room, const std::uint8_t* data, std::uint16_t size)
{
    if (size != 8)
        return true;
    CRecordReader in(data, size);
    const std::string first = Comma(in.U32());
    const std::string second = Comma(in.U32());
    room.Fire("SHOW_ANDROID_SCORE_RANGE", {first.c_str(), second.c_str()});
    return true;
}

// 16/107: {i64 amount, u32 user id, 4 more}.
bool OnShowWinLost(CRoomContext& room, const std::uint8_t* data, std::uint16_t size)
{
    // Only the first 12 of the 16 bytes are read.
    if (size != 16)
        return true;
    CRecordReader in(data, size);
    const std::int64_t amount = in.I64();
    const std::uint32_t userId = in.U32();
    char plain[32];
    // The event gets the amount twice: as plain signed digits and in the Comma form.
    std::snprintf(plain, sizeof plain, "%lld", static_cast<long long>(amount));
    const std::string comma = Comma(amount);
    room.Fire("SHOW_WIN_LOST", {static_cast<unsigned long>(userId), plain, comma.c_str()});
    return true;
}

// Accepts any size and does nothing, so subs 104 and 106 are in the table and return true.
bool Nothing(CRoomContext&, const std::uint8_t*, std::uint16_t)
{
    return true;
}

// Each row maps a sub of main 16 to its handler and a name; SystemHandlers hands the array out as
// a span.
constexpr RoomHandlerRow kSystemRows[] = {
    {100, "OnSystemMessage", OnSystemMessage},
    {101, "OnShowStock", OnShowStock},
    {102, "OnShowMinMaxWinScore", OnShowMinMaxWinScore},
    {103, "OnShowMaxAndroid", OnShowMaxAndroid},
    {104, "nothing", Nothing},
    {105, "OnShowAndroidScoreRange", OnShowAndroidScoreRange},
    {106, "nothing", Nothing},
    {107, "OnShowWinLost", OnShowWinLost},
};

// 18/100: n × {u32 online, u32 kind id}.
bool OnKindOnline(CRoomContext& room, const std::uint8_t* data, std::uint16_t size)
{
    // Any whole number of 8-byte entries passes, including none: size 0 sets both totals to 0.
    if (size % 8 != 0)
        return false;
    CGameListData& list = GetGameListData();
    CRecordReader in(data, size);
    std::uint64_t total = 0;
    for (std::uint16_t i = 0; i < size / 8; ++i) {
        const std::uint32_t count = in.U32();
        const std::uint32_t kindId = in.U32();
        // Every entry counts toward the total, even one whose kind id does not fit 16 bits and is
        // skipped below; e.g. {120, 3} and {5, 70000} give kind 3 the count 120 and a total of
        // 125.
        total += count;
        if (kindId > 0xFFFF)
            continue;
        const auto kind = static_cast<std::uint16_t>(kindId);
        list.SetKindOnline(kind, count);
        // The event fires only for a kind the game list knows, carrying its type id; the count is
        // stored either way.
        if (const CGameListKindItem* item = list.FindKind(kind))
            room.Fire("UPDATE_ONLINE_COUNT", {static_cast<int>(kind), static_cast<unsigned long>(count),
                                              static_cast<int>(item->GetKindInfo().wTypeID)});
    }
    // The total is summed in 64 bits and clamped to 0xFFFFFFFF before both list totals take it.
    const auto sum = static_cast<std::uint32_t>(std::min<std::uint64_t>(total, 0xFFFFFFFFu));
    list.SetRootName(sum);
    list.SetOnlineTotal(sum);
    return true;
}

// 18/101: nine u16 contest online counts.
bool OnContestOnline(CRoomContext& room, const std::uint8_t* data, std::uint16_t size)
{
    // Any other size returns false and leaves the stored counts untouched.
    if (size != 18)
        return false;
    CRecordReader in(data, size);
    for (std::size_t i = 0; i < room.m_wContestOnline.size(); ++i)
        room.m_wContestOnline[i] = in.U16();
    // The events fire only after every count is stored, so a listener for any index sees the whole
    // array already updated.
    for (std::size_t i = 0; i < room.m_wContestOnline.size(); ++i)
        room.Fire("UPDATE_CONTEST_ONLINE", {static_cast<int>(i), static_cast<int>(room.m_wContestOnline[i])});
    return true;
}

constexpr RoomHandlerRow kOnlineRows[] = {
    {100, "OnKindOnline", OnKindOnline},
    {101, "OnContestOnline", OnContestOnline},
};

}  // namespace

// The span refers to a constexpr array with static storage, so it stays valid for the program's
// life.
std::span<const RoomHandlerRow> SystemHandlers()
{
    return kSystemRows;
}

std::span<const RoomHandlerRow> OnlineHandlers()
{
    return kOnlineRows;
}
