/*
 * Connects to a named channel socket in this user's channel folder, checks that the listener runs
 * as this user, then sends encoded packets and receives raw ones on the same descriptor. Connect
 * first closes any earlier connection and sets m_fd and m_window only after every check passes.
 * Send encodes into the reused m_outgoing buffer, using the stored window. Receive fills m_buffer
 * and m_length, which Packet and PacketSize expose until the next call.
 */
#include "platform/ostrel/ChannelClient.h"

#include "platform/ostrel/ChannelFolder.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ostrel {
namespace {

// Stores the reason when a slot was given and returns false, so a failure can be returned in one
// expression.
bool Fail(std::string* problem, const std::string& why)
{
    if (problem != nullptr)
        *problem = why;
    return false;
}

}  // namespace

bool CChannelClient::Connect(const std::string& name, std::uint32_t window, std::string* problem)
{
    Close();
    const Folder folder = OpenChannelFolder(problem);
    sockaddr_un address;
    // A length of 0 is treated as failure, with the reason left in `problem` by the folder or
    // address call.
    const socklen_t length = folder != nullptr ? ChannelAddress(*folder, name, address, problem) : 0;
    if (length == 0)
        return false;
    // A sequenced-packet socket keeps message boundaries, so each recv returns exactly one packet.
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return Fail(problem, std::string("no socket: ") + std::strerror(errno));
    // An interrupted connect is retried; any other error closes the socket so no descriptor leaks.
    while (::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
        if (errno != EINTR) {
            const int error = errno;
            ::close(fd);
            return Fail(problem, std::string("nobody listens on the channel: ") + std::strerror(error));
        }
    }
    // Nothing is said to a listener that is not this user's.
    ucred listener {};
    socklen_t size = sizeof listener;
    const bool told = ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &listener, &size) == 0;
    // errno is saved before close can change it, so the message names the getsockopt error.
    const int error = errno;
    if (!told || listener.uid != ::geteuid()) {
        ::close(fd);
        return Fail(problem, told ? "the channel's listener runs as another user (" + std::to_string(listener.uid) + ")"
                                  : "the channel's listener cannot be told: " + std::string(std::strerror(error)));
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
    // Reset first, so that any result other than Packet shows no bytes.
    m_length = 0;
    if (m_fd < 0)
        return ReadResult::Closed;
    // With 0, no poll is made and the non-blocking recv alone decides; -1 lets poll wait without
    // limit.
    if (milliseconds != 0) {
        pollfd entry{m_fd, POLLIN, 0};
        int ready;
        while ((ready = ::poll(&entry, 1, milliseconds)) < 0 && errno == EINTR) {
        }
        if (ready == 0)
            return ReadResult::NothingYet;
    }
    ssize_t length;
    // MSG_TRUNC makes recv return the full packet length even when it exceeds the buffer of
    // kMaxPacket + 1 bytes.
    while ((length = ::recv(m_fd, m_buffer.data(), m_buffer.size(), MSG_DONTWAIT | MSG_TRUNC)) < 0 && errno == EINTR) {
    }
    if (length < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        return ReadResult::NothingYet;
    // A zero-length read counts as a packet unless IsChannelEnd reports that the peer has closed.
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
    // Resetting the descriptor makes IsConnected false and lets Close be called again harmlessly,
    // as Connect and the destructor do.
    m_fd = -1;
    m_window = 0;
}

}  // namespace ostrel
