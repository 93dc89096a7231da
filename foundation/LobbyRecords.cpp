/*
 * Reads and writes each lobby record in wire order through CRecordReader and CRecordWriter, one
 * call per field, so each ReadRecord and WriteRecord pair must list the same fields in the same
 * order. Fixed text fields go through ReadWireField and are cleaned to one line. The two paged
 * records carry their text lengths in the head and their texts after it: ReadTail reads them, and
 * Cut255 cuts them to 255 bytes for writing. Gaps are passed over with Skip when read and written
 * as zeros.
 */
#include "foundation/LobbyRecords.h"

#include "foundation/ChatText.h"
#include "foundation/WireRecord.h"
#include "platform/win32/CodePage.h"

#include <string_view>

namespace {

// A user's text behind a record's head, of a length the head gave, as one clean line.
std::string ReadTail(CRecordReader& in, std::size_t length)
{
    // A zero length reads nothing, so the reader stays where the next field or record begins.
    return length == 0 ? std::string() : CleanUserText(in.Text(length));
}

// A user's text field as one clean line: these reach chat lines, lists and boxes.
template <std::size_t N>
void ReadUserField(CRecordReader& in, char (&out)[N])
{
    // The text is then cleaned in place with line breaks dropped, so it stays on one line.
    ReadWireField(in, out);
    CleanChatText(out, LineBreaks::Drop);
}

std::string_view Cut255(const std::string& text)
{
    // GbkCutLength gives a byte count of at most 255 that does not split a two-byte character, so
    // the length fits the head's u8 length field.
    return std::string_view(text).substr(0, win32::GbkCutLength(text, 255));
}

}  // namespace

void ReadRecord(CRecordReader& in, TradeItemRecord& record)
{
    // Fields follow the header's offsets: the i64 at +0, then six u32 words from +8 to +28, then
    // the text at +32.
    record.tEndTime = in.I64();
    record.dwTradeID = in.U32();
    record.dwSellerGameID = in.U32();
    record.dwItemID = in.U32();
    record.dwValue6 = in.U32();
    record.dwSortValue = in.U32();
    record.dwValue8 = in.U32();
    ReadUserField(in, record.szText);
}

void WriteRecord(CRecordWriter& out, const TradeItemRecord& record)
{
    out.I64(record.tEndTime).U32(record.dwTradeID).U32(record.dwSellerGameID).U32(record.dwItemID);
    out.U32(record.dwValue6).U32(record.dwSortValue).U32(record.dwValue8);
    WriteWireField(out, record.szText);
}

void ReadRecord(CRecordReader& in, ItemDropRecord& record)
{
    record.dwError = in.U32();
    record.dwWinnerUserID = in.U32();
    record.dwItemID = in.U32();
    record.dwValue = in.U32();
    record.dwBoxItemID = in.U32();
    // The two u16 fields fill +20 and +22, which puts the text at +24.
    record.wKindID = in.U16();
    record.wServerID = in.U16();
    ReadUserField(in, record.szWinner);
}

void WriteRecord(CRecordWriter& out, const ItemDropRecord& record)
{
    out.U32(record.dwError).U32(record.dwWinnerUserID).U32(record.dwItemID).U32(record.dwValue);
    out.U32(record.dwBoxItemID).U16(record.wKindID).U16(record.wServerID);
    WriteWireField(out, record.szWinner);
}

void ReadRecord(CRecordReader& in, BigWinRecord& record)
{
    record.tTime = in.I64();
    record.dwUserID = in.U32();
    record.dwItemID = in.U32();
    record.nItemCount = in.I32();
    record.dwGold = in.U32();
    record.dwIngots = in.U32();
    ReadUserField(in, record.szName);
}

void WriteRecord(CRecordWriter& out, const BigWinRecord& record)
{
    out.I64(record.tTime).U32(record.dwUserID).U32(record.dwItemID).I32(record.nItemCount);
    out.U32(record.dwGold).U32(record.dwIngots);
    WriteWireField(out, record.szName);
}

void ReadRecord(CRecordReader& in, WheelResultRecord& record)
{
    record.dwWord0 = in.U32();
    record.dwWord1 = in.U32();
    record.dwWinnerUserID = in.U32();
    record.dwStatus = in.U32();
    record.dwGold = in.U32();
    record.dwIngots = in.U32();
    record.dwItemID = in.U32();
    record.dwItemCount = in.U32();
    record.nGrade = in.I32();
    ReadUserField(in, record.szNickName);
}

void WriteRecord(CRecordWriter& out, const WheelResultRecord& record)
{
    out.U32(record.dwWord0).U32(record.dwWord1).U32(record.dwWinnerUserID).U32(record.dwStatus);
    out.U32(record.dwGold).U32(record.dwIngots).U32(record.dwItemID).U32(record.dwItemCount);
    out.I32(record.nGrade);
    WriteWireField(out, record.szNickName);
}

void ReadRecord(CRecordReader& in, TransferRecord& record)
{
    record.tTime = in.I64();
    record.lAmount = in.I64();
    record.dwSenderGameID = in.U32();
    record.dwReceiverGameID = in.U32();
    record.dwThirdValue = in.U32();
    record.dwRecordID = in.U32();
    ReadUserField(in, record.szSender);
    ReadUserField(in, record.szReceiver);
    // The flags byte comes after both 32-byte names, at +96.
    record.cbFlags = in.U8();
}

