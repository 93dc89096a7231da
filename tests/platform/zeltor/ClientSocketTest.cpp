// The client-socket component against the test peer on 127.0.0.1, loaded by name as the
// lobby loads it.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>

#include "platform/zeltor/ClientSocketImpl.h"
#include "tests/platform/zeltor/EventPump.h"
#include "tests/platform/zeltor/SocketTestKit.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestPeer.h"

using namespace ZeltorTest;
using TestSupport::CTestPeer;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Fills size bytes with seed + 31 * i, wrapping at 256, so each size and seed gives a checkable
// sequence; with seed 9, byte 2 is 9 + 62 = 71.
Bytes Pattern(std::size_t size, std::uint8_t seed)
{
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 31);
    return bytes;
}

// Gives `socket` the sink, connects it to `peer` and waits for the one connect
// notification, which must report success, and for the peer to accept.
void ConnectAndWait(IClientSocket& socket, RecordingSink& sink, const CTestPeer& peer)
{
    // ASSERT in a void helper only returns from the helper, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop the test.
    ASSERT_TRUE(socket.SetSocketSink(&sink));
    ASSERT_TRUE(socket.Connect(CTestPeer::Address(), peer.Port(), 0));
    ASSERT_TRUE(PumpUntil([&] { return sink.Count(SinkEvent::Connect) == 1; }));
    // The sink is fresh, so its last event is this connect; error 0 means success and the event's
    // text is printed on failure.
    ASSERT_EQ(sink.events.back().error, 0) << sink.events.back().text;
    ASSERT_TRUE(peer.WaitForAccepted(1));
}

// Each test gets a socket loaded through the component helper and a recording sink; the sink is
// attached only by ConnectTo or by the test itself.
class ClientSocketTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureApplication();
        ASSERT_TRUE(m_helper.CreateInstance()) << m_helper.m_szErrorText;
        m_socket = m_helper.GetInterface();
        ASSERT_NE(m_socket, nullptr);
    }

    void TearDown() override
    {
        // Pending events left by the close are pumped here, so they do not run during a later
        // test.
        m_helper.CloseInstance();
        PumpPending();
    }

    void ConnectTo(const CTestPeer& peer) { ConnectAndWait(*m_socket, m_sink, peer); }

    CSocketComponentHelper m_helper;
    IClientSocket* m_socket = nullptr;
    RecordingSink m_sink;
};

}  // namespace

