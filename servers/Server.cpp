/*
 * Runs a single-threaded epoll loop that accepts clients on each side's listening ports and cuts
 * their bytes into frames with the Zeltor frame reader. Each frame goes to the owning
 * CServerSide's handler table through a CExchange, which applies the fault rule taken for that
 * request. Replies queue with SendTo and are written once per loop pass, after events and due
 * timers have run, so a connection's replies leave together. Drop only marks a connection closed;
 * it is erased at the end of the pass, after its side's OnDisconnect. The mutex guards the log,
 * violations, recorded requests and fault script that other threads read or replace.
 */
#include "servers/Server.h"

#include "platform/win32/PrivateFile.h"
#include "platform/zeltor/FrameCodec.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <stdexcept>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SimServer {

namespace {

// SendTo checks this against unsent bytes only (8 << 20, that is 8 MiB). The check comes before
// appending, so a queue can pass the limit by one frame before the next SendTo drops the
// connection.
constexpr std::size_t kMaxQueuedBytes = 8u << 20;  // a client that never reads is dropped

std::string CommandText(std::uint16_t main, std::uint16_t sub)
{
    // Example: main 3, sub 100 gives "3/100", the form used in every log and error line about a
    // command.
    return std::to_string(main) + "/" + std::to_string(sub);
}

bool IsHexDigit(std::uint8_t c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A short request's bytes in hexadecimal (" : 01 02 ..."), so that a run's log shows what
// arrived; longer ones are told by their size alone. A run of at least 32 hexadecimal
// digits (the digest of a password, a pass token, wherever it lies in the request) shows
// as "**" for each of its bytes: the log tells where a secret went, never the secret.
std::string BytesText(const std::uint8_t* data, std::size_t size)
{
    // Empty requests and those above 96 bytes get an empty suffix, so the caller's line carries
    // only the byte count.
    constexpr std::size_t kShownBytes = 96;
    constexpr std::size_t kSecretRun = 32;
    if (size == 0 || size > kShownBytes)
        return {};
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text = " :";
    // The inner loops advance i. Each pass consumes either a whole run of hexadecimal characters
    // or, when none starts at i, exactly one byte.
    for (std::size_t i = 0; i < size;) {
        std::size_t run = 0;
        while (i + run < size && IsHexDigit(data[i + run]))
            ++run;
        // Example: 40 hexadecimal characters in a row give forty " **". A run of 31 is shown byte
        // by byte, each character as its own two-digit code.
        if (run >= kSecretRun) {
            for (const std::size_t end = i + run; i < end; ++i)
                text += " **";
            continue;
        }
        // max(run, 1) shows a short run's bytes, or the single non-digit byte when run is 0, so i
        // always moves forward.
        for (const std::size_t end = i + std::max<std::size_t>(run, 1); i < end; ++i) {
            text += ' ';
            text += kDigits[data[i] >> 4];
            text += kDigits[data[i] & 0x0F];
        }
    }
    return text;
}

// A non-blocking listening socket on the address and port; -1 when it cannot listen.
int ListenOn(std::uint32_t address, std::uint16_t port, std::uint16_t& bound)
{
    // SOCK_NONBLOCK matters here: Accept calls accept4 until it fails, which on this socket
    // happens once no client is pending.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    const int one = 1;
    // SO_REUSEADDR lets a restarted server bind ports whose old connections still linger in
    // TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    local.sin_addr.s_addr = address;
    socklen_t length = sizeof local;
    // Any failing step closes the socket before returning -1. getsockname reads back the real
    // port, which is how a caller that asked for port 0 learns the one the system chose.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 || ::listen(fd, 128) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        ::close(fd);
        return -1;
    }
    bound = ntohs(local.sin_port);
    return fd;
}

// A server with a listener for every room needs more descriptors than a process gets by
// default: the soft limit goes up towards the hard one when `needed` would not fit.
void AllowDescriptors(std::size_t needed)
{
    rlimit limit{};
    // Nothing changes when the limit cannot be read or already suffices.
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= needed)
        return;
    // A finite hard limit caps the raise: hard 4096 and needed 5000 give 4096. setrlimit's result
    // is not checked.
    limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? needed : std::min<rlim_t>(limit.rlim_max, needed);
    setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace

// ---------------------------------------------------------------------------------------

CConnection::CConnection(int id, int fd, int sideIndex, std::uint32_t peerAddress)
    : m_id(id),
      m_fd(fd),
      m_sideIndex(sideIndex),
      m_peerAddress(peerAddress),
      m_reader(std::make_unique<Zeltor::FrameReader>())
{
}

// The connection owns its socket. m_connections holds unique_ptrs, so erasing an entry in the loop
// closes its descriptor.
CConnection::~CConnection()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

// ---------------------------------------------------------------------------------------

CExchange::CExchange(CPlatformServer& owner, CConnection& conn, const Request& req, std::optional<FaultRule> fault)
    : request(req), connection(conn), server(owner), m_fault(std::move(fault))
{
}

void CExchange::Reply(std::uint16_t main, std::uint16_t sub, const std::vector<std::uint8_t>& body)
{
    // The body is copied so that a Size fault can resize it without touching the caller's vector.
    std::vector<std::uint8_t> shaped = body;
    int delayMs = 0;
    if (m_fault) {
        const FaultRule& rule = *m_fault;
        // A rule that names a reply main shapes only replies with that main (and that sub, unless
        // replySub is negative). A rule without one shapes only the exchange's first reply.
        const bool targeted = rule.replyMain >= 0
                                  ? rule.replyMain == main && (rule.replySub < 0 || rule.replySub == sub)
                                  : !m_firstReplyDone;
        if (targeted && rule.action == FaultRule::Action::Size)
            shaped.resize(static_cast<std::size_t>(rule.argument), 0);
        if (targeted && rule.action == FaultRule::Action::Sub)
            sub = static_cast<std::uint16_t>(rule.argument);
        // Delay, unlike Size and Sub, applies to every reply of the exchange, whether targeted or
        // not.
        if (rule.action == FaultRule::Action::Delay)
            delayMs = static_cast<int>(rule.argument);
    }
    m_firstReplyDone = true;
    // The size check follows shaping, so a Size fault above kMaxFrameData also suppresses the
    // reply.
    if (shaped.size() > Zeltor::kMaxFrameData) {
        server.Log("reply " + CommandText(main, sub) + " too large, not sent");
        return;
    }
    const int id = connection.Id();
    // The timer keeps only the server, the id and a copy of the frame. The exchange and its
    // request are gone when it runs, and SendTo ignores an id whose connection has ended.
    if (delayMs > 0) {
        CPlatformServer& owner = server;
        server.Later(delayMs, [&owner, id, main, sub, shaped] { owner.SendTo(id, main, sub, shaped); });
    } else {
        server.SendTo(id, main, sub, shaped);
    }
}

// With a Delay fault the close is deferred by the same amount. Its due time is no earlier than
// that of replies scheduled before it, and ties run in scheduling order, so those replies are
// queued first.
void CExchange::Close()
{
    const int id = connection.Id();
    if (m_fault && m_fault->action == FaultRule::Action::Delay) {
        CPlatformServer& owner = server;
        server.Later(static_cast<int>(m_fault->argument), [&owner, id] { owner.CloseWhenSent(id); });
    } else {
        server.CloseWhenSent(id);
    }
}

// Only an Error rule yields a code; the handler must check it and answer accordingly.
std::optional<std::int64_t> CExchange::ForcedError() const
{
    if (m_fault && m_fault->action == FaultRule::Action::Error)
        return m_fault->argument;
    return std::nullopt;
}

// The text is returned for any rule, not only Error rules. The static empty string gives a lasting
// reference when there is no rule.
const std::string& CExchange::ForcedErrorText() const
{
    static const std::string kNone;
    return m_fault ? m_fault->text : kNone;
}

// The vector is read by other threads through Violations, so it is changed under the lock. Log
// takes the same mutex itself, so the inner scope releases it first.
void CExchange::Violation(const std::string& what)
{
    const std::string line = "bad request " + CommandText(request.main, request.sub) + ": " + what;
    {
        std::lock_guard<std::mutex> hold(server.m_lock);
        server.m_violations.push_back(line);
    }
    server.Log(line);
}

// ---------------------------------------------------------------------------------------

void CServerSide::Handle(std::uint16_t main, std::uint16_t sub, Handler handler)
{
    // main sits in the high 16 bits and sub in the low ones: 3/100 gives 0x00030064.
    const std::uint32_t key = (std::uint32_t{main} << 16) | sub;
    // emplace keeps the first handler on a duplicate key; the throw turns that silent case into an
    // error at registration.
    if (!m_handlers.emplace(key, std::move(handler)).second)
        throw std::logic_error(m_name + ": two handlers for " + CommandText(main, sub));
}

void CServerSide::HandleMain(std::uint16_t main, Handler handler)
{
    if (!m_mainHandlers.emplace(main, std::move(handler)).second)
        throw std::logic_error(m_name + ": two handlers for main " + std::to_string(main));
}

void CServerSide::TellOutdated(CExchange& exchange) const
{
    // The exchange carries the Outdated rule, which shapes nothing, so this reply goes out as
    // written and the close waits until it has left.
    exchange.Reply(3, 100, {1, 0});
    exchange.Close();
}

void CServerSide::LogOff(CExchange& exchange, const std::string&) const
{
    exchange.Close();
}

// An exact (main, sub) handler wins over the HandleMain fallback for the same main. false lets
// HandleFrame log the request as dropped.
bool CServerSide::Dispatch(CExchange& exchange) const
{
    const std::uint32_t key = (std::uint32_t{exchange.request.main} << 16) | exchange.request.sub;
    auto found = m_handlers.find(key);
    if (found != m_handlers.end()) {
        found->second(exchange);
        return true;
    }
    auto whole = m_mainHandlers.find(exchange.request.main);
    if (whole == m_mainHandlers.end())
        return false;
    whole->second(exchange);
    return true;
}

// ---------------------------------------------------------------------------------------

CPlatformServer::CPlatformServer()
{
    // Stop writes to this eventfd to interrupt epoll_wait from another thread; without it the loop
    // would sleep until a timer or a client woke it.
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wakeFd < 0)
        throw std::runtime_error("simulated server: eventfd failed");
}

