// The simulated platform as one object: the accounts, every server of the platform with
// its handler table, and the core that listens and runs them. The program (main.cpp) and
// the tests (tests/support/SimulatedServer.h) both build it from ServerOptions.
//
// A new server of the platform is one more CServerSide member here, with its listener added
// in Open. Every room of the game list has a room server of its own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "servers/Accounts.h"
#include "servers/GameList.h"
#include "servers/ItemCatalog.h"
#include "servers/LobbyServer.h"
#include "servers/LogonServer.h"
#include "servers/Options.h"
#include "servers/RoomServer.h"
#include "servers/Server.h"

namespace SimServer {

class CSimulatedPlatform {
public:
    CSimulatedPlatform();

    // Loads the accounts and the fault script and opens the listeners; false with `error`.
    bool Open(const ServerOptions& options, std::string& error);

    CPlatformServer& Core() { return m_core; }
    CAccountStore& Accounts() { return m_accounts; }
    CGameListCatalog& GameList() { return m_gameList; }
    CLogonServer& Logon() { return *m_logon; }
    CLobbyServer& Lobby() { return *m_lobby; }
    std::uint16_t LogonPort() const { return m_core.PortOf(m_logon.get()); }
    std::uint16_t LobbyPort() const { return m_core.PortOf(m_lobby.get()); }
    // The room server of a room of the game list, or null.
    CRoomServer* Room(std::uint16_t kindId, std::uint16_t serverId) const;
    // The first of the room's ports (the base port of its record), 0 when there is no such room.
    std::uint16_t RoomPort(std::uint16_t kindId, std::uint16_t serverId) const;
    // How many ports each room listens on: the port count of the log-on reply.
    static constexpr int kRoomPortCount = 3;
    // The user ids of each room's simulated users start here, kMaxOccupants apart.
    static constexpr std::uint32_t kFirstSimulatedUserId = 100000000;

    // The accounts file shipped beside the program (ServerData/accounts.txt).
    static std::string DefaultAccountsFile();
    // The game list shipped beside the program (ServerData/gamelist.txt).
    static std::string DefaultGameListFile();
    // The lobby's item table beside the program (GameItems.txt).
    static std::string DefaultItemsFile();

private:
    CAccountStore m_accounts;
    CGameListCatalog m_gameList;
    CItemCatalog m_items;
    std::unique_ptr<CLogonServer> m_logon;
    std::unique_ptr<CLobbyServer> m_lobby;
    std::vector<std::unique_ptr<CRoomServer>> m_rooms;  // in the order of the game list
    CPlatformServer m_core;  // last: its loop stops before the servers go
};

}  // namespace SimServer
