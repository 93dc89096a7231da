// The verification image gathered from its chunks: whole images decode; chunks out of
// order, repeated or too large never write outside the area and never show an image.
#include "lobby/dialogs/VerifyImage.h"

#include "foundation/WireRecord.h"
#include "servers/VerifyImageMaker.h"
#include "tests/lobby/dialogs/DialogFixture.h"

#include <algorithm>

namespace {

using VerifyImageWire::kAreaSize;
using VerifyImageWire::kChunkSize;
using VerifyImageWire::kImageSize;

std::vector<std::uint8_t> Chunk(std::uint32_t length, std::size_t size, std::uint8_t fill = 0xAB)
{
    CRecordWriter out;
    out.U32(length);
    std::vector<std::uint8_t> data = out.Data();
    data.resize(size, fill);
    return data;
}

class VerifyImageTest : public ::testing::Test {
protected:
    dialogtest::DialogEnvironment environment;  // Qt's image readers
    const std::vector<std::uint8_t> image = SimServer::MakeVerifyImage("40721", 9);
    const std::vector<std::vector<std::uint8_t>> chunks = SimServer::ChunkVerifyImage(image);
};

TEST_F(VerifyImageTest, ChunksInOrderGiveAnImageThatDecodes)
{
    ASSERT_EQ(image.size(), kImageSize);
    ASSERT_EQ(chunks.size(), 5u);
    CVerifyImageBuffer buffer;
    for (const auto& chunk : chunks) {
        EXPECT_EQ(chunk.size(), kChunkSize);
        EXPECT_FALSE(buffer.IsComplete());
        ASSERT_TRUE(buffer.AddChunk(chunk.data(), chunk.size()));
    }
    EXPECT_TRUE(buffer.IsComplete());
    EXPECT_TRUE(std::equal(image.begin(), image.end(), buffer.Data()));
    Kavrel::CSkinImage decoded;
    ASSERT_TRUE(buffer.LoadInto(decoded));
    EXPECT_EQ(decoded.GetWidth(), 120);
    EXPECT_EQ(decoded.GetHeight(), 40);

    // Emptied, the same chunks make the same image again.
    buffer.Reset();
    EXPECT_EQ(buffer.Count(), 0u);
    for (const auto& chunk : chunks)
        ASSERT_TRUE(buffer.AddChunk(chunk.data(), chunk.size()));
    EXPECT_TRUE(buffer.IsComplete());
}

TEST_F(VerifyImageTest, ChunksOutOfOrderOrRepeatedShowNothing)
{
    // The chunks carry no place: out of order, the picture's head is not where it belongs.
    CVerifyImageBuffer shuffled;
    for (std::size_t i : {1, 0, 2, 3, 4})
        ASSERT_TRUE(shuffled.AddChunk(chunks[i].data(), chunks[i].size()));
    EXPECT_TRUE(shuffled.IsComplete());
    Kavrel::CSkinImage kept;
    kept.SetImage(QImage(2, 2, QImage::Format_RGB32));
    EXPECT_FALSE(shuffled.LoadInto(kept));
    EXPECT_EQ(kept.GetWidth(), 2);  // the image shown before stays

    // A chunk that comes twice (overlapping what arrived) pushes the rest towards the
    // area's end: the chunk that would pass it is refused, and the image is never whole.
    CVerifyImageBuffer repeated;
    for (std::size_t i : {0, 1, 1, 2})
        ASSERT_TRUE(repeated.AddChunk(chunks[i].data(), chunks[i].size()));
    EXPECT_FALSE(repeated.AddChunk(chunks[3].data(), chunks[3].size()));
    EXPECT_EQ(repeated.Count(), 4u * 4096);
    EXPECT_FALSE(repeated.IsComplete());
    EXPECT_FALSE(repeated.LoadInto(kept));
}

TEST_F(VerifyImageTest, ChunksThatWouldPassTheirDataOrTheAreaAreRefusedWhole)
{
    CVerifyImageBuffer buffer;
    const struct {
        std::uint32_t length;
        std::size_t size;
        bool taken;
    } cases[] = {
        {4096, kChunkSize - 1, false},      // shorter than a chunk reply
        {0, 0, false},
        {4097, kChunkSize, false},          // more than the data that came
        {0xFFFFFFFF, kChunkSize, false},
        {5000, 5004, true},                 // a longer reply may carry more
        {0, kChunkSize, true},              // nothing to add
        {4096, kChunkSize, true},
    };
    std::size_t expected = 0;
    for (const auto& c : cases) {
        const auto chunk = Chunk(c.length, c.size);
        EXPECT_EQ(buffer.AddChunk(chunk.data(), chunk.size()), c.taken) << c.length << " " << c.size;
        if (c.taken)
            expected += c.length;
        EXPECT_EQ(buffer.Count(), expected);
    }
    EXPECT_FALSE(buffer.AddChunk(nullptr, kChunkSize));

    // Up to the area's end and not one byte further.
    CVerifyImageBuffer full;
    const auto big = Chunk(8000, 8004);
    ASSERT_TRUE(full.AddChunk(big.data(), big.size()));
    ASSERT_TRUE(full.AddChunk(big.data(), big.size()));
    const auto rest = Chunk(kAreaSize - 16000, kChunkSize);
    const auto over = Chunk(kAreaSize - 16000 + 1, kChunkSize);
    EXPECT_FALSE(full.AddChunk(over.data(), over.size()));
    ASSERT_TRUE(full.AddChunk(rest.data(), rest.size()));
    EXPECT_EQ(full.Count(), kAreaSize);
    const auto one = Chunk(1, kChunkSize);
    EXPECT_FALSE(full.AddChunk(one.data(), one.size()));
    EXPECT_EQ(full.Count(), kAreaSize);
}

}  // namespace
