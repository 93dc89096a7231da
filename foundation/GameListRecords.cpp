#include "foundation/GameListRecords.h"

#include "foundation/PathParts.h"
#include "foundation/WireRecord.h"
#include "platform/win32/CodePage.h"

#include <cstring>
#include <string_view>

void ReadRecord(CRecordReader& in, tagGameType& record)
{
    record.wDisplayNumber = in.U16();
    record.wTypeID = in.U16();
    record.wExpand = in.U16();
    in.Text(record.szTypeName);
}

void ReadRecord(CRecordReader& in, tagGameKind& record)
{
    record.dwRequiredVersion = in.U32();
    record.dwOnLineCount = in.U32();
    in.Bytes(record.cbKept8, sizeof record.cbKept8);
    record.wSortID = in.U16();
    record.wTypeID = in.U16();
    record.wKindID = in.U16();
    record.wDisplayNumber = in.U16();
    in.Text(record.szKindName);
    in.Text(record.szProcessName);
}

void ReadRecord(CRecordReader& in, tagGameMatchKind& record)
{
    record.wKept0 = in.U16();
    record.wTypeID = in.U16();
    record.wMatchKindID = in.U16();
    in.Bytes(record.cbKept6, sizeof record.cbKept6);
    record.dwOnLineCount = in.U32();
    in.Text(record.szName);
    in.Text(record.szProcessName);
}

void ReadRecord(CRecordReader& in, tagGameStation& record)
{
    record.wKept0 = in.U16();
    record.wKindID = in.U16();
    record.wKept4 = in.U16();
    record.wStationID = in.U16();
    in.Text(record.szStationName);
}

void ReadRecord(CRecordReader& in, tagMatchBlock& record)
{
    record.wFirstMatchNumber = in.U16();
    record.wSecondMatchNumber = in.U16();
    record.wMatchMinutes = in.U16();
    record.wStartHour = in.U16();
    record.wStartMinute = in.U16();
    record.wEndHour = in.U16();
    record.wEndMinute = in.U16();
    record.wDayCode = in.U16();
    in.Text(record.szMatchText);
    record.wEntryMatchNumber = in.U16();
    in.Bytes(record.cbKept150, sizeof record.cbKept150);
    in.Text(record.szDescription);
}

void ReadRecord(CRecordReader& in, tagGameServer& record)
{
    record.dwServerAddr = in.U32();
    record.dwOnLineCount = in.U32();
    for (std::uint32_t& figure : record.dwFigures)
        figure = in.U32();
    record.wKept20 = in.U16();
    record.wKindID = in.U16();
    record.wServerID = in.U16();
    record.wStationID = in.U16();
    record.wServerPort = in.U16();
    record.wKept30 = in.U16();
    record.wServerFlags = in.U16();
    in.Text(record.szServerName);
    in.Text(record.szHostName);
    in.Bytes(record.cbKept98, sizeof record.cbKept98);
    if (record.IsMatchRoom())
        ReadRecord(in, record.Match);
    else
        record.Match = tagMatchBlock{};
}

void ReadRecord(CRecordReader& in, tagOnLineCountInfo& record)
{
    record.dwOnLineCount = in.U32();
    record.wKindID = in.U16();
    record.wServerID = in.U16();
}

void WriteRecord(CRecordWriter& out, const tagGameType& record)
{
    out.U16(record.wDisplayNumber);
    out.U16(record.wTypeID);
    out.U16(record.wExpand);
    out.Text(record.szTypeName);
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
    out.Text(record.szKindName);
    out.Text(record.szProcessName);
}

void WriteRecord(CRecordWriter& out, const tagGameMatchKind& record)
{
    out.U16(record.wKept0);
    out.U16(record.wTypeID);
    out.U16(record.wMatchKindID);
    out.Bytes(record.cbKept6, sizeof record.cbKept6);
    out.U32(record.dwOnLineCount);
    out.Text(record.szName);
    out.Text(record.szProcessName);
}

void WriteRecord(CRecordWriter& out, const tagGameStation& record)
{
    out.U16(record.wKept0);
    out.U16(record.wKindID);
    out.U16(record.wKept4);
    out.U16(record.wStationID);
    out.Text(record.szStationName);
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
    out.Text(record.szMatchText);
    out.U16(record.wEntryMatchNumber);
    out.Bytes(record.cbKept150, sizeof record.cbKept150);
    out.Text(record.szDescription);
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
    out.Text(record.szServerName);
    out.Text(record.szHostName);
    out.Bytes(record.cbKept98, sizeof record.cbKept98);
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
        if (process.compare(i, 2, "VD") == 0)
            return std::string(process.substr(0, i));
        if (process[i] == '.' && dot == std::string_view::npos)
            dot = i;
    }
    return std::string(process.substr(0, dot));
}
