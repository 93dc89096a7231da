/*
 * Runs one libcurl transfer per CInternetRequest through a private multi handle, driven step by
 * step on the caller's thread. Open loads the library once, checks and encodes the request, sets
 * the easy handle's options and callbacks, and pumps until body bytes arrive or the transfer ends.
 * Read hands out buffered bytes and pumps for more. The callbacks fill Impl: OnBody fills the
 * bounded body buffer and the rate record, OnHeader the final response's headers, OnTrace the
 * status stages, and OnProgress makes the cancel check. Pump applies cancellation and the three
 * time-outs after each step, and a CCancelToken wakes a blocked poll from another thread.
 */
#include "platform/inet/InternetRequest.h"

#include <cctype>
#include <chrono>
#include <cstring>
#include <curl/curl.h>
#include <deque>

#include "platform/win32/LazyLibrary.h"

namespace Inet {

namespace {

// libcurl's calls made here. The library (with the TLS, name and proxy libraries it needs)
// is loaded by the first transfer, not at the program's start.
struct CurlLibrary {
    // LoadCurl sets each pointer from the libcurl symbol of the same name, and decltype keeps that
    // symbol's exact signature; unless every one is found, the library counts as missing.
    decltype(&curl_global_init) global_init = nullptr;
    decltype(&curl_easy_init) easy_init = nullptr;
    decltype(&curl_easy_setopt) easy_setopt = nullptr;
    decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&curl_easy_pause) easy_pause = nullptr;
    decltype(&curl_easy_strerror) easy_strerror = nullptr;
    decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&curl_multi_init) multi_init = nullptr;
    decltype(&curl_multi_add_handle) multi_add_handle = nullptr;
    decltype(&curl_multi_remove_handle) multi_remove_handle = nullptr;
    decltype(&curl_multi_perform) multi_perform = nullptr;
    decltype(&curl_multi_info_read) multi_info_read = nullptr;
    decltype(&curl_multi_poll) multi_poll = nullptr;
    decltype(&curl_multi_wakeup) multi_wakeup = nullptr;
    decltype(&curl_multi_cleanup) multi_cleanup = nullptr;
    decltype(&curl_url) url = nullptr;
    decltype(&curl_url_set) url_set = nullptr;
    decltype(&curl_url_get) url_get = nullptr;
    decltype(&curl_url_cleanup) url_cleanup = nullptr;
    decltype(&curl_free) free = nullptr;
    decltype(&curl_slist_append) slist_append = nullptr;
    decltype(&curl_slist_free_all) slist_free_all = nullptr;
};

// The library once loaded and set up, or null with the reason it could not be.
struct LoadedCurl {
    // Points at LoadCurl's static table only when every symbol was found and curl_global_init
    // succeeded.
    const CurlLibrary* calls = nullptr;
    std::string reason;
};