CPlatformServer::~CPlatformServer()
{
    // Stop joins the loop thread first, so connections and ports are closed only after the loop
    // has finished with them.
    Stop();
    m_connections.clear();
    for (const Port& port : m_ports)
        ::close(port.fd);
    ::close(m_wakeFd);
    if (m_logFile != nullptr)
        std::fclose(m_logFile);
}

bool CPlatformServer::Listen(const std::vector<Listener>& listeners, std::uint32_t bindAddress, std::string& error)
{
    // Descriptor budget: every port of every listener plus 1024 for connections. A portCount below
    // 1 counts as one, as in the loop below.
    std::size_t ports = 0;
    for (const Listener& listener : listeners)
        ports += static_cast<std::size_t>(std::max(1, listener.portCount));
    AllowDescriptors(m_ports.size() + ports + 1024);  // and room for the connections
    for (const Listener& listener : listeners) {
        // A side is referred to by its index in m_sides; Port and CConnection store this index,
        // not the pointer.
        const int sideIndex = static_cast<int>(m_sides.size());
        m_sides.push_back(listener.side);
        const int count = std::max(1, listener.portCount);
        bool done = false;
        // With port 0, look for a free run of `count` ports: the first from the system,
        // the others right after it.
        for (int attempt = 0; attempt < 64 && !done; ++attempt) {
            std::vector<Port> taken;
            std::uint16_t first = 0;
            // With port 0, i == 0 binds port 0 and the system picks `first`; the others are first
            // + 1, first + 2, and so on. A fixed port starts the same kind of run at that port.
            for (int i = 0; i < count; ++i) {
                const std::uint32_t wanted =
                    i == 0 ? listener.port : static_cast<std::uint32_t>(first) + static_cast<std::uint32_t>(i);
                // The run would pass 65535, so this attempt fails.
                if (wanted > 0xFFFF)
                    break;
                std::uint16_t bound = 0;
                const int fd = ListenOn(bindAddress, static_cast<std::uint16_t>(wanted), bound);
                if (fd < 0)
                    break;
                if (i == 0)
                    first = bound;
                taken.push_back(Port{fd, sideIndex, bound});
            }
            // Only a complete run is kept. A partial one is closed and, for port 0, retried with a
            // new first port, up to 64 times.
            if (static_cast<int>(taken.size()) == count) {
                m_ports.insert(m_ports.end(), taken.begin(), taken.end());
                done = true;
            } else {
                for (const Port& port : taken)
                    ::close(port.fd);
                if (listener.port != 0)
                    break;  // a fixed port that is taken: no point in trying again
            }
        }
        if (!done) {
            // Example: port 0 and count 3 give "<name>: cannot listen on port 0 and the 2 after
            // it".
            error = listener.side->Name() + ": cannot listen on port " + std::to_string(listener.port) +
                    (count > 1 ? " and the " + std::to_string(count - 1) + " after it" : "");
            return false;
        }
    }
    return true;
}

