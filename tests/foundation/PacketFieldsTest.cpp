/*
 * Tests the two halves of a field buffer: CPacketReader walks the buffer and CPacketBuilder writes
 * it. Each field is a little-endian u16 size, a u16 type, then the data. Field and Join build wire
 * bytes by hand. Walk drives the reader to its end the way a receiver does and records each field
 * it returns. Table-driven cases give the reader malformed or edge buffers and the builder
 * capacity limits. A round trip then checks that what the builder writes, the reader returns
 * unchanged.
 */
#include "foundation/PacketFields.h"
#include "platform/brannic/LittleEndian.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;
using Bytes = std::vector<unsigned char>;

// One field in wire form: u16 size, u16 type (little-endian), then the data.
Bytes Field(std::uint16_t size, std::uint16_t type, const std::string& data = {})
{
    // The size goes first and the type second, so Field(3, 7, ...) starts 03 00 07 00. The data is
    // appended as given and need not match the size, which lets a case claim more bytes than
    // follow.
    Bytes b;
    LittleEndian::AppendU16(b, size);
    LittleEndian::AppendU16(b, type);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// Pieces are concatenated in order, so a case can place stray or trailing bytes after whole
// fields.
Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// The order is type then size, the reverse of Field's arguments: {7, 3, "ab\0"} is type 7 with 3
// bytes. The defaulted equality lets the tables list expected fields directly.
struct SeenField {
    std::uint16_t type;
    std::uint16_t size;
    std::string data;  // "" for null data
    bool operator==(const SeenField&) const = default;
};

// Lets gtest print a mismatching SeenField readably in failure messages.
std::ostream& operator<<(std::ostream& os, const SeenField& f)
{
    return os << "{type " << f.type << ", size " << f.size << ", \"" << f.data << "\"}";
}

// Walks the buffer as a receiver does and checks that the end is reported with a zeroed
// head and is sticky.
std::vector<SeenField> Walk(const unsigned char* buffer, std::size_t size,
                            std::uint16_t* endPosition = nullptr)
{
    // Every buffer in these tests is at most 65535 bytes, so the cast to 16 bits loses nothing.
    CPacketReader reader(buffer, static_cast<std::uint16_t>(size));
    std::vector<SeenField> seen;
    // The guard caps the walk at 1000 fields, so a reader that never reports the end fails the
    // test instead of hanging.
    for (int guard = 0; guard < 1000; ++guard) {
        // The head starts non-zero, so the end check passes only if the reader itself writes zeros
        // into both members.
        FieldHead head{0xAAAA, 0xBBBB};
        const void* data = reader.GetNextField(head);
        // A zero type marks the end, both when no whole field is left and when a field's type is
        // zero (see TypeZeroEndsTheWalk).
        if (head.wDataType == 0) {
            EXPECT_EQ(data, nullptr);
            EXPECT_EQ(head.wDataSize, 0);
            const std::uint16_t pos = reader.GetPosition();
            // A second call after the end must again return null and a zero type, and must not
            // move the position, so the end is sticky.
            FieldHead again{1, 1};
            EXPECT_EQ(reader.GetNextField(again), nullptr);
            EXPECT_EQ(again.wDataType, 0);
            EXPECT_EQ(reader.GetPosition(), pos);
            break;
        }
        // A zero-size field still counts as a field, but it carries no data pointer.
        if (head.wDataSize == 0) {
            EXPECT_EQ(data, nullptr);
        } else {
            // The data lies inside the buffer, whole.
            const auto* p = static_cast<const unsigned char*>(data);
            // The data must begin past the first 4-byte head and end no later than buffer + size,
            // so a pointer into a head or past the end fails.
            EXPECT_GE(p, buffer + 4);
            EXPECT_LE(p + head.wDataSize, buffer + size);
        }
        // The data is copied by wDataSize rather than up to a zero, so embedded zeros such as in
        // "ab\0" are kept.
        seen.push_back({head.wDataType, head.wDataSize,
                        data ? std::string(static_cast<const char*>(data), head.wDataSize) : ""});
    }
    // The end position is the offset just past the last whole field the reader accepted.
    if (endPosition)
        *endPosition = reader.GetPosition();
    return seen;
}

// Each case holds the raw bytes, the fields expected in order, and the reader's position once the
// walk ends.
struct ReaderCase {
    const char* name;
    Bytes buffer;
    std::vector<SeenField> fields;
    std::uint16_t endPosition;
};

// Makes gtest show the case name instead of dumping the bytes of the parameter.
void PrintTo(const ReaderCase& c, std::ostream* os) { *os << c.name; }

class PacketReaderTable : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(PacketReaderTable, WalksOnlyWholeFieldsInsideTheBuffer)
{
    const ReaderCase& c = GetParam();
    // An exactly sized heap block, so that AddressSanitizer reports any read past its end.
    auto exact = std::make_unique<unsigned char[]>(c.buffer.size());
    std::copy(c.buffer.begin(), c.buffer.end(), exact.get());
    std::uint16_t end = 0;
    // Walk receives the exact block, so any read past the last byte is reported as a heap
    // overflow.
    EXPECT_EQ(Walk(exact.get(), c.buffer.size(), &end), c.fields);
    EXPECT_EQ(end, c.endPosition);
}

// In SizePastTheEnd the first field takes 4 + 1 = 5 bytes, and the second head claims 10 bytes
// while only 5 follow, so the walk stops at 5. In ZeroSizeInTheMiddle the fields take 5 + 4 + 5 =
// 14 bytes. Trailing bytes shorter than a head leave the position at 4 + 2 = 6.
const std::vector<ReaderCase> kReaderCases = {
    {"Empty", {}, {}, 0},
    {"OneField", Field(3, 7, "ab\0"s), {{7, 3, "ab\0"s}}, 7},
    {"TrailingOneByte", Join({Field(2, 5, "hi"), {0x01}}), {{5, 2, "hi"}}, 6},
    {"TrailingTwoBytes", Join({Field(2, 5, "hi"), {0x00, 0x00}}), {{5, 2, "hi"}}, 6},
    {"TrailingThreeBytes", Join({Field(2, 5, "hi"), {0x01, 0x00, 0x09}}), {{5, 2, "hi"}}, 6},
    {"OnlyThreeBytes", {0x00, 0x00, 0x01}, {}, 0},
    {"SizePastTheEnd", Join({Field(1, 2, "x"), Field(10, 3, "short")}), {{2, 1, "x"}}, 5},
    {"SizeOneBytePastTheEnd", Field(4, 3, "abc"), {}, 0},
    {"ZeroSizeInTheMiddle", Join({Field(1, 1, "a"), Field(0, 9), Field(1, 2, "b")}),
     {{1, 1, "a"}, {9, 0, ""}, {2, 1, "b"}}, 14},
    {"ZeroSizeLast", Field(0, 1000), {{1000, 0, ""}}, 4},
    {"TypeZeroEndsTheWalk", Join({Field(1, 1, "a"), Field(1, 0, "z"), Field(1, 2, "b")}),
     {{1, 1, "a"}}, 5},
    {"ExactlyFull", Join({Field(2, 1, "ab"), Field(3, 2, "cde")}), {{1, 2, "ab"}, {2, 3, "cde"}}, 13},
    {"HighTypeAndLittleEndian", Field(0x0102, 0xFFFE, std::string(0x0102, 'q')),
     {{0xFFFE, 0x0102, std::string(0x0102, 'q')}}, 0x0106},
};

// The case name becomes the test name suffix, so gtest requires names that are unique and contain
// only letters, digits and underscores.
std::string CaseName(const ::testing::TestParamInfo<ReaderCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Malformed, PacketReaderTable, ::testing::ValuesIn(kReaderCases), CaseName);

TEST(PacketReader, SizesAreSummedWithoutWrapping)
{
    // A 65535-byte buffer whose last head, at 65531, claims 65535 bytes: in 16 bits the end
    // would wrap to 65534 and pass for inside the buffer.
    Bytes buffer = Field(65527, 1, std::string(65527, 'x'));
    // The first field ends at 4 + 65527 = 65531. This second head fills bytes 65531 to 65534,
    // making the buffer exactly 65535 bytes long.
    Bytes last = Field(0xFFFF, 2);
    buffer.insert(buffer.end(), last.begin(), last.end());
    ASSERT_EQ(buffer.size(), 65535u);
    std::uint16_t end = 0;
    const auto fields = Walk(buffer.data(), buffer.size(), &end);
    ASSERT_EQ(fields.size(), 1u);
    EXPECT_EQ(fields[0].size, 65527);
    // The rejected head is not consumed, so the position stays at the end of the first field.
    EXPECT_EQ(end, 65531);
}

TEST(PacketReader, NullBufferOfSizeZeroEndsAtOnce)
{
    // A null pointer with size zero is a valid empty buffer: the first call already reports the
    // end.
    CPacketReader reader(nullptr, 0);
    FieldHead head{3, 3};
    EXPECT_EQ(reader.GetNextField(head), nullptr);
    EXPECT_EQ(head.wDataSize, 0);
    EXPECT_EQ(head.wDataType, 0);
}

// One AddField call: the size and type to add, whether it must be accepted, and the builder's used
// byte count afterwards.
struct BuilderStep {
    std::uint16_t size;
    std::uint16_t type;
    bool accepted;
    std::uint16_t usedAfter;
};

struct BuilderCase {
    const char* name;
    std::uint16_t capacity;
    std::vector<BuilderStep> steps;
};

void PrintTo(const BuilderCase& c, std::ostream* os) { *os << c.name; }

class PacketBuilderTable : public ::testing::TestWithParam<BuilderCase> {};

TEST_P(PacketBuilderTable, RefusesWhatDoesNotFitAndLeavesTheBufferAsItWas)
{
    const BuilderCase& c = GetParam();
    // A guard byte past the capacity must never be touched.
    Bytes buffer(static_cast<std::size_t>(c.capacity) + 1, 0xEE);
    CPacketBuilder builder(buffer.data(), c.capacity);
    unsigned char fill = 'a';
    for (const BuilderStep& s : c.steps) {
        // A snapshot of every byte, so a refused add can be shown to have written nothing at all.
        const Bytes before = buffer;
        // Each step fills its data with the next letter, so a field written over another's place
        // is caught.
        const std::string data(s.size, static_cast<char>(fill++));
        EXPECT_EQ(builder.AddField(data.data(), s.size, s.type), s.accepted) << "size " << s.size;
        EXPECT_EQ(builder.GetDataSize(), s.usedAfter);
        if (s.accepted) {
            // An accepted field ends at usedAfter, so it starts at usedAfter - size - 4. For {2,
            // 1, true, 6} after a refused step, that is 6 - 2 - 4 = 0.
            const std::size_t at = s.usedAfter - s.size - 4u;
            const Bytes expected = Field(s.size, s.type, data);
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), buffer.begin() + at));
        } else {
            EXPECT_EQ(buffer, before);
        }
    }
    // The guard byte lies just past the capacity given to the builder.
    EXPECT_EQ(buffer.back(), 0xEE);
}

