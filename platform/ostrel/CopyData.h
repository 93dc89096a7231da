// Copy-data messages between the lobby's windows and the programs it starts: the receive
// object a receiving window owns and the send object that writes to a program from it.
//
// On Linux a receiving window is a listening channel under a name its owner chooses
// (OstrelPacket.h gives the address and the packet). Programs connect to it and write
// packets; the receiver reads them on the GUI thread through descriptor watches and hands
// each to its sink. What reaches the sink has passed these checks, and whatever fails one
// is dropped and reported:
//   - the connecting process runs as the same user (SO_PEERCRED);
//   - it is the process named by SetPeerProcess, the program the window started; nothing
//     is taken from any other process, and connections of an earlier program are closed
//     when another is named;
//   - the packet is whole (size field, version, length) and addressed to this window. A
//     packet of no bytes is such a packet, not the end of the connection.
// Connections refused at the door (another user, another process) are strangers': they are
// counted and told apart from the program's own faults, in at most one line a second.
//
// Sending never blocks the GUI thread: a packet that the socket cannot take at once waits
// in the connection's queue and goes out when the socket is writable. A program that lets
// more than kMaxQueuedBytes pile up is not reading its messages: its connection is closed
// (reported), and sends to it fail from then on.
//
// Replies go back on the connection on which the destination window was last seen as a
// sender. GUI thread only; the receiver needs the Qt application object.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

#include "platform/win32/Component.h"
#include "platform/ostrel/ChannelFolder.h"
#include "platform/ostrel/OstrelPacket.h"

namespace ostrel {

// {EA5038A4-9D56-4157-A1F8-76DC486938FC}
inline constexpr GUID IID_IChannelMessageSink = {
    0xEA5038A4, 0x9D56, 0x4157, {0xA1, 0xF8, 0x76, 0xDC, 0x48, 0x69, 0x38, 0xFC}};
inline constexpr std::uint32_t VER_IChannelMessageSink = VER_IUnknownEx;

// The one call a receiver makes: a message with its head (main id at byte 4, sub id at
// byte 6), its data and the window that sent it. The data is valid during the call only.
class IChannelMessageSink : public IUnknownEx {
public:
    virtual bool OnChannelMessage(const IPC_Head& head, const void* data, std::uint16_t size,
                                  std::uint32_t sender) = 0;

protected:
    ~IChannelMessageSink() = default;
};

class CIPCRecvCopyData {
public:
    static constexpr std::size_t kMaxQueuedBytes = 2u << 20;
    static constexpr int kMaxConnections = 8;
    // Packets read in one pass of the loop; more wait for the next pass, so a program that
    // writes without pause cannot hold the GUI thread.
    static constexpr int kPacketsPerPass = 64;
    // Connections taken in one pass of the loop, for the same reason: a flood of them waits
    // in the listening socket's backlog for the next passes.
    static constexpr int kConnectionsPerPass = 8;

    CIPCRecvCopyData();
    ~CIPCRecvCopyData();
    CIPCRecvCopyData(const CIPCRecvCopyData&) = delete;
    CIPCRecvCopyData& operator=(const CIPCRecvCopyData&) = delete;

    // The sink, asked for IChannelMessageSink; false (and no sink) when it has none.
    bool SetDataRecvNofity(IUnknownEx* sink);
    // One received packet from `sender`'s connection: decoded, checked and handed to the
    // sink. True when the sink took it.
    bool OnCopyData(const void* packet, std::size_t size);

    // Starts listening on the channel `name` in `folder` (the channel folder the caller
    // holds, OpenChannelFolder) under a window id of this process. False (with the reason in
    // `problem`, and the system's error number in `error` where there is one, else 0) when
    // it cannot: the name is not usable or taken (EADDRINUSE), there is no folder, no free
    // id, no socket, no room for the name (ENOSPC, EDQUOT).
    bool Listen(const Folder& folder, const std::string& name, std::string* problem = nullptr, int* error = nullptr);
    // The window id programs address (0 before Listen).
    std::uint32_t GetWindowId() const { return m_window; }
    // The one process whose messages are taken; 0: none.
    void SetPeerProcess(pid_t pid);
    pid_t GetPeerProcess() const { return m_peerProcess; }
    // Where the receiver reports what it refused of the program it hears and why (one line
    // each).
    void SetReport(std::function<void(const std::string&)> report) { m_report = std::move(report); }
    // Where it reports the connections of strangers it refused: a line when the first comes,
    // then at most one a second with how many came since, and one for the rest at Close.
    void SetStrangerReport(std::function<void(const std::string&)> report) { m_strangerReport = std::move(report); }
    // The strangers' connections refused since Listen.
    std::uint64_t StrangersRefused() const { return m_strangers.refused; }

    // Writes a message to the program whose window is `destination`; false when no
    // connection serves that window, the data is too large, or its connection was closed.
    bool Send(std::uint32_t destination, std::uint16_t main, std::uint16_t sub, const void* data,
              std::uint16_t size);
    // Writes what waits in the queue of `destination`'s connection as far as the socket
    // takes it, waiting up to `milliseconds` for room.
    void Flush(std::uint32_t destination, int milliseconds);
    bool IsConnectedTo(std::uint32_t window) const;
    int ConnectionCount() const;

    // Closes every connection and the listening socket (its name goes); the window id is
    // free again.
    // Destroying the receiver closes it without a report: its owner's report may be gone by
    // then, so an owner that wants the strangers' last line calls Close first.
    void Close();

    // The receiver listening under `window` in this process, or null.
    static CIPCRecvCopyData* FromWindow(std::uint32_t window);

    struct Connection;

private:
    void OnAcceptable();
    void OnReadable(const std::shared_ptr<Connection>& connection);
    void OnWritable(const std::shared_ptr<Connection>& connection);
    bool WriteQueued(Connection& connection);
    void Drop(const std::shared_ptr<Connection>& connection, const std::string& why);
    std::shared_ptr<Connection> ConnectionOf(std::uint32_t window) const;
    void Report(const std::string& line) const;
    // Why a stranger's connection was refused; its text is made only when it is told.
    struct Refusal {
        enum class Kind { NoCredentials, OtherUser, OtherProcess } kind = Kind::NoCredentials;
        long long who = 0;  // the user or the process
        std::string Text() const;
    };
    void RefuseStranger(Refusal why);
    void ReportStrangers();

    struct Listener;
    IChannelMessageSink* m_sink = nullptr;
    std::uint32_t m_window = 0;
    pid_t m_peerProcess = 0;
    std::unique_ptr<Listener> m_listener;
    std::vector<std::shared_ptr<Connection>> m_connections;
    std::vector<std::uint8_t> m_buffer;    // the packet read
    std::vector<std::uint8_t> m_outgoing;  // the packet being written
    std::function<void(const std::string&)> m_report;
    std::function<void(const std::string&)> m_strangerReport;
    struct Strangers {
        std::uint64_t refused = 0;
        std::uint64_t untold = 0;  // refused since the last line
        Refusal last;              // the last one's reason
        std::chrono::steady_clock::time_point toldAt{};
    } m_strangers;
};

// A message from one of this process's receiving windows to a program's window.
class CIPCSendCopyData {
public:
    CIPCSendCopyData(std::uint32_t destination, std::uint32_t source) : m_destination(destination), m_source(source) {}

    bool SendData(std::uint16_t main, std::uint16_t sub) { return SendData(main, sub, nullptr, 0); }
    bool SendData(std::uint16_t main, std::uint16_t sub, const void* data, std::uint16_t size);

private:
    std::uint32_t m_destination;
    std::uint32_t m_source;
};

}  // namespace ostrel
