/*
 * Implements a receiver that takes window-addressed packets over a Unix seqpacket listening
 * socket, and a small sender that writes through such a receiver. Listen claims a free window id
 * in a registry shared by the whole process, then binds and listens. OnAcceptable admits only
 * connections from the same user and the named peer process. OnReadable reads each packet, notes
 * which source windows the connection carries and passes the packet through OnCopyData to the
 * sink. Send writes at once when nothing waits and otherwise queues, and OnWritable drains the
 * queue. Drop and Close remove the watches before closing descriptors.
 */
#include "platform/ostrel/CopyData.h"

#include "platform/ostrel/ChannelFolder.h"
#include "platform/win32/DescriptorWatch.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <map>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ostrel {

// Keeps the folder and file name with the listening socket so that Close can unlink the socket's
// name through the folder's descriptor.
struct CIPCRecvCopyData::Listener {
    int fd = -1;
    Folder folder;
    std::string file;  // the socket's name in the folder, removed with it
    std::unique_ptr<win32::CDescriptorWatch> watch;
};

// Owned by m_connections through shared_ptr; an fd of -1 marks a dropped connection that a caller
// may still hold.
struct CIPCRecvCopyData::Connection {
    // Once 16 source windows are recorded, further windows are not noted, so ConnectionOf cannot
    // route replies to them over this connection.
    static constexpr std::size_t kMaxWindows = 16;
    int fd = -1;
    pid_t pid = 0;
    std::unique_ptr<win32::CDescriptorWatch> watch;
    // Packets the socket could not take, oldest first; queuedBytes is the sum of their sizes and
    // is checked against kMaxQueuedBytes.
    std::deque<std::vector<std::uint8_t>> queue;
    std::size_t queuedBytes = 0;
    std::vector<std::uint32_t> windows;  // the program's windows seen sending on it
    bool Serves(std::uint32_t window) const
    {
        return std::find(windows.begin(), windows.end(), window) != windows.end();
    }
};

namespace {

// Function-local static, built on first use; maps each window id to the receiver listening under
// it, filled by Listen and cleared by Close.
std::map<std::uint32_t, CIPCRecvCopyData*>& Registry()
{
    static std::map<std::uint32_t, CIPCRecvCopyData*> receivers;
    return receivers;
}

std::string Describe(pid_t pid) { return "process " + std::to_string(pid); }

}  // namespace

// The buffer holds a maximal packet; a longer one still reports its full length because OnReadable
// reads with MSG_TRUNC.
CIPCRecvCopyData::CIPCRecvCopyData() : m_buffer(kMaxPacket + 1) {}

CIPCRecvCopyData::~CIPCRecvCopyData()
{
    // Its owner may be going too: nothing is told from here.
    m_report = nullptr;
    m_strangerReport = nullptr;
    // Both reports are null here, so the pending strangers' line that Close builds reaches no one.
    Close();
}

bool CIPCRecvCopyData::SetDataRecvNofity(IUnknownEx* sink)
{
    // Cleared first, so a null sink or a failed query leaves no sink behind.
    m_sink = nullptr;
    if (sink == nullptr)
        return false;
    m_sink = static_cast<IChannelMessageSink*>(sink->QueryInterface(&IID_IChannelMessageSink, VER_IChannelMessageSink));
    return m_sink != nullptr;
}

void CIPCRecvCopyData::Report(const std::string& line) const
{
    if (m_report)
        m_report(line);
}

// Returns false when decoding fails, the destination is not this window, there is no sink, or the
// sink declines.
bool CIPCRecvCopyData::OnCopyData(const void* packet, std::size_t size)
{
    std::string problem;
    const std::optional<Packet> decoded = DecodePacket(static_cast<const std::uint8_t*>(packet), size, &problem);
    if (!decoded) {
        Report("a message of " + std::to_string(size) + " bytes was dropped: " + problem);
        return false;
    }
    if (decoded->destination != m_window) {
        Report("a message for another window was dropped");
        return false;
    }
    // The data pointer points into `packet`, so the sink must copy anything it keeps past the
    // call.
    return m_sink != nullptr && m_sink->OnChannelMessage(decoded->head, decoded->data, decoded->size, decoded->source);
}

