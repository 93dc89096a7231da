// A file or folder descriptor, closed with its owner.
#pragma once

#include <unistd.h>

#include <utility>

class CFd {
public:
    CFd() = default;
    explicit CFd(int fd) : m_fd(fd) {}
    ~CFd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // A move leaves the source at -1, so only one owner ever closes the descriptor.
    CFd(CFd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    CFd& operator=(CFd&& other) noexcept
    {
        // The swap hands the old descriptor to `other`, which closes it when it is destroyed.
        std::swap(m_fd, other.m_fd);
        return *this;
    }
    int Get() const { return m_fd; }
    bool IsOpen() const { return m_fd >= 0; }
    // The caller now owns the descriptor and must close it.
    int Release() { return std::exchange(m_fd, -1); }

private:
    int m_fd = -1;
};
