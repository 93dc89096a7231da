// Small helpers the fuzz targets share: an input read as a sequence of values, and a folder
// of the process's own for the files a target writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace fuzz {

// Reads one input as the targets need it: numbers (little-endian) and pieces of bytes.
// Past the end numbers are 0 and pieces empty, so a target reads what it wants and stops
// when Empty() says so.
class InputReader {
public:
    InputReader(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

    bool Empty() const { return m_pos >= m_size; }
    std::uint8_t U8();
    std::uint16_t U16();
    std::uint32_t U32();
    // The next `count` bytes, fewer at the end.
    std::span<const std::uint8_t> Bytes(std::size_t count);
    // A piece whose length (a 16-bit number, at most `limit`) comes first.
    std::span<const std::uint8_t> Piece(std::size_t limit = 65535);
    std::span<const std::uint8_t> Rest() { return Bytes(m_size - m_pos); }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

// The folder for this process's files, made at the first call and removed with what is
// in it when the process ends.
const std::string& ScratchFolder();
// Empties `folder` (and makes it when missing).
void ClearFolder(const std::string& folder);
// Writes `bytes` as the whole content of `path`, replacing the file as a new one (so code
// that watches the file for changes always sees one).
void WriteFile(const std::string& path, std::span<const std::uint8_t> bytes);

// The threads of this process now.
std::size_t ThreadCount();
// A worker that has told its end may still be ending, its thread-local objects not yet
// destroyed, and libFuzzer's leak check after the input would take what they hold for a
// leak. Waits until no more than `count` threads are left, for at most 2 s.
void AwaitThreadCount(std::size_t count);

// A listening TCP socket on 127.0.0.1 at a port the system chose (written to `port`).
int ListenOnLoopback(std::uint16_t& port);

// The rule for code that writes what a download brings: aborts unless `root` holds nothing
// but the entries named in `allowed`, the folder `untouched` (when not empty) is empty, and
// everything below `root` is a plain file or folder, but for the link `ownLink` that the
// target made itself.
void CheckContained(const std::filesystem::path& root, const std::vector<std::filesystem::path>& allowed,
                    const std::filesystem::path& untouched = {}, const std::filesystem::path& ownLink = {});

// A folder to write into that tempts the writer out of it: `root` emptied, holding the
// folder `name` and an empty "outside", with a link "name/link" to "outside".
struct LinkedFolder {
    std::filesystem::path root, folder, outside, link;
    // CheckContained for the folder, the link and the outside, with `alsoAllowed` beside them.
    void Check(std::vector<std::filesystem::path> alsoAllowed = {}) const;
};
LinkedFolder MakeLinkedFolder(const std::filesystem::path& root, const std::string& name);

// A server on 127.0.0.1 that answers every HTTP connection with raw bytes: the request is
// read up to its blank line, the bytes the answer function gives for its path are written
// as they stand, and the connection is closed. A "Location" that leads elsewhere is turned
// into one on this server, so that no input sends a client out to the network.
class ReplyServer {
public:
    using Answer = std::function<std::string(const std::string& path)>;

    ReplyServer();
    ~ReplyServer();
    ReplyServer(const ReplyServer&) = delete;
    ReplyServer& operator=(const ReplyServer&) = delete;

    void SetAnswer(Answer answer);
    std::string Url(const std::string& path) const;  // "http://127.0.0.1:PORT" + path
    std::uint16_t Port() const { return m_port; }

private:
    void Serve();

    int m_fd = -1;
    std::uint16_t m_port = 0;
    std::mutex m_lock;
    Answer m_answer;
    std::thread m_thread;
};

// Reads every byte or character it is handed, so that a length or a text the code under test
// gets wrong shows under the sanitizers as it would where the program copies it.
void Touch(const void* data, std::size_t size);
void Touch(const char* text);

}  // namespace fuzz