bool CIPCRecvCopyData::Listen(const Folder& folder, const std::string& name, std::string* problem, int* error)
{
    // Closing first frees any earlier id, name and connections, so calling Listen again starts
    // fresh.
    Close();
    if (error != nullptr)
        *error = 0;
    // The error number defaults to 0 for reasons that do not come from the system.
    auto fail = [problem, error](const std::string& why, int number = 0) {
        if (problem != nullptr)
            *problem = why;
        if (error != nullptr)
            *error = number;
        return false;
    };
    if (folder == nullptr)
        return fail("there is no channel folder");
    const std::string file = NameInFolder(kChannelPrefix, name);
    if (file.empty())
        return fail("the name is not usable");
    sockaddr_un address;
    const socklen_t length = folder->SocketAddress(file, address, problem);
    // SocketAddress has already written the reason into `problem`, and `error` stays 0.
    if (length == 0)
        return false;
    const pid_t self = ::getpid();
    std::uint32_t window = 0;
    // Takes the first number from 2 to 255 not in the registry; for pid 1000 and number 2 the id
    // is 1000 << 8 | 2 = 256002. At most 254 receivers can listen in one process.
    for (unsigned number = kMainFrameWindow + 1; number <= 255 && window == 0; ++number) {
        if (Registry().count(MakeWindowId(self, number)) == 0)
            window = MakeWindowId(self, number);
    }
    if (window == 0)
        return fail("no window id is free");
    // Seqpacket keeps message boundaries; non-blocking so that accept and the reads never stall
    // the GUI thread.
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        const int number = errno;
        return fail(std::string("no socket: ") + std::strerror(number), number);
    }
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
        const int number = errno;  // EADDRINUSE: the name is taken
        ::close(fd);
        return fail(std::string("its name cannot be bound: ") + std::strerror(number), number);
    }
    if (::listen(fd, kMaxConnections) != 0) {
        const int number = errno;
        ::close(fd);
        ::unlinkat(folder->Descriptor(), file.c_str(), 0);
        return fail(std::string("it cannot listen: ") + std::strerror(number), number);
    }
    m_listener = std::make_unique<Listener>();
    m_listener->fd = fd;
    m_listener->folder = folder;
    m_listener->file = file;
    m_listener->watch = std::make_unique<win32::CDescriptorWatch>(fd);
    // The watch is reset in Close before the listener goes, so its callback never runs on a
    // destroyed receiver.
    m_listener->watch->SetReadable([this] { OnAcceptable(); });
    m_window = window;
    // Resets the stranger counters so that StrangersRefused counts from this Listen.
    m_strangers = Strangers{};
    Registry()[window] = this;
    return true;
}

void CIPCRecvCopyData::SetPeerProcess(pid_t pid)
{
    m_peerProcess = pid;
    // Connections of any other process (an earlier program) go.
    const std::vector<std::shared_ptr<Connection>> connections = m_connections;
    for (const std::shared_ptr<Connection>& connection : connections) {
        if (connection->pid != pid)
            Drop(connection, "");
    }
}

void CIPCRecvCopyData::OnAcceptable()
{
    if (!m_listener)
        return;
    // What is left waits for the next pass: the watch is level-triggered.
    for (int taken = 0; taken < kConnectionsPerPass && m_listener; ++taken) {
        // Checks run in order: credentials, same user, the named peer, then room. Each refused
        // descriptor is closed before the refusal is reported.
        const int fd = ::accept4(m_listener->fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR)
                continue;
            return;  // EAGAIN: all taken; other errors: the next pass tries again
        }
        ucred credentials {};
        socklen_t length = sizeof credentials;
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) {
            ::close(fd);
            RefuseStranger({Refusal::Kind::NoCredentials, 0});
            continue;
        }
        if (credentials.uid != ::getuid()) {
            ::close(fd);
            RefuseStranger({Refusal::Kind::OtherUser, static_cast<long long>(credentials.uid)});
            continue;
        }
        // With no peer named, every same-user connection counts as a stranger.
        if (m_peerProcess == 0 || credentials.pid != m_peerProcess) {
            ::close(fd);
            RefuseStranger({Refusal::Kind::OtherProcess, static_cast<long long>(credentials.pid)});
            continue;
        }
        // Too many connections is the program's own fault, so it goes to Report and is not counted
        // as a stranger.
        if (static_cast<int>(m_connections.size()) >= kMaxConnections) {
            ::close(fd);
            Report("a connection of " + Describe(credentials.pid) + " was refused: too many connections");
            continue;
        }
        auto connection = std::make_shared<Connection>();
        connection->fd = fd;
        connection->pid = credentials.pid;
        connection->watch = std::make_unique<win32::CDescriptorWatch>(fd);
        // The callback holds only a weak_ptr. A strong one would form a cycle through connection,
        // watch and callback.
        std::weak_ptr<Connection> weak = connection;
        connection->watch->SetReadable([this, weak] {
            if (std::shared_ptr<Connection> held = weak.lock())
                OnReadable(held);
        });
        m_connections.push_back(std::move(connection));
    }
}

