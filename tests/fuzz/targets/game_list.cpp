// The game list as a server sends it (main 72, from the log-on or the lobby connection) to
// the log-on window's game-list half: a fresh list and tree for each input, every message
// handed over as the window hands it, the scripts told the whole list when it completes.
//
// Input: messages, each the sub command (u16) and the data as a piece (u16 length, bytes).
#include <vector>

#include "lobby/gamelist/GameListData.h"
#include "lobby/gamelist/PlazaGameList.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/FuzzTarget.h"
#include "tests/fuzz/LobbyWorld.h"
#include "tests/support/FakeMainFrameLink.h"

TARNWICK_FUZZ_TARGET(game_list)
{
    fuzz::StartLobbyWorld();
    fuzz::ResetLobbyWorld();
    FakeMainFrameLink frame;
    CGameListData list;
    CPlazaGameList plaza(list);
    list.Initialize(&plaza.GetTree());

    fuzz::InputReader input(data, size);
    while (!input.Empty()) {
        const std::uint16_t sub = input.U16();
        const auto piece = input.Piece();
        std::vector<std::uint8_t> message(piece.begin(), piece.end());
        message.push_back(0);
        plaza.OnServerListMessage(CMD_Command{72, sub}, message.data(), static_cast<std::uint16_t>(piece.size()));
    }
    plaza.AddRecentServer();
}
