// A watch on a file descriptor (socket, channel, pipe): call-backs on the GUI thread when it
// becomes readable or writable, driven by Qt's event dispatcher (so they also run inside a
// modal dialog's nested loop). Make, change and destroy it on the GUI thread, after the
// QCoreApplication exists. The watch does not own the descriptor.
//
// A call-back may change or destroy its own watch. A read call-back that leaves data unread
// is called again on the next loop pass; a write call-back keeps being called while the
// descriptor is writable, so stop it (SetWritable(nullptr)) once nothing waits to be written.
#pragma once

#include <functional>
#include <memory>

namespace win32 {

class CDescriptorWatch {
public:
    using Callback = std::function<void()>;

    explicit CDescriptorWatch(int fd);
    ~CDescriptorWatch();
    CDescriptorWatch(const CDescriptorWatch&) = delete;
    CDescriptorWatch& operator=(const CDescriptorWatch&) = delete;

    int Descriptor() const;
    // A call-back starts watching; null stops it.
    void SetReadable(Callback onReadable);
    void SetWritable(Callback onWritable);
    bool IsWatchingRead() const;
    bool IsWatchingWrite() const;

    struct Impl;

private:
    std::shared_ptr<Impl> m_impl;
};

}  // namespace win32