TEST_F(ClientSocketTest, ConnectThatCannotStartAnswersFalseAndNotifiesNothing)
{
    CTestPeer peer;
    struct Case {
        const char* name;
        bool withSink;
        std::uint32_t address;
        std::uint16_t port;
    };
    // Each case must fail inside Connect itself: no sink, an address of all ones or of zero, or
    // port 0. The status stays idle and nothing is notified even after pumping.
    const Case cases[] = {
        {"no sink", false, CTestPeer::Address(), peer.Port()},
        {"address all ones", true, 0xFFFFFFFFu, peer.Port()},
        {"address 0", true, 0, peer.Port()},
        {"port 0", true, CTestPeer::Address(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSocketComponentHelper helper;
        ASSERT_TRUE(helper.CreateInstance()) << helper.m_szErrorText;
        IClientSocket* socket = helper.GetInterface();
        RecordingSink sink;
        if (c.withSink) {
            ASSERT_TRUE(socket->SetSocketSink(&sink));
        }
        EXPECT_FALSE(socket->Connect(c.address, c.port, 0));
        EXPECT_EQ(socket->GetSocketStatus(), SOCKET_STATUS_IDLE);
        PumpPending();
        EXPECT_TRUE(sink.events.empty());
    }
    // No case reached the peer's accept.
    EXPECT_EQ(peer.Accepted(), 0);
}

TEST_F(ClientSocketTest, RefusedByTheServerGivesExactlyOneFailedConnect)
{
    // ClosedPort gives a port with no listener, so the connect is refused with ECONNREFUSED.
    ClosedPort closed;
    ASSERT_TRUE(m_socket->SetSocketSink(&m_sink));
    ASSERT_TRUE(m_socket->Connect(CTestPeer::Address(), closed.Port(), 0));
    // The wait stops at the first event, and the pump after it gives a duplicate a chance to show
    // up.
    ASSERT_TRUE(PumpUntil([&] { return !m_sink.events.empty(); }));
    PumpPending();
    ASSERT_EQ(m_sink.events.size(), 1u);
    EXPECT_EQ(m_sink.events[0].kind, SinkEvent::Connect);
    EXPECT_EQ(m_sink.events[0].error, ECONNREFUSED);
    EXPECT_FALSE(m_sink.events[0].text.empty());
    EXPECT_EQ(m_socket->GetSocketStatus(), SOCKET_STATUS_IDLE);
    // A failed connect leaves nothing to send on.
    EXPECT_FALSE(m_socket->SendData(1, 1));
}

TEST_F(ClientSocketTest, AcceptedConnectNotifiesExactlyOnce)
{
    CTestPeer peer;
    ASSERT_NO_FATAL_FAILURE(ConnectTo(peer));
    PumpPending();
    // Pumping after the connect brings no second connect event.
    EXPECT_EQ(m_sink.events.size(), 1u);
    EXPECT_EQ(m_socket->GetSocketStatus(), SOCKET_STATUS_CONNECTED);

    // Connecting again closes the first connection quietly and reports the second once.
    ASSERT_TRUE(m_socket->Connect(CTestPeer::Address(), peer.Port(), 0));
    // Reconnecting closes the first connection without a close event; the status goes straight to
    // connecting.
    EXPECT_EQ(m_socket->GetSocketStatus(), SOCKET_STATUS_CONNECTING);
    ASSERT_TRUE(PumpUntil([&] { return m_sink.events.size() == 2; }));
    ASSERT_TRUE(peer.WaitForAccepted(2));
    PumpPending();
    ASSERT_EQ(m_sink.events.size(), 2u);
    EXPECT_EQ(m_sink.events[1].kind, SinkEvent::Connect);
    EXPECT_EQ(m_sink.events[1].error, 0);
}

TEST_F(ClientSocketTest, ServerCloseIsReportedAsClosedByTheServer)
{
    CTestPeer peer;
    ASSERT_NO_FATAL_FAILURE(ConnectTo(peer));
    peer.CloseClient();
    ASSERT_TRUE(PumpUntil([&] { return m_sink.Count(SinkEvent::Close) == 1; }));
    // The peer's close is reported with closedByServer set, and the close reason says the same.
    EXPECT_TRUE(m_sink.events.back().closedByServer);
    EXPECT_EQ(m_socket->GetSocketStatus(), SOCKET_STATUS_IDLE);
    EXPECT_EQ(m_socket->GetCloseReason(), SOCKET_CLOSED_BY_SERVER);
    PumpPending();
    // Two events in all: the connect and one close.
    EXPECT_EQ(m_sink.events.size(), 2u);
}

// A server that answers and closes (a refusal, a notice) while the client still sends: the
// send fails, and the answer that came before the end is still read before the close is told.
TEST_F(ClientSocketTest, TheServersLastMessageIsReadWhenASendFindsTheConnectionEnded)
{
    CTestPeer peer;
    ASSERT_NO_FATAL_FAILURE(ConnectTo(peer));
    // The answer is written before the close, so it is waiting to be read when the end arrives.
    peer.Send(27, 104, {0, 0});
    peer.CloseClient();
    // The loop does not run: the answer and the server's end wait unread while the client
    // sends until the kernel refuses.
    bool failed = false;
    // At most 500 tries, 10 ms apart, bound the wait for the kernel to refuse a send.
    for (int i = 0; i < 500 && !failed; ++i) {
        failed = !m_socket->SendData(24, 8);
        if (!failed) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(failed) << "every send was taken";
    EXPECT_FALSE(m_socket->SendData(24, 8)) << "nothing more is sent on an ended connection";
    // The failed send only records the end; the close event waits for the event loop.
    EXPECT_EQ(m_sink.Count(SinkEvent::Close), 0u) << "never told inside the owner's own call";

    ASSERT_TRUE(PumpUntil([&] { return m_sink.Count(SinkEvent::Close) == 1; }));
    // Three events in order: the connect, the answer read before the end, then the close.
    ASSERT_EQ(m_sink.events.size(), 3u);
    EXPECT_EQ(m_sink.events[1].kind, SinkEvent::Read);
    EXPECT_EQ(m_sink.events[1].main, 27);
    EXPECT_EQ(m_sink.events[1].sub, 104);
    EXPECT_EQ(m_sink.events[1].data, (Bytes{0, 0}));
    EXPECT_TRUE(m_sink.events[2].closedByServer);
    EXPECT_EQ(m_socket->GetSocketStatus(), SOCKET_STATUS_IDLE);
    PumpPending();
    EXPECT_EQ(m_sink.events.size(), 3u) << "told once";

    // The socket connects again as before.
    ASSERT_TRUE(m_socket->Connect(CTestPeer::Address(), peer.Port(), 0));
    ASSERT_TRUE(PumpUntil([&] { return m_sink.Count(SinkEvent::Connect) == 2; }));
    // After the reconnect, sending works again.
    EXPECT_TRUE(m_socket->SendData(24, 8));
}

TEST_F(ClientSocketTest, OwnerCloseNotifiesOnlyWhenAsked)
{
    CTestPeer peer;
    ASSERT_NO_FATAL_FAILURE(ConnectTo(peer));
    // CloseSocket(false) closes without notifying; the reason still records an owner close.
    m_socket->CloseSocket(false);
    EXPECT_EQ(m_socket->GetSocketStatus(), SOCKET_STATUS_IDLE);
    ASSERT_TRUE(peer.WaitForClientGone());
    PumpPending();
    EXPECT_EQ(m_sink.Count(SinkEvent::Close), 0u);
    EXPECT_EQ(m_socket->GetCloseReason(), SOCKET_CLOSED_BY_OWNER);

    ASSERT_TRUE(m_socket->Connect(CTestPeer::Address(), peer.Port(), 0));
    ASSERT_TRUE(PumpUntil([&] { return m_sink.Count(SinkEvent::Connect) == 2; }));
    m_socket->CloseSocket(true);
    ASSERT_EQ(m_sink.Count(SinkEvent::Close), 1u);
    // A close the owner asked to be told about is not marked as closed by the server.
    EXPECT_FALSE(m_sink.events.back().closedByServer);
    // Nothing is open any more, so this close sends no second notification.
    m_socket->CloseSocket(true);  // nothing open any more: no second notification
    PumpPending();
    EXPECT_EQ(m_sink.Count(SinkEvent::Close), 1u);
}

TEST_F(ClientSocketTest, MessagesOfEverySizeRoundTripUnchanged)
{
    CTestPeer peer;
    peer.SetHandler([](CTestPeer& self, const TestSupport::PeerMessage& request) {
        self.Send(static_cast<std::uint16_t>(request.main + 1000), request.sub, request.data);
    });
    ASSERT_NO_FATAL_FAILURE(ConnectTo(peer));
    // 0, 1 and 65535 cover an empty body, the smallest body and the largest size a uint16_t can
    // carry.
    const std::size_t sizes[] = {0, 1, 65535};
    std::size_t sent = 0;
    for (std::size_t size : sizes) {
        SCOPED_TRACE(size);
        const Bytes data = Pattern(size, static_cast<std::uint8_t>(size));
        // The sub command carries the size: 0 gives 0xF000 and 65535 gives 0xF000 + 535.
        const std::uint16_t sub = static_cast<std::uint16_t>(0xF000 + size % 1000);
        if (size == 0) {
            // An empty message goes through the overload that takes no data pointer.
            ASSERT_TRUE(m_socket->SendData(7, sub));
        } else {
            ASSERT_TRUE(m_socket->SendData(7, sub, data.data(), static_cast<std::uint16_t>(size)));
        }
        ++sent;
        ASSERT_TRUE(peer.WaitForMessages(sent));
        const TestSupport::PeerMessage got = peer.Messages().back();
        EXPECT_EQ(got.main, 7);
        EXPECT_EQ(got.sub, sub);
        EXPECT_EQ(got.data, data);

        ASSERT_TRUE(PumpUntil([&] { return m_sink.Reads().size() == sent; }));
        const SinkEvent echo = m_sink.Reads().back();
        // The handler echoes with main + 1000, so 7 comes back as 1007 with the same sub and data.
        EXPECT_EQ(echo.main, 1007);
        EXPECT_EQ(echo.sub, sub);
        EXPECT_EQ(echo.data, data);
    }
    EXPECT_TRUE(peer.ScriptErrors().empty());
}

TEST_F(ClientSocketTest, ScriptedRepliesFollowTheirRequests)
{
    CTestPeer peer;
    // The script answers request 71/1 with two messages, then expects 10/1 with no reply.
    peer.Expect(71, 1, {TestSupport::Message(71, 100, {1, 2}), TestSupport::Message(72, 5)});
    peer.Expect(10, 1);
    ASSERT_NO_FATAL_FAILURE(ConnectTo(peer));
    const char account[] = "user";
    // sizeof includes the terminating zero, so 5 bytes are sent.
    ASSERT_TRUE(m_socket->SendData(71, 1, account, sizeof account));
    // Both scripted replies must arrive before the next request is sent.
    ASSERT_TRUE(PumpUntil([&] { return m_sink.Reads().size() == 2; }));
    ASSERT_TRUE(m_socket->SendData(10, 1));
    ASSERT_TRUE(peer.WaitForMessages(2));
    const auto reads = m_sink.Reads();
    EXPECT_EQ(reads[0].main, 71);
    EXPECT_EQ(reads[0].sub, 100);
    EXPECT_EQ(reads[0].data, (Bytes{1, 2}));
    EXPECT_EQ(reads[1].main, 72);
    EXPECT_EQ(reads[1].sub, 5);
    // ScriptDone means every expected request came in; ScriptErrors is empty only if each came in
    // as scripted.
    EXPECT_TRUE(peer.ScriptDone());
    EXPECT_TRUE(peer.ScriptErrors().empty());
}

TEST_F(ClientSocketTest, BurstOfTenThousandArrivesWholeAndInOrderBothWays)
{
    constexpr int kCount = 10000;
    CTestPeer peer;
    ASSERT_NO_FATAL_FAILURE(ConnectTo(peer));
    // Server to client: every size from 0 to 199 bytes, the index in the sub command.
    for (int i = 0; i < kCount; ++i) {
        // Sizes cycle through 0 to 199 by i % 200, and the sub is the index itself, which fits a
        // uint16_t since kCount is below 65536.
        peer.Send(30, static_cast<std::uint16_t>(i), Pattern(i % 200, static_cast<std::uint8_t>(i)));
    }
    ASSERT_TRUE(PumpUntil([&] { return m_sink.Reads().size() >= kCount; }, 60000));
    const auto reads = m_sink.Reads();
    ASSERT_EQ(reads.size(), static_cast<std::size_t>(kCount));
    for (int i = 0; i < kCount; ++i) {
        ASSERT_EQ(reads[i].sub, i);
        ASSERT_EQ(reads[i].data, Pattern(i % 200, static_cast<std::uint8_t>(i))) << i;
    }

    // Client to server, sent in one go without returning to the loop.
    for (int i = 0; i < kCount; ++i) {
        // Sizes cycle through 0 to 299 this time; whatever the kernel does not take at once must
        // wait in the socket's queue and still leave in order.
        const Bytes data = Pattern(i % 300, static_cast<std::uint8_t>(i));
        ASSERT_TRUE(m_socket->SendData(31, static_cast<std::uint16_t>(i), data.data(),
                                       static_cast<std::uint16_t>(data.size())));
    }
    ASSERT_TRUE(PumpUntil([&] { return peer.MessageCount() >= kCount; }, 60000));
    const auto got = peer.Messages();
    for (int i = 0; i < kCount; ++i) {
        ASSERT_EQ(got[i].sub, i);
        ASSERT_EQ(got[i].data, Pattern(i % 300, static_cast<std::uint8_t>(i))) << i;
    }
    // The whole exchange ends with no close.
    EXPECT_EQ(m_sink.Count(SinkEvent::Close), 0u);
}

TEST_F(ClientSocketTest, FrameSplitIntoSingleBytesArrivesWhole)
{
    CTestPeer peer;
    ASSERT_NO_FATAL_FAILURE(ConnectTo(peer));
    const Bytes data = Pattern(23, 9);
    // The frame arrives in pieces, so the socket has to keep partial frames until the rest comes
    // and then deliver one read.
    peer.SendSplit(40, 41, data);
    ASSERT_TRUE(PumpUntil([&] { return m_sink.Reads().size() == 1; }));
    EXPECT_EQ(m_sink.Reads()[0].main, 40);
    EXPECT_EQ(m_sink.Reads()[0].sub, 41);
    EXPECT_EQ(m_sink.Reads()[0].data, data);
    EXPECT_EQ(m_sink.Count(SinkEvent::Close), 0u);
}

TEST_F(ClientSocketTest, BadStreamsEndInAReportedCloseAndDeliverNothingOfTheBadFrame)
{
    struct Case {
        const char* name;
        std::function<void(CTestPeer&)> misbehave;
        bool closedByServer;
        int reason;
    };
    // A bad header or an oversized length is a fault found by the client, so closedByServer is
    // false; a close in the middle of a frame counts as the server's close. In every case the
    // broken frame is discarded.
    const Case cases[] = {
        {"bad header", [](CTestPeer& p) { p.SendBadHeader(); }, false, SOCKET_CLOSED_BY_FAULT},
        {"huge size", [](CTestPeer& p) { p.SendHugeSize(); }, false, SOCKET_CLOSED_BY_FAULT},
        {"closed mid-frame", [](CTestPeer& p) { p.SendHalfFrameAndClose(50, 51, 2000); }, true,
         SOCKET_CLOSED_BY_SERVER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTestPeer peer;
        CSocketComponentHelper helper;
        ASSERT_TRUE(helper.CreateInstance()) << helper.m_szErrorText;
        IClientSocket* socket = helper.GetInterface();
        RecordingSink sink;
        ASSERT_NO_FATAL_FAILURE(ConnectAndWait(*socket, sink, peer));

        peer.Send(20, 21, {1, 2, 3});  // a good message first
        c.misbehave(peer);
        // After the damage this message is not read either, so exactly one read remains.
        peer.Send(22, 23, {4});         // and one after the damage (if still connected)
        ASSERT_TRUE(PumpUntil([&] { return sink.Count(SinkEvent::Close) == 1; }));
        PumpPending();

        const auto reads = sink.Reads();
        ASSERT_EQ(reads.size(), 1u);
        EXPECT_EQ(reads[0].main, 20);
        EXPECT_EQ(reads[0].data, (Bytes{1, 2, 3}));
        EXPECT_EQ(sink.events.back().kind, SinkEvent::Close);
        EXPECT_EQ(sink.events.back().closedByServer, c.closedByServer);
        EXPECT_EQ(socket->GetCloseReason(), c.reason);
        EXPECT_EQ(socket->GetSocketStatus(), SOCKET_STATUS_IDLE);
        // The client's side of the connection is really gone, not just marked idle.
        ASSERT_TRUE(peer.WaitForClientGone());
    }
}

TEST_F(ClientSocketTest, PeerThatNeverReadsFillsTheQueueAndTheConnectionIsGivenUp)
{
    CTestPeer::Options options;
    // The peer accepts but never reads, so its receive buffer and then the client's output queue
    // fill up.
    options.read = false;
    CTestPeer peer(options);
    ASSERT_NO_FATAL_FAILURE(ConnectTo(peer));
    const Bytes block(65535, 0x42);
    int accepted = 0;
    bool refused = false;
    for (int i = 0; i < 2000 && !refused; ++i) {
        // Full-size messages are sent until one is refused; 2000 tries bound the loop.
        if (m_socket->SendData(60, 1, block.data(), 65535)) {
            ++accepted;
        } else {
            refused = true;
        }
    }
    ASSERT_TRUE(refused) << "the output queue never filled";
    EXPECT_GT(accepted, 0);
    // Reported from the loop, not inside SendData.
    EXPECT_EQ(m_sink.Count(SinkEvent::Close), 0u);
    // The refusal has already left the socket idle, and a later send is refused too.
    EXPECT_EQ(m_socket->GetSocketStatus(), SOCKET_STATUS_IDLE);
    EXPECT_FALSE(m_socket->SendData(60, 2));
    ASSERT_TRUE(PumpUntil([&] { return m_sink.Count(SinkEvent::Close) == 1; }));
    EXPECT_FALSE(m_sink.events.back().closedByServer);
    // A full output queue counts as a fault, not as a close by the server.
    EXPECT_EQ(m_socket->GetCloseReason(), SOCKET_CLOSED_BY_FAULT);
    PumpPending();
    // Pumping again does not report the close a second time.
    EXPECT_EQ(m_sink.Count(SinkEvent::Close), 1u);
}

// The fixture's socket keeps the module loaded, as other connections do in the lobby.
TEST_F(ClientSocketTest, OwnerMayCloseOrReleaseInsideARead)
{
    struct Case {
        const char* name;
        bool release;
    };
    // Each case makes its own component, so releasing it inside the callback does not touch the
    // fixture's socket.
    for (const Case c : {Case{"close", false}, Case{"release", true}}) {
        SCOPED_TRACE(c.name);
        CTestPeer peer;
        CSocketComponentHelper helper;
        ASSERT_TRUE(helper.CreateInstance()) << helper.m_szErrorText;
        IClientSocket* socket = helper.GetInterface();
        RecordingSink sink;
        ASSERT_NO_FATAL_FAILURE(ConnectAndWait(*socket, sink, peer));
        bool released = false;
        // afterRead runs after the sink records the read; it either releases the whole component
        // or closes the socket from inside the callback.
        sink.afterRead = [&](IClientSocket* s, const std::uint8_t*, std::uint16_t) {
            if (c.release) {
                helper.CloseInstance();
                released = true;
            } else {
                s->CloseSocket(false);
            }
        };
        // Three messages in one write: they arrive together, the first read closes.
        Bytes stream;
        // Each frame has main 80, sub 0 to 2 and the two bytes "xy".
        for (std::uint16_t i = 0; i < 3; ++i) Zeltor::AppendFrame(stream, 80, i, "xy", 2);
        peer.SendRaw(stream);
        ASSERT_TRUE(PumpUntil([&] { return sink.Reads().size() >= 1; }));
        ASSERT_TRUE(peer.WaitForClientGone());
        PumpPending();
        // Only the first frame is delivered; the two buffered behind it are dropped once the
        // socket is closed or released, and no close event follows, as the owner closed it.
        EXPECT_EQ(sink.Reads().size(), 1u);
        EXPECT_EQ(sink.Count(SinkEvent::Close), 0u);
        // After a release the socket pointer must not be used.
        if (!released) {
            EXPECT_EQ(socket->GetSocketStatus(), SOCKET_STATUS_IDLE);
        }
    }
}

// A modal loop inside OnSocketRead (a message box) keeps this socket reading: the message
// in hand stays as it arrived while more messages come in underneath it.
TEST_F(ClientSocketTest, MessageInHandSurvivesTheReadsOfANestedLoop)
{
    CTestPeer peer;
    ASSERT_NO_FATAL_FAILURE(ConnectTo(peer));
    const Bytes first = Pattern(1000, 3);
    const Bytes big = Pattern(65535, 5);
    bool nestedDone = false;
    Bytes inHandAfterLoop;
    // On the first read only, three more 65535-byte messages are sent and a nested PumpUntil reads
    // them before this callback returns.
    m_sink.afterRead = [&](IClientSocket*, const std::uint8_t* data, std::uint16_t size) {
        if (m_sink.Reads().size() != 1) return;
        for (std::uint16_t i = 1; i <= 3; ++i) peer.Send(61, i, big);
        nestedDone = PumpUntil([&] { return m_sink.Reads().size() == 4; });
        // data is copied after the nested loop, so a buffer reused by the nested reads would show
        // up as a change here.
        inHandAfterLoop.assign(data, data + size);
    };
    peer.Send(60, 0, first);
    ASSERT_TRUE(PumpUntil([&] { return m_sink.Reads().size() == 4 && !inHandAfterLoop.empty(); }));
    ASSERT_TRUE(nestedDone);
    EXPECT_EQ(inHandAfterLoop, first);
    const auto reads = m_sink.Reads();
    EXPECT_EQ(reads[0].data, first);
    for (std::size_t i = 1; i < reads.size(); ++i) {
        // Reads 1 to 3 carry subs 1 to 3 in the order sent.
        EXPECT_EQ(reads[i].sub, i);
        EXPECT_EQ(reads[i].data, big) << i;
    }
    EXPECT_EQ(m_sink.Count(SinkEvent::Close), 0u);
}

TEST_F(ClientSocketTest, NetworkLogHasCommandsAndSizesButNeverData)
{
    const testsupport::TempFolder folder;
    const std::string logFile = folder / "GameNet.log";
    {
        CTestPeer peer;
        peer.SetHandler([](CTestPeer& self, const TestSupport::PeerMessage&) {
            // The reply body and the digest below serve as markers: finding either in the log
            // would mean that message data was written there.
            self.Send(71, 100, {'R', 'E', 'P', 'L', 'Y', 'S', 'E', 'C', 'R', 'E', 'T'});
        });
        m_socket->SetLogFile(logFile.c_str());
        ASSERT_NO_FATAL_FAILURE(ConnectTo(peer));
        m_socket->SetStatusText("room info");
        const char digest[] = "0123456789abcdef0123456789abcdef";
        ASSERT_TRUE(m_socket->SendData(71, 2, digest, 32));
        ASSERT_TRUE(PumpUntil([&] { return m_sink.Reads().size() == 1; }));
        // Closing the instance inside the scope writes the "closed by owner" entry checked below;
        // m_socket is cleared so it is not used after the release.
        m_helper.CloseInstance();
        m_socket = nullptr;
    }
    const std::string log = folder.Read("GameNet.log");

    // The entries give only commands and sizes: 32 is the digest's length without its terminating
    // zero, 11 the reply's length.
    for (const char* expected : {"connecting to 127.0.0.1:", "connected to 127.0.0.1:",
                                 "send main 71 sub 2 size 32", "recv main 71 sub 100 size 11",
                                 "status: room info", "closed by owner"}) {
        EXPECT_NE(log.find(expected), std::string::npos) << expected << "\n" << log;
    }
    EXPECT_EQ(log.find("0123456789abcdef"), std::string::npos) << log;
    EXPECT_EQ(log.find("REPLYSECRET"), std::string::npos) << log;
}

TEST_F(ClientSocketTest, ResolvesHostNamesToNetworkOrderAddresses)
{
    // ResolveHostAddress returns network byte order, so expectations are built with htonl; all
    // ones is the failure value for an empty or null name.
    const std::uint32_t loopback = htonl(INADDR_LOOPBACK);
    struct Case {
        const char* name;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {"127.0.0.1", loopback},
        {"localhost", loopback},
        {"127.0.0.2", htonl(0x7F000002)},
        {"", 0xFFFFFFFFu},
        {nullptr, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name != nullptr ? c.name : "(null)");
        EXPECT_EQ(m_socket->ResolveHostAddress(c.name), c.expected);
    }
}

TEST_F(ClientSocketTest, LoadsByNameThroughTheComponentLoader)
{
    EXPECT_STREQ(m_helper.m_szErrorText, "");
    // A freshly loaded socket is idle and valid, and the helper reports no error text.
    EXPECT_EQ(m_socket->GetSocketStatus(), SOCKET_STATUS_IDLE);
    EXPECT_TRUE(m_socket->IsValid());
    // A second instance is independent of the first.
    CSocketComponentHelper second;
    ASSERT_TRUE(second.CreateInstance()) << second.m_szErrorText;
    EXPECT_NE(second.GetInterface(), m_socket);
    // QueryInterface for the base interface gives back the same object as an IUnknownEx.
    EXPECT_EQ(second->QueryInterface(&IID_IUnknownEx, VER_IUnknownEx),
              static_cast<IUnknownEx*>(second.GetInterface()));
}

TEST_F(ClientSocketTest, AnswersOnlyItsOwnInterfacesAtCompatibleVersions)
{
    struct Case {
        const char* name;
        const GUID* iid;
        std::uint32_t version;
        bool created;
    };
    // The case names read the version as major.minor.revision.build: major and minor must match, a
    // revision up to the component's own is accepted, and the build byte is not compared. The
    // sink's interface id is never answered.
    const Case cases[] = {
        {"socket 1.1.1.0", &IID_IClientSocket, 0x01010100, true},
        {"build byte ignored", &IID_IClientSocket, 0x010101FF, true},
        {"older revision", &IID_IClientSocket, 0x01010000, true},
        {"newer revision", &IID_IClientSocket, 0x01010200, false},
        {"other minor", &IID_IClientSocket, 0x01020100, false},
        {"other major", &IID_IClientSocket, 0x02010100, false},
        {"base interface", &IID_IUnknownEx, 0x01010100, true},
        {"sink id", &IID_IClientSocketSink, 0x01010100, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CComponentHelper<IClientSocket> helper(c.iid, c.version, kClientSocketModule,
                                               kClientSocketCreateFunction);
        EXPECT_EQ(helper.CreateInstance(), c.created) << helper.m_szErrorText;
        EXPECT_EQ(helper.GetInterface() != nullptr, c.created);
    }
    EXPECT_EQ(m_socket->QueryInterface(&IID_IClientSocket, VER_IClientSocket), m_socket);
    // Even at a matching version, the sink id is refused.
    EXPECT_EQ(m_socket->QueryInterface(&IID_IClientSocketSink, VER_IClientSocket), nullptr);
}

TEST_F(ClientSocketTest, SinkMustAnswerForTheSinkInterface)
{
    NotASink other;
    // A null sink and an object that does not answer for the sink interface are refused; once a
    // sink is accepted, a later refused one does not replace it, as the connect event below
    // reaches m_sink.
    EXPECT_FALSE(m_socket->SetSocketSink(nullptr));
    EXPECT_FALSE(m_socket->SetSocketSink(&other));
    EXPECT_TRUE(m_socket->SetSocketSink(&m_sink));
    EXPECT_FALSE(m_socket->SetSocketSink(&other));  // the accepted sink stays
    CTestPeer peer;
    ASSERT_TRUE(m_socket->Connect(CTestPeer::Address(), peer.Port(), 0));
    ASSERT_TRUE(PumpUntil([&] { return m_sink.Count(SinkEvent::Connect) == 1; }));
}

// The connect time-out, driven by a fake clock against a peer that never accepts.
TEST(ClientSocketTimeout, PeerThatNeverAcceptsIsReportedAsATimedOutConnect)
{
    EnsureApplication();
    CTestPeer::Options options;
    options.accept = false;
    CTestPeer peer(options);
    FakeTimerHost host;
    RecordingSink sink;
    {
        // The socket is built directly over the fake timer host, so the time-out fires only when
        // the test calls Fire.
        Zeltor::CClientSocket socket(host);
        ASSERT_TRUE(socket.SetSocketSink(&sink));
        ASSERT_TRUE(socket.Connect(CTestPeer::Address(), peer.Port(), 0));
        EXPECT_EQ(socket.GetSocketStatus(), SOCKET_STATUS_CONNECTING);
        // Connect arms exactly one timer, with a delay of 3000.
        EXPECT_EQ(host.PendingDelays(), std::vector<unsigned>{3000});
        PumpPending();
        EXPECT_TRUE(sink.events.empty());

        // Fire returns how many timers ran; the time-out is reported as a failed connect inside
        // that call.
        ASSERT_EQ(host.Fire(3000), 1);
        ASSERT_EQ(sink.events.size(), 1u);
        EXPECT_EQ(sink.events[0].kind, SinkEvent::Connect);
        EXPECT_EQ(sink.events[0].error, SOCKET_ERROR_TIMEOUT);
        EXPECT_EQ(sink.events[0].text, "连接超时");
        EXPECT_EQ(socket.GetSocketStatus(), SOCKET_STATUS_IDLE);
        PumpPending();
        EXPECT_EQ(sink.events.size(), 1u);
        // The timer is not armed again after it fires.
        EXPECT_TRUE(host.PendingDelays().empty());
    }
    EXPECT_EQ(peer.Accepted(), 0);
}

TEST(ClientSocketTimeout, TimeOutIsCancelledByAConnectOrAClose)
{
    EnsureApplication();
    CTestPeer peer;
    FakeTimerHost host;
    RecordingSink sink;
    Zeltor::CClientSocket socket(host);
    ASSERT_TRUE(socket.SetSocketSink(&sink));
    ASSERT_TRUE(socket.Connect(CTestPeer::Address(), peer.Port(), 0));
    ASSERT_TRUE(PumpUntil([&] { return sink.Count(SinkEvent::Connect) == 1; }));
    EXPECT_EQ(sink.events[0].error, 0);
    // A completed connect cancels its timer.
    EXPECT_TRUE(host.PendingDelays().empty());

    CTestPeer::Options options;
    options.accept = false;
    CTestPeer silent(options);
    ASSERT_TRUE(socket.Connect(CTestPeer::Address(), silent.Port(), 0));
    ASSERT_EQ(host.PendingDelays().size(), 1u);
    // A close during connecting cancels the pending timer, so firing later reports nothing.
    socket.CloseSocket(false);
    EXPECT_TRUE(host.PendingDelays().empty());
    EXPECT_EQ(host.Fire(3000), 0);
    // Only the first connect's event exists; the cancelled attempt never reports.
    EXPECT_EQ(sink.events.size(), 1u);
}

// What the kernel does not take waits in the output queue and still leaves whole and in
// order once the peer reads again.
TEST(ClientSocketQueue, QueuedMessagesLeaveInOrderWhenThePeerReadsAgain)
{
    EnsureApplication();
    CTestPeer::Options options;
    options.read = false;
    CTestPeer peer(options);
    RecordingSink sink;
    Zeltor::CClientSocket socket;
    ASSERT_NO_FATAL_FAILURE(ConnectAndWait(socket, sink, peer));

    // Fill the kernel's buffers, then queue about 1 MiB more (well below the bound).
    int sent = 0;
    std::size_t queuedMessages = 0;
    // Full-size messages are sent until 16 of them left bytes in the socket's own queue, or 4000
    // were sent; every send must still be accepted.
    while (queuedMessages < 16 && sent < 4000) {
        const Bytes data = Pattern(65535, static_cast<std::uint8_t>(sent));
        ASSERT_TRUE(socket.SendData(90, static_cast<std::uint16_t>(sent), data.data(), 65535));
        ++sent;
        if (socket.QueuedBytes() > 0) ++queuedMessages;
    }
    ASSERT_GT(socket.QueuedBytes(), 0u) << "the kernel took everything";
    // Once the peer reads again, the event loop drains the queue in order.
    peer.SetReading(true);
    ASSERT_TRUE(PumpUntil([&] { return peer.MessageCount() >= static_cast<std::size_t>(sent); }, 60000));
    EXPECT_EQ(socket.QueuedBytes(), 0u);
    const auto got = peer.Messages();
    ASSERT_EQ(got.size(), static_cast<std::size_t>(sent));
    for (int i = 0; i < sent; ++i) {
        ASSERT_EQ(got[i].sub, i);
        ASSERT_EQ(got[i].data, Pattern(65535, static_cast<std::uint8_t>(i))) << i;
    }
    EXPECT_EQ(sink.Count(SinkEvent::Close), 0u);
    EXPECT_TRUE(peer.ScriptErrors().empty());
}

// A close that was only announced is not reported once the owner has moved on.
TEST(ClientSocketQueue, AnnouncedCloseIsDroppedWhenTheOwnerClosesOrReconnectsFirst)
{
    EnsureApplication();
    for (bool reconnect : {false, true}) {
        SCOPED_TRACE(reconnect ? "reconnect" : "close");
        CTestPeer::Options options;
        options.read = false;
        CTestPeer peer(options);
        RecordingSink sink;
        Zeltor::ClientSocketLimits limits;
        limits.maxQueuedBytes = 1;  // any message that must wait overflows
        // The socket is built with the limits above rather than the defaults.
        Zeltor::CClientSocket socket(Zeltor::GuiEventHost(), limits);
        ASSERT_NO_FATAL_FAILURE(ConnectAndWait(socket, sink, peer));
        const Bytes data(65535, 1);
        bool refused = false;
        // With a one-byte bound, the first message the kernel cannot take overflows and is
        // refused, which announces a close for the loop to report later.
        for (int i = 0; i < 4000 && !refused; ++i) refused = !socket.SendData(1, 1, data.data(), 65535);
        ASSERT_TRUE(refused);
        // The owner moves on before the loop runs, either by a new connect or by an explicit
        // close.
        if (reconnect) {
            ASSERT_TRUE(socket.Connect(CTestPeer::Address(), peer.Port(), 0));
            ASSERT_TRUE(PumpUntil([&] { return sink.Count(SinkEvent::Connect) == 2; }));
        } else {
            socket.CloseSocket(false);
        }
        PumpPending();
        // After pumping, the announced close was never reported.
        EXPECT_EQ(sink.Count(SinkEvent::Close), 0u);
    }
}
