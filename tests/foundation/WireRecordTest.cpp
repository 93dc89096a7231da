#include "foundation/WireRecord.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

TEST(RecordReader, ReadsLittleEndianFieldsInOrder)
{
    const Bytes data = {0x01, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0xFE, 0xFF, 0xFF, 0xFF,
                        0xFF, 0xFF, 0xFF, 0xFF, 0xAA, 0xBB};
    CRecordReader in(data.data(), data.size());
    EXPECT_EQ(in.U8(), 0x01);
    EXPECT_EQ(in.U16(), 0x1234);
    EXPECT_EQ(in.U32(), 0x12345678u);
    EXPECT_EQ(in.I64(), -2);
    unsigned char tail[2];
    in.Bytes(tail, 2);
    EXPECT_EQ(tail[0], 0xAA);
    EXPECT_EQ(tail[1], 0xBB);
    EXPECT_TRUE(in.Good());
    EXPECT_EQ(in.Remaining(), 0u);
}

TEST(RecordReader, AReadPastTheEndSticksAtBadAndReadsZero)
{
    const Bytes data = {1, 2, 3, 4, 5};
    CRecordReader in(data.data(), data.size());
    EXPECT_EQ(in.U32(), 0x04030201u);
    EXPECT_EQ(in.U16(), 0);  // only one byte left
    EXPECT_FALSE(in.Good());
    EXPECT_EQ(in.Position(), 4u);
    EXPECT_EQ(in.U8(), 0);  // the byte that is there is not read once bad
    char text[5] = {'x', 'x', 'x', 'x', 'x'};
    in.Text(text);
    EXPECT_EQ(std::string(text, 5), std::string(5, '\0'));
    unsigned char block[3] = {9, 9, 9};
    in.Bytes(block, 3);
    EXPECT_EQ(block[0] + block[1] + block[2], 0);

    CRecordReader empty(nullptr, 10);
    EXPECT_EQ(empty.U8(), 0);
    EXPECT_FALSE(empty.Good());
}

struct TextCase {
    const char* name;
    std::string field;     // the wire field, exactly its width
    std::string expected;  // the text read
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class RecordReaderText : public ::testing::TestWithParam<TextCase> {};

TEST_P(RecordReaderText, IsBoundedAndZeroEnded)
{
    const TextCase& c = GetParam();
    const std::string wire = c.field + "Z";  // a byte after the field must stay unread
    CRecordReader in(wire.data(), wire.size());
    char out[9];
    std::memset(out, 'x', sizeof out);
    in.Text(out);
    ASSERT_TRUE(in.Good());
    EXPECT_EQ(std::string(out), c.expected);
    for (std::size_t i = c.expected.size(); i < sizeof out; ++i)
        EXPECT_EQ(out[i], '\0') << "byte " << i;
    EXPECT_EQ(in.U8(), 'Z');
}

INSTANTIATE_TEST_SUITE_P(
    Fields, RecordReaderText,
    ::testing::Values(TextCase{"ends_inside", std::string("abc\0zzzz", 8), "abc"},
                      TextCase{"empty", std::string(8, '\0'), ""},
                      TextCase{"fills_the_field", "abcdefgh", "abcdefgh"},
                      TextCase{"whole_double_byte_at_end", "abcdef\xD6\xD0", "abcdef\xD6\xD0"},
                      TextCase{"half_character_cut_by_the_sender", "abcdefg\xD6", "abcdefg"},
                      TextCase{"trail_byte_like_a_backslash", "abcdef\x81\x5C", "abcdef\x81\x5C"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RecordWriter, WritesFieldsAndTextsThatTheReaderReadsBack)
{
    unsigned char buffer[32];
    CRecordWriter out(buffer, sizeof buffer);
    out.U16(0xBEEF);
    out.I32(-3);
    out.Text("中文abc", 8);    // 7 bytes fit before the zero
    out.Text("中文中文", 8);  // 8 bytes do not: cut before the last whole character
    out.Zeros(2);
    ASSERT_TRUE(out.Good());
    ASSERT_EQ(out.Size(), 24u);
    EXPECT_EQ(buffer[0], 0xEF);
    EXPECT_EQ(buffer[1], 0xBE);

    CRecordReader in(buffer, out.Size());
    EXPECT_EQ(in.U16(), 0xBEEF);
    EXPECT_EQ(in.I32(), -3);
    char a[9];
    char b[9];
    in.Text(a);
    in.Text(b);
    EXPECT_EQ(std::string(a), "中文abc");
    EXPECT_EQ(std::string(b), "中文中");
    EXPECT_EQ(in.U16(), 0);
    EXPECT_TRUE(in.Good());
}

TEST(RecordWriter, RefusesToPassItsCapacity)
{
    unsigned char buffer[6] = {};
    CRecordWriter out(buffer, sizeof buffer);
    out.U32(0x11223344);
    out.U32(0x55667788);  // does not fit: nothing written
    out.U8(0x99);         // bad already
    EXPECT_FALSE(out.Good());
    EXPECT_EQ(out.Size(), 4u);
    EXPECT_EQ(buffer[4], 0);
    EXPECT_EQ(buffer[5], 0);
}

}  // namespace
