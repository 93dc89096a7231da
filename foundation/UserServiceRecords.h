// Records of the lobby server's user service (main 25) and the verification images of mains
// 24 and 25 that the lobby's account dialogs exchange with it. The dialogs read and write
// them; the simulated lobby server writes and checks them. Offsets are bytes from the start
// of the record, integers little-endian, texts fixed-width GBK fields (foundation/WireRecord.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class CRecordReader;
class CRecordWriter;

// A settlement record (25/12 carries them back to back): 64 bytes.
//   +0 i64 settled amount  +8 i64 total amount  +16 f64 date (OLE automation date: days since
//   1899-12-30)  +24 four bytes  +28 u32 record key  +32 char[32] text
// A date that is no finite number is read as 0.
struct SettlementRecord {
    static constexpr std::size_t kWireSize = 64;
    std::int64_t lSettled = 0;  // A
    std::int64_t lTotal = 0;    // B
    double dDate = 0;
    std::uint32_t dwKey = 0;
    char szText[33] = {};
};

void ReadRecord(CRecordReader& in, SettlementRecord& record);
void WriteRecord(CRecordWriter& out, const SettlementRecord& record);

// The exchange request (25/20): 256 bytes.
//   +0 i64 amount  +8 u32 user id  +12 char[32] text 1 (at most 30 bytes)
//   +44 char[42] text 2 (at most 40 bytes)  +86 char[128] text 3 (at most 126 bytes)
//   +214 char[33] the password's MD5 as 32 hex digits  +247 zeros
struct ExchangeRequest {
    static constexpr std::size_t kWireSize = 256;
    static constexpr std::size_t kText1Max = 30;
    static constexpr std::size_t kText2Max = 40;
    static constexpr std::size_t kText3Max = 126;
    std::int64_t lAmount = 0;
    std::uint32_t dwUserID = 0;
    std::string strText1;
    std::string strText2;
    std::string strText3;
    std::string strPasswordMD5;
};

// Texts longer than their most are cut on a character boundary.
void WriteRecord(CRecordWriter& out, const ExchangeRequest& record);
void ReadRecord(CRecordReader& in, ExchangeRequest& record);

// The verification image: the server sends it in chunks (24/2 and 25/2) of a u32 length and
// a 4096-byte data area of which the length's bytes count, then an end (24/5 and 25/3).
// The client gathers them into an area of 18000 bytes; a whole image is exactly 17646.
namespace VerifyImageWire {
constexpr std::size_t kAreaSize = 18000;
constexpr std::size_t kImageSize = 17646;
constexpr std::size_t kChunkData = 4096;
constexpr std::size_t kChunkSize = 4 + kChunkData;
}  // namespace VerifyImageWire

// OLE automation dates: days since 1899-12-30, the fraction the time of day.
// The local calendar date of seconds since 1970 as an OLE date (midnight).
double OleDateFromTime(std::int64_t seconds);
// The calendar date of an OLE date; false when it lies outside the years 100 to 9999 or is
// no finite number.
bool OleDateToYmd(double date, int& year, int& month, int& day);