// Ports are stored in listening order, so the first match is the listener's first port.
std::uint16_t CPlatformServer::PortOf(const CServerSide* side) const
{
    for (const Port& port : m_ports) {
        if (m_sides[static_cast<std::size_t>(port.sideIndex)] == side)
            return port.port;
    }
    return 0;
}

void CPlatformServer::Start()
{
    m_stop = false;
    m_thread = std::thread([this] { Run(); });
}

void CPlatformServer::Run()
{
    Loop();
}

void CPlatformServer::Stop()
{
    // m_stop is atomic, and the eventfd makes epoll_wait return, so the loop sees the flag when it
    // next checks. join is skipped when Run was called on the caller's own thread.
    m_stop = true;
    Wake();
    if (m_thread.joinable())
        m_thread.join();
}

void CPlatformServer::Wake()
{
    const std::uint64_t one = 1;
    // An eventfd adds up its writes, and one read in the loop clears all pending wakes. A failed
    // write is ignored.
    [[maybe_unused]] auto written = ::write(m_wakeFd, &one, sizeof one);
}

bool CPlatformServer::SetFaults(const std::string& script, std::string& error)
{
    std::lock_guard<std::mutex> hold(m_lock);
    // Taken under the lock because HandleFrame reads rules from the script on the server thread.
    return m_faults.Parse(script, error);
}

