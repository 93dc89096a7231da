/*
 * Binds the lobby's game list, its rooms and its matches to Lua script functions that the
 * interface calls by name. Listing functions walk the shared CGameListData and fire UI events, one
 * per game kind or room. Room functions find an open IGameRoom by kind id and server id through
 * the room host and forward the request to it. Query functions push their answers on the Lua
 * stack. Almost every function checks its arguments with HasArgs first and returns no results when
 * the check fails. RegisterGameListRoomsMatchesLuaApi defines every entry of both tables.
 */
#include "lobby/scriptapi/GameListLuaApi.h"

#include "foundation/FrameSettings.h"
#include "foundation/LuaBinder.h"
#include "foundation/PathParts.h"
#include "lobby/gamelist/GameListData.h"
#include "lobby/gamelist/GameListEvents.h"
#include "lobby/IRoomHost.h"
#include "lobby/service/LobbyService.h"
#include "lobby/MainFrameLink.h"
#include "lobby/gamelist/PlayedRecords.h"
#include "lobby/RoomUserHandles.h"
#include "platform/luaplus/LuaPlus.h"
#include "platform/skarn/Logger.h"
#include "platform/skarn/UIGroupInterface.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/Folders.h"
#include "platform/win32/MessageQueue.h"
#include "platform/win32/Profile.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

using LuaPlus::LuaStack;
using LuaPlus::LuaState;

