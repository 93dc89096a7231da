// The resident identity-card number check (GB 11643): the region prefix, the birth date
// and, for 18 characters, the ISO 7064 MOD 11-2 check character.
//
// Birth dates of the 18-character form may lie in the 1900s or the 2000s, never after
// today; the 15-character form holds a two-digit year of the 1900s. The check character
// "X" may be typed in either case.
#pragma once

#include <ctime>

enum IdCardResult : int {
    IDCARD_VALID = 0,
    IDCARD_BAD_LENGTH = 1,
    IDCARD_BAD_DATE = 2,  // a birth date out of range, in the future, or a character that is no digit
    IDCARD_BAD_CHECK = 3,
    IDCARD_BAD_REGION = 4,
};

// The result code of a number (GBK text; null reads as ""). `today` (seconds since 1970)
// bounds the birth date; 0 means now.
int CheckIdCardNumber(const char* number, std::time_t today = 0);
// The text shown for a result code ("验证通过!" ...); "" for a code outside 0..4.
const char* IdCardResultText(int code);

// The digit-only variant: 15 or 18 characters, the first 15 digits, a valid birth date
// and, for 18, the exact check character.
bool IsValidIdNumber(const char* number);
// The check character of the first 17 digits of `number`, or 0 when they are not digits.
char IdCheckDigit(const char* number);
bool IsLeapYear(int year);
// 1 for a valid month and day of that year, else -1.
int IsValidBirthDate(int year, int month, int day);
