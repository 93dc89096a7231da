// Fetches a URL into memory, or block by block to a sink, with an optional proxy and a receive
// time-out (60 s unless set otherwise, so a server that falls silent never holds a fetch for
// good) besides the bounds of SetTryBounds (a server that trickles is given up too); keeps the
// response's status and raw headers, measures the speed and reports every transfer stage and
// the running byte count as a status text that a window may show. The clock given measures
// the speed and the time-outs. Used by the auto-patcher.
//
// Every fetch has a largest body: a server that announces a longer one is refused before its
// body is read, and one that sends more is cut off there; either way the fetch fails.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/inet/InternetRequest.h"
#include "platform/win32/Clock.h"
#include "platform/win32/WinTypes.h"

// What shows a status text (a window's caption or a label); may be empty.
using StatusWindow = std::function<void(const std::string& gbkText)>;

class CHttpFetchSession {
public:
    CHttpFetchSession(std::string agent, StatusWindow window = {});

    void SetStatusWindow(StatusWindow window) { m_pStatusWnd = std::move(window); }
    // Formats the text (at most 511 bytes), keeps it and shows it in the status window.
    void SetStatusText(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // A transfer stage turned into its status text.
    void OnStatusCallback(int status, const std::string& information);
    const std::string& GetStatusText() const { return m_strStatus; }

    Inet::RequestOptions& Options() { return m_Options; }

private:
    Inet::RequestOptions m_Options;
    StatusWindow m_pStatusWnd;
    std::string m_strStatus;
};

// The bounds of every try of a download or a fetch, besides the receive time-out: a server
// that trickles its headers, or its body, is given up so that the next try can begin. The
// body's first byte must come within kFirstByteDeadlineMs of the request, and from then on
// the last kMinimumRateWindowMs, at any moment, must have brought at least kMinimumRateBytes
// (1 KB/s), whatever came before them.
constexpr std::uint32_t kFirstByteDeadlineMs = 30000;
constexpr std::uint32_t kMinimumRateWindowMs = 30000;
constexpr std::uint32_t kMinimumRateBytes = 30 * 1024;
void SetTryBounds(Inet::RequestOptions& options);

// Takes the body block by block; false ends the fetch as failed.
using BodySink = std::function<bool(const char* data, std::size_t size)>;

class CHttpFetcher {
public:
    // The largest body that is taken into memory unless the caller says otherwise.
    static constexpr std::uint64_t kMaxBodyInMemory = 64u << 20;
    // The longest wait for the next data of a response unless the caller says otherwise.
    static constexpr DWORD kDefaultReceiveTimeoutMs = 60000;

    explicit CHttpFetcher(win32::IClock& clock = win32::SystemClock());
    ~CHttpFetcher();

    // Applies to the session made by the next fetch (the session is kept for later ones);
    // 0 means the default.
    void SetReceiveTimeout(DWORD ms) { m_dwReceiveTimeout = ms != 0 ? ms : kDefaultReceiveTimeoutMs; }
    DWORD GetReceiveTimeout() const { return m_dwReceiveTimeout; }
    void SetProxy(const std::string& host, WORD port, bool use);
    void SetProxyHost(const std::string& host) { m_strProxyHost = host; }
    void SetProxyPort(WORD port) { m_nProxyPort = port; }
    void SetUseProxy(bool use) { m_bUseProxy = use; }

    DWORD GetStatusCode() const { return m_dwStatusCode; }
    std::string GetHeaders() const { return m_strHeaders; }
    double GetSpeed() const { return m_dSpeed; }
    DWORD GetTotalRead() const { return m_dwTotalRead; }
    void SetTotalRead(DWORD total) { m_dwTotalRead = total; }
    void AddTotalRead(DWORD bytes) { m_dwTotalRead += bytes; }
    std::string GetStatusText() const;
    const std::string& GetError() const { return m_strError; }

    // The whole body into `out`; false (with the reason as status text) when the transfer
    // failed or the body is longer than `maxBytes`. Any HTTP status is a completed fetch:
    // look at GetStatusCode.
    bool GetUrlToString(const std::string& url, std::string& out, const std::string& agent,
                        StatusWindow window = {}, std::uint64_t maxBytes = kMaxBodyInMemory);
    // The same, each block handed to `sink` as it arrives instead of being kept.
    bool GetUrlToSink(const std::string& url, const BodySink& sink, std::uint64_t maxBytes, const std::string& agent,
                      StatusWindow window = {});

    // Step by step: OpenUrl, then ReadChunk until it closes the request itself. A body longer
    // than `maxBytes` closes the request with the body cut there and GetError saying why.
    void OpenUrl(const std::string& url, const std::string& agent, StatusWindow window = {},
                 std::uint64_t maxBytes = kMaxBodyInMemory);
    void ReadChunk();
    void CloseRequest();
    bool IsRequestOpen() const { return m_pFile != nullptr; }
    const std::string& GetBody() const { return m_strBody; }

    // Aborts a fetch in progress from another thread (the patcher's cancel).
    Inet::CCancelToken& CancelToken() { return m_Cancel; }

private:
    bool CreateSession(const std::string& agent, StatusWindow window);
    // Opens the request; false (the request closed, the reason kept) when it fails or the
    // server announces a body longer than `maxBytes`.
    bool Open(const std::string& url, std::uint64_t maxBytes);
    // Ends the open request as failed with the reason as status text.
    void Fail(const std::string& reason);

    std::unique_ptr<CHttpFetchSession> m_pSession;
    DWORD m_dwReceiveTimeout = kDefaultReceiveTimeoutMs;
    double m_dSpeed = 0;
    bool m_bUseProxy = false;
    DWORD m_nProxyPort = 0;
    DWORD m_dwStatusCode = 0;
    std::string m_strError;
    std::string m_strProxyHost;
    std::string m_strHeaders;
    std::string m_strBody;
    std::uint64_t m_nBodyLimit = kMaxBodyInMemory;  // of the step-by-step fetch
    std::unique_ptr<Inet::CInternetRequest> m_pFile;
    std::atomic<DWORD> m_dwTotalRead{0};
    Inet::CCancelToken m_Cancel;
    win32::IClock* m_pClock;
};
