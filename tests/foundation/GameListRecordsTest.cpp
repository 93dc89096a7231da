// The game-list records against bytes placed by their offsets, so that the reader and the
// writer are checked against the layout itself rather than against each other.
#include "foundation/GameListRecords.h"
#include "foundation/PathParts.h"
#include "foundation/WireRecord.h"
#include "tests/support/WireLayout.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Wire = testsupport::WireLayout;

// Reads one record from the whole buffer, then checks that the reader stayed good and stopped
// exactly at expectedSize. The reader can see every byte, so a record that reads too far or too
// little fails here even when each checked field matches.
template <typename Record>
Record Read(const Wire& wire, std::size_t expectedSize)
{
    Record record;
    CRecordReader in(wire.bytes.data(), wire.bytes.size());
    ReadRecord(in, record);
    EXPECT_TRUE(in.Ok());
    EXPECT_EQ(in.Offset(), expectedSize);
    return record;
}

// The writer gives back exactly the bytes the record was read from.
template <typename Record>
void ExpectWrittenAs(const Record& record, const Wire& wire)
{
    // The comparison covers every byte, so words and text that are never checked as fields must
    // also come back from the writer as they were read.
    CRecordWriter writer;
    WriteRecord(writer, record);
    EXPECT_EQ(writer.Data(), wire.bytes);
}

// The layouts by offset: a type is three 16-bit fields and a 32-byte name from 6 to 38. A kind is
// two 32-bit fields, four kept bytes at 8, four 16-bit fields from 12, and 32-byte texts at 20 and
// 52. A match kind puts its count at 16, after ten bytes at 6 that no field check reads. A station
// is four 16-bit fields and then a 32-byte name.
TEST(GameListRecords, TypeKindMatchKindAndStationSitAtTheirOffsets)
{
    Wire type(38);
    type.U16(0, 3).U16(2, 101).U16(4, 1).Text(6, "休闲游戏");
    const auto t = Read<tagGameType>(type, 38);
    EXPECT_EQ(t.wDisplayNumber, 3);
    EXPECT_EQ(t.wTypeID, 101);
    EXPECT_EQ(t.wExpand, 1);
    EXPECT_STREQ(t.szTypeName, "休闲游戏");
    ExpectWrittenAs(t, type);

    Wire kind(84);
    kind.U32(0, 0x01050003).U32(4, 4321).Text(8, "\x01\x02\x03\x04").U16(12, 9).U16(14, 101).U16(16, 27)
        .U16(18, 6).Text(20, "斗地主").Text(52, "LandVD.exe");
    const auto k = Read<tagGameKind>(kind, 84);
    EXPECT_EQ(k.dwRequiredVersion, 0x01050003u);
    EXPECT_EQ(k.dwOnLineCount, 4321u);
    EXPECT_EQ(k.wSortID, 9);
    EXPECT_EQ(k.wTypeID, 101);
    EXPECT_EQ(k.wKindID, 27);
    EXPECT_EQ(k.wDisplayNumber, 6);
    EXPECT_STREQ(k.szKindName, "斗地主");
    EXPECT_STREQ(k.szProcessName, "LandVD.exe");
    ExpectWrittenAs(k, kind);  // the kept bytes at 8 go back unchanged

    Wire match(84);
    match.U16(0, 0x7777).U16(2, 102).U16(4, 501).Text(6, "0123456789").U32(16, 88).Text(20, "比赛").Text(52, "Match.exe");
    const auto m = Read<tagGameMatchKind>(match, 84);
    EXPECT_EQ(m.wTypeID, 102);
    EXPECT_EQ(m.wMatchKindID, 501);
    EXPECT_EQ(m.dwOnLineCount, 88u);
    EXPECT_STREQ(m.szName, "比赛");
    EXPECT_STREQ(m.szProcessName, "Match.exe");
    ExpectWrittenAs(m, match);

    // The words at 0 and 4 are not checked as fields; only the write-back comparison covers them.
    Wire station(40);
    station.U16(0, 5).U16(2, 27).U16(4, 6).U16(6, 3).Text(8, "新手区");
    const auto s = Read<tagGameStation>(station, 40);
    EXPECT_EQ(s.wKindID, 27);
    EXPECT_EQ(s.wStationID, 3);
    EXPECT_STREQ(s.szStationName, "新手区");
    ExpectWrittenAs(s, station);
}