// The library is loaded and set up on the first call only, once and thread-safely as a
// function-local static. A failure is kept, so later calls report the same reason without trying
// again. The library object and the table are static too, so `calls` stays valid for the program's
// life.
const LoadedCurl& LoadCurl()
{
    static const LoadedCurl loaded = [] {
        static win32::CLazyLibrary library("libcurl.so.4");
        static CurlLibrary calls;
        // The && chain stops at the first symbol not found and leaves the rest null; Error then
        // describes that failure.
        const bool found =
            library.Open() && library.Find(calls.global_init, "curl_global_init") &&
            library.Find(calls.easy_init, "curl_easy_init") && library.Find(calls.easy_setopt, "curl_easy_setopt") &&
            library.Find(calls.easy_getinfo, "curl_easy_getinfo") && library.Find(calls.easy_pause, "curl_easy_pause") &&
            library.Find(calls.easy_strerror, "curl_easy_strerror") &&
            library.Find(calls.easy_cleanup, "curl_easy_cleanup") && library.Find(calls.multi_init, "curl_multi_init") &&
            library.Find(calls.multi_add_handle, "curl_multi_add_handle") &&
            library.Find(calls.multi_remove_handle, "curl_multi_remove_handle") &&
            library.Find(calls.multi_perform, "curl_multi_perform") &&
            library.Find(calls.multi_info_read, "curl_multi_info_read") &&
            library.Find(calls.multi_poll, "curl_multi_poll") && library.Find(calls.multi_wakeup, "curl_multi_wakeup") &&
            library.Find(calls.multi_cleanup, "curl_multi_cleanup") && library.Find(calls.url, "curl_url") &&
            library.Find(calls.url_set, "curl_url_set") && library.Find(calls.url_get, "curl_url_get") &&
            library.Find(calls.url_cleanup, "curl_url_cleanup") && library.Find(calls.free, "curl_free") &&
            library.Find(calls.slist_append, "curl_slist_append") &&
            library.Find(calls.slist_free_all, "curl_slist_free_all");
        LoadedCurl result;
        // curl_global_init runs only once the whole table is found, and only here, before any
        // handle is made.
        if (!found)
            result.reason = library.Error();
        else if (calls.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
            result.reason = "libcurl could not be set up";
        else
            result.calls = &calls;
        return result;
    }();
    return loaded;
}

// The library's calls, once a transfer has loaded it.
const CurlLibrary& Curl() { return *LoadCurl().calls; }

// Milliseconds of the steady clock, which no wall-clock change moves; only differences of these
// values are used.
std::uint64_t NowMs()
{
    using namespace std::chrono;
    return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// substr clamps to the text's length, so a shorter text compares unequal instead of throwing.
bool StartsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

// Tab, CR and LF count too, as does any byte below 0x20 and DEL. A CR or LF in an added header
// line would end that line and start another.
bool HasControlByte(std::string_view text)
{
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F)
            return true;
    return false;
}

// ASCII case folding through tolower; the cast to unsigned char keeps bytes at or above 0x80, as
// in GBK, from reaching tolower as negative values.
bool SameNameNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Leading spaces and tabs go. At the end CR and LF go as well, since header lines are split on LF
// and keep their CR.
std::string_view TrimBlanks(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

}  // namespace

// The flag is set before the lock is taken, so a Pump that is not waiting sees it on its next
// step. The wakeup, made under the lock, ends a multi_poll in progress, so a waiting Pump sees it
// too. Because Close detaches under the same lock before cleaning up, the multi handle cannot be
// freed between the null check and the wakeup.
void CCancelToken::Cancel()
{
    m_cancelled = true;
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_multi)
        Curl().multi_wakeup(static_cast<CURLM*>(m_multi));
}

// Called by Open once the easy handle is in the multi; from then on Cancel can wake that multi.
void CCancelToken::Attach(void* multi)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_multi = multi;
}

// Called first in Close, before the multi handle is cleaned up, so no later Cancel touches it.
void CCancelToken::Detach()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_multi = nullptr;
}

