// The copy-data channel: its packets pinned to bytes, real channels between a receiving
// window and a program's connection (in this process, which plays the started program),
// and the shared block in real shared memory.
#include "platform/ostrel/ChannelClient.h"
#include "platform/ostrel/CopyData.h"
#include "platform/ostrel/SharedBlock.h"
#include "platform/ostrel/ChannelFolder.h"
#include "tests/support/EnvironmentScope.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TempFolder.h"
#include "platform/brannic/LittleEndian.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <sys/wait.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using ostrel::CChannelClient;
using ostrel::CIPCRecvCopyData;
using ostrel::CIPCSendCopyData;
using ostrel::CSharedBlock;

Bytes Hex(const std::string& text)
{
    Bytes bytes;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
    return bytes;
}

// --- packets

TEST(OstrelPacket, IsLaidOutByteForByte)
{
    const Bytes data = {0xAA, 0xBB, 0xCC};
    EXPECT_EQ(ostrel::EncodePacket(0x01020304, 0x0A0B0C0D, 4, 12, data.data(), data.size()),
              Hex("04030201" "0d0c0b0a" "0b00" "0100" "0400" "0c00" "aabbcc"));
    EXPECT_EQ(ostrel::EncodePacket(7, 9, 0, 1, nullptr, 0), Hex("07000000" "09000000" "0800" "0100" "0000" "0100"));
    const Bytes largest(ostrel::kMaxData + 1, 0);
    EXPECT_EQ(ostrel::EncodePacket(1, 2, 1, 2, largest.data(), ostrel::kMaxData).size(), ostrel::kMaxPacket);
    EXPECT_TRUE(ostrel::EncodePacket(1, 2, 1, 2, largest.data(), ostrel::kMaxData + 1).empty());
}

TEST(OstrelPacket, DecodesWhatItEncodes)
{
    const Bytes data(300, 0x5A);
    const Bytes bytes = ostrel::EncodePacket(11, 22, 1, 2, data.data(), data.size());
    const auto packet = ostrel::DecodePacket(bytes.data(), bytes.size());
    ASSERT_TRUE(packet);
    EXPECT_EQ(packet->source, 11u);
    EXPECT_EQ(packet->destination, 22u);
    EXPECT_EQ(packet->head.wMainCmdID, 1);
    EXPECT_EQ(packet->head.wSubCmdID, 2);
    EXPECT_EQ(packet->size, 300);
    EXPECT_EQ(Bytes(packet->data, packet->data + packet->size), data);
}

TEST(OstrelPacket, BrokenPacketsAreRefusedWhole)
{
    struct Case {
        const char* hex;
        const char* problem;
    } cases[] = {
        {"", "shorter than its head"},
        {"01000000" "02000000" "0800" "0100" "0000", "shorter than its head"},
        {"01000000" "02000000" "0800" "0200" "0000" "0100", "an unknown version"},
        {"01000000" "02000000" "0900" "0100" "0000" "0100", "its size field disagrees with its length"},
        {"01000000" "02000000" "0800" "0100" "0000" "0100" "ff", "its size field disagrees with its length"},
        {"01000000" "02000000" "0a00" "0100" "0000" "0100" "ff", "its size field disagrees with its length"},
    };
    for (const Case& c : cases) {
        const Bytes bytes = Hex(c.hex);
        std::string problem;
        EXPECT_FALSE(ostrel::DecodePacket(bytes.data(), bytes.size(), &problem)) << c.hex;
        EXPECT_EQ(problem, c.problem) << c.hex;
    }
    const Bytes tooLong(ostrel::kMaxPacket + 1, 0);
    EXPECT_FALSE(ostrel::DecodePacket(tooLong.data(), tooLong.size()));
}

