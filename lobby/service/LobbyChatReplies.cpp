// Mains 30 (chat lines, system notices, kicks, the user's gold figures, online counts, rank
// boards, big wins) and 31 (the lucky wheel) of the lobby server.
#include "lobby/service/LobbyService.h"

#include "foundation/ChatText.h"
#include "foundation/WireRecord.h"
#include "lobby/gamelist/GameListData.h"
#include "lobby/IRoomHost.h"
#include "lobby/service/ItemTable.h"
#include "lobby/service/LobbyServiceInternal.h"
#include "lobby/MainFrameLink.h"
#include "lobby/SelfUserRecord.h"

#include <iterator>
#include <vector>

// ---- main 30

bool CLobbyService::OnSystemChatMessage(CMD_Command command, void* data, std::uint16_t size, IClientSocket*)
{
    // Each row pairs a sub command with the record size it must have and the handler Dispatch
    // calls. The handlers read fixed fields without size checks of their own. A row's size rule
    // must therefore cover every byte its handler reads, as the 24 bytes of OnGoldFigures or the
    // 48 of OnBigWinNotice do.
    static constexpr ReplyRule kRules[] = {
        {1, Between(8, 520), &CLobbyService::OnChatLine},
        {2, AtLeast(2), &CLobbyService::OnSystemNotice},
        {3, Exactly(24), &CLobbyService::OnGoldFigures},
        {4, Exactly(48), &CLobbyService::OnBigWinNotice},
        {5, MultipleOf(8), &CLobbyService::OnOnlineCounts},
        {6, AnySize(), &CLobbyService::OnKicked},
        {7, Exactly(4), &CLobbyService::OnKickResult},
        {651, MultipleOf(LevelBoardEntry::kWireSize), &CLobbyService::OnLevelBoard},
        {652, MultipleOf(LevelBoardEntry::kWireSize), &CLobbyService::OnLevelBoardMore},
        {654, MultipleOf(FigureBoardEntry::kWireSize), &CLobbyService::OnGoldBoard},
        {655, MultipleOf(FigureBoardEntry::kWireSize), &CLobbyService::OnGoldBoardMore},
        {657, MultipleOf(FigureBoardEntry::kWireSize), &CLobbyService::OnIngotBoard},
        {658, MultipleOf(FigureBoardEntry::kWireSize), &CLobbyService::OnIngotBoardMore},
    };
    return Dispatch(kRules, std::size(kRules), command, data, size);
}

// The record is an 8-byte head (sender id, text length, name length), then the name bytes, then
// the text bytes. The name comes first even though the text length is read first. With a 5-byte
// name and a 10-byte text the record must be 23 bytes; any other size is refused with false.
bool CLobbyService::OnChatLine(const std::uint8_t* data, std::uint16_t size)
{
    CRecordReader in(data, size);
    const std::uint32_t sender = in.U32();
    const std::uint16_t textLength = in.U16();
    const std::uint16_t nameLength = in.U16();
    // The sum is taken in size_t, so two large 16-bit lengths cannot wrap before the comparison.
    if (std::size_t{8} + textLength + nameLength != size)
        return false;
    // Another user's name and line, each shown as one clean line.
    const std::string name = CleanUserText(in.Text(nameLength));
    const std::string text = CleanUserText(in.Text(textLength));
    FireLobbyEvent("CHAT_RECV_MSG", name.c_str(), text.c_str(), 2, sender);
    // Each line refreshes the name kept for its sender id.
    SetChatUserName(sender, name);
    return true;
}

// The record is a 16-bit length and that many bytes of text, nothing more. The notice is not
// passed through CleanUserText. It reaches the chat as kind 1 and, when a room is playing, that
// room's game as well.
bool CLobbyService::OnSystemNotice(const std::uint8_t* data, std::uint16_t size)
{
    CRecordReader in(data, size);
    const std::uint16_t length = in.U16();
    if (std::size_t{length} + 2 != size)
        return false;
    const std::string text = in.Text(length);
    FireLobbyEvent("CHAT_RECV_MSG", "", text.c_str(), 1);
    if (IRoomHost* host = RoomHost()) {
        if (IGameRoom* room = host->IsAnyRoomPlaying())
            room->SendSystemMessageToGame(text.c_str(), 8);
    }
    return true;
}

