/*
 * Fetches a URL through Inet::CInternetRequest, either whole (GetUrlToSink, GetUrlToString) or
 * step by step (OpenUrl, then ReadChunk until no request is left). A CHttpFetchSession, made once
 * and reused, holds the request options. It turns the request's stage callbacks and read progress
 * into a status line, passed to an optional window callback. Each call opens a fresh request. An
 * announced or read length over the caller's limit, a read error or a refusing sink ends it
 * through Fail, which keeps the message, status code and raw headers before closing.
 */
#include "download/HttpFetcher.h"

#include <cstdarg>
#include <cstdio>

namespace {

constexpr std::size_t kChunk = 4095;

std::string TooLongText(std::uint64_t maxBytes)
{
    return "The answer is longer than " + std::to_string(maxBytes) + " bytes";
}

}  // namespace

CHttpFetchSession::CHttpFetchSession(std::string agent, StatusWindow window) : m_pStatusWnd(std::move(window))
{
    m_Options.agent = std::move(agent);
}

void CHttpFetchSession::SetStatusText(const char* format, ...)
{
    // vsnprintf cuts the text at 511 bytes; the text is kept for GetStatusText even when no window
    // is set.
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    m_strStatus = text;
    if (m_pStatusWnd)
        m_pStatusWnd(m_strStatus);
}

void CHttpFetchSession::OnStatusCallback(int status, const std::string& information)
{
    switch (status) {
    case Inet::kStatusResolvingName:
        SetStatusText("Resolving name for %s", information.c_str());
        break;
    case Inet::kStatusNameResolved:
        SetStatusText("Resolved name for %s", information.c_str());
        break;
    case Inet::kStatusConnecting:
        SetStatusText("Connecting to socket address ");
        break;
    case Inet::kStatusConnected:
        SetStatusText("Connected to socket address");
        break;
    case Inet::kStatusSendingRequest:
        SetStatusText("Sending request...");
        break;
    case Inet::kStatusRequestSent:
        SetStatusText("Request sent");
        break;
    case Inet::kStatusReceivingResponse:
    // These two stages leave the current status text unchanged.
    case Inet::kStatusHandleClosing:
        break;
    case Inet::kStatusResponseReceived:
        SetStatusText("Response received");
        break;
    case Inet::kStatusClosingConnection:
        SetStatusText("Closing the connection to the server");
        break;
    case Inet::kStatusConnectionClosed:
        SetStatusText("Connection to the server closed");
        break;
    case Inet::kStatusHandleCreated:
        // A newly created handle clears the status text.
        SetStatusText("%s", "");
        break;
    default:
        SetStatusText("Unknown status: %d", status);
        break;
    }
}

void SetTryBounds(Inet::RequestOptions& options)
{
    options.firstByteTimeoutMs = kFirstByteDeadlineMs;
    options.minimumRateBytes = kMinimumRateBytes;
    options.minimumRateWindowMs = kMinimumRateWindowMs;
}

CHttpFetcher::CHttpFetcher(win32::IClock& clock) : m_pClock(&clock) {}

CHttpFetcher::~CHttpFetcher() = default;

void CHttpFetcher::SetProxy(const std::string& host, WORD port, bool use)
{
    m_strProxyHost = host;
    m_nProxyPort = port;
    m_bUseProxy = use;
}

std::string CHttpFetcher::GetStatusText() const { return m_pSession ? m_pSession->GetStatusText() : std::string(); }

bool CHttpFetcher::CreateSession(const std::string& agent, StatusWindow window)
{
    // Options are filled only when the session is first made, so a later SetProxy or receive
    // timeout does not reach an existing session; a given window replaces the old one on every
    // call.
    if (!m_pSession) {
        m_pFile.reset();
        m_pSession = std::make_unique<CHttpFetchSession>(agent, window);
        Inet::RequestOptions& options = m_pSession->Options();
        options.receiveTimeoutMs = m_dwReceiveTimeout;
        options.clock = m_pClock;
        SetTryBounds(options);
        if (m_bUseProxy)
            options.proxy = m_strProxyHost + ":" + std::to_string(m_nProxyPort);
    }
    if (window)
        m_pSession->SetStatusWindow(std::move(window));
    return true;
}

bool CHttpFetcher::Open(const std::string& url, std::uint64_t maxBytes)
{
    m_pFile = std::make_unique<Inet::CInternetRequest>();
    CHttpFetchSession* session = m_pSession.get();
    if (!m_pFile->Open(url, session->Options(), &m_Cancel,
                       [session](int status, const std::string& info) { session->OnStatusCallback(status, info); })) {
        // The error text is cut to 255 characters and shown as status, and the request is dropped
        // so later reads find none.
        m_strError = m_pFile->GetErrorText().substr(0, 255);
        session->SetStatusText("%s", m_strError.c_str());
        m_pFile.reset();
        return false;
    }
    std::uint64_t announced = 0;
    // An announced length above the limit refuses the answer before any body is read; an answer
    // without a length is checked only chunk by chunk.
    if (m_pFile->GetContentLength(announced) && announced > maxBytes) {
        Fail(TooLongText(maxBytes));
        return false;
    }
    return true;
}

