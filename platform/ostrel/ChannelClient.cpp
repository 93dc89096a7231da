#include "platform/ostrel/ChannelClient.h"

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ostrel {

bool CChannelClient::Connect(const std::string& name, std::uint32_t window)
{
    Close();
    sockaddr_un address;
    const socklen_t length = ChannelAddress(name, address);
    if (length == 0)
        return false;
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    while (::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
        if (errno != EINTR) {
            ::close(fd);
            return false;
        }
    }
    m_fd = fd;
    m_window = window;
    return true;
}

bool CChannelClient::Send(std::uint32_t source, std::uint16_t main, std::uint16_t sub, const void* data,
                          std::size_t size)
{
    if (m_fd < 0)
        return false;
    if (!EncodePacket(m_outgoing, source, m_window, main, sub, data, size))
        return false;
    for (;;) {
        if (::send(m_fd, m_outgoing.data(), m_outgoing.size(), MSG_NOSIGNAL) >= 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

CChannelClient::ReadResult CChannelClient::Receive(int milliseconds)
{
    m_length = 0;
    if (m_fd < 0)
        return ReadResult::Closed;
    if (milliseconds != 0) {
        pollfd entry{m_fd, POLLIN, 0};
        int ready;
        while ((ready = ::poll(&entry, 1, milliseconds)) < 0 && errno == EINTR) {
        }
        if (ready == 0)
            return ReadResult::NothingYet;
    }
    ssize_t length;
    while ((length = ::recv(m_fd, m_buffer.data(), m_buffer.size(), MSG_DONTWAIT | MSG_TRUNC)) < 0 && errno == EINTR) {
    }
    if (length < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        return ReadResult::NothingYet;
    if (length < 0 || (length == 0 && IsChannelEnd(m_fd)))
        return ReadResult::Closed;
    // A packet longer than the buffer keeps its true length, which DecodePacket refuses.
    m_length = static_cast<std::size_t>(length) > kMaxPacket ? kMaxPacket + 1 : static_cast<std::size_t>(length);
    return ReadResult::Packet;
}

void CChannelClient::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_window = 0;
}

}  // namespace ostrel
