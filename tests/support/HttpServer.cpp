/*
 * Runs a loopback HTTP/1.1 server for tests. The constructor binds port 0 so the system picks a
 * free port, and one acceptor thread hands each connection to its own thread running Serve. Serve
 * reads one request head, looks up its path among the answers set by Route, logs the request and
 * sends one answer before closing. All shared state (routes, request log, open descriptors, stall
 * counters) is guarded by m_lock, and m_cv links stalls in Hold with WaitForHeld, ReleaseHeld and
 * the destructor.
 */
#include "HttpServer.h"

#include <arpa/inet.h>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

namespace TestSupport {

namespace {

// Loops until every byte is written, since send may take only part of the data. EINTR retries, and
// any other failure or a zero return gives false. MSG_NOSIGNAL keeps a peer that has gone away
// from raising SIGPIPE in the test process.
bool SendAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

std::string PathOf(std::string target)
{
    std::size_t scheme = target.find("://");
    if (scheme != std::string::npos) {
        std::size_t slash = target.find('/', scheme + 3);
        target = slash == std::string::npos ? "/" : target.substr(slash);
    }
    std::size_t query = target.find('?');
    if (query != std::string::npos)
        target.resize(query);
    return target;
}

// Whether a request is answered 304 Not Modified by an answer's validators.
bool IsNotModified(const HttpRequestRecord& request, const HttpAnswer& answer)
{
    // If-None-Match takes precedence: when it is present, If-Modified-Since is never consulted,
    // and an answer without an ETag never matches.
    const std::string match = request.Header("If-None-Match");
    if (!match.empty()) {
        if (answer.etag.empty())
            return false;
        std::size_t start = 0;
        // Splits the list on commas and trims the spaces around each tag, so "a, b" is tried as
        // "a" and then "b". After the last tag, start passes the size and the loop ends.
        while (start <= match.size()) {
            std::size_t end = match.find(',', start);
            if (end == std::string::npos)
                end = match.size();
            std::string tag = match.substr(start, end - start);
            tag.erase(0, tag.find_first_not_of(' '));
            tag.erase(tag.find_last_not_of(' ') + 1);
            if (tag == "*" || tag == answer.etag)
                return true;
            start = end + 1;
        }
        return false;
    }
    const std::string since = request.Header("If-Modified-Since");
    // The date is compared as text, not parsed, so only an exact echo of Last-Modified counts.
    return !since.empty() && since == answer.lastModified;
}

}  // namespace

// Each byte depends only on its absolute offset, so any range can be made on its own and checked
// by the client. Offset 1 gives 7, and offset 4096 gives 1, because the at >> 12 term shifts each
// 4096-byte block.
std::string PatternBytes(std::uint64_t offset, std::size_t size)
{
    std::string out(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        std::uint64_t at = offset + i;
        out[i] = static_cast<char>((at * 7 + (at >> 12)) & 0xFF);
    }
    return out;
}

// Scans the raw header text line by line at each CRLF. A line matches only when the text before
// its first colon has exactly the wanted length and the same letters ignoring case, so
// "Content-Type" does not match "Content". Leading spaces of the value are dropped, and the first
// match wins.
std::string HttpRequestRecord::Header(const std::string& name) const
{
    std::size_t start = 0;
    while (start < headers.size()) {
        std::size_t end = headers.find("\r\n", start);
        if (end == std::string::npos)
            end = headers.size();
        std::string line = headers.substr(start, end - start);
        std::size_t colon = line.find(':');
        if (colon != std::string::npos && colon == name.size() &&
            strncasecmp(line.c_str(), name.c_str(), name.size()) == 0) {
            std::size_t v = colon + 1;
            while (v < line.size() && line[v] == ' ')
                ++v;
            return line.substr(v);
        }
        start = end + 2;
    }
    return "";
}

CHttpServer::CHttpServer()
{
    // Port 0 lets the system pick a free loopback port, which getsockname reads back. The pipe
    // lets the destructor wake the acceptor out of its poll.
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(m_listen, 64) != 0 || ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
        ::pipe2(m_wake, O_CLOEXEC) != 0)
        throw std::runtime_error("the HTTP test server cannot listen");
    m_port = ntohs(addr.sin_port);
    m_acceptor = std::thread([this] { AcceptLoop(); });
}

CHttpServer::~CHttpServer()
{
    {
        // Shutting down open connections makes their blocked recv or send return so their threads
        // can finish. m_stopping ends Hold and AcceptLoop.
        std::lock_guard<std::mutex> guard(m_lock);
        m_stopping = true;
        for (int fd : m_connections)
            ::shutdown(fd, SHUT_RDWR);
    }
    m_cv.notify_all();
    char byte = 1;
    (void)!::write(m_wake[1], &byte, 1);
    m_acceptor.join();
    for (std::thread& t : m_threads)
        t.join();
    ::close(m_listen);
    ::close(m_wake[0]);
    ::close(m_wake[1]);
}

