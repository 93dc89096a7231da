// The client socket's receiving side: a server's byte stream, arriving in segments over a
// real TCP connection on 127.0.0.1, read and cut into messages by the component and handed
// to an owner that looks at every byte and sometimes answers, closes or lets go of the
// socket from inside a message, as owners do.
//
// Input: a control byte (low 4 bits: segment size 1 << n, 1 to 32768 bytes; high 4 bits: the
// owner's habits), then the stream. At the end the server resets the connection.
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <map>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/zeltor/ClientSocketImpl.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/FuzzTarget.h"

namespace {

// Descriptor callbacks and timers run when the target says.
class ManualHost final : public Zeltor::IEventHost {
public:
    void Watch(int fd, unsigned, DescriptorCallback callback) override { m_watches[fd] = std::move(callback); }
    void SetEvents(int, unsigned) override {}
    void Unwatch(int fd) override { m_watches.erase(fd); }
    TimerId StartTimer(unsigned, TimerCallback callback) override
    {
        m_timers[++m_last] = std::move(callback);
        return m_last;
    }
    void StopTimer(TimerId id) override { m_timers.erase(id); }

    // Tells every watched descriptor about `events`; false when none is watched.
    bool Signal(unsigned events)
    {
        if (m_watches.empty())
            return false;
        auto watches = m_watches;  // a callback may unwatch
        for (auto& [fd, callback] : watches) {
            if (m_watches.count(fd) != 0)
                callback(events);
        }
        return true;
    }
    // Fires the zero-delay timers (reports the socket leaves for the loop).
    void RunDueTimers()
    {
        while (!m_timers.empty()) {
            auto timer = m_timers.begin();
            TimerCallback callback = std::move(timer->second);
            m_timers.erase(timer);
            callback();
        }
    }

private:
    std::map<int, DescriptorCallback> m_watches;
    std::map<TimerId, TimerCallback> m_timers;
    TimerId m_last = 0;
};

class Owner final : public IClientSocketSink {
public:
    explicit Owner(unsigned habits) : m_habits(habits) {}
    bool IsValid() override { return true; }
    bool Release() override { return true; }
    void* QueryInterface(const GUID* iid, std::uint32_t version) override { return QuerySocketSink(this, iid, version); }
    bool OnSocketConnect(int, const char*, IClientSocket*) override { return true; }
    bool OnSocketRead(CMD_Command command, void* data, std::uint16_t size, IClientSocket* socket) override
    {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        unsigned sum = command.wMainCmdID ^ command.wSubCmdID;
        for (std::size_t i = 0; i <= size; ++i)  // the data and the zero after it
            sum += bytes[i];
        ++m_messages;
        if ((m_habits & 1) != 0)
            socket->SendData(command.wMainCmdID, command.wSubCmdID, data, size);
        if ((m_habits & 2) != 0 && m_messages == 2)
            socket->CloseSocket((m_habits & 4) != 0);
        if ((m_habits & 8) != 0 && m_messages == 3) {
            socket->Release();
            released = true;
        }
        return sum != 0xFFFFFFFFu;
    }
    bool OnSocketClose(IClientSocket*, bool) override { return true; }

    bool released = false;

private:
    unsigned m_habits;
    unsigned m_messages = 0;
};

struct Listener {
    Listener() { fd = fuzz::ListenOnLoopback(port); }
    int fd = -1;
    std::uint16_t port = 0;
};

// Closes with a reset, so no connection lingers in TIME_WAIT on either side.
void Reset(int fd)
{
    const linger abort{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    ::close(fd);
}

void SendAll(int fd, std::span<const std::uint8_t> bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
}

}  // namespace

TARNWICK_FUZZ_TARGET(client_socket)
{
    static const Listener listener;
    fuzz::InputReader input(data, size);
    const std::uint8_t control = input.U8();
    const std::size_t segment = std::size_t{1} << (control & 0x0F);

    ManualHost host;
    Owner owner(control >> 4);
    auto* socket = new Zeltor::CClientSocket(host);
    socket->SetSocketSink(&owner);
    if (!socket->Connect(htonl(INADDR_LOOPBACK), listener.port, 0))
        std::abort();
    const int peer = ::accept4(listener.fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (peer < 0)
        std::abort();
    host.Signal(Zeltor::IEventHost::kWritable);  // connected

    while (!input.Empty() && !owner.released) {
        SendAll(peer, input.Bytes(segment));
        if (!host.Signal(Zeltor::IEventHost::kReadable | Zeltor::IEventHost::kWritable))
            break;
        host.RunDueTimers();
    }
    Reset(peer);
    if (!owner.released) {
        host.Signal(Zeltor::IEventHost::kReadable);
        host.RunDueTimers();
        if (!owner.released)
            socket->Release();
    }
}
