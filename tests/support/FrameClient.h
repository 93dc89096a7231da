// A plain blocking client that speaks the client socket's framing, for tests of servers:
// one connection to 127.0.0.1, messages sent and received whole.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "tests/support/TestPeer.h"

namespace TestSupport {

class CFrameClient {
public:
    CFrameClient() = default;
    ~CFrameClient();
    CFrameClient(const CFrameClient&) = delete;
    CFrameClient& operator=(const CFrameClient&) = delete;

    // Connects to 127.0.0.1:port; false when refused.
    bool Connect(std::uint16_t port);
    bool Send(std::uint16_t main, std::uint16_t sub, const std::vector<std::uint8_t>& data = {});
    // The next message, or nothing when none arrives within `timeoutMs` (a safety net)
    // or the server closed the connection.
    std::optional<PeerMessage> Receive(int timeoutMs = 5000);
    // True when the server has closed the connection (everything sent before is read and
    // dropped); waits up to `timeoutMs`.
    bool WaitClosed(int timeoutMs = 5000);
    // Whether the server has closed the connection (seen by the last read).
    bool Closed() const { return m_closed; }
    void Close();

private:
    bool Fill(int timeoutMs);

    int m_fd = -1;
    std::vector<std::uint8_t> m_buffer;
    bool m_closed = false;
};

}  // namespace TestSupport
