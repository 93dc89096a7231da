// The fetcher against real servers on loopback: bytes, status, headers, status texts, speed,
// an unreachable port, a proxy and servers that stall or trickle.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "download/HttpFetcher.h"
#include "tests/support/FakeClock.h"
#include "tests/support/HttpServer.h"

using TestSupport::HttpAnswer;

namespace {

class HttpFetcherTest : public ::testing::Test {
protected:
    testsupport::FakeClock clock;
    TestSupport::CHttpServer http;
    CHttpFetcher fetcher{clock};
    std::vector<std::string> shown;
    StatusWindow window = [this](const std::string& text) { shown.push_back(text); };

    bool Shown(const std::string& text) const { return std::find(shown.begin(), shown.end(), text) != shown.end(); }
};

}  // namespace

TEST_F(HttpFetcherTest, FetchesExactBytesWithStatusHeadersAndStatusTexts)
{
    HttpAnswer a;
    a.status = 203;
    a.reason = "Partial Info";
    a.headers.emplace_back("X-Patch", "7");
    a.body = std::string("\0\x01\x02 binary \xFF", 12);
    http.Route("/list.dat", a);
    std::string body;
    ASSERT_TRUE(fetcher.GetUrlToString(http.Url("/list.dat"), body, "TestAgent", window));
    EXPECT_EQ(body, a.body);
    EXPECT_EQ(fetcher.GetStatusCode(), 203u);
    EXPECT_NE(fetcher.GetHeaders().find("HTTP/1.1 203 Partial Info\r\n"), std::string::npos);
    EXPECT_NE(fetcher.GetHeaders().find("X-Patch: 7\r\n"), std::string::npos);
    EXPECT_EQ(http.Requests()[0].Header("User-Agent"), "TestAgent");
    EXPECT_EQ(fetcher.GetTotalRead(), 12u);
    // Under a second: byte counts only, and the speed figure is the byte total.
    EXPECT_TRUE(Shown("Resolving name for 127.0.0.1"));
    EXPECT_TRUE(Shown("Request sent"));
    EXPECT_TRUE(Shown("Response received"));
    EXPECT_TRUE(Shown("Read 12 bytes"));
    EXPECT_EQ(fetcher.GetSpeed(), 12.0);
    EXPECT_EQ(shown.back(), "");
    EXPECT_EQ(fetcher.GetStatusText(), "");

    // An error status is a completed fetch; an empty body is an empty string.
    HttpAnswer empty;
    empty.status = 404;
    http.Route("/empty", empty);
    ASSERT_TRUE(fetcher.GetUrlToString(http.Url("/empty"), body, "TestAgent"));
    EXPECT_EQ(body, "");
    EXPECT_EQ(fetcher.GetStatusCode(), 404u);
    EXPECT_EQ(fetcher.GetTotalRead(), 12u);
}

TEST_F(HttpFetcherTest, SpeedAfterTheFirstSecond)
{
    HttpAnswer a;
    a.patternSize = 20000;
    a.holdAfter = 8190;
    http.Route("/slow", a);
    std::string body;
    std::thread release([&] {
        http.WaitForHeld();
        clock.Advance(2000);
        http.ReleaseHeld();
    });
    ASSERT_TRUE(fetcher.GetUrlToString(http.Url("/slow"), body, "A", window));
    release.join();
    EXPECT_EQ(body, TestSupport::PatternBytes(0, 20000));
    EXPECT_DOUBLE_EQ(fetcher.GetSpeed(), 20000.0 / 1024.0 / 2.0);
    EXPECT_TRUE(Shown("Read 20000 bytes (9.8 Kb/s)"));
}

TEST_F(HttpFetcherTest, StepByStepFetch)
{
    HttpAnswer a;
    a.body = std::string(10000, 's');
    http.Route("/steps", a);
    fetcher.OpenUrl(http.Url("/steps"), "A");
    ASSERT_TRUE(fetcher.IsRequestOpen());
    int chunks = 0;
    while (fetcher.IsRequestOpen() && chunks < 100) {
        fetcher.ReadChunk();
        ++chunks;
    }
    EXPECT_EQ(fetcher.GetBody(), a.body);
    EXPECT_EQ(fetcher.GetStatusCode(), 200u);
}