bool CPlatformServer::SetLogFile(const std::string& path, std::string& error)
{
    std::FILE* file = win32::OpenPrivateLog(path, false);
    // Exactly 0600, whatever the umask let the file be made with.
    if (file == nullptr || ::fchmod(::fileno(file), 0600) != 0) {
        // errno is read right after the failing call, before fclose can change it.
        error = "cannot write the log " + path + ": " + std::strerror(errno);
        if (file != nullptr)
            std::fclose(file);
        return false;
    }
    std::lock_guard<std::mutex> hold(m_lock);
    // Swapping the file under the lock keeps a concurrent Log from writing to a closed FILE.
    if (m_logFile != nullptr)
        std::fclose(m_logFile);
    m_logFile = file;
    return true;
}

void CPlatformServer::Log(const std::string& line)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_log.push_back(line);
    // The in-memory log is capped: past 10000 lines the oldest 5000 go, so LogLines returns only
    // recent lines, while the file keeps every line.
    if (m_log.size() > 10000)
        m_log.erase(m_log.begin(), m_log.begin() + 5000);
    if (m_logFile != nullptr) {
        std::fputs(line.c_str(), m_logFile);
        std::fputc('\n', m_logFile);
        // Each line is flushed so the file stays current if the process ends abruptly.
        std::fflush(m_logFile);
    }
}

std::vector<std::string> CPlatformServer::Violations() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    // The accessors return copies made under the lock, so a caller never sees a vector while it is
    // being changed.
    return m_violations;
}

std::vector<std::string> CPlatformServer::LogLines() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_log;
}

std::vector<CPlatformServer::Received> CPlatformServer::Requests() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_requests;
}

void CPlatformServer::Later(int delayMs, std::function<void()> action)
{
    // Negative delays count as zero. m_timerOrder breaks ties between timers due at the same
    // instant, so they run in scheduling order. Unlocked: only the server thread may call this.
    m_timers.push_back(Timer{std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(0, delayMs)),
                             m_timerOrder++, std::move(action)});
}