// In TooLargeThenSmallerFits, 7 + 4 = 11 exceeds 10 and is refused. Then 2 + 4 = 6 fits, 6 + 1 + 4
// = 11 is refused, and a bare 4-byte head fills exactly 10. A capacity below 4 leaves no room even
// for a head.
const std::vector<BuilderCase> kBuilderCases = {
    {"ZeroSizeWritesOnlyTheHead", 16, {{0, 3, true, 4}, {0, 4, true, 8}}},
    {"ExactFitThenNothingMore", 10, {{6, 1, true, 10}, {0, 2, false, 10}}},
    {"TooLargeThenSmallerFits", 10, {{7, 1, false, 0}, {2, 1, true, 6}, {1, 2, false, 6}, {0, 3, true, 10}}},
    {"CapacityBelowAHead", 3, {{0, 1, false, 0}}},
    {"CapacityZero", 0, {{0, 1, false, 0}}},
    // used + size + 4 passes 65535: a 16-bit sum would wrap and accept it.
    {"SumPastSixteenBits", 65535, {{65527, 1, true, 65531}, {65535, 2, false, 65531}, {0, 3, true, 65535}}},
};

std::string BuilderName(const ::testing::TestParamInfo<BuilderCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Capacity, PacketBuilderTable, ::testing::ValuesIn(kBuilderCases), BuilderName);

