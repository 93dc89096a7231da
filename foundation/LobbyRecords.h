// The fixed records of the lobby server's replies that the lobby keeps or hands on, read
// and written field by field (foundation/WireRecord.h). The lobby service reads them; the
// simulated lobby server writes them. Offsets are bytes from the start of the record,
// integers little-endian, texts fixed-width GBK fields read up to their first zero. Every
// text of these records is another user's (a name, a seller's text) and is read as one
// clean line (CleanUserText, foundation/ChatText.h): no control bytes, CR and LF included,
// and no lead byte without its trail byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class CRecordReader;
class CRecordWriter;

// An item offered on the trade market (22/639, 22/641): 64 bytes.
//   +0 i64 end of the offer (seconds since 1970)  +8 u32 trade id (0 = none)
//   +12 u32 seller's game id  +16 u32 item id  +20, +24, +28 u32 values for the scripts
//   (+24 is what searches sort by)  +32 char[32] the seller's text
struct TradeItemRecord {
    static constexpr std::size_t kWireSize = 64;
    std::int64_t tEndTime = 0;
    std::uint32_t dwTradeID = 0;
    std::uint32_t dwSellerGameID = 0;
    std::uint32_t dwItemID = 0;
    std::uint32_t dwValue6 = 0;     // word 6
    std::uint32_t dwSortValue = 0;  // word 7
    std::uint32_t dwValue8 = 0;     // word 8
    char szText[33] = {};
};

// An item dropped at the end of a game or out of a treasure box (22/646): 56 bytes.
//   +0 u32 error (0 = valid)  +4 u32 winner's user id  +8 u32 item id  +12 u32 value
//   +16 u32 box item id  +20 u16 kind id  +22 u16 server id  +24 char[32] winner's text
struct ItemDropRecord {
    static constexpr std::size_t kWireSize = 56;
    std::uint32_t dwError = 0;
    std::uint32_t dwWinnerUserID = 0;
    std::uint32_t dwItemID = 0;
    std::uint32_t dwValue = 0;
    std::uint32_t dwBoxItemID = 0;
    std::uint16_t wKindID = 0;
    std::uint16_t wServerID = 0;
    char szWinner[33] = {};
};

// A big win (22/711 entries, kept by the lobby newest first): 60 bytes.
//   +0 i64 time (seconds since 1970)  +8 u32 user id  +12 u32 item id  +16 i32 item count
//   +20 u32 gold  +24 u32 ingots  +28 char[32] name
struct BigWinRecord {
    static constexpr std::size_t kWireSize = 60;
    std::int64_t tTime = 0;
    std::uint32_t dwUserID = 0;
    std::uint32_t dwItemID = 0;
    std::int32_t nItemCount = 0;
    std::uint32_t dwGold = 0;
    std::uint32_t dwIngots = 0;
    char szName[33] = {};
};

// The lucky wheel's result (31/22): 68 bytes.
//   +0, +4 two u32 not read  +8 u32 winner's user id  +12 u32 status (1 = valid)
//   +16 u32 gold won  +20 u32 ingots won  +24 u32 item id  +28 u32 item count
//   +32 i32 grade  +36 char[32] winner's nickname
struct WheelResultRecord {
    static constexpr std::size_t kWireSize = 68;
    std::uint32_t dwWord0 = 0;
    std::uint32_t dwWord1 = 0;
    std::uint32_t dwWinnerUserID = 0;
    std::uint32_t dwStatus = 0;
    std::uint32_t dwGold = 0;
    std::uint32_t dwIngots = 0;
    std::uint32_t dwItemID = 0;
    std::uint32_t dwItemCount = 0;
    std::int32_t nGrade = 0;
    char szNickName[33] = {};
};

// One bank-history record of a page (23/19 gold sent, 23/20 gold received): 48 bytes of
// head, then the two texts back to back without zeros.
//   +0 i64 amount  +8 i64 second figure  +16 i64 time  +24 u32 record id
//   +28 u32 sender's game id  +32 u32 receiver's game id  +36 u32 third value
//   +40 u8 flags (0x01 first, 0x02 second)  +41 u8 first text's length
//   +42 u8 second text's length  +43 five bytes  +48 the texts
struct BankHistoryWire {
    static constexpr std::size_t kHeadSize = 48;
    std::int64_t lAmount = 0;
    std::int64_t lSecondFigure = 0;
    std::int64_t tTime = 0;
    std::uint32_t dwRecordID = 0;
    std::uint32_t dwSenderGameID = 0;
    std::uint32_t dwReceiverGameID = 0;
    std::uint32_t dwThirdValue = 0;
    std::uint8_t cbFlags = 0;
    std::string strFirst;   // the sender's nickname
    std::string strSecond;  // the receiver's nickname
};

