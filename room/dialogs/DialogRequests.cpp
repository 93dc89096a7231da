/*
 * Builds the byte layouts of the private-chat and administrator requests, and holds the parsing
 * and matching helpers the room's dialogs use. The three request builders share one pattern.
 * CutText first cuts the text on a GBK character boundary. CRecordWriter then writes a length that
 * counts a terminating zero, the text bytes, and the zeros. The find-user match relies on
 * LowerAscii and on the same boundary rule, and the rate and score parsers treat an empty edit as
 * 0 rather than as an error.
 */
#include "room/dialogs/DialogRequests.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "foundation/StringHelpers.h"
#include "foundation/WireRecord.h"
#include "platform/win32/CodePage.h"

namespace {

// `text` cut to `maxBytes` on a character boundary.
std::string_view CutText(std::string_view text, std::size_t maxBytes)
{
    // GbkCutLength gives a length of at most maxBytes that ends between characters, so the
    // substring never separates a lead byte from its trail byte.
    return text.substr(0, win32::GbkCutLength(text, maxBytes));
}

// A number typed into an edit, spaces around it allowed.
std::string_view Trim(std::string_view text)
{
    // Only spaces and tabs are stripped; a trailing line break stays and makes ParseRatePercent
    // and ParseScore refuse the text.
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

}  // namespace

std::string WithCrLf(std::string_view typed)
{
    std::string text;
    for (const char c : typed) {
        // For example "a\nb" becomes "a\r\nb"; a CR already in the text is copied as it is.
        if (c == '\n')
            text += '\r';
        text += c;
    }
    return text;
}

WhisperTextCheck CheckWhisperText(std::string_view text)
{
    // The checks run in order: empty, then the "{\rtf" marker anywhere, then each byte through
    // IsChatControlByte; the first hit decides the result.
    if (text.empty())
        return WhisperTextCheck::Empty;
    if (text.find("{\\rtf") != std::string_view::npos)
        return WhisperTextCheck::Refused;
    for (const char c : text) {
        if (IsChatControlByte(c))
            return WhisperTextCheck::Refused;
    }
    return WhisperTextCheck::Ok;
}

std::vector<std::uint8_t> BuildWhisperRequest(std::uint32_t colour, std::uint32_t senderId, std::uint32_t receiverId,
                                              std::string_view text)
{
    const std::string_view cut = CutText(text, kWhisperTextMax);
    CRecordWriter out;
    // L is written as u16 and counts the terminating zero; with the cut at 511 bytes it is at most
    // 512. For "hi" the request is 4+4+4+2 header bytes, 2 text bytes and 3 zeros, 19 bytes in
    // all.
    out.U32(colour).U32(senderId).U32(receiverId).U16(static_cast<std::uint16_t>(cut.size() + 1));
    // Zeros(1 + 2) writes the text's terminating zero and then the two trailing zero bytes.
    out.Bytes(cut.data(), cut.size()).Zeros(1 + 2);
    return out.Data();
}

std::vector<std::uint8_t> BuildWarningRequest(std::uint32_t targetUserId, std::string_view text)
{
    const std::string_view cut = CutText(text, kAdminTextMax);
    CRecordWriter out;
    out.U32(targetUserId).U16(static_cast<std::uint16_t>(cut.size() + 1));
    out.Bytes(cut.data(), cut.size()).Zeros(1 + 2);
    return out.Data();
}

std::vector<std::uint8_t> BuildSystemMessageRequest(bool gameMessage, bool roomMessage, std::string_view text)
{
    const std::string_view cut = CutText(text, kAdminTextMax);
    CRecordWriter out;
    // Here the length comes first and the two flags follow as single bytes of 0 or 1; only the
    // terminating zero follows the text.
    out.U16(static_cast<std::uint16_t>(cut.size() + 1)).U8(gameMessage ? 1 : 0).U8(roomMessage ? 1 : 0);
    out.Bytes(cut.data(), cut.size()).Zeros(1);
    return out.Data();
}

const std::vector<AdminPanelButton>& AdminPanelButtons()
{
    // Ids must match the rows of AdminPanelCommand; a button listed here with no row there gives
    // no command.
    static const std::vector<AdminPanelButton> buttons{
        {1088, "禁止“大厅公聊”"}, {1110, "允许“大厅公聊”"}, {1086, "禁止“大厅私聊”"},
        {1108, "允许“大厅私聊”"}, {1094, "禁止“游戏聊天”"}, {1114, "允许“游戏聊天”"},
        {1091, "禁止“进入游戏”"}, {1113, "允许“进入游戏”"}, {1097, "禁止“进入房间”"},
        {1116, "允许“进入房间”"}, {1085, "暂时“停止服务”"}, {1105, "恢复“正常服务”"},
    };
    return buttons;
}

std::optional<AdminCommand> AdminPanelCommand(int buttonId)
{
    struct Row {
        int id;
        AdminCommand command;
    };
    // Each pair of buttons shares one code, with state 0 for the forbidding button and 1 for the
    // allowing one; the service pair (1085, 1105) is the other way round, giving state 1 to the
    // button that suspends service.
    static constexpr Row kRows[] = {
        {1088, {1, 0}}, {1110, {1, 1}}, {1086, {3, 0}}, {1108, {3, 1}}, {1094, {2, 0}}, {1114, {2, 1}},
        {1091, {4, 0}}, {1113, {4, 1}}, {1097, {5, 0}}, {1116, {5, 1}}, {1085, {6, 1}}, {1105, {6, 0}},
    };
    for (const Row& row : kRows)
        if (row.id == buttonId)
            return row.command;
    return std::nullopt;
}

std::string LowerAscii(std::string_view text)
{
    std::string lower(text);
    for (std::size_t i = 0; i < lower.size(); ++i) {
        const auto c = static_cast<unsigned char>(lower[i]);
        // A lead byte that is the last byte has no trail to skip and is handled as a single byte;
        // it is never in A–Z, so it is kept.
        if (win32::IsGbkLeadByte(c) && i + 1 < lower.size()) {
            ++i;  // the trail byte may look like a capital letter
            continue;
        }
        if (c >= 'A' && c <= 'Z')
            lower[i] = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

bool NicknameContains(std::string_view nickname, std::string_view part)
{
    // Both sides are lower-cased the same way, so "Ab" finds "aB"; the loop below then tries each
    // later start from at + 1 until one lies on a character boundary.
    const std::string name = LowerAscii(nickname);
    const std::string wanted = LowerAscii(part);
    // A match must start on a character boundary, or "ab" could match the trail byte of
    // one character and the lead byte of the next.
    for (std::size_t at = name.find(wanted); at != std::string::npos; at = name.find(wanted, at + 1))
        if (win32::GbkCutLength(name, at) == at)
            return true;
    return false;
}

std::optional<std::uint16_t> ParseRatePercent(std::string_view text)
{
    const std::string trimmed(Trim(text));
    if (trimmed.empty())
        return 0;
    char* end = nullptr;
    // strtod also takes forms such as exponents ("1e1" is 10); end must reach the end of the
    // trimmed text, so "55%" or "5 5" give none.
    const double percent = std::strtod(trimmed.c_str(), &end);
    if (end != trimmed.c_str() + trimmed.size() || !std::isfinite(percent) || percent < 0.0 || percent > 100.0)
        return std::nullopt;
    // The small nudge stops truncation from losing a hundredth to rounding: 0.29 * 100.0 comes out
    // as 28.999999999999996, which becomes 29 only with it. "55.5" gives 5550, and digits past two
    // decimals are cut, so "12.345" gives 1234.
    return static_cast<std::uint16_t>(percent * 100.0 + 1e-7);
}

std::string FormatRatePercent(std::uint16_t hundredths)
{
    char text[16];
    // Hundredths up to 65535 print as "655.35", well within the 16-byte buffer.
    std::snprintf(text, sizeof text, "%.2f", hundredths / 100.0);
    return text;
}

std::optional<std::int32_t> ParseScore(std::string_view text)
{
    const std::string_view trimmed = Trim(text);
    if (trimmed.empty())
        return 0;
    std::int32_t value = 0;
    // from_chars accepts a minus sign but not a plus sign; a value past the int32 range, such as
    // "2147483648", sets result_out_of_range and gives none.
    const auto [end, error] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), value);
    if (error != std::errc() || end != trimmed.data() + trimmed.size())
        return std::nullopt;
    return value;
}
