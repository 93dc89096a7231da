/*
 * Keeps one queue for the program, bound to the thread that built it. PostMessage and SendMessage
 * from any thread append under g_lock and write the eventfd once until it is cleared. The GUI
 * thread takes the work through PeekMessage, or through PumpPending, which the socket notifier and
 * the single-shot timerWake call from Qt's dispatcher. A SentMessage is shared between the blocked
 * sender and the GUI thread, which fills in the result and wakes it. Window handles are numbers
 * kept in the windows map, and posting, sending and dispatching check that map. Timers live only
 * on the GUI thread, and each change to them must be followed by ArmTimerWake so Qt wakes for the
 * earliest due time.
 */
#include "platform/win32/MessageQueue.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/win32/Tick.h"
#include "platform/win32/Window.h"
#include "platform/win32/WindowTable.h"

namespace win32 {

namespace {

// A message sent from another thread, answered by the GUI thread.
struct SentMessage {
    MSG msg;
    LRESULT result = 0;
    bool done = false;
    std::mutex lock;
    std::condition_variable cv;

    // Called by the GUI thread with the procedure's result, or by the destructor with 0. result
    // and done are set under lock so the sender's wait predicate sees both. The sender holds its
    // own shared_ptr, so the object lives until both sides are done with it.
    void Answer(LRESULT value)
    {
        std::lock_guard<std::mutex> guard(lock);
        result = value;
        done = true;
        cv.notify_all();
    }
};

// due is an absolute time in the clock's milliseconds. proc may be null; the WM_TIMER then carries
// lParam 0 and goes to the window procedure instead of a call-back.
struct WindowTimer {
    HWND hWnd;
    UINT_PTR id;
    UINT elapse;
    TIMERPROC proc;
    std::uint64_t due;
    std::uint64_t order;  // setting order: breaks ties between timers due at the same time
};

// SetTimer raises smaller intervals to this, so a timer set to 0 or 1 ms is due again at most
// every 10 ms.
constexpr UINT kMinTimerMs = 10;

// Key of the windows map; handles are numbers handed out by RegisterWindow, not object addresses.
inline std::uintptr_t HandleValue(HWND h) { return reinterpret_cast<std::uintptr_t>(h); }

}  // namespace

struct CMessageQueue::Impl {
    explicit Impl(IClock& c) : clock(c) {}

    IClock& clock;
    std::thread::id guiThread;
    // Nonblocking eventfd whose readability drives the socket notifier. signalled records whether
    // a write is still unread, so a burst of posts writes it only once.
    int eventFd = -1;

    // Guarded by g_lock.
    std::deque<MSG> posted;
    std::deque<std::shared_ptr<SentMessage>> sent;
    bool signalled = false;
    std::unordered_map<std::uintptr_t, CWindow*> windows;
    // Handles start at 0x10 and step by 4; each registration takes a new number, so a message left
    // for a retired handle does not reach a later window.
    std::uintptr_t nextHandle = 0x10;

    // GUI thread only.
    std::vector<WindowTimer> timers;
    std::uint64_t timerOrder = 0;
    bool quitPending = false;
    // Copy of the WM_QUIT the pump took; PeekMessage returns it while quitPending holds.
    MSG quitMessage;
    HWND lastWindow = nullptr;
    QSocketNotifier* notifier = nullptr;
    QTimer* timerWake = nullptr;
    // Single-shot timer with no handler; it only ends Wait's blocking dispatcher pass after the
    // requested time.
    QTimer* waitTimer = nullptr;

