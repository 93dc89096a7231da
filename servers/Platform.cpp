/*
 * Builds the whole simulated platform in one call to Open, in the order its servers depend on. The
 * accounts, game list and item table are loaded first. The log-on server, which sends the game
 * list after a log-on, and the lobby server are then built over them, and the log file and fault
 * script go to the core. The log-on and lobby listeners, three ports each, and one room server per
 * game-list room are handed to the core together. Only after Listen has chosen any free ports does
 * each room's address and port go into the game list.
 */
#include "servers/Platform.h"

#include "foundation/ClientVersion.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/Folders.h"

#include <arpa/inet.h>
#include <fstream>
#include <sstream>

namespace SimServer {

CSimulatedPlatform::CSimulatedPlatform() = default;

std::string CSimulatedPlatform::DefaultAccountsFile()
{
    return win32::ProgramFolderPath() + "/ServerData/accounts.txt";
}

std::string CSimulatedPlatform::DefaultGameListFile()
{
    return win32::ProgramFolderPath() + "/ServerData/gamelist.txt";
}

std::string CSimulatedPlatform::DefaultItemsFile()
{
    return win32::ProgramFolderPath() + "/GameItems.txt";
}

bool CSimulatedPlatform::Open(const ServerOptions& options, std::string& error)
{
    const std::string accountsFile = options.accountsFile.empty() ? DefaultAccountsFile() : options.accountsFile;
    if (!m_accounts.LoadFile(accountsFile, error))
        return false;
    const std::string gameListFile = options.gameListFile.empty() ? DefaultGameListFile() : options.gameListFile;
    if (!m_gameList.LoadFile(gameListFile, error))
        return false;
    if (!m_items.LoadFile(options.itemsFile.empty() ? DefaultItemsFile() : options.itemsFile, error))
        return false;

    LogonServerOptions logon;
    logon.roomLimit = kRoomPortCount;
    // A --min-version of 0 means the client version of this build; the lobby takes the same word,
    // so the log-on and lobby servers share one minimum.
    logon.minVersionWord = options.minVersionWord != 0 ? options.minVersionWord : GetClientVersionWord();
    logon.lobbyAddress = options.lobbyAddress;
    logon.serverAddress = options.bindAddress;
    m_logon = std::make_unique<CLogonServer>(m_accounts, logon);
    // The sender ignores the account, so every client is sent the same game list.
    m_logon->SetServerListSender([this](CExchange& exchange, const Account&) { m_gameList.Send(exchange); });
    LobbyServerOptions lobby;
    lobby.minVersionWord = logon.minVersionWord;
    lobby.wheelSeed = options.wheelSeed;
    m_lobby = std::make_unique<CLobbyServer>(m_accounts, m_items, m_gameList, lobby);
    m_lobby->AttachCore(&m_core);

    if (!options.logFile.empty() && !m_core.SetLogFile(options.logFile, error))
        return false;
    if (!options.faultsFile.empty()) {
        std::ifstream file(options.faultsFile, std::ios::binary);
        if (!file) {
            error = "cannot read " + options.faultsFile;
            return false;
        }
        std::ostringstream text;
        text << file.rdbuf();
        // The file is UTF-8; texts on the wire are GBK.
        if (!m_core.SetFaults(win32::Utf8ToGbk(text.str()), error))
            return false;
    }

    in_addr address{};
    // Checked again here because Open may be given ServerOptions that never passed the
    // command-line parser.
    if (inet_pton(AF_INET, options.bindAddress.c_str(), &address) != 1) {
        error = "not an IPv4 address: " + options.bindAddress;
        return false;
    }
    std::vector<CPlatformServer::Listener> listeners = {
        {m_logon.get(), options.logonPort, 3},
        {m_lobby.get(), options.lobbyPort, 3},
    };
    const std::vector<tagGameServer>& rooms = m_gameList.Rooms();
    // The rooms need rooms.size() runs of three ports from --room-port, all below 0x10000:
    // --room-port 65530 fits two rooms (65530 to 65535) but not three.
    if (options.roomPort != 0 && options.roomPort + rooms.size() * kRoomPortCount > 0x10000) {
        error = "--room-port " + std::to_string(options.roomPort) + " leaves no ports for " +
                std::to_string(rooms.size()) + " rooms";
        return false;
    }
    for (std::size_t i = 0; i < rooms.size(); ++i) {
        const tagGameServer& room = rooms[i];
        // Each room's simulated users get their own range of user ids: room i starts at 100000000
        // + i * kMaxOccupants, so the ranges of different rooms lie kMaxOccupants apart.
        const auto firstSimulated =
            static_cast<std::uint32_t>(kFirstSimulatedUserId + i * CGameListCatalog::kMaxOccupants);
        m_rooms.push_back(
            std::make_unique<CRoomServer>(room, m_gameList.LayoutOf(room.wKindID), m_accounts, firstSimulated));
        m_rooms.back()->AttachCore(&m_core);
        // The lambda keeps a plain pointer to the lobby server, which the platform owns alongside
        // the rooms.
        m_rooms.back()->SetKindOnlineSource([lobby = m_lobby.get()] { return lobby->KindOnline(); });
        m_rooms.back()->SetMatchSchedule(options.matchCountdownMs, options.matchTimeMs);
        // With --room-port 0 every room asks for free ports; otherwise room i takes roomPort + 3i,
        // for example 9930, 9933 and 9936.
        const auto port =
            static_cast<std::uint16_t>(options.roomPort == 0 ? 0 : options.roomPort + i * kRoomPortCount);
        listeners.push_back({m_rooms.back().get(), port, kRoomPortCount});
    }
    // Listen settles any free ports, so PortOf gives the real numbers only after this call.
    if (!m_core.Listen(listeners, address.s_addr, error))
        return false;
    // The rooms are reached where they listen; on a server bound to every address, at the
    // loopback address.
    in_addr roomAddress = address;
    if (roomAddress.s_addr == htonl(INADDR_ANY))
        roomAddress.s_addr = htonl(INADDR_LOOPBACK);
    // The game list is told where each room listens only now, so a room on a free port is
    // published with its real port. PlaceRoom's index relies on m_rooms having the order of the
    // game list's rooms.
    for (std::size_t i = 0; i < m_rooms.size(); ++i)
        m_gameList.PlaceRoom(i, roomAddress.s_addr, m_core.PortOf(m_rooms[i].get()));
    return true;
}

CRoomServer* CSimulatedPlatform::Room(std::uint16_t kindId, std::uint16_t serverId) const
{
    // A linear search in game-list order; the first room matching both ids is returned.
    for (const auto& room : m_rooms) {
        if (room->KindId() == kindId && room->ServerId() == serverId)
            return room.get();
    }
    return nullptr;
}

std::uint16_t CSimulatedPlatform::RoomPort(std::uint16_t kindId, std::uint16_t serverId) const
{
    const CRoomServer* room = Room(kindId, serverId);
    return room != nullptr ? m_core.PortOf(room) : 0;
}

}  // namespace SimServer
