// A small HTTP/1.1 server on 127.0.0.1 (a port chosen by the system) for the download tests:
// answers scripted per path (status, headers with or without a length, short bodies, bodies
// or headers that stall, or trickle, until the test lets them go on, redirects, HTML error
// pages, validators and 304 Not Modified to a conditional request that matches them) and a
// log of every request with what it was answered. A request whose target is an absolute URL (as a client sends it to a proxy) is
// answered from the same routes, so the server also stands in for a proxy.
//
// Every connection gets one answer and is closed. Public calls are thread-safe.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace TestSupport {

struct HttpAnswer {
    int status = 200;
    std::string reason = "OK";
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // When not 0, the body is this many bytes of a fixed pattern (see PatternBytes) instead.
    std::uint64_t patternSize = 0;
    bool sendLength = true;           // a Content-Length header
    std::int64_t announcedLength = -1;  // -1: the real length; else announce this one
    // Stall after this many body bytes until ReleaseHeld (or the server stops); -1: never.
    std::int64_t holdAfter = -1;
    std::int64_t holdAgainAfter = -1;  // a second stall, after the first was let go
    // The first stall comes inside the headers, after the status line, instead.
    bool holdInHeaders = false;
    // While stalled, a trickle: one more header line (in the headers) or one more body byte
    // every this many milliseconds of real time, until let go; 0: nothing at all.
    int trickleMs = 0;
    // Validators sent with the answer when not empty. A request whose If-None-Match holds the
    // tag (or "*"), or without If-None-Match whose If-Modified-Since is the date as sent (the
    // text compared, as a client sends back what it was given), is answered 304 Not Modified
    // with the validators and no body.
    std::string etag;
    std::string lastModified;
};

// `size` bytes of the pattern the server sends for patternSize, from `offset` on.
std::string PatternBytes(std::uint64_t offset, std::size_t size);

struct HttpRequestRecord {
    std::string method;
    std::string target;   // as on the request line
    std::string path;     // the target's path, without scheme, host and query
    std::string headers;  // raw header lines
    int status = 0;              // of the answer, once it was begun
    std::uint64_t bodyBytes = 0;  // of the answer's body sent
    std::string Header(const std::string& name) const;  // "" when absent (case-insensitive)
};

class CHttpServer {
public:
    CHttpServer();
    ~CHttpServer();
    CHttpServer(const CHttpServer&) = delete;
    CHttpServer& operator=(const CHttpServer&) = delete;

    std::uint16_t Port() const { return m_port; }
    std::string HostPort() const;                 // "127.0.0.1:PORT"
    std::string Url(const std::string& path) const;  // "http://127.0.0.1:PORT" + path

    void Route(const std::string& path, HttpAnswer answer);
    // A 302 (or `status`) to `location`.
    void Redirect(const std::string& path, const std::string& location, int status = 302);

    std::vector<HttpRequestRecord> Requests() const;
    int CountRequests(const std::string& path) const;

    // Waits (up to `ms` of real time) until `count` answers are stalled; false on time-out.
    bool WaitForHeld(int count = 1, int ms = 5000);
    // Lets every stalled answer go on, and waits (up to 5 s of real time) until each has left
    // its stall, so that a WaitForHeld after it counts only answers stalled since.
    void ReleaseHeld();

private:
    void AcceptLoop();
    void Serve(int fd);
    // Stalls until ReleaseHeld, calling `trickle` every `trickleMs` (when not 0) meanwhile;
    // false when the server stops or a trickle could not be sent.
    bool Hold(int trickleMs, const std::function<bool()>& trickle);
    HttpAnswer Lookup(const std::string& path) const;

    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    std::uint16_t m_port = 0;
    mutable std::mutex m_lock;
    std::condition_variable m_cv;
    bool m_stopping = false;
    int m_held = 0;
    std::uint64_t m_holdsEnded = 0;
    std::uint64_t m_releases = 0;
    std::map<std::string, HttpAnswer> m_routes;
    std::vector<HttpRequestRecord> m_requests;
    std::vector<int> m_connections;
    std::vector<std::thread> m_threads;
    std::thread m_acceptor;
};

}  // namespace TestSupport
