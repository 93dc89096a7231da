/*
 * Reads and writes the user-service records field by field through CRecordReader and
 * CRecordWriter, in the offsets the header gives. Also converts seconds since 1970 and OLE dates
 * to calendar dates through a day count from 1970-01-01. That count is shifted by kOleDayOf1970 to
 * reach the OLE origin.
 */
#include "foundation/UserServiceRecords.h"

#include "foundation/WireRecord.h"
#include "platform/win32/CodePage.h"

#include <bit>
#include <cmath>
#include <ctime>

namespace {

constexpr double kOleDayOf1970 = 25569;  // 1970-01-01
constexpr double kOleFirstDay = -657434; // 0100-01-01
constexpr double kOleLastDay = 2958466;  // the day after 9999-12-31

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian calendar).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    // Years are counted from March, so the leap day falls at the end of a year. Example:
    // 1970-01-01 gives y 1969, era 4, yoe 369, doy 306 and doe 135080, so 4 × 146097 + 135080 −
    // 719468 = 0.
    y -= m <= 2;
    // Rounds the division toward negative infinity, so negative years land in the right 400-year
    // era.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void CivilFromDays(std::int64_t z, int& year, int& month, int& day)
{
    // Shifts the count so that day 0 is 0000-03-01, which is the origin DaysFromCivil uses.
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    // mp counts months from March. Values 10 and 11 are January and February, which belong to the
    // next civil year, hence the +1 in the year below.
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2));
}

// At most `most` bytes of `text`, cut on a character boundary.
std::string Cut(const std::string& text, std::size_t most)
{
    return text.substr(0, win32::GbkCutLength(text, most));
}

}  // namespace

void ReadRecord(CRecordReader& in, SettlementRecord& record)
{
    record.lSettled = in.I64();
    record.lTotal = in.I64();
    const double date = std::bit_cast<double>(in.U64());
    // A NaN or infinite date on the wire is stored as 0, so later date conversions only ever see
    // finite numbers.
    record.dDate = std::isfinite(date) ? date : 0;
    // The four bytes at +24 are skipped when reading, and WriteRecord fills them with zeros.
    in.Skip(4);
    record.dwKey = in.U32();
    in.Text(record.szText, 32);
}

void WriteRecord(CRecordWriter& out, const SettlementRecord& record)
{
    out.I64(record.lSettled).I64(record.lTotal).U64(std::bit_cast<std::uint64_t>(record.dDate)).Zeros(4).U32(record.dwKey).Text(record.szText, 32);
}

void WriteRecord(CRecordWriter& out, const ExchangeRequest& record)
{
    // Each text is first cut to its most on a character boundary. The field write then keeps at
    // most width − 1 bytes. 247 is 8+4+32+42+128+33, so 9 zero bytes pad the record to 256.
    out.I64(record.lAmount)
        .U32(record.dwUserID)
        .Text(Cut(record.strText1, ExchangeRequest::kText1Max), 32)
        .Text(Cut(record.strText2, ExchangeRequest::kText2Max), 42)
        .Text(Cut(record.strText3, ExchangeRequest::kText3Max), 128)
        .Text(record.strPasswordMD5, 33)
        .Zeros(ExchangeRequest::kWireSize - 247);
}

void ReadRecord(CRecordReader& in, ExchangeRequest& record)
{
    record.lAmount = in.I64();
    record.dwUserID = in.U32();
    record.strText1 = in.Text(32);
    record.strText2 = in.Text(42);
    record.strText3 = in.Text(128);
    // The 33-byte field holds at most 32 digest bytes, read up to its first zero.
    record.strPasswordMD5 = in.Text(33);
    in.Skip(ExchangeRequest::kWireSize - 247);
}

double OleDateFromTime(std::int64_t seconds)
{
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    // If the local-time conversion fails, the result is 0, the OLE origin.
    if (localtime_r(&t, &local) == nullptr)
        return 0;
    const std::int64_t days =
        DaysFromCivil(local.tm_year + 1900, static_cast<unsigned>(local.tm_mon + 1), static_cast<unsigned>(local.tm_mday));
    // The time of day is dropped, giving midnight. Example: a time on local 1970-01-02 gives days
    // 1, which is 25570.
    return kOleDayOf1970 + static_cast<double>(days);
}

bool OleDateToYmd(double date, int& year, int& month, int& day)
{
    // The range check comes before the integer cast, so the cast never overflows.
    if (!std::isfinite(date) || date < kOleFirstDay || date >= kOleLastDay)
        return false;
    // The whole part is the day; for dates before 1899-12-30 the fraction still counts
    // forward from that day, so the day is the whole part cut toward zero.
    const auto days = static_cast<std::int64_t>(std::trunc(date)) - static_cast<std::int64_t>(kOleDayOf1970);
    // Example: 25569.75 truncates to 25569, which gives days 0 and the date 1970-01-01.
    CivilFromDays(days, year, month, day);
    return true;
}
