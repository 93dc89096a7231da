/*
 * Converts the game-list records between their little-endian wire form and the header's structs,
 * and derives a game's folder and program names from its process name. Each ReadRecord first
 * carves the record's fixed size out of the stream with Take, then reads the fields from that
 * slice in wire order. A short record therefore fails once, and the stream advances by whole
 * records. Each WriteRecord emits the same fields in the same order. Only a room record varies in
 * size, depending on its match flag.
 */
#include "foundation/GameListRecords.h"

#include "foundation/PathParts.h"
#include "foundation/WireRecord.h"
#include "platform/win32/CodePage.h"

#include <cctype>
#include <cstring>
#include <string_view>

namespace {

// Bytes that are kept as they came (zero when the record is cut short).
template <std::size_t N>
void ReadKept(CRecordReader& in, std::uint8_t (&out)[N])
{
    // A null from Bytes means fewer than N bytes remain. Zeroing keeps the field defined, so a
    // later WriteRecord sends zeros.
    const std::uint8_t* at = in.Bytes(N);
    if (at != nullptr)
        std::memcpy(out, at, N);
    else
        std::memset(out, 0, N);
}

// The next n bytes as a reader of their own, so that a record's fields are read with one
// bounds check; short of n bytes, both readers turn bad.
CRecordReader Take(CRecordReader& in, std::size_t n)
{
    const std::uint8_t* at = in.Bytes(n);
    return CRecordReader(at, at != nullptr ? n : 0);
}

}  // namespace

void ReadRecord(CRecordReader& in, tagGameType& record)
{
    // The 38 bytes are three u16 fields and then the 32-byte name. The name is read from the
    // slice, so it cannot run into the next record.
    CRecordReader r = Take(in, tagGameType::kWireSize);
    record.wDisplayNumber = r.U16();
    record.wTypeID = r.U16();
    record.wExpand = r.U16();
    ReadWireField(r, record.szTypeName);
}

void ReadRecord(CRecordReader& in, tagGameKind& record)
{
    // The 84 bytes are 4 + 4 + 4 kept + 4 × 2 + 32 + 32. The kept bytes are stored as they came so
    // that WriteRecord sends them back unchanged.
    CRecordReader r = Take(in, tagGameKind::kWireSize);
    record.dwRequiredVersion = r.U32();
    record.dwOnLineCount = r.U32();
    ReadKept(r, record.cbKept8);
    record.wSortID = r.U16();
    record.wTypeID = r.U16();
    record.wKindID = r.U16();
    record.wDisplayNumber = r.U16();
    ReadWireField(r, record.szKindName);
    ReadWireField(r, record.szProcessName);
}

void ReadRecord(CRecordReader& in, tagGameMatchKind& record)
{
    // These are the same 84 bytes as a game kind in a different order: 3 × 2 + 10 kept + 4 + 32 +
    // 32.
    CRecordReader r = Take(in, tagGameMatchKind::kWireSize);
    record.wKept0 = r.U16();
    record.wTypeID = r.U16();
    record.wMatchKindID = r.U16();
    ReadKept(r, record.cbKept6);
    record.dwOnLineCount = r.U32();
    ReadWireField(r, record.szName);
    ReadWireField(r, record.szProcessName);
}

void ReadRecord(CRecordReader& in, tagGameStation& record)
{
    // The 40 bytes are four u16 fields, two of them kept, followed by the 32-byte name.
    CRecordReader r = Take(in, tagGameStation::kWireSize);
    record.wKept0 = r.U16();
    record.wKindID = r.U16();
    record.wKept4 = r.U16();
    record.wStationID = r.U16();
    ReadWireField(r, record.szStationName);
}

void ReadRecord(CRecordReader& in, tagMatchBlock& record)
{
    // The 80 bytes are eight u16 fields (16 bytes), the 24-byte match text, the entry number, 6
    // kept bytes and the 32-byte description. The room reader reads this block after the room's
    // first 108 bytes.
    CRecordReader r = Take(in, tagMatchBlock::kWireSize);
    record.wFirstMatchNumber = r.U16();
    record.wSecondMatchNumber = r.U16();
    record.wMatchMinutes = r.U16();
    record.wStartHour = r.U16();
    record.wStartMinute = r.U16();
    record.wEndHour = r.U16();
    record.wEndMinute = r.U16();
    record.wDayCode = r.U16();
    ReadWireField(r, record.szMatchText);
    record.wEntryMatchNumber = r.U16();
    ReadKept(r, record.cbKept150);
    ReadWireField(r, record.szDescription);
}

void ReadRecord(CRecordReader& in, tagGameServer& record)
{
    // Only the 108 bytes that every room has are taken here: 4 + 4 + 12 + 7 × 2 + 32 + 32 + 10.
    CRecordReader r = Take(in, tagGameServer::kShortWireSize);
    record.dwServerAddr = r.U32();
    record.dwOnLineCount = r.U32();
    for (std::uint32_t& figure : record.dwFigures)
        figure = r.U32();
    record.wKept20 = r.U16();
    record.wKindID = r.U16();
    record.wServerID = r.U16();
    record.wStationID = r.U16();
    record.wServerPort = r.U16();
    record.wKept30 = r.U16();
    record.wServerFlags = r.U16();
    ReadWireField(r, record.szServerName);
    ReadWireField(r, record.szHostName);
    ReadKept(r, record.cbKept98);
    // The flags are known only after the first 108 bytes, so the block is read afterwards from the
    // outer stream rather than the 108-byte slice, and a match room takes 188 bytes in all. For
    // any other room the block is reset, so a reused record does not keep an earlier room's block.
    if (record.IsMatchRoom())
        ReadRecord(in, record.Match);
    else
        record.Match = tagMatchBlock{};
}