    void ClearSignalLocked();
    void HandleSent();
    bool TakePosted(MSG* msg, bool remove);
    bool TakeDueTimer(MSG* msg, bool remove);
    void ArmTimerWake();
    bool HasWorkNow();
    void EndNestedLoops();
};

namespace {
// Guards the queue in place and its shared fields; worker threads post under it.
std::mutex g_lock;
// Set and cleared on the GUI thread under g_lock; read by any thread.
std::atomic<CMessageQueue::Impl*> g_impl{nullptr};
// Read through Current() under g_lock; g_impl points to the same queue's Impl and is also loaded
// without the lock by GuiImpl.
CMessageQueue* g_queue = nullptr;

// Null unless a queue exists and the caller is its GUI thread. The GUI-only calls use it to refuse
// other threads, because the timers and quitPending have no lock.
CMessageQueue::Impl* GuiImpl()
{
    CMessageQueue::Impl* impl = g_impl.load(std::memory_order_acquire);
    if (impl == nullptr || impl->guiThread != std::this_thread::get_id())
        return nullptr;
    return impl;
}
}  // namespace

// Caller holds g_lock. Reads the eventfd back to zero so the notifier stops firing, and clears
// signalled so the next post writes it again.
void CMessageQueue::Impl::ClearSignalLocked()
{
    if (!signalled)
        return;
    eventfd_t value = 0;
    (void)eventfd_read(eventFd, &value);
    signalled = false;
}

// Takes one item at a time and releases g_lock before calling the window procedure, so the
// procedure may post or send. Items sent meanwhile are handled in the same call. When the window
// is gone by the item's turn, the answer is 0, so the sender still wakes.
void CMessageQueue::Impl::HandleSent()
{
    for (;;) {
        std::shared_ptr<SentMessage> item;
        {
            std::lock_guard<std::mutex> guard(g_lock);
            if (sent.empty())
                return;
            item = std::move(sent.front());
            sent.pop_front();
        }
        LRESULT result = 0;
        if (CWindow* window = detail::FindWindowObject(item->msg.hwnd))
            result = window->WindowProc(item->msg.message, item->msg.wParam, item->msg.lParam);
        item->Answer(result);
    }
}

// With remove false the front message is copied but stays queued (PM_NOREMOVE). Stale messages
// skipped on the way are removed in either mode.
bool CMessageQueue::Impl::TakePosted(MSG* msg, bool remove)
{
    std::lock_guard<std::mutex> guard(g_lock);
    while (!posted.empty()) {
        const MSG& front = posted.front();
        // Messages of windows destroyed since they were posted are dropped.
        if (front.hwnd != nullptr && windows.find(HandleValue(front.hwnd)) == windows.end()) {
            posted.pop_front();
            continue;
        }
        *msg = front;
        if (remove)
            posted.pop_front();
        return true;
    }
    return false;
}

// Picks, among the due timers, the earliest due time, with ties going to the timer set first. For
// example, at now 120, timers due at 100 with orders 5 and 2 give the one of order 2. Taking it
// sets its due time to now plus its interval rather than its old due time plus the interval, so a
// late timer fires once instead of catching up.
bool CMessageQueue::Impl::TakeDueTimer(MSG* msg, bool remove)
{
    const std::uint64_t now = clock.NowMs();
    WindowTimer* first = nullptr;
    for (WindowTimer& t : timers) {
        if (t.due > now)
            continue;
        if (first == nullptr || t.due < first->due || (t.due == first->due && t.order < first->order))
            first = &t;
    }
    if (first == nullptr)
        return false;
    msg->hwnd = first->hWnd;
    msg->message = WM_TIMER;
    msg->wParam = first->id;
    msg->lParam = reinterpret_cast<LPARAM>(first->proc);
    msg->time = static_cast<DWORD>(now);
    if (remove) {
        first->due = now + first->elapse;
        ArmTimerWake();
    }
    return true;
}

// Starts timerWake for the earliest due time of all timers: 0 when one is already due, capped to
// int range. With no timers it stops timerWake. Starting a running single-shot QTimer restarts it,
// so only the latest call counts.
void CMessageQueue::Impl::ArmTimerWake()
{
    if (timerWake == nullptr)
        return;
    if (timers.empty()) {
        timerWake->stop();
        return;
    }
    std::uint64_t next = timers.front().due;
    for (const WindowTimer& t : timers)
        next = std::min(next, t.due);
    const std::uint64_t now = clock.NowMs();
    const std::uint64_t wait = next > now ? next - now : 0;
    timerWake->start(static_cast<int>(std::min<std::uint64_t>(wait, 0x7FFFFFFF)));
}

// True when Wait must not block: a pending quit, any posted or sent message, or a due timer.
bool CMessageQueue::Impl::HasWorkNow()
{
    if (quitPending)
        return true;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        if (!posted.empty() || !sent.empty())
            return true;
    }
    const std::uint64_t now = clock.NowMs();
    return std::any_of(timers.begin(), timers.end(), [now](const WindowTimer& t) { return t.due <= now; });
}

void CMessageQueue::Impl::EndNestedLoops()
{
    // Every running Qt loop returns, and a loop started from now on returns at once, as the
    // program's end wants; the top-level loop takes the quit with PeekMessage.
    if (QThread::currentThread()->loopLevel() > 0)
        QCoreApplication::exit(static_cast<int>(quitMessage.wParam));
}