// Exactly 24 bytes: pocket gold and bank gold as 64-bit values, then ingots and the user id. A
// record for another user id is accepted and dropped.
bool CLobbyService::OnGoldFigures(const std::uint8_t* data, std::uint16_t size)
{
    CRecordReader in(data, size);
    const std::int64_t gold = in.I64();
    const std::int64_t bankGold = in.I64();
    const std::uint32_t ingots = in.U32();
    const std::uint32_t userId = in.U32();
    SelfUserRecord& user = User();
    if (userId != user.dwUserID)
        return true;
    const bool goldChanged = gold != user.lGold;
    user.lGold = gold;
    user.lBankGold = bankGold;
    user.lIngot = ingots;
    UpdateUserInfo();
    // Rooms hear of it only when the pocket gold moved; a change in bank gold or ingots alone only
    // refreshes the user's information.
    if (goldChanged) {
        if (IMainFrameLink* frame = Frame())
            frame->NotifyAllRooms();
    }
    return true;
}

bool CLobbyService::OnBigWinNotice(const std::uint8_t* data, std::uint16_t size)
{
    // 48 bytes: amount, 4 unused bytes, kind id, server id and a 32-byte name. The server's name
    // goes into the text only when the game list knows that kind and server pair.
    CRecordReader in(data, size);
    const std::int64_t amount = in.I64();
    in.Skip(4);
    const std::uint16_t kindId = in.U16();
    const std::uint16_t serverId = in.U16();
    const std::string name = CleanUserText(in.Text(32));
    const CGameListServerItem* server = GetGameListData().FindServer(kindId, serverId);
    const std::string text =
        server != nullptr ? FormatText("%s在%s大发神威，一把赢了%lld晶豆！", name.c_str(),
                                       server->GetServerInfo().szServerName, static_cast<long long>(amount))
                          : FormatText("%s大发神威，一把赢了%lld晶豆！", name.c_str(), static_cast<long long>(amount));
    FireLobbyEvent("CHAT_RECV_MSG", "", text.c_str(), 4);
    return true;
}

bool CLobbyService::OnOnlineCounts(const std::uint8_t* data, std::uint16_t size)
{
    CGameListData& list = GetGameListData();
    IRoomHost* host = RoomHost();
    // Each 8-byte entry holds a count followed by two 16-bit keys: the first is a kind id, and the
    // pair names a server in the game list. An empty record gives a table of 0 entries and totals
    // of 0.
    const std::size_t count = size / 8;
    // The table keeps the first 128 entries; the game list hears of all of them.
    m_dwOnlineEntries = static_cast<std::uint32_t>(std::min(count, kOnlineTableSize));
    // Per-kind sums: entries (kind 3, 50), (kind 5, 10), (kind 3, 20) give kinds [3, 5], sums [70,
    // 10] and a total of 80.
    std::vector<std::uint16_t> kinds;  // in order of first appearance
    std::vector<std::uint64_t> sums;
    std::uint64_t total = 0;
    CRecordReader in(data, size);
    for (std::size_t i = 0; i < count; ++i) {
        OnlineEntry entry;
        entry.dwCount = in.U32();
        entry.wKey1 = in.U16();
        entry.wKey2 = in.U16();
        if (i < kOnlineTableSize)
            m_OnlineTable[i] = entry;
        CGameListServerItem* server = list.FindServer(entry.wKey1, entry.wKey2);
        if (server != nullptr) {
            list.SetServerOnline(server, entry.dwCount);
            // The room event goes only for servers that are both in the game list and open as a
            // room here. Its last argument is whether the count has reached 300.
            if (host != nullptr && host->FindRoom(entry.wKey1, entry.wKey2) != nullptr)
                FireLobbyEvent("UPDATE_MATTCH_ROOM_USER_CNT", entry.wKey1, entry.wKey2, entry.dwCount,
                               server->GetStationOrType(), entry.dwCount >= 300);
        }
        const auto known = std::find(kinds.begin(), kinds.end(), entry.wKey1);
        if (known == kinds.end()) {
            kinds.push_back(entry.wKey1);
            sums.push_back(entry.dwCount);
        } else {
            sums[static_cast<std::size_t>(known - kinds.begin())] += entry.dwCount;
        }
        total += entry.dwCount;
    }
    for (std::size_t k = 0; k < kinds.size(); ++k) {
        // The sums are kept in 64 bits while adding and are cut to 32 bits only here and for the
        // total.
        const auto sum = static_cast<std::uint32_t>(sums[k]);
        list.SetKindOnline(kinds[k], sum);
        if (const CGameListKindItem* kind = list.FindKind(kinds[k]))
            FireLobbyEvent("UPDATE_ONLINE_COUNT", kinds[k], sum, kind->GetKindInfo().wTypeID);
    }
    list.SetRootName(static_cast<std::uint32_t>(total));
    list.SetOnlineTotal(static_cast<std::uint32_t>(total));
    return true;
}