// Builds the 108 bytes every room starts with: address, count and three figures as 32-bit values
// from 0 to 16, seven 16-bit fields from 20 with the flags at 32, the name at 34, the host at 66
// and ten kept bytes at 98. The distinct values at the unchecked words 20 and 30 make a shifted
// field show in the write-back.
Wire ServerWire(std::size_t size, std::uint16_t flags)
{
    Wire w(size);
    w.U32(0, 0x0100007F).U32(4, 300).U32(8, 100).U32(12, 200).U32(16, 300).U16(20, 0x2020).U16(22, 27)
        .U16(24, 9).U16(26, 3).U16(28, 9000).U16(30, 0x3030).U16(32, flags).Text(34, "欢乐一区")
        .Text(66, "room.example").Text(98, "keptkeptke");
    return w;
}

// The flags choose the size. With SERVER_FLAG_MATCH the reader takes an 80-byte block at 108:
// eight 16-bit fields, 24 bytes of text at 124, a number at 148, six kept bytes at 150 and a
// 32-byte description at 156, giving 188 in all. Otherwise the record ends at 108 and its match
// fields stay zero.
TEST(GameListRecords, AnOrdinaryRoomIs108BytesAndAMatchRoom188)
{
    const Wire plain = ServerWire(108, SERVER_FLAG_TRAINING);
    const auto r = Read<tagGameServer>(plain, 108);
    EXPECT_EQ(r.dwServerAddr, 0x0100007Fu);
    EXPECT_EQ(r.dwOnLineCount, 300u);
    EXPECT_EQ(r.dwFigures[0], 100u);
    EXPECT_EQ(r.dwFigures[1], 200u);
    EXPECT_EQ(r.dwFigures[2], 300u);
    EXPECT_EQ(r.wKindID, 27);
    EXPECT_EQ(r.wServerID, 9);
    EXPECT_EQ(r.wStationID, 3);
    EXPECT_EQ(r.wServerPort, 9000);
    EXPECT_TRUE(r.IsTrainingRoom());
    EXPECT_FALSE(r.IsMatchRoom());
    EXPECT_STREQ(r.szServerName, "欢乐一区");
    EXPECT_STREQ(r.szHostName, "room.example");
    EXPECT_EQ(r.Match.wFirstMatchNumber, 0);
    EXPECT_EQ(r.WireSize(), 108u);
    ExpectWrittenAs(r, plain);

    Wire match = ServerWire(188, SERVER_FLAG_MATCH);
    match.bytes.resize(188);
    // The text runs past 148, and the number written after it overwrites that tail, so the 24-byte
    // field on the wire has no zero in it.
    match.U16(108, 11).U16(110, 12).U16(112, 45).U16(114, 20).U16(116, 5).U16(118, 21).U16(120, 30).U16(122, 8)
        .Text(124, "十二个字的比赛名称很长啊啊").U16(148, 77).Text(150, "kkkkkk").Text(156, "冠军奖励");
    const auto mr = Read<tagGameServer>(match, 188);
    EXPECT_TRUE(mr.IsMatchRoom());
    EXPECT_EQ(mr.Match.wFirstMatchNumber, 11);
    EXPECT_EQ(mr.Match.wSecondMatchNumber, 12);
    EXPECT_EQ(mr.Match.wMatchMinutes, 45);
    EXPECT_EQ(mr.Match.wStartHour, 20);
    EXPECT_EQ(mr.Match.wStartMinute, 5);
    EXPECT_EQ(mr.Match.wEndHour, 21);
    EXPECT_EQ(mr.Match.wEndMinute, 30);
    EXPECT_EQ(mr.Match.wDayCode, 8);
    // 24 bytes of text without a zero: read whole, the number after it is no part of it.
    EXPECT_STREQ(mr.Match.szMatchText, "十二个字的比赛名称很长啊");
    EXPECT_EQ(mr.Match.wEntryMatchNumber, 77);
    EXPECT_STREQ(mr.Match.szDescription, "冠军奖励");
    EXPECT_EQ(mr.WireSize(), 188u);
}

