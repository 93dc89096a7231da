/*
 * Keeps the watch's state in a shared Impl, while each notifier's slot captures only a weak
 * pointer to it, so an activation after the watch is gone finds nothing and returns. A notifier is
 * made when a call-back is set and dropped when it is cleared. depth counts the call-backs that
 * are running, so dropping a notifier from inside one defers its deletion to the event loop.
 */
#include "platform/win32/DescriptorWatch.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <stdexcept>

namespace win32 {

struct CDescriptorWatch::Impl {
    int fd = -1;
    int depth = 0;  // call-backs of this watch running now
    Callback onRead;
    Callback onWrite;
    QSocketNotifier* readNotifier = nullptr;
    QSocketNotifier* writeNotifier = nullptr;
};

namespace {

using Impl = CDescriptorWatch::Impl;

// A notifier whose own call-back is running is not deleted under it: it is switched off and
// deleted by the loop afterwards (it belongs to the application object until then).
void DropNotifier(Impl& impl, QSocketNotifier*& notifier)
{
    if (notifier == nullptr)
        return;
    notifier->setEnabled(false);
    // With its slot cut, a notifier left for deleteLater can no longer reach Fire.
    QObject::disconnect(notifier, nullptr, nullptr, nullptr);
    if (impl.depth > 0)
        notifier->deleteLater();
    else
        delete notifier;
    notifier = nullptr;
}

void Fire(const std::weak_ptr<Impl>& weak, bool read)
{
    // The lock keeps Impl alive until the call-back returns, even when the call-back destroys the
    // watch, so the decrement below touches live memory.
    std::shared_ptr<Impl> impl = weak.lock();
    if (!impl)
        return;
    // A copy: the call-back may replace or drop itself.
    CDescriptorWatch::Callback callback = read ? impl->onRead : impl->onWrite;
    if (!callback)
        return;
    ++impl->depth;
    callback();
    --impl->depth;
}

QSocketNotifier* MakeNotifier(const std::shared_ptr<Impl>& impl, bool read)
{
    auto* notifier = new QSocketNotifier(impl->fd, read ? QSocketNotifier::Read : QSocketNotifier::Write,
                                         QCoreApplication::instance());
    std::weak_ptr<Impl> weak = impl;
    QObject::connect(notifier, &QSocketNotifier::activated, [weak, read] { Fire(weak, read); });
    return notifier;
}

}  // namespace

CDescriptorWatch::CDescriptorWatch(int fd) : m_impl(std::make_shared<Impl>())
{
    if (QCoreApplication::instance() == nullptr)
        throw std::logic_error("CDescriptorWatch needs a QCoreApplication");
    m_impl->fd = fd;
}

CDescriptorWatch::~CDescriptorWatch()
{
    DropNotifier(*m_impl, m_impl->readNotifier);
    DropNotifier(*m_impl, m_impl->writeNotifier);
    // Impl may outlive the watch while a Fire holds it; clearing the call-backs releases what they
    // capture now rather than later.
    m_impl->onRead = nullptr;
    m_impl->onWrite = nullptr;
}

int CDescriptorWatch::Descriptor() const { return m_impl->fd; }

void CDescriptorWatch::SetReadable(Callback onReadable)
{
    m_impl->onRead = std::move(onReadable);
    // Replacing one call-back with another keeps the existing notifier, because Fire reads the
    // stored call-back at each activation.
    if (m_impl->onRead && m_impl->readNotifier == nullptr)
        m_impl->readNotifier = MakeNotifier(m_impl, true);
    else if (!m_impl->onRead)
        DropNotifier(*m_impl, m_impl->readNotifier);
}

void CDescriptorWatch::SetWritable(Callback onWritable)
{
    m_impl->onWrite = std::move(onWritable);
    if (m_impl->onWrite && m_impl->writeNotifier == nullptr)
        m_impl->writeNotifier = MakeNotifier(m_impl, false);
    else if (!m_impl->onWrite)
        DropNotifier(*m_impl, m_impl->writeNotifier);
}

bool CDescriptorWatch::IsWatchingRead() const { return m_impl->readNotifier != nullptr; }

bool CDescriptorWatch::IsWatchingWrite() const { return m_impl->writeNotifier != nullptr; }

}  // namespace win32
