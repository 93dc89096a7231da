#include "platform/win32/SingleInstance.h"

#include "platform/win32/CodePage.h"
#include "platform/win32/DescriptorWatch.h"
#include "platform/win32/Folders.h"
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

// A file-name-safe form of any text: its plain ASCII letters, digits, "-" and "_" (at most
// 40) and a hash of all its bytes, so different texts never share a token.
std::string Token(const std::string& name)
{
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (unsigned char c : name) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    std::string token;
    for (unsigned char c : name) {
        if (token.size() >= 40)
            break;
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        token += plain ? static_cast<char>(c) : '_';
    }
    char hex[17];
    std::snprintf(hex, sizeof(hex), "%016llx", static_cast<unsigned long long>(hash));
    return token + "-" + hex;
}

// The user's own folder for run-time files: $XDG_RUNTIME_DIR, else the configuration folder.
std::string LockFolder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/')
        return runtime;
    std::string folder = ConfigFolderPath();
    CreateFolderPath(folder, 0700);  // a folder that cannot be made fails the lock, reported there
    return folder;
}

// The lock file that holds a name.
std::string LockPath(const std::string& name)
{
    return LockFolder() + "/tarnwick-" + Token(name) + ".lock";
}

// An abstract socket address (no file) named after the lock file, so that the instance
// holding a lock is the one asked, whichever other runtime folders hold the same name:
// "\0tarnwick-instance/<uid>/<token of the lock's path>".
socklen_t Address(const std::string& lockPath, sockaddr_un& address)
{
    std::memset(&address, 0, sizeof(address));
    address.sun_family = AF_UNIX;
    std::string text = "tarnwick-instance/" + std::to_string(::getuid()) + "/" + Token(lockPath);
    std::size_t length = std::min(text.size(), sizeof(address.sun_path) - 1);
    std::memcpy(address.sun_path + 1, text.data(), length);
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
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
    if (m_listener >= 0)
        ::close(m_listener);
    if (m_lockFile >= 0)
        ::close(m_lockFile);  // releases the lock
}

CSingleInstance::Role CSingleInstance::Acquire()
{
    if (m_role == Role::First || m_role == Role::Second)
        return m_role;
    const std::string path = LockPath(m_name);
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        Report(Utf8ToGbk("The single-instance lock " + path + " cannot be opened: " + std::strerror(errno)).c_str());
        return m_role = Role::Failed;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK)
            return m_role = Role::Second;
        Report(Utf8ToGbk("The single-instance lock " + path + " cannot be taken: " + std::strerror(err)).c_str());
        return m_role = Role::Failed;
    }
    m_lockFile = fd;
    m_role = Role::First;

    int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_un address;
    socklen_t length = Address(path, address);
    if (listener >= 0 && ::bind(listener, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
        ::listen(listener, 8) == 0) {
        m_listener = listener;
    } else {
        // Someone else (another user, say) has the socket name: this instance still holds
        // the name, but cannot be asked to come to the front.
        Report((std::string("The single-instance request socket cannot be opened: ") + std::strerror(errno)).c_str());
        if (listener >= 0)
            ::close(listener);
    }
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
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_un address;
    socklen_t length = Address(LockPath(m_name), address);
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
