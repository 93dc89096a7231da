// The lobby ("property") server connection of the main frame: the server addresses, the
// choice of address and port, the guard of each attempt, the fall-over to the next address,
// the log-on to the lobby server once connected, the keep-alive, and the routing of every
// reply by main command to the lobby service, the log-on window and the registered sinks.
//
// States and what moves between them (timers are window timers of the frame). "Connect"
// is every road that starts an attempt: timer 430, a resolved lobby address, a request of
// the user's (EnsureLobbyConnected, SendLobbyData).
//
//   state       event                        action                                  next
//   idle        Connect                      pick address and port, guard 438        connecting
//   connecting  connected                    stop 438, log on, keep-alive 433,       connected
//                                            stop 430, BANK_STATE(3, 0)
//   connecting  refused / 438 timed out      next untried port of the address        connecting
//                                            (not with pushed addresses), else next
//                                            untried address, each guarded by 438
//   connecting  the last address failed      tell the error (once an outage),        idle
//                                            430 again in 3000 ms unless stopped
//   connected   433 after 30 s of silence    send main 10 sub 1                      connected
//   connected   closed                       stop 430/431/433; reconnecting:         idle
//                                            BANK_STATE(2, 3), 430 in 3000 ms;
//                                            stopped: BANK_STATE(2, 0)
//   any         StopReconnect (27/101, 0)    no 430 until the next log-on; a         same
//                                            request still connects
//   any         TakeOffLine (27/110, 27/104) stop every timer, close the socket      signed off,
//                                            (its sinks are told), BANK_STATE(4, why)  off line
//   any         Reset (log-out)              close the socket, stop every timer      signed off
//   signed off  Connect                      nothing; a request is refused           signed off
//                                            ("你还没有登录…", off line: the reason)
//   any         ConnectForLogon (a log-on)   close what is open, then as Connect     connecting
//
// "BANK_STATE" tells the scripts: (1, index) for an attempt, (3, 0) connected, (2, 3)
// closed and reconnecting, (2, 0) closed without reconnecting by itself, (4, why) off line
// for the rest of the sign-in (why: LobbyOffLine). Off line lasts until the next log-on,
// a log-off included: nobody logs on to the lobby server for a sign-in it ended. From a
// log-off until the next log-on nothing connects either: no lobby log-on goes out for
// nobody (before the first log-on nothing asks). The user
// is told why the server cannot be reached once an outage (from the first failure until a
// round connects or the user logs off): the rounds that follow every 3000 ms are logged
// only. Silence is measured on the monotonic clock. GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/zeltor/ClientSocket.h"
#include "lobby/LobbyConnection.h"
#include "lobby/MainFrameLink.h"
#include "platform/win32/Clock.h"
#include "platform/win32/WinTypes.h"

class CHostResolver;
class ILobbyServiceLink;
class ILogonWindowLink;

// What the connection tells its owner (the main frame): state for the scripts and texts
// for the user.
class ILobbyConnectionHost {
public:
    virtual ~ILobbyConnectionHost() = default;
    // "BANK_STATE" with the two values.
    virtual void OnLobbyState(int state, int value) = 0;
    // A text about the connection shown to the user that closes itself after 10 seconds
    // ("SHOW_ERROR_STR" with the cause "lobby-down").
    virtual void ShowErrorText(const char* text) = 0;
    // A text shown to the user in a message box titled "提示信息", without waiting for it.
    virtual void ShowMessageText(const char* text) = 0;
};

class CLobbyServerConnection final : public ILobbyConnection, public IClientSocketSink {
public:
    static constexpr UINT_PTR kReconnectTimer = 430;
    static constexpr UINT_PTR kLogonRetryTimer = 431;
    static constexpr UINT_PTR kKeepAliveTimer = 433;
    static constexpr UINT_PTR kConnectGuardTimer = 438;
    static constexpr UINT kReconnectMs = 3000;
    static constexpr UINT kLogonRetryMs = 30000;
    static constexpr UINT kKeepAliveMs = 30000;
    static constexpr UINT kConnectGuardMs = 3000;
    static constexpr std::uint64_t kSilenceMs = 30000;
    static constexpr std::size_t kMaxHostNames = 120;
    static constexpr std::size_t kAddressTextSize = 530;

    struct Parts {
        HWND timerWindow = nullptr;  // the frame: its WM_TIMER of the ids above comes to OnTimer
        IClientSocket* socket = nullptr;  // null: the lobby runs without a connection
        ILobbyServiceLink* service = nullptr;
        ILogonWindowLink* logon = nullptr;
        CHostResolver* resolver = nullptr;
        ILobbyConnectionHost* host = nullptr;
        win32::IClock* clock = nullptr;      // null: the system clock
        std::function<unsigned()> random;    // empty: rand()
        std::uint16_t portBase = 9920;
        int portCount = 3;                   // ports base .. base + count - 1
        // SuccessLogonServerType: prefer the second configured host name.
        std::function<int()> preferSecondHost;
    };

    explicit CLobbyServerConnection(Parts parts);
    ~CLobbyServerConnection();
    CLobbyServerConnection(const CLobbyServerConnection&) = delete;
    CLobbyServerConnection& operator=(const CLobbyServerConnection&) = delete;