TEST(OstrelPacket, WindowIdsCarryTheProcess)
{
    EXPECT_EQ(ostrel::MakeWindowId(4194304, 255), 0x400000FFu);
    EXPECT_EQ(ostrel::ProcessOfWindowId(ostrel::MakeWindowId(4194304, 7)), 4194304);
    EXPECT_EQ(ostrel::ProcessOfWindowId(ostrel::MainFrameWindowId()), ::getpid());
}

// --- channels

struct RecordingSink final : ostrel::IChannelMessageSink {
    struct Message {
        std::uint16_t main, sub;
        Bytes data;
        std::uint32_t sender;
    };
    bool IsValid() override { return true; }
    bool Release() override { return true; }
    void* QueryInterface(const GUID* iid, std::uint32_t) override
    {
        return IsEqualGUID(iid, &ostrel::IID_IChannelMessageSink) ? static_cast<IChannelMessageSink*>(this) : nullptr;
    }
    bool OnChannelMessage(const ostrel::IPC_Head& head, const void* data, std::uint16_t size,
                          std::uint32_t sender) override
    {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        messages.push_back({head.wMainCmdID, head.wSubCmdID, Bytes(bytes, bytes + size), sender});
        if (onMessage)
            onMessage();
        return true;
    }
    std::vector<Message> messages;
    std::function<void()> onMessage;
};

class OstrelChannel : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::EnsureQtApplication();
        ASSERT_TRUE(receiver.SetDataRecvNofity(&sink));
        receiver.SetReport([this](const std::string& line) { reports.push_back(line); });
        ASSERT_TRUE(receiver.Listen(channel));
        ASSERT_NE(receiver.GetWindowId(), 0u);
    }
    // A connection of this process to the receiver's channel.
    bool Connect(CChannelClient& client) { return client.Connect(channel, receiver.GetWindowId()); }
    bool Until(const std::function<bool()>& done) { return testsupport::RunNestedLoopUntil(done, 5000); }
    bool Reported(const std::string& part) const
    {
        for (const std::string& line : reports)
            if (line.find(part) != std::string::npos)
                return true;
        return false;
    }

    // Tests that run at once have channels of their own.
    const std::string channel = "test-" + std::to_string(::getpid()) + "-" +
                                ::testing::UnitTest::GetInstance()->current_test_info()->name();
    RecordingSink sink;
    CIPCRecvCopyData receiver;
    std::vector<std::string> reports;
};

TEST_F(OstrelChannel, NamesAndWindowIdsAreTheirOwnersAndFreedOnClose)
{
    EXPECT_EQ(ostrel::ProcessOfWindowId(receiver.GetWindowId()), ::getpid());
    EXPECT_EQ(CIPCRecvCopyData::FromWindow(receiver.GetWindowId()), &receiver);
    CIPCRecvCopyData second;
    EXPECT_FALSE(second.Listen(channel)) << "a name is listened on once";
    for (const std::string& bad : {std::string(), std::string("a\0b", 3), std::string(120, 'x')})
        EXPECT_FALSE(second.Listen(bad)) << bad.size();
    ASSERT_TRUE(second.Listen(channel + "-2"));
    EXPECT_NE(second.GetWindowId(), receiver.GetWindowId());
    const std::uint32_t id = receiver.GetWindowId();
    receiver.Close();
    EXPECT_EQ(CIPCRecvCopyData::FromWindow(id), nullptr);
    CChannelClient client;
    EXPECT_FALSE(Connect(client)) << "nobody listens on a closed channel";
    EXPECT_TRUE(receiver.Listen(channel)) << "its name is free again";
}