void CPlatformServer::Loop()
{
    // One epoll set holds the wake descriptor, every listening port (a platform with a room
    // server for every room listens on about a thousand) and the connections, so that a
    // pass of the loop costs what is ready, not everything that is open.
    const int watcher = ::epoll_create1(EPOLL_CLOEXEC);
    // Without epoll the loop returns at once and nothing is served; the reason goes to the log.
    if (watcher < 0) {
        Log(std::string("the loop cannot watch its descriptors: ") + std::strerror(errno));
        return;
    }
    // An event's tag: the kind of descriptor in the top byte, the port's index or the
    // connection's id below it.
    constexpr std::uint64_t kWakeTag = 0, kPortTag = 1ull << 56, kConnectionTag = 2ull << 56;
    // Example: port 5 is tagged (1 << 56) | 5 and connection 42 is (2 << 56) | 42. kKindMask
    // selects the kind, and ~kKindMask the index or id.
    constexpr std::uint64_t kKindMask = 0xFFull << 56;
    auto watch = [watcher](int operation, int fd, std::uint32_t events, std::uint64_t tag) {
        epoll_event event{};
        event.events = events;
        event.data.u64 = tag;
        ::epoll_ctl(watcher, operation, fd, &event);
    };
    watch(EPOLL_CTL_ADD, m_wakeFd, EPOLLIN, kWakeTag);
    for (std::size_t i = 0; i < m_ports.size(); ++i)
        watch(EPOLL_CTL_ADD, m_ports[i].fd, EPOLLIN, kPortTag | i);
    // epoll_ctl is issued only when a connection is new or its need to write changes, not on every
    // pass.
    std::map<int, bool> watched;  // connection id -> whether its writability is watched
    std::vector<epoll_event> ready(64);
    while (!m_stop) {
        // New connections join the set; one with output waiting asks to be told when it
        // can write.
        for (const auto& connection : m_connections) {
            const bool writing = connection->m_outputSent < connection->m_output.size();
            const std::uint32_t events = EPOLLIN | (writing ? EPOLLOUT : 0u);
            // The id is cast to 32 bits so it stays clear of the kind byte.
            const auto tag = kConnectionTag | static_cast<std::uint32_t>(connection->m_id);
            const auto known = watched.find(connection->m_id);
            if (known == watched.end()) {
                watch(EPOLL_CTL_ADD, connection->m_fd, events, tag);
                watched.emplace(connection->m_id, writing);
            } else if (known->second != writing) {
                watch(EPOLL_CTL_MOD, connection->m_fd, events, tag);
                known->second = writing;
            }
        }
        // The wait lasts until the next timer is due, or indefinitely when there are none, unless
        // a socket or the wake eventfd is ready first.
        const int count = ::epoll_wait(watcher, ready.data(), static_cast<int>(ready.size()), NextTimeoutMs());
        // EINTR counts as an empty pass; any other error ends the loop.
        if (count < 0 && errno != EINTR)
            break;
        for (int i = 0; i < count; ++i) {
            const std::uint64_t tag = ready[static_cast<std::size_t>(i)].data.u64;
            const std::uint32_t events = ready[static_cast<std::size_t>(i)].events;
            if ((tag & kKindMask) == kWakeTag) {
                std::uint64_t wakes = 0;
                // Draining the counter stops the eventfd from staying readable. The wake only
                // makes the loop check m_stop again.
                [[maybe_unused]] auto got = ::read(m_wakeFd, &wakes, sizeof wakes);
            } else if ((tag & kKindMask) == kPortTag) {
                Accept(m_ports[static_cast<std::size_t>(tag & ~kKindMask)]);
            } else {
                const int id = static_cast<int>(tag & ~kKindMask);
                // Connections dropped earlier in this pass are skipped, since their events may
                // still be in `ready`.
                auto found = std::find_if(m_connections.begin(), m_connections.end(),
                                          [id](const auto& c) { return c->m_id == id && !c->m_closed; });
                if (found == m_connections.end())
                    continue;
                CConnection& connection = **found;
                // Writing comes first, and a connection that ends while flushing is not read.
                // EPOLLHUP and EPOLLERR go to ReadFrom, whose recv reports the end or error and
                // drops the connection.
                if (events & EPOLLOUT)
                    Flush(connection);
                if (!connection.m_closed && (events & (EPOLLIN | EPOLLHUP | EPOLLERR)))
                    ReadFrom(connection);
            }
        }
        // Timers run after events, so the replies they queue leave in the flush just below.
        RunDueTimers();
        // What the handlers queued leaves now, one write per connection, rather than after
        // one more wait.
        for (const auto& connection : m_connections) {
            if (!connection->m_closed && connection->m_outputSent < connection->m_output.size())
                Flush(*connection);
        }
        // Forget the connections that ended.
        for (auto it = m_connections.begin(); it != m_connections.end();) {
            // Connections are erased only here, at the end of a pass, so a connection that
            // handlers, ReadFrom or timers refer to during the pass stays valid. It is removed
            // from epoll before its unique_ptr closes the descriptor.
            if ((*it)->m_closed) {
                if (watched.erase((*it)->m_id) > 0)
                    ::epoll_ctl(watcher, EPOLL_CTL_DEL, (*it)->m_fd, nullptr);
                m_sides[static_cast<std::size_t>((*it)->m_sideIndex)]->OnDisconnect(**it);
                it = m_connections.erase(it);
            } else {
                ++it;
            }
        }
    }
    ::close(watcher);
}