// The eventfd exists before g_impl is published, because PostMessage writes to it as soon as it
// sees g_impl. A second queue closes its own eventfd and throws, which leaves the first queue in
// place.
CMessageQueue::CMessageQueue(IClock& clock) : m_impl(std::make_unique<Impl>(clock))
{
    if (QCoreApplication::instance() == nullptr)
        throw std::logic_error("CMessageQueue needs a QCoreApplication");
    Impl& impl = *m_impl;
    impl.guiThread = std::this_thread::get_id();
    impl.eventFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (impl.eventFd < 0)
        throw std::runtime_error("eventfd failed");
    {
        std::lock_guard<std::mutex> guard(g_lock);
        if (g_impl != nullptr) {
            ::close(impl.eventFd);
            throw std::logic_error("a message queue exists already");
        }
        g_impl = &impl;
        g_queue = this;
    }
    // The notifier and timerWake call PumpPending from whichever Qt loop runs, nested loops
    // included. The three Qt objects have no parent and are deleted by the destructor.
    impl.notifier = new QSocketNotifier(impl.eventFd, QSocketNotifier::Read);
    QObject::connect(impl.notifier, &QSocketNotifier::activated, [this] { PumpPending(); });
    impl.timerWake = new QTimer;
    impl.timerWake->setSingleShot(true);
    impl.timerWake->setTimerType(Qt::PreciseTimer);
    QObject::connect(impl.timerWake, &QTimer::timeout, [this] { PumpPending(); });
    impl.waitTimer = new QTimer;
    impl.waitTimer->setSingleShot(true);
    impl.waitTimer->setTimerType(Qt::PreciseTimer);
}

// The Qt objects are deleted first, so no pump is called on the ending queue. g_impl is cleared
// under g_lock so later posts and sends fail, then senders still waiting are answered 0 outside
// the lock.
CMessageQueue::~CMessageQueue()
{
    Impl& impl = *m_impl;
    delete impl.notifier;
    delete impl.timerWake;
    delete impl.waitTimer;
    std::deque<std::shared_ptr<SentMessage>> unanswered;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        g_impl = nullptr;
        g_queue = nullptr;
        unanswered.swap(impl.sent);
        impl.posted.clear();
        impl.windows.clear();
    }
    for (auto& item : unanswered)
        item->Answer(0);
    ::close(impl.eventFd);
}

CMessageQueue* CMessageQueue::Current()
{
    std::lock_guard<std::mutex> guard(g_lock);
    return g_queue;
}

bool CMessageQueue::IsGuiThread() const { return m_impl->guiThread == std::this_thread::get_id(); }

void CMessageQueue::PumpPending()
{
    Impl& impl = *m_impl;
    // count is read in the same locked step that clears the signal; a post after this step signals
    // again and gets its own pump.
    std::size_t count;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        impl.ClearSignalLocked();
        count = impl.posted.size();
    }
    // A quit waits for PeekMessage; what came after it stays queued until then. A nested
    // loop (a modal dialog) that runs meanwhile ends: the quit is for the program.
    if (impl.quitPending) {
        impl.EndNestedLoops();
        return;
    }
    impl.HandleSent();
    // Only what was there at the start: a flood of posts must not starve Qt's own events;
    // later posts have signalled the descriptor again.
    for (std::size_t i = 0; i < count; ++i) {
        MSG msg;
        if (!impl.TakePosted(&msg, true))
            break;
        impl.lastWindow = msg.hwnd;
        if (msg.message == WM_QUIT) {
            impl.quitPending = true;
            impl.quitMessage = msg;
            impl.EndNestedLoops();
            return;
        }
        DispatchMessage(&msg);
        if (impl.quitPending)
            return;
    }
    // Messages sent while the posted ones ran are answered before any timer call-back runs.
    impl.HandleSent();
    // Each timer due now gets one WM_TIMER; its next due time lies after now.
    std::size_t due = impl.timers.size();
    MSG msg;
    while (due-- > 0 && !impl.quitPending && impl.TakeDueTimer(&msg, true)) {
        impl.lastWindow = msg.hwnd;
        DispatchMessage(&msg);
    }
    // Rearms on every path that reaches here, including when a quit stopped the timer loop.
    impl.ArmTimerWake();
}

