/*
 * Gives the header's whole-file reads, file tests and folder creation on top of POSIX calls,
 * turning each GBK path into the native form with ToNativePath first. Reads go through ReadAll,
 * which hands the whole read to win32::ReadWholeFile. Existence and size go through ReadableFile,
 * which opens one descriptor and inspects it. MakeDirectoryPath walks the path and creates each
 * prefix with MakeOneDirectory.
 */
#include "foundation/FileHelpers.h"

#include "foundation/PathParts.h"
#include "platform/win32/AtomicFile.h"
#include "platform/win32/CodePage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

constexpr std::size_t kMaxDirectoryPath = 1023;

// A read-only descriptor of a regular file, closed on scope exit.
class ReadableFile {
public:
    explicit ReadableFile(std::string_view path)
    {
        const std::string native = ToNativePath(path);
        // A path that does not convert leaves the descriptor at -1, so IsOpen is false and Size is
        // 0.
        if (native.empty())
            return;
        m_fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        // A folder opens read-only on POSIX, so the fstat check is what keeps FileExists and
        // GetFileLength from reporting folders. A failed fstat is treated the same way.
        if (m_fd >= 0 && (::fstat(m_fd, &st) != 0 || S_ISDIR(st.st_mode))) {
            ::close(m_fd);
            m_fd = -1;
        }
        if (m_fd >= 0)
            m_size = static_cast<std::uint64_t>(st.st_size);
    }
    ~ReadableFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    ReadableFile(const ReadableFile&) = delete;
    ReadableFile& operator=(const ReadableFile&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    std::uint64_t Size() const { return m_size; }

private:
    int m_fd = -1;
    std::uint64_t m_size = 0;
};

// The whole file, or nothing when it cannot be read (a folder cannot).
std::optional<std::string> ReadAll(std::string_view path)
{
    std::string data;
    if (win32::ReadWholeFile(ToNativePath(path), data) != 0)
        return std::nullopt;
    return data;
}

bool MakeOneDirectory(const std::string& gbkPath)
{
    const std::string native = ToNativePath(gbkPath);
    if (::mkdir(native.c_str(), 0755) == 0)
        return true;
    struct stat st {};
    // An existing entry counts as success only when it is a folder, so a file in the way makes the
    // whole MakeDirectoryPath call return false.
    return errno == EEXIST && ::stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::size_t ReadWholeFile(std::string_view path, std::vector<char>& out)
{
    out.clear();
    if (std::optional<std::string> data = ReadAll(path))
        out.assign(data->begin(), data->end());
    return out.size();
}

std::optional<std::string> ReadTextFile(std::string_view path)
{
    std::optional<std::string> data = ReadAll(path);
    if (data)
        *data += "\r\n";
    return data;
}

bool FileExists(std::string_view path)
{
    return ReadableFile(path).IsOpen();
}

std::uint64_t GetFileLength(std::string_view path)
{
    const ReadableFile file(path);
    return file.IsOpen() ? file.Size() : 0;
}

bool MakeDirectoryPath(std::string_view path)
{
    if (path.size() > kMaxDirectoryPath)
        return false;
    bool ok = true;
    std::size_t from = 0;
    // Walk the separators outside double-byte characters; each one ends a folder name.
    for (std::size_t i = 0; i < path.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(path[i]);
        // The second byte of a double-byte GBK character can equal the "\" byte, so it is skipped
        // rather than taken for a separator. A lead byte in the last position fails the bound test
        // and is checked as an ordinary byte.
        if (win32::IsGbkLeadByte(c) && i + 1 < path.size()) {
            ++i;
            continue;
        }
        if (!IsPathSeparator(static_cast<char>(c)))
            continue;
        const std::string_view name = path.substr(from, i - from);
        from = i + 1;
        // The root, a doubled separator and "." create nothing.
        if (name.empty() || name == ".")
            continue;
        // The prefix up to, but not including, the separator is created, so "a/b/c" creates "a"
        // then "a/b" and leaves "c". The call stands before && so that one failure does not stop
        // later folders from being tried.
        ok = MakeOneDirectory(std::string(path.substr(0, i))) && ok;
    }
    return ok;
}