TEST_F(OstrelChannel, MessagesGoBothWaysWithTheirSender)
{
    receiver.SetPeerProcess(::getpid());
    CChannelClient client;
    ASSERT_TRUE(Connect(client));
    const Bytes data = {1, 2, 3, 4};
    ASSERT_TRUE(client.Send(0x7700, 0, 1));
    ASSERT_TRUE(client.Send(0x7700, 4, 10, data.data(), data.size()));
    ASSERT_TRUE(Until([&] { return sink.messages.size() == 2; }));
    EXPECT_EQ(sink.messages[0].main, 0);
    EXPECT_EQ(sink.messages[0].sub, 1);
    EXPECT_TRUE(sink.messages[0].data.empty());
    EXPECT_EQ(sink.messages[1].sender, 0x7700u);
    EXPECT_EQ(sink.messages[1].data, data);

    EXPECT_TRUE(receiver.IsConnectedTo(0x7700));
    EXPECT_FALSE(CIPCSendCopyData(0x7701, receiver.GetWindowId()).SendData(4, 4)) << "no connection serves 0x7701";
    EXPECT_FALSE(CIPCSendCopyData(0x7700, 12345).SendData(4, 4)) << "12345 is no window of this process";
    ASSERT_TRUE(CIPCSendCopyData(0x7700, receiver.GetWindowId()).SendData(2, 1, data.data(), 4));
    ASSERT_EQ(client.Receive(2000), CChannelClient::ReadResult::Packet);
    const auto reply = ostrel::DecodePacket(client.Packet(), client.PacketSize());
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->source, receiver.GetWindowId());
    EXPECT_EQ(reply->destination, 0x7700u);
    EXPECT_EQ(reply->head.wMainCmdID, 2);
    EXPECT_EQ(Bytes(reply->data, reply->data + reply->size), data);
}

TEST_F(OstrelChannel, AProcessTheWindowDidNotStartIsNotHeard)
{
    // No program started: nobody is heard.
    CChannelClient stranger;
    ASSERT_TRUE(Connect(stranger));
    stranger.Send(0x10, 0, 1);
    ASSERT_TRUE(Until([&] { return stranger.Receive(0) == CChannelClient::ReadResult::Closed; }));
    EXPECT_TRUE(sink.messages.empty());
    EXPECT_TRUE(Reported("which this window did not start, was refused"));

    // Another program named: the connections of this one go, even after they were heard.
    receiver.SetPeerProcess(::getpid());
    CChannelClient client;
    ASSERT_TRUE(Connect(client));
    client.Send(0x10, 0, 1);
    ASSERT_TRUE(Until([&] { return sink.messages.size() == 1; }));
    receiver.SetPeerProcess(::getpid() + 1);
    EXPECT_EQ(receiver.ConnectionCount(), 0);
    EXPECT_EQ(client.Receive(1000), CChannelClient::ReadResult::Closed);
}

TEST_F(OstrelChannel, BrokenPacketsAreDroppedAndTheChannelGoesOn)
{
    receiver.SetPeerProcess(::getpid());
    CChannelClient client;
    ASSERT_TRUE(Connect(client));
    const Bytes badSize = Hex("10000000" "00000000" "0900" "0100" "0000" "0100");
    const Bytes otherWindow = ostrel::EncodePacket(0x10, receiver.GetWindowId() + 1, 4, 4, nullptr, 0);
    const Bytes tooLong(ostrel::kMaxPacket + 100, 0);
    for (const Bytes* raw : {&badSize, &otherWindow, &tooLong})
        ASSERT_GE(::send(client.Descriptor(), raw->data(), raw->size(), 0), 0);
    client.Send(0x10, 4, 4);
    ASSERT_TRUE(Until([&] { return sink.messages.size() == 1; }));
    EXPECT_EQ(sink.messages[0].main, 4);
    EXPECT_TRUE(Reported("its size field disagrees with its length"));
    EXPECT_TRUE(Reported("for another window"));
    EXPECT_TRUE(Reported("longer than a packet may be"));
    EXPECT_FALSE(receiver.IsConnectedTo(receiver.GetWindowId() + 1));
}

