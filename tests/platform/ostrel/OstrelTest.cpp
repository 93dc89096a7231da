// The copy-data channel: its packets pinned to bytes, real channels between a receiving
// window and a program's connection (in this process, which plays the started program),
// and the shared block in real shared memory.
#include "platform/ostrel/ChannelClient.h"
#include "platform/ostrel/CopyData.h"
#include "platform/ostrel/SharedBlock.h"
#include "platform/ostrel/ChannelFolder.h"
#include "tests/support/ChildTest.h"
#include "tests/support/EnvironmentScope.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/RootOnly.h"
#include "tests/support/ChannelFolderPath.h"
#include "tests/support/ScratchMount.h"
#include "tests/support/TempFolder.h"
#include "tests/support/Unprivileged.h"
#include "platform/brannic/LittleEndian.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <iostream>
#include <filesystem>
#include <optional>
#include <sched.h>
#include <set>
#include <poll.h>
#include <sys/mount.h>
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
        ASSERT_TRUE(receiver.Listen(folder, channel));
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
    const ostrel::Folder folder = ostrel::OpenChannelFolder();
    RecordingSink sink;
    CIPCRecvCopyData receiver;
    std::vector<std::string> reports;
};

TEST_F(OstrelChannel, NamesAndWindowIdsAreTheirOwnersAndFreedOnClose)
{
    EXPECT_EQ(ostrel::ProcessOfWindowId(receiver.GetWindowId()), ::getpid());
    EXPECT_EQ(CIPCRecvCopyData::FromWindow(receiver.GetWindowId()), &receiver);
    CIPCRecvCopyData second;
    EXPECT_FALSE(second.Listen(folder, channel)) << "a name is listened on once";
    for (const std::string& bad : {std::string(), std::string("a\0b", 3), std::string(300, 'x')})
        EXPECT_FALSE(second.Listen(folder, bad)) << bad.size();
    // A long name has a socket of the same length as a short one's.
    ASSERT_TRUE(second.Listen(folder, channel + std::string(120, 'x')));
    ASSERT_TRUE(second.Listen(folder, channel + "-2"));
    EXPECT_NE(second.GetWindowId(), receiver.GetWindowId());
    const std::uint32_t id = receiver.GetWindowId();
    receiver.Close();
    EXPECT_EQ(CIPCRecvCopyData::FromWindow(id), nullptr);
    CChannelClient client;
    EXPECT_FALSE(Connect(client)) << "nobody listens on a closed channel";
    EXPECT_TRUE(receiver.Listen(folder, channel)) << "its name is free again";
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
    const ostrel::Folder folder = ostrel::OpenChannelFolder();
    ASSERT_NE(folder, nullptr);
    sockaddr_un address;
    const socklen_t length = ostrel::ChannelAddress(*folder, channel, address);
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
    const ostrel::Folder folder = ostrel::OpenChannelFolder();
    ASSERT_NE(folder, nullptr);
    {
        CSharedBlock made;
        ASSERT_TRUE(made.Create(folder, name, 16));
        CSharedBlock again;
        EXPECT_FALSE(again.Create(folder, name, 16)) << "an existing name fails";
        struct stat info {};
        ASSERT_EQ(::lstat(testsupport::SharedBlockPath(name).c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        EXPECT_EQ(made.Name(), testsupport::ChannelFolderPath() + "/" + ostrel::NameInFolder("block-", name))
            << "a file in the private folder";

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
        EXPECT_FALSE(CSharedBlock().Create(folder, bad, 16)) << bad;
}

// A link where a block is to be made or opened is never followed.
TEST(OstrelSharedBlock, LinksAreNotFollowed)
{
    testsupport::TempFolder elsewhere;
    const std::string target = elsewhere.Write("target", std::string(16, 'k'));
    const std::string name = "test-" + std::to_string(::getpid()) + "-link";
    ASSERT_EQ(::symlink(target.c_str(), testsupport::SharedBlockPath(name).c_str()), 0);
    CSharedBlock block;
    EXPECT_FALSE(block.Create(ostrel::OpenChannelFolder(), name, 16));
    EXPECT_FALSE(block.Open(name));
    EXPECT_EQ(elsewhere.Read("target"), std::string(16, 'k'));
    ::unlink(testsupport::SharedBlockPath(name).c_str());
}

// A block whose creator ended (a lobby that died: its lock went with it) goes with its
// channel when its bytes say its owner is gone; a block whose creator holds it stays
// whatever its bytes say (a lobby in another PID namespace, whose process the bytes do not
// name here), and so does one of another size.
TEST(OstrelSharedBlock, StaleBlocksOfThisUserGo)
{
    const std::string prefix = "test-" + std::to_string(::getpid()) + "-";
    // A mark no lobby writes: other programs' blocks of this user are not this test's.
    constexpr std::uint32_t kGone = 0xF00DF00D;
    const ostrel::Folder folder = ostrel::OpenChannelFolder();
    ASSERT_NE(folder, nullptr);
    testsupport::EnvironmentScope scope;  // the maker's folder is this one
    scope.Set(ostrel::kFolderVariable, folder->Path());
    sockaddr_un address;
    const socklen_t length = ostrel::ChannelAddress(*folder, prefix + "gone", address);
    const pid_t maker = ::fork();
    if (maker == 0) {
        // System calls and the block only: this process has threads. It ends without closing
        // the block, as a lobby that is killed does, and leaves its channel too.
        CSharedBlock gone;
        const int left = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        const bool made = gone.Create(folder, prefix + "gone", 16) &&
                          ::bind(left, reinterpret_cast<const sockaddr*>(&address), length) == 0;
        gone.Store32(8, kGone);
        ::_exit(made ? 0 : 1);
    }
    ASSERT_GT(maker, 0);
    int status = -1;
    ASSERT_EQ(::waitpid(maker, &status, 0), maker);
    ASSERT_EQ(status, 0);
    CSharedBlock held, other;
    ASSERT_TRUE(held.Create(folder, prefix + "held", 16));
    ASSERT_TRUE(other.Create(folder, prefix + "other", 24));
    held.Store32(8, kGone);
    const int removed = CSharedBlock::RemoveStale(16, [](const std::uint8_t* bytes) {
        return LittleEndian::GetU32(bytes + 8) == kGone;
    });
    EXPECT_EQ(removed, 1);
    EXPECT_FALSE(CSharedBlock().Open(prefix + "gone"));
    EXPECT_NE(::access(folder->PathOf(ostrel::NameInFolder("channel-", prefix + "gone")).c_str(), F_OK), 0)
        << "its channel went with it";
    EXPECT_TRUE(CSharedBlock().Open(prefix + "held")) << "its creator holds it";
    EXPECT_TRUE(CSharedBlock().Open(prefix + "other")) << "a block of another size is not one of them";
}

// On a full disk a block cannot be given its storage: Create fails with ENOSPC and leaves
// nothing, an opener refuses a block with no storage behind it (one only sized, as a maker
// that did not reserve its space leaves it) rather than mapping it, and nothing raises
// SIGBUS. Once there is space, the next block is made and used. Run in a process of its
// own, with a small /tmp that another user fills.
TEST(OstrelSharedBlock, AFullDiskIsAnErrorAndTheNextBlockIsMadeOnceThereIsSpace)
{
    std::string why;
    const pid_t child =
        testsupport::StartChildTest("OstrelSharedBlock.DISABLED_OnAFullTmpOfItsOwn", {{}, true}, &why);
    if (child < 0)
        GTEST_SKIP() << "no mount namespace here (" << why << "): no /tmp of its own to fill";
    EXPECT_EQ(testsupport::WaitForChildTest(child), 0) << "135 is a SIGBUS";
}

TEST(OstrelSharedBlock, DISABLED_OnAFullTmpOfItsOwn)
{
    testsupport::ScratchMount tmp("/tmp", "size=256k,mode=1777");
    ASSERT_TRUE(tmp.Mounted()) << tmp.Error();
    testsupport::EnvironmentScope scope;
    scope.Set("XDG_RUNTIME_DIR", std::nullopt);
    scope.Set(ostrel::kFolderVariable, std::nullopt);
    const ostrel::Folder folder = ostrel::OpenChannelFolder();
    ASSERT_NE(folder, nullptr);
    const int filled = testsupport::FillAsNobody("/tmp/filler");
    if (filled == 125)
        GTEST_SKIP() << "another user's ids cannot be taken here";
    ASSERT_EQ(filled, 0) << std::strerror(filled);

    CSharedBlock block;
    int error = 0;
    EXPECT_FALSE(block.Create(folder, "full", 16, &error));
    EXPECT_EQ(error, ENOSPC);
    EXPECT_NE(::access(folder->PathOf(ostrel::NameInFolder("block-", "full")).c_str(), F_OK), 0) << "nothing left";
    // A block only sized, with no page of storage to be had.
    const std::string sparse = folder->PathOf(ostrel::NameInFolder("block-", "sparse"));
    const int fd = ::open(sparse.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, 16), 0);
    ::close(fd);
    CSharedBlock opened;
    EXPECT_FALSE(opened.Open("sparse")) << "not mapped without its storage";
    EXPECT_EQ(opened.Load32(4), 0u);

    ASSERT_EQ(::unlink("/tmp/filler"), 0);
    ASSERT_TRUE(block.Create(folder, "full", 16, &error)) << std::strerror(error);
    block.Store32(12, 0xA1B2C3D4);
    ASSERT_TRUE(opened.Open("full"));
    EXPECT_EQ(opened.Load32(12), 0xA1B2C3D4u);
    ASSERT_TRUE(opened.Open("sparse")) << "given its storage now";
    opened.Store32(4, 7);
    EXPECT_EQ(opened.Load32(4), 7u);
    ::unlink(sparse.c_str());
}

// A mapped block stays as long as its mapping: another user can shorten neither the maker's
// block nor an opener's, whichever way it tries (their folder is 0700 and the file 0600),
// and both sides read their words on after every try.
TEST(OstrelSharedBlock, NoOtherUserCanShortenABlock)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "another user's process needs this test to run as root";
    const std::string name = "test-" + std::to_string(::getpid()) + "-short";
    CSharedBlock made, opened;
    ASSERT_TRUE(made.Create(ostrel::OpenChannelFolder(), name, 16));
    ASSERT_TRUE(opened.Open(name));
    made.Store32(12, 0x5EED5EED);
    const std::string path = made.Name();
    // The maker holds its block's descriptor; /proc shows it.
    std::string held;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ignored;
        if (std::filesystem::read_symlink(entry.path(), ignored) == path)
            held = "/proc/" + std::to_string(::getpid()) + "/fd/" + entry.path().filename().string();
    }
    ASSERT_NE(held, "");
    const struct {
        const char* what;
        std::function<int()> shorten;  // 0: it was refused
    } cases[] = {
        {"truncate on its path", [&] { return ::truncate(path.c_str(), 0) == 0 ? 1 : 0; }},
        {"open with O_TRUNC",
         [&] { return ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC) >= 0 ? 1 : 0; }},
        {"open, then ftruncate",
         [&] {
             const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
             return fd >= 0 && ::ftruncate(fd, 0) == 0 ? 1 : 0;
         }},
        {"through the maker's descriptor", [&] { return ::truncate(held.c_str(), 0) == 0 ? 1 : 0; }},
        {"a new file in its place",
         [&] {
             const std::string twin = path + ".twin";
             const int fd = ::open(twin.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
             return fd >= 0 && ::rename(twin.c_str(), path.c_str()) == 0 ? 1 : 0;
         }},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(testsupport::RunAsNobody(c.shorten), 0) << c.what;
        EXPECT_EQ(made.Load32(12), 0x5EED5EEDu) << c.what;
        EXPECT_EQ(opened.Load32(12), 0x5EED5EEDu) << c.what;
        struct stat info {};
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_size, 16) << c.what;
    }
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
        const std::string folder = testsupport::ChannelFolderPath(&problem);
        if (c.expected.empty())
            EXPECT_EQ(folder.rfind("/tmp/tarnwick-" + std::to_string(::getpid()) + "-", 0), 0u) << folder;
        else
            EXPECT_EQ(folder, c.expected);
        EXPECT_TRUE(IsPrivate(folder)) << folder << " " << problem;
        EXPECT_EQ(testsupport::ChannelFolderPath(), folder) << "the same each time";

        const std::string name = "test-" + std::to_string(::getpid()) + "-where";
        const ostrel::Folder held = ostrel::OpenChannelFolder();
        CSharedBlock block;
        ASSERT_TRUE(block.Create(held, name, 16));
        EXPECT_EQ(block.Name(), folder + "/" + ostrel::NameInFolder("block-", name));
        CIPCRecvCopyData receiver;
        RecordingSink sink;
        ASSERT_TRUE(receiver.SetDataRecvNofity(&sink));
        ASSERT_TRUE(receiver.Listen(held, name, &problem)) << problem;
        const std::string channel = folder + "/" + ostrel::NameInFolder("channel-", name);
        EXPECT_EQ(::access(channel.c_str(), F_OK), 0);
        receiver.SetPeerProcess(::getpid());
        CChannelClient client;
        ASSERT_TRUE(client.Connect(name, receiver.GetWindowId()));
        CSharedBlock opened;
        EXPECT_TRUE(opened.Open(name));
        receiver.Close();
        EXPECT_NE(::access(channel.c_str(), F_OK), 0) << "the channel's name goes with it";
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
        if (!testsupport::CaseCanRun(c.needsRoot, c.what))
            continue;
        for (bool given : {false, true}) {
            testsupport::TempFolder runtime, elsewhere;
            ::chmod(elsewhere.Path().c_str(), 0700);
            const std::string path = runtime / "tarnwick";
            c.make(path, elsewhere.Path());
            EnvironmentScope scope;
            scope.Set("XDG_RUNTIME_DIR", runtime.Path());
            scope.Set(ostrel::kFolderVariable, given ? std::optional<std::string>(path) : std::nullopt);
            std::string problem;
            const ostrel::Folder none = ostrel::OpenChannelFolder(&problem);
            EXPECT_EQ(none, nullptr);
            EXPECT_NE(problem.find(c.reason), std::string::npos) << problem;
            CIPCRecvCopyData receiver;
            EXPECT_FALSE(receiver.Listen(none, "refused"));
            EXPECT_FALSE(CSharedBlock().Create(none, "refused", 16));
            EXPECT_EQ(elsewhere.ListNames(), "") << "nothing was made through the link";
            (void)!::chown(path.c_str(), ::geteuid(), ::getegid());  // the temporary folder can go
        }
    }
}

