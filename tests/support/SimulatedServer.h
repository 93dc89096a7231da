// The simulated platform server (servers/) run inside a test on a thread of its own, on
// free ports of 127.0.0.1, with the shipped demo accounts. Tests connect to LogonPort()
// (and the two ports after it), LobbyPort() (likewise) and a room's RoomPort() (likewise)
// and look at what the server received and refused.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "servers/Platform.h"

namespace TestSupport {

class CSimulatedServer {
public:
    // `faults`: a fault script (servers/Faults.h). Throws when the server cannot start.
    explicit CSimulatedServer(const std::string& faults = {});
    // With other data files (start from DemoOptions()).
    explicit CSimulatedServer(const SimServer::ServerOptions& options, const std::string& faults = {});
    ~CSimulatedServer();
    CSimulatedServer(const CSimulatedServer&) = delete;
    CSimulatedServer& operator=(const CSimulatedServer&) = delete;

    std::uint16_t LogonPort() const { return m_platform->LogonPort(); }
    // The first of the lobby server's three ports.
    std::uint16_t LobbyPort() const { return m_platform->LobbyPort(); }
    // The first of a room's three ports, 0 when the game list has no such room.
    std::uint16_t RoomPort(std::uint16_t kindId, std::uint16_t serverId) const
    {
        return m_platform->RoomPort(kindId, serverId);
    }
    // 127.0.0.1 in network order.
    static std::uint32_t Address();

    // Replaces the fault script; throws when it does not parse.
    void SetFaults(const std::string& script);
    // Requests that broke their layout, as the server described them.
    std::vector<std::string> Violations() const { return m_platform->Core().Violations(); }
    std::vector<SimServer::CPlatformServer::Received> Requests() const { return m_platform->Core().Requests(); }
    std::string Log() const;

    // The platform itself. Its accounts and servers belong to the server's thread: change
    // them only before the first connection.
    SimServer::CSimulatedPlatform& Platform() { return *m_platform; }

    // Free ports and the shipped demo files.
    static SimServer::ServerOptions DemoOptions();
    // The shipped demo accounts file (servers/data/accounts.txt).
    static std::string DemoAccountsFile();
    // The shipped game list (servers/data/gamelist.txt).
    static std::string DemoGameListFile();
    // The lobby's item table (data/GameItems.txt), which the lobby server sells from.
    static std::string DemoItemsFile();
    // The body of an account log-on (71/1) as the lobby sends it, with a fixed machine
    // identifier.
    static std::vector<std::uint8_t> AccountLogon(const std::string& account, const std::string& password);
    // The body of a log-on by game id (71/2) as the lobby sends it, with a fixed machine
    // identifier.
    static std::vector<std::uint8_t> GameIdLogon(std::uint32_t gameId, const std::string& password);
    // The body of a lobby log-on (27/2) as the lobby sends it for the user, with a fixed
    // machine identifier.
    static std::vector<std::uint8_t> LobbyLogon(std::uint32_t userId, const std::string& password,
                                                std::uint32_t version);
    static std::vector<std::uint8_t> LobbyLogon(std::uint32_t userId, const std::string& password);
    // The body of a registration (71/3) as the log-on card sends it (`flags` 0x03: a guest's),
    // with a fixed machine identifier.
    static std::vector<std::uint8_t> Registration(const std::string& account, const std::string& nickname,
                                                  const std::string& password, std::uint8_t flags);
    // Registers an account at this server's log-on server and logs it on over the same
    // connection, as the lobby does: the user id and game id of its log-on record, zeros
    // when either is refused.
    struct Registered {
        std::uint32_t userId = 0;
        std::uint32_t gameId = 0;
    };
    Registered Register(const std::string& account, const std::string& nickname, const std::string& password,
                        bool guest) const;
    // The pass token that a log-on at this server's log-on server gives the account (packet
    // field 4 of 71/100, behind its 80-byte record): what a room log-on carries. Empty when
    // the log-on is refused.
    std::string PassToken(const std::string& account, const std::string& password) const;
    // The same from the log-on server at a port of 127.0.0.1 (a server of another process).
    static std::string PassTokenAt(std::uint16_t logonPort, const std::string& account, const std::string& password);

private:
    std::unique_ptr<SimServer::CSimulatedPlatform> m_platform;
};

}  // namespace TestSupport