void CPlatformServer::Accept(const Port& port)
{
    // One readiness event can cover several clients, so accept4 runs until it fails, which also
    // happens once none is pending.
    while (true) {
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        const int fd = ::accept4(port.fd, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0)
            return;
        const int one = 1;
        // TCP_NODELAY sends small frames at once instead of holding them back to combine them.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        m_connections.push_back(std::unique_ptr<CConnection>(
            new CConnection(m_nextConnectionId++, fd, port.sideIndex, peer.sin_addr.s_addr)));
        Log(m_sides[static_cast<std::size_t>(port.sideIndex)]->Name() + ": connection " +
            std::to_string(m_connections.back()->Id()) + " on port " + std::to_string(port.port));
    }
}

void CPlatformServer::ReadFrom(CConnection& connection)
{
    Zeltor::FrameReader& reader = *connection.m_reader;
    // Reads until the socket has nothing more, committing each chunk to the frame reader and
    // handling every complete frame before the next recv.
    while (!connection.m_closed) {
        std::span<std::uint8_t> space = reader.WriteSpace();
        const ssize_t got = ::recv(connection.m_fd, space.data(), space.size(), 0);
        // recv returns 0 when the client has closed its end in order.
        if (got == 0) {
            Drop(connection, "closed by the client");
            return;
        }
        if (got < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                break;
            if (errno == EINTR)
                continue;
            Drop(connection, std::strerror(errno));
            return;
        }
        reader.Commit(static_cast<std::size_t>(got));
        Zeltor::FrameReader::Frame frame;
        // One recv can hold several frames, and one frame can span several recvs; NeedMore keeps
        // the partial bytes. A handler may drop the connection, which ends both loops.
        while (!connection.m_closed) {
            const auto result = reader.NextFrame(frame);
            if (result == Zeltor::FrameReader::Result::NeedMore)
                break;
            if (result == Zeltor::FrameReader::Result::Broken) {
                // After a malformed header the stream can no longer be framed, so the connection
                // ends.
                Drop(connection, Zeltor::HeaderCheckText(reader.BrokenReason()));
                return;
            }
            HandleFrame(connection, frame.header.main, frame.header.sub, frame.data, frame.header.size);
        }
    }
}

void CPlatformServer::HandleFrame(CConnection& connection, std::uint16_t main, std::uint16_t sub,
                                  const std::uint8_t* data, std::size_t size)
{
    CServerSide& side = *m_sides[static_cast<std::size_t>(connection.m_sideIndex)];
    std::optional<FaultRule> fault;
    {
        // The lock covers both recording and the fault lookup, because tests read requests and
        // replace the script from other threads.
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_recordRequests)
            m_requests.push_back(Received{side.Name(), main, sub, std::vector<std::uint8_t>(data, data + size)});
        fault = m_faults.Take(main, sub);
    }
    Log(side.Name() + ": " + std::to_string(connection.Id()) + " asks " + CommandText(main, sub) + " (" +
        std::to_string(size) + " bytes)" + BytesText(data, size));
    // Silent and Close rules stop the request before any handler runs. Outdated replaces the
    // handler, and LogOff runs after the handler's own replies.
    if (fault && fault->action == FaultRule::Action::Silent) {
        Log("  fault: no answer");
        return;
    }
    if (fault && fault->action == FaultRule::Action::Close) {
        Log("  fault: connection closed");
        Drop(connection, "closed by the fault script");
        return;
    }
    Request request{main, sub, data, size};
    // The exchange lives only for this call; a handler that answers later must go through SendTo
    // with the connection id.
    CExchange exchange(*this, connection, request, fault);
    if (fault && fault->action == FaultRule::Action::Outdated) {
        Log("  fault: version out of date");
        side.TellOutdated(exchange);
        return;
    }
    if (!side.Dispatch(exchange))
        Log("  no handler for " + CommandText(main, sub) + ": dropped");
    if (fault && fault->action == FaultRule::Action::LogOff) {
        Log("  fault: the user is logged off");
        side.LogOff(exchange, fault->text);
    }
}

