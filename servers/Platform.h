// The simulated platform as one object: the accounts, every server of the platform with
// its handler table, and the core that listens and runs them. The program (main.cpp) and
// the tests (tests/support/SimulatedServer.h) both build it from ServerOptions.
//
// A new server of the platform (the lobby server, the room servers) is one more
// CServerSide member here, with its listener added in Open.
#pragma once

#include <cstdint>
#include <string>

#include "servers/Accounts.h"
#include "servers/GameList.h"
#include "servers/ItemCatalog.h"
#include "servers/LobbyServer.h"
#include "servers/LogonServer.h"
#include "servers/Options.h"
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
    CPlatformServer m_core;  // last: its loop stops before the servers go
};

}  // namespace SimServer