TEST_F(HttpFetcherTest, AnUnreachablePortFailsWithTheReasonAsStatus)
{
    std::string gone;
    {
        TestSupport::CHttpServer closed;
        gone = closed.Url("/x");
    }
    std::string body = "left over";
    EXPECT_FALSE(fetcher.GetUrlToString(gone, body, "A", window));
    EXPECT_EQ(body, "");
    EXPECT_EQ(fetcher.GetStatusCode(), 0u);
    EXPECT_FALSE(fetcher.GetStatusText().empty());
    EXPECT_EQ(fetcher.GetStatusText(), fetcher.GetError());
}

TEST_F(HttpFetcherTest, GoesThroughTheConfiguredProxy)
{
    TestSupport::CHttpServer proxy;
    HttpAnswer a;
    a.body = "through the proxy";
    proxy.Route("/down/list.dat", a);
    fetcher.SetProxy("127.0.0.1", proxy.Port(), true);
    std::string body;
    ASSERT_TRUE(fetcher.GetUrlToString("http://patch.example.invalid/down/list.dat", body, "A"));
    EXPECT_EQ(body, "through the proxy");
    ASSERT_EQ(proxy.Requests().size(), 1u);
    EXPECT_EQ(proxy.Requests()[0].target, "http://patch.example.invalid/down/list.dat");
}

TEST_F(HttpFetcherTest, AStalledServerTimesOut)
{
    HttpAnswer a;
    a.body = std::string(5000, 'x');
    a.holdAfter = 100;
    http.Route("/stall", a);
    CHttpFetcher realTime;  // the time-out passes on the system's clock
    realTime.SetReceiveTimeout(300);
    std::string body;
    EXPECT_FALSE(realTime.GetUrlToString(http.Url("/stall"), body, "A"));
    EXPECT_FALSE(realTime.GetError().empty());
    http.ReleaseHeld();
}

struct FetchTrickleRow {
    const char* name;
    bool inHeaders;       // the stall comes inside the headers
    std::int64_t before;  // body bytes before the stall
    int trickleMs;        // 0: silent
    std::uint32_t boundMs;
    const char* error;
};