    // Reconnecting after a close (timer 430) only while allowed: from the frame's creation to
    // the start of its closing.
    void SetReconnectAllowed(bool allowed) { m_reconnect = allowed; }
    // The server refuses the account for good: no reconnecting (timer 430) until the next
    // log-on names the lobby servers again (SetPropertyServerAddress) or the user logs off.
    void StopReconnect();
    // The server ended the connection for this sign-in: every timer stops, the socket
    // closes (OnSocketClose tells the service and the sinks) and nothing connects again
    // until the next log-on (ConnectForLogon); a request meanwhile is refused with the
    // reason on screen.
    void TakeOffLine(LobbyOffLine why);
    bool IsOffLine() const { return m_offLine.has_value(); }

    // Starts an attempt unless one runs, the connection is up, no address is known, the
    // connection is off line, or nobody is signed in since a log-off.
    void ConnectPropertyServer();
    // New host names (comma-separated; null forgets them). Dotted addresses are known at
    // once; other names are handed to the resolver. Does not connect.
    void SetPropertyServerAddress(const char* hostList);
    // A configured lobby host name resolved: the address joins the table (the surplus over
    // 120 is dropped). Does not connect.
    void AddResolvedAddress(std::uint32_t address);
    // Log-out: closes the socket without notification and stops every timer (430, 431, 433
    // and 438): nothing is tried, and nothing connects, until the next log-on. Off line
    // stays off line.
    void Reset();
    // A log-on completed: the lobby server is connected for this user, off line or not. A
    // connection (or attempt) still open from before is closed first, so that the lobby
    // log-on always goes out for the user who just logged on.
    void ConnectForLogon();
    // Closing: no more reconnects, every timer stopped, the socket closed, sinks dropped.
    void Shutdown();
    // The lobby service asks to log on again in 30 s (start; not while off line) or no
    // longer (stop).
    void SetLogonRetry(bool start);

    // The frame's WM_TIMER for one of the ids above; false for any other id.
    bool OnTimer(UINT_PTR id);

    // ILobbyConnection. Off line, or with nobody signed in since a log-off, a request
    // connects nothing: the user is told why (ShowErrorText) and the answer is false.
    bool EnsureLobbyConnected() override;
    void AddSocketSink(IClientSocketSink* sink, std::uint16_t mainCommand) override;
    void RemoveSocketSink(IClientSocketSink* sink) override;
    bool SendLobbyData(std::uint16_t main, std::uint16_t sub, const void* data = nullptr,
                       std::uint16_t size = 0) override;

    // IClientSocketSink. The frame owns this object: Release does nothing.
    bool IsValid() override { return true; }
    bool Release() override { return false; }
    void* QueryInterface(const GUID* iid, std::uint32_t version) override;
    bool OnSocketConnect(int error, const char* errorText, IClientSocket* socket) override;
    bool OnSocketRead(CMD_Command command, void* data, std::uint16_t size, IClientSocket* socket) override;
    bool OnSocketClose(IClientSocket* socket, bool closedByServer) override;

    // What the frame and the tests look at.
    const CServerAddressTable& AddressTable() const { return m_addresses; }
    const std::vector<std::string>& HostNames() const { return m_hostNames; }
    const std::string& AddressText() const { return m_addressText; }
    std::uint32_t CurrentAddress() const { return m_currentAddress; }
    std::uint32_t PortMask() const { return m_portMask; }
    std::uint16_t PortBase() const { return m_portBase; }
    bool IsConnected() const;

private:
    struct SinkEntry {
        IClientSocketSink* sink;
        std::uint16_t mainCommand;
    };

    unsigned Random();
    std::uint64_t Now() const;
    void StartTimer(UINT_PTR id, UINT ms);
    void StopTimer(UINT_PTR id);
    void StopAllTimers();
    std::uint32_t PushedCount() const;
    std::uint32_t PushedAddress(std::uint32_t index) const;
    // The address count of the round: the pushed table's when it has entries, else ours.
    std::uint32_t RoundCount() const;
    bool ConnectTo(std::uint32_t address, int portIndex);
    // Tells the user of a failure unless this outage was told already.
    enum class Notice { Line, Box };
    void TellOutage(const char* text, Notice how);
    // Off line or signed off: tells the user why a request cannot be sent, and answers true.
    bool RefuseRequest();
    void ConnectTimedOut();
    // Copies of the sink list, so a sink may remove itself while it is told.
    std::vector<SinkEntry> Sinks() const { return m_sinks; }
    bool IsRegistered(IClientSocketSink* sink) const;

    Parts m_parts;
    CServerAddressTable m_addresses;
    std::vector<std::string> m_hostNames;
    std::string m_addressText;
    std::vector<std::uint8_t> m_tried = std::vector<std::uint8_t>(CServerAddressTable::kCapacity, 0);
    std::uint16_t m_portBase;
    std::uint32_t m_portMask = 0;
    std::uint32_t m_currentAddress = 0;
    std::uint64_t m_lastReceive = 0;
    std::vector<SinkEntry> m_sinks;
    bool m_reconnect = false;
    bool m_reconnectStopped = false;
    bool m_outageTold = false;
    // Nothing connects, from a log-off or the server's end of the sign-in to the next
    // log-on; when the server ended it, why (for BANK_STATE 4 and the refusals' text).
    bool m_signedOff = false;
    std::optional<LobbyOffLine> m_offLine;
};
