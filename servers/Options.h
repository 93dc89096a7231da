// The simulated platform server's command line.
//
//   PlatformServer [--bind ADDRESS] [--logon-port PORT] [--accounts FILE]
//                  [--faults FILE] [--log FILE] [--min-version A.B.C.D]
//                  [--lobby-address TEXT] [--game-list FILE]
//                  [--lobby-port PORT] [--items FILE] [--wheel-seed N] [--room-port PORT]
//                  [--match-countdown MS] [--match-time MS]
//
// The log-on server listens on PORT and the two ports after it (default 9910, as the
// client expects), the lobby server likewise on its port (default 9920); port 0 finds a
// free run of three. Each room of the game list has a room server on three ports of its
// own: the rooms take consecutive runs from --room-port on, in the order of the list. By
// default that is 10 ports after the lobby's (9930), so that a server started again listens
// where the clients' game lists say; with --lobby-port 0 (and --room-port 0) the rooms take
// free ports, which the game list tells the clients. A match room
// starts its match --match-countdown ms after the first application (default 60000) and
// ends it with the results --match-time ms later (default 120000). Once listening, the server prints "READY logon=PORT lobby=PORT" on its
// standard output; tests and scripts wait for that line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace SimServer {

struct ServerOptions {
    std::string bindAddress = "127.0.0.1";
    std::uint16_t logonPort = 9910;
    std::string accountsFile;  // empty: ServerData/accounts.txt beside the program
    std::string gameListFile;  // empty: ServerData/gamelist.txt beside the program
    std::string faultsFile;
    std::string logFile;
    std::uint32_t minVersionWord = 0;  // 0: the version of this build
    std::string lobbyAddress = "127.0.0.1";
    std::uint16_t lobbyPort = 9920;
    std::string itemsFile;  // empty: GameItems.txt beside the program
    std::uint32_t wheelSeed = 1;
    std::uint16_t roomPort = 0;  // 0: free ports (the command line's default follows the lobby)
    std::uint32_t matchCountdownMs = 60000;
    std::uint32_t matchTimeMs = 120000;
    bool help = false;
};

// False with `error` for an unknown option, a missing value or a value that is wrong.
// The rooms' first port when the command line names none: this far after the lobby's.
inline constexpr std::uint16_t kRoomPortsAfterLobby = 10;

bool ParseServerOptions(const std::vector<std::string>& arguments, ServerOptions& options, std::string& error);

// "1.0.0.1" as a version word (byte by byte: major, minor, build, revision); false when
// the text is not four numbers of 0 to 255.
bool ParseVersionWord(const std::string& text, std::uint32_t& word);

extern const char* const kServerUsage;

}  // namespace SimServer