void ReadRecord(CRecordReader& in, tagOnLineCountInfo& record)
{
    // The 8 bytes are the count, then the kind id and the server id.
    CRecordReader r = Take(in, tagOnLineCountInfo::kWireSize);
    record.dwOnLineCount = r.U32();
    record.wKindID = r.U16();
    record.wServerID = r.U16();
}

// Each WriteRecord must list its fields in exactly the order its ReadRecord reads them, or written
// records will not read back.
void WriteRecord(CRecordWriter& out, const tagGameType& record)
{
    out.U16(record.wDisplayNumber);
    out.U16(record.wTypeID);
    out.U16(record.wExpand);
    WriteWireField(out, record.szTypeName);
}

void WriteRecord(CRecordWriter& out, const tagGameKind& record)
{
    out.U32(record.dwRequiredVersion);
    out.U32(record.dwOnLineCount);
    out.Bytes(record.cbKept8, sizeof record.cbKept8);
    out.U16(record.wSortID);
    out.U16(record.wTypeID);
    out.U16(record.wKindID);
    out.U16(record.wDisplayNumber);
    WriteWireField(out, record.szKindName);
    WriteWireField(out, record.szProcessName);
}

void WriteRecord(CRecordWriter& out, const tagGameMatchKind& record)
{
    out.U16(record.wKept0);
    out.U16(record.wTypeID);
    out.U16(record.wMatchKindID);
    out.Bytes(record.cbKept6, sizeof record.cbKept6);
    out.U32(record.dwOnLineCount);
    WriteWireField(out, record.szName);
    WriteWireField(out, record.szProcessName);
}

void WriteRecord(CRecordWriter& out, const tagGameStation& record)
{
    out.U16(record.wKept0);
    out.U16(record.wKindID);
    out.U16(record.wKept4);
    out.U16(record.wStationID);
    WriteWireField(out, record.szStationName);
}

void WriteRecord(CRecordWriter& out, const tagMatchBlock& record)
{
    out.U16(record.wFirstMatchNumber);
    out.U16(record.wSecondMatchNumber);
    out.U16(record.wMatchMinutes);
    out.U16(record.wStartHour);
    out.U16(record.wStartMinute);
    out.U16(record.wEndHour);
    out.U16(record.wEndMinute);
    out.U16(record.wDayCode);
    WriteWireField(out, record.szMatchText);
    out.U16(record.wEntryMatchNumber);
    out.Bytes(record.cbKept150, sizeof record.cbKept150);
    WriteWireField(out, record.szDescription);
}

void WriteRecord(CRecordWriter& out, const tagGameServer& record)
{
    out.U32(record.dwServerAddr);
    out.U32(record.dwOnLineCount);
    for (std::uint32_t figure : record.dwFigures)
        out.U32(figure);
    out.U16(record.wKept20);
    out.U16(record.wKindID);
    out.U16(record.wServerID);
    out.U16(record.wStationID);
    out.U16(record.wServerPort);
    out.U16(record.wKept30);
    out.U16(record.wServerFlags);
    WriteWireField(out, record.szServerName);
    WriteWireField(out, record.szHostName);
    out.Bytes(record.cbKept98, sizeof record.cbKept98);
    // Writing the block only for match rooms keeps the written size equal to WireSize(), 188 or
    // 108.
    if (record.IsMatchRoom())
        WriteRecord(out, record.Match);
}

void WriteRecord(CRecordWriter& out, const tagOnLineCountInfo& record)
{
    out.U32(record.dwOnLineCount);
    out.U16(record.wKindID);
    out.U16(record.wServerID);
}

std::string GetGameFolderName(const tagGameKind& kind)
{
    const std::string_view process(kind.szProcessName);
    if (!IsPlainFileName(process))
        return {};
    // Searched character by character: "V" and "D" can be the second byte of a GBK
    // character.
    std::size_t dot = std::string_view::npos;
    for (std::size_t i = 0; i < process.size(); ++i) {
        if (win32::IsGbkLeadByte(static_cast<unsigned char>(process[i]))) {
            ++i;
            continue;
        }
        // The first "VD" ends the name at once, even after a dot: "VD.exe" gives an empty name,
        // and "A.bVD" gives "A.b".
        if (process.compare(i, 2, "VD") == 0)
            return std::string(process.substr(0, i));
        if (process[i] == '.' && dot == std::string_view::npos)
            dot = i;
    }
    // With no dot, substr with npos keeps the whole name, so "Land" gives "Land".
    return std::string(process.substr(0, dot));
}

std::optional<std::string> GameProgramName(const char* processName)
{
    std::string name = processName != nullptr ? processName : "";
    // Only names longer than the ending are stripped, so ".exe" itself stays and is then judged as
    // a name, while "x.exe" gives "x".
    if (name.size() > 4) {
        std::string ending = name.substr(name.size() - 4);
        for (char& c : ending)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (ending == ".exe")
            name.resize(name.size() - 4);
    }
    // The 31-byte limit applies after the ending is removed, so "Land.EXE" gives "Land" and a
    // 31-byte name followed by ".exe" is still accepted.
    if (name.empty() || name.size() > 31 || !IsPlainFileName(name))
        return std::nullopt;
    return name;
}
