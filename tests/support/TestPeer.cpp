#include "tests/support/TestPeer.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/zeltor/FrameCodec.h"

namespace TestSupport {

PeerMessage Message(std::uint16_t main, std::uint16_t sub, std::vector<std::uint8_t> data)
{
    PeerMessage message;
    message.main = main;
    message.sub = sub;
    message.data = std::move(data);
    return message;
}

struct CTestPeer::Client {
    int fd = -1;
    int number = 0;
    Zeltor::FrameReader reader;
    std::vector<std::uint8_t> out;
    std::size_t outSent = 0;
};

namespace {

void SetNonBlocking(int fd)
{
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

std::vector<std::uint8_t> Frame(std::uint16_t main, std::uint16_t sub,
                                const std::vector<std::uint8_t>& data)
{
    std::vector<std::uint8_t> bytes;
    if (!Zeltor::AppendFrame(bytes, main, sub, data.data(), data.size())) {
        throw std::invalid_argument("test peer: message data above 65535 bytes");
    }
    return bytes;
}

}  // namespace

CTestPeer::CTestPeer() : CTestPeer(Options{}) {}

CTestPeer::CTestPeer(Options options) : m_options(options), m_reading(options.read)
{
    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listenFd < 0) throw std::runtime_error("test peer: socket() failed");
    const int one = 1;
    setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = Address();
    local.sin_port = htons(options.port);
    if (::bind(m_listenFd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::listen(m_listenFd, options.accept ? 64 : 0) != 0) {
        ::close(m_listenFd);
        throw std::runtime_error("test peer: cannot listen on 127.0.0.1");
    }
    socklen_t length = sizeof local;
    getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&local), &length);
    m_port = ntohs(local.sin_port);

    if (!options.accept) {
        // A listener with a backlog of 0 queues one connection; with that slot taken,
        // the kernel drops further SYNs and every other connect stays pending.
        m_fillerFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ::connect(m_fillerFd, reinterpret_cast<sockaddr*>(&local), sizeof local);
    }
    SetNonBlocking(m_listenFd);
    m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_thread = std::thread([this] { Run(); });
}

CTestPeer::~CTestPeer()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_stop = true;
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(m_wakeFd, &one, sizeof one);
    m_thread.join();
    for (auto& client : m_clients) ::close(client->fd);
    if (m_fillerFd >= 0) ::close(m_fillerFd);
    ::close(m_listenFd);
    ::close(m_wakeFd);
}

std::uint32_t CTestPeer::Address() { return htonl(INADDR_LOOPBACK); }

void CTestPeer::Post(std::function<void()> action)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_actions.push_back(std::move(action));
    }
    // On the peer's own thread the loop runs the action before it waits again.
    if (std::this_thread::get_id() == m_thread.get_id()) return;
    const std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(m_wakeFd, &one, sizeof one);
}

void CTestPeer::Expect(std::uint16_t main, std::uint16_t sub, std::vector<PeerMessage> replies)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_script.push_back({main, sub, std::move(replies)});
}

void CTestPeer::SetHandler(Handler handler)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_handler = std::move(handler);
}

bool CTestPeer::ScriptDone() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_script.empty();
}

std::vector<std::string> CTestPeer::ScriptErrors() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_scriptErrors;
}

void CTestPeer::Send(std::uint16_t main, std::uint16_t sub, std::vector<std::uint8_t> data)
{
    SendRaw(Frame(main, sub, data));
}

void CTestPeer::SendRaw(std::vector<std::uint8_t> bytes)
{
    Post([this, bytes = std::move(bytes)] {
        if (Client* client = Newest()) WriteAll(*client, bytes.data(), bytes.size());
    });
}

void CTestPeer::SendSplit(std::uint16_t main, std::uint16_t sub, std::vector<std::uint8_t> data)
{
    Post([this, bytes = Frame(main, sub, data)] {
        Client* client = Newest();
        if (client == nullptr) return;
        FlushClient(*client);
        for (std::uint8_t byte : bytes) {
            WriteAll(*client, &byte, 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
}

void CTestPeer::SendBadHeader()
{
    std::vector<std::uint8_t> bytes = Frame(1, 2, {0xAA, 0xBB, 0xCC});
    bytes[0] ^= 0xFF;
    SendRaw(std::move(bytes));
}

void CTestPeer::SendHugeSize()
{
    std::vector<std::uint8_t> bytes(Zeltor::kFrameHeaderSize + 16, 0x11);
    Zeltor::EncodeFrameHeader({1, 2, 0x00010000}, bytes.data());  // 65536: one too many
    SendRaw(std::move(bytes));
}

void CTestPeer::SendHalfFrameAndClose(std::uint16_t main, std::uint16_t sub, std::uint16_t size)
{
    std::vector<std::uint8_t> bytes = Frame(main, sub, std::vector<std::uint8_t>(size, 0x5C));
    bytes.resize(Zeltor::kFrameHeaderSize + size / 2);
    SendRaw(std::move(bytes));
    CloseClient();
}

void CTestPeer::CloseClient()
{
    Post([this] {
        if (m_clients.empty()) return;
        FlushClient(*m_clients.back());
        DropClient(m_clients.size() - 1);
    });
}

void CTestPeer::SetReading(bool read)
{
    Post([this, read] { m_reading = read; });
}

std::vector<PeerMessage> CTestPeer::Messages() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_messages;
}

std::size_t CTestPeer::MessageCount() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_messageCount;
}

int CTestPeer::Accepted() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_accepted;
}

bool CTestPeer::ClientConnected() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_open > 0;
}

bool CTestPeer::WaitForMessages(std::size_t count, int timeoutMs) const
{
    std::unique_lock<std::mutex> guard(m_lock);
    return m_changed.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return m_messageCount >= count; });
}

