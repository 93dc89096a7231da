#include "platform/zeltor/EventHost.h"

#include <QSocketNotifier>
#include <QTimer>

#include <map>
#include <memory>
#include <vector>

namespace Zeltor {

namespace {

// Qt objects are never deleted inside their own signal: while a callback runs, retired
// notifiers and timers wait in a list that is emptied once the outermost callback returns.
class QtEventHost final : public IEventHost {
public:
    QtEventHost() = default;
    QtEventHost(const QtEventHost&) = delete;
    QtEventHost& operator=(const QtEventHost&) = delete;

    // Runs when the module is unloaded or the program ends; by then every socket is gone,
    // so this only frees what a late caller left behind.
    ~QtEventHost() override
    {
        for (auto& [fd, entry] : m_watches) {
            delete entry.read;
            delete entry.write;
        }
        for (auto& [id, timer] : m_timers) delete timer.timer;
        for (QObject* object : m_retired) delete object;
    }

    void Watch(int fd, unsigned events, DescriptorCallback callback) override
    {
        Unwatch(fd);
        Entry& entry = m_watches[fd];
        entry.callback = std::make_shared<DescriptorCallback>(std::move(callback));
        entry.read = new QSocketNotifier(fd, QSocketNotifier::Read);
        entry.write = new QSocketNotifier(fd, QSocketNotifier::Write);
        QObject::connect(entry.read, &QSocketNotifier::activated,
                         [this, fd] { Dispatch(fd, kReadable); });
        QObject::connect(entry.write, &QSocketNotifier::activated,
                         [this, fd] { Dispatch(fd, kWritable); });
        Apply(entry, events);
    }

    void SetEvents(int fd, unsigned events) override
    {
        auto it = m_watches.find(fd);
        if (it != m_watches.end()) Apply(it->second, events);
    }

    void Unwatch(int fd) override
    {
        auto it = m_watches.find(fd);
        if (it == m_watches.end()) return;
        Retire(it->second.read);
        Retire(it->second.write);
        m_watches.erase(it);
    }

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
        it->second.timer->stop();
        Retire(it->second.timer);
        m_timers.erase(it);
    }

private:
    struct Entry {
        QSocketNotifier* read = nullptr;
        QSocketNotifier* write = nullptr;
        std::shared_ptr<DescriptorCallback> callback;
    };
    struct Timer {
        QTimer* timer = nullptr;
        TimerCallback callback;
    };

    static void Apply(Entry& entry, unsigned events)
    {
        entry.read->setEnabled((events & kReadable) != 0);
        entry.write->setEnabled((events & kWritable) != 0);
    }

    void Retire(QObject* object)
    {
        if (object == nullptr) return;
        if (auto* notifier = qobject_cast<QSocketNotifier*>(object)) notifier->setEnabled(false);
        QObject::disconnect(object, nullptr, nullptr, nullptr);
        if (m_depth > 0) {
            m_retired.push_back(object);
        } else {
            delete object;
        }
    }

    void Dispatch(int fd, unsigned event)
    {
        auto it = m_watches.find(fd);
        if (it == m_watches.end()) return;
        // The callback may unwatch (and so free the entry): keep the function alive.
        std::shared_ptr<DescriptorCallback> callback = it->second.callback;
        Enter();
        (*callback)(event);
        Leave();
    }

    void FireTimer(TimerId id)
    {
        auto it = m_timers.find(id);
        if (it == m_timers.end()) return;
        TimerCallback callback = std::move(it->second.callback);
        Enter();
        Retire(it->second.timer);
        m_timers.erase(it);
        callback();
        Leave();
    }

    void Enter() { ++m_depth; }

    void Leave()
    {
        if (--m_depth > 0) return;
        std::vector<QObject*> retired;
        retired.swap(m_retired);
        for (QObject* object : retired) delete object;
    }

    std::map<int, Entry> m_watches;
    std::map<TimerId, Timer> m_timers;
    std::vector<QObject*> m_retired;
    TimerId m_lastTimer = 0;
    int m_depth = 0;
};

}  // namespace

IEventHost& GuiEventHost()
{
    static QtEventHost host;
    return host;
}

}  // namespace Zeltor