void WriteRecord(CRecordWriter& out, const TransferRecord& record)
{
    out.I64(record.tTime).I64(record.lAmount).U32(record.dwSenderGameID).U32(record.dwReceiverGameID);
    out.U32(record.dwThirdValue).U32(record.dwRecordID);
    WriteWireField(out, record.szSender);
    WriteWireField(out, record.szReceiver);
    out.U8(record.cbFlags);
}

void ReadRecord(CRecordReader& in, TopWinnerRecord& record)
{
    record.tTime = in.I64();
    // The eight bytes at +8 and the four at +20 are passed over unread; WriteRecord fills them
    // with zeros.
    in.Skip(8);
    record.nSecondFigure = in.I32();
    in.Skip(4);
    record.nFirstFigure = in.I32();
    ReadUserField(in, record.szWinner);
}

void WriteRecord(CRecordWriter& out, const TopWinnerRecord& record)
{
    out.I64(record.tTime).Zeros(8).I32(record.nSecondFigure).Zeros(4).I32(record.nFirstFigure);
    WriteWireField(out, record.szWinner);
}

void ReadRecord(CRecordReader& in, LevelBoardEntry& record)
{
    record.dwFirstValue = in.U32();
    record.nLevel = in.I32();
    ReadUserField(in, record.szName);
}

void WriteRecord(CRecordWriter& out, const LevelBoardEntry& record)
{
    out.U32(record.dwFirstValue).I32(record.nLevel);
    WriteWireField(out, record.szName);
}

void ReadRecord(CRecordReader& in, FigureBoardEntry& record)
{
    record.lFigure = in.I64();
    record.dwFirstValue = in.U32();
    ReadUserField(in, record.szName);
}

void WriteRecord(CRecordWriter& out, const FigureBoardEntry& record)
{
    out.I64(record.lFigure).U32(record.dwFirstValue);
    WriteWireField(out, record.szName);
}

void ReadRecord(CRecordReader& in, BankHistoryWire& record)
{
    record.lAmount = in.I64();
    record.lSecondFigure = in.I64();
    record.tTime = in.I64();
    record.dwRecordID = in.U32();
    record.dwSenderGameID = in.U32();
    record.dwReceiverGameID = in.U32();
    record.dwThirdValue = in.U32();
    record.cbFlags = in.U8();
    // Each length is a single byte, so each text is at most 255 bytes; both lengths precede the
    // five filler bytes, and the texts begin at +48.
    const std::size_t firstLength = in.U8();
    const std::size_t secondLength = in.U8();
    in.Skip(5);
    // For example, lengths 5 and 0 read five bytes as the first text and leave the second empty.
    record.strFirst = ReadTail(in, firstLength);
    record.strSecond = ReadTail(in, secondLength);
}

void WriteRecord(CRecordWriter& out, const BankHistoryWire& record)
{
    // Texts are cut before the head is written, so the length bytes match the bytes that follow; a
    // 300-byte name is written as at most 255 bytes, with that length.
    const std::string_view first = Cut255(record.strFirst);
    const std::string_view second = Cut255(record.strSecond);
    out.I64(record.lAmount).I64(record.lSecondFigure).I64(record.tTime).U32(record.dwRecordID);
    out.U32(record.dwSenderGameID).U32(record.dwReceiverGameID).U32(record.dwThirdValue).U8(record.cbFlags);
    // The cast to u8 is exact because Cut255 bounds each size at 255.
    out.U8(static_cast<std::uint8_t>(first.size())).U8(static_cast<std::uint8_t>(second.size())).Zeros(5);
    out.Bytes(first.data(), first.size()).Bytes(second.data(), second.size());
}

void ReadRecord(CRecordReader& in, RebateWire& record)
{
    record.tTime = in.I64();
    record.dwRecordID = in.U32();
    record.dwFirstValue = in.U32();
    record.dwSecondValue = in.U32();
    record.dwThirdValue = in.U32();
    const std::size_t firstLength = in.U8();
    const std::size_t secondLength = in.U8();
    // Six filler bytes here against five in the history record: the rebate head puts its two
    // lengths at +24 and +25 and ends at +32.
    in.Skip(6);
    record.strFirst = ReadTail(in, firstLength);
    record.strSecond = ReadTail(in, secondLength);
}

void WriteRecord(CRecordWriter& out, const RebateWire& record)
{
    const std::string_view first = Cut255(record.strFirst);
    const std::string_view second = Cut255(record.strSecond);
    out.I64(record.tTime).U32(record.dwRecordID).U32(record.dwFirstValue).U32(record.dwSecondValue);
    out.U32(record.dwThirdValue);
    // Same layout as the reader: two lengths, six zero bytes, then both texts without terminators.
    out.U8(static_cast<std::uint8_t>(first.size())).U8(static_cast<std::uint8_t>(second.size())).Zeros(6);
    out.Bytes(first.data(), first.size()).Bytes(second.data(), second.size());
}