// One rebate record of a page (23/21): 32 bytes of head, then the two texts.
//   +0 i64 time  +8 u32 record id  +12, +16, +20 u32 first, second and third values
//   +24 u8 first text's length  +25 u8 second text's length  +26 six bytes  +32 the texts
struct RebateWire {
    static constexpr std::size_t kHeadSize = 32;
    std::int64_t tTime = 0;
    std::uint32_t dwRecordID = 0;
    std::uint32_t dwFirstValue = 0;
    std::uint32_t dwSecondValue = 0;
    std::uint32_t dwThirdValue = 0;
    std::string strFirst;
    std::string strSecond;
};

// A gold transfer sent (23/31) or received (23/32): 97 bytes.
//   +0 i64 time  +8 i64 amount  +16 u32 sender's game id  +20 u32 receiver's game id
//   +24 u32 third value  +28 u32 record id  +32 char[32] sender's nickname
//   +64 char[32] receiver's nickname  +96 u8 flags (as in the history record)
struct TransferRecord {
    static constexpr std::size_t kWireSize = 97;
    std::int64_t tTime = 0;
    std::int64_t lAmount = 0;
    std::uint32_t dwSenderGameID = 0;
    std::uint32_t dwReceiverGameID = 0;
    std::uint32_t dwThirdValue = 0;
    std::uint32_t dwRecordID = 0;
    char szSender[33] = {};
    char szReceiver[33] = {};
    std::uint8_t cbFlags = 0;
};

// A top winner (27/105): 64 bytes.
//   +0 i64 time of the win  +8 eight bytes  +16 i32 second figure  +20 four bytes
//   +24 i32 first figure  +28 char[36] winner's text
struct TopWinnerRecord {
    static constexpr std::size_t kWireSize = 64;
    std::int64_t tTime = 0;
    std::int32_t nSecondFigure = 0;
    std::int32_t nFirstFigure = 0;
    char szWinner[37] = {};
};

// A level-board entry (30/651, 30/652): 40 bytes: +0 u32 first value, +4 i32 level,
// +8 char[32] name.
struct LevelBoardEntry {
    static constexpr std::size_t kWireSize = 40;
    std::uint32_t dwFirstValue = 0;
    std::int32_t nLevel = 0;
    char szName[33] = {};
};

// A gold- or ingot-board entry (30/654, 30/655, 30/657, 30/658): 48 bytes: +0 i64 figure,
// +8 u32 first value, +12 char[36] name.
struct FigureBoardEntry {
    static constexpr std::size_t kWireSize = 48;
    std::int64_t lFigure = 0;
    std::uint32_t dwFirstValue = 0;
    char szName[37] = {};
};

// Each reads one record from the reader's position; check the reader's Ok() after.
void ReadRecord(CRecordReader& in, TradeItemRecord& record);
void ReadRecord(CRecordReader& in, ItemDropRecord& record);
void ReadRecord(CRecordReader& in, BigWinRecord& record);
void ReadRecord(CRecordReader& in, WheelResultRecord& record);
void ReadRecord(CRecordReader& in, TransferRecord& record);
void ReadRecord(CRecordReader& in, TopWinnerRecord& record);
void ReadRecord(CRecordReader& in, LevelBoardEntry& record);
void ReadRecord(CRecordReader& in, FigureBoardEntry& record);
// The records with texts behind their head read the head and both texts; a record whose
// head or texts would pass the end leaves the reader bad.
void ReadRecord(CRecordReader& in, BankHistoryWire& record);
void ReadRecord(CRecordReader& in, RebateWire& record);

void WriteRecord(CRecordWriter& out, const TradeItemRecord& record);
void WriteRecord(CRecordWriter& out, const ItemDropRecord& record);
void WriteRecord(CRecordWriter& out, const BigWinRecord& record);
void WriteRecord(CRecordWriter& out, const WheelResultRecord& record);
void WriteRecord(CRecordWriter& out, const TransferRecord& record);
void WriteRecord(CRecordWriter& out, const TopWinnerRecord& record);
void WriteRecord(CRecordWriter& out, const LevelBoardEntry& record);
void WriteRecord(CRecordWriter& out, const FigureBoardEntry& record);
// Texts longer than 255 bytes are cut (at a character boundary).
void WriteRecord(CRecordWriter& out, const BankHistoryWire& record);
void WriteRecord(CRecordWriter& out, const RebateWire& record);
