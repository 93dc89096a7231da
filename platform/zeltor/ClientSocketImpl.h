// The implementation behind IClientSocket: a non-blocking TCP socket watched on the GUI
// thread, a frame reader for what arrives and a bounded queue for what leaves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/zeltor/ClientSocket.h"
#include "platform/zeltor/EventHost.h"
#include "platform/zeltor/FrameCodec.h"
#include "platform/zeltor/NetLog.h"

namespace Zeltor {

struct ClientSocketLimits {
    unsigned connectTimeoutMs = 3000;
    std::size_t maxQueuedBytes = 4u << 20;  // unsent bytes before the connection is given up
    std::size_t maxReadPerWakeup = 256u << 10;  // then the loop gets its turn again
};

class CClientSocket final : public IClientSocket {
public:
    explicit CClientSocket(IEventHost& host = GuiEventHost(), ClientSocketLimits limits = {});
    CClientSocket(const CClientSocket&) = delete;
    CClientSocket& operator=(const CClientSocket&) = delete;
    ~CClientSocket();

    // IUnknownEx
    bool IsValid() override { return true; }
    bool Release() override;
    void* QueryInterface(const GUID* iid, std::uint32_t version) override;

    // IClientSocket
    bool SetSocketSink(IUnknownEx* sink) override;
    void SetLogFile(const char* fileName) override;
    void SetStatusText(const char* text) override;
    int GetSocketStatus() override { return m_status; }
    int GetCloseReason() override { return m_closeReason; }
    bool Connect(std::uint32_t address, std::uint16_t port, std::uint32_t reserved) override;
    bool SendData(std::uint16_t main, std::uint16_t sub, const void* data,
                  std::uint16_t size) override;
    bool SendData(std::uint16_t main, std::uint16_t sub) override;
    void CloseSocket(bool notify) override;
    std::uint32_t ResolveHostAddress(const char* hostName) override;

    // Bytes accepted by SendData that the kernel has not taken yet.
    std::size_t QueuedBytes() const { return m_output.size() - m_outputSent; }

private:
    void OnDescriptor(unsigned events);
    void FinishConnect();
    void OnConnectTimeout();
    void ReadAvailable();
    void DeliverFrames();
    bool FlushOutput();
    // Ends the connection without a notification; returns whether one was open.
    bool Shutdown(int reason, const char* why);
    // Ends the connection and tells the sink later (from the loop, never inside an
    // owner's call).
    void FailLater(int reason, bool closedByServer, const char* why);
    // A send failed. When the server ended the connection, what it sent before it ended it
    // is read and delivered first (its last words say why: a refusal, a notice), then the
    // close is told; both later, from the loop. Nothing more is sent meanwhile.
    void FailSendLater(int error);
    void ReportConnect(int error, const char* text);
    void ReportClose(bool closedByServer);
    void UpdateWatch();
    // Callbacks into the owner may close, reconnect or release this socket.
    struct CallbackScope;
    bool Alive(std::uint64_t generation) const;

    IEventHost& m_host;
    ClientSocketLimits m_limits;
    IClientSocketSink* m_sink = nullptr;
    CNetLog m_log;
    int m_fd = -1;
    unsigned m_watchEvents = 0;
    int m_status = SOCKET_STATUS_IDLE;
    int m_closeReason = SOCKET_CLOSED_BY_SERVER;
    std::uint64_t m_generation = 0;  // counts connections, so stale events are ignored
    std::uint32_t m_peerAddress = 0;
    std::uint16_t m_peerPort = 0;
    IEventHost::TimerId m_connectTimer = 0;
    IEventHost::TimerId m_closeTimer = 0;
    FrameReader m_reader;
    std::vector<std::uint8_t> m_output;
    std::size_t m_outputSent = 0;
    std::uint64_t m_messagesIn = 0, m_messagesOut = 0;
    int m_callbackDepth = 0;
    bool m_releasePending = false;
    bool m_sendFailed = false;  // this connection sends no more (FailSendLater)
};

}  // namespace Zeltor