// Deferred deletes are sent explicitly after the pass, so objects given to deleteLater are freed
// here as well.
void CMessageQueue::ProcessHostEvents()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Returns at once when work is ready or the thread has no dispatcher. Otherwise it runs one
// blocking dispatcher pass. The armed waitTimer ends that pass after ms at the latest, and the
// notifier or timerWake can end it earlier.
void CMessageQueue::Wait(DWORD ms)
{
    Impl& impl = *m_impl;
    if (impl.HasWorkNow())
        return;
    QAbstractEventDispatcher* dispatcher = QThread::currentThread()->eventDispatcher();
    if (dispatcher == nullptr)
        return;
    impl.waitTimer->start(static_cast<int>(std::min<DWORD>(ms, 0x7FFFFFFF)));
    dispatcher->processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    impl.waitTimer->stop();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool CMessageQueue::IsQuitPending() const { return m_impl->quitPending; }

HWND CMessageQueue::LastMessageWindow() const { return m_impl->lastWindow; }

std::size_t CMessageQueue::PostedCount() const
{
    std::lock_guard<std::mutex> guard(g_lock);
    return m_impl->posted.size();
}

int CMessageQueue::EventDescriptor() const { return m_impl->eventFd; }

// ---- the handle table ----

namespace detail {

// GUI thread only; null from any other thread. The insert is made under g_lock because posting
// threads read the map.
HWND RegisterWindow(CWindow* window)
{
    CMessageQueue::Impl* impl = GuiImpl();
    if (impl == nullptr)
        return nullptr;
    std::lock_guard<std::mutex> guard(g_lock);
    const std::uintptr_t value = impl->nextHandle;
    impl->nextHandle += 4;
    impl->windows.emplace(value, window);
    return reinterpret_cast<HWND>(value);
}

// Afterwards, posts to the handle fail, queued messages for it are dropped when reached, and its
// timers are removed. The wake is rearmed only when some timer was removed.
void RetireWindow(HWND hWnd)
{
    CMessageQueue::Impl* impl = GuiImpl();
    if (impl == nullptr || hWnd == nullptr)
        return;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        impl->windows.erase(HandleValue(hWnd));
    }
    auto& timers = impl->timers;
    const auto end = std::remove_if(timers.begin(), timers.end(), [hWnd](const WindowTimer& t) { return t.hWnd == hWnd; });
    if (end != timers.end()) {
        timers.erase(end, timers.end());
        impl->ArmTimerWake();
    }
}

// Any thread. g_impl is read again under g_lock, so once the destructor has cleared it the lookup
// gives null.
CWindow* FindWindowObject(HWND hWnd)
{
    if (hWnd == nullptr)
        return nullptr;
    std::lock_guard<std::mutex> guard(g_lock);
    CMessageQueue::Impl* impl = g_impl.load();
    if (impl == nullptr)
        return nullptr;
    auto it = impl->windows.find(HandleValue(hWnd));
    return it == impl->windows.end() ? nullptr : it->second;
}

}  // namespace detail
}  // namespace win32

using win32::CMessageQueue;
using win32::g_impl;
using win32::g_lock;

// Any thread. Only the first post since the last clear writes the eventfd, so a burst of posts
// wakes the GUI thread once. A null hWnd skips the handle check.
BOOL PostMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    std::lock_guard<std::mutex> guard(g_lock);
    CMessageQueue::Impl* impl = g_impl.load();
    if (impl == nullptr)
        return FALSE;
    if (hWnd != nullptr && impl->windows.find(win32::HandleValue(hWnd)) == impl->windows.end())
        return FALSE;
    impl->posted.push_back(MSG{hWnd, message, wParam, lParam, GetTickCount()});
    if (!impl->signalled) {
        impl->signalled = true;
        (void)eventfd_write(impl->eventFd, 1);
    }
    return TRUE;
}

// On the GUI thread the procedure runs at once and skips the queue. From another thread the item
// is queued and the caller blocks until Answer, which the destructor also gives with 0. A null or
// unknown handle returns 0 without queuing.
LRESULT SendMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (CMessageQueue::Impl* impl = win32::GuiImpl()) {
        (void)impl;
        win32::CWindow* window = win32::detail::FindWindowObject(hWnd);
        return window != nullptr ? window->WindowProc(message, wParam, lParam) : 0;
    }
    auto item = std::make_shared<win32::SentMessage>();
    item->msg = MSG{hWnd, message, wParam, lParam, GetTickCount()};
    {
        std::lock_guard<std::mutex> guard(g_lock);
        CMessageQueue::Impl* impl = g_impl.load();
        if (impl == nullptr || hWnd == nullptr || impl->windows.find(win32::HandleValue(hWnd)) == impl->windows.end())
            return 0;
        impl->sent.push_back(item);
        if (!impl->signalled) {
            impl->signalled = true;
            (void)eventfd_write(impl->eventFd, 1);
        }
    }
    std::unique_lock<std::mutex> wait(item->lock);
    item->cv.wait(wait, [&] { return item->done; });
    return item->result;
}