void CIPCRecvCopyData::OnReadable(const std::shared_ptr<Connection>& connection)
{
    // Stops after 64 packets or once the connection's fd is -1, because Drop, or the sink through
    // OnCopyData, has closed it.
    for (int read = 0; read < kPacketsPerPass && connection->fd >= 0; ++read) {
        // MSG_TRUNC makes recv return the packet's full length even when the buffer is shorter,
        // which the size check below relies on.
        const ssize_t length = ::recv(connection->fd, m_buffer.data(), m_buffer.size(), MSG_DONTWAIT | MSG_TRUNC);
        if (length < 0) {
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                Drop(connection, std::string("its connection failed: ") + std::strerror(errno));
            return;
        }
        // An empty read is either a hang-up or an empty packet. An empty packet goes on to
        // OnCopyData, where DecodePacket refuses it as shorter than its head.
        if (length == 0 && IsChannelEnd(connection->fd)) {
            Drop(connection, "");  // the program closed its end
            return;
        }
        // Checked on each packet because m_peerProcess can change after the connection was
        // accepted.
        if (connection->pid != m_peerProcess) {
            Drop(connection, "a message of " + Describe(connection->pid) + ", which this window did not start, was refused");
            return;
        }
        // For example, a 20000-byte packet is reported as 20000 bytes and skipped, and the loop
        // reads the next one.
        if (static_cast<std::size_t>(length) > kMaxPacket) {
            Report("a message of " + std::to_string(length) + " bytes was dropped: longer than a packet may be");
            continue;
        }
        const std::size_t size = static_cast<std::size_t>(length);
        const std::optional<Packet> packet = DecodePacket(m_buffer.data(), size);
        // Only packets that decode and are addressed to this window teach the connection a source
        // window. Invalid packets cannot claim a route.
        if (packet && packet->destination == m_window && !connection->Serves(packet->source) &&
            connection->windows.size() < Connection::kMaxWindows)
            connection->windows.push_back(packet->source);
        // The sink may close this connection, or the whole receiver.
        OnCopyData(m_buffer.data(), size);
    }
}

// True when the queue empties or the socket is full; false on any other error, with errno left for
// the caller. A non-negative send result counts as the whole packet taken.
bool CIPCRecvCopyData::WriteQueued(Connection& connection)
{
    while (!connection.queue.empty()) {
        const std::vector<std::uint8_t>& packet = connection.queue.front();
        const ssize_t sent = ::send(connection.fd, packet.data(), packet.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR)
                continue;
            return errno == EAGAIN || errno == EWOULDBLOCK;
        }
        connection.queuedBytes -= packet.size();
        connection.queue.pop_front();
    }
    return true;
}

void CIPCRecvCopyData::OnWritable(const std::shared_ptr<Connection>& connection)
{
    if (!WriteQueued(*connection)) {
        // errno still holds the error of WriteQueued's failing send.
        Drop(connection, std::string("its connection failed: ") + std::strerror(errno));
        return;
    }
    if (connection->queue.empty() && connection->watch)
        connection->watch->SetWritable(nullptr);
}

bool CIPCRecvCopyData::Send(std::uint32_t destination, std::uint16_t main, std::uint16_t sub, const void* data,
                            std::uint16_t size)
{
    const std::shared_ptr<Connection> connection = ConnectionOf(destination);
    if (!connection)
        return false;
    // m_outgoing is reused between calls; push_back below copies it into the queue.
    std::vector<std::uint8_t>& packet = m_outgoing;  // copied only when it has to wait
    if (!EncodePacket(packet, m_window, destination, main, sub, data, size)) {
        Report("a message " + std::to_string(main) + "/" + std::to_string(sub) + " of " + std::to_string(size) +
               " bytes is too large to send");
        return false;
    }
    // A direct send is tried only when nothing waits, so a new packet never overtakes queued ones.
    if (connection->queue.empty()) {
        for (;;) {
            const ssize_t sent = ::send(connection->fd, packet.data(), packet.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
            if (sent >= 0)
                return true;
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                break;
            Drop(connection, std::string("its connection failed: ") + std::strerror(errno));
            return false;
        }
    }
    // kMaxQueuedBytes is 2u << 20 = 2097152. With 2090000 bytes queued, a 16384-byte packet would
    // pass the limit, so the connection is dropped.
    if (connection->queuedBytes + packet.size() > kMaxQueuedBytes) {
        Drop(connection, Describe(connection->pid) + " does not read its messages: its connection was closed");
        return false;
    }
    connection->queuedBytes += packet.size();
    connection->queue.push_back(packet);
    // The writable callback is installed once and stays until OnWritable empties the queue.
    if (!connection->watch->IsWatchingWrite()) {
        std::weak_ptr<Connection> weak = connection;
        connection->watch->SetWritable([this, weak] {
            if (std::shared_ptr<Connection> held = weak.lock())
                OnWritable(held);
        });
    }
    return true;
}

// Blocks the calling thread in poll for up to `milliseconds`. A write error ends the loop without
// dropping the connection.
void CIPCRecvCopyData::Flush(std::uint32_t destination, int milliseconds)
{
    const std::shared_ptr<Connection> connection = ConnectionOf(destination);
    if (!connection)
        return;
    // With 0 or fewer milliseconds, only what the socket takes at once is written.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (connection->fd >= 0 && WriteQueued(*connection) && !connection->queue.empty()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return;
        pollfd entry{connection->fd, POLLOUT, 0};
        if (::poll(&entry, 1, static_cast<int>(left.count())) <= 0)
            return;
    }
}

