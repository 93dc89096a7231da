/*
 * Builds request bodies byte for byte as the lobby would send them, and runs a simulated platform
 * server for the length of the object. Each log-on body is a fixed record from CRecordWriter with
 * the machine identifier field appended by AddMachineId. Register and PassTokenAt send these
 * bodies over a CFrameClient and read replies until one settles the result. The constructor opens
 * the platform, applies any fault script and only then starts its core. The destructor stops the
 * core before the platform is released.
 */
#include "tests/support/SimulatedServer.h"

#include <cstring>
#include <optional>
#include <stdexcept>

#include "foundation/ClientVersion.h"
#include "foundation/WireRecord.h"
#include "tests/support/FrameClient.h"
#include "servers/Accounts.h"

#include <arpa/inet.h>

namespace TestSupport {

namespace {

// The machine identifier of the requests built here (packet field 1000).
constexpr const char* kMachineId = "0a1b2c3d4e5f60718293a4b5c6d7e8f9";

void AddMachineId(CRecordWriter& writer)
{
    // Field 1000 carries the identifier's 32 characters plus its terminator, 33 bytes. The last
    // argument is 8192 less what the writer already holds, so it shrinks as the record before it
    // grows.
    writer.AddField(1000, kMachineId, 33, 8192 - writer.Size());
}

}  // namespace

std::string CSimulatedServer::DemoAccountsFile()
{
    return TARNWICK_SERVER_DATA "/accounts.txt";
}

std::string CSimulatedServer::DemoGameListFile()
{
    return TARNWICK_SERVER_DATA "/gamelist.txt";
}

std::string CSimulatedServer::DemoItemsFile()
{
    return TARNWICK_ITEMS_FILE;
}

std::vector<std::uint8_t> CSimulatedServer::AccountLogon(const std::string& account, const std::string& password)
{
    CRecordWriter logon;
    logon.U32(GetClientVersionWord()).U32(0x1000).Text(account, 32).Text(SimServer::PasswordDigest(password), 42)
        .Text("", 22);
    AddMachineId(logon);
    return logon.Data();
}

std::vector<std::uint8_t> CSimulatedServer::GameIdLogon(std::uint32_t gameId, const std::string& password)
{
    CRecordWriter logon;
    logon.U32(GetClientVersionWord()).U32(gameId).Text(SimServer::PasswordDigest(password), 42).Zeros(2);
    AddMachineId(logon);
    return logon.Data();
}

std::vector<std::uint8_t> CSimulatedServer::LobbyLogon(std::uint32_t userId, const std::string& password,
                                                       std::uint32_t version)
{
    CRecordWriter logon;
    // The user id sits between two zero words, and the version comes first instead of the client
    // version word.
    logon.U32(version).U32(0).U32(userId).U32(0).Text(SimServer::PasswordDigest(password), 42).Zeros(2);
    AddMachineId(logon);
    return logon.Data();
}

std::vector<std::uint8_t> CSimulatedServer::LobbyLogon(std::uint32_t userId, const std::string& password)
{
    // Same body, with the version the client itself reports.
    return LobbyLogon(userId, password, GetClientVersionWord());
}

std::vector<std::uint8_t> CSimulatedServer::Registration(const std::string& account, const std::string& nickname,
                                                         const std::string& password, std::uint8_t flags)
{
    CRecordWriter w;
    w.U32(GetClientVersionWord()).U32(0).Zeros(6).U8(flags).Text(account, 32).Text(nickname, 32)
        .Text(SimServer::PasswordDigest(password), 42).Text("", 22).Text("", 32).Text("", 32).Zeros(42)
        .Text("", 12).Zeros(3);
    AddMachineId(w);
    return w.Data();
}

CSimulatedServer::Registered CSimulatedServer::Register(const std::string& account, const std::string& nickname,
                                                        const std::string& password, bool guest) const
{
    CFrameClient logon;
    // A guest registers with flags 0x03, any other account with 0x01. A failed connect or send
    // gives zero ids.
    if (!logon.Connect(LogonPort()) || !logon.Send(71, 3, Registration(account, nickname, password, guest ? 0x03 : 0x01)))
        return {};
    for (;;) {
        const std::optional<PeerMessage> message = logon.Receive();
        // A lost connection, a reply under another main code, or sub 101 ends the attempt with
        // zero ids.
        if (!message || message->main != 71 || message->sub == 101)
            return {};
        if (message->sub == 104) {
            // A nonzero first word in the 104 reply refuses the registration. Zero lets the
            // account log on over the same connection, and the loop then waits for that log-on's
            // 100 reply.
            if (CRecordReader(message->data.data(), message->data.size()).U32() != 0)
                return {};
            logon.Send(71, 1, AccountLogon(account, password));
        } else if (message->sub == 100) {
            CRecordReader in(message->data.data(), message->data.size());
            // The user id and game id follow the record's first 40 bytes. A reply too short for
            // both leaves the reader not Ok, and zero ids are returned.
            in.Skip(40);
            Registered registered;
            registered.userId = in.U32();
            registered.gameId = in.U32();
            return in.Ok() ? registered : Registered{};
        }
    }
}

std::string CSimulatedServer::PassToken(const std::string& account, const std::string& password) const
{
    return PassTokenAt(LogonPort(), account, password);
}

std::string CSimulatedServer::PassTokenAt(std::uint16_t logonPort, const std::string& account,
                                          const std::string& password)
{
    CFrameClient logon;
    if (!logon.Connect(logonPort))
        return {};
    logon.Send(71, 1, AccountLogon(account, password));
    for (;;) {
        const std::optional<PeerMessage> message = logon.Receive();
        if (!message || message->main != 71 || message->sub == 101)
            return {};
        // Any other reply under main 71 is passed over while the loop waits for the log-on record.
        if (message->sub != 100)
            continue;
        CRecordReader in(message->data.data(), message->data.size());
        // Behind the 80-byte record come fields, each a 16-bit size and a 16-bit type followed by
        // that many bytes. The loop stops once fewer than 4 bytes remain for a field header.
        in.Skip(80);
        while (in.Remaining() >= 4) {
            const std::uint16_t size = in.U16();
            const std::uint16_t type = in.U16();
            const std::uint8_t* data = in.Bytes(size);
            if (type == 4 && data != nullptr)
                return std::string(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
        }
        // A record with no field of type 4 gives an empty token.
        return {};
    }
}

std::uint32_t CSimulatedServer::Address()
{
    return htonl(INADDR_LOOPBACK);
}

SimServer::ServerOptions CSimulatedServer::DemoOptions()
{
    SimServer::ServerOptions options;
    // Port 0 for each of the three servers lets the platform pick free ports.
    options.logonPort = 0;
    options.accountsFile = DemoAccountsFile();
    options.gameListFile = DemoGameListFile();
    options.lobbyPort = 0;
    options.itemsFile = DemoItemsFile();
    options.roomPort = 0;
    return options;
}

CSimulatedServer::CSimulatedServer(const std::string& faults) : CSimulatedServer(DemoOptions(), faults) {}

CSimulatedServer::CSimulatedServer(const SimServer::ServerOptions& options, const std::string& faults)
    : m_platform(std::make_unique<SimServer::CSimulatedPlatform>())
{
    std::string error;
    if (!m_platform->Open(options, error))
        throw std::runtime_error("simulated server: " + error);
    // The faults are set before the core starts, so they already apply to the first connection.
    if (!faults.empty())
        SetFaults(faults);
    m_platform->Core().Start();
}

CSimulatedServer::~CSimulatedServer()
{
    m_platform->Core().Stop();
}

void CSimulatedServer::SetFaults(const std::string& script)
{
    std::string error;
    if (!m_platform->Core().SetFaults(script, error))
        throw std::runtime_error("simulated server: " + error);
}

std::string CSimulatedServer::Log() const
{
    std::string text;
    // Every line, the last one too, ends with a newline. No lines give an empty string.
    for (const std::string& line : m_platform->Core().LogLines())
        text += line + "\n";
    return text;
}

}  // namespace TestSupport