// For example, a space becomes %20, byte 0xC4 becomes %C4 and 'a' stays a. Characters such as %, ?
// and # are kept, so escapes already in the URL are not encoded twice.
std::string EncodeUrlBytes(std::string_view url)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(url.size());
    for (unsigned char c : url) {
        // The test c <= 0x20 takes in the blank as well as the control bytes.
        if (c >= 0x80 || c <= 0x20 || c == 0x7F) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// The transfer's state. Open resets it wholesale, and libcurl's callbacks reach it through the
// pointer passed as their user data. Assignment in place keeps it at one address inside the
// unique_ptr, which keeps that pointer valid.
struct CInternetRequest::Impl {
    CURLM* multi = nullptr;
    CURL* easy = nullptr;
    curl_slist* headerLines = nullptr;  // the request's added header lines
    CCancelToken* cancel = nullptr;
    StatusCallback status;
    // OnBody pauses the transfer at this many unread bytes. Because the check comes before
    // appending, unread bytes can reach just under this plus one block of CURLOPT_BUFFERSIZE (256
    // KB).
    static constexpr std::size_t kMaxUnread = 256 * 1024;
    std::string buffer;  // body bytes received and not yet read
    // Bytes before readPos have been read; Read clears the buffer only when readPos reaches its
    // end.
    std::size_t readPos = 0;
    bool paused = false;  // the transfer waits until the buffer is read
    // Pump sets this when libcurl reports the end or a check stops the transfer, and Read sets it
    // when resuming fails; result holds the code then.
    bool done = false;
    CURLcode result = CURLE_OK;
    // Close keeps this flag, so WasCancelled still answers afterwards; only Open resets it.
    bool cancelled = false;
    bool timedOut = false;
    std::uint32_t receiveTimeoutMs = 0;
    const win32::IClock* clock = nullptr;  // of the time-outs; null: the steady clock
    // Time of the last body or header bytes, used for the receive time-out; Open starts it at the
    // transfer's start.
    std::uint64_t lastDataMs = 0;
    std::uint32_t firstByteTimeoutMs = 0;
    std::uint32_t minimumRateBytes = 0;
    std::uint32_t minimumRateWindowMs = 0;
    // Open's time, from which the first-byte deadline counts.
    std::uint64_t startMs = 0;
    std::uint64_t bodyBytes = 0;    // received so far
    std::uint64_t firstBodyMs = 0;  // when the body's first bytes came
    // The minimum rate's record: (time, body bytes received by then), one point per
    // kRateSlotMs at most, covering the last window and the point just before it.
    static constexpr std::uint64_t kRateSlotMs = 100;
    std::deque<std::pair<std::uint64_t, std::uint64_t>> arrivals;
    std::string pendingHeaders;  // the response whose header lines are arriving
    // Points at the owning request's m_headers; Open sets it before any callback can run.
    std::string* finalHeaders = nullptr;
    // libcurl fills this with its own description of a failure; Pump prefers it to the generic
    // text of the code.
    char errorBuffer[CURL_ERROR_SIZE] = {};

    // Every time-out reading goes through here, so a test clock controls them all.
    std::uint64_t Now() const { return clock != nullptr ? clock->NowMs() : NowMs(); }

    void Notify(int code, const std::string& info)
    {
        if (status)
            status(code, info);
    }

    // libcurl's write callback. Returning the pause value instead of size * count makes libcurl
    // keep this block and pass it again once the transfer is unpaused.
    static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user)
    {
        auto* self = static_cast<Impl*>(user);
        // While a socket has data libcurl goes on reading it in one step; enough unread here,
        // the transfer waits (libcurl keeps this block) until Read has taken it.
        if (self->buffer.size() - self->readPos >= kMaxUnread) {
            self->paused = true;
            return CURL_WRITEFUNC_PAUSE;
        }
        // Every accepted block counts alike for the receive time-out, the first-byte deadline and
        // the rate record.
        self->buffer.append(data, size * count);
        self->lastDataMs = self->Now();
        if (self->bodyBytes == 0)
            self->firstBodyMs = self->lastDataMs;
        self->bodyBytes += size * count;
        self->RecordArrival(self->lastDataMs);
        return size * count;
    }

    // Bytes that came within one slot share a point, at the time of the last of them: a
    // point never claims bytes earlier than they came, so the window is never short-counted.
    void RecordArrival(std::uint64_t now)
    {
        // Nothing is recorded when no minimum rate is set, so the deque stays empty.
        if (!minimumRateWindowMs)
            return;
        // For example, with a back point at 1205 and bytes arriving at 1230, both fall in slot 12,
        // so the point becomes (1230, total). Bytes at 1300 open slot 13 with a new point.
        if (!arrivals.empty() && arrivals.back().first / kRateSlotMs == now / kRateSlotMs)
            arrivals.back() = {now, bodyBytes};
        else
            arrivals.emplace_back(now, bodyBytes);
    }

    // The body bytes that came within the last window: after `now` minus the window.
    std::uint64_t BytesInWindow(std::uint64_t now)
    {
        // Pump calls this only once now minus firstBodyMs reaches the window, so now is at least
        // the window and this subtraction does not wrap below zero.
        const std::uint64_t from = now - minimumRateWindowMs;
        // Points at or before `from` but the last of them are of no further use.
        while (arrivals.size() > 1 && arrivals[1].first <= from)
            arrivals.pop_front();
        // Take a window of 1000, points (100,10), (600,50) and (1100,80), 80 bytes in all, and now
        // at 1700. Then from is 700, and (100,10) is dropped because 600 <= 700. The front
        // (600,50) gives before = 50, so 30 bytes count. With no point at or before from, every
        // byte received counts.
        const std::uint64_t before = !arrivals.empty() && arrivals.front().first <= from ? arrivals.front().second : 0;
        return bodyBytes - before;
    }

    // libcurl's header callback, one line per call with its line end. Each response's status line
    // restarts the collection, so after redirects or interim responses finalHeaders holds the last
    // complete block.
    static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user)
    {
        auto* self = static_cast<Impl*>(user);
        std::string_view line(data, size * count);
        // Header bytes reset the receive time-out but not the first-byte deadline, which looks
        // only at body bytes.
        self->lastDataMs = self->Now();
        if (StartsWith(line, "HTTP/")) {
            self->pendingHeaders.clear();
            self->Notify(kStatusReceivingResponse, std::string());
        }
        self->pendingHeaders.append(line);
        // The blank line ends a response's headers. It is copied with them, so the raw headers end
        // with it.
        if (line == "\r\n" || line == "\n") {
            *self->finalHeaders = self->pendingHeaders;
            self->Notify(kStatusResponseReceived, std::string());
        }
        return size * count;
    }

    // libcurl's progress callback, called during the transfer. A nonzero return makes libcurl
    // abort with CURLE_ABORTED_BY_CALLBACK, so a cancel also ends the transfer inside
    // multi_perform.
    static int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        auto* self = static_cast<Impl*>(user);
        return self->cancel && self->cancel->IsCancelled() ? 1 : 0;
    }

    // Turns libcurl's trace into the transfer stages.
    static int OnTrace(CURL*, curl_infotype type, char* data, std::size_t size, void* user)
    {
        auto* self = static_cast<Impl*>(user);
        std::string_view text(data, size);
        // Leading blanks are dropped so the prefix tests see the message's first word.
        while (!text.empty() && text.front() == ' ')
            text.remove_prefix(1);
        if (type == CURLINFO_TEXT) {
            if (StartsWith(text, "Trying ")) {
                std::string_view address = text.substr(7);
                std::size_t end = address.find("...");
                if (end != std::string_view::npos)
                    address = address.substr(0, end);
                self->Notify(kStatusNameResolved, std::string(address));
                self->Notify(kStatusConnecting, std::string(address));
            } else if (StartsWith(text, "Connected to")) {
                self->Notify(kStatusConnected, std::string());
            } else if (StartsWith(text, "Closing connection")) {
                self->Notify(kStatusClosingConnection, std::string());
                self->Notify(kStatusConnectionClosed, std::string());
            }
        } else if (type == CURLINFO_HEADER_OUT) {
            // Outgoing header data means the request went out, so both stages are reported
            // together.
            self->Notify(kStatusSendingRequest, std::string());
            self->Notify(kStatusRequestSent, std::string());
        }
        // Returns zero, as libcurl requires of a debug callback.
        return 0;
    }
};

