/*
 * Implements the socket-test helpers. RecordingSink appends one SinkEvent per connect, read or
 * close notification and can run a hook after each read. NotASink answers only the IUnknownEx
 * query. FakeTimerHost passes descriptor watching to the real GUI host but keeps timers in a map
 * until the test calls Fire. ClosedPort holds a loopback port that is bound but never listening.
 */
#include "tests/platform/zeltor/SocketTestKit.h"

#include <cstdlib>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ZeltorTest {

void* RecordingSink::QueryInterface(const GUID* iid, std::uint32_t version)
{
    // A version that is not compatible gets null for every interface.
    if (!IsInterfaceVersionCompatible(version, VER_IClientSocketSink)) return nullptr;
    if (IsEqualGUID(iid, &IID_IClientSocketSink) || IsEqualGUID(iid, &IID_IUnknownEx)) {
        // The cast returns the IClientSocketSink part of the object, the same pointer for either
        // interface.
        return static_cast<IClientSocketSink*>(this);
    }
    return nullptr;
}

bool RecordingSink::OnSocketConnect(int error, const char* errorText, IClientSocket*)
{
    SinkEvent event;
    event.kind = SinkEvent::Connect;
    event.error = error;
    // A null text is recorded as "(null)", so text always holds a string.
    event.text = errorText != nullptr ? errorText : "(null)";
    events.push_back(event);
    return true;
}

bool RecordingSink::OnSocketRead(CMD_Command command, void* data, std::uint16_t size,
                                 IClientSocket* socket)
{
    SinkEvent event;
    event.kind = SinkEvent::Read;
    event.main = command.wMainCmdID;
    event.sub = command.wSubCmdID;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    // Copies the size bytes into the record, so later checks do not depend on the caller's buffer.
    event.data.assign(bytes, bytes + size);
    // Recorded before the hook runs, so any close the hook causes appears after this read.
    events.push_back(std::move(event));
    if (afterRead) afterRead(socket, bytes, size);
    return true;
}

bool RecordingSink::OnSocketClose(IClientSocket*, bool closedByServer)
{
    SinkEvent event;
    event.kind = SinkEvent::Close;
    event.closedByServer = closedByServer;
    events.push_back(event);
    return true;
}

std::size_t RecordingSink::Count(SinkEvent::Kind kind) const
{
    std::size_t n = 0;
    // The comparison adds 1 or 0.
    for (const SinkEvent& e : events) n += e.kind == kind;
    return n;
}

std::vector<SinkEvent> RecordingSink::Reads() const
{
    std::vector<SinkEvent> reads;
    for (const SinkEvent& e : events) {
        if (e.kind == SinkEvent::Read) reads.push_back(e);
    }
    return reads;
}

void* NotASink::QueryInterface(const GUID* iid, std::uint32_t version)
{
    if (IsInterfaceVersionCompatible(version, VER_IUnknownEx) && IsEqualGUID(iid, &IID_IUnknownEx)) {
        return this;
    }
    return nullptr;
}

void FakeTimerHost::Watch(int fd, unsigned events, DescriptorCallback callback)
{
    Zeltor::GuiEventHost().Watch(fd, events, std::move(callback));
}

void FakeTimerHost::SetEvents(int fd, unsigned events)
{
    Zeltor::GuiEventHost().SetEvents(fd, events);
}

void FakeTimerHost::Unwatch(int fd) { Zeltor::GuiEventHost().Unwatch(fd); }

FakeTimerHost::TimerId FakeTimerHost::StartTimer(unsigned milliseconds, TimerCallback callback)
{
    // Ids start at 1 and are never reused. The map is ordered by id, which keeps PendingDelays in
    // start order.
    m_timers[++m_last] = {milliseconds, std::move(callback)};
    return m_last;
}

void FakeTimerHost::StopTimer(TimerId id) { m_timers.erase(id); }

std::vector<unsigned> FakeTimerHost::PendingDelays() const
{
    std::vector<unsigned> delays;
    for (const auto& [id, timer] : m_timers) delays.push_back(timer.delay);
    return delays;
}

int FakeTimerHost::Fire(unsigned milliseconds)
{
    // Due ids are collected first because callbacks may start or stop timers. A timer started
    // during Fire is not in the list and waits for a later call.
    std::vector<TimerId> due;
    for (const auto& [id, timer] : m_timers) {
        if (timer.delay == milliseconds) due.push_back(id);
    }
    int fired = 0;
    for (TimerId id : due) {
        auto it = m_timers.find(id);
        // An earlier callback may already have stopped this timer.
        if (it == m_timers.end()) continue;
        TimerCallback callback = std::move(it->second.callback);
        // Removed before it runs, so a callback can start a new timer without touching this entry.
        // For example, timers at 100, 500 and 100 make Fire(100) return 2 and leave 500.
        m_timers.erase(it);
        callback();
        ++fired;
    }
    return fired;
}

ClosedPort::ClosedPort()
{
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
    socklen_t length = sizeof local;
    // Reads back the port that bind chose.
    getsockname(m_fd, reinterpret_cast<sockaddr*>(&local), &length);
    m_port = ntohs(local.sin_port);
}

// Closing the socket gives the port back.
ClosedPort::~ClosedPort() { ::close(m_fd); }

}  // namespace ZeltorTest
