/*
 * Tests the frame codec. AppendFrame writes a 10-byte header followed by the data: bytes 0x5A and
 * 0x01 (checked as magic and version), then main, sub and size, little-endian. DecodeFrameHeader
 * checks each of those fields. FrameReader rebuilds whole frames from a stream that arrives in
 * arbitrary pieces. The reader tests build their streams with AppendFrame, so encoder and reader
 * are checked against each other. They also show that once the reader rejects a header, it stays
 * broken for all later input.
 */
#include "platform/zeltor/FrameCodec.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace Zeltor;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Fails the calling test if the encoder refuses, but still returns whatever was written.
Bytes Encode(std::uint16_t main, std::uint16_t sub, const Bytes& data)
{
    Bytes out;
    EXPECT_TRUE(AppendFrame(out, main, sub, data.data(), data.size()));
    return out;
}

}  // namespace

TEST(FrameCodec, HeaderBytesAreLittleEndianFieldByField)
{
    // Main 71 becomes 0x47 0x00, sub 2 becomes 0x02 0x00, and size 3 becomes 03 00 00 00, followed
    // by the three data bytes.
    EXPECT_EQ(Encode(71, 2, {1, 2, 3}),
              (Bytes{0x5A, 0x01, 0x47, 0x00, 0x02, 0x00, 0x03, 0x00, 0x00, 0x00, 1, 2, 3}));
    EXPECT_EQ(Encode(10, 1, {}), (Bytes{0x5A, 0x01, 0x0A, 0x00, 0x01, 0x00, 0, 0, 0, 0}));
    // The largest accepted size: 0xABCD is written low byte first as CD AB, and 65535 as FF FF 00
    // 00.
    Bytes big = Encode(0xABCD, 0x1234, Bytes(65535, 7));
    EXPECT_EQ(Bytes(big.begin(), big.begin() + 10),
              (Bytes{0x5A, 0x01, 0xCD, 0xAB, 0x34, 0x12, 0xFF, 0xFF, 0x00, 0x00}));
    EXPECT_EQ(big.size(), 10u + 65535u);
}

TEST(FrameCodec, AppendRefusesDataAboveTheLimit)
{
    // The output starts non-empty, so the test can show that a refused append leaves existing
    // content untouched.
    Bytes out{9};
    Bytes data(65536, 0);
    EXPECT_FALSE(AppendFrame(out, 1, 1, data.data(), data.size()));
    // A null data pointer with a nonzero size is refused as well.
    EXPECT_FALSE(AppendFrame(out, 1, 1, nullptr, 4));
    EXPECT_EQ(out, Bytes{9});
}

