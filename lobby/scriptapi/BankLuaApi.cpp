/*
 * Exposes the bank operations to Lua scripts. Each registered function reads its arguments from
 * the Lua stack, turns amount and id texts into numbers, forwards them to the script lobby service
 * and pushes any result back. kBankFunctions binds the script names to these functions, and
 * RegisterBankLuaApi installs that table. The second half turns amount texts into display forms:
 * MakeCommaNumberText groups digits by three, and MakeUpperNumberText spells the amount in Chinese
 * capital numerals, building UTF-16 text and converting it to GBK at the end.
 */
#include "lobby/scriptapi/BankLuaApi.h"

#include "foundation/FrameSettings.h"
#include "lobby/service/LobbyService.h"
#include "lobby/service/LobbyServiceInternal.h"
#include "lobby/scriptapi/LuaApiSupport.h"
#include "lobby/SelfUserRecord.h"
#include "platform/win32/CodePage.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

using LuaPlus::LuaStack;
using LuaPlus::LuaState;

namespace {

// What the service refuses as a wrong amount (with its message): texts whose number does
// not fit in 64 bits, and cash-outs whose amount overflows once multiplied.
constexpr std::int64_t kRefusedAmount = -1;

std::int64_t Amount(const LuaStack& args, int index)
{
    // An amount text that ParseAmountText gives no value for becomes kRefusedAmount, so the
    // service still gets the call and refuses -1 with its own message.
    return ParseAmountText(args[index].GetString()).value_or(kRefusedAmount);
}

// A game id typed as text; one that is no 32-bit number names nobody (0).
std::uint32_t GameId(const LuaStack& args, int index)
{
    const std::int64_t value = ParseAmountText(args[index].GetString()).value_or(0);
    // Negative values down to the int32 minimum pass and are converted modulo 2^32, so -1 becomes
    // 4294967295. Anything outside that range, or a text that does not parse (0 from value_or),
    // gives 0.
    const bool fits = value >= std::numeric_limits<std::int32_t>::min() && value <= std::numeric_limits<std::uint32_t>::max();
    return fits ? static_cast<std::uint32_t>(value) : 0;
}

// The default dates of the record pages: seven days ago and today.
std::string StartDate()
{
    // 7 * 86400 seconds is seven days back from ScriptWallTime, formatted in local time as
    // year-month-day.
    return FormatLocalTime(ScriptWallTime() - 7 * 86400, "%Y-%m-%d");
}
std::string EndDate()
{
    return FormatLocalTime(ScriptWallTime(), "%Y-%m-%d");
}

int StoreGold(LuaState* state)
{
    LuaStack args(state);
    ScriptLobbyService().StoreGold(Amount(args, 1));
    return 0;
}

int WithDrawGold(LuaState* state)
{
    LuaStack args(state);
    ScriptLobbyService().WithDrawGold(Amount(args, 1), args[2].GetString());
    return 0;
}

int UseGameCard(LuaState* state)
{
    LuaStack args(state);
    ScriptLobbyService().UseGameCard(args[1].GetString(), args[2].GetString());
    return 0;
}

int ChangeBankPass(LuaState* state)
{
    LuaStack args(state);
    ScriptLobbyService().ChangeBankPass(args[1].GetString(), args[2].GetString());
    return 0;
}

int ExchangeYuanBao(LuaState* state)
{
    LuaStack args(state);
    ScriptLobbyService().ExchangeYuanBao(args[1].GetInteger());
    return 0;
}

int BankTixian(LuaState* state)
{
    LuaStack args(state);
    std::int64_t amount = Amount(args, 1);
    const int dividend = GetFrameSettings().m_nFloatDividend;
    // The amount is scaled only when the frame's dividend is above 1 and the amount is positive,
    // so "25" with dividend 100 becomes 2500. A product past int64 becomes kRefusedAmount. A
    // refused or zero amount goes through unscaled.
    if (dividend > 1 && amount > 0 && __builtin_mul_overflow(amount, std::int64_t{dividend}, &amount))
        amount = kRefusedAmount;
    ScriptLobbyService().BankTixian(amount, args[2].GetString(), args[3].GetString(), args[4].GetString(),
                                    args[5].GetString());
    return 0;
}

int SendGold(LuaState* state)
{
    LuaStack args(state);
    const std::uint32_t receiver = GameId(args, 1);
    const std::int64_t amount = Amount(args, 2);
    state->PushInteger(ScriptLobbyService().SendGold(receiver, amount, args[3].GetString()));
    return 1;
}

int GetSendRecord(LuaState* state)
{
    LuaStack args(state);
    BankHistoryRecord record;
    // When the service has no record at that index, nothing is pushed and the script receives no
    // values.
    if (!ScriptLobbyService().GetSendRecord(static_cast<std::uint32_t>(args[1].GetInteger()), record))
        return 0;
    state->PushNumber(record.dwFirstValue);
    state->PushString(record.strFirst.c_str());
    state->PushNumber(record.dwSecondValue);
    state->PushString(record.strSecond.c_str());
    state->PushInteger(static_cast<std::int32_t>(static_cast<std::uint32_t>(record.lAmount)));
    state->PushString(record.strTime.c_str());
    state->PushNumber(static_cast<double>(record.lThirdValue));
    state->PushNumber(record.dwRecordID);
    state->PushNumber(record.dwFirstFlag);
    state->PushNumber(record.dwSecondFlag);
    // The ten values are returned in the push order above, so scripts must read them by position.
    return 10;
}

int UpdateSendGoldNickName(LuaState* state)
{
    LuaStack args(state);
    ScriptLobbyService().UpdateSendGoldNickName(GameId(args, 1));
    return 0;
}

int MakeUpperNumber(LuaState* state)
{
    LuaStack args(state);
    state->PushString(MakeUpperNumberText(args[1].GetString()).c_str());
    return 1;
}

int MakeCommaNumber(LuaState* state)
{
    LuaStack args(state);
    state->PushString(MakeCommaNumberText(args[1].GetString()).c_str());
    return 1;
}

int FreshGold(LuaState* /*state*/)
{
    ScriptLobbyService().FreshGold();
    return 0;
}

int GetTotalTixianNumber(LuaState* state)
{
    const SelfUserRecord& self = GetSelfUserRecord();
    const __int128 total = static_cast<__int128>(self.lGold) + self.lBankGold;
    // Gold in hand and bank gold are summed in 128 bits, so the sum cannot overflow before the
    // division.
    const __int128 quotient = total / GetFrameSettings().FloatDividend();
    // Two 64-bit amounts over a divisor of at least 1 fit in 65 bits: print the parts.
    char text[48];
    const bool negative = quotient < 0;
    // Negating in unsigned 128 bits gives the magnitude even for the most negative quotient.
    const unsigned __int128 magnitude = negative ? -static_cast<unsigned __int128>(quotient) : quotient;
    // %llu prints at most 64 bits, so the magnitude is split at 10^19 into a high part and 19
    // zero-padded low digits. For example, 2·10^19 + 5 prints "2" followed by
    // "0000000000000000005".
    const std::uint64_t high = static_cast<std::uint64_t>(magnitude / 10000000000000000000ull);
    const std::uint64_t low = static_cast<std::uint64_t>(magnitude % 10000000000000000000ull);
    if (high != 0)
        std::snprintf(text, sizeof text, "%s%llu%019llu", negative ? "-" : "", static_cast<unsigned long long>(high),
                      static_cast<unsigned long long>(low));
    else
        std::snprintf(text, sizeof text, "%s%llu", negative ? "-" : "", static_cast<unsigned long long>(low));
    state->PushString(text);
    return 1;
}

int RequestRecord(LuaState* state)
{
    LuaStack args(state);
    ScriptLobbyService().RequestRecord(args[1].GetInteger(), args[2].GetInteger());
    return 0;
}

int RefeshBankRecord(LuaState* state)
{
    LuaStack args(state);
    // Scripts may omit the dates: a missing or non-string argument falls back to seven days ago,
    // or to today.
    const std::string start = args[2].IsString() ? args[2].GetString() : StartDate();
    const std::string end = args[3].IsString() ? args[3].GetString() : EndDate();
    ScriptLobbyService().RefeshBankRecord(args[1].GetInteger(), start.c_str(), end.c_str());
    return 0;
}

int GetBankRecordTimeString(LuaState* state)
{
    state->PushString(StartDate().c_str());
    state->PushString(EndDate().c_str());
    return 2;
}

// Rows name each function for scripts; RegisterBankLuaApi passes the whole table to
// RegisterLuaFunctions.
constexpr LuaFunctionRow kBankFunctions[] = {
    {"StoreGold", Checked<"s", StoreGold>},
    {"WithDrawGold", Checked<"ss", WithDrawGold>},
    {"UseGameCard", Checked<"ss", UseGameCard>},
    {"ChangeBankPass", Checked<"ss", ChangeBankPass>},
    {"ExchangeYuanBao", Checked<"i", ExchangeYuanBao>},
    {"BankTixian", Checked<"ss", BankTixian>},
    {"SendGold", Checked<"sss", SendGold>},
    {"GetSendRecord", Checked<"i", GetSendRecord>},
    {"UpdateSendGoldNickName", Checked<"s", UpdateSendGoldNickName>},
    {"MakeUpperNumber", Checked<"s", MakeUpperNumber>},
    {"MakeCommaNumber", Checked<"s", MakeCommaNumber>},
    {"FreshGold", FreshGold},
    {"GetTotalTixianNumber", GetTotalTixianNumber},
    {"RequestRecord", Checked<"ii", RequestRecord>},
    {"RefeshBankRecord", Checked<"i", RefeshBankRecord>},
    {"GetBankRecordTimeString", GetBankRecordTimeString},
};

// --- amounts as text

// The characters of a GBK text, each one or two bytes.
std::vector<std::string_view> Characters(std::string_view text)
{
    std::vector<std::string_view> characters;
    for (std::size_t i = 0; i < text.size();) {
        // A GBK lead byte takes the following byte with it as one character, except as the last
        // byte, which then stands alone. Splitting by character keeps the later cuts from
        // splitting a two-byte character.
        const std::size_t length =
            win32::IsGbkLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
        characters.push_back(text.substr(i, length));
        i += length;
    }
    return characters;
}

// The amount without its leading "-" (reported in `negative`), without commas, and cut to
// `limit` characters.
std::vector<std::string_view> AmountCharacters(std::string_view amount, std::size_t limit, bool& negative)
{
    // Only a single leading '-' counts as the sign. Commas anywhere are skipped and not counted
    // toward the limit, so "1,234,567" with limit 10 gives the seven characters of 1234567.
    negative = !amount.empty() && amount.front() == '-';
    if (negative)
        amount.remove_prefix(1);
    std::vector<std::string_view> characters;
    for (std::string_view c : Characters(amount)) {
        if (c == ",")
            continue;
        if (characters.size() == limit)
            break;
        characters.push_back(c);
    }
    return characters;
}

void ReplaceAll(std::u16string& text, std::u16string_view from, std::u16string_view to)
{
    // The search restarts from the beginning after each replacement, so matches that a replacement
    // creates are replaced too; with 零零 to 零, 零零零零 ends as 零.
    for (std::size_t at = text.find(from); at != std::u16string::npos; at = text.find(from))
        text.replace(at, from.size(), to);
}

// The decimal digits of a number with two decimals and no point, sign or leading zeros, as
// the C runtime's fixed-point conversion writes them ("1234.5" gives "123450"); nothing
// when the number has more than 13 integer digits.
std::optional<std::string> TwoDecimalDigits(const std::string& text)
{
    // Read as atof reads: leading blanks, a sign, then the longest number; 0 without one.
    std::size_t i = 0;
    // Mirrors atof by skipping ' ' and the C whitespace '\t' through '\r'.
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        ++i;  // the digits carry no sign
    double value = 0;
    // from_chars reads the longest numeric prefix; when it fails the value stays 0, as atof gives.
    if (std::from_chars(text.data() + i, text.data() + text.size(), value).ec != std::errc())
        value = 0;
    value = std::fabs(value);
    // With at most 13 integer digits and two decimals, a number gives at most 15 digits. The check
    // below catches rounding: 9999999999999.999 prints as 10000000000000.00, which is 16 digits,
    // so it is refused.
    if (!std::isfinite(value) || value >= 1e13)
        return std::nullopt;
    char fixed[64];
    std::snprintf(fixed, sizeof fixed, "%.2f", value);
    std::string digits;
    for (const char* p = fixed; *p != '\0'; ++p) {
        // Leading zeros are dropped, so 0.05 gives "5" and 0 gives an empty string.
        if (*p >= '0' && *p <= '9' && !(digits.empty() && *p == '0'))
            digits.push_back(*p);
    }
    if (digits.size() > 15)
        return std::nullopt;
    return digits;
}

}  // namespace

