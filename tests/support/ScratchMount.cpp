#include "tests/support/ScratchMount.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

namespace {

// A folder held by descriptor, and the path a test reaches it by.
struct HeldFolder {
    std::string path;
    int fd = -1;
};

// Whether the path still leads to the folder held.
bool StillReached(const HeldFolder& folder)
{
    struct stat shown {}, held {};
    return ::stat(folder.path.c_str(), &shown) == 0 && ::fstat(folder.fd, &held) == 0 &&
           shown.st_dev == held.st_dev && shown.st_ino == held.st_ino;
}

// Binds the held folder, with every mount below it, at its path again: the path's folders
// are made on the file system that hides it. "" or what failed.
std::string BindBack(const HeldFolder& folder)
{
    std::error_code error;
    std::filesystem::create_directories(folder.path, error);
    if (error)
        return folder.path + " cannot be made on the scratch file system: " + error.message();
    const int tree = ::open_tree(folder.fd, "", OPEN_TREE_CLONE | OPEN_TREE_CLOEXEC | AT_EMPTY_PATH | AT_RECURSIVE);
    if (tree < 0)
        return folder.path + " cannot be bound back over the scratch file system: " + std::strerror(errno);
    const bool bound = ::move_mount(tree, "", AT_FDCWD, folder.path.c_str(), MOVE_MOUNT_F_EMPTY_PATH) == 0;
    const int moveError = errno;
    ::close(tree);
    return bound ? "" : folder.path + " cannot be bound back over the scratch file system: " + std::strerror(moveError);
}

}  // namespace

ScratchMount::ScratchMount(const std::string& path, const char* options, bool readOnly)
    : ScratchMount(path, options, readOnly, SourceAndBuild())
{
}

ScratchMount::ScratchMount(const std::string& path, const char* options, bool readOnly,
                           const std::vector<std::string>& kept)
    : m_path(path), m_readOnly(readOnly)
{
    std::filesystem::create_directories(path);
    // Held before the new file system can hide them. One that cannot be opened is not
    // reached through this folder either.
    std::vector<HeldFolder> held;
    for (const std::string& folder : kept) {
        const int fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0)
            held.push_back({folder, fd});
    }
    // Writable at first: the kept folders' paths are made on it.
    m_mounted = ::mount("tmpfs", path.c_str(), "tmpfs", 0, options) == 0;
    if (!m_mounted)
        m_error = std::strerror(errno);
    for (const HeldFolder& folder : held) {
        if (m_mounted && !StillReached(folder))
            m_error = BindBack(folder);
        if (!m_error.empty())
            Unmount();
        ::close(folder.fd);
    }
    if (m_mounted && readOnly && ::mount("tmpfs", path.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, options) != 0) {
        m_error = std::string("it cannot be made read-only: ") + std::strerror(errno);
        Unmount();
    }
}

bool ScratchMount::Resize(const char* options)
{
    const unsigned long flags = MS_REMOUNT | (m_readOnly ? MS_RDONLY : 0);
    return m_mounted && ::mount("tmpfs", m_path.c_str(), "tmpfs", flags, options) == 0;
}

void ScratchMount::Unmount()
{
    // The folders bound back over it go with it.
    if (m_mounted)
        ::umount2(m_path.c_str(), MNT_DETACH);
    m_mounted = false;
}

std::vector<std::string> ScratchMount::SourceAndBuild()
{
    return {TARNWICK_TEST_SOURCE_DIR, TARNWICK_TEST_BUILD_DIR};
}

}  // namespace testsupport
