// The room connection's state machine on a fake socket, timers, resolver and random
// source: every retry path, the guard, a look-up, a Connect that cannot start.
#include <gtest/gtest.h>

#include <deque>
#include <map>

#include "foundation/HostResolver.h"
#include "foundation/WireRecord.h"
#include "lobby/ServerAddresses.h"
#include "room/connection/RoomConnection.h"
#include "tests/support/FakeClientSocket.h"

namespace {

constexpr std::uint32_t kRecordAddress = 0x0100000A;  // 10.0.0.1

struct Owner final : IRoomConnectionOwner {
    void OnRoomConnected() override { calls.push_back("connected"); }
    void OnRoomConnectionGivenUp(const char* text) override { calls.push_back(std::string("gave up: ") + text); }
    std::vector<std::string> calls;
};

struct FakeResolver final : IHostNameResolver {
    Ticket Resolve(std::vector<std::string> names, Done done) override
    {
        Ticket ticket = std::make_shared<int>(0);
        pending.push_back({names, std::move(done), ticket});
        return ticket;
    }
    // Answers the oldest look-up from the table of names.
    void Answer()
    {
        ASSERT_FALSE(pending.empty());
        Pending look = std::move(pending.front());
        pending.pop_front();
        if (look.ticket.expired())
            return;
        std::vector<std::uint32_t> answer;
        for (const std::string& name : look.names)
            answer.push_back(addresses.count(name) != 0 ? addresses[name] : kNoHostAddress);
        look.done(answer);
    }
    struct Pending {
        std::vector<std::string> names;
        Done done;
        std::weak_ptr<void> ticket;
    };
    std::deque<Pending> pending;
    std::map<std::string, std::uint32_t> addresses;
};

class RoomConnectionTest : public ::testing::Test {
protected:
    void Make(int ports)
    {
        RoomConnectionParts parts;
        parts.socket = &socket;
        parts.setTimer = [this](unsigned id, unsigned ms) {
            timers[id] = ms;
            guards += id == kConnectGuardTimer ? 1 : 0;
        };
        parts.killTimer = [this](unsigned id) { timers.erase(id); };
        parts.random = [this] {
            const int value = randoms.empty() ? 0 : randoms.front();
            if (!randoms.empty())
                randoms.pop_front();
            return value;
        };
        parts.hosts = &hosts;
        parts.resolver = &resolver;
        parts.pushed = &pushed;
        parts.portCount = [ports] { return ports; };
        connection = std::make_unique<CRoomConnection>(std::move(parts), owner);
    }
    tagGameServer Server(const char* hostNames = "")
    {
        tagGameServer server;
        server.dwServerAddr = kRecordAddress;
        server.wServerPort = 9000;
        CopyWireText(server.szHostName, hostNames, std::strlen(hostNames));
        return server;
    }
    // The attempts so far as "a.b.c.d:port", emptied.
    std::vector<std::string> Attempts()
    {
        std::vector<std::string> lines;
        for (const auto& attempt : socket.attempts)
            lines.push_back(DottedAddress(attempt.address) + ":" + std::to_string(attempt.port));
        socket.attempts.clear();
        return lines;
    }
    void Fail() { connection->OnConnectResult(111, "服务器拒绝了连接"); }