// A packet of no bytes is a message the framing refuses, not the end of the connection;
// the end is the end however many empty packets came before it.
TEST_F(OstrelChannel, AnEmptyPacketIsAMessageNotTheEnd)
{
    receiver.SetPeerProcess(::getpid());
    CChannelClient client;
    ASSERT_TRUE(Connect(client));
    ASSERT_EQ(::send(client.Descriptor(), "", 0, 0), 0);
    client.Send(0x10, 4, 4);
    ASSERT_EQ(::send(client.Descriptor(), "", 0, 0), 0);
    client.Send(0x10, 4, 5);
    ASSERT_TRUE(Until([&] { return sink.messages.size() == 2; }));
    EXPECT_EQ(sink.messages[1].sub, 5);
    EXPECT_EQ(receiver.ConnectionCount(), 1);
    EXPECT_TRUE(Reported("a message of 0 bytes was dropped: shorter than its head"));

    // The lobby's empty packet reaches the program as a packet too.
    ASSERT_TRUE(CIPCSendCopyData(0x10, receiver.GetWindowId()).SendData(2, 2));
    ASSERT_EQ(client.Receive(2000), CChannelClient::ReadResult::Packet);
    ASSERT_EQ(::send(client.Descriptor(), "", 0, 0), 0);
    client.Close();
    ASSERT_TRUE(Until([&] { return receiver.ConnectionCount() == 0; })) << "the end is still the end";
}

// Connections refused at the door are told apart from the program's own faults, and a
// flood of them makes few lines.
TEST_F(OstrelChannel, StrangersAreCountedAndToldApartAtMostOnceASecond)
{
    std::vector<std::string> strangers;
    receiver.SetStrangerReport([&](const std::string& line) { strangers.push_back(line); });
    const auto start = std::chrono::steady_clock::now();
    constexpr int kKnocks = 300;
    for (int i = 0; i < kKnocks; ++i) {
        CChannelClient stranger;
        ASSERT_TRUE(Connect(stranger));
        ASSERT_TRUE(Until([&] { return receiver.StrangersRefused() == static_cast<std::uint64_t>(i + 1); }));
    }
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
    ASSERT_FALSE(strangers.empty());
    EXPECT_NE(strangers.front().find("which this window did not start, was refused"), std::string::npos);
    EXPECT_LE(strangers.size(), static_cast<std::size_t>(seconds.count()) + 1);
    EXPECT_TRUE(reports.empty()) << "the program's own report hears nothing of them";
    receiver.Close();
    // Every knock is told, the rest at the close: a line counts one, or the number it names.
    std::uint64_t told = 0;
    for (const std::string& line : strangers)
        told += line.find("connections of strangers were refused") != std::string::npos ? std::stoull(line) : 1;
    EXPECT_EQ(told, static_cast<std::uint64_t>(kKnocks));
}

// Processes of the same user (the one attacker the private folder leaves) connect as fast
// as they can while the loop runs: the loop takes a few connections a pass, never all, and
// its longest stall stays short; the program's own connection is heard all the while. A
// pass is timed by the loop's own processor time: the flooders keep a small machine busy,
// and the time the loop waits for a processor is theirs, not its.
TEST_F(OstrelChannel, AFloodOfConnectionsDoesNotStallTheLoop)
{
    receiver.SetPeerProcess(::getpid());
    receiver.SetStrangerReport([](const std::string&) {});
    sockaddr_un address;
    const socklen_t length = ostrel::ChannelAddress(channel, address);
    ASSERT_NE(length, 0u);
    // The program's own connection, before the flood fills the socket's backlog.
    CChannelClient client;
    ASSERT_TRUE(Connect(client));
    int stop[2];
    ASSERT_EQ(::pipe2(stop, O_CLOEXEC), 0);
    constexpr int kProcesses = 8;
    std::vector<pid_t> flooders;
    for (int i = 0; i < kProcesses; ++i) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            // System calls only: this process has threads.
            ::close(stop[1]);
            pollfd entry{stop[0], POLLIN, 0};
            for (int n = 0; n < 1000000 && ::poll(&entry, 1, 0) == 0; ++n) {
                // Blocking: it waits for room in the backlog and takes it the moment there is.
                const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
                ::connect(fd, reinterpret_cast<const sockaddr*>(&address), length);
                ::close(fd);
            }
            ::_exit(0);
        }
        ASSERT_GT(pid, 0);
        flooders.push_back(pid);
    }
    ::close(stop[0]);
    constexpr std::uint64_t kRefused = 20000;
    bool finished = false;
    const std::chrono::milliseconds stall = testsupport::LongestLoopStall(
        [&] { client.Send(0x10, 4, 4); },
        [&] { return receiver.StrangersRefused() >= kRefused && !sink.messages.empty(); }, 60000, &finished,
        testsupport::StallClock::ThreadProcessorTime);
    ::close(stop[1]);
    for (pid_t pid : flooders) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    EXPECT_TRUE(finished) << receiver.StrangersRefused() << " refused";
    EXPECT_LT(stall, std::chrono::milliseconds(50)) << "the loop's longest stall";
    RecordProperty("longest stall (ms)", static_cast<int>(stall.count()));
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0].sub, 4);
    EXPECT_EQ(receiver.ConnectionCount(), 1) << "the program's own connection stays";
}