CInternetRequest::CInternetRequest() : m_impl(std::make_unique<Impl>()) {}

// Close frees the handles and detaches the token before Impl is destroyed.
CInternetRequest::~CInternetRequest() { Close(); }

bool CInternetRequest::IsOpen() const { return m_impl->easy != nullptr; }

bool CInternetRequest::WasCancelled() const { return m_impl->cancelled; }

// Open is a full restart: Close and Impl() clear the previous transfer, including its result and
// flags, before anything is set. It returns false with m_error set when the library is missing, a
// header line is refused, setup fails, or the transfer failed before any body byte. A transfer
// that fails after body bytes arrived still returns true, and Read reports the failure once those
// bytes are read.
bool CInternetRequest::Open(std::string_view url, const RequestOptions& options, CCancelToken* cancel,
                            StatusCallback status)
{
    Close();
    m_headers.clear();
    m_error.clear();
    // After the first call, LoadCurl only returns its kept result.
    if (LoadCurl().calls == nullptr) {
        m_error = "the transfer library is missing: " + LoadCurl().reason;
        return false;
    }
    Impl& d = *m_impl;
    // Assigning in place keeps Impl's address, which libcurl's callbacks receive as user data.
    d = Impl();
    d.cancel = cancel;
    d.status = std::move(status);
    d.finalHeaders = &m_headers;
    d.receiveTimeoutMs = options.receiveTimeoutMs;
    d.clock = options.clock;
    d.firstByteTimeoutMs = options.firstByteTimeoutMs;
    d.minimumRateBytes = options.minimumRateBytes;
    d.minimumRateWindowMs = options.minimumRateWindowMs;
    // The receive time-out and the first-byte deadline both count from here.
    d.lastDataMs = d.Now();
    d.startMs = d.lastDataMs;

    // The header lines are checked before any handle exists, so a refusal needs no cleanup.
    for (const std::string& line : options.headers) {
        if (HasControlByte(line)) {
            m_error = "a header line of the request holds a control byte";
            return false;
        }
    }
    // libcurl gets the encoded form. The string lives to the end of Open, past its use by
    // curl_url_set below.
    std::string encoded = EncodeUrlBytes(url);
    d.easy = Curl().easy_init();
    d.multi = Curl().multi_init();
    if (!d.easy || !d.multi) {
        m_error = "the transfer could not be set up";
        Close();
        return false;
    }
    CURL* e = d.easy;
    Curl().easy_setopt(e, CURLOPT_URL, encoded.c_str());
    // libcurl is told to use no signals, as a program with several threads needs.
    Curl().easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    // A transfer closed while its host name is being looked up does not wait for the
    // look-up (which may hang for minutes): its thread is left to end by itself.
    Curl().easy_setopt(e, CURLOPT_QUICK_EXIT, 1L);
    Curl().easy_setopt(e, CURLOPT_ERRORBUFFER, d.errorBuffer);
    // The URL may use only these schemes. Redirects may lead to http or https only, whatever
    // allowFtp says, and at most five times.
    Curl().easy_setopt(e, CURLOPT_PROTOCOLS_STR, options.allowFtp ? "http,https,ftp" : "http,https");
    Curl().easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    Curl().easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    Curl().easy_setopt(e, CURLOPT_MAXREDIRS, 5L);
    Curl().easy_setopt(e, CURLOPT_PROXY, options.proxy.c_str());  // "" ignores the environment
    if (!options.agent.empty())
        Curl().easy_setopt(e, CURLOPT_USERAGENT, options.agent.c_str());
    // A value of 0 leaves libcurl's own connect time-out in place.
    if (options.connectTimeoutMs)
        Curl().easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connectTimeoutMs));
    if (!options.userName.empty()) {
        Curl().easy_setopt(e, CURLOPT_USERNAME, options.userName.c_str());
        Curl().easy_setopt(e, CURLOPT_PASSWORD, options.password.c_str());
    }
    // curl_slist_append returns null on failure and leaves the list as it was. headerLines is
    // therefore replaced only with a non-null result, and Close still frees the old list.
    for (const std::string& line : options.headers) {
        curl_slist* longer = Curl().slist_append(d.headerLines, line.c_str());
        if (longer == nullptr) {
            m_error = "the transfer could not be set up";
            Close();
            return false;
        }
        d.headerLines = longer;
    }
    if (d.headerLines != nullptr)
        Curl().easy_setopt(e, CURLOPT_HTTPHEADER, d.headerLines);
    Curl().easy_setopt(e, CURLOPT_WRITEFUNCTION, &Impl::OnBody);
    Curl().easy_setopt(e, CURLOPT_WRITEDATA, &d);
    Curl().easy_setopt(e, CURLOPT_HEADERFUNCTION, &Impl::OnHeader);
    Curl().easy_setopt(e, CURLOPT_HEADERDATA, &d);
    // Progress must be switched on, or OnProgress is never called.
    Curl().easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    Curl().easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &Impl::OnProgress);
    Curl().easy_setopt(e, CURLOPT_XFERINFODATA, &d);
    // This is the largest block libcurl hands OnBody; together with kMaxUnread it bounds the
    // unread bytes.
    Curl().easy_setopt(e, CURLOPT_BUFFERSIZE, 256L * 1024L);
    // Tracing is switched on only when there is a status callback, for OnTrace to turn into
    // stages.
    if (d.status) {
        Curl().easy_setopt(e, CURLOPT_DEBUGFUNCTION, &Impl::OnTrace);
        Curl().easy_setopt(e, CURLOPT_DEBUGDATA, &d);
        Curl().easy_setopt(e, CURLOPT_VERBOSE, 1L);
    }
    // Adding the handle only queues the transfer; it runs in Pump's multi_perform calls.
    Curl().multi_add_handle(d.multi, e);
    // From here on, a Cancel on another thread can wake this multi.
    if (cancel)
        cancel->Attach(d.multi);

    d.Notify(kStatusHandleCreated, std::string());
    // The host is reported as being resolved before the first step runs the transfer. A URL that
    // curl_url cannot parse just skips the report.
    if (d.status) {
        CURLU* parts = Curl().url();
        char* host = nullptr;
        if (parts && Curl().url_set(parts, CURLUPART_URL, encoded.c_str(), 0) == CURLUE_OK &&
            Curl().url_get(parts, CURLUPART_HOST, &host, 0) == CURLUE_OK)
            d.Notify(kStatusResolvingName, host);
        Curl().free(host);
        Curl().url_cleanup(parts);
    }

    // Pumps until the first body bytes or the end. An HTTP error status with a body still ends
    // here with true, as does an empty body whose transfer ended well.
    while (d.buffer.empty() && !d.done)
        Pump();
    if (d.buffer.empty() && d.result != CURLE_OK) {
        Close();
        return false;
    }
    return true;
}