void CHttpFetcher::Fail(const std::string& reason)
{
    m_strError = reason.substr(0, 255);
    if (m_pFile) {
        m_dwStatusCode = static_cast<DWORD>(m_pFile->GetStatusCode());
        m_strHeaders = m_pFile->GetRawHeaders();
        m_pFile.reset();  // closing reports its own stages first
    }
    m_pSession->SetStatusText("%s", m_strError.c_str());
}

bool CHttpFetcher::GetUrlToString(const std::string& url, std::string& out, const std::string& agent,
                                  StatusWindow window, std::uint64_t maxBytes)
{
    out.clear();
    const bool ok = GetUrlToSink(
        url,
        [&out](const char* data, std::size_t size) {
            out.append(data, size);
            return true;
        },
        maxBytes, agent, std::move(window));
    // Cleared on failure too, so a partial body never reaches the caller.
    if (!ok)
        out.clear();
    return ok;
}

bool CHttpFetcher::GetUrlToSink(const std::string& url, const BodySink& sink, std::uint64_t maxBytes,
                                const std::string& agent, StatusWindow window)
{
    m_strHeaders.clear();
    m_dwStatusCode = 0;
    if (!CreateSession(agent, std::move(window)))
        return false;
    const std::uint64_t start = m_pClock->NowMs();
    if (!Open(url, maxBytes))
        return false;
    char buffer[kChunk];
    std::uint64_t total = 0;
    for (;;) {
        const long n = m_pFile->Read(buffer, sizeof buffer);
        if (n < 0) {
            Fail(m_pFile->GetErrorText());
            return false;
        }
        if (n == 0)
            break;
        const std::size_t size = static_cast<std::size_t>(n);
        // total never exceeds maxBytes, so the subtraction cannot wrap: with a limit of 10000 and
        // 8190 read, a 4095-byte chunk exceeds 1810 and fails.
        if (size > maxBytes - total) {
            Fail(TooLongText(maxBytes));
            return false;
        }
        if (!sink(buffer, size)) {
            Fail("The answer could not be stored");
            return false;
        }
        total += size;
        const std::uint64_t seconds = (m_pClock->NowMs() - start) / 1000;
        // From one second on, the speed is KB per whole second (204800 bytes after 2 s gives
        // 100.0); before that it holds the byte count itself.
        if (seconds >= 1) {
            m_dSpeed = static_cast<double>(total) / 1024.0 / static_cast<double>(seconds);
            m_pSession->SetStatusText("Read %lld bytes (%0.1f Kb/s)", static_cast<long long>(total), m_dSpeed);
        } else {
            m_dSpeed = static_cast<double>(total);
            m_pSession->SetStatusText("Read %lld bytes", static_cast<long long>(total));
        }
        // Adds to a running count that this function never resets.
        m_dwTotalRead += static_cast<DWORD>(size);
    }
    // A zero read ends the body; closing keeps the status code and headers for the caller.
    CloseRequest();
    m_pSession->SetStatusText("%s", "");
    return true;
}

void CHttpFetcher::OpenUrl(const std::string& url, const std::string& agent, StatusWindow window,
                           std::uint64_t maxBytes)
{
    m_strHeaders.clear();
    m_dwStatusCode = 0;
    m_strBody.clear();
    m_nBodyLimit = maxBytes;
    if (!CreateSession(agent, std::move(window)))
        return;
    // A failed open leaves no request, so each later ReadChunk returns at once.
    Open(url, maxBytes);
}

void CHttpFetcher::ReadChunk()
{
    if (!m_pFile)
        return;
    char buffer[kChunk];
    const long n = m_pFile->Read(buffer, sizeof buffer);
    // The end of the body and a read error both close the request, keeping the status code and
    // headers; the caller sees either as the request being gone.
    if (n <= 0) {
        CloseRequest();
        return;
    }
    // The body never exceeds m_nBodyLimit, so this subtraction cannot wrap either.
    if (static_cast<std::uint64_t>(n) > m_nBodyLimit - m_strBody.size()) {
        Fail(TooLongText(m_nBodyLimit));
        return;
    }
    m_strBody.append(buffer, static_cast<std::size_t>(n));
}

void CHttpFetcher::CloseRequest()
{
    if (!m_pFile)
        return;
    // Read before the request is released, since they are kept only here once it is closed.
    m_dwStatusCode = static_cast<DWORD>(m_pFile->GetStatusCode());
    m_strHeaders = m_pFile->GetRawHeaders();
    m_pFile.reset();
}