std::string CHttpServer::HostPort() const { return "127.0.0.1:" + std::to_string(m_port); }

std::string CHttpServer::Url(const std::string& path) const { return "http://" + HostPort() + path; }

void CHttpServer::Route(const std::string& path, HttpAnswer answer)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_routes[path] = std::move(answer);
}

void CHttpServer::Redirect(const std::string& path, const std::string& location, int status)
{
    HttpAnswer answer;
    answer.status = status;
    answer.reason = "Found";
    answer.headers.emplace_back("Location", location);
    Route(path, std::move(answer));
}

std::vector<HttpRequestRecord> CHttpServer::Requests() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_requests;
}

// Counts by path, not by full target, so proxy-style and plain requests for one path are counted
// together.
int CHttpServer::CountRequests(const std::string& path) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    int n = 0;
    for (const HttpRequestRecord& r : m_requests)
        n += r.path == path;
    return n;
}

bool CHttpServer::WaitForHeld(int count, int ms)
{
    std::unique_lock<std::mutex> guard(m_lock);
    return m_cv.wait_for(guard, std::chrono::milliseconds(ms), [&] { return m_held >= count; });
}

void CHttpServer::ReleaseHeld()
{
    std::unique_lock<std::mutex> guard(m_lock);
    ++m_releases;
    // Records how many stalls must end. With 2 answers held and 3 stalls already ended, it waits
    // until m_holdsEnded reaches 5. Raising m_releases frees each current holder, since each
    // compares it with the value it saw on entry.
    const std::uint64_t ended = m_holdsEnded + static_cast<std::uint64_t>(m_held);
    m_cv.notify_all();
    m_cv.wait_for(guard, std::chrono::seconds(5), [&] { return m_holdsEnded >= ended; });
}

// Takes the value of m_releases on entry, so only a later ReleaseHeld, or stopping, ends the
// stall. With trickleMs 0 it only waits. Otherwise each timed-out wait calls trickle with the lock
// dropped, because trickle writes to the socket and may block. A false trickle ends the stall
// early.
bool CHttpServer::Hold(int trickleMs, const std::function<bool()>& trickle)
{
    std::unique_lock<std::mutex> guard(m_lock);
    const std::uint64_t releases = m_releases;
    ++m_held;
    m_cv.notify_all();
    bool ok = true;
    auto released = [&] { return m_stopping || m_releases != releases; };
    while (ok && !released()) {
        if (trickleMs == 0) {
            m_cv.wait(guard, released);
        } else if (!m_cv.wait_for(guard, std::chrono::milliseconds(trickleMs), released)) {
            guard.unlock();
            ok = trickle();
            guard.lock();
        }
    }
    // Updated on every exit, so ReleaseHeld's wait for m_holdsEnded can finish.
    --m_held;
    ++m_holdsEnded;
    m_cv.notify_all();
    return ok && !m_stopping;
}

// Returns a copy, so Serve can change the stall fields while serving without touching the route.
// Unknown paths get an HTML 404 page.
HttpAnswer CHttpServer::Lookup(const std::string& path) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_routes.find(path);
    if (it != m_routes.end())
        return it->second;
    HttpAnswer missing;
    missing.status = 404;
    missing.reason = "Not Found";
    missing.headers.emplace_back("Content-Type", "text/html");
    missing.body = "<html><head><title>404 Not Found</title></head><body>Not Found</body></html>";
    return missing;
}

void CHttpServer::AcceptLoop()
{
    for (;;) {
        // Polls the listening socket and the wake pipe together. Any event on the pipe ends the
        // loop.
        pollfd fds[2] = {{m_listen, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno != EINTR)
            return;
        if (fds[1].revents)
            return;
        if (!(fds[0].revents & POLLIN))
            continue;
        int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        // Checked under the lock, so no connection thread is added after the destructor has set
        // m_stopping and begun joining.
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_stopping) {
            ::close(fd);
            return;
        }
        m_connections.push_back(fd);
        m_threads.emplace_back([this, fd] { Serve(fd); });
    }
}