TEST_F(OstrelChannel, AProgramThatDoesNotReadLosesItsChannel)
{
    receiver.SetPeerProcess(::getpid());
    CChannelClient client;
    ASSERT_TRUE(Connect(client));
    client.Send(0x10, 0, 1);
    ASSERT_TRUE(Until([&] { return sink.messages.size() == 1; }));
    const Bytes data(8000, 1);
    CIPCSendCopyData send(0x10, receiver.GetWindowId());
    int sent = 0;
    // Never blocks: what the socket cannot take waits in the queue, up to its bound.
    while (send.SendData(1, 2, data.data(), static_cast<std::uint16_t>(data.size())))
        ++sent;
    EXPECT_GT(static_cast<std::size_t>(sent) * data.size(), CIPCRecvCopyData::kMaxQueuedBytes);
    EXPECT_TRUE(Reported("does not read its messages"));
    EXPECT_FALSE(receiver.IsConnectedTo(0x10));
    EXPECT_FALSE(send.SendData(4, 4));
}

TEST_F(OstrelChannel, QueuedMessagesGoOutInOrderOnceTheProgramReads)
{
    receiver.SetPeerProcess(::getpid());
    CChannelClient client;
    ASSERT_TRUE(Connect(client));
    client.Send(0x10, 0, 1);
    ASSERT_TRUE(Until([&] { return sink.messages.size() == 1; }));
    const int count = 400;  // more than the socket takes at once
    Bytes data(4000, 0);
    for (int i = 0; i < count; ++i) {
        LittleEndian::PutU16(data.data(), static_cast<std::uint16_t>(i));
        ASSERT_TRUE(CIPCSendCopyData(0x10, receiver.GetWindowId()).SendData(1, 2, data.data(), 4000));
    }
    int next = 0;
    ASSERT_TRUE(Until([&] {
        while (client.Receive(0) == CChannelClient::ReadResult::Packet) {
            const auto message = ostrel::DecodePacket(client.Packet(), client.PacketSize());
            if (!message || LittleEndian::GetU16(message->data) != next)
                return true;
            ++next;
        }
        return next == count;
    }));
    EXPECT_EQ(next, count);
}

// --- the shared block

