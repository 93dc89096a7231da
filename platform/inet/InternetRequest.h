// One transfer over libcurl, read the way the program reads a WinInet request: open a URL,
// look at the status, the length and the raw headers, then pull the body block by block.
//
// - Schemes: http and https; ftp only when the options allow it (the patcher). Redirects
//   are followed, at most 5, and only to http or https.
// - Bytes of the URL at or above 0x80 (GBK names) and blanks are percent-encoded.
// - Proxies come from the options only; the environment's proxy variables are ignored.
// - A receive time-out ends a transfer on which no byte arrived for that long; a connect
//   time-out ends a connection attempt.
// - A server that keeps sending, but too little, is bounded too: the body's first byte must
//   come within a deadline of the start (header lines do not count), and from then on the
//   last window of the minimum rate, at any moment, must have brought at least its bytes
//   (what came before it does not count).
// - CCancelToken lets another thread abort a blocked Open or Read at once.
// - What has arrived and is not yet read stays small (256 KB and one block): while the reader
//   is behind, the transfer waits, and the server with it.
//
// A request object belongs to one thread at a time; only the token is shared.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/Clock.h"

namespace Inet {

class CCancelToken {
public:
    // Any thread: aborts the transfer in progress and every later one until Reset.
    void Cancel();
    void Reset() { m_cancelled = false; }
    bool IsCancelled() const { return m_cancelled; }

private:
    friend class CInternetRequest;
    void Attach(void* multi);
    void Detach();

    std::atomic<bool> m_cancelled{false};
    std::mutex m_lock;
    void* m_multi = nullptr;  // the transfer to wake, while one is attached
};

struct RequestOptions {
    std::string agent;                        // User-Agent; empty: none is sent
    std::string proxy;                        // "host:port" of an HTTP proxy; empty: none
    std::uint32_t receiveTimeoutMs = 0;       // 0: no limit
    const win32::IClock* clock = nullptr;     // measures the time-outs; null: the steady clock
    std::uint32_t firstByteTimeoutMs = 0;     // from Open to the body's first byte; 0: no limit
    std::uint32_t minimumRateBytes = 0;       // at least this many body bytes in the last window
    std::uint32_t minimumRateWindowMs = 0;    // of this length, from the first byte on; 0: no limit
    std::uint32_t connectTimeoutMs = 15000;   // 0: libcurl's default
    bool allowFtp = false;                    // ftp:// URLs (the patcher's FTP road)
    std::string userName;                     // FTP log-in
    std::string password;
    // Header lines added to an HTTP request ("If-None-Match: \"x\""); a line with a control
    // byte (which would end it early) is refused with the request.
    std::vector<std::string> headers;
};

// The transfer stages, numbered as WinInet numbers its status notifications.
enum InternetStatus : int {
    kStatusResolvingName = 10,
    kStatusNameResolved = 11,
    kStatusConnecting = 20,
    kStatusConnected = 21,
    kStatusSendingRequest = 30,
    kStatusRequestSent = 31,
    kStatusReceivingResponse = 40,
    kStatusResponseReceived = 41,
    kStatusClosingConnection = 50,
    kStatusConnectionClosed = 51,
    kStatusHandleCreated = 60,
    kStatusHandleClosing = 70,
};
// Called on the requesting thread with a stage and its information (host name, address).
using StatusCallback = std::function<void(int status, const std::string& information)>;

class CInternetRequest {
public:
    CInternetRequest();
    ~CInternetRequest();
    CInternetRequest(const CInternetRequest&) = delete;
    CInternetRequest& operator=(const CInternetRequest&) = delete;

    // Starts the transfer and waits until the first bytes of the body arrived or the
    // transfer ended. False (GetErrorText says why) when the URL is refused or nothing
    // could be received; an HTTP error status is not a failure here.
    bool Open(std::string_view url, const RequestOptions& options, CCancelToken* cancel = nullptr,
              StatusCallback status = {});
    bool IsOpen() const;

    // The status of the final response (HTTP), or the last reply code (FTP); 0 before one.
    long GetStatusCode() const;
    // The length the server announced; false when it announced none.
    bool GetContentLength(std::uint64_t& length) const;
    // The header lines of the final response, each ended by CRLF, with the blank line.
    const std::string& GetRawHeaders() const { return m_headers; }
    // The value of the final response's first header of this name (compared without regard to
    // case), without the blanks around it; "" when there is none.
    std::string GetHeader(std::string_view name) const;
    // The URL that gave the final response, after redirects; "" before one.
    std::string GetEffectiveUrl() const;

    // Up to `size` bytes of the body; waits until some arrive. 0 at the end of the body,
    // -1 when the transfer failed or was cancelled.
    long Read(void* buffer, std::size_t size);

    // Ends the transfer (also done by the destructor and by the next Open).
    void Close();

    const std::string& GetErrorText() const { return m_error; }
    bool WasCancelled() const;

    struct Impl;

private:
    bool Pump();

    std::unique_ptr<Impl> m_impl;
    std::string m_headers;
    std::string m_error;
};

// The URL with every byte at or above 0x80, every control byte and every blank written
// as %XX; everything else stands as it is.
std::string EncodeUrlBytes(std::string_view url);

}  // namespace Inet