// A path of `length` bytes: a folder of this user's in `scratch`.
std::string FolderOfLength(const testsupport::TempFolder& scratch, std::size_t length)
{
    const std::string path = scratch.Path() + "/" + std::string(length - scratch.Path().size() - 1, 'r');
    EXPECT_EQ(::mkdir(path.c_str(), 0700), 0) << path;
    return path;
}

// XDG_RUNTIME_DIR is used only when it is an absolute path to a folder of this user's that
// nobody else can write, reached through folders nobody else can change, and short enough
// for the paths of its sockets: else channels and blocks are in a folder of the process's
// own under /tmp, the reason is given for the log, and nothing is made in the runtime
// folder. Either way a channel and a block are made there and reached.
TEST(OstrelFolder, TheRuntimeFolderIsUsedOnlyWhenItCanBeTrusted)
{
    struct Case {
        const char* what;
        std::function<std::string(const testsupport::TempFolder& scratch)> make;  // XDG_RUNTIME_DIR
        std::string reason;  // empty: it is used
        bool needsRoot = false;
    };
    const auto folder = [](const char* name, mode_t mode) {
        return [name, mode](const testsupport::TempFolder& scratch) {
            const std::string path = scratch / name;
            ::mkdir(path.c_str(), 0700);
            ::chmod(path.c_str(), mode);
            return path;
        };
    };
    // The link `name` in `scratch` (in a folder of its own when it says so) to `target`
    // (relative to the link's folder); "real" in `scratch` is a folder of this user's.
    const auto link = [](const char* name, const char* target) {
        return [name, target](const testsupport::TempFolder& scratch) {
            ::mkdir((scratch / "real").c_str(), 0700);
            const std::string path = scratch / name;
            ::mkdir(path.substr(0, path.rfind('/')).c_str(), 0700);
            EXPECT_EQ(::symlink(target, path.c_str()), 0) << path;
            return path;
        };
    };
    const Case cases[] = {
        {"a path of 64 bytes", [](const auto& scratch) { return FolderOfLength(scratch, 64); }, ""},
        {"a path of 96 bytes", [](const auto& scratch) { return FolderOfLength(scratch, 96); },
         "too long for the paths of its sockets"},
        {"a folder others may read", folder("runtime", 0755), ""},
        {"a relative path", [](const auto&) { return std::string("runtime"); }, "it is not an absolute path"},
        {"a missing folder", [](const auto& scratch) { return scratch / "missing"; }, "cannot be found"},
        {"a file", [](const auto& scratch) { return scratch.Write("runtime", ""); }, "runtime is not a folder"},
        {"a folder anyone may write", folder("runtime", 0777), "may be written by other users (mode 777)"},
        {"a shared sticky folder", folder("runtime", 01777), "may be written by other users (mode 1777)"},
        {"a folder in a folder anyone may write",
         [](const auto& scratch) {
             const std::string open = scratch / "open";
             ::mkdir(open.c_str(), 0777);
             ::chmod(open.c_str(), 0777);
             ::mkdir((open + "/runtime").c_str(), 0700);
             return open + "/runtime";
         },
         "open may be written by other users (mode 777)"},
        {"another user's folder",
         [](const auto& scratch) {
             const std::string path = scratch / "runtime";
             ::mkdir(path.c_str(), 0700);
             (void)!::chown(path.c_str(), 65534, 65534);
             return path;
         },
         "belongs to another user (65534)", true},
        // Links on the way are followed only where nobody else can have made or changed them.
        {"a link of this user's to a folder of this user's", link("runtime", "real"), ""},
        {"a link of this user's, with \"..\" in it", link("sub/runtime", "../real"), ""},
        {"a link of this user's to a folder in a folder anyone may write",
         [link](const auto& scratch) {
             const std::string open = scratch / "open";
             ::mkdir(open.c_str(), 0777);
             ::chmod(open.c_str(), 0777);
             ::mkdir((open + "/runtime").c_str(), 0700);
             return link("runtime", "open/runtime")(scratch);
         },
         "open may be written by other users (mode 777)"},
        {"another user's link in a shared sticky folder, to a folder of this user's",
         [link](const auto& scratch) {
             const std::string shared = scratch / "shared";
             ::mkdir(shared.c_str(), 01777);
             ::chmod(shared.c_str(), 01777);
             const std::string path = link("shared/runtime", "../real")(scratch);
             (void)!::lchown(path.c_str(), 65534, 65534);
             return path;
         },
         "shared/runtime is a symbolic link that belongs to another user (65534)", true},
    };
    testsupport::EnsureQtApplication();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!testsupport::CaseCanRun(c.needsRoot, c.what))
            continue;
        testsupport::TempFolder scratch;
        const std::string runtime = c.make(scratch);
        EnvironmentScope scope;
        scope.Set("XDG_RUNTIME_DIR", runtime);
        scope.Set(ostrel::kFolderVariable, std::nullopt);
        std::string problem, passedOver;
        const ostrel::Folder folder = ostrel::OpenChannelFolder(&problem, &passedOver);
        ASSERT_NE(folder, nullptr) << problem;
        if (c.reason.empty()) {
            EXPECT_EQ(folder->Path(), std::filesystem::canonical(runtime).string() + "/tarnwick");
            EXPECT_EQ(passedOver, "");
        } else {
            const std::string own = "/tmp/tarnwick-" + std::to_string(::getpid()) + "-";
            EXPECT_EQ(folder->Path().rfind(own, 0), 0u) << folder->Path();
            EXPECT_EQ(passedOver.rfind("XDG_RUNTIME_DIR (" + runtime + ") is not used: ", 0), 0u) << passedOver;
            EXPECT_NE(passedOver.find(c.reason), std::string::npos) << passedOver;
            EXPECT_NE(::access((runtime + "/tarnwick").c_str(), F_OK), 0) << "nothing was made there";
        }
        const std::string name = "0x8167772269000170000000" + std::string(20, '7');
        CSharedBlock block;
        ASSERT_TRUE(block.Create(folder, name, 16));
        EXPECT_EQ(block.Name(), folder->PathOf(ostrel::NameInFolder("block-", name)));
        CIPCRecvCopyData receiver;
        ASSERT_TRUE(receiver.Listen(folder, name, &problem)) << problem;
        receiver.SetPeerProcess(::getpid());
        EXPECT_TRUE(CChannelClient().Connect(name, receiver.GetWindowId(), &problem)) << problem;
        EXPECT_TRUE(CSharedBlock().Open(name));
        (void)!::chown(runtime.c_str(), ::geteuid(), ::getegid());  // the temporary folder can go
    }
}