bool CLobbyService::OnKicked(const std::uint8_t*, std::uint16_t)
{
    // An administrator ended the sign-in: it ends as a log-off does, then the scripts hear
    // of the kick and the user reads why at the log-on card.
    EndSignIn("kicked by an administrator");
    FireLobbyEvent("KICK_USER");
    ShowLobbyText("你已经被管理员踢下线！");
    return true;
}

// Exactly 4 bytes: a non-zero value shows that the other user was kicked, and zero shows the
// failure text.
bool CLobbyService::OnKickResult(const std::uint8_t* data, std::uint16_t size)
{
    CRecordReader in(data, size);
    ShowLobbyText(in.U32() != 0 ? "对方已经被踢下线！" : "踢玩家下线失败，请确认对方的游戏ID是否正确！");
    return true;
}

// The first page of a board clears it and then reads like a following page. The board numbers 0, 1
// and 2 here are the same indexes SendBoard throttles by.
bool CLobbyService::OnLevelBoard(const std::uint8_t* data, std::uint16_t size)
{
    FireLobbyEvent("RANK_BOARD_CLEAR", 0);
    return OnLevelBoardMore(data, size);
}

bool CLobbyService::OnLevelBoardMore(const std::uint8_t* data, std::uint16_t size)
{
    CRecordReader in(data, size);
    // Only whole entries are read, so the board gets one row per entry and a short tail would be
    // dropped.
    while (in.Remaining() >= LevelBoardEntry::kWireSize) {
        LevelBoardEntry entry;
        ReadRecord(in, entry);
        FireLobbyEvent("LEVEL_RANK_BOARD_ADD_ITEM", entry.dwFirstValue, entry.nLevel, entry.szName);
    }
    return true;
}

// Shared by the gold and ingot boards: the 64-bit figure goes to the scripts as decimal text,
// which keeps all 64 bits.
void CLobbyService::FireFigureBoard(const char* event, const std::uint8_t* data, std::uint16_t size)
{
    CRecordReader in(data, size);
    while (in.Remaining() >= FigureBoardEntry::kWireSize) {
        FigureBoardEntry entry;
        ReadRecord(in, entry);
        FireLobbyEvent(event, entry.dwFirstValue, FormatText("%lld", static_cast<long long>(entry.lFigure)).c_str(),
                       entry.szName);
    }
}

bool CLobbyService::OnGoldBoard(const std::uint8_t* data, std::uint16_t size)
{
    FireLobbyEvent("RANK_BOARD_CLEAR", 1);
    return OnGoldBoardMore(data, size);
}

bool CLobbyService::OnGoldBoardMore(const std::uint8_t* data, std::uint16_t size)
{
    FireFigureBoard("GOLD_RANK_BOARD_ADD_ITEM", data, size);
    return true;
}

