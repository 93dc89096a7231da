#include "platform/ostrel/SharedBlock.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace ostrel {
namespace {

void* Map(int fd, std::size_t size)
{
    void* view = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    return view == MAP_FAILED ? nullptr : view;
}

// Gives the new, empty file `fd` its `size` bytes, zeros with storage behind them: a page of
// a mapping with none (a file only sized, on a full disk) raises SIGBUS when touched. 0, or
// the error (ENOSPC: the disk is full). The size shows only with the storage.
int GiveStorage(int fd, std::size_t size)
{
    int error;
    while ((error = ::posix_fallocate(fd, 0, static_cast<off_t>(size))) == EINTR) {
    }
    if (error != EOPNOTSUPP)
        return error;
    // A file system that cannot reserve space: the bytes are written instead.
    const std::vector<char> zeros(size);
    for (std::size_t done = 0; done < size;) {
        const ssize_t wrote = ::pwrite(fd, zeros.data() + done, size - done, static_cast<off_t>(done));
        if (wrote < 0 && errno != EINTR)
            return errno;
        if (wrote > 0)
            done += static_cast<std::size_t>(wrote);
    }
    return 0;
}

// Makes sure the existing block `fd` of `size` bytes has its storage before it is mapped,
// whoever made it (the size is left as it is). 0, or the error.
int CheckStorage(int fd, std::size_t size)
{
    while (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) != 0) {
        // Where space cannot be reserved, the maker wrote the block's bytes.
        if (errno == EOPNOTSUPP)
            return 0;
        if (errno != EINTR)
            return errno;
    }
    return 0;
}

bool Fail(int* error, int value)
{
    if (error != nullptr)
        *error = value;
    return false;
}

}  // namespace

bool CSharedBlock::Create(const Folder& folder, const std::string& name, std::size_t size, int* error)
{
    Close();
    const std::string file = NameInFolder(kBlockPrefix, name);
    if (file.empty() || size == 0 || folder == nullptr)
        return Fail(error, EINVAL);
    const int fd =
        ::openat(folder->Descriptor(), file.c_str(), O_CREAT | O_EXCL | O_NOFOLLOW | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0)
        return Fail(error, errno);
    // Locked before it has its size: a clean-up that finds a block of its size finds it
    // locked while its creator lives.
    int failure = ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? GiveStorage(fd, size) : errno;
    void* view = failure == 0 ? Map(fd, size) : nullptr;
    if (view == nullptr) {
        if (failure == 0)
            failure = errno;
        ::unlinkat(folder->Descriptor(), file.c_str(), 0);
        ::close(fd);
        return Fail(error, failure);
    }
    m_view = view;
    m_size = size;
    m_folder = folder;
    m_file = file;
    m_lock = fd;
    return true;
}

bool CSharedBlock::Open(const std::string& name)
{
    Close();
    const std::string file = NameInFolder(kBlockPrefix, name);
    Folder folder = file.empty() ? nullptr : OpenChannelFolder();
    if (folder == nullptr)
        return false;
    const int fd = ::openat(folder->Descriptor(), file.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    void* view = nullptr;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 && info.st_uid == ::geteuid() &&
        CheckStorage(fd, static_cast<std::size_t>(info.st_size)) == 0)
        view = Map(fd, static_cast<std::size_t>(info.st_size));
    ::close(fd);
    if (view == nullptr)
        return false;
    m_view = view;
    m_size = static_cast<std::size_t>(info.st_size);
    m_folder = std::move(folder);
    m_file = file;
    return true;
}

void CSharedBlock::Close()
{
    if (m_view == nullptr)
        return;
    ::munmap(m_view, m_size);
    if (m_lock >= 0) {
        ::unlinkat(m_folder->Descriptor(), m_file.c_str(), 0);
        ::close(m_lock);
    }
    m_view = nullptr;
    m_size = 0;
    m_folder.reset();
    m_file.clear();
    m_lock = -1;
}

std::uint16_t CSharedBlock::Load16(std::size_t offset) const
{
    if (m_view == nullptr || offset % 2 != 0 || offset + 2 > m_size)
        return 0;
    return __atomic_load_n(reinterpret_cast<const std::uint16_t*>(static_cast<const char*>(m_view) + offset),
                           __ATOMIC_ACQUIRE);
}

void CSharedBlock::Store16(std::size_t offset, std::uint16_t value)
{
    if (m_view == nullptr || offset % 2 != 0 || offset + 2 > m_size)
        return;
    __atomic_store_n(reinterpret_cast<std::uint16_t*>(static_cast<char*>(m_view) + offset), value, __ATOMIC_RELEASE);
}

std::uint32_t CSharedBlock::Load32(std::size_t offset) const
{
    if (m_view == nullptr || offset % 4 != 0 || offset + 4 > m_size)
        return 0;
    return __atomic_load_n(reinterpret_cast<const std::uint32_t*>(static_cast<const char*>(m_view) + offset),
                           __ATOMIC_ACQUIRE);
}

void CSharedBlock::Store32(std::size_t offset, std::uint32_t value)
{
    if (m_view == nullptr || offset % 4 != 0 || offset + 4 > m_size)
        return;
    __atomic_store_n(reinterpret_cast<std::uint32_t*>(static_cast<char*>(m_view) + offset), value, __ATOMIC_RELEASE);
}

bool CSharedBlock::Exchange32(std::size_t offset, std::uint32_t expected, std::uint32_t desired)
{
    if (m_view == nullptr || offset % 4 != 0 || offset + 4 > m_size)
        return false;
    auto* word = reinterpret_cast<std::uint32_t*>(static_cast<char*>(m_view) + offset);
    return __atomic_compare_exchange_n(word, &expected, desired, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE);
}

int CSharedBlock::RemoveStale(std::size_t size, const std::function<bool(const std::uint8_t* bytes)>& ownerGone)
{
    const Folder folder = OpenChannelFolder();
    const int at = folder != nullptr ? folder->Descriptor() : -1;
    const int listing = at >= 0 ? ::openat(at, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    DIR* entries = listing >= 0 ? ::fdopendir(listing) : nullptr;
    if (entries == nullptr) {
        if (listing >= 0)
            ::close(listing);
        return 0;
    }
    const std::string prefix = kBlockPrefix;
    int removed = 0;
    while (const dirent* entry = ::readdir(entries)) {
        const std::string file = entry->d_name;
        if (file.compare(0, prefix.size(), prefix) != 0)
            continue;
        const int fd = ::openat(at, file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0)
            continue;
        struct stat info {};
        bool stale = false;
        // A block of another size is not one of these, or is still being made; a locked one
        // is its creator's, which lives (in whatever PID namespace).
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
            static_cast<std::size_t>(info.st_size) == size && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            // Read, not mapped: a file that another of this user's processes shortens
            // meanwhile gives a short read, not SIGBUS.
            std::vector<std::uint8_t> bytes(size);
            ssize_t got;
            while ((got = ::pread(fd, bytes.data(), size, 0)) < 0 && errno == EINTR) {
            }
            stale = static_cast<std::size_t>(got) == size && ownerGone(bytes.data());
        }
        if (stale && ::unlinkat(at, file.c_str(), 0) == 0) {
            ++removed;
            ::unlinkat(at, (kChannelPrefix + file.substr(prefix.size())).c_str(), 0);
        }
        ::close(fd);
    }
    ::closedir(entries);
    return removed;
}

}  // namespace ostrel
