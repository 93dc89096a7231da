// Folders of this user's own for names that no other local user may see or take: the room
// channels and shared blocks (platform/ostrel) and the single-instance lock and socket.
//
// A folder is reached one folder at a time from "/": every folder on the way must be
// root's or this user's and writable by nobody else, or sticky (where nobody else can move
// or remove what is this user's). The private folder itself is given without links; on the
// way to the folder a private folder is made in, only links of root's or this user's are
// followed (another user's link, in a sticky folder say, could lead anywhere, and be
// changed between two walks). A private folder is then a real
// folder of this user's with no group or other permission bits. It is held open
// (CPrivateFolder), and every name in it is made, opened, bound, connected to and removed
// through its descriptor, so no change of a path after the check can lead a use elsewhere.
// A folder that fails a check is refused, never repaired.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <sys/un.h>

namespace win32 {

// The longest name a socket in a private folder may have (CPrivateFolder::SocketAddress).
inline constexpr std::size_t kMaxSocketName = 32;

class CPrivateFolder {
public:
    ~CPrivateFolder();
    CPrivateFolder(const CPrivateFolder&) = delete;
    CPrivateFolder& operator=(const CPrivateFolder&) = delete;

    // The private folder `path` (an absolute path without links), open; null (with the
    // reason in `problem`) when it is not one.
    static std::shared_ptr<CPrivateFolder> Open(const std::string& path, std::string* problem = nullptr);
    // The private folder `name` in the folder `parent`, made (mode 0700) when missing.
    // `parent` (its links followed when they are root's or this user's) must be this
    // user's and writable by nobody else; when it is not, `parentRefused` is set besides
    // the reason.
    static std::shared_ptr<CPrivateFolder> MakeIn(const std::string& parent, const char* name,
                                                  std::string* problem = nullptr, bool* parentRefused = nullptr);

    // A descriptor of the folder for the *at calls; readable, so that it can be listed.
    int Descriptor() const { return m_fd; }
    const std::string& Path() const { return m_path; }
    // The path of `name` in it, for messages and for the programs told where it is.
    std::string PathOf(const std::string& name) const { return m_path + "/" + name; }
    // True while it is still there and private.
    bool IsStillPrivate(std::string* problem = nullptr) const;
    // The address of the socket `name` (one plain name of at most kMaxSocketName bytes) in
    // the folder, reached through the descriptor ("/proc/self/fd/<n>/<name>"), or through
    // the folder's path where /proc does not show the descriptor. The length to bind or
    // connect with; 0 (with the reason) when the name is not usable or the path too long.
    socklen_t SocketAddress(const std::string& name, sockaddr_un& address, std::string* problem = nullptr) const;

private:
    CPrivateFolder(int fd, std::string path) : m_fd(fd), m_path(std::move(path)) {}
    int m_fd;
    std::string m_path;
};

// The program's folder in the user's runtime folder: "$XDG_RUNTIME_DIR/tarnwick".
struct RuntimeFolder {
    // Open and private (made when missing); null when there is none.
    std::shared_ptr<CPrivateFolder> folder;
    // The runtime folder is trusted, but the program's folder in it is refused: why.
    std::string refused;
    // XDG_RUNTIME_DIR is set but not used: why. It is used only when it is an absolute path
    // to a folder of this user's that nobody else can write, and short enough that the
    // program's folder's sockets fit a socket address by their path.
    std::string passedOver;
};
RuntimeFolder OpenRuntimeFolder();

// `prefix` and 16 hexadecimal digits of a 64-bit hash (FNV-1a) of `text`: a name of the
// same length for any text.
std::string HashedName(std::string_view prefix, std::string_view text);

}  // namespace win32
