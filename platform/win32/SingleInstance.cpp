#include "platform/win32/SingleInstance.h"

#include "platform/win32/CodePage.h"
#include "platform/win32/DescriptorWatch.h"
#include "platform/win32/Folders.h"
#include "platform/win32/PrivateFolder.h"
#include "platform/win32/Report.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace win32 {
namespace {

// The lock file of a name: the plain ASCII letters, digits, "-" and "_" of its text (at
// most 40) and a hash of all its bytes, so different texts never share a lock.
std::string LockName(const std::string& name)
{
    std::string plain;
    for (unsigned char c : name) {
        if (plain.size() >= 40)
            break;
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        plain += ok ? static_cast<char>(c) : '_';
    }
    return "tarnwick-" + plain + HashedName("-", name) + ".lock";
}

// The socket beside it, named by the name's hash alone: "instance-<hash>.sock".
std::string SocketName(const std::string& name) { return HashedName("instance-", name) + ".sock"; }

// The user's private folder for the lock and its socket: "$XDG_RUNTIME_DIR/tarnwick" when
// the runtime folder is trusted, else "instance" in the configuration folder (`passedOver`
// says why the runtime folder was not used). Null (with the reason) when it cannot be had.
std::shared_ptr<CPrivateFolder> LockFolder(std::string& problem, std::string& passedOver)
{
    RuntimeFolder runtime = OpenRuntimeFolder();
    passedOver = runtime.passedOver;
    if (runtime.folder != nullptr || !runtime.refused.empty()) {
        problem = runtime.refused;
        return runtime.folder;
    }
    CreateFolderPath(ConfigFolderPath(), 0700);  // a folder that cannot be made is told below
    return CPrivateFolder::MakeIn(ConfigFolderPath(), "instance", &problem);
}

bool SameUser(int socket)
{
    ucred peer{};
    socklen_t size = sizeof(peer);
    return ::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::getuid();
}

}  // namespace

CSingleInstance::CSingleInstance(const char* name) : m_name(name ? name : "") {}

CSingleInstance::~CSingleInstance()
{
    m_watch.reset();
    if (m_listener >= 0) {
        ::close(m_listener);
        ::unlinkat(m_folder->Descriptor(), SocketName(m_name).c_str(), 0);  // while the lock is still held
    }
    if (m_lockFile >= 0)
        ::close(m_lockFile);  // releases the lock
}

CSingleInstance::Role CSingleInstance::Acquire()
{
    if (m_role == Role::First || m_role == Role::Second)
        return m_role;
    std::string problem;
    std::shared_ptr<CPrivateFolder> folder = LockFolder(problem, m_folderNote);
    if (folder == nullptr) {
        Report(Utf8ToGbk("The single-instance lock cannot be had: " + problem).c_str());
        return m_role = Role::Failed;
    }
    const std::string lock = LockName(m_name);
    int fd = ::openat(folder->Descriptor(), lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        Report(Utf8ToGbk("The single-instance lock " + folder->PathOf(lock) + " cannot be opened: " +
                         std::strerror(errno)).c_str());
        return m_role = Role::Failed;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK) {
            m_folder = std::move(folder);
            return m_role = Role::Second;
        }
        Report(Utf8ToGbk("The single-instance lock " + folder->PathOf(lock) + " cannot be taken: " +
                         std::strerror(err)).c_str());
        return m_role = Role::Failed;
    }
    m_lockFile = fd;
    m_folder = std::move(folder);
    m_role = Role::First;

    sockaddr_un address;
    const std::string socketName = SocketName(m_name);
    const socklen_t length = m_folder->SocketAddress(socketName, address, &problem);
    if (length == 0) {
        Report(Utf8ToGbk("The single-instance request socket cannot be opened: " + problem).c_str());
        return m_role;
    }
    // A socket file left there is a first instance's that ended (its lock went with it):
    // only the lock's holder binds here.
    ::unlinkat(m_folder->Descriptor(), socketName.c_str(), 0);
    int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listener >= 0 && ::bind(listener, reinterpret_cast<sockaddr*>(&address), length) == 0) {
        if (::listen(listener, 8) == 0) {
            m_listener = listener;
            return m_role;
        }
        ::unlinkat(m_folder->Descriptor(), socketName.c_str(), 0);
    }
    // This instance still holds the name, but cannot be asked to come to the front.
    Report((std::string("The single-instance request socket cannot be opened: ") + std::strerror(errno)).c_str());
    if (listener >= 0)
        ::close(listener);
    return m_role;
}

int CSingleInstance::HandleRequests()
{
    if (m_listener < 0)
        return 0;
    int taken = 0;
    for (;;) {
        int connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) {
            if (errno == EINTR)
                continue;
            break;  // EAGAIN: none left
        }
        bool fromUs = SameUser(connection);
        ::close(connection);
        if (!fromUs)
            continue;
        ++taken;
        if (m_onActivate)
            m_onActivate();
    }
    return taken;
}

void CSingleInstance::WatchRequests(std::function<void()> onActivate)
{
    SetActivateCallback(std::move(onActivate));
    if (m_listener < 0)
        return;
    m_watch = std::make_unique<CDescriptorWatch>(m_listener);
    m_watch->SetReadable([this] { HandleRequests(); });
}

bool CSingleInstance::AskFirstToActivate()
{
    std::string problem, note;
    const std::shared_ptr<CPrivateFolder> folder = m_folder != nullptr ? m_folder : LockFolder(problem, note);
    sockaddr_un address;
    const socklen_t length = folder != nullptr ? folder->SocketAddress(SocketName(m_name), address) : 0;
    if (length == 0)
        return false;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    int result;
    do {
        result = ::connect(fd, reinterpret_cast<sockaddr*>(&address), length);
    } while (result != 0 && errno == EINTR);
    // The connection itself is the request; it counts only when the listener is ours.
    bool asked = result == 0 && SameUser(fd);
    ::close(fd);
    return asked;
}

}  // namespace win32
