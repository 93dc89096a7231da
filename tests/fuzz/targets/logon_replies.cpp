// The log-on server's replies to the log-on window (main 3, the lobby is out of date; 71,
// log-on), in a sequence, after an account log-on was sent: a fresh window, socket and
// frame for each input, the lobby signed out before it. (The window hands main 72 to its
// game-list half as it stands: the game_list target.)
//
// Input: messages, each a byte that picks the main command (255: the server closes the
// connection instead), the sub command (u16) and the data as a piece (u16 length, bytes).
#include <cstdlib>
#include <memory>
#include <vector>

#include "lobby/logon/LogonManager.h"
#include "lobby/logon/PlazaWnd.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/FuzzTarget.h"
#include "tests/fuzz/LobbyWorld.h"
#include "tests/lobby/PlazaFakes.h"

TARNWICK_FUZZ_TARGET(logon_replies)
{
    fuzz::StartLobbyWorld();
    fuzz::ResetLobbyWorld();
    FakeMainFrame frame;
    frame.AddServers(1);
    FakeSocket socket;
    CPlazaWnd::Parts parts;
    parts.frame = &frame;
    parts.socket = &socket;
    parts.random = [] { return 0u; };
    auto plaza = std::make_unique<CPlazaWnd>(std::move(parts));
    CLogonManager::GetInstance().SetLogonWindow(plaza.get());
    if (!CLogonManager::GetInstance().Logon("demo1", "123456", false))
        std::abort();
    plaza->OnSocketConnect(0, "", &socket);

    static constexpr std::uint16_t kMains[] = {3, 71};
    fuzz::InputReader input(data, size);
    while (!input.Empty()) {
        const std::uint8_t pick = input.U8();
        if (pick == 0xFF) {
            plaza->OnSocketClose(&socket, true);
            continue;
        }
        const std::uint16_t sub = input.U16();
        const auto piece = input.Piece();
        // The socket hands over a copy of each message, with a zero after it.
        std::vector<std::uint8_t> message(piece.begin(), piece.end());
        message.push_back(0);
        plaza->OnSocketRead(CMD_Command{kMains[pick % 2], sub}, message.data(),
                            static_cast<std::uint16_t>(piece.size()), &socket);
    }
    CLogonManager::GetInstance().SetLogonWindow(nullptr);
    plaza.reset();
}