bool CLobbyService::OnIngotBoard(const std::uint8_t* data, std::uint16_t size)
{
    FireLobbyEvent("RANK_BOARD_CLEAR", 2);
    return OnIngotBoardMore(data, size);
}

bool CLobbyService::OnIngotBoardMore(const std::uint8_t* data, std::uint16_t size)
{
    FireFigureBoard("YUANBAO_RANK_ADD_ITEM", data, size);
    return true;
}

// ---- main 31

bool CLobbyService::OnLuckyWheelMessage(CMD_Command command, void* data, std::uint16_t size, IClientSocket*)
{
    static constexpr ReplyRule kRules[] = {
        {20, Exactly(132), &CLobbyService::OnWheelError},
        {21, Exactly(12), &CLobbyService::OnWheelStarted},
        {22, Exactly(WheelResultRecord::kWireSize), &CLobbyService::OnWheelResult},
        {23, Exactly(132), &CLobbyService::OnWheelStopError},
    };
    // Whatever the wheel's server says, the wheel may be asked again.
    m_bWheelIdle = true;
    // m_bWheelIdle is the flag StartRotatePlate and StopRotatePlate wait on. It is set before
    // Dispatch, so any main 31 record frees the wheel, whichever row, if any, it matches.
    return Dispatch(kRules, std::size(kRules), command, data, size);
}

// An error id of 0 means no error and fires nothing; otherwise automatic spinning stops before the
// error is shown.
void CLobbyService::FireWheelError(std::uint32_t errorId)
{
    if (errorId == 0)
        return;
    FireLobbyEvent("STOP_AUTO_PLATE");
    FireLobbyEvent("ON_PLATE_ERROR");
    FireLobbyEvent("SHOW_ERROR_ID_MESSAGE", errorId);
}

bool CLobbyService::OnWheelError(const std::uint8_t* data, std::uint16_t size)
{
    CRecordReader in(data, size);
    FireWheelError(in.U32());
    return true;
}

bool CLobbyService::OnWheelStarted(const std::uint8_t* data, std::uint16_t size)
{
    CRecordReader in(data, size);
    // 12 bytes: a status, the spin value and one more value. Only status 1 starts the spin.
    const std::uint32_t status = in.U32();
    const std::uint32_t spinValue = in.U32();
    const std::uint32_t extra = in.U32();
    if (status != 1)
        return true;
    // The kept spin value is what StopRotatePlate sends back; while it is 0 there is nothing to
    // stop.
    m_dwWheelSpinValue = spinValue;
    FireLobbyEvent("ON_ZHUAN_PAN_START", spinValue);
    if (extra == 122)
        FireLobbyEvent("SHOW_ERROR_ID_MESSAGE", 122);
    return true;
}

bool CLobbyService::OnWheelResult(const std::uint8_t* data, std::uint16_t size)
{
    CRecordReader in(data, size);
    WheelResultRecord result;
    ReadRecord(in, result);
    // The spin value is cleared before the status check, so after any result, failed or not,
    // StopRotatePlate refuses until a new start.
    m_dwWheelSpinValue = 0;
    if (result.dwStatus != 1)
        return true;
    // Only this user's win waits in m_PendingWheel; a win of any other user goes straight to
    // FireWheelRecords.
    if (result.dwWinnerUserID == User().dwUserID) {
        // The script shows the records later (ShowMyZhuanPanRecord), when the wheel stops.
        m_PendingWheel = result;
        FireLobbyEvent("ON_ZHUAN_PAN_STOP", result.dwGold, result.dwIngots, result.dwItemID, result.dwItemCount);
        return true;
    }
    FireWheelRecords(result, false);
    return true;
}

bool CLobbyService::OnWheelStopError(const std::uint8_t* data, std::uint16_t size)
{
    CRecordReader in(data, size);
    FireWheelError(in.U32());
    // A failed stop ends the spin: the value is cleared so StopRotatePlate will not send it again.
    m_dwWheelSpinValue = 0;
    return true;
}
