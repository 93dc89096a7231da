// The log-on server of the simulated platform: main 71 (log-on by account or game id,
// registration, password recovery, custom faces) and main 3 (the out-of-date answer);
// after a log-on it sends the game list (main 72) through the server-list sender.
//
// Every request is checked byte for byte against its layout: the fixed record (texts
// NUL-ended inside their fields and zero after their end, digests of 32 lowercase
// hexadecimal digits, the constant word of the account log-on) and exactly one packet
// field, 1000, with the machine identifier. A request that breaks its layout is noted as
// a violation (CPlatformServer::Violations) and refused with code 1.
//
// Refusal codes of 71/101: 1 bad request, 2 no such account, 3 wrong password, and any
// code the fault script forces (6 asks the client to show its machine-binding prompt).
// Registration (71/104): 0 done, 5 the account exists.
#pragma once

#include <cstdint>
#include <functional>
#include <random>
#include <string>

#include "servers/Accounts.h"
#include "servers/Server.h"

namespace SimServer {

struct LogonServerOptions {
    // Clients below this version word (compared byte by byte: major, minor, build,
    // revision) are told they are out of date.
    std::uint32_t minVersionWord = 0;
    std::string lobbyAddress = "127.0.0.1";   // field 28: the lobby servers
    std::string serverAddress = "127.0.0.1";  // field 1001
    std::uint16_t roomLimit = 3;
};

class CLogonServer : public CServerSide {
public:
    // Sends the game list to a client that has just logged on (between 71/100 and 71/102).
    using ServerListSender = std::function<void(CExchange&, const Account&)>;

    CLogonServer(CAccountStore& accounts, LogonServerOptions options);

    void SetServerListSender(ServerListSender sender) { m_sendServerList = std::move(sender); }

    static constexpr std::uint16_t kMainSystem = 3;
    static constexpr std::uint16_t kMainLogon = 71;
    static constexpr std::uint16_t kMainServerList = 72;
    static constexpr std::uint16_t kMachineIdField = 1000;

private:
    void OnLogonByAccount(CExchange& exchange);
    void OnLogonByGameId(CExchange& exchange);
    void OnRegister(CExchange& exchange);
    void OnFindPassword(CExchange& exchange);
    void OnCustomFace(CExchange& exchange);

    // The version word is recent enough; otherwise 3/100 has been sent.
    bool CheckVersion(CExchange& exchange, std::uint32_t versionWord);
    void LogOn(CExchange& exchange, Account& account);
    void Refuse(CExchange& exchange, std::uint32_t code, const std::string& text = {});

    CAccountStore& m_accounts;
    LogonServerOptions m_options;
    ServerListSender m_sendServerList;
    std::mt19937 m_random;
};

}  // namespace SimServer