TEST(FrameCodec, DecodeChecksEveryHeaderField)
{
    struct Case {
        const char* name;
        Bytes header;
        HeaderCheck expected;
        FrameHeader fields;
    };
    const Case cases[] = {
        {"plain", {0x5A, 0x01, 0x47, 0x00, 0x02, 0x00, 0x03, 0, 0, 0}, HeaderCheck::Ok, {71, 2, 3}},
        {"largest size", {0x5A, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0}, HeaderCheck::Ok,
         {0xFFFF, 0xFFFF, 65535}},
        {"empty", {0x5A, 0x01, 0, 0, 0, 0, 0, 0, 0, 0}, HeaderCheck::Ok, {0, 0, 0}},
        {"bad magic", {0x5B, 0x01, 1, 0, 1, 0, 0, 0, 0, 0}, HeaderCheck::BadMagic, {}},
        {"zero magic", {0x00, 0x01, 1, 0, 1, 0, 0, 0, 0, 0}, HeaderCheck::BadMagic, {}},
        {"version 0", {0x5A, 0x00, 1, 0, 1, 0, 0, 0, 0, 0}, HeaderCheck::BadVersion, {}},
        {"version 2", {0x5A, 0x02, 1, 0, 1, 0, 0, 0, 0, 0}, HeaderCheck::BadVersion, {}},
        {"size 65536", {0x5A, 0x01, 1, 0, 1, 0, 0x00, 0x00, 0x01, 0x00}, HeaderCheck::BadSize, {}},
        {"size in the top byte", {0x5A, 0x01, 1, 0, 1, 0, 0x01, 0x00, 0x00, 0x80},
         HeaderCheck::BadSize, {}},
        {"size all ones", {0x5A, 0x01, 1, 0, 1, 0, 0xFF, 0xFF, 0xFF, 0xFF}, HeaderCheck::BadSize,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameHeader header;
        // ASSERT ends the whole test at the first wrong result, so later cases are not reported
        // after one fails.
        ASSERT_EQ(DecodeFrameHeader(c.header.data(), header), c.expected);
        if (c.expected == HeaderCheck::Ok) {
            EXPECT_EQ(header.main, c.fields.main);
            EXPECT_EQ(header.sub, c.fields.sub);
            EXPECT_EQ(header.size, c.fields.size);
        }
    }
}

namespace {

struct Got {
    std::uint16_t main, sub;
    Bytes data;
    bool operator==(const Got&) const = default;
};

// Feeds `stream` in chunks of `chunk` bytes and collects every frame.
std::vector<Got> ReadInChunks(const Bytes& stream, std::size_t chunk, FrameReader& reader)
{
    std::vector<Got> got;
    // The last chunk may be shorter: 25 bytes in chunks of 10 are fed as 10, 10 and 5.
    for (std::size_t at = 0; at < stream.size(); at += chunk) {
        const std::size_t n = std::min(chunk, stream.size() - at);
        reader.Append({stream.data() + at, n});
        FrameReader::Frame frame;
        // Drains every complete frame after each append, since one chunk can finish several
        // frames.
        while (reader.NextFrame(frame) == FrameReader::Result::Frame) {
            got.push_back({frame.header.main, frame.header.sub,
                           Bytes(frame.data, frame.data + frame.header.size)});
        }
    }
    return got;
}

}  // namespace

TEST(FrameReader, FramesComeOutWholeWhateverTheCutsOfTheStream)
{
    std::vector<Got> sent = {{1, 2, {}}, {3, 4, {0x5A}}, {5, 6, Bytes(300, 0x5C)},
                             {0xFFFF, 0, Bytes(65535, 0xA5)}, {7, 8, {}}};
    Bytes stream;
    for (const Got& g : sent) AppendFrame(stream, g.main, g.sub, g.data.data(), g.data.size());

    // The sizes 9, 10 and 11 stop one byte short of a header, exactly at its end, and one byte
    // into the data.
    for (std::size_t chunk : {std::size_t{1}, std::size_t{3}, std::size_t{9}, std::size_t{10},
                              std::size_t{11}, std::size_t{4096}, stream.size()}) {
        SCOPED_TRACE(chunk);
        FrameReader reader;
        EXPECT_EQ(ReadInChunks(stream, chunk, reader), sent);
        // Nothing is left buffered once the last frame has come out.
        EXPECT_EQ(reader.PendingBytes(), 0u);
        EXPECT_FALSE(reader.IsBroken());
    }
}

TEST(FrameReader, PartialFrameWaitsAndIsCounted)
{
    Bytes stream = Encode(1, 1, Bytes(100, 1));
    FrameReader reader;
    reader.Append({stream.data(), 60});
    FrameReader::Frame frame;
    EXPECT_EQ(reader.NextFrame(frame), FrameReader::Result::NeedMore);
    // The 60 bytes held so far: the 10-byte header and 50 of the 100 data bytes.
    EXPECT_EQ(reader.PendingBytes(), 60u);
    reader.Append({stream.data() + 60, stream.size() - 60});
    EXPECT_EQ(reader.NextFrame(frame), FrameReader::Result::Frame);
    EXPECT_EQ(frame.header.size, 100u);
}

TEST(FrameReader, BadHeaderBreaksTheStreamForGood)
{
    struct Case {
        const char* name;
        std::size_t corruptAt;  // byte of the second frame's header to damage
        std::uint8_t value;
        HeaderCheck reason;
    };
    const Case cases[] = {
        {"magic", 0, 0x00, HeaderCheck::BadMagic},
        {"version", 1, 0x07, HeaderCheck::BadVersion},
        {"size", 8, 0x01, HeaderCheck::BadSize},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes stream = Encode(1, 1, {1, 2});
        // The second frame starts at 12: 10 header bytes plus 2 data bytes.
        const std::size_t second = stream.size();
        AppendFrame(stream, 2, 2, "abc", 3);
        AppendFrame(stream, 3, 3, "def", 3);
        // Byte 8 is the third size byte, so writing 0x01 there gives a size of 0x00010003 = 65539,
        // which is above the limit.
        stream[second + c.corruptAt] = c.value;

        FrameReader reader;
        std::vector<Got> got = ReadInChunks(stream, stream.size(), reader);
        // The first frame is whole before the damage and is still delivered.
        ASSERT_EQ(got.size(), 1u);  // only the frame before the damage
        EXPECT_EQ(got[0].main, 1);
        EXPECT_TRUE(reader.IsBroken());
        EXPECT_EQ(reader.BrokenReason(), c.reason);

        // Even a good frame afterwards is not parsed.
        Bytes more = Encode(4, 4, {});
        reader.Append({more.data(), more.size()});
        FrameReader::Frame frame;
        // The reader stays broken, so a good frame appended afterwards is not parsed either.
        EXPECT_EQ(reader.NextFrame(frame), FrameReader::Result::Broken);
    }
}

TEST(FrameReader, HugeSizeIsRefusedBeforeItsDataArrives)
{
    Bytes header(10);
    // Only the header is fed; the reader rejects the size from the header alone.
    EncodeFrameHeader({1, 1, 0xFFFFFFFF}, header.data());
    FrameReader reader;
    reader.Append({header.data(), header.size()});
    FrameReader::Frame frame;
    EXPECT_EQ(reader.NextFrame(frame), FrameReader::Result::Broken);
    EXPECT_EQ(reader.BrokenReason(), HeaderCheck::BadSize);
}