namespace {

// The list that SetScriptGameList installs; while it is null, every function falls back to
// GetGameListData().
CGameListData* g_list = nullptr;

// Every script function reads the list through here, so a list set by SetScriptGameList takes
// effect for all of them at once.
CGameListData& List()
{
    return g_list != nullptr ? *g_list : GetGameListData();
}

// Truncates the Lua integer to 16 bits: 65537 gives 1 and -1 gives 65535.
std::uint16_t Id(const LuaStack& args, int index)
{
    return static_cast<std::uint16_t>(args[index].GetInteger());
}

// Truncates to 32 bits, so -1 gives 4294967295.
std::uint32_t Unsigned(const LuaStack& args, int index)
{
    return static_cast<std::uint32_t>(args[index].GetInteger());
}

// The open room named by the kind id and the server id in arguments 1 and 2.
IGameRoom* OpenRoom(const LuaStack& args)
{
    // Without a room host there is no room, so every room function silently does nothing.
    IRoomHost* host = GetRoomHost();
    return host != nullptr ? host->FindRoom(Id(args, 1), Id(args, 2)) : nullptr;
}

// A server that was not found, or a missing host, makes this a no-op, so callers can pass
// FindServer's result straight in.
void EnterRoom(const CGameListServerItem* server)
{
    IRoomHost* host = GetRoomHost();
    if (server != nullptr && host != nullptr)
        host->EnterGameRoom(*server);
}

// The width and height that a PNG file's header gives, or nothing when the file does not
// open or is no PNG picture.
std::optional<std::pair<std::uint32_t, std::uint32_t>> ReadPngSize(const std::string& path)
{
    std::ifstream in(ToNativePath(path), std::ios::binary);
    // 24 bytes cover the 8-byte signature, the first chunk's length and type, and the width and
    // height that follow.
    unsigned char head[24];
    if (!in.read(reinterpret_cast<char*>(head), sizeof head))
        return std::nullopt;
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    static const unsigned char kHeaderChunk[8] = {0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    // The first chunk must be IHDR with length 13, as the PNG standard requires, so the width and
    // height really sit at bytes 16 and 20.
    if (!std::equal(kSignature, kSignature + 8, head) || !std::equal(kHeaderChunk, kHeaderChunk + 8, head + 8))
        return std::nullopt;
    // Reads four bytes most significant first: 00 00 03 20 gives 800.
    auto bigEndian = [&](int at) {
        return std::uint32_t{head[at]} << 24 | std::uint32_t{head[at + 1]} << 16 | std::uint32_t{head[at + 2]} << 8 |
               head[at + 3];
    };
    const std::uint32_t width = bigEndian(16);
    const std::uint32_t height = bigEndian(20);
    // The PNG standard forbids a size of zero and any size above 2^31-1, so such headers count as
    // no picture.
    if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF)
        return std::nullopt;
    return std::make_pair(width, height);
}

// --- listing

int UpdateAllGames(LuaState* state)
{
    LuaStack args(state);
    if (!HasArgs(args, "i"))
        return 0;
    const std::uint16_t typeId = Id(args, 1);
    // Type id 0 lists every game only when m_nOvikLobby is 1; otherwise 0 matches just the kinds
    // whose own type id is 0.
    const bool everyGame = typeId == 0 && GetFrameSettings().m_nOvikLobby == 1;
    // The loop ends at the first index for which GetKindItem returns null, so it relies on the
    // indexes running unbroken from 0.
    for (int i = 0; const CGameListKindItem* kind = List().GetKindItem(i); ++i) {
        const tagGameKind& info = kind->GetKindInfo();
        // Kinds below kFirstListedKindID are never listed, whatever their type.
        if (info.wKindID >= kFirstListedKindID && (everyGame || info.wTypeID == typeId))
            FireAddGameKind(*kind, false);
    }
    return 0;
}

int UpdateAllMatchGames(LuaState* /*state*/)
{
    // A game with several match rooms is fired once, at its first match room in server order. The
    // second argument is true here and false in UpdateAllGames.
    std::set<const CGameListKindItem*> listed;
    for (int i = 0; const CGameListServerItem* server = List().GetServerItem(i); ++i) {
        const CGameListKindItem* kind = server->GetKindItem();
        if (!server->GetServerInfo().IsMatchRoom() || kind == nullptr ||
            kind->GetKindInfo().wKindID < kFirstListedKindID)
            continue;
        // insert's second member is true only the first time a kind is seen.
        if (listed.insert(kind).second)
            FireAddGameKind(*kind, true);
    }
    return 0;
}

int UpdateAllServerItem(LuaState* state)
{
    LuaStack args(state);
    if (!HasArgs(args, "i"))
        return 0;
    const std::uint16_t kindId = Id(args, 1);
    Skarn::CUIGroupInterface& ui = Skarn::CUIGroupInterface::Instance();
    // Read once and passed to every ordinary and training room.
    const int floatDividend = GetFrameSettings().FloatDividend();
    // Training rooms, then ordinary rooms, share one running index; each group is opened by
    // its own event before its first room.
    int n = 0;
    // The begin event fires only before the first room that belongs to the group, so a group
    // without rooms fires no event. The captureless lambdas below convert to the function pointer.
    const auto listGroup = [&](const char* beginEvent, bool (*belongs)(const tagGameServer&)) {
        bool opened = false;
        for (int i = 0; const CGameListServerItem* server = List().GetServerItem(i); ++i) {
            const tagGameServer& info = server->GetServerInfo();
            if (info.wKindID != kindId || !belongs(info))
                continue;
            if (!opened) {
                const CGameListKindItem* kind = server->GetKindItem();
                ui.FireUiEvent(beginEvent, kind != nullptr ? kind->GetKindInfo().szKindName : "");
                opened = true;
            }
            // n is not reset between the groups: 2 training rooms and 3 ordinary rooms get 0, 1
            // and then 2, 3, 4.
            FireAddServerItem(n++, kindId, *server, floatDividend);
            FireRoomUserCount(*server);
        }
    };
    listGroup("BEGIN_EDUCATE_SERVER_ITEM", [](const tagGameServer& s) { return s.IsTrainingRoom(); });
    listGroup("BEGIN_NORMAL_SERVER_ITEM", [](const tagGameServer& s) { return !s.IsTrainingRoom() && !s.IsMatchRoom(); });

    // Match rooms have an index of their own, after an event named after the first one's game.
    int m = 0;
    for (int i = 0; const CGameListServerItem* server = List().GetServerItem(i); ++i) {
        const tagGameServer& info = server->GetServerInfo();
        if (info.wKindID != kindId || !info.IsMatchRoom())
            continue;
        // The match begin event fires once, before the first match room, and carries the kind id
        // as a third argument.
        if (m == 0) {
            const CGameListKindItem* kind = server->GetKindItem();
            ui.FireUiEvent("BEGIN_MATCH_SERVER_ITEM", kind != nullptr ? kind->GetKindInfo().szKindName : "", kindId);
        }
        // m starts from 0 again, independent of the indexes given to the other rooms.
        FireAddMatchServerItem(m++, kindId, *server);
        FireRoomUserCount(*server);
    }
    return 0;
}

int UpdateAllMatchServer(LuaState* state)
{
    LuaStack args(state);
    if (!HasArgs(args, "i"))
        return 0;
    const std::uint16_t kindId = Id(args, 1);
    // A kind id of 0 collects the match rooms of every game.
    std::vector<const CGameListServerItem*> rooms;
    for (int i = 0; const CGameListServerItem* server = List().GetServerItem(i); ++i) {
        const tagGameServer& info = server->GetServerInfo();
        if (info.IsMatchRoom() && (kindId == 0 || info.wKindID == kindId))
            rooms.push_back(server);
    }
    // Highest kind id first; rooms of one game keep their list order.
    std::stable_sort(rooms.begin(), rooms.end(), [](const CGameListServerItem* a, const CGameListServerItem* b) {
        return a->GetServerInfo().wKindID > b->GetServerInfo().wKindID;
    });
    Skarn::CUIGroupInterface& ui = Skarn::CUIGroupInterface::Instance();
    // The rooms are sorted by kind, so each game's rooms are contiguous and each change of kind
    // opens one group with BEGIN_MATCH_SERVER_ITEM.
    std::uint16_t previousKind = 0;
    for (std::size_t i = 0; i < rooms.size(); ++i) {
        const CGameListServerItem& server = *rooms[i];
        const std::uint16_t roomKind = server.GetServerInfo().wKindID;
        if (roomKind != previousKind) {
            const CGameListKindItem* kind = server.GetKindItem();
            ui.FireUiEvent("BEGIN_MATCH_SERVER_ITEM", kind != nullptr ? kind->GetKindInfo().szKindName : "", roomKind);
            previousKind = roomKind;
        }
        // The index runs over all games without restarting: kinds 30 (two rooms) and 20 (one room)
        // give 0, 1 and 2.
        FireAddMatchServerItem(static_cast<int>(i), kindId, server);
        FireRoomUserCount(server);
    }
    return 0;
}

int UpdateRecentGameServer(LuaState* /*state*/)
{
    // ListRecentServers does all the work against the current list.
    ListRecentServers(List());
    return 0;
}

// --- entering and leaving rooms

int ConnectGameServer(LuaState* state)
{
    LuaStack args(state);
    if (!HasArgs(args, "i"))
        return 0;
    const std::uint16_t serverId = Id(args, 1);
    // Server ids repeat across games: with the kind id the room is the one of that game.
    if (args[2].IsInteger()) {
        // FindServer's result may be null, and EnterRoom then does nothing.
        EnterRoom(List().FindServer(Id(args, 2), serverId));
        return 0;
    }
    // Without it, the server id must name one room; when several games have a room of that
    // id, entering the first would be a guess.
    const CGameListServerItem* found = nullptr;
    // Rooms of the same kind that share the id do not count as a conflict, and the first one is
    // kept. Id 5 in kinds 10 and 12 logs the problem and enters nothing. An id that no room has
    // passes null to EnterRoom, which does nothing.
    for (int i = 0; const CGameListServerItem* server = List().GetServerItem(i); ++i) {
        if (server->GetServerInfo().wServerID != serverId)
            continue;
        if (found != nullptr && found->GetServerInfo().wKindID != server->GetServerInfo().wKindID) {
            Skarn::Logger::Instance().LogFormat(
                "ConnectGameServer: rooms of several games have the server id %u; the kind id is needed", serverId);
            return 0;
        }
        if (found == nullptr)
            found = server;
    }
    EnterRoom(found);
    return 0;
}

int EnterLockedRoom(LuaState* state)
{
    LuaStack args(state);
    if (!HasArgs(args, "i"))
        return 0;
    const std::uint32_t combined = Unsigned(args, 1);
    EnterRoom(List().FindServer(static_cast<std::uint16_t>(combined & 0xFFFF), static_cast<std::uint16_t>(combined >> 16)));
    return 0;
}

int ReConnectGameServer(LuaState* state)
{
    LuaStack args(state);
    IMainFrameLink* frame = GetMainFrameLink();
    if (!HasArgs(args, "ii") || frame == nullptr)
        return 0;
    ::PostMessage(frame->GetMainWindow(), WM_RECONNECT_GAME_ROOM, Id(args, 1), Id(args, 2));
    return 0;
}

// 取消 of a room entry's progress: the entries under way end and their rooms are left.
int CancelRoomConnect(LuaState*)
{
    if (IRoomHost* host = GetRoomHost())
        host->CancelRoomEntries();
    return 0;
}

int CloseRoom(LuaState* state)
{
    LuaStack args(state);
    if (!HasArgs(args, "iib"))
        return 0;
    // The boolean third argument is passed unchanged to ConfirmLeave.
    if (IGameRoom* room = OpenRoom(args))
        room->ConfirmLeave(args[3].GetBoolean());
    return 0;
}

// --- games

int GetResourceDirectory(LuaState* state)
{
    LuaStack args(state);
    if (!HasArgs(args, "ii"))
        return 0;
    const CGameListServerItem* server = List().FindServer(Id(args, 1), Id(args, 2));
    const CGameListKindItem* kind = server != nullptr ? server->GetKindItem() : nullptr;
    // A game that is not installed returns no results, so the script gets nil instead of a process
    // name.
    if (kind == nullptr || !kind->IsInstalled())
        return 0;
    state->PushString(kind->GetKindInfo().szProcessName);
    state->PushBoolean(server->GetServerInfo().IsMatchRoom());
    return 2;
}

int GetGameConfigInfo(LuaState* state)
{
    LuaStack args(state);
    if (!HasArgs(args, "i"))
        return 0;
    const CGameListKindItem* kind = List().FindKind(Id(args, 1));
    if (kind == nullptr)
        return 0;
    // These defaults are returned when the game has no folder or its Config.INI lacks the keys: 0,
    // 1, 0, 0.
    int tableTemplate = 0;
    int scaleBack = 1;
    std::uint32_t frameWidth = 0;
    std::uint32_t imageHeight = 0;
    // A game whose program name is refused counts as not installed: it has no folder.
    const std::string folderName = GetGameFolderName(kind->GetKindInfo());
    if (!folderName.empty()) {
        // GetPrivateProfileIntA takes a narrow path, so the UTF-8 program folder is converted to
        // GBK before the folder name is appended.
        const std::string folder = win32::Utf8ToGbk(win32::ProgramFolderPath()) + "/" + folderName;
        const std::string ini = folder + "/Config.INI";
        tableTemplate = static_cast<int>(win32::GetPrivateProfileIntA("TABLE", "TBTemplate", 0, ini.c_str()));
        scaleBack = static_cast<int>(win32::GetPrivateProfileIntA("TABLE", "ScaleBack", 1, ini.c_str()));
        const int roomMode = static_cast<int>(win32::GetPrivateProfileIntA("TABLE", "roommode", 0, ini.c_str()));
        // The picture is read only for roommode 100; any other value leaves both sizes at 0.
        if (roomMode == 100) {
            if (const auto size = ReadPngSize(folder + "/gamestart.png")) {
                // A quarter of the picture's width: an 800 by 60 picture gives a frame width of
                // 200 and a height of 60.
                frameWidth = size->first / 4;
                imageHeight = size->second;
            }
        }
    }
    // Four results are always returned once the kind exists, even when nothing could be read.
    state->PushInteger(tableTemplate);
    state->PushInteger(scaleBack);
    state->PushNumber(frameWidth);
    state->PushNumber(imageHeight);
    return 4;
}

int DownLoadGame(LuaState* state)
{
    LuaStack args(state);
    IMainFrameLink* frame = GetMainFrameLink();
    if (!HasArgs(args, "i") || frame == nullptr)
        return 0;
    const std::uint16_t kindId = Id(args, 1);
    // Kind id 0 asks for the lobby client itself, with no process name and no kind id.
    if (kindId == 0) {
        frame->DownLoadClient("游戏大厅", nullptr, 0, 1, 0);
        return 0;
    }
    const CGameListKindItem* kind = List().FindKind(kindId);
    if (kind == nullptr)
        return 0;
    const tagGameKind& info = kind->GetKindInfo();
    if (!kind->IsInstalled()) {
        Skarn::Logger::Instance().LogFormat("Game list: game %u names no plain program file; no download",
                                            static_cast<unsigned>(kindId));
        return 0;
    }
    // The kind's name and process name go to the download, along with its id.
    frame->DownLoadClient(info.szKindName, info.szProcessName, kindId, 1, 0);
    return 0;
}

int CancleGameDownLoad(LuaState* state)
{
    LuaStack args(state);
    IMainFrameLink* frame = GetMainFrameLink();
    // Missing arguments or a missing main frame make this a no-op.
    if (HasArgs(args, "i") && frame != nullptr)
        frame->CancelDownload(Id(args, 1));
    return 0;
}

int GetNextKindID(LuaState* state)
{
    LuaStack args(state);
    if (!HasArgs(args, "i"))
        return 0;
    // The argument is a position in the list, not an id. A position past the end returns nothing,
    // so a script can loop from 0 until no results come back.
    const CGameListKindItem* kind = List().GetKindItem(args[1].GetInteger());
    if (kind == nullptr)
        return 0;
    state->PushInteger(kind->GetKindInfo().wKindID);
    state->PushInteger(kind->GetKindInfo().wSortID);
    return 2;
}

int GetNextTypeID(LuaState* state)
{
    LuaStack args(state);
    if (!HasArgs(args, "i"))
        return 0;
    // Also indexed by position, and it returns the type id and the display number.
    const CGameListTypeItem* type = List().GetTypeItem(args[1].GetInteger());
    if (type == nullptr)
        return 0;
    state->PushInteger(type->GetTypeInfo().wTypeID);
    state->PushInteger(type->GetTypeInfo().wDisplayNumber);
    return 2;
}

int CombineKindIDServerID(LuaState* state)
{
    LuaStack args(state);
    if (!HasArgs(args, "ii"))
        return 0;
    // The first argument goes into the high 16 bits: 3 and 7 give 196615.
    state->PushNumber(Unsigned(args, 1) << 16 | Unsigned(args, 2));
    return 1;
}

int SplitKindIDServerID(LuaState* state)
{
    LuaStack args(state);
    if (!HasArgs(args, "i"))
        return 0;
    const std::uint32_t n = Unsigned(args, 1);
    // The reverse of CombineKindIDServerID: 196615 gives 3 and 7.
    state->PushNumber(n >> 16);
    state->PushNumber(n & 0xFFFF);
    return 2;
}

// --- online counts and matches

std::uint32_t OnlineCount(std::uint16_t kindId, std::uint16_t serverId)
{
    return CLobbyService::GetInstance().GetOnlineCount(kindId, serverId);
}

int GetOnlineCount(LuaState* state)
{
    LuaStack args(state);
    if (!HasArgs(args, "ii"))
        return 0;
    state->PushNumber(OnlineCount(Id(args, 1), Id(args, 2)));
    return 1;
}

int GetMatchRoomInfo(LuaState* state)
{
    LuaStack args(state);
    if (!HasArgs(args, "ii"))
        return 0;
    const std::uint16_t kindId = Id(args, 1);
    const std::uint16_t serverId = Id(args, 2);
    const CGameListServerItem* server = List().FindServer(kindId, serverId);
    // A missing server yields a zero-initialised block, so the numbers come back 0 and the
    // description empty.
    const tagMatchBlock match = server != nullptr ? server->GetServerInfo().Match : tagMatchBlock{};
    const IGameRoom* room = OpenRoom(args);
    // True only when the open room's second flags have 0x0004 set and 0x0010 clear. A closed room
    // gives false.
    const bool open = room != nullptr && (room->GetSecondFlags() & 0x0004) != 0 && (room->GetSecondFlags() & 0x0010) == 0;
    state->PushNumber(OnlineCount(kindId, serverId));
    state->PushInteger(match.wFirstMatchNumber);
    state->PushInteger(match.wSecondMatchNumber);
    state->PushString(match.szDescription);
    // The schedule text is built only when the server exists.
    state->PushString(server != nullptr ? MatchScheduleText(match).c_str() : "");
    state->PushBoolean(open);
    return 6;
}

int GetMatchRoomAward(LuaState* state)
{
    LuaStack args(state);
    if (!HasArgs(args, "ii"))
        return 0;
    const IGameRoom* room = OpenRoom(args);
    if (room == nullptr)
        return 0;
    int results = 0;
    // Looks at up to 32 places and pushes only the awards that exist and are non-zero, so
    // positions are not kept: 100, 0, 50 gives two results, 100 and 50.
    for (int i = 0; i < 32; ++i) {
        const std::optional<std::uint32_t> award = room->GetMatchAward(i);
        if (award && *award != 0) {
            state->PushNumber(*award);
            ++results;
        }
    }
    return results;
}

int GetMatchApply(LuaState* state)
{
    LuaStack args(state);
    if (!HasArgs(args, "ii"))
        return 0;
    const IGameRoom* room = OpenRoom(args);
    if (room == nullptr)
        return 0;
    // True only while the room reports an application and no game is being played.
    state->PushBoolean(room->IsMatchApplied() && !room->IsPlaying());
    return 1;
}

int MatchApply(LuaState* state)
{
    LuaStack args(state);
    if (!HasArgs(args, "iib"))
        return 0;
    if (IGameRoom* room = OpenRoom(args)) {
        // True calls QuickStart; false withdraws the application.
        if (args[3].GetBoolean())
            room->QuickStart();
        else
            room->CancelMatchApply();
    }
    return 0;
}

// --- inside a room

int QuickStartGame(LuaState* state)
{
    LuaStack args(state);
    if (!HasArgs(args, "ii"))
        return 0;
    if (IGameRoom* room = OpenRoom(args))
        room->QuickStart();
    return 0;
}

int ButtonHitTable(LuaState* state)
{
    LuaStack args(state);
    if (!HasArgs(args, "iiii"))
        return 0;
    if (IGameRoom* room = OpenRoom(args))
        room->HitTable(args[3].GetInteger(), args[4].GetInteger(), 0);
    return 0;
}

int SetTablePassword(LuaState* state)
{
    LuaStack args(state);
    if (!HasArgs(args, "iiiibs"))
        return 0;
    if (IGameRoom* room = OpenRoom(args))
        room->RequestSeatWithPassword(args[3].GetInteger(), args[4].GetInteger(), args[5].GetBoolean(), args[6].GetString());
    return 0;
}

// The room's own password dialog for a locked seat; OK asks for the seat with the password.
int AskTablePassword(LuaState* state)
{
    LuaStack args(state);
    if (!HasArgs(args, "iiiib"))
        return 0;
    if (IGameRoom* room = OpenRoom(args))
        room->AskTablePassword(args[3].GetInteger(), args[4].GetInteger(), args[5].GetBoolean());
    return 0;
}

// Quick start's drop-down button of a room over the room's screen at a rectangle of the
// frame (left, top, right, bottom); without the rectangle it is hidden.
int PlaceRoomQuickStart(LuaState* state)
{
    LuaStack args(state);
    if (!HasArgs(args, "ii"))
        return 0;
    IGameRoom* room = OpenRoom(args);
    if (room == nullptr)
        return 0;
    // Checked again with six integers: all four rectangle values show the button there, and
    // anything less hides it.
    if (HasArgs(args, "iiiiii"))
        room->ShowQuickStartButton(true, args[3].GetInteger(), args[4].GetInteger(), args[5].GetInteger(),
                                   args[6].GetInteger());
    else
        room->ShowQuickStartButton(false, 0, 0, 0, 0);
    return 0;
}

int SendContestSitDownPacket(LuaState* state)
{
    LuaStack args(state);
    if (!HasArgs(args, "ii"))
        return 0;
    if (IGameRoom* room = OpenRoom(args))
        room->SendContestSitDown();
    return 0;
}

int ManagerServer(LuaState* state)
{
    LuaStack args(state);
    if (!HasArgs(args, "iiib"))
        return 0;
    // The command is truncated to 8 bits, and the boolean becomes 1 or 0.
    if (IGameRoom* room = OpenRoom(args))
        room->SendManagerCommand(static_cast<std::uint8_t>(args[3].GetInteger()), args[4].GetBoolean() ? 1 : 0);
    return 0;
}

int GetRoomManageSetting(LuaState* state)
{
    LuaStack args(state);
    if (!HasArgs(args, "ii"))
        return 0;
    const IGameRoom* room = OpenRoom(args);
    if (room == nullptr)
        return 0;
    const std::uint32_t word = room->GetManageWord();
    // One boolean per bit, pushed in this fixed order, which the script must match.
    for (std::uint32_t bit : {0x20u, 0x80u, 0x40u, 0x04u, 0x01u, 0x10u})
        state->PushBoolean((word & bit) != 0);
    return 6;
}

int GetRoomUserInfo(LuaState* state)
{
    LuaStack args(state);
    if (!HasArgs(args, "iiii"))
        return 0;
    const IGameRoom* room = OpenRoom(args);
    if (room == nullptr)
        return 0;
    int table = args[3].GetInteger();
    // When either bit of 0x1020 is set, the table argument is replaced by the own user's table.
    // Without an own user the given table stays.
    if ((room->GetRoomTypeFlags() & 0x1020) != 0) {
        // In these rooms the user only ever sees the own table.
        if (const std::optional<RoomUserView> self = room->GetSelfUser())
            table = self->wTableID;
    }
    const std::optional<RoomUserView> user = room->GetTableUser(table, args[4].GetInteger());
    if (!user)
        return 0;
    char gold[32];
    // Formatted as decimal text, so a 64-bit amount reaches the script digit for digit instead of
    // through a Lua number.
    std::snprintf(gold, sizeof gold, "%" PRId64, user->lGold);
    state->PushString(user->strNickName.c_str());
    state->PushNumber(user->dwGameID);
    state->PushString(gold);
    state->PushInteger(user->wFaceID);
    // Registers a handle for this room, kind, server and user. GetUserWinLost and GetRoomUserState
    // later take that handle.
    state->PushInteger(GetRoomUserHandles().HandleOf({room, Id(args, 1), Id(args, 2), user->dwUserID}));
    return 5;
}

int GetUserWinLost(LuaState* state)
{
    LuaStack args(state);
    if (!HasArgs(args, "i"))
        return 0;
    // The argument is a handle from GetRoomUserInfo, not a user id.
    const std::optional<RoomUserView> user = GetRoomUserHandles().FindUser(args[1].GetInteger());
    if (!user)
        return 0;
    for (std::uint32_t counter : user->dwGameCounters)
        state->PushNumber(counter);
    return 4;
}

int LuaFindUser(LuaState* state)
{
    LuaStack args(state);
    if (!HasArgs(args, "iii"))
        return 0;
    const IGameRoom* room = OpenRoom(args);
    const std::optional<RoomUserView> user = room != nullptr ? room->FindUserData(Unsigned(args, 3)) : std::nullopt;
    if (!user)
        return 0;
    // Values of 0xFFFF or more become -1; the same is done for the chair below.
    state->PushInteger(user->wTableID >= 0xFFFF ? -1 : user->wTableID);
    state->PushInteger(user->wChairID >= 0xFFFF ? -1 : user->wChairID);
    state->PushString(user->strNickName.c_str());
    return 3;
}

int GetUserRight(LuaState* state)
{
    LuaStack args(state);
    // A user id of 0 is refused before any lookup.
    if (!HasArgs(args, "iii") || Unsigned(args, 3) == 0)
        return 0;
    const IGameRoom* room = OpenRoom(args);
    const std::optional<RoomUserView> user = room != nullptr ? room->FindUserData(Unsigned(args, 3)) : std::nullopt;
    if (!user)
        return 0;
    // Four booleans in this bit order.
    for (std::uint32_t bit : {0x20u, 0x08u, 0x10u, 0x01u})
        state->PushBoolean((user->dwUserRight & bit) != 0);
    return 4;
}

int GetUserMinMaxWinScore(LuaState* state)
{
    LuaStack args(state);
    if (!HasArgs(args, "iii"))
        return 0;
    // Only sends the query; nothing is returned to the script here.
    if (IGameRoom* room = OpenRoom(args))
        room->QueryUserMinMaxWinScore(Unsigned(args, 3));
    return 0;
}

int SetUserMinMaxWinScore(LuaState* state)
{
    LuaStack args(state);
    // Arguments 4 and 5 must be strings. strtoll reads them in base 10 as 64-bit values, so "1500"
    // gives 1500 and text without digits gives 0.
    if (!HasArgs(args, "iii") || !args[4].IsString() || !args[5].IsString())
        return 0;
    if (IGameRoom* room = OpenRoom(args)) {
        room->SetUserMinMaxWinScore(Unsigned(args, 3), std::strtoll(args[4].GetString(), nullptr, 10),
                                    std::strtoll(args[5].GetString(), nullptr, 10));
    }
    return 0;
}

int SendRoomGMCommand(LuaState* state)
{
    LuaStack args(state);
    if (!HasArgs(args, "iis"))
        return 0;
    // The text goes out through the room's chat sending, not through a separate command path.
    if (IGameRoom* room = OpenRoom(args))
        room->SendChatText(args[3].GetString());
    return 0;
}

int SendRoomChatPacket(LuaState* state)
{
    LuaStack args(state);
    if (!HasArgs(args, "iiis"))
        return 0;
    if (IGameRoom* room = OpenRoom(args))
        room->SendChatMessage(Unsigned(args, 3), args[4].GetString(), 0);
    return 0;
}

int SendGMCommand(LuaState* state)
{
    LuaStack args(state);
    if (HasArgs(args, "s"))
        CLobbyService::GetInstance().SendChatMessage(args[1].GetString());
    return 0;
}

// --- the interface's room screens

int GetEventRoom(LuaState* state)
{
    // The room whose event is firing; outside such an event the script gets nothing.
    const std::optional<RoomKey> room = GetFiringRoom();
    if (!room)
        return 0;
    state->PushInteger(room->wKindID);
    state->PushInteger(room->wServerID);
    return 2;
}

int GetRoomUserState(LuaState* state)
{
    LuaStack args(state);
    if (!HasArgs(args, "i"))
        return 0;
    // The handle must still be known, its room still open and its user still present, or nothing
    // is returned.
    const std::optional<CRoomUserHandles::Entry> entry = GetRoomUserHandles().Find(args[1].GetInteger());
    IGameRoom* room = entry ? GetRoomUserHandles().OpenRoomOf(*entry) : nullptr;
    const RoomUserView* user = room != nullptr ? room->PeekUserData(entry->dwUserID) : nullptr;
    if (user == nullptr)
        return 0;
    const std::optional<RoomUserView> self = room->GetSelfUser();
    state->PushInteger(entry->wKindID);
    state->PushInteger(entry->wServerID);
    // 0xFFFF becomes -1 for both the table and the chair.
    state->PushInteger(user->wTableID == 0xFFFF ? -1 : user->wTableID);
    state->PushInteger(user->wChairID == 0xFFFF ? -1 : user->wChairID);
    state->PushInteger(user->cbUserStatus);
    // True when the handle's user is the user of this client in that room.
    state->PushBoolean(self && self->dwUserID == entry->dwUserID);
    state->PushNumber(entry->dwUserID);
    return 7;
}

// The menu of a user of a room: a list of items { id, text, enabled, separator, default };
// the room's commands (SendRoomCommand) then act on that user. Nothing when the user is not
// in the room.
int GetRoomUserMenu(LuaState* state)
{
    LuaStack args(state);
    if (!HasArgs(args, "iii"))
        return 0;
    IGameRoom* room = OpenRoom(args);
    const std::vector<UserMenuItem> menu = room != nullptr ? room->UserMenu(Unsigned(args, 3)) : std::vector<UserMenuItem>{};
    // An empty menu, or no room, returns nothing and leaves the menu user unchanged.
    if (menu.empty())
        return 0;
    // Set before returning, so that a later SendRoomCommand acts on this user.
    room->SetMenuUser(Unsigned(args, 3));
    lua_State* L = state->GetCState();
    // The outer table is sized for the item count. Each lua_setfield pops its value into the item,
    // and lua_rawseti pops the item into the list at 1 to n, so only the list is left to return.
    lua_createtable(L, static_cast<int>(menu.size()), 0);
    int index = 0;
    for (const UserMenuItem& item : menu) {
        lua_createtable(L, 0, 5);
        lua_pushinteger(L, static_cast<lua_Integer>(item.id));
        lua_setfield(L, -2, "id");
        lua_pushlstring(L, item.text.data(), item.text.size());
        lua_setfield(L, -2, "text");
        lua_pushboolean(L, item.enabled ? 1 : 0);
        lua_setfield(L, -2, "enabled");
        lua_pushboolean(L, item.separatorBefore ? 1 : 0);
        lua_setfield(L, -2, "separator");
        lua_pushboolean(L, item.isDefault ? 1 : 0);
        lua_setfield(L, -2, "default");
        lua_rawseti(L, -2, ++index);
    }
    return 1;
}

int SendRoomCommand(LuaState* state)
{
    LuaStack args(state);
    if (!HasArgs(args, "iii"))
        return 0;
    IGameRoom* room = OpenRoom(args);
    if (room == nullptr)
        return 0;
    // With four more integers the command goes to OnCommandAt; otherwise OnCommand receives the
    // command alone.
    const auto command = static_cast<unsigned>(args[3].GetInteger());
    if (HasArgs(args, "iiiiiii"))
        room->OnCommandAt(command, args[4].GetInteger(), args[5].GetInteger(), args[6].GetInteger(),
                          args[7].GetInteger());
    else
        room->OnCommand(command);
    return 0;
}

// Asks about a game that runs in a room before the lobby closes ("close") or logs off
// ("logoff"): true when it asked (the answer's yes then does it), false when no game runs.
int AskAboutRunningGame(LuaState* state)
{
    LuaStack args(state);
    // A text that GameQuestionAfterOf does not recognise, or no text at all, gives nullopt and so
    // false.
    const std::optional<GameQuestionAfter> after = HasArgs(args, "s") ? GameQuestionAfterOf(args[1].GetString())
                                                                      : std::nullopt;
    IRoomHost* host = GetRoomHost();
    state->PushBoolean(after && host != nullptr && host->AskAboutRunningGame(*after));
    return 1;
}

// A name bound to a C function, as CLuaBinder::Def takes them.
struct ScriptFunction {
    const char* name;
    LuaPlus::LuaStateCFunction function;
};

// The static_assert below pins the count at 37, so adding or removing an entry fails the build
// until the count is changed too.
const ScriptFunction kFunctions[] = {
    {"UpdateAllGames", UpdateAllGames},
    {"UpdateAllMatchGames", UpdateAllMatchGames},
    {"UpdateAllServerItem", UpdateAllServerItem},
    {"UpdateAllMatchServer", UpdateAllMatchServer},
    {"UpdateRecentGameServer", UpdateRecentGameServer},
    {"ConnectGameServer", ConnectGameServer},
    {"EnterLockedRoom", EnterLockedRoom},
    {"ReConnectGameServer", ReConnectGameServer},
    {"GetResourceDirectory", GetResourceDirectory},
    {"GetGameConfigInfo", GetGameConfigInfo},
    {"DownLoadGame", DownLoadGame},
    {"CancleGameDownLoad", CancleGameDownLoad},
    {"GetOnlineCount", GetOnlineCount},
    {"GetMatchRoomInfo", GetMatchRoomInfo},
    {"GetMatchRoomAward", GetMatchRoomAward},
    {"GetMatchApply", GetMatchApply},
    {"MatchApply", MatchApply},
    {"QuickStartGame", QuickStartGame},
    {"ButtonHitTable", ButtonHitTable},
    {"SetTablePassword", SetTablePassword},
    {"CloseRoom", CloseRoom},
    {"SendContestSitDownPacket", SendContestSitDownPacket},
    {"ManagerServer", ManagerServer},
    {"GetRoomManageSetting", GetRoomManageSetting},
    {"GetRoomUserInfo", GetRoomUserInfo},
    {"GetUserWinLost", GetUserWinLost},
    {"LuaFindUser", LuaFindUser},
    {"GetUserRight", GetUserRight},
    {"GetUserMinMaxWinScore", GetUserMinMaxWinScore},
    {"SetUserMinMaxWinScore", SetUserMinMaxWinScore},
    {"SendRoomGMCommand", SendRoomGMCommand},
    {"SendRoomChatPacket", SendRoomChatPacket},
    {"SendGMCommand", SendGMCommand},
    {"CombineKindIDServerID", CombineKindIDServerID},
    {"SplitKindIDServerID", SplitKindIDServerID},
    {"GetNextKindID", GetNextKindID},
    {"GetNextTypeID", GetNextTypeID},
};
static_assert(std::size(kFunctions) == 37);

// What the default interface's room screens need beyond them.
const ScriptFunction kRoomScreenFunctions[] = {
    {"GetEventRoom", GetEventRoom},
    {"GetRoomUserState", GetRoomUserState},
    {"SendRoomCommand", SendRoomCommand},
    {"GetRoomUserMenu", GetRoomUserMenu},
    {"AskTablePassword", AskTablePassword},
    {"PlaceRoomQuickStart", PlaceRoomQuickStart},
    {"AskAboutRunningGame", AskAboutRunningGame},
    {"CancelRoomConnect", CancelRoomConnect},
};

}  // namespace

// The list is not owned here and must outlive its use. Passing null brings back the
// GetGameListData fallback.
void SetScriptGameList(CGameListData* list)
{
    g_list = list;
}

// Defines all 45 functions: the 37 of kFunctions first, then the 8 room-screen functions.
void RegisterGameListRoomsMatchesLuaApi(LuaState* state)
{
    CLuaBinder binder(state);
    for (const ScriptFunction& f : kFunctions)
        binder.Def(f.name, f.function);
    for (const ScriptFunction& f : kRoomScreenFunctions)
        binder.Def(f.name, f.function);
}