// A fetcher left at its settings (a receive time-out of a minute) gives up on a server that
// falls silent after its headers, or trickles its headers or its body, at the deadline to the
// body's first byte or at the minimum rate, and not before; the deadline runs from the
// request, whenever the headers came. The same fetcher then fetches the next URL whole.
TEST_F(HttpFetcherTest, ASilentOrTricklingServerIsGivenUpAtItsBound)
{
    EXPECT_EQ(fetcher.GetReceiveTimeout(), 60000u);
    fetcher.SetReceiveTimeout(0);  // the default again
    EXPECT_EQ(fetcher.GetReceiveTimeout(), 60000u);
    const char* const late = "the body did not begin within the first-byte deadline";
    const std::vector<FetchTrickleRow> rows = {
        {"silent after its headers", false, 0, 0, kFirstByteDeadlineMs, late},
        {"headers, a line at a time", true, -1, 20, kFirstByteDeadlineMs, late},
        {"body, a byte at a time after 1000 bytes", false, 1000, 20, kMinimumRateWindowMs,
         "the body arrived slower than the minimum rate"},
    };
    http.Route("/good", [] {
        HttpAnswer a;
        a.body = "the whole answer";
        return a;
    }());
    for (const FetchTrickleRow& row : rows) {
        SCOPED_TRACE(row.name);
        HttpAnswer slow;
        slow.patternSize = 200 * 1024;
        slow.holdInHeaders = row.inHeaders;
        slow.holdAfter = row.before;
        slow.trickleMs = row.trickleMs;
        http.Route("/slow", slow);
        fetcher.SetTotalRead(0);
        std::atomic<bool> ended{false};
        bool fetched = true;
        std::string body;
        std::thread fetch([&] {
            fetched = fetcher.GetUrlToString(http.Url("/slow"), body, "A");
            ended = true;
        });
        ASSERT_TRUE(http.WaitForHeld());
        // A body that has begun: the minimum rate's first window runs from its first byte.
        for (int i = 0; i < 1000 && fetcher.GetTotalRead() < static_cast<DWORD>(std::max<std::int64_t>(row.before, 0));
             ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        clock.Advance(row.boundMs - 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the fetch looks at its clock every second
        EXPECT_FALSE(ended);
        clock.Advance(1);
        for (int i = 0; i < 3000 && !ended; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_TRUE(ended);
        http.ReleaseHeld();  // lets a fetch that failed to give up end
        fetch.join();
        EXPECT_FALSE(fetched);
        EXPECT_EQ(fetcher.GetError(), row.error);
        EXPECT_TRUE(body.empty());
        EXPECT_TRUE(fetcher.GetUrlToString(http.Url("/good"), body, "A"));
        EXPECT_EQ(body, "the whole answer");
    }
}

struct BoundRow {
    const char* name;
    std::uint64_t size;
    bool announced;
    std::uint64_t limit;
    bool fetched;
};

TEST_F(HttpFetcherTest, ABodyPastItsLimitIsRefusedWithoutReadingOn)
{
    // A server that would send 300 MiB, announced or not, is cut off at the limit; one fetcher
    // goes through all of them, and each fetch starts afresh.
    const std::vector<BoundRow> rows = {
        {"announced too long", 300u << 20, true, 5000, false},
        {"sent too long", 300u << 20, false, 5000, false},
        {"one byte too many", 5001, false, 5000, false},
        {"exactly the limit", 5000, false, 5000, true},
        {"announced exactly", 5000, true, 5000, true},
        {"in-memory default", 300u << 20, true, CHttpFetcher::kMaxBodyInMemory, false},
    };
    int i = 0;
    for (const BoundRow& row : rows) {
        SCOPED_TRACE(row.name);
        HttpAnswer a;
        a.patternSize = row.size;
        a.sendLength = row.announced;
        const std::string path = "/big" + std::to_string(i++);
        http.Route(path, a);
        fetcher.SetTotalRead(0);
        std::string body = "left over";
        const bool ok = row.limit == CHttpFetcher::kMaxBodyInMemory
                            ? fetcher.GetUrlToString(http.Url(path), body, "A", window)
                            : fetcher.GetUrlToString(http.Url(path), body, "A", window, row.limit);
        EXPECT_EQ(ok, row.fetched);
        if (row.fetched) {
            EXPECT_EQ(body, TestSupport::PatternBytes(0, row.size));
            continue;
        }
        EXPECT_EQ(body, "");
        EXPECT_EQ(fetcher.GetStatusCode(), 200u);
        EXPECT_NE(fetcher.GetError().find(std::to_string(row.limit)), std::string::npos) << fetcher.GetError();
        EXPECT_EQ(fetcher.GetStatusText(), fetcher.GetError());
        // Nothing was read past the limit (and an announced length was refused unread).
        EXPECT_LE(fetcher.GetTotalRead(), row.announced ? 0u : row.limit);
    }
}

TEST_F(HttpFetcherTest, ASinkTakesTheBodyBlockByBlockAndCanStopIt)
{
    HttpAnswer a;
    a.patternSize = 100000;
    http.Route("/blocks", a);
    std::string kept;
    ASSERT_TRUE(fetcher.GetUrlToSink(
        http.Url("/blocks"),
        [&](const char* data, std::size_t size) {
            kept.append(data, size);
            return true;
        },
        100000, "A"));
    EXPECT_EQ(kept, TestSupport::PatternBytes(0, 100000));
    int calls = 0;
    EXPECT_FALSE(fetcher.GetUrlToSink(
        http.Url("/blocks"), [&](const char*, std::size_t) { return ++calls < 3; }, 100000, "A"));
    EXPECT_EQ(calls, 3);
    EXPECT_FALSE(fetcher.IsRequestOpen());
}

TEST_F(HttpFetcherTest, AStepByStepFetchStopsAtItsLimit)
{
    HttpAnswer a;
    a.body = std::string(10000, 's');
    a.sendLength = false;
    http.Route("/steps", a);
    fetcher.OpenUrl(http.Url("/steps"), "A", {}, 5000);
    int chunks = 0;
    while (fetcher.IsRequestOpen() && chunks < 100) {
        fetcher.ReadChunk();
        ++chunks;
    }
    EXPECT_FALSE(fetcher.IsRequestOpen());
    EXPECT_LE(fetcher.GetBody().size(), 5000u);
    EXPECT_FALSE(fetcher.GetError().empty());
    // The next step-by-step fetch has the default limit again.
    fetcher.OpenUrl(http.Url("/steps"), "A");
    while (fetcher.IsRequestOpen())
        fetcher.ReadChunk();
    EXPECT_EQ(fetcher.GetBody(), a.body);
}

TEST_F(HttpFetcherTest, ABodyFarLargerThanWhatWaitsUnreadArrivesWhole)
{
    // The server sends far faster than 4095-byte reads take it: the transfer waits for the
    // reader again and again, and no byte is lost or doubled on the way.
    HttpAnswer a;
    a.patternSize = 4u << 20;
    http.Route("/large", a);
    std::string body;
    ASSERT_TRUE(fetcher.GetUrlToString(http.Url("/large"), body, "A"));
    EXPECT_EQ(body.size(), a.patternSize);
    EXPECT_TRUE(body == TestSupport::PatternBytes(0, a.patternSize));
}

// A request with header lines of its own: they reach the server (on a redirect too), the
// final answer's headers are read by name and its URL is the one redirected to; a line
// with a control byte, which would end it early and begin another, is refused unsent.
TEST(InternetRequest, AddedHeaderLinesAndTheFinalAnswersHeaders)
{
    TestSupport::CHttpServer http;
    http.Redirect("/a", "/b");
    HttpAnswer b;
    b.body = "body";
    b.etag = "\"t1\"";
    b.headers.emplace_back("x-lower", "  spaced value  ");
    http.Route("/b", b);
    Inet::RequestOptions options;
    options.headers = {"If-None-Match: \"t0\"", "X-Other: 1"};
    Inet::CInternetRequest request;
    ASSERT_TRUE(request.Open(http.Url("/a"), options));
    EXPECT_EQ(request.GetStatusCode(), 200);
    EXPECT_EQ(request.GetHeader("ETag"), "\"t1\"");
    EXPECT_EQ(request.GetHeader("X-LOWER"), "spaced value");
    EXPECT_EQ(request.GetHeader("Location"), "") << "of the redirect, not the final answer";
    EXPECT_EQ(request.GetHeader("X-Missing"), "");
    EXPECT_EQ(request.GetEffectiveUrl(), http.Url("/b"));
    request.Close();
    const std::vector<TestSupport::HttpRequestRecord> asked = http.Requests();
    ASSERT_EQ(asked.size(), 2u);
    for (const TestSupport::HttpRequestRecord& r : asked) {
        EXPECT_EQ(r.Header("If-None-Match"), "\"t0\"");
        EXPECT_EQ(r.Header("X-Other"), "1");
    }

    // The matching tag: 304, no body, which is no failure of the transfer.
    options.headers = {"If-None-Match: \"t1\""};
    ASSERT_TRUE(request.Open(http.Url("/b"), options));
    EXPECT_EQ(request.GetStatusCode(), 304);
    char buffer[16];
    EXPECT_EQ(request.Read(buffer, sizeof buffer), 0);
    request.Close();

    for (const char* line : {"X-A: 1\r\nX-Injected: 2", "X-A: 1\n", "X-A: \x01"}) {
        options.headers = {line};
        EXPECT_FALSE(request.Open(http.Url("/b"), options));
        EXPECT_NE(request.GetErrorText().find("control byte"), std::string::npos);
    }
    EXPECT_EQ(http.Requests().size(), 3u);
}