// The match flag calls for 188 bytes but only 108 are there, so the reader must report failure
// rather than take the block from beyond the buffer.
TEST(GameListRecords, AMatchRoomCutBeforeItsBlockIsBad)
{
    const Wire cut = ServerWire(108, SERVER_FLAG_MATCH);
    tagGameServer record;
    CRecordReader in(cut.bytes.data(), cut.bytes.size());
    ReadRecord(in, record);
    EXPECT_FALSE(in.Ok());
}

// An 8-byte entry: a 32-bit count at 0, then the kind at 4 and the server at 6.
TEST(GameListRecords, OnlineCountEntry)
{
    Wire entry(8);
    entry.U32(0, 512).U16(4, 27).U16(6, 9);
    const auto e = Read<tagOnLineCountInfo>(entry, 8);
    EXPECT_EQ(e.dwOnLineCount, 512u);
    EXPECT_EQ(e.wKindID, 27);
    EXPECT_EQ(e.wServerID, 9);
    ExpectWrittenAs(e, entry);
}

// From the cases: a plain name has no slash, backslash, drive colon or "..", and no control byte,
// 0x7F or lone 0x80. A lead byte at the end or before 0x1F fails, and the length runs from 1 to
// 255 bytes: 255 'a' passes and 256 fails.
TEST(PlainFileName, AcceptsOneNameAndRefusesPathsAndControls)
{
    struct Case {
        std::string name;
        bool plain;
    };
    const Case cases[] = {
        {"Land.exe", true},
        {"斗地主.exe", true},
        {"a b-c_d(1).exe", true},
        {"\x81\x5C" "game", true},  // a trail byte that looks like "\" is part of a character
        {"", false},
        {".", false},
        {"..", false},
        {"a..b", false},
        {"../Land.exe", false},
        {"..\\Land.exe", false},
        {"/bin/sh", false},
        {"dir/Land.exe", false},
        {"dir\\Land.exe", false},
        {"C:Land.exe", false},
        {"c:\\windows\\x.exe", false},
        {"Land\n.exe", false},
        {"Land\x7F", false},
        {"Land\x80", false},
        {"Land\xD6", false},      // half a character at the end
        {"\xD6\x1F" "x", false},  // no trail byte after a lead byte
        {std::string(256, 'a'), false},
        {std::string(255, 'a'), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsPlainFileName(c.name), c.plain) << "\"" << c.name << "\"";
}

// The folder is the process name cut at "VD" or at its first dot, whichever comes first:
// "LandVD.exe" gives "Land". A name that is not plain, or that leaves nothing before the cut,
// gives an empty folder.
TEST(GameFolderName, IsTheProcessNameCutBeforeVDOrItsFirstDot)
{
    struct Case {
        const char* process;
        const char* folder;
    };
    const Case cases[] = {
        {"LandVD.exe", "Land"},
        {"Land.exe", "Land"},
        {"Land.x.exe", "Land"},
        {"Land", "Land"},
        {"斗地主.exe", "斗地主"},
        {"\x81VD.exe", "\x81VD"},  // "VD" inside a double-byte character is no cut
        {"VD.exe", ""},
        {"../Land.exe", ""},
        {"/usr/bin/Land", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        tagGameKind kind;
        // strncpy copies at most size - 1 bytes, so a long process name never overwrites the
        // field's last byte.
        std::strncpy(kind.szProcessName, c.process, sizeof kind.szProcessName - 1);
        EXPECT_EQ(GetGameFolderName(kind), c.folder) << c.process;
    }
}

}  // namespace
