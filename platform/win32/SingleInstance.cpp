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

// The user's private folder for the lock and its socket (PrivateFolder.h):
// "$XDG_RUNTIME_DIR/tarnwick", else "instance" in the configuration folder. False (the
// folder's path set all the same, for the report) when it cannot be had.
bool LockFolder(std::string& folder, std::string& problem)
{
    if (RuntimeSubfolder(folder, &problem))
        return true;
    if (!folder.empty())
        return false;  // XDG_RUNTIME_DIR is set, but its folder cannot be had
    CreateFolderPath(ConfigFolderPath(), 0700);  // a folder that cannot be made is told below
    folder = ConfigFolderPath() + "/instance";
    return MakePrivateFolder(folder, &problem);
}

// The lock file that holds a name.
std::string LockPath(const std::string& folder, const std::string& name)
{
    return folder + "/tarnwick-" + Token(name) + ".lock";
}

// The socket beside it, named by the name's hash alone so that its path stays short:
// "<folder>/instance-<hash>.sock". Its length, or 0 when the path is too long.
socklen_t Address(const std::string& folder, const std::string& name, sockaddr_un& address)
{
    std::memset(&address, 0, sizeof(address));
    address.sun_family = AF_UNIX;
    const std::string token = Token(name);
    const std::string path = folder + "/instance-" + token.substr(token.size() - 16) + ".sock";
    if (path.size() >= sizeof(address.sun_path))
        return 0;
    std::memcpy(address.sun_path, path.data(), path.size());
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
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
        ::unlink(m_socketPath.c_str());  // while the lock is still held
    }
    if (m_lockFile >= 0)
        ::close(m_lockFile);  // releases the lock
}

CSingleInstance::Role CSingleInstance::Acquire()
{
    if (m_role == Role::First || m_role == Role::Second)
        return m_role;
    std::string folder, problem;
    const bool folderUsable = LockFolder(folder, problem);
    const std::string path = LockPath(folder, m_name);
    if (!folderUsable) {
        Report(Utf8ToGbk("The single-instance lock " + path + " cannot be opened: " + problem).c_str());
        return m_role = Role::Failed;
    }
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        Report(Utf8ToGbk("The single-instance lock " + path + " cannot be opened: " + std::strerror(errno)).c_str());
        return m_role = Role::Failed;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK) {
            m_folder = folder;
            return m_role = Role::Second;
        }
        Report(Utf8ToGbk("The single-instance lock " + path + " cannot be taken: " + std::strerror(err)).c_str());
        return m_role = Role::Failed;
    }
    m_lockFile = fd;
    m_folder = folder;
    m_role = Role::First;

    sockaddr_un address;
    const socklen_t length = Address(folder, m_name, address);
    if (length == 0) {
        Report(Utf8ToGbk("The single-instance request socket cannot be opened: the path in " + folder +
                         " is longer than a socket address takes").c_str());
        return m_role;
    }
    // A socket file left there is a first instance's that ended (its lock went with it):
    // only the lock's holder binds here.
    ::unlink(address.sun_path);
    int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listener >= 0 && ::bind(listener, reinterpret_cast<sockaddr*>(&address), length) == 0) {
        m_socketPath = address.sun_path;
        if (::listen(listener, 8) == 0) {
            m_listener = listener;
            return m_role;
        }
        ::unlink(m_socketPath.c_str());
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
    std::string folder = m_folder, problem;
    if (folder.empty() && !LockFolder(folder, problem))
        return false;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_un address;
    const socklen_t length = Address(folder, m_name, address);
    if (length == 0) {
        ::close(fd);
        return false;
    }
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
