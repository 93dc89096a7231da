/*
 * Implements the client socket component over a non-blocking IPv4 TCP descriptor driven by an
 * IEventHost. Connect opens the descriptor and waits for writability or a time-out, and
 * FinishConnect then switches it to reading. ReadAvailable fills the FrameReader, and
 * DeliverFrames hands each complete message to the sink. SendData writes directly when it can and
 * queues the rest for FlushOutput. Each sink notification runs with m_callbackDepth raised, so a
 * Release during one is deferred to the outermost callback. A generation counter, bumped by each
 * Connect, lets deferred timers notice that their connection was closed, replaced or released.
 */
#include "platform/zeltor/ClientSocketImpl.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include "platform/win32/CodePage.h"

namespace Zeltor {

namespace {

// Returned by ResolveHostAddress when no IPv4 address is found; Connect refuses it just as it
// refuses zero.
constexpr std::uint32_t kNoAddress = 0xFFFFFFFFu;

// Formats a network-order address for log lines; the zero-filled buffer leaves the text empty if
// inet_ntop fails.
std::string Dotted(std::uint32_t networkOrder)
{
    char text[INET_ADDRSTRLEN] = {};
    in_addr addr{};
    addr.s_addr = networkOrder;
    inet_ntop(AF_INET, &addr, text, sizeof text);
    return text;
}

// What the owner may show the user when an attempt fails (GBK).
const char* ConnectErrorText(int error)
{
    // OnConnectTimeout's SOCKET_ERROR_TIMEOUT and the kernel's ETIMEDOUT share one message; any
    // error not listed gets the generic text.
    switch (error) {
    case SOCKET_ERROR_TIMEOUT:
    case ETIMEDOUT: return "连接超时";
    case ECONNREFUSED: return "服务器拒绝了连接";
    case ENETUNREACH:
    case EHOSTUNREACH: return "无法到达服务器";
    default: return "连接服务器失败";
    }
}

// Errors that end an attempt because of the other side (reported through
// OnSocketConnect); any other failure of connect() means this machine cannot even try.
bool IsPeerConnectError(int error)
{
    return error == ECONNREFUSED || error == ETIMEDOUT || error == EHOSTUNREACH ||
           error == ECONNRESET;
}

// Errors on an established connection that count as the server ending it; this picks SERVER over
// FAULT in ReadAvailable and decides whether FailSendLater reads the server's last data first.
bool IsPeerIoError(int error)
{
    return error == ECONNRESET || error == EPIPE || error == ETIMEDOUT || error == EHOSTUNREACH;
}

// Used only in log lines; SOCKET_CLOSED_BY_FAULT and any unknown reason print as "by client".
const char* ReasonText(int reason)
{
    switch (reason) {
    case SOCKET_CLOSED_BY_SERVER: return "by server";
    case SOCKET_CLOSED_BY_OWNER: return "by owner";
    default: return "by client";
    }
}

}  // namespace

CClientSocket::CClientSocket(IEventHost& host, ClientSocketLimits limits)
    : m_host(host), m_limits(limits)
{
}

CClientSocket::~CClientSocket()
{
    // The close timer is stopped first so a deferred close report cannot fire on the deleted
    // object; Shutdown stops the connect timer and tells the sink nothing.
    m_host.StopTimer(m_closeTimer);
    m_closeTimer = 0;
    Shutdown(SOCKET_CLOSED_BY_OWNER, "component released");
}

bool CClientSocket::Release()
{
    // Deleting now would free members that a callback frame further up the stack still uses; that
    // frame deletes the object after its depth drops to zero. Clearing m_sink keeps later
    // notifications from reaching the owner.
    if (m_callbackDepth > 0) {
        // Inside one of our own notifications: finish it first, then go.
        m_releasePending = true;
        m_sink = nullptr;
        m_host.StopTimer(m_closeTimer);
        m_closeTimer = 0;
        Shutdown(SOCKET_CLOSED_BY_OWNER, "component released");
        return true;
    }
    delete this;
    return true;
}

void* CClientSocket::QueryInterface(const GUID* iid, std::uint32_t version)
{
    // The version is checked before the GUID; both accepted ids answer with the same IClientSocket
    // pointer.
    if (iid == nullptr || !IsInterfaceVersionCompatible(version, VER_IClientSocket)) return nullptr;
    if (IsEqualGUID(iid, &IID_IClientSocket) || IsEqualGUID(iid, &IID_IUnknownEx)) {
        return static_cast<IClientSocket*>(this);
    }
    return nullptr;
}

bool CClientSocket::SetSocketSink(IUnknownEx* sink)
{
    if (sink == nullptr) return false;
    // On a failed query the previous sink stays in place.
    void* answer = sink->QueryInterface(&IID_IClientSocketSink, VER_IClientSocketSink);
    if (answer == nullptr) return false;
    m_sink = static_cast<IClientSocketSink*>(answer);
    return true;
}

void CClientSocket::SetLogFile(const char* fileName)
{
    if (m_log.Open(fileName)) {
        m_log.Write("log opened");
        m_log.Flush();
    }
}

void CClientSocket::SetStatusText(const char* text)
{
    if (text == nullptr) return;
    // Status text arrives in GBK and is logged as UTF-8.
    m_log.Write("status: %s", win32::GbkToUtf8(text).c_str());
}

bool CClientSocket::Connect(std::uint32_t address, std::uint16_t port, std::uint32_t)
{
    // After a pending release, no new connection is started.
    if (m_releasePending) return false;
    if (m_sink == nullptr) {
        m_log.Write("connect refused: no sink");
        return false;
    }
    if (address == 0 || address == kNoAddress || port == 0) {
        m_log.Write("connect refused: no address");
        return false;
    }
    // Any earlier connection or pending close report is dropped silently; its owner gets no
    // OnSocketClose for it.
    m_host.StopTimer(m_closeTimer);
    m_closeTimer = 0;
    Shutdown(SOCKET_CLOSED_BY_OWNER, "new connection asked for");

    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        m_log.Write("connect refused: socket() failed, errno %d", errno);
        return false;
    }
    const int one = 1;
    // The result is ignored; disabling Nagle lets small frames leave at once.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);

    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_addr.s_addr = address;
    peer.sin_port = htons(port);
    int error = 0;
    // A non-blocking connect normally answers EINPROGRESS, and EINTR is treated the same way. Peer
    // errors reported at once are kept for a later report. Any other error fails Connect with no
    // callback.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
        error = errno;
        if (error != EINPROGRESS && error != EINTR && !IsPeerConnectError(error)) {
            m_log.Write("connect to %s:%u refused at once, errno %d", Dotted(address).c_str(),
                        port, error);
            ::close(fd);
            return false;
        }
        if (error == EINPROGRESS || error == EINTR) error = 0;
    }

    m_fd = fd;
    m_status = SOCKET_STATUS_CONNECTING;
    // Reason reported if the attempt ends without a more specific one.
    m_closeReason = SOCKET_CLOSED_BY_SERVER;
    m_peerAddress = address;
    m_peerPort = port;
    m_messagesIn = m_messagesOut = 0;
    // Deferred callbacks capture this value and compare it through Alive.
    const std::uint64_t generation = ++m_generation;
    m_log.Write("connecting to %s:%u", Dotted(address).c_str(), port);

    if (error != 0) {
        // Failed before it started: still reported from the loop, never inside Connect.
        m_connectTimer = m_host.StartTimer(0, [this, generation, error] {
            m_connectTimer = 0;
            if (!Alive(generation)) return;
            ++m_callbackDepth;
            Shutdown(SOCKET_CLOSED_BY_SERVER, "connect failed");
            ReportConnect(error, ConnectErrorText(error));
            --m_callbackDepth;
            if (m_callbackDepth == 0 && m_releasePending) delete this;
        });
        return true;
    }
    // Only writability is watched at first: a non-blocking connect completes when the descriptor
    // becomes writable.
    m_watchEvents = IEventHost::kWritable;
    try {
        m_host.Watch(fd, m_watchEvents, [this](unsigned events) { OnDescriptor(events); });
    } catch (const std::exception& error) {
        // No event loop to watch with (no application object yet): nothing can be reported.
        m_log.Write("connect refused: %s", error.what());
        ::close(m_fd);
        m_fd = -1;
        m_status = SOCKET_STATUS_IDLE;
        return false;
    }
    // The default limit is 3000 ms; FinishConnect and Shutdown stop this timer.
    m_connectTimer = m_host.StartTimer(m_limits.connectTimeoutMs, [this] { OnConnectTimeout(); });
    return true;
}