// The names of a token's channel and block have one length whatever the token, and tell
// tokens apart. The hash is 64-bit FNV-1a, which a game can compute for itself.
TEST(OstrelFolder, NamesHaveOneLengthWhateverTheToken)
{
    EXPECT_EQ(ostrel::NameInFolder("channel-", "foobar"), "channel-85944171f73967e8");
    EXPECT_EQ(ostrel::NameInFolder("block-", "foobar"), "block-85944171f73967e8");
    std::set<std::string> names;
    for (const std::string& token : {std::string("0x81"), std::string("0x8167772269000170000000012345678901234567890"),
                                     std::string(240, '9')}) {
        const std::string name = ostrel::NameInFolder("channel-", token);
        EXPECT_EQ(name.size(), 24u) << token;
        names.insert(name);
    }
    EXPECT_EQ(names.size(), 3u);
    for (const std::string& bad : {std::string(), std::string("a/b"), std::string("a\0b", 3), std::string(300, '9')})
        EXPECT_EQ(ostrel::NameInFolder("channel-", bad), "") << bad.size();
}

// What a lobby that ended under /tmp leaves: a folder with a block and a channel in it,
// made by a child process that ends without removing them, as a killed lobby does. The
// folder's path.
std::string FolderOfAnEndedLobby()
{
    const ostrel::Folder own = ostrel::OpenChannelFolder();
    int path[2];
    if (own == nullptr || ::pipe2(path, O_CLOEXEC) != 0)
        return {};
    const pid_t maker = ::fork();
    if (maker == 0) {
        // A folder of its own (the parent's is the parent's); only system calls besides.
        const ostrel::Folder folder = ostrel::OpenChannelFolder();
        CSharedBlock block;
        sockaddr_un address;
        const socklen_t length = folder != nullptr ? ostrel::ChannelAddress(*folder, "ended", address) : 0;
        const int channel = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        if (folder != nullptr && block.Create(folder, "ended", 16) &&
            ::bind(channel, reinterpret_cast<const sockaddr*>(&address), length) == 0)
            (void)!::write(path[1], folder->Path().data(), folder->Path().size());
        ::_exit(0);
    }
    ::close(path[1]);
    char made[256] = {};
    const ssize_t got = maker > 0 ? ::read(path[0], made, sizeof made - 1) : -1;
    ::close(path[0]);
    if (maker > 0)
        ::waitpid(maker, nullptr, 0);
    return got > 0 ? std::string(made, static_cast<std::size_t>(got)) : std::string();
}