TEST(OstrelSharedBlock, IsMadeOnceAndPrivateAndGoesWithItsMaker)
{
    const std::string name = "test-" + std::to_string(::getpid()) + "-a";
    {
        CSharedBlock made;
        ASSERT_TRUE(made.Create(name, 16));
        CSharedBlock again;
        EXPECT_FALSE(again.Create(name, 16)) << "an existing name fails";
        struct stat info {};
        ASSERT_EQ(::lstat(CSharedBlock::ObjectName(name).c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        EXPECT_EQ(made.Name(), ostrel::ChannelFolder() + "/block-" + name) << "a file in the private folder";

        CSharedBlock opened;
        ASSERT_TRUE(opened.Open(name));
        EXPECT_EQ(opened.Size(), 16u);
        made.Store16(0, 16);
        made.Store32(12, 0xA1B2C3D4);
        opened.Store32(4, 77);
        EXPECT_EQ(opened.Load16(0), 16);
        EXPECT_EQ(opened.Load32(12), 0xA1B2C3D4u);
        EXPECT_EQ(made.Load32(4), 77u);
        EXPECT_TRUE(made.Exchange32(4, 77, 78));
        EXPECT_FALSE(made.Exchange32(4, 77, 79));
        EXPECT_EQ(opened.Load32(4), 78u);
        EXPECT_EQ(made.Load32(14), 0u) << "no word outside its alignment or the block";
        EXPECT_EQ(made.Load32(16), 0u);
        opened.Close();
        EXPECT_TRUE(CSharedBlock().Open(name)) << "an opener leaves the name";
    }
    EXPECT_FALSE(CSharedBlock().Open(name)) << "the maker removes it";
    for (const std::string& bad : {std::string(), std::string("a/b"), std::string(300, 'x')})
        EXPECT_FALSE(CSharedBlock().Create(bad, 16)) << bad;
}

// A link where a block is to be made or opened is never followed.
TEST(OstrelSharedBlock, LinksAreNotFollowed)
{
    testsupport::TempFolder elsewhere;
    const std::string target = elsewhere.Write("target", std::string(16, 'k'));
    const std::string name = "test-" + std::to_string(::getpid()) + "-link";
    ASSERT_EQ(::symlink(target.c_str(), CSharedBlock::ObjectName(name).c_str()), 0);
    CSharedBlock block;
    EXPECT_FALSE(block.Create(name, 16));
    EXPECT_FALSE(block.Open(name));
    EXPECT_EQ(elsewhere.Read("target"), std::string(16, 'k'));
    ::unlink(CSharedBlock::ObjectName(name).c_str());
}

TEST(OstrelSharedBlock, StaleBlocksOfThisUserGo)
{
    const std::string prefix = "test-" + std::to_string(::getpid()) + "-";
    CSharedBlock gone, alive, other;
    ASSERT_TRUE(gone.Create(prefix + "gone", 16));
    ASSERT_TRUE(alive.Create(prefix + "alive", 16));
    ASSERT_TRUE(other.Create(prefix + "other", 24));
    // The channel the dead lobby left beside its block.
    sockaddr_un address;
    const socklen_t length = ostrel::ChannelAddress(prefix + "gone", address);
    const int left = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    ASSERT_EQ(::bind(left, reinterpret_cast<const sockaddr*>(&address), length), 0);
    ::close(left);
    // A mark no lobby writes: other programs' blocks of this user are not this test's.
    gone.Store32(8, 0xF00DF00D);
    alive.Store32(8, 0xF00DF00E);
    const int removed = CSharedBlock::RemoveStale(16, [](const std::uint8_t* bytes) {
        return bytes[8] == 0x0D && bytes[9] == 0xF0 && bytes[10] == 0x0D && bytes[11] == 0xF0;
    });
    EXPECT_EQ(removed, 1);
    EXPECT_FALSE(CSharedBlock().Open(prefix + "gone"));
    EXPECT_NE(::access(address.sun_path, F_OK), 0) << "its channel went with it";
    EXPECT_TRUE(CSharedBlock().Open(prefix + "alive"));
    EXPECT_TRUE(CSharedBlock().Open(prefix + "other")) << "a block of another size is not one of them";
}

// --- the private folder

using testsupport::EnvironmentScope;

bool IsPrivate(const std::string& folder)
{
    struct stat info {};
    return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
           (info.st_mode & 0777) == 0700;
}

// Where the names live: the folder the lobby gave, else the program's own folder under
// $XDG_RUNTIME_DIR, else a folder of this process's own under /tmp; a channel and a block
// made there are found there by the program's side.
TEST(OstrelFolder, IsTheGivenOneTheRuntimeOneOrOneOfItsOwn)
{
    testsupport::TempFolder runtime, given;
    ::chmod(given.Path().c_str(), 0700);
    struct Case {
        const char* what;
        std::optional<std::string> runtime, given;
        std::string expected;  // empty: "/tmp/tarnwick-<pid>-..."
    } cases[] = {
        {"nothing set", std::nullopt, std::nullopt, ""},
        {"XDG_RUNTIME_DIR", runtime.Path() + "/", std::nullopt, runtime.Path() + "/tarnwick"},
        {"the folder given", runtime.Path(), given.Path(), given.Path()},
    };
    testsupport::EnsureQtApplication();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EnvironmentScope scope;
        scope.Set("XDG_RUNTIME_DIR", c.runtime);
        scope.Set(ostrel::kFolderVariable, c.given);
        std::string problem;
        const std::string folder = ostrel::ChannelFolder(&problem);
        if (c.expected.empty())
            EXPECT_EQ(folder.rfind("/tmp/tarnwick-" + std::to_string(::getpid()) + "-", 0), 0u) << folder;
        else
            EXPECT_EQ(folder, c.expected);
        EXPECT_TRUE(IsPrivate(folder)) << folder << " " << problem;
        EXPECT_EQ(ostrel::ChannelFolder(), folder) << "the same each time";

        const std::string name = "test-" + std::to_string(::getpid()) + "-where";
        CSharedBlock block;
        ASSERT_TRUE(block.Create(name, 16));
        EXPECT_EQ(block.Name(), folder + "/block-" + name);
        CIPCRecvCopyData receiver;
        RecordingSink sink;
        ASSERT_TRUE(receiver.SetDataRecvNofity(&sink));
        ASSERT_TRUE(receiver.Listen(name, &problem)) << problem;
        EXPECT_EQ(::access((folder + "/channel-" + name).c_str(), F_OK), 0);
        receiver.SetPeerProcess(::getpid());
        CChannelClient client;
        ASSERT_TRUE(client.Connect(name, receiver.GetWindowId()));
        CSharedBlock opened;
        EXPECT_TRUE(opened.Open(name));
        receiver.Close();
        EXPECT_NE(::access((folder + "/channel-" + name).c_str(), F_OK), 0) << "the channel's name goes with it";
    }
}

// A folder that is a link, not a folder, someone else's or open to others is refused, not
// used and not repaired: no channel or block is made, and the reason is given.
TEST(OstrelFolder, FoldersThatAreNotPrivateAreRefused)
{
    struct Case {
        const char* what;
        std::function<void(const std::string& path, const std::string& elsewhere)> make;
        const char* reason;
        bool needsRoot;
    } cases[] = {
        {"a link to a private folder", [](const std::string& path, const std::string& elsewhere) {
             ::symlink(elsewhere.c_str(), path.c_str());
         }, "symbolic link", false},
        {"a file", [](const std::string& path, const std::string&) {
             ::close(::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600));
         }, "not a folder", false},
        {"a folder its group may read", [](const std::string& path, const std::string&) {
             ::mkdir(path.c_str(), 0750);
             ::chmod(path.c_str(), 0750);
         }, "open to others (mode 750)", false},
        {"a folder anyone may enter", [](const std::string& path, const std::string&) {
             ::mkdir(path.c_str(), 0701);
             ::chmod(path.c_str(), 0701);
         }, "open to others (mode 701)", false},
        {"another user's folder", [](const std::string& path, const std::string&) {
             ::mkdir(path.c_str(), 0700);
             (void)!::chown(path.c_str(), 65534, 65534);
         }, "belongs to another user (65534)", true},
    };
    testsupport::EnsureQtApplication();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && ::geteuid() != 0) {
            std::printf("[ SKIPPED  ] %s: only root can give a folder to another user\n", c.what);
            continue;
        }
        for (bool given : {false, true}) {
            testsupport::TempFolder runtime, elsewhere;
            ::chmod(elsewhere.Path().c_str(), 0700);
            const std::string path = runtime / "tarnwick";
            c.make(path, elsewhere.Path());
            EnvironmentScope scope;
            scope.Set("XDG_RUNTIME_DIR", runtime.Path());
            scope.Set(ostrel::kFolderVariable, given ? std::optional<std::string>(path) : std::nullopt);
            std::string problem;
            EXPECT_EQ(ostrel::ChannelFolder(&problem), "");
            EXPECT_NE(problem.find(c.reason), std::string::npos) << problem;
            CIPCRecvCopyData receiver;
            problem.clear();
            EXPECT_FALSE(receiver.Listen("refused", &problem));
            EXPECT_NE(problem.find(c.reason), std::string::npos) << problem;
            EXPECT_FALSE(CSharedBlock().Create("refused", 16));
            EXPECT_EQ(elsewhere.ListNames(), "") << "nothing was made through the link";
            (void)!::chown(path.c_str(), ::geteuid(), ::getegid());  // the temporary folder can go
        }
    }
}