bool CClientSocket::Alive(std::uint64_t generation) const
{
    // All three must hold: not released, still the same connection, and the descriptor is open.
    return !m_releasePending && m_generation == generation && m_fd >= 0;
}

void CClientSocket::OnDescriptor(unsigned events)
{
    // The depth stays raised for the whole dispatch, so a Release from any sink call made below
    // waits until here.
    ++m_callbackDepth;
    if (m_status == SOCKET_STATUS_CONNECTING) {
        FinishConnect();
    } else if (m_status == SOCKET_STATUS_CONNECTED) {
        // FlushOutput can close the connection through FailLater, so reading is skipped once Alive
        // fails.
        const std::uint64_t generation = m_generation;
        if ((events & IEventHost::kWritable) != 0) FlushOutput();
        if ((events & IEventHost::kReadable) != 0 && Alive(generation)) ReadAvailable();
    }
    --m_callbackDepth;
    if (m_callbackDepth == 0 && m_releasePending) delete this;
}

void CClientSocket::FinishConnect()
{
    int error = 0;
    socklen_t length = sizeof error;
    // SO_ERROR carries the deferred result of the connect; if getsockopt itself fails, its errno
    // stands in.
    if (getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
    m_host.StopTimer(m_connectTimer);
    m_connectTimer = 0;
    if (error != 0) {
        // Shutdown runs before the report so the sink may call Connect again from inside
        // OnSocketConnect.
        Shutdown(SOCKET_CLOSED_BY_SERVER, "connect failed");
        m_log.Write("connect failed, errno %d", error);
        m_log.Flush();
        ReportConnect(error, ConnectErrorText(error));
        return;
    }
    m_status = SOCKET_STATUS_CONNECTED;
    m_log.Write("connected to %s:%u", Dotted(m_peerAddress).c_str(), m_peerPort);
    m_log.Flush();
    // Switches the watch from kWritable (2) to kReadable (1); nothing can be queued yet, since
    // SendData needs the CONNECTED status.
    UpdateWatch();
    ReportConnect(0, "");
}

void CClientSocket::OnConnectTimeout()
{
    m_connectTimer = 0;
    // Guards against a timer that outlived its attempt.
    if (m_status != SOCKET_STATUS_CONNECTING) return;
    ++m_callbackDepth;
    // A time-out counts as FAULT, while ETIMEDOUT from FinishConnect leaves the reason at SERVER.
    Shutdown(SOCKET_CLOSED_BY_FAULT, "connect timed out");
    ReportConnect(SOCKET_ERROR_TIMEOUT, ConnectErrorText(SOCKET_ERROR_TIMEOUT));
    --m_callbackDepth;
    if (m_callbackDepth == 0 && m_releasePending) delete this;
}

void CClientSocket::ReadAvailable()
{
    std::size_t total = 0;
    bool endOfStream = false;
    int error = 0;
    // Bounds the work of one wakeup. With the default 262144 bytes and full 65536-byte reads, four
    // recv calls reach the limit. The level-triggered watch calls again for whatever is left.
    while (total < m_limits.maxReadPerWakeup) {
        auto space = m_reader.WriteSpace(65536);
        const ssize_t n = ::recv(m_fd, space.data(), space.size(), 0);
        if (n > 0) {
            m_reader.Commit(static_cast<std::size_t>(n));
            total += static_cast<std::size_t>(n);
            // A short read means the socket is empty for now, which saves one recv that would only
            // return EAGAIN.
            if (static_cast<std::size_t>(n) < space.size()) break;  // drained for now
            continue;
        }
        // A zero return is the peer's orderly close.
        if (n == 0) {
            endOfStream = true;
            break;
        }
        if (errno == EINTR) continue;
        // EAGAIN or EWOULDBLOCK ends the loop without an error.
        if (errno != EAGAIN && errno != EWOULDBLOCK) error = errno;
        break;
    }

    const std::uint64_t generation = m_generation;
    // Frames already read are delivered before the close is handled, so the server's last messages
    // reach the sink. The sink may close, reconnect or release the socket meanwhile.
    DeliverFrames();
    if (!Alive(generation)) return;

    if (endOfStream || error != 0) {
        // End of stream always counts as closed by the server; a receive error counts only when
        // IsPeerIoError says so.
        const bool byServer = endOfStream || IsPeerIoError(error);
        if (m_reader.PendingBytes() > 0) {
            m_log.Write("%zu bytes of an unfinished message dropped", m_reader.PendingBytes());
        }
        if (error != 0) m_log.Write("receive failed, errno %d", error);
        Shutdown(byServer ? SOCKET_CLOSED_BY_SERVER : SOCKET_CLOSED_BY_FAULT,
                 endOfStream ? "peer closed the connection" : "receive failed");
        ReportClose(byServer);
    }
}

void CClientSocket::DeliverFrames()
{
    const std::uint64_t generation = m_generation;
    // The owner gets a copy of each message that only this call owns: a modal loop inside
    // OnSocketRead reads this socket again, which reuses or reallocates the reader's buffer.
    std::vector<std::uint8_t> message;
    for (;;) {
        FrameReader::Frame frame;
        const FrameReader::Result result = m_reader.NextFrame(frame);
        // A partial frame stays in the reader until more bytes arrive.
        if (result == FrameReader::Result::NeedMore) return;
        if (result == FrameReader::Result::Broken) {
            m_log.Write("bad frame from server: %s", HeaderCheckText(m_reader.BrokenReason()));
            Shutdown(SOCKET_CLOSED_BY_FAULT, "bad frame");
            ReportClose(false);
            return;
        }
        ++m_messagesIn;
        m_log.Write("recv main %u sub %u size %u", frame.header.main, frame.header.sub,
                    frame.header.size);
        // Without a sink, frames are still counted and logged, then dropped.
        if (m_sink == nullptr) continue;
        CMD_Command command{frame.header.main, frame.header.sub};
        // At least one byte, so that even an empty message has a valid data pointer.
        message.assign(frame.data, frame.data + frame.header.size);
        // The extra zero is not counted in the size passed on: an empty message yields a one-byte
        // vector {0} and size 0.
        message.push_back(0);
        m_sink->OnSocketRead(command, message.data(),
                             static_cast<std::uint16_t>(frame.header.size), this);
        // The owner may have closed, reconnected or released the socket inside OnSocketRead;
        // delivery stops in each of these cases.
        if (!Alive(generation)) return;
    }
}

bool CClientSocket::SendData(std::uint16_t main, std::uint16_t sub, const void* data,
                             std::uint16_t size)
{
    // Once m_sendFailed is set, sending stays refused until Shutdown clears the flag.
    if (m_status != SOCKET_STATUS_CONNECTED || m_releasePending || m_sendFailed) return false;
    if (size > 0 && data == nullptr) return false;

    std::uint8_t header[kFrameHeaderSize];
    EncodeFrameHeader({main, sub, size}, header);
    const std::size_t total = kFrameHeaderSize + size;
    std::size_t written = 0;

    // Writes directly only when nothing is queued, so byte order is kept; otherwise the whole
    // frame goes behind the queue.
    if (QueuedBytes() == 0) {
        iovec parts[2] = {{header, kFrameHeaderSize}, {const_cast<void*>(data), size}};
        msghdr message{};
        message.msg_iov = parts;
        // With no payload, only the header part is sent.
        message.msg_iovlen = size > 0 ? 2 : 1;
        ssize_t n;
        do {
            n = ::sendmsg(m_fd, &message, MSG_NOSIGNAL);
        } while (n < 0 && errno == EINTR);
        if (n < 0) {
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                FailSendLater(errno);
                return false;
            }
            // Nothing was taken, so the whole frame is queued below.
            n = 0;
        }
        written = static_cast<std::size_t>(n);
    } else if (QueuedBytes() + total > m_limits.maxQueuedBytes) {
        m_log.Write("output queue full (%zu bytes unsent), main %u sub %u size %u dropped",
                    QueuedBytes(), main, sub, size);
        FailLater(SOCKET_CLOSED_BY_FAULT, false, "output queue full");
        return false;
    }

    ++m_messagesOut;
    m_log.Write("send main %u sub %u size %u", main, sub, size);
    // A message counts as sent once the kernel or the queue has it.
    if (written == total) return true;

    // Keep what the kernel did not take, in order.
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    // If the write stopped inside the header, the rest of the header and the full payload are
    // queued. If it stopped at header size plus 5, the payload is queued from its sixth byte on.
    if (written < kFrameHeaderSize) {
        m_output.insert(m_output.end(), header + written, header + kFrameHeaderSize);
        if (size > 0) m_output.insert(m_output.end(), bytes, bytes + size);
    } else {
        m_output.insert(m_output.end(), bytes + (written - kFrameHeaderSize), bytes + size);
    }
    // Adds kWritable so FlushOutput runs when the descriptor can take more.
    UpdateWatch();
    return true;
}