TEST(PacketBuilder, RefusesNullDataWithASize)
{
    unsigned char buffer[16] = {};
    CPacketBuilder builder(buffer, sizeof(buffer));
    // A non-zero size with null data is refused, while a zero size needs no data and writes only
    // the 4-byte head.
    EXPECT_FALSE(builder.AddField(nullptr, 2, 1));
    EXPECT_TRUE(builder.AddField(nullptr, 0, 1));
    EXPECT_EQ(builder.GetDataSize(), 4);
}

TEST(PacketFields, WhatTheBuilderWritesTheReaderReadsBack)
{
    // A fixed record, then fields after it, as a sender lays out a request.
    unsigned char send[64] = {};
    const std::size_t recordSize = 10;
    // The fields start after a 10-byte fixed record, so the builder gets the remaining 54 bytes
    // and cannot touch the record.
    CPacketBuilder builder(send + recordSize, static_cast<std::uint16_t>(sizeof(send) - recordSize));
    const std::string machineId = "0123456789abcdef0123456789abcdef";  // 32 + zero
    const std::string name = "玩家";                                       // GBK text
    // Sizes include the terminating zero, so the reader's pointer can be read back as a C string.
    ASSERT_TRUE(builder.AddField(machineId.c_str(), static_cast<std::uint16_t>(machineId.size() + 1), 1000));
    ASSERT_TRUE(builder.AddField(name.c_str(), static_cast<std::uint16_t>(name.size() + 1), 1));
    EXPECT_FALSE(builder.AddField(machineId.c_str(), 20, 2));  // 17 bytes left: refused

    // The reader is given only the bytes actually written, so it reports the end right after the
    // second field.
    CPacketReader reader(send + recordSize, builder.GetDataSize());
    FieldHead head;
    const char* text = static_cast<const char*>(reader.GetNextField(head));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(head.wDataType, 1000);
    EXPECT_EQ(std::string(text), machineId);
    text = static_cast<const char*>(reader.GetNextField(head));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(head.wDataType, 1);
    EXPECT_EQ(head.wDataSize, name.size() + 1);
    EXPECT_EQ(std::string(text), name);
    EXPECT_EQ(reader.GetNextField(head), nullptr);
    EXPECT_EQ(head.wDataType, 0);
}

}  // namespace
