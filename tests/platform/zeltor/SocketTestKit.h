// Shared parts of the client-socket tests: a sink that records every notification, the
// component loaded by name as the lobby loads it, and a fake clock for connect time-outs.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/zeltor/ClientSocket.h"
#include "platform/zeltor/EventHost.h"

namespace ZeltorTest {

struct SinkEvent {
    enum Kind { Connect, Read, Close } kind = Connect;
    int error = 0;
    std::string text;
    std::uint16_t main = 0, sub = 0;
    std::vector<std::uint8_t> data;
    bool closedByServer = false;
};

class RecordingSink final : public IClientSocketSink {
public:
    bool IsValid() override { return true; }
    bool Release() override { return true; }  // owned by the test
    void* QueryInterface(const GUID* iid, std::uint32_t version) override;

    bool OnSocketConnect(int error, const char* errorText, IClientSocket* socket) override;
    bool OnSocketRead(CMD_Command command, void* data, std::uint16_t size,
                      IClientSocket* socket) override;
    bool OnSocketClose(IClientSocket* socket, bool closedByServer) override;

    std::size_t Count(SinkEvent::Kind kind) const;
    std::vector<SinkEvent> Reads() const;

    std::vector<SinkEvent> events;
    // Optional hook run after a read was recorded, with the message as the socket handed
    // it over (may close or release the socket, or run a nested loop).
    std::function<void(IClientSocket*, const std::uint8_t* data, std::uint16_t size)> afterRead;
};

// An object that is not a socket sink (answers only IUnknownEx).
class NotASink final : public IUnknownEx {
public:
    bool IsValid() override { return true; }
    bool Release() override { return true; }
    void* QueryInterface(const GUID* iid, std::uint32_t version) override;
};

// Descriptors go to the real GUI host; timers only fire when the test says so.
class FakeTimerHost final : public Zeltor::IEventHost {
public:
    void Watch(int fd, unsigned events, DescriptorCallback callback) override;
    void SetEvents(int fd, unsigned events) override;
    void Unwatch(int fd) override;
    TimerId StartTimer(unsigned milliseconds, TimerCallback callback) override;
    void StopTimer(TimerId id) override;

    // Delays of the timers still pending, in start order.
    std::vector<unsigned> PendingDelays() const;
    // Fires every pending timer whose delay is `milliseconds`; how many fired.
    int Fire(unsigned milliseconds);

private:
    struct Timer {
        unsigned delay;
        TimerCallback callback;
    };
    std::map<TimerId, Timer> m_timers;
    TimerId m_last = 0;
};

// A port on 127.0.0.1 that is bound but never listens, so connects to it are refused.
class ClosedPort {
public:
    ClosedPort();
    ~ClosedPort();
    ClosedPort(const ClosedPort&) = delete;
    ClosedPort& operator=(const ClosedPort&) = delete;
    std::uint16_t Port() const { return m_port; }

private:
    int m_fd = -1;
    std::uint16_t m_port = 0;
};

}  // namespace ZeltorTest
