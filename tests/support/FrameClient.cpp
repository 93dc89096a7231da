/*
 * Connects a blocking TCP socket to the loopback address, writes whole frames built by
 * Zeltor::AppendFrame, and collects replies in m_buffer, from which Receive cuts one frame at a
 * time. Fill is the only reader: it waits with poll, appends what one recv returns and sets
 * m_closed on end of stream or a read error. Receive and WaitClosed loop on Fill against a
 * steady-clock deadline. Bytes after a cut frame stay buffered for the next Receive; Connect
 * clears the buffer and the closed flag.
 */
#include "tests/support/FrameClient.h"

#include <cerrno>
#include <chrono>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/zeltor/FrameCodec.h"

namespace TestSupport {

CFrameClient::~CFrameClient()
{
    Close();
}

// Setting m_fd to -1 lets the destructor and repeated calls run without closing twice; the buffer
// and closed flag are left as they are.
void CFrameClient::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

bool CFrameClient::Connect(std::uint16_t port)
{
    Close();
    m_buffer.clear();
    m_closed = false;
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0)
        return false;
    const int one = 1;
    // Without a delay, small frames go out at once; the result is not checked.
    setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(port);
    remote.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(m_fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
        // Leaves m_fd at -1, so later Send and Fill calls fail at once.
        Close();
        return false;
    }
    return true;
}

bool CFrameClient::Send(std::uint16_t main, std::uint16_t sub, const std::vector<std::uint8_t>& data)
{
    std::vector<std::uint8_t> frame;
    // Nothing is sent when AppendFrame refuses the frame.
    if (m_fd < 0 || !Zeltor::AppendFrame(frame, main, sub, data.data(), data.size()))
        return false;
    std::size_t sent = 0;
    // send may take only part of the frame, so the loop continues from `sent`; EINTR retries, and
    // MSG_NOSIGNAL turns a write to a closed peer into an error instead of SIGPIPE.
    while (sent < frame.size()) {
        const ssize_t put = ::send(m_fd, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        sent += static_cast<std::size_t>(put);
    }
    return true;
}

bool CFrameClient::Fill(int timeoutMs)
{
    if (m_fd < 0 || m_closed)
        return false;
    pollfd fd{m_fd, POLLIN, 0};
    // A timeout or poll error returns false without marking the connection closed; only recv at
    // zero or below does that.
    if (::poll(&fd, 1, timeoutMs) <= 0)
        return false;
    std::uint8_t chunk[16384];
    // One recv of at most 16384 bytes, so a larger frame takes several Fill calls.
    const ssize_t got = ::recv(m_fd, chunk, sizeof chunk, 0);
    if (got <= 0) {
        m_closed = true;
        return false;
    }
    m_buffer.insert(m_buffer.end(), chunk, chunk + got);
    return true;
}

std::optional<PeerMessage> CFrameClient::Receive(int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
        // The header is decoded again on each pass; a bad header returns nothing and leaves the
        // buffer unchanged, so later calls stop at the same header.
        if (m_buffer.size() >= Zeltor::kFrameHeaderSize) {
            Zeltor::FrameHeader header;
            if (Zeltor::DecodeFrameHeader(m_buffer.data(), header) != Zeltor::HeaderCheck::Ok)
                return std::nullopt;
            // With a header size of 10, the frame is complete at kFrameHeaderSize + 10 bytes;
            // those 10 bytes after the header become the payload and the whole frame is erased
            // from the front.
            if (m_buffer.size() >= Zeltor::kFrameHeaderSize + header.size) {
                PeerMessage message;
                message.main = header.main;
                message.sub = header.sub;
                message.data.assign(m_buffer.begin() + Zeltor::kFrameHeaderSize,
                                    m_buffer.begin() + static_cast<std::ptrdiff_t>(Zeltor::kFrameHeaderSize + header.size));
                m_buffer.erase(m_buffer.begin(),
                               m_buffer.begin() + static_cast<std::ptrdiff_t>(Zeltor::kFrameHeaderSize + header.size));
                return message;
            }
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Buffered whole frames are returned before this point, even after the peer has closed;
        // the loop ends when the time is used up or Fill gets nothing.
        if (left.count() <= 0 || !Fill(static_cast<int>(left.count())))
            return std::nullopt;
    }
}

bool CFrameClient::WaitClosed(int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Fill's result is ignored: a poll that times out only loops to recompute the time left, and
    // only m_closed or the deadline ends the wait.
    while (!m_closed) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        Fill(static_cast<int>(left.count()));
    }
    return true;
}

}  // namespace TestSupport
