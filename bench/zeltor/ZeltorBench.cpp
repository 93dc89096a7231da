// 1 KiB messages to an echoing test peer on 127.0.0.1 and back, one at a time: through the
// client-socket component (loaded by name, driven by the GUI thread's Qt loop) and through
// a plain blocking socket with the same framing. Prints both message rates.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/zeltor/ClientSocket.h"
#include "platform/zeltor/FrameCodec.h"
#include "tests/support/TestPeer.h"

namespace {

// Payload length of every message; EchoSink counts only replies of this size, and the blocking
// benchmark checks the echoed header against it.
constexpr std::size_t kMessageSize = 1024;
// Set by RateReporter and read by main after all runs; zero means that benchmark gave no rate.
double g_componentRate = 0;
double g_blockingRate = 0;

// The peer sends each message straight back with the same main and sub command and data.
std::unique_ptr<TestSupport::CTestPeer> EchoPeer()
{
    TestSupport::CTestPeer::Options options;
    options.record = false;
    auto peer = std::make_unique<TestSupport::CTestPeer>(options);
    peer->SetHandler([](TestSupport::CTestPeer& self, const TestSupport::PeerMessage& m) {
        self.Send(m.main, m.sub, m.data);
    });
    return peer;
}

// Lives on BM_Component's stack, so Release does nothing; QueryInterface hands out only itself for
// a compatible version.
class EchoSink final : public IClientSocketSink {
public:
    bool IsValid() override { return true; }
    bool Release() override { return true; }
    void* QueryInterface(const GUID* iid, std::uint32_t version) override
    {
        if (!IsInterfaceVersionCompatible(version, VER_IClientSocketSink)) return nullptr;
        if (IsEqualGUID(iid, &IID_IClientSocketSink) || IsEqualGUID(iid, &IID_IUnknownEx)) {
            return static_cast<IClientSocketSink*>(this);
        }
        return nullptr;
    }
    bool OnSocketConnect(int error, const char*, IClientSocket*) override
    {
        connected = error == 0;
        failed = error != 0;
        return true;
    }
    // A reply of any other size is not counted, so BM_Component keeps waiting until a full-size
    // reply arrives or the socket fails.
    bool OnSocketRead(CMD_Command, void*, std::uint16_t size, IClientSocket*) override
    {
        received += size == kMessageSize;
        return true;
    }
    // Any close ends both waiting loops in BM_Component.
    bool OnSocketClose(IClientSocket*, bool) override
    {
        failed = true;
        return true;
    }

    bool connected = false;
    bool failed = false;
    std::size_t received = 0;
};

void BM_Component(benchmark::State& state)
{
    CSocketComponentHelper helper;
    if (!helper.CreateInstance()) {
        state.SkipWithError(helper.m_szErrorText);
        return;
    }
    IClientSocket* socket = helper.GetInterface();
    auto peer = EchoPeer();
    EchoSink sink;
    socket->SetSocketSink(&sink);
    // Connect only starts the attempt; the outcome comes through OnSocketConnect while the next
    // line runs the Qt loop.
    socket->Connect(TestSupport::CTestPeer::Address(), peer->Port(), 0);
    while (!sink.connected && !sink.failed) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);

    const std::vector<std::uint8_t> data(kMessageSize, 0x5A);
    std::size_t sent = 0;
    // One message in flight at a time: each iteration sends, then runs the Qt loop until received
    // catches up with sent, so one full round trip is timed.
    for (auto _ : state) {
        socket->SendData(1, 2, data.data(), kMessageSize);
        ++sent;
        while (sink.received < sent && !sink.failed) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        if (sink.failed) {
            state.SkipWithError("connection lost");
            break;
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
    helper.CloseInstance();
}

// send may write less than asked, hence the loop; MSG_NOSIGNAL turns a closed peer into an error
// result instead of SIGPIPE.
bool WriteAll(int fd, const std::uint8_t* bytes, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::send(fd, bytes, size, MSG_NOSIGNAL);
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// A return of 0 means the peer closed; both it and an error give false.
bool ReadAll(int fd, std::uint8_t* bytes, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::recv(fd, bytes, size, 0);
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

void BM_BlockingSocket(benchmark::State& state)
{
    auto peer = EchoPeer();
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    // Disables Nagle's algorithm so each small frame goes out at once rather than being held back.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = TestSupport::CTestPeer::Address();
    address.sin_port = htons(peer->Port());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        state.SkipWithError("connect failed");
        ::close(fd);
        return;
    }
    std::vector<std::uint8_t> frame;
    const std::vector<std::uint8_t> data(kMessageSize, 0x5A);
    // Encoded once; the reply buffer has the same size, since the echo carries the same header and
    // payload length.
    Zeltor::AppendFrame(frame, 1, 2, data.data(), data.size());
    std::vector<std::uint8_t> reply(frame.size());
    for (auto _ : state) {
        if (!WriteAll(fd, frame.data(), frame.size()) || !ReadAll(fd, reply.data(), reply.size())) {
            state.SkipWithError("connection lost");
            break;
        }
        Zeltor::FrameHeader header;
        // Only the header is checked; the echoed payload bytes are not compared.
        if (Zeltor::DecodeFrameHeader(reply.data(), header) != Zeltor::HeaderCheck::Ok ||
            header.size != kMessageSize) {
            state.SkipWithError("bad reply");
            break;
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
    ::close(fd);
}

// Keeps the message rate of each benchmark's final run.
class RateReporter final : public benchmark::ConsoleReporter {
public:
    // The base class still prints; each run's rate is then kept by name prefix, so a later run of
    // a benchmark overwrites an earlier one.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            auto it = run.counters.find("items_per_second");
            if (it == run.counters.end()) continue;
            const std::string name = run.benchmark_name();
            if (name.find("BM_Component") == 0) g_componentRate = it->second;
            if (name.find("BM_BlockingSocket") == 0) g_blockingRate = it->second;
        }
    }
};

}  // namespace

// Each runs at least two seconds of real time, in this registration order.
BENCHMARK(BM_BlockingSocket)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_Component)->UseRealTime()->MinTime(2.0);

// setenv with overwrite 0 keeps a TARNWICK_PROGRAM_DIR already set in the environment.
int main(int argc, char** argv)
{
    ::setenv("TARNWICK_PROGRAM_DIR", TARNWICK_PROGRAM_DIR, 0);  // where libZeltor.so is
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Printed only when both rates were reported, which also keeps the division clear of zero.
    if (g_blockingRate > 0 && g_componentRate > 0) {
        std::printf("1 KiB round trips over 127.0.0.1: plain blocking socket %.0f msg/s, "
                    "component %.0f msg/s (%.0f%% of the plain socket; target at least 50%%)\n",
                    g_blockingRate, g_componentRate, 100.0 * g_componentRate / g_blockingRate);
    }
    return 0;
}