bool CClientSocket::SendData(std::uint16_t main, std::uint16_t sub)
{
    return SendData(main, sub, nullptr, 0);
}

bool CClientSocket::FlushOutput()
{
    while (QueuedBytes() > 0) {
        // Sends from the m_outputSent offset; sent bytes stay in the vector until compaction
        // below.
        const ssize_t n = ::send(m_fd, m_output.data() + m_outputSent, QueuedBytes(), MSG_NOSIGNAL);
        if (n > 0) {
            m_outputSent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        // A send that returns zero is treated as EPIPE.
        FailSendLater(n < 0 ? errno : EPIPE);
        return false;
    }
    // The sent prefix is erased only past 64 KiB and more than half of the vector. For example,
    // 100 KiB sent of 150 KiB is erased, while 100 KiB of 300 KiB is kept.
    if (m_outputSent == m_output.size()) {
        m_output.clear();
        m_outputSent = 0;
    } else if (m_outputSent > (64u << 10) && m_outputSent * 2 > m_output.size()) {
        m_output.erase(m_output.begin(), m_output.begin() + static_cast<std::ptrdiff_t>(m_outputSent));
        m_outputSent = 0;
    }
    // Drops kWritable once the queue is empty.
    UpdateWatch();
    return true;
}

void CClientSocket::UpdateWatch()
{
    if (m_fd < 0) return;
    // Every caller runs on a connected socket, so reading is always watched.
    unsigned events = IEventHost::kReadable;
    if (QueuedBytes() > 0) events |= IEventHost::kWritable;
    // The host is called only when the set of events changes.
    if (events != m_watchEvents) {
        m_host.SetEvents(m_fd, events);
        m_watchEvents = events;
    }
}

void CClientSocket::CloseSocket(bool notify)
{
    m_host.StopTimer(m_closeTimer);
    m_closeTimer = 0;
    const bool wasOpen = Shutdown(SOCKET_CLOSED_BY_OWNER, "closed by owner");
    // Unlike FailLater, this reports synchronously inside the owner's call, and only if a
    // descriptor was open. The raised depth defers a Release made from OnSocketClose.
    if (!notify || !wasOpen) return;
    ++m_callbackDepth;
    ReportClose(false);
    --m_callbackDepth;
    if (m_callbackDepth == 0 && m_releasePending) delete this;
}

bool CClientSocket::Shutdown(int reason, const char* why)
{
    // Clearing m_sendFailed lets a new connection send. The connect timer stops even when no
    // descriptor is open; the close timer is left alone.
    m_sendFailed = false;
    m_host.StopTimer(m_connectTimer);
    m_connectTimer = 0;
    if (m_fd < 0) return false;
    m_host.Unwatch(m_fd);
    ::close(m_fd);
    m_fd = -1;
    const bool wasConnected = m_status == SOCKET_STATUS_CONNECTED;
    m_status = SOCKET_STATUS_IDLE;
    // The close reason changes only when a descriptor was actually open.
    m_closeReason = reason;
    if (QueuedBytes() > 0) m_log.Write("%zu bytes never sent", QueuedBytes());
    m_reader.Reset();
    m_output.clear();
    m_outputSent = 0;
    // Message counts are logged only for connections that reached CONNECTED.
    if (wasConnected) {
        m_log.Write("closed %s (%s), %llu messages in, %llu out", ReasonText(reason), why,
                    static_cast<unsigned long long>(m_messagesIn),
                    static_cast<unsigned long long>(m_messagesOut));
    } else {
        m_log.Write("attempt ended (%s)", why);
    }
    m_log.Flush();
    return true;
}

void CClientSocket::FailLater(int reason, bool closedByServer, const char* why)
{
    // The socket is idle at once, and the sink hears of it on a later loop turn. A pending close
    // report is replaced by this one.
    Shutdown(reason, why);
    m_host.StopTimer(m_closeTimer);
    m_closeTimer = m_host.StartTimer(0, [this, closedByServer] {
        m_closeTimer = 0;
        // Connect and CloseSocket stop this timer, so a later connection never gets this report.
        if (m_releasePending) return;
        ++m_callbackDepth;
        ReportClose(closedByServer);
        --m_callbackDepth;
        if (m_callbackDepth == 0 && m_releasePending) delete this;
    });
}

void CClientSocket::FailSendLater(int error)
{
    m_log.Write("send failed, errno %d", error);
    // Other errors close at once as a fault. Peer errors keep the descriptor open so that data the
    // server sent before ending the connection can still be read.
    if (!IsPeerIoError(error)) {
        FailLater(SOCKET_CLOSED_BY_FAULT, false, "send failed");
        return;
    }
    m_sendFailed = true;
    // Queued output is discarded; with m_sendFailed set, SendData refuses further frames.
    m_output.clear();
    m_outputSent = 0;
    UpdateWatch();
    const std::uint64_t generation = m_generation;
    m_host.StopTimer(m_closeTimer);
    m_closeTimer = m_host.StartTimer(0, [this, generation] {
        m_closeTimer = 0;
        if (!Alive(generation)) return;  // closed, connected anew or released meanwhile
        ++m_callbackDepth;
        // What the server sent is delivered; its end, when met, is told there.
        ReadAvailable();
        if (Alive(generation)) {
            Shutdown(SOCKET_CLOSED_BY_SERVER, "send failed");
            ReportClose(true);
        }
        --m_callbackDepth;
        if (m_callbackDepth == 0 && m_releasePending) delete this;
    });
}

void CClientSocket::ReportConnect(int error, const char* text)
{
    if (m_sink != nullptr) m_sink->OnSocketConnect(error, text, this);
}

void CClientSocket::ReportClose(bool closedByServer)
{
    if (m_sink != nullptr) m_sink->OnSocketClose(this, closedByServer);
}

std::uint32_t CClientSocket::ResolveHostAddress(const char* hostName)
{
    // A null or empty name returns kNoAddress without a lookup.
    if (hostName == nullptr || *hostName == '\0') return kNoAddress;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int rc = getaddrinfo(hostName, nullptr, &hints, &found);
    std::uint32_t address = kNoAddress;
    if (rc == 0) {
        for (const addrinfo* it = found; it != nullptr; it = it->ai_next) {
            // The first IPv4 result is taken.
            if (it->ai_family == AF_INET && it->ai_addrlen >= sizeof(sockaddr_in)) {
                address = reinterpret_cast<const sockaddr_in*>(it->ai_addr)->sin_addr.s_addr;
                break;
            }
        }
        freeaddrinfo(found);
    }
    // The name is converted for the log only; the lookup used the original bytes.
    const std::string name = win32::GbkToUtf8(hostName);
    if (address == kNoAddress) {
        m_log.Write("resolve %s failed: %s", name.c_str(), rc != 0 ? gai_strerror(rc) : "no IPv4");
    } else {
        m_log.Write("resolve %s -> %s", name.c_str(), Dotted(address).c_str());
    }
    return address;
}

}  // namespace Zeltor