void RemoveAll(const std::string& folder)
{
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

// The /tmp folders of lobbies that ended go with what they hold; the folder of a lobby
// that runs, a folder that is not private, and one without the mark of a lock taken (in
// the making, or no lobby's) stay.
void FoldersOfEndedLobbiesGo()
{
    EnvironmentScope scope;
    scope.Set("XDG_RUNTIME_DIR", std::nullopt);
    scope.Set(ostrel::kFolderVariable, std::nullopt);
    const std::string gone = FolderOfAnEndedLobby(), open = FolderOfAnEndedLobby();
    ASSERT_NE(gone, "");
    ASSERT_NE(open, "");
    ::chmod(open.c_str(), 0755);
    std::string unmarked = "/tmp/tarnwick-1-XXXXXX";
    ASSERT_NE(::mkdtemp(unmarked.data()), nullptr);
    const std::string running = testsupport::ChannelFolderPath();
    ASSERT_NE(running, "");
    EXPECT_GE(ostrel::RemoveEndedFolders(), 1);
    EXPECT_NE(::access(gone.c_str(), F_OK), 0);
    EXPECT_EQ(::access((open + "/" + ostrel::NameInFolder("block-", "ended")).c_str(), F_OK), 0);
    EXPECT_EQ(::access(unmarked.c_str(), F_OK), 0);
    EXPECT_EQ(::access((running + "/held").c_str(), F_OK), 0);
    RemoveAll(open);
    RemoveAll(unmarked);

    // A clean-up looks into a bounded number of folders of the name, and says when it
    // stopped there; the next one goes on.
    const std::vector<std::string> ended = {FolderOfAnEndedLobby(), FolderOfAnEndedLobby(), FolderOfAnEndedLobby()};
    bool capped = false;
    const int first = ostrel::RemoveEndedFolders(2, &capped);
    EXPECT_LE(first, 2);
    EXPECT_TRUE(capped);
    EXPECT_EQ(first + ostrel::RemoveEndedFolders(ostrel::kEndedFolderChecks, &capped), 3);
    EXPECT_FALSE(capped);
    for (const std::string& folder : ended)
        EXPECT_NE(::access(folder.c_str(), F_OK), 0) << folder;

    // A lobby whose own folder is elsewhere (here: a process that has none under /tmp)
    // leaves /tmp alone.
    const std::string left = FolderOfAnEndedLobby();
    const pid_t other = ::fork();
    if (other == 0)
        ::_exit(ostrel::RemoveEndedFolders());
    int status = -1;
    ASSERT_EQ(::waitpid(other, &status, 0), other);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(::access((left + "/held").c_str(), F_OK), 0);
    EXPECT_EQ(ostrel::RemoveEndedFolders(), 1) << "its own clean-up takes it";
}

// With a /tmp of its own, in a mount namespace of its own where the machine allows one: the
// lobbies that other tests start meanwhile clean /tmp up too, and would take the ended
// lobby's folder before this test's own clean-up counts it.
TEST(OstrelFolder, FoldersOfEndedLobbiesGo)
{
    std::string why;
    const pid_t child = testsupport::StartChildTest("OstrelFolder.DISABLED_FoldersOfEndedLobbiesGoFromATmpOfTheirOwn",
                                                    {{}, true}, &why);
    if (child < 0) {
        std::cout << "no mount namespace here (" << why << "): the shared /tmp is used\n";
        FoldersOfEndedLobbiesGo();
        return;
    }
    EXPECT_EQ(testsupport::WaitForChildTest(child), 0);
}

TEST(OstrelFolder, DISABLED_FoldersOfEndedLobbiesGoFromATmpOfTheirOwn)
{
    testsupport::ScratchMount tmp("/tmp", "size=1m,mode=1777");
    ASSERT_TRUE(tmp.Mounted()) << tmp.Error();
    FoldersOfEndedLobbiesGo();
}

// Two lobbies sharing /tmp, one in a PID namespace of its own (a sandbox), each cleaning up:
// neither takes the other's folder for one of an ended lobby, though the other's process
// ids name nothing, or another process, in its namespace. Once the sandboxed lobby ends,
// its folder goes.
TEST(OstrelFolder, ALobbyInAnotherPidNamespaceKeepsItsFolder)
{
    EnvironmentScope scope;
    scope.Set("XDG_RUNTIME_DIR", std::nullopt);
    scope.Set(ostrel::kFolderVariable, std::nullopt);
    const std::string own = testsupport::ChannelFolderPath();
    ASSERT_NE(own, "");
    int command[2], answer[2];
    ASSERT_EQ(::pipe2(command, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(answer, O_CLOEXEC), 0);
    const pid_t outer = ::fork();
    if (outer == 0) {
        ::close(command[1]);
        ::close(answer[0]);
        auto say = [&](const std::string& line) { (void)!::write(answer[1], line.data(), line.size()); };
        if (::unshare(CLONE_NEWPID) != 0) {
            say(std::string("skip ") + std::strerror(errno));
            ::_exit(0);
        }
        const pid_t inner = ::fork();  // the first process of the new namespace
        if (inner == 0) {
            say(testsupport::ChannelFolderPath());
            char go = 0;
            if (::read(command[0], &go, 1) == 1)
                say(std::to_string(ostrel::RemoveEndedFolders()));
            while (::read(command[0], &go, 1) > 0) {
            }
            ::_exit(0);
        }
        ::waitpid(inner, nullptr, 0);
        ::_exit(0);
    }
    ASSERT_GT(outer, 0);
    ::close(command[0]);
    ::close(answer[1]);
    auto hear = [&] {
        char line[256] = {};
        const ssize_t got = ::read(answer[0], line, sizeof line - 1);
        return got > 0 ? std::string(line, static_cast<std::size_t>(got)) : std::string();
    };
    const std::string sandboxed = hear();
    if (sandboxed.rfind("skip ", 0) == 0 || sandboxed.empty()) {
        ::close(command[1]);
        ::close(answer[0]);
        ::waitpid(outer, nullptr, 0);
        GTEST_SKIP() << "no PID namespace of its own for a lobby here: " << sandboxed;
    }
    EXPECT_EQ(sandboxed.rfind("/tmp/tarnwick-1-", 0), 0u) << sandboxed << ": its first process";
    ostrel::RemoveEndedFolders();
    EXPECT_EQ(::access((sandboxed + "/held").c_str(), F_OK), 0) << "the sandboxed lobby's folder stays";
    ASSERT_EQ(::write(command[1], "c", 1), 1);
    EXPECT_NE(hear(), "") << "it cleaned up";
    EXPECT_EQ(::access((own + "/held").c_str(), F_OK), 0) << "this lobby's folder stays";
    ::close(command[1]);
    ::close(answer[0]);
    ::waitpid(outer, nullptr, 0);
    ostrel::RemoveEndedFolders();
    EXPECT_NE(::access(sandboxed.c_str(), F_OK), 0) << "the folder of the sandboxed lobby that ended goes";
}

// Where /proc is not mounted (a sandbox's mount namespace without it), the folder's
// descriptor has no path to be reached by: a channel is bound and reached by the folder's
// checked path instead, and a program connects to it as it would through /proc.
TEST(OstrelFolder, WithoutProcAChannelIsReachedByTheFoldersPath)
{
    EnvironmentScope scope;
    scope.Set("XDG_RUNTIME_DIR", std::nullopt);
    scope.Set(ostrel::kFolderVariable, std::nullopt);
    int answer[2];
    ASSERT_EQ(::pipe2(answer, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        // System calls, the folder and the channel's client only: this process has threads.
        std::string said;
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::umount2("/proc", MNT_DETACH) != 0) {
            said = std::string("skip ") + std::strerror(errno);
        } else {
            const ostrel::Folder folder = ostrel::OpenChannelFolder(&said);
            sockaddr_un address;
            const socklen_t length = folder != nullptr ? ostrel::ChannelAddress(*folder, "no-proc", address, &said) : 0;
            const int listener = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
            CChannelClient client;
            if (length != 0 && ::bind(listener, reinterpret_cast<const sockaddr*>(&address), length) == 0 &&
                ::listen(listener, 1) == 0 && client.Connect("no-proc", 1, &said))
                said = address.sun_path;
        }
        (void)!::write(answer[1], said.data(), said.size());
        ::_exit(0);
    }
    ASSERT_GT(child, 0);
    ::close(answer[1]);
    char text[256] = {};
    const ssize_t got = ::read(answer[0], text, sizeof text - 1);
    ::close(answer[0]);
    ::waitpid(child, nullptr, 0);
    const std::string said = got > 0 ? std::string(text, static_cast<std::size_t>(got)) : std::string();
    if (said.rfind("skip ", 0) == 0)
        GTEST_SKIP() << "no mount namespace without /proc here: " << said;
    ASSERT_EQ(said.rfind("/tmp/tarnwick-", 0), 0u) << said;
    EXPECT_EQ(said.substr(said.rfind('/') + 1), ostrel::NameInFolder("channel-", "no-proc"));
    RemoveAll(said.substr(0, said.rfind('/')));  // the child's folder, left as a killed lobby's
}

}  // namespace