bool CTestPeer::WaitForAccepted(int count, int timeoutMs) const
{
    std::unique_lock<std::mutex> guard(m_lock);
    return m_changed.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return m_accepted >= count; });
}

bool CTestPeer::WaitForClientGone(int timeoutMs) const
{
    std::unique_lock<std::mutex> guard(m_lock);
    return m_changed.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return m_accepted > 0 && m_open == 0; });
}

CTestPeer::Client* CTestPeer::Newest()
{
    return m_clients.empty() ? nullptr : m_clients.back().get();
}

void CTestPeer::Run()
{
    std::vector<pollfd> fds;
    for (;;) {
        std::vector<std::function<void()>> actions;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            if (m_stop) return;
            actions.swap(m_actions);
        }
        for (auto& action : actions) action();

        fds.clear();
        fds.push_back({m_wakeFd, POLLIN, 0});
        fds.push_back({m_listenFd, static_cast<short>(m_options.accept ? POLLIN : 0), 0});
        for (auto& client : m_clients) {
            short events = m_reading ? POLLIN : 0;
            if (client->outSent < client->out.size()) events |= POLLOUT;
            fds.push_back({client->fd, events, 0});
        }
        if (::poll(fds.data(), fds.size(), -1) < 0) continue;

        if (fds[0].revents & POLLIN) {
            std::uint64_t count;
            [[maybe_unused]] auto n = ::read(m_wakeFd, &count, sizeof count);
        }
        if (fds[1].revents & POLLIN) AcceptOne();
        // Clients can be dropped while handled: walk a copy of the descriptors.
        for (std::size_t i = 2; i < fds.size(); ++i) {
            const int fd = fds[i].fd;
            const short ready = fds[i].revents;
            if (ready == 0) continue;
            for (auto& client : m_clients) {
                if (client->fd != fd) continue;
                if (ready & POLLOUT) FlushClient(*client);
                if (ready & (POLLIN | POLLHUP | POLLERR)) ReadClient(*client);
                break;
            }
        }
    }
}

void CTestPeer::AcceptOne()
{
    const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return;
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    auto client = std::make_unique<Client>();
    client->fd = fd;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        client->number = ++m_accepted;
        ++m_open;
    }
    m_clients.push_back(std::move(client));
    m_changed.notify_all();
}

void CTestPeer::ReadClient(Client& client)
{
    const int fd = client.fd;
    bool gone = false;
    for (;;) {
        auto space = client.reader.WriteSpace(65536);
        const ssize_t n = ::recv(fd, space.data(), space.size(), 0);
        if (n > 0) {
            client.reader.Commit(static_cast<std::size_t>(n));
            if (static_cast<std::size_t>(n) < space.size()) break;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        gone = true;
        break;
    }
    const int number = client.number;
    for (;;) {
        Zeltor::FrameReader::Frame frame;
        const auto result = client.reader.NextFrame(frame);
        if (result == Zeltor::FrameReader::Result::NeedMore) break;
        if (result == Zeltor::FrameReader::Result::Broken) {
            {
                std::lock_guard<std::mutex> guard(m_lock);
                m_scriptErrors.push_back(std::string("bad frame from client: ") +
                                         Zeltor::HeaderCheckText(client.reader.BrokenReason()));
            }
            gone = true;
            break;
        }
        PeerMessage message;
        message.main = frame.header.main;
        message.sub = frame.header.sub;
        message.data.assign(frame.data, frame.data + frame.header.size);
        message.connection = number;
        HandleRequest(message);
    }
    if (gone) {
        for (std::size_t i = 0; i < m_clients.size(); ++i) {
            if (m_clients[i]->fd == fd) {
                DropClient(i);
                break;
            }
        }
    }
}

void CTestPeer::HandleRequest(const PeerMessage& request)
{
    std::vector<PeerMessage> replies;
    Handler handler;
    {
        // Recorded and matched in one step, so a waiter that sees the message also sees
        // the script advanced.
        std::lock_guard<std::mutex> guard(m_lock);
        ++m_messageCount;
        if (m_options.record) m_messages.push_back(request);
        if (!m_script.empty()) {
            Expected& next = m_script.front();
            if (next.main == request.main && next.sub == request.sub) {
                replies = std::move(next.replies);
                m_script.pop_front();
            } else {
                m_scriptErrors.push_back(std::to_string(request.main) + "/" +
                                         std::to_string(request.sub) + ", expected " +
                                         std::to_string(next.main) + "/" +
                                         std::to_string(next.sub));
            }
        } else {
            handler = m_handler;
        }
    }
    for (const PeerMessage& reply : replies) Send(reply);
    if (handler) handler(*this, request);
    m_changed.notify_all();
}

void CTestPeer::WriteAll(Client& client, const std::uint8_t* bytes, std::size_t size)
{
    client.out.insert(client.out.end(), bytes, bytes + size);
    FlushClient(client);
}

void CTestPeer::FlushClient(Client& client)
{
    while (client.outSent < client.out.size()) {
        const ssize_t n = ::send(client.fd, client.out.data() + client.outSent,
                                 client.out.size() - client.outSent, MSG_NOSIGNAL);
        if (n > 0) {
            client.outSent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        client.out.clear();  // the client is gone; reading will notice
        client.outSent = 0;
        return;
    }
    client.out.clear();
    client.outSent = 0;
}

void CTestPeer::DropClient(std::size_t index)
{
    ::close(m_clients[index]->fd);
    m_clients.erase(m_clients.begin() + static_cast<std::ptrdiff_t>(index));
    {
        std::lock_guard<std::mutex> guard(m_lock);
        --m_open;
    }
    m_changed.notify_all();
}

}  // namespace TestSupport