// Window 0 matches no connection. The reverse search picks the most recently accepted live
// connection that has carried the window.
std::shared_ptr<CIPCRecvCopyData::Connection> CIPCRecvCopyData::ConnectionOf(std::uint32_t window) const
{
    if (window == 0)
        return nullptr;
    // The latest connection that the window sent on.
    for (auto it = m_connections.rbegin(); it != m_connections.rend(); ++it) {
        if ((*it)->fd >= 0 && (*it)->Serves(window))
            return *it;
    }
    return nullptr;
}

bool CIPCRecvCopyData::IsConnectedTo(std::uint32_t window) const { return ConnectionOf(window) != nullptr; }

int CIPCRecvCopyData::ConnectionCount() const { return static_cast<int>(m_connections.size()); }

// Returns early for an fd below 0, so calling it twice is harmless. The caller's shared_ptr keeps
// the object alive after it is erased, which OnReadable's loop relies on.
void CIPCRecvCopyData::Drop(const std::shared_ptr<Connection>& connection, const std::string& why)
{
    if (connection->fd < 0)
        return;
    if (!why.empty())
        Report(why);
    connection->watch.reset();  // before the descriptor goes
    ::close(connection->fd);
    connection->fd = -1;
    connection->queue.clear();
    connection->queuedBytes = 0;
    m_connections.erase(std::remove(m_connections.begin(), m_connections.end(), connection), m_connections.end());
}

std::string CIPCRecvCopyData::Refusal::Text() const
{
    switch (kind) {
    case Kind::NoCredentials: return "a connection without credentials was refused";
    case Kind::OtherUser: return "a connection of another user (" + std::to_string(who) + ") was refused";
    case Kind::OtherProcess: break;
    }
    // OtherProcess breaks out of the switch to reach this line.
    return "a connection of " + Describe(static_cast<pid_t>(who)) + ", which this window did not start, was refused";
}

// The first refusal is reported at once. Later ones are reported only a second after the last
// line, otherwise counted in untold. Five within 300 ms give one line, then four untold; a sixth
// after a second reports five.
void CIPCRecvCopyData::RefuseStranger(Refusal why)
{
    ++m_strangers.refused;
    ++m_strangers.untold;
    m_strangers.last = why;
    const auto now = std::chrono::steady_clock::now();
    if (m_strangers.refused == 1 || now - m_strangers.toldAt >= std::chrono::seconds(1))
        ReportStrangers();
}

void CIPCRecvCopyData::ReportStrangers()
{
    std::string line = m_strangers.last.Text();
    // A single refusal is told with its own reason alone.
    if (m_strangers.untold > 1)
        line = std::to_string(m_strangers.untold) + " connections of strangers were refused; the last: " + line;
    m_strangers.untold = 0;
    m_strangers.toldAt = std::chrono::steady_clock::now();
    // Falls back to Report when no stranger report is set.
    if (m_strangerReport)
        m_strangerReport(line);
    else
        Report(line);
}

void CIPCRecvCopyData::Close()
{
    // Tells refusals still counted in untold before anything is torn down.
    if (m_strangers.untold > 0)
        ReportStrangers();
    const std::vector<std::shared_ptr<Connection>> connections = m_connections;
    for (const std::shared_ptr<Connection>& connection : connections)
        Drop(connection, "");
    if (m_listener) {
        m_listener->watch.reset();
        ::close(m_listener->fd);
        ::unlinkat(m_listener->folder->Descriptor(), m_listener->file.c_str(), 0);
        m_listener.reset();
    }
    if (m_window != 0) {
        auto found = Registry().find(m_window);
        // Erases the entry only if this receiver owns it.
        if (found != Registry().end() && found->second == this)
            Registry().erase(found);
        m_window = 0;
    }
}

CIPCRecvCopyData* CIPCRecvCopyData::FromWindow(std::uint32_t window)
{
    auto found = Registry().find(window);
    return found != Registry().end() ? found->second : nullptr;
}

// The source must be a receiver listening in this process. The packet goes out on the connection
// where m_destination was last seen sending to it.
bool CIPCSendCopyData::SendData(std::uint16_t main, std::uint16_t sub, const void* data, std::uint16_t size)
{
    CIPCRecvCopyData* source = CIPCRecvCopyData::FromWindow(m_source);
    return source != nullptr && source->Send(m_destination, main, sub, data, size);
}

}  // namespace ostrel
