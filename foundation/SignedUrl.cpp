/*
 * Fills URL patterns without printf. FormatUrlPattern walks the pattern, copies plain bytes and
 * turns "%%" into "%". For every other '%' it asks ReadConversion for the conversion, Matches
 * whether the next value has that width, and AppendValue for its decimal or text form. Values are
 * taken strictly in order, one per placeholder. SignWebQuery fills a fixed pattern the same way
 * and hashes the text.
 */
#include "foundation/SignedUrl.h"

#include "foundation/StringHelpers.h"

#include <array>
#include <charconv>

namespace {

enum class Conversion { Signed32, Unsigned32, Signed64, Unsigned64, Text, Invalid };

// Reads the conversion after a '%' at `pattern[i]` (i is just past the '%'); advances i.
Conversion ReadConversion(std::string_view pattern, std::size_t& i)
{
    struct Form {
        std::string_view text;
        Conversion conversion;
    };
    // Longest forms first, so "%lld" is not read as "%l" followed by "ld".
    static constexpr std::array<Form, 11> forms{{
        {"I64d", Conversion::Signed64},
        {"I64u", Conversion::Unsigned64},
        {"lld", Conversion::Signed64},
        {"lli", Conversion::Signed64},
        {"llu", Conversion::Unsigned64},
        {"ld", Conversion::Signed32},
        {"li", Conversion::Signed32},
        {"lu", Conversion::Unsigned32},
        {"d", Conversion::Signed32},
        {"i", Conversion::Signed32},
        {"u", Conversion::Unsigned32},
    }};
    const std::string_view rest = pattern.substr(i);
    // 's' is tested apart from the table. A form such as "%5d" or "%x" matches no entry and is
    // Invalid. So is a '%' at the very end of the pattern, where rest is empty.
    if (!rest.empty() && rest[0] == 's') {
        ++i;
        return Conversion::Text;
    }
    for (const Form& form : forms) {
        if (rest.substr(0, form.text.size()) == form.text) {
            i += form.text.size();
            return form.conversion;
        }
    }
    return Conversion::Invalid;
}

// Only the width is checked. %d and %u both take an Int32 value, and %lld and %llu both take an
// Int64 value; signedness is not compared.
bool Matches(Conversion conversion, CUrlValue::Kind kind)
{
    switch (conversion) {
    case Conversion::Signed32:
    case Conversion::Unsigned32:
        return kind == CUrlValue::Kind::Int32;
    case Conversion::Signed64:
    case Conversion::Unsigned64:
        return kind == CUrlValue::Kind::Int64;
    case Conversion::Text:
        return kind == CUrlValue::Kind::Text;
    case Conversion::Invalid:
        break;
    }
    return false;
}

template <typename T>
void AppendNumber(std::string& out, T value)
{
    // 24 bytes hold the longest 64-bit decimal, which is 20 characters for the most negative
    // value, so to_chars cannot run out of room.
    char buffer[24];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    out.append(buffer, end);
}

void AppendValue(std::string& out, Conversion conversion, const CUrlValue& value)
{
    switch (conversion) {
    case Conversion::Signed32:
        // Int32 and UInt32 values are both stored as a sign-extended int32, so each cast gives
        // back the bits. For example, UInt32(4000000000) is stored as -294967296. It prints as
        // 4000000000 under %u and as -294967296 under %d.
        AppendNumber(out, static_cast<std::int32_t>(value.number));
        break;
    case Conversion::Unsigned32:
        AppendNumber(out, static_cast<std::uint32_t>(value.number));
        break;
    case Conversion::Signed64:
        AppendNumber(out, value.number);
        break;
    case Conversion::Unsigned64:
        AppendNumber(out, static_cast<std::uint64_t>(value.number));
        break;
    case Conversion::Text:
        out.append(value.text);
        break;
    case Conversion::Invalid:
        break;
    }
}

}  // namespace

bool FormatUrlPattern(std::string_view pattern, std::initializer_list<CUrlValue> values, std::size_t maxLength,
                      std::string& result)
{
    result.clear();
    std::string out;
    auto next = values.begin();
    for (std::size_t i = 0; i < pattern.size();) {
        // A zero byte ends the pattern even when the view runs on past it.
        char c = pattern[i++];
        if (c == '\0')
            break;
        if (c != '%') {
            out += c;
            continue;
        }
        if (i < pattern.size() && pattern[i] == '%') {
            out += '%';
            ++i;
            continue;
        }
        Conversion conversion = ReadConversion(pattern, i);
        if (conversion == Conversion::Invalid || next == values.end() || !Matches(conversion, next->kind))
            return false;
        AppendValue(out, conversion, *next++);
        // Checking after each value stops the walk early on a long text. The check after the loop
        // also covers literal bytes after the last placeholder.
        if (out.size() > maxLength)
            return false;
    }
    if (out.size() > maxLength)
        return false;
    // Only a complete fill replaces the result that was cleared at the start.
    result = std::move(out);
    return true;
}

std::string SignWebQuery(std::uint32_t userId, std::string_view userText, std::int32_t value, std::int64_t time)
{
    std::string signText;
    // The five values are written back to back with no separators. For example, id 7, text "ab",
    // value 3 and time 100 give "7ab3100", followed by the key.
    FormatUrlPattern("%d%s%d%lld%s",
                     {CUrlValue::UInt32(userId), CUrlValue::Text(userText), CUrlValue::Int32(value),
                      CUrlValue::Int64(time), CUrlValue::Text(kWebSignKey)},
                     255, signText);
    return Md5Text(signText);
}