// One step: run libcurl, collect its end, then check the cancel and the limits in a fixed order,
// and wait in multi_poll only when no body is buffered. Returns false once the transfer is over,
// whether it ended, failed or was stopped here. A stop sets done, result and m_error itself, so
// Read sees it like a libcurl failure.
bool CInternetRequest::Pump()
{
    Impl& d = *m_impl;
    if (d.done)
        return false;
    int running = 0;
    Curl().multi_perform(d.multi, &running);
    int left = 0;
    // Drains every message; the DONE message of the single easy handle carries the transfer's
    // result.
    while (CURLMsg* msg = Curl().multi_info_read(d.multi, &left)) {
        if (msg->msg == CURLMSG_DONE) {
            d.done = true;
            d.result = msg->data.result;
        }
    }
    auto fail = [&](CURLcode code, const char* text) {
        d.done = true;
        d.result = code;
        m_error = text;
    };
    // The cancel is checked before the done state, so a cancel seen on the same step that ended
    // the transfer is reported as a cancel.
    if (d.cancel && d.cancel->IsCancelled()) {
        d.cancelled = true;
        fail(CURLE_ABORTED_BY_CALLBACK, "the transfer was cancelled");
        return false;
    }
    // m_error is written here only on failure; a normal end leaves it as it was.
    if (d.done) {
        if (d.result != CURLE_OK)
            m_error = d.errorBuffer[0] ? d.errorBuffer : Curl().easy_strerror(d.result);
        return false;
    }
    // Looked at on every step: a server that trickles keeps the steps coming.
    const std::uint64_t now = d.Now();
    // Only body bytes meet the first-byte deadline. For example, with a deadline of 5000, headers
    // at 200 and no body by 5000, the transfer fails here.
    if (d.bodyBytes == 0 && d.firstByteTimeoutMs && now - d.startMs >= d.firstByteTimeoutMs) {
        fail(CURLE_OPERATION_TIMEDOUT, "the body did not begin within the first-byte deadline");
        return false;
    }
    // The last window, whatever came before it: a burst does not pay for a stall after it.
    if (d.bodyBytes != 0 && d.minimumRateWindowMs && now - d.firstBodyMs >= d.minimumRateWindowMs &&
        d.BytesInWindow(now) < d.minimumRateBytes) {
        fail(CURLE_OPERATION_TIMEDOUT, "the body arrived slower than the minimum rate");
        return false;
    }
    // Buffered body bytes return at once, without waiting, so Open and Read can hand them on.
    if (!d.buffer.empty())
        return true;
    // The wait is capped at one second, so the time-outs are checked at least that often.
    int waitMs = 1000;
    if (d.receiveTimeoutMs) {
        std::uint64_t idle = d.Now() - d.lastDataMs;
        if (idle >= d.receiveTimeoutMs) {
            fail(CURLE_OPERATION_TIMEDOUT, "no data arrived within the receive time-out");
            return false;
        }
        // For example, a receive time-out of 3000 with 2500 ms idle waits 500 ms, so the time-out
        // is noticed when it falls due.
        waitMs = static_cast<int>(std::min<std::uint64_t>(waitMs, d.receiveTimeoutMs - idle));
    }
    // Returns on socket activity, at the wait's end, or on a wakeup from CCancelToken::Cancel.
    Curl().multi_poll(d.multi, nullptr, 0, waitMs, nullptr);
    return true;
}

