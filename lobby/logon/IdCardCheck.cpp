/*
 * Checks identity-card numbers of 15 or 18 characters: the region in the first two characters, the
 * digits, a birth date that exists and is not after today, and, for 18 characters, the weighted
 * check character. CheckIdCardNumber returns a result code that IdCardResultText turns into a
 * message. IsValidIdNumber is a separate yes-or-no check that skips the region and the comparison
 * with today.
 */
#include "lobby/logon/IdCardCheck.h"

#include <cstdlib>
#include <cstring>

namespace {

// Region codes (the first two digits) that name a province, region or place.
bool IsKnownRegion(int code)
{
    static constexpr int kRegions[] = {11, 12, 13, 14, 15, 21, 22, 23, 31, 32, 33, 34, 35, 36, 37, 41, 42, 43,
                                       44, 45, 46, 50, 51, 52, 53, 54, 61, 62, 63, 64, 65, 71, 81, 82, 91};
    for (int region : kRegions) {
        if (region == code)
            return true;
    }
    return false;
}

bool AllDigits(const char* text, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
    }
    return true;
}

int Number(const char* text, std::size_t count)
{
    int value = 0;
    for (std::size_t i = 0; i < count; ++i)
        value = value * 10 + (text[i] - '0');
    return value;
}

// The date is a valid day and not after `today`.
bool IsPastDate(int year, int month, int day, std::time_t today)
{
    if (IsValidBirthDate(year, month, day) != 1)
        return false;
    std::tm now{};
    // A today of 0 means the current time; a caller can pass a fixed moment instead.
    const std::time_t moment = today != 0 ? today : std::time(nullptr);
    localtime_r(&moment, &now);
    // Dates compare as yyyymmdd numbers: 20 May 1990 becomes 19900520.
    const int born = year * 10000 + month * 100 + day;
    const int current = (now.tm_year + 1900) * 10000 + (now.tm_mon + 1) * 100 + now.tm_mday;
    return born <= current;
}

}  // namespace

bool IsLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int IsValidBirthDate(int year, int month, int day)
{
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || day < 1)
        return -1;
    // February has 29 days in a leap year: 2000 qualifies, 1900 does not.
    const int last = month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
    return day <= last ? 1 : -1;
}

char IdCheckDigit(const char* number)
{
    static constexpr int kWeights[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
    static constexpr char kCheck[] = "10X98765432";
    // Anything short of 17 leading digits returns 0, which matches no last character.
    if (number == nullptr || strnlen(number, 17) < 17 || !AllDigits(number, 17))
        return 0;
    int sum = 0;
    for (int i = 0; i < 17; ++i)
        sum += (number[i] - '0') * kWeights[i];
    // The weighted sum modulo 11 picks the character; seventeen zeros give a sum of 0 and the
    // character '1'.
    return kCheck[sum % 11];
}

int CheckIdCardNumber(const char* number, std::time_t today)
{
    const char* text = number != nullptr ? number : "";
    const std::size_t length = std::strlen(text);
    // The region comes first, read as the leading number of the first two characters.
    char prefix[3] = {};
    std::strncpy(prefix, text, 2);
    // atoi reads only the leading digits, so "1X" reads as 1 and fails; a text shorter than two
    // characters is checked on what it has.
    if (!IsKnownRegion(std::atoi(prefix)))
        return IDCARD_BAD_REGION;
    if (length == 15) {
        // Non-digit characters are reported as a bad date.
        if (!AllDigits(text, 15) || text[0] == '0')
            return IDCARD_BAD_DATE;
        // Fifteen-character numbers carry a two-digit year, taken as 19xx.
        const int year = 1900 + Number(text + 6, 2);
        return IsPastDate(year, Number(text + 8, 2), Number(text + 10, 2), today) ? IDCARD_VALID : IDCARD_BAD_DATE;
    }
    if (length == 18) {
        const char last = text[17];
        if (!AllDigits(text, 17) || text[0] == '0' || !((last >= '0' && last <= '9') || last == 'X' || last == 'x'))
            return IDCARD_BAD_DATE;
        const int year = Number(text + 6, 4);
        if (year < 1900 || year > 2099 ||
            !IsPastDate(year, Number(text + 10, 2), Number(text + 12, 2), today))
            return IDCARD_BAD_DATE;
        const char expected = IdCheckDigit(text);
        // A lower-case x is accepted where the check character is X.
        return (last == expected || (last == 'x' && expected == 'X')) ? IDCARD_VALID : IDCARD_BAD_CHECK;
    }
    return IDCARD_BAD_LENGTH;
}

const char* IdCardResultText(int code)
{
    static const char* const kTexts[] = {
        "验证通过!",
        "身份证号码位数不对!",
        "身份证号码出生日期超出范围或含有非法字符!",
        "身份证号码校验错误!",
        "身份证地区非法!",
    };
    // Codes outside 0 to 4 give an empty text.
    return code >= 0 && code < 5 ? kTexts[code] : "";
}

bool IsValidIdNumber(const char* number)
{
    if (number == nullptr)
        return false;
    const std::size_t length = std::strlen(number);
    // The first 15 characters must be digits for either length. For 18 characters the next two are
    // checked below, and the last must equal the check character exactly, so a lower-case x is
    // rejected here.
    if ((length != 15 && length != 18) || !AllDigits(number, 15))
        return false;
    if (length == 15)
        return IsValidBirthDate(1900 + Number(number + 6, 2), Number(number + 8, 2), Number(number + 10, 2)) == 1;
    if (!AllDigits(number, 17))
        return false;
    if (IsValidBirthDate(Number(number + 6, 4), Number(number + 10, 2), Number(number + 12, 2)) != 1)
        return false;
    return number[17] == IdCheckDigit(number);
}