    testsupport::FakeClientSocket socket;
    std::map<unsigned, unsigned> timers;
    int guards = 0;  // the guards started
    std::deque<int> randoms;
    CHostResolver hosts;
    FakeResolver resolver;
    CPushedServerList pushed;
    Owner owner;
    std::unique_ptr<CRoomConnection> connection;
};

TEST_F(RoomConnectionTest, OneAddressWalksItsPortsWithoutAGuardThenGivesUp)
{
    Make(3);
    randoms = {1, 1, 0};
    connection->Start(Server());
    Fail();
    Fail();
    Fail();
    EXPECT_EQ(Attempts(), (std::vector<std::string>{"10.0.0.1:9001", "10.0.0.1:9002", "10.0.0.1:9000"}));
    EXPECT_EQ(guards, 0);
    EXPECT_EQ(owner.calls, (std::vector<std::string>{"gave up: 服务器拒绝了连接"}));
}

TEST_F(RoomConnectionTest, HostNamesAreLookedUpFirstThenEachGetsItsPortsAndTheRecordOneLastTry)
{
    Make(2);
    resolver.addresses = {{"a.example", 0x0200000A}, {"b.example", 0x0300000A}};
    connection->Start(Server("a.example,b.example"));
    EXPECT_TRUE(Attempts().empty());  // waiting for the look-up
    resolver.Answer();
    EXPECT_EQ(hosts.FindHost("a.example"), 0x0200000Au);
    for (int i = 0; i < 4; ++i)
        Fail();
    connection->OnGuardTimer();  // the last chance times out
    EXPECT_EQ(Attempts(), (std::vector<std::string>{"10.0.0.2:9000", "10.0.0.2:9001", "10.0.0.3:9000", "10.0.0.3:9001",
                                                    "10.0.0.1:9000"}));
    EXPECT_EQ(guards, 5);
    EXPECT_EQ(owner.calls, (std::vector<std::string>{"gave up: 连接超时"}));
    // Hosts that failed are looked up afresh next time.
    EXPECT_EQ(hosts.FindHost("a.example"), kNoHostAddress);
    EXPECT_EQ(hosts.FindHost("b.example"), kNoHostAddress);
}

// A look-up that does not answer in 20 s is not waited for: the tries begin without it (as
// for names that found nothing), and its late answer changes nothing. A look-up answered in
// time leaves no deadline behind, nor does a cancelled one.
TEST_F(RoomConnectionTest, ALookUpWithoutAnAnswerIsGivenTwentySecondsThenTheTriesBegin)
{
    Make(1);
    resolver.addresses = {{"a.example", 0x0200000A}};
    connection->Start(Server("a.example"));
    ASSERT_EQ(timers.count(kLookUpDeadlineTimer), 1u);
    EXPECT_EQ(timers[kLookUpDeadlineTimer], 20000u);
    EXPECT_TRUE(connection->IsUnderWay());
    EXPECT_TRUE(Attempts().empty());
    connection->OnLookUpDeadline();
    EXPECT_EQ(timers.count(kLookUpDeadlineTimer), 0u);
    EXPECT_EQ(Attempts(), (std::vector<std::string>{"10.0.0.1:9000"}));  // the record's address stands in
    resolver.Answer();  // too late: dropped
    EXPECT_TRUE(Attempts().empty());
    EXPECT_EQ(hosts.FindHost("a.example"), kNoHostAddress);
    connection->OnLookUpDeadline();  // a tick on its way: nothing
    EXPECT_TRUE(Attempts().empty());

    connection->Start(Server("a.example"));
    resolver.Answer();
    EXPECT_EQ(timers.count(kLookUpDeadlineTimer), 0u);
    EXPECT_EQ(Attempts(), (std::vector<std::string>{"10.0.0.2:9000"}));
    connection->Cancel();
    EXPECT_FALSE(connection->IsUnderWay());

    hosts.RemoveResolvedHost("a.example");
    connection->Start(Server("a.example"));
    connection->Cancel();
    EXPECT_EQ(timers.count(kLookUpDeadlineTimer), 0u);
    EXPECT_FALSE(connection->IsUnderWay());
}

TEST_F(RoomConnectionTest, KnownHostsNeedNoLookUpAndATimeOutSkipsTheRemainingPorts)
{
    Make(3);
    hosts.AddResolvedHost("a.example", 0x0200000A);
    connection->Start(Server("a.example"));
    ASSERT_TRUE(resolver.pending.empty());
    connection->OnGuardTimer();
    EXPECT_EQ(socket.closes, 1);
    EXPECT_EQ(Attempts(), (std::vector<std::string>{"10.0.0.2:9000", "10.0.0.1:9000"}));
    socket.status = SOCKET_STATUS_CONNECTING;
    connection->OnConnectResult(0, "");
    EXPECT_EQ(owner.calls, (std::vector<std::string>{"connected"}));
    EXPECT_TRUE(timers.empty());
}

TEST_F(RoomConnectionTest, ThePushedListMovesToAnUntriedEntryEachTime)
{
    Make(3);
    ASSERT_TRUE(pushed.Add("1.1.1.1"));
    ASSERT_TRUE(pushed.Add("2.2.2.2"));
    ASSERT_TRUE(pushed.Add("3.3.3.3"));
    randoms = {1, 2, 1, 0, 0, 0, 2};
    connection->Start(Server("ignored.example"));
    EXPECT_TRUE(resolver.pending.empty());  // the pushed list wins
    Fail();
    Fail();
    Fail();
    Fail();
    EXPECT_EQ(Attempts(), (std::vector<std::string>{"2.2.2.2:9002", "3.3.3.3:9000", "1.1.1.1:9000", "10.0.0.1:9002"}));
    EXPECT_EQ(owner.calls, (std::vector<std::string>{"gave up: 服务器拒绝了连接"}));
}

TEST_F(RoomConnectionTest, AddressesPushedWhileAConnectionIsUnderWayAreTriedLikeTheOthers)
{
    Make(3);
    // The list is empty when the connection starts: the host name is looked up.
    connection->Start(Server("a.example"));
    ASSERT_EQ(resolver.pending.size(), 1u);
    ASSERT_TRUE(pushed.Add("1.1.1.1"));
    ASSERT_TRUE(pushed.Add("2.2.2.2"));
    randoms = {1, 0};
    resolver.Answer();  // the first try takes the pushed list, as every try from now on
    ASSERT_TRUE(pushed.Add("3.3.3.3"));
    ASSERT_TRUE(pushed.Add("4.4.4.4"));
    randoms = {2, 0, 1, 0, 0, 0, 0, 0};
    for (int i = 0; i < 4; ++i)
        Fail();
    // Each entry once (the two added last among them), then the record's own address.
    EXPECT_EQ(Attempts(), (std::vector<std::string>{"2.2.2.2:9000", "4.4.4.4:9000", "3.3.3.3:9000", "1.1.1.1:9000",
                                                    "10.0.0.1:9000"}));
    EXPECT_TRUE(owner.calls.empty());
    Fail();
    EXPECT_EQ(owner.calls, (std::vector<std::string>{"gave up: 服务器拒绝了连接"}));
}

TEST_F(RoomConnectionTest, AListPushedDuringTheRecordsPortWalkIsTriedWholeAndTheRecordNotAgain)
{
    Make(3);
    connection->Start(Server());  // nothing pushed yet: the record's own address walks its ports
    Fail();
    ASSERT_TRUE(pushed.Add("3.0.0.1"));
    ASSERT_TRUE(pushed.Add("3.0.0.2"));
    for (int i = 0; i < 3; ++i) {
        Fail();
        EXPECT_TRUE(owner.calls.empty()) << "failure " << i + 2;
    }
    EXPECT_EQ(Attempts(), (std::vector<std::string>{"10.0.0.1:9000", "10.0.0.1:9001", "10.0.0.1:9002", "3.0.0.1:9000",
                                                    "3.0.0.2:9000"}));
    Fail();
    EXPECT_TRUE(Attempts().empty()) << "the record's address had its attempt";
    EXPECT_EQ(owner.calls, (std::vector<std::string>{"gave up: 服务器拒绝了连接"}));

    // The same list once more, grown by one while its own entries are tried: the new
    // entry is tried too, then the record's address, once.
    owner.calls.clear();
    connection->Start(Server());
    Fail();
    ASSERT_TRUE(pushed.Add("3.0.0.3"));
    Fail();
    Fail();
    EXPECT_EQ(Attempts(), (std::vector<std::string>{"3.0.0.1:9000", "3.0.0.2:9000", "3.0.0.3:9000", "10.0.0.1:9000"}));
    EXPECT_TRUE(owner.calls.empty());
    Fail();
    EXPECT_EQ(owner.calls, (std::vector<std::string>{"gave up: 服务器拒绝了连接"}));
}

TEST_F(RoomConnectionTest, TheSocketsOwnTimeOutCountsAsTheGuardsWhileTheGuardWatches)
{
    // Guarded (host names): the next address, not the next port of the dead one.
    Make(3);
    hosts.AddResolvedHost("a.example", 0x0200000A);
    hosts.AddResolvedHost("b.example", 0x0300000A);
    connection->Start(Server("a.example,b.example"));
    connection->OnConnectResult(SOCKET_ERROR_TIMEOUT, "连接超时");
    EXPECT_EQ(Attempts(), (std::vector<std::string>{"10.0.0.2:9000", "10.0.0.3:9000"}));
    EXPECT_EQ(timers.count(kConnectGuardTimer), 1u);  // the new attempt's guard
    // The new attempt's guard times it out: the record's own address is the last chance.
    connection->OnGuardTimer();
    EXPECT_EQ(Attempts(), (std::vector<std::string>{"10.0.0.1:9000"}));

    // Unguarded (one address): the socket's time-out is an ordinary failure, the next port.
    Make(3);
    socket.attempts.clear();
    timers.clear();
    randoms = {0, 0};
    connection->Start(Server());
    connection->OnConnectResult(SOCKET_ERROR_TIMEOUT, "连接超时");
    EXPECT_EQ(Attempts(), (std::vector<std::string>{"10.0.0.1:9000", "10.0.0.1:9001"}));
    EXPECT_EQ(timers.count(kConnectGuardTimer), 0u);
}

TEST_F(RoomConnectionTest, TheGuardEndsWithItsAttempt)
{
    Make(1);
    hosts.AddResolvedHost("a.example", 0x0200000A);
    connection->Start(Server("a.example"));
    ASSERT_EQ(timers.count(kConnectGuardTimer), 1u);
    Fail();  // the host refuses: the record's own address, guarded, is the last chance
    ASSERT_EQ(timers.count(kConnectGuardTimer), 1u);
    Fail();
    EXPECT_EQ(owner.calls, (std::vector<std::string>{"gave up: 服务器拒绝了连接"}));
    EXPECT_EQ(timers.count(kConnectGuardTimer), 0u);
    // A tick that was on its way, and a result nobody waits for, change nothing.
    const int closes = socket.closes;
    connection->OnGuardTimer();
    connection->OnConnectResult(SOCKET_ERROR_TIMEOUT, "连接超时");
    EXPECT_EQ(socket.closes, closes);
    EXPECT_EQ(Attempts().size(), 2u);
    EXPECT_EQ(owner.calls.size(), 1u);
}

TEST_F(RoomConnectionTest, AConnectThatCannotStartIsAFailedTry)
{
    Make(2);
    socket.refuseConnect = true;
    connection->Start(Server());
    EXPECT_EQ(Attempts().size(), 2u);
    ASSERT_EQ(owner.calls.size(), 1u);
    EXPECT_EQ(owner.calls[0].rfind("gave up", 0), 0u);
    EXPECT_TRUE(timers.empty());
}

TEST_F(RoomConnectionTest, ALookUpAnsweredAfterCancelIsDropped)
{
    Make(1);
    connection->Start(Server("a.example"));
    connection->Cancel();
    resolver.Answer();
    EXPECT_TRUE(Attempts().empty());
    EXPECT_TRUE(owner.calls.empty());
}

TEST_F(RoomConnectionTest, HostNameFieldsSplitAtCommasIntoAtMostFourNames)
{
    Make(1);
    struct Case {
        const char* field;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"a,b", {"a", "b"}},
        {"a", {"a"}},
        {",a", {",a"}},
        {"a,b,c,d,e,f", {"a", "b", "c", "d"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        connection->Start(Server(c.field));
        EXPECT_EQ(connection->HostNames(), c.names) << c.field;
        connection->Cancel();
    }
}

}  // namespace
