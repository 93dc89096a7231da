// The log-on window's game-list half: the replies of main command 72 that fill the game
// list (from the log-on connection, and as the main frame hands them on from the lobby
// connection), the recently played rooms, and the plaza actions that run when the user
// activates a node of the list. The log-on window holds one and calls it.
//
// Replies (sub command: body):
//   100 types, 101 games, 102 stations, 106 match kinds: whole records of 38, 84, 40 and 84
//       bytes; a body that is not a whole number of records is dropped whole.
//   103 rooms: records of 108 bytes, or 188 for a match room; each is inserted alone, and
//       a record cut short ends the reading (the records before it stay).
//   105 the expand switch: its first byte; an empty body is ignored.
//   104 the list is complete: the scripts are told the whole list (see OnListComplete).
// Other subs are logged and dropped.
#pragma once

#include <cstdint>
#include <string>

#include "platform/zeltor/ClientSocket.h"
#include "lobby/gamelist/GameListTree.h"
#include "platform/win32/WinTypes.h"

class CGameListData;

class CPlazaGameList : public IPlazaAction {
public:
    // Works on the program's game list unless another one is given (tests).
    CPlazaGameList();
    explicit CPlazaGameList(CGameListData& list);
    // The list forgets the tree, which goes with this object.
    ~CPlazaGameList();
    CPlazaGameList(const CPlazaGameList&) = delete;
    CPlazaGameList& operator=(const CPlazaGameList&) = delete;

    // At the log-on window's creation: creates the played-room keys ([GameFrame]
    // MaxHistoryItem of them) and registers the tree with the game list. `plazaWindow` is
    // named to the stand-alone games it starts.
    void Create(HWND plazaWindow);

    // A reply of main command 72; true when it was taken.
    bool OnServerListMessage(CMD_Command command, const void* data, std::uint16_t size);

    // Lists the recently played rooms to the scripts (lobby/gamelist/PlayedRecords.h).
    void AddRecentServer();

    // IPlazaAction: by the node's kind,
    // - a game of a type other than 100 that is not installed: the notice
    //   "【name】还没有安装，现在是否下载？";
    // - game 2 of type 100 (user services): "请在当前操作前，先退出游戏房间！" for every open
    //   room in play;
    // - a match kind: its stand-alone program starts (StartStandAloneGame), or the
    //   not-installed notice when it cannot;
    // - a room: the room host enters it;
    // - types, stations and the root: nothing.
    void RunPlazaAction(CGameListNode* node) override;

    CGameListTree& GetTree() { return m_Tree; }

private:
    bool OnListTypes(const void* data, std::uint16_t size);
    bool OnListKinds(const void* data, std::uint16_t size);
    bool OnListStations(const void* data, std::uint16_t size);
    bool OnListServers(const void* data, std::uint16_t size);
    bool OnListMatchKinds(const void* data, std::uint16_t size);
    bool OnListExpand(const void* data, std::uint16_t size);
    // Tells the scripts the list: "ADD_GAME_TYPE" for each type with the number of its games,
    // "ADD_GAME_KIND" for each game (kind ids 5 and up) while summing their online counts
    // into the root item and the total, "UPDATE_MATTCH_ROOM_USER_CNT" for each room, the
    // recently played rooms (unless [GameFrame] OvikLobby is set), "GAME_KIND_FINISH", and
    // "EXPAND_GAME_TYPE" for each type that asks to be shown open.
    bool OnListComplete();

    CGameListData& m_List;
    CGameListTree m_Tree;
    HWND m_hPlazaWindow = nullptr;
};

// Starts a game's own program that runs without a room: `processName` (one plain file
// name) in the program folder, with the arguments "/UserToken:<user id>#<account>#<pass
// token>", "/KindID:<kind id>" and "/WndPlaza:<window>", never through a shell. False
// (and logged) when the name is refused or the program does not start.
bool StartStandAloneGame(const char* processName, std::uint16_t kindId, HWND plazaWindow);