// Hands out buffered bytes first. Only when all of them are read does it resume a paused transfer
// or pump for more, so bytes received before a failure are delivered before the -1.
long CInternetRequest::Read(void* buffer, std::size_t size)
{
    Impl& d = *m_impl;
    if (!d.easy)
        return -1;
    while (d.readPos == d.buffer.size()) {
        // The buffer is emptied before resuming, so the block libcurl kept finds no unread bytes
        // and is not paused again.
        d.buffer.clear();
        d.readPos = 0;
        if (d.paused) {
            // The block libcurl kept comes first, into the emptied buffer.
            d.paused = false;
            // libcurl may pass the kept block to OnBody within this call; the loop then finds it,
            // or pumps for it.
            const CURLcode resumed = Curl().easy_pause(d.easy, CURLPAUSE_CONT);
            if (resumed != CURLE_OK) {
                d.done = true;
                d.result = resumed;
                m_error = Curl().easy_strerror(resumed);
            }
            continue;
        }
        // Reached only when every byte has been read: 0 for a clean end, -1 for a failure or a
        // cancel.
        if (d.done)
            return d.result == CURLE_OK ? 0 : -1;
        Pump();
    }
    // n never exceeds size, so the caller's buffer bounds the copy; the rest waits for the next
    // Read.
    std::size_t n = std::min(size, d.buffer.size() - d.readPos);
    std::memcpy(buffer, d.buffer.data() + d.readPos, n);
    d.readPos += n;
    return static_cast<long>(n);
}