// Reads until the blank line that ends the head, stopping once 64 KiB or more have arrived. A
// connection that closes without a complete head is not logged and is just closed. Any request
// body is ignored.
void CHttpServer::Serve(int fd)
{
    std::string request;
    char chunk[4096];
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
        ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            break;
        request.append(chunk, static_cast<std::size_t>(n));
    }
    std::size_t headEnd = request.find("\r\n\r\n");
    if (headEnd != std::string::npos) {
        HttpRequestRecord record;
        std::size_t lineEnd = request.find("\r\n");
        std::string line = request.substr(0, lineEnd);
        std::size_t sp1 = line.find(' ');
        std::size_t sp2 = line.find(' ', sp1 + 1);
        record.method = line.substr(0, sp1);
        record.target = line.substr(sp1 + 1, sp2 - sp1 - 1);
        record.path = PathOf(record.target);
        // The raw header text runs from after the request line up to and including the CRLF of the
        // last header line.
        record.headers = request.substr(lineEnd + 2, headEnd - lineEnd);
        HttpAnswer a = Lookup(record.path);
        // A conditional match keeps the status headers and validators but drops the body and
        // Content-Length.
        if (IsNotModified(record, a)) {
            a.status = 304;
            a.reason = "Not Modified";
            a.body.clear();
            a.patternSize = 0;
            a.sendLength = false;
        }
        record.status = a.status;
        std::size_t index = 0;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            // The index is kept rather than a pointer because other connections may push_back and
            // move the vector before bodyBytes is filled in.
            index = m_requests.size();
            m_requests.push_back(record);
        }
        std::uint64_t size = a.patternSize ? a.patternSize : a.body.size();
        std::string head = "HTTP/1.1 " + std::to_string(a.status) + " " + a.reason + "\r\n";
        for (const auto& [name, value] : a.headers)
            head += name + ": " + value + "\r\n";
        if (!a.etag.empty())
            head += "ETag: " + a.etag + "\r\n";
        if (!a.lastModified.empty())
            head += "Last-Modified: " + a.lastModified + "\r\n";
        // announcedLength, when set, replaces the real size, so a test can announce a length the
        // body does not have.
        if (a.sendLength)
            head += "Content-Length: " +
                    std::to_string(a.announcedLength >= 0 ? static_cast<std::uint64_t>(a.announcedLength) : size) +
                    "\r\n";
        head += "Connection: close\r\n\r\n";
        bool ok = true;
        // Only the status line goes out before this stall. Each trickle adds an X-Trickle header
        // line numbered from 1, and the rest of the head follows after the release.
        if (a.holdInHeaders) {
            const std::size_t statusEnd = head.find("\r\n") + 2;
            int line = 0;
            ok = SendAll(fd, head.data(), statusEnd) && Hold(a.trickleMs, [&] {
                     const std::string more = "X-Trickle: " + std::to_string(++line) + "\r\n";
                     return SendAll(fd, more.data(), more.size());
                 });
            head.erase(0, statusEnd);
        }
        ok = ok && SendAll(fd, head.data(), head.size());
        bool isHead = record.method == "HEAD";
        std::uint64_t sent = 0;
        const std::size_t kBlock = 256 * 1024;
        std::string block;
        // The body goes out in blocks of up to 256 KiB, cut short at holdAfter. With size 1000 and
        // holdAfter 300, it sends 300 bytes, stalls, then sends 700. HEAD requests get no body, so
        // bodyBytes stays 0.
        while (ok && !isHead && sent < size) {
            std::uint64_t limit = size;
            if (a.holdAfter >= 0 && sent < static_cast<std::uint64_t>(a.holdAfter))
                limit = static_cast<std::uint64_t>(a.holdAfter);
            if (a.holdAfter >= 0 && sent == static_cast<std::uint64_t>(a.holdAfter)) {
                // During a body stall each trickle sends the next single byte. It answers false
                // once the body is complete, which ends the stall.
                const bool goOn = Hold(a.trickleMs, [&] {
                    if (sent == size)
                        return false;
                    block = a.patternSize ? PatternBytes(sent, 1) : a.body.substr(sent, 1);
                    return SendAll(fd, block.data(), 1) && ++sent < size;
                });
                // After the first stall, holdAgainAfter becomes the next stall point and is
                // cleared, so at most two stalls happen.
                a.holdAfter = a.holdAgainAfter;
                a.holdAgainAfter = -1;
                if (!goOn)
                    break;
                continue;
            }
            std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, limit - sent));
            if (a.patternSize) {
                block = PatternBytes(sent, n);
                ok = SendAll(fd, block.data(), n);
            } else {
                ok = SendAll(fd, a.body.data() + sent, n);
            }
            sent += n;
        }
        std::lock_guard<std::mutex> guard(m_lock);
        m_requests[index].bodyBytes = sent;
    }
    ::shutdown(fd, SHUT_WR);
    // Drain what the client still sends so that closing does not reset the connection.
    pollfd p{fd, POLLIN, 0};
    while (::poll(&p, 1, 200) > 0 && ::recv(fd, chunk, sizeof chunk, 0) > 0) {
    }
    // The descriptor leaves m_connections under the lock before it is closed, so the destructor
    // never shuts down a descriptor number that may already have been reused.
    std::lock_guard<std::mutex> guard(m_lock);
    for (auto it = m_connections.begin(); it != m_connections.end(); ++it)
        if (*it == fd) {
            m_connections.erase(it);
            break;
        }
    ::close(fd);
}

}  // namespace TestSupport
