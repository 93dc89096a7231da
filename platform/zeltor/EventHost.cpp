#include "platform/zeltor/EventHost.h"

#include <QTimer>

#include <map>
#include <memory>
#include <vector>

#include "platform/win32/DescriptorWatch.h"

namespace Zeltor {

namespace {

// Descriptors go through the platform's descriptor watch. Time-outs are plain Qt timers
// rather than window timers: this code also runs inside the loadable module, which has no
// window of its own, and both are driven by the same Qt dispatcher of the GUI thread.
class GuiHost final : public IEventHost {
public:
    GuiHost() = default;
    GuiHost(const GuiHost&) = delete;
    GuiHost& operator=(const GuiHost&) = delete;

    // Runs when the module is unloaded or the program ends; by then every socket is gone,
    // so this only frees what a late caller left behind.
    ~GuiHost() override
    {
        for (auto& [id, timer] : m_timers) delete timer.timer;
        for (QTimer* timer : m_retired) delete timer;
    }

    void Watch(int fd, unsigned events, DescriptorCallback callback) override
    {
        Unwatch(fd);
        Entry& entry = m_watches[fd];
        entry.watch = std::make_unique<win32::CDescriptorWatch>(fd);
        entry.callback = std::make_shared<DescriptorCallback>(std::move(callback));
        Apply(entry, events);
    }

    void SetEvents(int fd, unsigned events) override
    {
        auto it = m_watches.find(fd);
        if (it != m_watches.end()) Apply(it->second, events);
    }

    void Unwatch(int fd) override { m_watches.erase(fd); }

    TimerId StartTimer(unsigned milliseconds, TimerCallback callback) override
    {
        const TimerId id = ++m_lastTimer;
        auto* timer = new QTimer;
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer, &QTimer::timeout, [this, id] { FireTimer(id); });
        m_timers[id] = {timer, std::move(callback)};
        timer->start(static_cast<int>(milliseconds));
        return id;
    }

    void StopTimer(TimerId id) override
    {
        auto it = m_timers.find(id);
        if (it == m_timers.end()) return;
        Retire(it->second.timer);
        m_timers.erase(it);
    }

private:
    struct Entry {
        std::unique_ptr<win32::CDescriptorWatch> watch;
        // Shared with the watch's call-backs, which may outlive the entry by a moment
        // (a call-back that unwatches its own descriptor).
        std::shared_ptr<DescriptorCallback> callback;
    };
    struct Timer {
        QTimer* timer = nullptr;
        TimerCallback callback;
    };

    static void Apply(Entry& entry, unsigned events)
    {
        std::weak_ptr<DescriptorCallback> weak = entry.callback;
        const bool read = (events & kReadable) != 0;
        const bool write = (events & kWritable) != 0;
        if (read != entry.watch->IsWatchingRead()) {
            entry.watch->SetReadable(read ? win32::CDescriptorWatch::Callback([weak] {
                if (auto callback = weak.lock()) (*callback)(kReadable);
            })
                                          : nullptr);
        }
        if (write != entry.watch->IsWatchingWrite()) {
            entry.watch->SetWritable(write ? win32::CDescriptorWatch::Callback([weak] {
                if (auto callback = weak.lock()) (*callback)(kWritable);
            })
                                           : nullptr);
        }
    }

    // A Qt timer is never deleted inside its own signal: while one fires, retired timers
    // wait until it has returned.
    void Retire(QTimer* timer)
    {
        timer->stop();
        QObject::disconnect(timer, nullptr, nullptr, nullptr);
        if (m_firing > 0) {
            m_retired.push_back(timer);
        } else {
            delete timer;
        }
    }

    void FireTimer(TimerId id)
    {
        auto it = m_timers.find(id);
        if (it == m_timers.end()) return;
        TimerCallback callback = std::move(it->second.callback);
        ++m_firing;
        Retire(it->second.timer);
        m_timers.erase(it);
        callback();
        if (--m_firing > 0) return;
        std::vector<QTimer*> retired;
        retired.swap(m_retired);
        for (QTimer* timer : retired) delete timer;
    }

    std::map<int, Entry> m_watches;
    std::map<TimerId, Timer> m_timers;
    std::vector<QTimer*> m_retired;
    TimerId m_lastTimer = 0;
    int m_firing = 0;
};

}  // namespace

IEventHost& GuiEventHost()
{
    static GuiHost host;
    return host;
}

}  // namespace Zeltor