void CPlatformServer::SendTo(int connectionId, std::uint16_t main, std::uint16_t sub,
                             const std::vector<std::uint8_t>& body)
{
    CConnection* connection = Find(connectionId);
    // A closing connection accepts nothing new, so CloseWhenSent's close follows only the replies
    // already queued.
    if (connection == nullptr || connection->m_closing)
        return;
    if (connection->m_output.size() - connection->m_outputSent > kMaxQueuedBytes) {
        Drop(*connection, "output queue full");
        return;
    }
    // The buffer is reset only once it is fully sent, which keeps m_outputSent an offset into it;
    // a buffer still being sent grows at its end.
    if (connection->m_outputSent == connection->m_output.size()) {
        connection->m_output.clear();
        connection->m_outputSent = 0;
    }
    Zeltor::AppendFrame(connection->m_output, main, sub, body.data(), body.size());
    Log("  replies " + CommandText(main, sub) + " (" + std::to_string(body.size()) + " bytes)");
    // Written by the loop once the handlers of what arrived have run, so news for many
    // users (a chat line to everyone) leaves in one write per connection.
}

void CPlatformServer::CloseWhenSent(int connectionId)
{
    CConnection* connection = Find(connectionId);
    if (connection == nullptr)
        return;
    // m_closing blocks further SendTo calls and makes Flush drop the connection once its queue
    // empties. The immediate Flush drops it at once when nothing is pending.
    connection->m_closing = true;
    Flush(*connection);
}

void CPlatformServer::Flush(CConnection& connection)
{
    // Writes until the queue is empty or the socket would block; what is left waits for EPOLLOUT.
    // MSG_NOSIGNAL turns a write to a vanished peer into an error instead of SIGPIPE.
    while (connection.m_outputSent < connection.m_output.size()) {
        const ssize_t put = ::send(connection.m_fd, connection.m_output.data() + connection.m_outputSent,
                                   connection.m_output.size() - connection.m_outputSent, MSG_NOSIGNAL);
        if (put < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return;
            if (errno == EINTR)
                continue;
            Drop(connection, std::strerror(errno));
            return;
        }
        connection.m_outputSent += static_cast<std::size_t>(put);
    }
    if (connection.m_closing)
        Drop(connection, "closed by the server");
}

void CPlatformServer::Drop(CConnection& connection, const char* why)
{
    // Only the first call shuts the socket down and logs. The descriptor stays open until the loop
    // erases the connection, so its number cannot be reused while still in the epoll set.
    if (connection.m_closed)
        return;
    connection.m_closed = true;
    ::shutdown(connection.m_fd, SHUT_RDWR);
    Log(m_sides[static_cast<std::size_t>(connection.m_sideIndex)]->Name() + ": connection " +
        std::to_string(connection.Id()) + " ends (" + why + ")");
}

CConnection* CPlatformServer::Find(int connectionId)
{
    // Linear search. Connections that are closed but not yet erased count as gone.
    for (auto& connection : m_connections) {
        if (connection->Id() == connectionId && !connection->m_closed)
            return connection.get();
    }
    return nullptr;
}

void CPlatformServer::RunDueTimers()
{
    const auto now = std::chrono::steady_clock::now();
    // Due timers are moved out before any runs, so an action that calls Later adds to m_timers
    // without disturbing this loop; new timers run on a later pass at the earliest.
    std::vector<Timer> due;
    for (auto it = m_timers.begin(); it != m_timers.end();) {
        if (it->due <= now) {
            due.push_back(std::move(*it));
            it = m_timers.erase(it);
        } else {
            ++it;
        }
    }
    // Order is by due time, then by scheduling order.
    std::sort(due.begin(), due.end(),
              [](const Timer& a, const Timer& b) { return a.due != b.due ? a.due < b.due : a.order < b.order; });
    for (Timer& timer : due)
        timer.action();
}

int CPlatformServer::NextTimeoutMs() const
{
    if (m_timers.empty())
        return -1;
    auto first = std::min_element(m_timers.begin(), m_timers.end(),
                                  [](const Timer& a, const Timer& b) { return a.due < b.due; })->due;
    // Example: a timer due in 12.4 ms truncates to 12 and becomes 13, so the wait does not end
    // just before it is due. An overdue timer gives 0, and every wait is capped at 60 s.
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(first - std::chrono::steady_clock::now());
    return static_cast<int>(std::clamp<std::int64_t>(wait.count() + 1, 0, 60000));
}

}  // namespace SimServer
