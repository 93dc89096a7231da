/*
 * Implements the helpers the fuzz targets share. InputReader turns one input into numbers and byte
 * pieces, giving 0 or nothing past the end. A per-process scratch folder is created on first use
 * and removed at exit. Other helpers replace files by rename, count threads, abort when writes
 * escape a folder, and serve canned HTTP answers from a loopback thread. Targets sit in a
 * name-keyed registry, and Touch reads bytes into a volatile sum so sanitizers see every byte.
 */
#include "tests/fuzz/FuzzSupport.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string_view>
#include <thread>
#include <strings.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tests/fuzz/FuzzTarget.h"

namespace fuzz {

std::uint8_t InputReader::U8()
{
    // Past the end the position stays put, so every further read also gives 0.
    return m_pos < m_size ? m_data[m_pos++] : 0;
}

std::uint16_t InputReader::U16()
{
    // The low byte is read in its own statement so the two reads happen in a fixed order: 34 12
    // gives 0x1234.
    const std::uint16_t low = U8();
    return static_cast<std::uint16_t>(low | U8() << 8);
}

std::uint32_t InputReader::U32()
{
    const std::uint32_t low = U16();
    return low | static_cast<std::uint32_t>(U16()) << 16;
}

std::span<const std::uint8_t> InputReader::Bytes(std::size_t count)
{
    // Clamps to the bytes left; the inner min keeps the subtraction from wrapping. With size 10,
    // position 8 and count 5, two bytes are returned.
    count = std::min(count, m_size - std::min(m_pos, m_size));
    const std::span<const std::uint8_t> bytes(m_data + m_pos, count);
    m_pos += count;
    return bytes;
}

std::span<const std::uint8_t> InputReader::Piece(std::size_t limit)
{
    // The two length bytes are consumed first even when the piece then comes out shorter: a prefix
    // FF FF with limit 100 takes at most 100 bytes.
    return Bytes(std::min<std::size_t>(U16(), limit));
}

namespace {

struct Scratch {
    Scratch()
    {
        // Memory rather than disk where there is a choice: the code under test syncs what it
        // writes, thousands of times a second.
        const char* tmp = std::getenv("TMPDIR");
        // Tried in order: a non-empty TMPDIR, then /dev/shm when writable, then /tmp.
        std::string folder = tmp != nullptr && *tmp != '\0' ? tmp : ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        std::string pattern = folder + "/tarnwick-fuzz-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::perror("fuzz: no scratch folder");
            std::abort();
        }
        path = pattern;
    }
    ~Scratch()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

}  // namespace

const std::string& ScratchFolder()
{
    // A function-local static is built on the first call and destroyed at exit, which removes the
    // folder with its contents.
    static const Scratch scratch;
    return scratch.path;
}

void ClearFolder(const std::string& folder)
{
    std::error_code ignored;
    // A failed removal is ignored; create_directories then throws if the folder still cannot be
    // made.
    std::filesystem::remove_all(folder, ignored);
    std::filesystem::create_directories(folder);
}

void WriteFile(const std::string& path, std::span<const std::uint8_t> bytes)
{
    const std::string next = path + ".next";
    {
        // The stream is closed at the end of this block, so every byte is on disk before the
        // rename puts the new file in place in one step.
        std::ofstream out(next, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    std::filesystem::rename(next, path);
}

namespace {

// The path of a request line ("GET /path HTTP/1.1"), without a scheme and host.
std::string RequestPath(const std::string& request)
{
    const std::size_t start = request.find(' ');
    const std::size_t end = request.find(' ', start + 1);
    if (start == std::string::npos || end == std::string::npos)
        return "/";
    std::string target = request.substr(start + 1, end - start - 1);
    if (const std::size_t scheme = target.find("://"); scheme != std::string::npos) {
        const std::size_t slash = target.find('/', scheme + 3);
        target = slash == std::string::npos ? "/" : target.substr(slash);
    }
    return target;
}

// The answer with every "Location:" that does not start with "/" sent to "/elsewhere".
std::string KeepHome(std::string answer)
{
    // The bound is recomputed each pass because a replace changes the length. It stops at the
    // blank line so the body is never touched; with no blank line, min turns npos into the whole
    // answer.
    for (std::size_t line = 0; line < std::min(answer.find("\r\n\r\n"), answer.size());) {
        const std::size_t next = answer.find('\n', line);
        const std::size_t end = next == std::string::npos ? answer.size() : next;
        if (end - line > 9 && strncasecmp(answer.data() + line, "location:", 9) == 0) {
            std::size_t value = line + 9;
            while (value < end && answer[value] == ' ')
                ++value;
            if (value >= end || answer[value] != '/' || (value + 1 < end && answer[value + 1] == '/'))
                answer.replace(value, end - value, "/elsewhere\r");
        }
        // Searched again because the replace may have moved the newline.
        const std::size_t after = answer.find('\n', line);
        if (after == std::string::npos)
            break;
        line = after + 1;
    }
    return answer;
}

}  // namespace

std::size_t ThreadCount()
{
    std::error_code error;
    // Each entry under /proc/self/task is one thread of this process. Without it the count would
    // mean nothing, so the process aborts.
    const std::filesystem::directory_iterator tasks("/proc/self/task", error);
    if (error)
        std::abort();
    return static_cast<std::size_t>(std::distance(begin(tasks), end(tasks)));
}

void AwaitThreadCount(std::size_t count)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (ThreadCount() > count) {
        if (std::chrono::steady_clock::now() > deadline) {
            // One that stays for the process (a writer started at its first use) is no
            // leak: the leak check reads the memory of every live thread.
            std::fprintf(stderr, "fuzz: a thread started during the input is still running\n");
            // Only reports and returns: the input is not failed for a thread that outlives it.
            return;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
}

int ListenOnLoopback(std::uint16_t& port)
{
    // The zeroed address has port 0, so bind takes a port the system picks and getsockname reads
    // it back.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd, 64) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        std::perror("fuzz: no listening socket");
        std::abort();
    }
    port = ntohs(address.sin_port);
    return fd;
}

void CheckContained(const std::filesystem::path& root, const std::vector<std::filesystem::path>& allowed,
                    const std::filesystem::path& untouched, const std::filesystem::path& ownLink)
{
    namespace fs = std::filesystem;
    // Only the top-level names are checked against `allowed`.
    for (const auto& entry : fs::directory_iterator(root)) {
        if (std::find(allowed.begin(), allowed.end(), entry.path().filename()) == allowed.end())
            std::abort();  // written beside the folders it may write to
    }
    if (!untouched.empty() && !fs::is_empty(untouched))
        std::abort();  // written through a link
    // The recursive iterator does not follow directory links, and symlink_status sees a link as a
    // link; only `ownLink` is let through.
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const fs::file_status status = it->symlink_status();
        if (it->path() != ownLink && !fs::is_regular_file(status) && !fs::is_directory(status))
            std::abort();  // a link, device or pipe made from outside input
    }
}

LinkedFolder MakeLinkedFolder(const std::filesystem::path& root, const std::string& name)
{
    // The link target "../outside" is relative to root/name, so it resolves to root/outside.
    const LinkedFolder folder{root, root / name, root / "outside", root / name / "link"};
    ClearFolder(root.string());
    std::filesystem::create_directories(folder.folder);
    std::filesystem::create_directories(folder.outside);
    std::filesystem::create_directory_symlink("../outside", folder.link);
    return folder;
}

void LinkedFolder::Check(std::vector<std::filesystem::path> alsoAllowed) const
{
    // `outside` is also passed as the folder that must stay empty, so anything written through the
    // link aborts.
    alsoAllowed.push_back(folder.filename());
    alsoAllowed.push_back(outside.filename());
    CheckContained(root, alsoAllowed, outside, link);
}

ReplyServer::ReplyServer()
{
    // The socket is listening before the thread starts, so Url() works as soon as the constructor
    // returns.
    m_fd = ListenOnLoopback(m_port);
    m_thread = std::thread([this] { Serve(); });
}

ReplyServer::~ReplyServer()
{
    ::shutdown(m_fd, SHUT_RDWR);
    // The shutdown above makes the blocked accept4 fail so Serve returns. The socket is closed
    // only after the join, so its descriptor cannot be reused while the thread still uses it.
    m_thread.join();
    ::close(m_fd);
}

void ReplyServer::SetAnswer(Answer answer)
{
    // Serve reads the function on its own thread under the same lock.
    std::lock_guard<std::mutex> guard(m_lock);
    m_answer = std::move(answer);
}

std::string ReplyServer::Url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

void ReplyServer::Serve()
{
    for (;;) {
        // One connection at a time is handled on this thread.
        const int connection = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return;  // shut down
        }
        std::string request;
        char buffer[4096];
        pollfd wait{connection, POLLIN, 0};
        // Reading stops at the blank line, at 64 KiB, after 2 s with nothing arriving, or when the
        // peer closes or errors.
        while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536 &&
               ::poll(&wait, 1, 2000) > 0) {
            const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            request.append(buffer, static_cast<std::size_t>(n));
        }
        std::string answer;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            // The function is called under the lock, so SetAnswer cannot swap it mid-call. With no
            // function set, the connection is closed without a byte.
            if (m_answer)
                answer = KeepHome(m_answer(RequestPath(request)));
        }
        for (std::size_t sent = 0; sent < answer.size();) {
            // MSG_NOSIGNAL keeps a client that has gone away from raising SIGPIPE; any failed send
            // ends the answer.
            const ssize_t n = ::send(connection, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += static_cast<std::size_t>(n);
        }
        ::shutdown(connection, SHUT_WR);
        // Lets the client read to the end before the connection goes.
        while (::poll(&wait, 1, 200) > 0 && ::recv(connection, buffer, sizeof buffer, 0) > 0) {
        }
        ::close(connection);
    }
}

