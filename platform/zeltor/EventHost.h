// Where the client socket waits: descriptor readiness and one-shot timers, all delivered
// on the GUI thread. The component talks only to this small interface, so tests can
// replace the clock (connect time-outs) while keeping real sockets.
#pragma once

#include <cstdint>
#include <functional>

namespace Zeltor {

class IEventHost {
public:
    enum : unsigned { kReadable = 1, kWritable = 2 };
    using DescriptorCallback = std::function<void(unsigned events)>;
    using TimerCallback = std::function<void()>;
    using TimerId = std::uint64_t;

    virtual ~IEventHost() = default;

    // Calls `callback` on the GUI thread while `fd` is ready for one of `events`
    // (level-triggered). Watching a descriptor again replaces the earlier watch.
    virtual void Watch(int fd, unsigned events, DescriptorCallback callback) = 0;
    // Changes the events of a watched descriptor.
    virtual void SetEvents(int fd, unsigned events) = 0;
    // Forgets `fd`; safe inside that descriptor's own callback.
    virtual void Unwatch(int fd) = 0;

    // Calls `callback` once, `milliseconds` from now (0: as soon as the loop runs).
    virtual TimerId StartTimer(unsigned milliseconds, TimerCallback callback) = 0;
    // Cancels a timer that has not fired; unknown ids are ignored.
    virtual void StopTimer(TimerId id) = 0;
};

// The GUI thread's event host (driven by the thread's Qt event dispatcher, so modal loops
// keep sockets running). One per loaded copy of this code, living until it is unloaded.
IEventHost& GuiEventHost();

}  // namespace Zeltor