// libcurl's last response code; 0 when the request is closed or no response has come yet.
long CInternetRequest::GetStatusCode() const
{
    long code = 0;
    if (m_impl->easy)
        Curl().easy_getinfo(m_impl->easy, CURLINFO_RESPONSE_CODE, &code);
    return code;
}

// Walks m_headers line by line, splitting on LF. The status line and the blank line have no colon
// and are passed over, and each value loses its CR along with its blanks. For example, a line
// ETag:  "x" followed by CR gives "x" with its quotes.
std::string CInternetRequest::GetHeader(std::string_view name) const
{
    std::string_view rest = m_headers;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        const std::size_t colon = line.find(':');
        if (colon != std::string_view::npos && SameNameNoCase(line.substr(0, colon), name))
            return std::string(TrimBlanks(line.substr(colon + 1)));
    }
    return std::string();
}

// libcurl owns the string, so it is copied into the result.
std::string CInternetRequest::GetEffectiveUrl() const
{
    const char* url = nullptr;
    if (m_impl->easy)
        Curl().easy_getinfo(m_impl->easy, CURLINFO_EFFECTIVE_URL, &url);
    return url != nullptr ? url : "";
}

// libcurl gives -1 when no length is known. That case, like a closed request, returns false and
// leaves length untouched.
bool CInternetRequest::GetContentLength(std::uint64_t& length) const
{
    curl_off_t value = -1;
    if (!m_impl->easy || Curl().easy_getinfo(m_impl->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &value) != CURLE_OK ||
        value < 0)
        return false;
    length = static_cast<std::uint64_t>(value);
    return true;
}

// Every step is guarded, so a second Close does nothing. The order is: detach the token, remove
// the easy handle from the multi, then free the easy handle, the multi and the header list.
// m_headers, m_error and the done and cancel flags are kept for the caller to read.
void CInternetRequest::Close()
{
    Impl& d = *m_impl;
    if (d.cancel)
        d.cancel->Detach();
    if (d.easy || d.multi)
        d.Notify(kStatusHandleClosing, std::string());
    if (d.multi && d.easy)
        Curl().multi_remove_handle(d.multi, d.easy);
    if (d.easy)
        Curl().easy_cleanup(d.easy);
    if (d.multi)
        Curl().multi_cleanup(d.multi);
    if (d.headerLines)
        Curl().slist_free_all(d.headerLines);
    d.headerLines = nullptr;
    d.easy = nullptr;
    d.multi = nullptr;
    d.cancel = nullptr;
    d.buffer.clear();
    d.readPos = 0;
}

}  // namespace Inet