// A folder so deep that a channel's path does not fit a socket address: the channel
// cannot be opened, and says why.
TEST(OstrelFolder, APathTooLongForASocketAddressFailsClearly)
{
    testsupport::TempFolder runtime;
    std::string deep = runtime.Path();
    while (deep.size() < 100) {
        deep += "/deeper";
        ASSERT_EQ(::mkdir(deep.c_str(), 0700), 0);
    }
    EnvironmentScope scope;
    scope.Set("XDG_RUNTIME_DIR", deep);
    scope.Set(ostrel::kFolderVariable, std::nullopt);
    CIPCRecvCopyData receiver;
    std::string problem;
    EXPECT_FALSE(receiver.Listen("0x8167772269000170000000012345678901234567890", &problem));
    EXPECT_NE(problem.find("longer than a socket address takes (107)"), std::string::npos) << problem;
    EXPECT_EQ(receiver.GetWindowId(), 0u);
    CChannelClient client;
    EXPECT_FALSE(client.Connect("0x8167772269000170000000012345678901234567890", 1));
}

// A lobby that died leaves its folder under /tmp: the folders of processes that ended go,
// with what they hold; those of running processes, and folders that are not private, stay.
TEST(OstrelFolder, FoldersOfEndedLobbiesGo)
{
    const pid_t ended = ::fork();
    if (ended == 0)
        ::_exit(0);
    ASSERT_GT(ended, 0);
    ::waitpid(ended, nullptr, 0);
    auto make = [](pid_t pid, mode_t mode) {
        std::string path = "/tmp/tarnwick-" + std::to_string(pid) + "-XXXXXX";
        EXPECT_NE(::mkdtemp(path.data()), nullptr);
        for (const char* file : {"/block-x", "/channel-x"})
            ::close(::open((path + file).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600));
        ::chmod(path.c_str(), mode);
        return path;
    };
    const std::string gone = make(ended, 0700), running = make(::getpid(), 0700), open = make(ended, 0755);
    EXPECT_GE(ostrel::RemoveEndedFolders(), 1);
    EXPECT_NE(::access(gone.c_str(), F_OK), 0);
    EXPECT_EQ(::access((running + "/block-x").c_str(), F_OK), 0);
    EXPECT_EQ(::access((open + "/block-x").c_str(), F_OK), 0);
    for (const std::string& folder : {running, open}) {
        for (const char* file : {"/block-x", "/channel-x"})
            ::unlink((folder + file).c_str());
        ::rmdir(folder.c_str());
    }
}

}  // namespace
