/*
 * Logs a user on and builds a live lobby session around that log-on. A plain framed client talks
 * to the log-on server first. Then the real client socket, the lobby service, a timer window and
 * the lobby server connection are wired together, and the code waits until the lobby log-on is
 * answered. The signed-in user's record is shared program state: LogOn fills it, dialogs read it
 * and the destructor clears it. Each setup step returns early on failure and leaves the connection
 * unset, so IsLive answers false.
 */
#include "tests/lobby/dialogs/live/LiveLobby.h"

#include "platform/zeltor/ClientSocket.h"
#include "foundation/WireRecord.h"
#include "lobby/SelfUserRecord.h"
#include "platform/win32/Window.h"
#include "tests/support/RoomHostStandIn.h"
#include "servers/Accounts.h"
#include "shell/LobbyServerConnection.h"
#include "tests/support/FrameClient.h"
#include "tests/support/QtTestApp.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

namespace dialogtest {

// What the connection tells its owner, written down.
class CLiveLobby::Host final : public ILobbyConnectionHost {
public:
    // Error texts and message texts both go, in arrival order, into the owner's vector that Told
    // exposes; state changes are ignored.
    explicit Host(std::vector<std::string>& told) : m_told(told) {}
    void OnLobbyState(int, int) override {}
    void ShowErrorText(const char* text) override { m_told.emplace_back(text); }
    void ShowMessageText(const char* text) override { m_told.emplace_back(text); }

private:
    std::vector<std::string>& m_told;
};

namespace {

// Logs on at the log-on server and fills the signed-in user's record from the reply.
bool LogOn(TestSupport::CSimulatedServer& server, const std::string& account, const std::string& password)
{
    TestSupport::CFrameClient logon;
    if (!logon.Connect(server.LogonPort()) ||
        !logon.Send(71, 1, TestSupport::CSimulatedServer::AccountLogon(account, password)))
        return false;
    // Replies other than 71/100 and 71/101 are skipped; no reply, or the refusal 71/101, ends with
    // false.
    for (;;) {
        std::optional<TestSupport::PeerMessage> reply = logon.Receive();
        if (!reply || (reply->main == 71 && reply->sub == 101))
            return false;
        if (reply->main != 71 || reply->sub != 100)
            continue;
        SelfUserRecord& user = GetSelfUserRecord();
        user.Clear();
        CRecordReader in(reply->data.data(), reply->data.size());
        user.lIngot = in.I64();
        user.lGold = in.I64();
        user.lBankGold = in.I64();
        // The reads follow the log-on success record's field order; the 16 bytes between bank gold
        // and user id are not used.
        in.Skip(16);
        user.dwUserID = in.U32();
        user.dwGameID = in.U32();
        // Nickname and face come from the simulated server's account store, not from the reply;
        // the password is kept as its digest, the form the tests compare.
        const SimServer::Account* known = server.Platform().Accounts().FindByAccount(account);
        if (!in.Ok() || known == nullptr)
            return false;
        CopyWireText(user.szNickName, known->nickname.c_str(), known->nickname.size());
        CopyWireText(user.szAccounts, account.c_str(), account.size());
        const std::string digest = SimServer::PasswordDigest(password);
        CopyWireText(user.szPassword, digest.c_str(), digest.size());
        user.wFaceID = known->faceId;
        return true;
    }
}

}  // namespace

CLiveLobby::CLiveLobby(win32::IClock& clock, const std::string& account, const std::string& password)
    : m_clock(clock), m_socket(std::make_unique<CSocketComponentHelper>()), m_rooms(std::make_unique<CRoomHostStandIn>())
{
    testsupport::EnsureQtApplication();
    if (!LogOn(m_server, account, password)) {
        ADD_FAILURE() << "the log-on server did not log " << account << " on";
        return;
    }
    if (!m_socket->CreateInstance()) {
        ADD_FAILURE() << "no client socket: " << m_socket->GetErrorText();
        return;
    }
    CLobbyService::Environment environment;
    environment.roomHost = m_rooms.get();
    environment.clock = &m_clock;
    // A fixed machine id, and a random source that is always zero, keep the service's identity and
    // the connection's choice among its three ports repeatable.
    environment.machineId = [] { return std::string("0a1b2c3d4e5f60718293a4b5c6d7e8f9"); };
    m_service = std::make_unique<CLobbyService>(environment);
    m_host = std::make_unique<Host>(m_told);
    m_timers = std::make_unique<testsupport::LobbyTimerWindow>();
    m_timers->Create();

    CLobbyServerConnection::Parts parts;
    parts.timerWindow = m_timers->GetSafeHwnd();
    parts.socket = m_socket->GetInterface();
    parts.service = m_service.get();
    parts.host = m_host.get();
    parts.clock = &m_clock;
    parts.random = [] { return 0u; };
    parts.portBase = m_server.LobbyPort();
    parts.portCount = 3;
    m_connection = std::make_unique<CLobbyServerConnection>(parts);
    // The timer window gets the connection it serves before any connect begins.
    m_timers->connection = m_connection.get();
    m_service->SetClientSocket(parts.socket);
    // The service sends on the program's lobby connection.
    SetLobbyConnection(m_connection.get(), nullptr);
    m_connection->AddResolvedAddress(inet_addr("127.0.0.1"));
    m_connection->ConnectPropertyServer();
    // With no log-on notice after five seconds, the test fails but the object stays; IsLive then
    // reports the connection's own state.
    EXPECT_TRUE(PumpUntil([this] { return m_service->GetLogonNoticeValue() != 0; }))
        << "the lobby server did not take the lobby log-on";
}

CLiveLobby::~CLiveLobby()
{
    // The global connection is shut down and unhooked before the timer window and socket it uses
    // are torn down.
    if (m_connection != nullptr) {
        m_connection->Shutdown();
        SetLobbyConnection(nullptr, nullptr);
    }
    if (m_timers != nullptr)
        m_timers->DestroyWindow();
    m_connection.reset();
    m_socket->CloseInstance();
    // Clearing the shared user record lets the next test's log-on start from an empty record.
    GetSelfUserRecord().Clear();
}

bool CLiveLobby::IsLive() const { return m_connection != nullptr && m_connection->IsConnected(); }

ILobbyConnection& CLiveLobby::Connection() { return *m_connection; }

bool CLiveLobby::PumpUntil(const std::function<bool()>& done, int ms)
{
    // Runs a nested event loop, so socket and window messages are handled while the condition is
    // polled.
    return testsupport::RunNestedLoopUntil(done, ms);
}

}  // namespace dialogtest
