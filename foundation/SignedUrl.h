// Web addresses built from patterns that come from outside (a page, the configuration),
// and the platform's signature of a page's query.
//
// A pattern is never handed to printf: FormatUrlPattern knows the placeholders %d, %i,
// %u, %ld, %li, %lu (32-bit numbers), %lld, %lli, %llu, %I64d, %I64u (64-bit numbers), %s
// (a text) and %%, fills them in order from the values given, and refuses a pattern with
// any other conversion (flags, widths, %n, %p, ...), a placeholder whose kind does not
// match its value, more placeholders than values, or a result longer than allowed. A
// pattern with fewer placeholders than values leaves the rest unused.
//
// The signature is the MD5 of the values and a key that every client carries: the pages'
// servers check it to see that an address came from the lobby, but anyone holding the
// program can make one. It is not a security boundary, and a signed address (which
// carries the user's token) is never written to a log.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

// One value for a pattern: a 32-bit or 64-bit number, or a text (GBK).
struct CUrlValue {
    enum class Kind { Int32, Int64, Text };
    Kind kind;
    std::int64_t number = 0;
    std::string_view text;

    static CUrlValue Int32(std::int32_t n) { return {Kind::Int32, n, {}}; }
    static CUrlValue UInt32(std::uint32_t n) { return {Kind::Int32, static_cast<std::int32_t>(n), {}}; }
    static CUrlValue Int64(std::int64_t n) { return {Kind::Int64, n, {}}; }
    static CUrlValue Text(std::string_view s) { return {Kind::Text, 0, s}; }
};

// Fills `pattern` with `values` (see above) into `result`, at most `maxLength` bytes.
// False, with `result` empty, when the pattern is refused or the result is longer.
bool FormatUrlPattern(std::string_view pattern, std::initializer_list<CUrlValue> values, std::size_t maxLength,
                      std::string& result);

// The key the platform's pages check signatures with.
inline constexpr char kWebSignKey[] = "4rQNbpeK";

// The signature of a page's query: the 32 lowercase hexadecimal digits of the MD5 of
// "%d%s%d%lld%s" filled with the user id, the user's text, the page's value, the time
// (seconds since 1970) and the key.
std::string SignWebQuery(std::uint32_t userId, std::string_view userText, std::int32_t value, std::int64_t time);