std::string MakeCommaNumberText(std::string_view amount)
{
    bool negative = false;
    const std::vector<std::string_view> characters = AmountCharacters(amount, 19, negative);
    std::string text = negative ? "-" : "";
    for (std::size_t i = 0; i < characters.size(); ++i) {
        // A comma goes before each position where the count of remaining characters is a multiple
        // of three, so "1234567" becomes "1,234,567".
        if (i > 0 && (characters.size() - i) % 3 == 0)
            text += ',';
        text += characters[i];
    }
    return text;
}

std::string MakeUpperNumberText(std::string_view amount)
{
    bool negative = false;
    std::string cut;
    for (std::string_view c : AmountCharacters(amount, 10, negative))
        cut += c;
    const std::optional<std::string> digitText = TwoDecimalDigits(cut);
    if (!digitText)
        return {};
    std::string digits = *digitText;
    // Padding to three gives at least one integer digit: "5" from 0.05 becomes "005". An empty
    // string (zero) stays empty, so zero yields no text, or only 负 when the input was negative.
    if (!digits.empty() && digits.size() < 3)
        digits.insert(0, 3 - digits.size(), '0');  // below 1: no integer digit, or one decimal

    static constexpr std::array<std::u16string_view, 10> kNumerals = {u"零", u"壹", u"贰", u"叁", u"肆",
                                                                      u"伍", u"陆", u"柒", u"捌", u"玖"};
    // Indexed by the number of integer digits still to come: 1 gives 元, 5 gives 万, 9 gives 亿 and
    // 13 gives 万. Index 0 is never used because integerDigits - i is at least 1.
    static constexpr std::array<std::u16string_view, 14> kUnits = {u"",   u"元", u"拾", u"佰", u"仟", u"万", u"拾",
                                                                   u"佰", u"仟", u"亿", u"拾", u"佰", u"仟", u"万"};
    std::u16string text;
    if (!digits.empty()) {
        const std::size_t integerDigits = digits.size() - 2;
        for (std::size_t i = 0; i < integerDigits; ++i) {
            text += kNumerals[digits[i] - '0'];
            text += kUnits[integerDigits - i];
        }
        text += kNumerals[digits[integerDigits] - '0'];
        text += u"角";
        text += kNumerals[digits[integerDigits + 1] - '0'];
        text += u"分";

        for (std::u16string_view unit : {u"零仟", u"零佰", u"零拾"})
            ReplaceAll(text, unit, u"零");
        static constexpr std::array<std::u16string_view, 3> kZeroUnits = {u"零亿", u"零万", u"零元"};
        static constexpr std::array<std::u16string_view, 3> kUnitsAlone = {u"亿", u"万", u"元"};
        // Each pass collapses runs of 零 and then drops the 零 before one big unit. For 100000, the
        // text 壹拾零万零仟零佰零拾零元零角零分 becomes 壹拾万元零角零分 after the passes and 壹拾万 after the removals
        // below.
        for (std::size_t pass = 0; pass < 3; ++pass) {
            ReplaceAll(text, u"零零零", u"零");
            ReplaceAll(text, u"零零", u"零");
            ReplaceAll(text, kZeroUnits[pass], kUnitsAlone[pass]);
        }
        ReplaceAll(text, u"零角", u"");
        ReplaceAll(text, u"零分", u"");
        // Once the zeros between them are gone, a 万 left directly after 亿 is dropped.
        ReplaceAll(text, u"亿万", u"亿");
        // Every 元 is removed here, so the final text never contains 元 even though the unit table
        // adds it.
        ReplaceAll(text, u"元", u"");
    }
    if (negative)
        text.insert(0, u"负");
    // The text is built in UTF-16 so that each replacement matches whole characters; it is
    // converted to GBK for the script.
    return win32::Utf16ToGbk(text);
}

void RegisterBankLuaApi(LuaState* state)
{
    RegisterLuaFunctions(state, kBankFunctions);
}