// A null window passes PostMessage's handle check, so the quit is queued and taken in order like
// any posted message.
void PostQuitMessage(int exitCode) { PostMessage(nullptr, WM_QUIT, static_cast<WPARAM>(exitCode), 0); }

// A quit taken by the pump comes out before everything else, and PM_NOREMOVE leaves it pending.
// Timers are looked at only when no posted message remains. When both queues are found empty the
// eventfd is cleared, so the notifier does not fire for work already taken here.
BOOL PeekMessage(MSG* msg, UINT removeMsg)
{
    CMessageQueue::Impl* impl = win32::GuiImpl();
    if (impl == nullptr || msg == nullptr)
        return FALSE;
    const bool remove = (removeMsg & PM_REMOVE) != 0;
    if (impl->quitPending) {
        *msg = impl->quitMessage;
        if (remove)
            impl->quitPending = false;
        return TRUE;
    }
    impl->HandleSent();
    if (impl->TakePosted(msg, remove) || impl->TakeDueTimer(msg, remove)) {
        if (remove)
            impl->lastWindow = msg->hwnd;
        return TRUE;
    }
    std::lock_guard<std::mutex> guard(g_lock);
    if (impl->posted.empty() && impl->sent.empty())
        impl->ClearSignalLocked();
    return FALSE;
}

LRESULT DispatchMessage(const MSG* msg)
{
    if (msg == nullptr)
        return 0;
    if (msg->message == WM_TIMER && msg->lParam != 0) {
        // Only the call-back that SetTimer was given for this window and id is called: an
        // lParam posted by anyone else, or that of a timer killed since, is no code to run.
        CMessageQueue::Impl* impl = win32::GuiImpl();
        if (impl == nullptr || !IsWindow(msg->hwnd))
            return 0;
        const auto proc = std::find_if(impl->timers.begin(), impl->timers.end(), [msg](const win32::WindowTimer& t) {
            return t.hWnd == msg->hwnd && t.id == msg->wParam && reinterpret_cast<LPARAM>(t.proc) == msg->lParam;
        });
        if (proc == impl->timers.end())
            return 0;
        // The fourth argument is the time the WM_TIMER was made, in the clock's milliseconds cut
        // to DWORD.
        proc->proc(msg->hwnd, WM_TIMER, msg->wParam, msg->time);
        return 0;
    }
    // Any other message, and any WM_TIMER with lParam 0, goes to the window procedure.
    win32::CWindow* window = win32::detail::FindWindowObject(msg->hwnd);
    return window != nullptr ? window->WindowProc(msg->message, msg->wParam, msg->lParam) : 0;
}

// Refused for id 0, for a handle naming no window, or off the GUI thread. Setting an existing
// hWnd/id pair keeps its tie order and counts its due time from now. For example, elapse 3 at now
// 1000 becomes 10, due at 1010.
UINT_PTR SetTimer(HWND hWnd, UINT_PTR id, UINT elapse, TIMERPROC proc)
{
    CMessageQueue::Impl* impl = win32::GuiImpl();
    if (impl == nullptr || id == 0 || win32::detail::FindWindowObject(hWnd) == nullptr)
        return 0;
    elapse = std::max(elapse, win32::kMinTimerMs);
    const std::uint64_t due = impl->clock.NowMs() + elapse;
    auto it = std::find_if(impl->timers.begin(), impl->timers.end(),
                           [&](const win32::WindowTimer& t) { return t.hWnd == hWnd && t.id == id; });
    if (it != impl->timers.end()) {
        it->elapse = elapse;
        it->proc = proc;
        it->due = due;
    } else {
        impl->timers.push_back(win32::WindowTimer{hWnd, id, elapse, proc, due, impl->timerOrder++});
    }
    impl->ArmTimerWake();
    return id;
}

// A WM_TIMER already taken but not yet dispatched still reaches the window procedure when it has
// no call-back. One with a call-back calls nothing, since DispatchMessage no longer finds the
// timer.
BOOL KillTimer(HWND hWnd, UINT_PTR id)
{
    CMessageQueue::Impl* impl = win32::GuiImpl();
    if (impl == nullptr)
        return FALSE;
    auto it = std::find_if(impl->timers.begin(), impl->timers.end(),
                           [&](const win32::WindowTimer& t) { return t.hWnd == hWnd && t.id == id; });
    if (it == impl->timers.end())
        return FALSE;
    impl->timers.erase(it);
    impl->ArmTimerWake();
    return TRUE;
}
