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
    logon.minVersionWord = options.minVersionWord != 0 ? options.minVersionWord : GetClientVersionWord();
    logon.lobbyAddress = options.lobbyAddress;
    logon.serverAddress = options.bindAddress;
    m_logon = std::make_unique<CLogonServer>(m_accounts, logon);
    m_logon->SetServerListSender([this](CExchange& exchange, const Account&) { m_gameList.Send(exchange); });
    LobbyServerOptions lobby;
    lobby.minVersionWord = logon.minVersionWord;
    lobby.wheelSeed = options.wheelSeed;
    m_lobby = std::make_unique<CLobbyServer>(m_accounts, m_items, m_gameList, lobby);
    m_lobby->AttachCore(&m_core);

    if (!options.logFile.empty())
        m_core.SetLogFile(options.logFile);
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
    if (inet_pton(AF_INET, options.bindAddress.c_str(), &address) != 1) {
        error = "not an IPv4 address: " + options.bindAddress;
        return false;
    }
    const std::vector<CPlatformServer::Listener> listeners = {
        {m_logon.get(), options.logonPort, 3},
        {m_lobby.get(), options.lobbyPort, 3},
    };
    return m_core.Listen(listeners, address.s_addr, error);
}

}  // namespace SimServer
