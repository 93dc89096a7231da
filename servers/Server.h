// The simulated platform server's core: listeners on 127.0.0.1, connections that speak the
// client socket's framing (platform/zeltor/FrameCodec.h), one handler table per server of
// the platform, the fault script, and delayed replies.
//
// A server of the platform (log-on, lobby, rooms) is a CServerSide: it names the requests
// it answers in its handler table, one handler per (main, sub). A request that no handler
// takes is logged and dropped. Handlers answer through CExchange, which applies the fault
// script to what they send. Everything runs on the server's one thread; the accessors that
// tests use from other threads take the lock.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "servers/Faults.h"

namespace Zeltor {
class FrameReader;
}

namespace SimServer {

struct Request {
    std::uint16_t main = 0;
    std::uint16_t sub = 0;
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
};

class CPlatformServer;

// One client connection. Servers keep their own per-connection state in it.
class CConnection {
public:
    ~CConnection();
    CConnection(const CConnection&) = delete;
    CConnection& operator=(const CConnection&) = delete;

    int Id() const { return m_id; }
    // The client's IPv4 address, network order.
    std::uint32_t PeerAddress() const { return m_peerAddress; }
    // The user this connection logged on as (0: none); set by the server that logs on.
    std::uint32_t userId = 0;

private:
    friend class CPlatformServer;
    CConnection(int id, int fd, int sideIndex, std::uint32_t peerAddress);

    int m_id;
    int m_fd;
    int m_sideIndex;
    std::uint32_t m_peerAddress;
    std::unique_ptr<Zeltor::FrameReader> m_reader;
    std::vector<std::uint8_t> m_output;
    std::size_t m_outputSent = 0;
    bool m_closing = false;  // close once the output is written
    bool m_closed = false;
};

// One request and the replies to it.
class CExchange {
public:
    const Request& request;
    CConnection& connection;

    // Sends one reply (shaped by the request's fault rule).
    void Reply(std::uint16_t main, std::uint16_t sub, const std::vector<std::uint8_t>& body);
    void Reply(std::uint16_t main, std::uint16_t sub) { Reply(main, sub, {}); }
    // Closes the connection once the replies sent so far have left.
    void Close();
    // The error code (and text, maybe empty) that the fault script forces on this
    // request, when it does.
    std::optional<std::int64_t> ForcedError() const;
    const std::string& ForcedErrorText() const;
    // Notes a request that broke its message's layout: logged and kept for tests.
    void Violation(const std::string& what);

    CPlatformServer& server;

private:
    friend class CPlatformServer;
    CExchange(CPlatformServer& server, CConnection& connection, const Request& request,
              std::optional<FaultRule> fault);
    std::optional<FaultRule> m_fault;
    bool m_firstReplyDone = false;
};

class CServerSide {
public:
    using Handler = std::function<void(CExchange&)>;

    explicit CServerSide(std::string name) : m_name(std::move(name)) {}
    virtual ~CServerSide() = default;

    const std::string& Name() const { return m_name; }
    // Registers the handler of (main, sub); registering one twice is a programming error
    // (throws std::logic_error).
    void Handle(std::uint16_t main, std::uint16_t sub, Handler handler);
    // Registers the handler of every sub command of `main` that has none of its own.
    void HandleMain(std::uint16_t main, Handler handler);
    // Runs the handler of the request; false when there is none.
    bool Dispatch(CExchange& exchange) const;

    // A connection ended (either side).
    virtual void OnDisconnect(CConnection&) {}
    // Tells the client its version is out of date, in this server's own way (the fault
    // script's "outdated"), and closes the connection. By default 3/100 {1, 0}.
    virtual void TellOutdated(CExchange& exchange) const;
    // Logs the user of the connection off, in this server's own way (the fault script's
    // "logoff", after the request's own answer; `text` may be empty). By default the
    // connection closes.
    virtual void LogOff(CExchange& exchange, const std::string& text) const;

private:
    std::string m_name;
    std::map<std::uint32_t, Handler> m_handlers;
    std::map<std::uint16_t, Handler> m_mainHandlers;
};

class CPlatformServer {
public:
    struct Listener {
        CServerSide* side = nullptr;
        std::uint16_t port = 0;  // 0: any free port
        // Ports listened on: port, port + 1, ... (the log-on and lobby servers take three
        // consecutive ports). With port 0 a free run of that many ports is found.
        int portCount = 1;
    };

