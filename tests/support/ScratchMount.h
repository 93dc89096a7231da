// A small file system of its own over a folder (tmpfs, mounted while the object lives), for
// a folder that is full or read-only the way a disk is. Needs the right to mount: root, or
// a mount namespace of the test's own (ChildTest.h).
#pragma once

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/mount.h>

namespace testsupport {

class ScratchMount {
public:
    // `options` as mount(8) takes them for tmpfs ("size=64k").
    ScratchMount(const std::string& path, const char* options, bool readOnly = false) : m_path(path)
    {
        std::filesystem::create_directories(path);
        m_mounted = ::mount("tmpfs", path.c_str(), "tmpfs", readOnly ? MS_RDONLY : 0, options) == 0;
        if (!m_mounted)
            m_error = std::strerror(errno);
    }
    ~ScratchMount() { Unmount(); }
    ScratchMount(const ScratchMount&) = delete;
    ScratchMount& operator=(const ScratchMount&) = delete;

    bool Mounted() const { return m_mounted; }
    const std::string& Error() const { return m_error; }
    // Gives the file system another size; what it holds stays. False when it is not mounted
    // or refuses.
    bool Resize(const char* options)
    {
        return m_mounted && ::mount("tmpfs", m_path.c_str(), "tmpfs", MS_REMOUNT, options) == 0;
    }
    void Unmount()
    {
        if (m_mounted)
            ::umount2(m_path.c_str(), MNT_DETACH);
        m_mounted = false;
    }

private:
    std::string m_path;
    bool m_mounted = false;
    std::string m_error;
};

}  // namespace testsupport