namespace {

std::map<std::string, TargetFunction, std::less<>>& Targets()
{
    // Built on the first call, so a registration made during static initialization finds the map
    // ready. std::less<> lets find take a string_view directly.
    static std::map<std::string, TargetFunction, std::less<>> targets;
    return targets;
}

}  // namespace

bool RegisterTarget(std::string_view name, TargetFunction function)
{
    // A duplicate name keeps the first function and returns false.
    return Targets().emplace(std::string(name), function).second;
}

TargetFunction FindTarget(std::string_view name)
{
    const auto found = Targets().find(name);
    return found == Targets().end() ? nullptr : found->second;
}

std::vector<std::string> TargetNames()
{
    std::vector<std::string> names;
    // The map keeps the names sorted, so the list comes out in order.
    for (const auto& [name, function] : Targets())
        names.push_back(name);
    return names;
}

namespace {
// Volatile so the compiler cannot drop the reads that feed the sum.
volatile std::size_t g_touched = 0;
}

void Touch(const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    for (std::size_t i = 0; i < size; ++i)
        g_touched = g_touched + bytes[i];
}

void Touch(const char* text)
{
    // A null text is skipped rather than passed to strlen.
    if (text != nullptr)
        Touch(text, std::strlen(text));
}

}  // namespace fuzz
