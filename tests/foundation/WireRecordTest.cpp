/*
 * Tests the little-endian helpers, CRecordReader, CopyWireText and CRecordWriter against exact
 * byte layouts, and checks that fields a CRecordWriter adds read back with CPacketReader. The
 * reader tests pin down the failure rule: once a read runs past the end, that read and every later
 * one give 0 or an empty text. The text tests fix how a fixed-width field is cut to fit an array.
 * The writer tests fix the record layout and how fields share one capacity.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/brannic/LittleEndian.h"
#include "foundation/PacketFields.h"
#include "foundation/WireRecord.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes B(std::initializer_list<int> values)
{
    Bytes bytes;
    for (int v : values) bytes.push_back(static_cast<std::uint8_t>(v));
    return bytes;
}

}  // namespace

// Bytes with their top bit set: a sign extended on the way in or out shows at once.
TEST(WireRecordTest, LittleEndianHelpersReadAndWriteTheLowByteFirst)
{
    const Bytes wire = B({0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF});
    EXPECT_EQ(LittleEndian::GetU16(wire.data()), 0x9988u);
    EXPECT_EQ(LittleEndian::GetU32(wire.data()), 0xBBAA9988u);
    EXPECT_EQ(LittleEndian::GetU64(wire.data()), 0xFFEEDDCCBBAA9988u);
    // A read from offset 3 covers BB CC DD EE and must give 0xEEDDCCBB, so reads need no
    // alignment.
    EXPECT_EQ(LittleEndian::GetU32(wire.data() + 3), 0xEEDDCCBBu);

    Bytes put(8, 0);
    LittleEndian::PutU16(put.data(), 0x9988);
    LittleEndian::PutU16(put.data() + 2, 0xBBAA);
    LittleEndian::PutU32(put.data() + 4, 0xFFEEDDCC);
    EXPECT_EQ(put, wire);
    // PutU64 writes over all eight bytes; getting the same buffer again shows it lays them out in
    // the same order as the three smaller writes.
    LittleEndian::PutU64(put.data(), 0xFFEEDDCCBBAA9988u);
    EXPECT_EQ(put, wire);

    Bytes vector;
    LittleEndian::AppendU16(vector, 0x9988);
    LittleEndian::AppendU16(vector, 0xBBAA);
    LittleEndian::AppendU32(vector, 0xFFEEDDCC);
    EXPECT_EQ(vector, wire);
    std::string text;
    LittleEndian::AppendU64(text, 0xFFEEDDCCBBAA9988u);
    EXPECT_EQ(text, std::string(wire.begin(), wire.end()));
    EXPECT_EQ(LittleEndian::GetU64(text.data()), 0xFFEEDDCCBBAA9988u);
}

TEST(WireRecordTest, ReaderReadsLittleEndianAndSticksAtBadAfterAnOverrun)
{
    // Layout: 01 is the U8, 34 12 the U16, 78 56 34 12 the U32, eight FF bytes the I64 (-1), and
    // 09 is left over. That is 1+2+4+8 = 15 of 16 bytes, so Remaining() is 1.
    const Bytes data = B({0x01, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x09});
    CRecordReader reader(data.data(), data.size());
    EXPECT_EQ(reader.U8(), 0x01);
    EXPECT_EQ(reader.U16(), 0x1234);
    EXPECT_EQ(reader.U32(), 0x12345678u);
    EXPECT_EQ(reader.I64(), -1);
    EXPECT_TRUE(reader.Ok());
    EXPECT_EQ(reader.Remaining(), 1u);
    // Two bytes asked, one left: bad for good, even for the byte that is there.
    EXPECT_EQ(reader.U16(), 0);
    EXPECT_FALSE(reader.Ok());
    EXPECT_EQ(reader.U8(), 0);
    // Once the reader is bad, Remaining() reports 0 even though one byte was never consumed.
    EXPECT_EQ(reader.Remaining(), 0u);
    EXPECT_EQ(reader.Text(1), "");
}

TEST(WireRecordTest, ReaderOverNothingIsBadAtOnce)
{
    // A null buffer with a non-zero size must fail on its first read, not dereference the pointer.
    CRecordReader reader(nullptr, 10);
    EXPECT_EQ(reader.U32(), 0u);
    EXPECT_FALSE(reader.Ok());
}

TEST(WireRecordTest, TextsAreBoundedByTheirFieldAndAlwaysEnded)
{
    struct Case {
        const char* name;
        std::string field;   // the bytes on the wire (width = its size)
        std::size_t arrayN;  // destination size
        std::string expected;
    };
    // With an 8-byte array there is room for 7 bytes and the zero. With 5 there is room for 4, so
    // "a" and the first pair fit but the second pair would need a fifth byte. With 4 there is room
    // for 3, which would end on a lead byte, so that byte is dropped too.
    const std::string gbk = "\xC4\xE3\xBA\xC3";  // two double-byte characters
    const Case cases[] = {
        {"zero inside", std::string("abc\0xyz", 7), 8, "abc"},
        {"no zero: the whole field", "abcdefgh", 16, "abcdefgh"},
        {"field fills the array: last byte gives way to the zero", "abcdefgh", 8, "abcdefg"},
        {"cut never halves a character", "a" + gbk, 5, "a\xC4\xE3"},
        {"cut before a lone lead byte", "ab" + gbk, 4, "ab"},
        {"empty", std::string(4, '\0'), 4, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<char> out(c.arrayN, 'x');
        const std::size_t n = CopyWireText(out.data(), out.size(), c.field.data(), c.field.size());
        EXPECT_EQ(std::string(out.data()), c.expected);
        EXPECT_EQ(n, c.expected.size());
        // The array was filled with 'x', so this checks that every byte after the text is cleared,
        // not just the one that ends it.
        for (std::size_t i = n; i < out.size(); ++i) EXPECT_EQ(out[i], '\0') << i;

        CRecordReader reader(c.field.data(), c.field.size());
        const std::string read = reader.Text(c.field.size());
        // Reading the field through the reader stops only at the first zero within its width; the
        // character-boundary cut of the array copy does not apply here.
        EXPECT_EQ(read, std::string(c.field.c_str(), strnlen(c.field.c_str(), c.field.size())));
    }
}

TEST(WireRecordTest, ReaderTextIntoAnArrayClearsItWhenTheFieldIsMissing)
{
    const char wire[3] = {'a', 'b', 'c'};
    CRecordReader reader(wire, sizeof wire);
    char out[8];
    std::memset(out, 'x', sizeof out);
    // A 4-byte field with only 3 bytes left overruns, and the array must still come back as an
    // empty, ended string.
    reader.Text(out, 4);
    EXPECT_FALSE(reader.Ok());
    EXPECT_STREQ(out, "");
}

TEST(WireRecordTest, WriterLaysOutTheRecordAndItsFields)
{
    CRecordWriter writer;
    // The U32, U16, U8, I64, two 4-byte texts and 2 zeros take 4+2+1+8+4+4+2 = 25 bytes. "toolong"
    // is cut to three bytes and a zero. Each field then starts with a 16-bit data size and a
    // 16-bit type: 03 00 E8 03 is 3 bytes ("id" and its zero) of type 1000, and 00 00 09 00 is an
    // empty field of type 9.
    writer.U32(0x01020304).U16(0xA0B0).U8(7).I64(-2).Text("ab", 4).Text("toolong", 4).Zeros(2);
    ASSERT_TRUE(writer.AddTextField(1000, "id", 100));
    ASSERT_TRUE(writer.AddField(9, nullptr, 0, 100));
    const Bytes expected = B({0x04, 0x03, 0x02, 0x01, 0xB0, 0xA0, 0x07,
                              0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                              'a', 'b', 0, 0, 't', 'o', 'o', 0, 0, 0,
                              0x03, 0x00, 0xE8, 0x03, 'i', 'd', 0,
                              0x00, 0x00, 0x09, 0x00});
    EXPECT_EQ(writer.Data(), expected);

    // The fields read back with the packet reader.
    CPacketReader fields(writer.Data().data() + 25, static_cast<std::uint16_t>(writer.Size() - 25));
    FieldHead head;
    const void* data = fields.GetNextField(head);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(head.wDataType, 1000);
    EXPECT_STREQ(static_cast<const char*>(data), "id");
}

TEST(WireRecordTest, WriterFieldsShareTheirCapacityLikeThePacketBuilder)
{
    CRecordWriter writer;
    writer.Zeros(3);
    const char six[6] = {1, 2, 3, 4, 5, 6};
    // The 3 zeros ahead are not counted: the 4-byte head plus 6 data bytes make exactly 10, and
    // the total is 3 + 10.
    EXPECT_TRUE(writer.AddField(1, six, 6, 10));   // ends exactly at the capacity
    EXPECT_FALSE(writer.AddField(2, nullptr, 0, 10));  // no room for another head
    EXPECT_EQ(writer.Size(), 3u + 10u);

    CRecordWriter big;
    std::string huge(65535, 'a');
    // A 65535-byte field is refused even under a 1 MiB capacity, and none of it is left in the
    // record.
    EXPECT_FALSE(big.AddField(1, huge.data(), 65535, 1u << 20));
    EXPECT_EQ(big.Size(), 0u);
}
