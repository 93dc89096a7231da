// A server on 127.0.0.1 that speaks the client socket's framing, for tests: it accepts
// connections, records every message, answers from a script of expected requests, and can
// misbehave on purpose. The fake log-on, lobby and room servers are built on it.
//
// The peer runs its own thread with a poll loop. Every public call is thread-safe; calls
// that act on the connection are carried out on the peer's thread in call order.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace TestSupport {

struct PeerMessage {
    std::uint16_t main = 0;
    std::uint16_t sub = 0;
    std::vector<std::uint8_t> data;
    int connection = 0;  // 1 for the first accepted connection, 2 for the next ...

    bool operator==(const PeerMessage& other) const
    {
        return main == other.main && sub == other.sub && data == other.data;
    }
};

PeerMessage Message(std::uint16_t main, std::uint16_t sub, std::vector<std::uint8_t> data = {});

class CTestPeer {
public:
    struct Options {
        std::uint16_t port = 0;  // 0: any free port
        bool accept = true;      // false: connections are never accepted (connects hang)
        bool read = true;        // false: accepted connections are never read
        bool record = true;      // false: messages are handled but not kept (long runs)
    };
    // Called on the peer's thread for every request that the script does not cover.
    using Handler = std::function<void(CTestPeer& peer, const PeerMessage& request)>;

    CTestPeer();
    explicit CTestPeer(Options options);
    CTestPeer(const CTestPeer&) = delete;
    CTestPeer& operator=(const CTestPeer&) = delete;
    ~CTestPeer();

    std::uint16_t Port() const { return m_port; }
    // 127.0.0.1 in network order, as IClientSocket::Connect takes it.
    static std::uint32_t Address();

    // --- the script: requests expected in order, each answered by its replies.
    void Expect(std::uint16_t main, std::uint16_t sub, std::vector<PeerMessage> replies = {});
    void SetHandler(Handler handler);
    bool ScriptDone() const;
    // Requests that came when another was expected (as "main/sub, expected main/sub").
    std::vector<std::string> ScriptErrors() const;

    // --- acting on the newest open connection.
    void Send(std::uint16_t main, std::uint16_t sub, std::vector<std::uint8_t> data = {});
    void Send(const PeerMessage& message) { Send(message.main, message.sub, message.data); }
    void SendRaw(std::vector<std::uint8_t> bytes);
    // The whole frame, one byte per write, with a short pause between the writes.
    void SendSplit(std::uint16_t main, std::uint16_t sub, std::vector<std::uint8_t> data);
    // A header whose magic byte is wrong, followed by data.
    void SendBadHeader();
    // A header that announces more data than a frame may carry.
    void SendHugeSize();
    // The header and half of the data of a frame, then the connection is closed.
    void SendHalfFrameAndClose(std::uint16_t main, std::uint16_t sub, std::uint16_t size);
    void CloseClient();
    // Starts or stops reading the connections (a peer that stops reading makes the
    // client's output queue grow).
    void SetReading(bool read);

    // --- what happened.
    std::vector<PeerMessage> Messages() const;
    std::size_t MessageCount() const;  // also counts messages not kept
    int Accepted() const;        // connections accepted so far
    bool ClientConnected() const;  // a connection is open now
    // Waits; the time-out (milliseconds) is only a safety net against hangs.
    bool WaitForMessages(std::size_t count, int timeoutMs = 10000) const;
    bool WaitForAccepted(int count, int timeoutMs = 10000) const;
    bool WaitForClientGone(int timeoutMs = 10000) const;

private:
    struct Client;
    struct Expected {
        std::uint16_t main;
        std::uint16_t sub;
        std::vector<PeerMessage> replies;
    };

    void Run();
    void Post(std::function<void()> action);
    void AcceptOne();
    void ReadClient(Client& client);
    void HandleRequest(const PeerMessage& request);
    void WriteAll(Client& client, const std::uint8_t* bytes, std::size_t size);
    void FlushClient(Client& client);
    void DropClient(std::size_t index);
    Client* Newest();

    Options m_options;
    int m_listenFd = -1;
    int m_wakeFd = -1;
    int m_fillerFd = -1;  // keeps the accept queue full when never accepting
    std::uint16_t m_port = 0;

    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    std::vector<PeerMessage> m_messages;
    std::size_t m_messageCount = 0;
    std::deque<Expected> m_script;
    std::vector<std::string> m_scriptErrors;
    Handler m_handler;
    std::vector<std::function<void()>> m_actions;
    int m_accepted = 0;
    int m_open = 0;
    bool m_stop = false;

    // Peer thread only.
    std::vector<std::unique_ptr<Client>> m_clients;
    bool m_reading = true;

    std::thread m_thread;
};

}  // namespace TestSupport