    CPlatformServer();
    ~CPlatformServer();
    CPlatformServer(const CPlatformServer&) = delete;
    CPlatformServer& operator=(const CPlatformServer&) = delete;

    // Opens the listeners (on `bindAddress`, network order); false with `error` when one
    // cannot listen. Call before Start or Run.
    bool Listen(const std::vector<Listener>& listeners, std::uint32_t bindAddress, std::string& error);
    // The first port of the listener of `side`, 0 when it has none.
    std::uint16_t PortOf(const CServerSide* side) const;

    // Runs the loop on the calling thread until Stop.
    void Run();
    // Runs the loop on a thread of its own.
    void Start();
    // Ends the loop (any thread) and joins the server's thread when it has one.
    void Stop();

    // Replaces the fault script (any thread); false with `error` when it does not parse.
    bool SetFaults(const std::string& script, std::string& error);
    // Log lines (also written to the log file when one is set), and the layout violations.
    // The log file is appended to and is the operator's alone: mode 0600 (one that was open
    // to others is made so), never reached through a link; false with `error` when it cannot
    // be had so. A request's bytes show in its line, but never a digest or a pass token:
    // every run of 32 or more hexadecimal digits shows as "**" for each of its bytes.
    bool SetLogFile(const std::string& path, std::string& error);
    void Log(const std::string& line);
    std::vector<std::string> Violations() const;
    std::vector<std::string> LogLines() const;
    // Requests received so far, "main/sub size" and the data, for tests.
    struct Received {
        std::string side;
        std::uint16_t main = 0, sub = 0;
        std::vector<std::uint8_t> data;
    };
    std::vector<Received> Requests() const;
    void SetRecordRequests(bool record) { m_recordRequests = record; }

    // Server thread only: sends a message to a connection that is still open (servers that
    // push news to their clients), and runs `action` after `delayMs`.
    void SendTo(int connectionId, std::uint16_t main, std::uint16_t sub, const std::vector<std::uint8_t>& body);
    // Server thread only: closes a connection once what was sent to it has left.
    void CloseWhenSent(int connectionId);
    void Later(int delayMs, std::function<void()> action);

private:
    friend class CExchange;
    struct Timer {
        std::chrono::steady_clock::time_point due;
        std::uint64_t order;
        std::function<void()> action;
    };
    struct Port {
        int fd = -1;
        int sideIndex = 0;
        std::uint16_t port = 0;
    };

    void Loop();
    void Accept(const Port& port);
    void ReadFrom(CConnection& connection);
    void HandleFrame(CConnection& connection, std::uint16_t main, std::uint16_t sub,
                     const std::uint8_t* data, std::size_t size);
    void Flush(CConnection& connection);
    void Drop(CConnection& connection, const char* why);
    CConnection* Find(int connectionId);
    void RunDueTimers();
    int NextTimeoutMs() const;
    void Wake();

    std::vector<CServerSide*> m_sides;
    std::vector<Port> m_ports;
    std::vector<std::unique_ptr<CConnection>> m_connections;
    std::vector<Timer> m_timers;
    std::uint64_t m_timerOrder = 0;
    int m_nextConnectionId = 1;
    int m_wakeFd = -1;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    bool m_recordRequests = true;

    mutable std::mutex m_lock;  // guards what other threads read or change below
    CFaultScript m_faults;
    std::vector<std::string> m_violations;
    std::vector<std::string> m_log;
    std::vector<Received> m_requests;
    std::FILE* m_logFile = nullptr;
};

}  // namespace SimServer
