// The copy-data channel: its packets pinned to bytes, real channels between a receiving
// window and a program's connection (in this process, which plays the started program),
// and the shared block in real shared memory.
#include "platform/ostrel/ChannelClient.h"
#include "platform/ostrel/CopyData.h"
#include "platform/ostrel/SharedBlock.h"
#include "tests/support/QtTestApp.h"
#include "platform/brannic/LittleEndian.h"

#include <gtest/gtest.h>

#include <chrono>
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
        ASSERT_EQ(::stat(("/dev/shm" + CSharedBlock::ObjectName(name)).c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);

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
    for (const char* bad : {"", "a/b"})
        EXPECT_FALSE(CSharedBlock().Create(bad, 16)) << bad;
}

TEST(OstrelSharedBlock, StaleBlocksOfThisUserGo)
{
    const std::string prefix = "test-" + std::to_string(::getpid()) + "-";
    CSharedBlock gone, alive, other;
    ASSERT_TRUE(gone.Create(prefix + "gone", 16));
    ASSERT_TRUE(alive.Create(prefix + "alive", 16));
    ASSERT_TRUE(other.Create(prefix + "other", 24));
    // A mark no lobby writes: other programs' blocks of this user are not this test's.
    gone.Store32(8, 0xF00DF00D);
    alive.Store32(8, 0xF00DF00E);
    const int removed = CSharedBlock::RemoveStale(16, [](const std::uint8_t* bytes) {
        return bytes[8] == 0x0D && bytes[9] == 0xF0 && bytes[10] == 0x0D && bytes[11] == 0xF0;
    });
    EXPECT_EQ(removed, 1);
    EXPECT_FALSE(CSharedBlock().Open(prefix + "gone"));
    EXPECT_TRUE(CSharedBlock().Open(prefix + "alive"));
    EXPECT_TRUE(CSharedBlock().Open(prefix + "other")) << "a block of another size is not one of them";
}

}  // namespace
