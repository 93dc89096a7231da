/*
 * Keeps the program's bindings and runs them for the engine. Bind checks a name and stores the
 * function pointer in one of three maps, one for each BindingKind, all under one mutex. Invoke
 * looks the name up, runs the function with a CJsExecState built from the page's arguments, and
 * turns the handle it returns back into a JsArgument. Inside a binding, jsArg hands out handles to
 * the current call's arguments, and jsToInt and jsToStringW resolve them with JavaScript's ToInt32
 * and ToString rules; the texts live in the state and end with the call.
 */
#include "platform/wke/Wke.h"

#include "platform/skarn/Logger.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>

namespace wke {

namespace {

// The declared argument count of a function is not kept: a page may give more or fewer
// arguments, and jsArg answers undefined past those it gave.
struct BindingTable {
    std::mutex lock;
    // Indexed by BindingKind's value (Function 0, Getter 1, Setter 2); binding a name again
    // replaces its function, and the map keeps names sorted for BoundNames.
    std::map<std::string, jsNativeFunction> kinds[3];
};

BindingTable& Table()
{
    static BindingTable table;
    return table;
}

// jsValue handles: the tag in the high word, the payload in the low word.
constexpr jsValue kTagUndefined = 0;
// An int handle carries the value's 32 bits; an argument handle carries an index into the call's
// state, so it means nothing outside that call.
constexpr jsValue kTagInt = 1;
constexpr jsValue kTagArgument = 2;

constexpr jsValue MakeValue(jsValue tag, std::uint32_t payload)
{
    // jsInt(-1) gives tag 1 over payload 0xFFFFFFFF, and PayloadOf cast back to int32 gives -1
    // again; undefined is all zero.
    return (tag << 32) | static_cast<jsValue>(payload);
}
constexpr jsValue TagOf(jsValue v) { return v >> 32; }
constexpr std::uint32_t PayloadOf(jsValue v) { return static_cast<std::uint32_t>(v & 0xFFFFFFFF); }

// The texts of one call live in a vector reserved for this many; more texts than that
// (a binding calling jsToStringW in a loop) are answered with an empty text.
constexpr std::size_t kTextsPerCall = 64;

bool IsJsSpace(char16_t c)
{
    // JavaScript's white space and line terminators, as StringToNumber trims them.
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r' || c == 0xA0 ||
           c == 0xFEFF || c == 0x2028 || c == 0x2029 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x202F || c == 0x205F || c == 0x3000;
}

bool IsDigitIn(char c, int base)
{
    // The comparison with base refuses '8' in base 8 and '2' in base 2; letters count only in base
    // 16, in either case.
    if (c >= '0' && c <= '9')
        return c - '0' < base;
    if (base == 16)
        return (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    return false;
}

// JavaScript's StringToNumber for the forms pages use: blanks around, decimal with sign,
// fraction and exponent, 0x/0o/0b integers, Infinity. Anything else is NaN.
double TextToNumber(std::u16string_view text)
{
    while (!text.empty() && IsJsSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsJsSpace(text.back()))
        text.remove_suffix(1);
    // An empty or all-blank text is 0, as in JavaScript.
    if (text.empty())
        return 0;
    std::string ascii;
    for (char16_t c : text) {
        // A non-ASCII character cannot be part of a number, so the whole text is NaN.
        if (c > 0x7F)
            return NAN;
        ascii += static_cast<char>(c);
    }
    if (ascii.size() > 2 && ascii[0] == '0') {
        int base = 0;
        // Or'ing 0x20 lowercases the letter, so "0X1F" reads as 31; "0x" alone is too short, falls
        // through to the decimal path and ends NaN.
        char marker = static_cast<char>(ascii[1] | 0x20);
        base = marker == 'x' ? 16 : marker == 'o' ? 8 : marker == 'b' ? 2 : 0;
        if (base != 0) {
            double value = 0;
            for (std::size_t i = 2; i < ascii.size(); ++i) {
                if (!IsDigitIn(ascii[i], base))
                    return NAN;
                char c = ascii[i];
                int digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
                // Accumulated in a double, so very long values round rather than wrap.
                value = value * base + digit;
            }
            return value;
        }
    }
    std::size_t i = 0;
    bool negative = false;
    // A sign is taken only on the decimal form: "-0x10" comes here and ends NaN at the 'x'.
    if (ascii[i] == '+' || ascii[i] == '-')
        negative = ascii[i++] == '-';
    // Only the exact word after an optional sign: "-Infinity" gives minus infinity, while "inf"
    // gives NaN.
    if (ascii.compare(i, std::string::npos, "Infinity") == 0)
        return negative ? -INFINITY : INFINITY;
    std::size_t digits = 0;
    std::size_t start = i;
    while (i < ascii.size() && IsDigitIn(ascii[i], 10))
        ++i, ++digits;
    if (i < ascii.size() && ascii[i] == '.') {
        ++i;
        while (i < ascii.size() && IsDigitIn(ascii[i], 10))
            ++i, ++digits;
    }
    // A digit is needed on either side of the point: "5." and ".5" are read, "." is NaN.
    if (digits == 0)
        return NAN;
    if (i < ascii.size() && (ascii[i] == 'e' || ascii[i] == 'E')) {
        ++i;
        if (i < ascii.size() && (ascii[i] == '+' || ascii[i] == '-'))
            ++i;
        std::size_t expDigits = 0;
        while (i < ascii.size() && IsDigitIn(ascii[i], 10))
            ++i, ++expDigits;
        // An exponent without digits makes the whole text NaN: "1e" and "1e+" both do.
        if (expDigits == 0)
            return NAN;
    }
    if (i != ascii.size())
        return NAN;
    // The text is fully checked by now, so strtod reads all of it from after the sign: "-1.5e3"
    // gives 1500, which is negated to -1500.
    double value = std::strtod(ascii.c_str() + start, nullptr);
    return negative ? -value : value;
}

std::u16string Widen(std::string_view ascii)
{
    return std::u16string(ascii.begin(), ascii.end());
}

std::u16string NumberToText(double d)
{
    if (std::isnan(d))
        return u"NaN";
    if (std::isinf(d))
        return d > 0 ? u"Infinity" : u"-Infinity";
    if (d == 0)
        return u"0";
    char buffer[64];
    const double magnitude = std::fabs(d);
    std::to_chars_result r;
    // Plain notation from 1e-6 up to below 1e21, an exponent outside; with no precision given,
    // to_chars writes the shortest digits that read back the same, so 0.1 gives "0.1".
    if (magnitude >= 1e-6 && magnitude < 1e21)
        r = std::to_chars(buffer, buffer + sizeof buffer, d, std::chars_format::fixed);
    else
        r = std::to_chars(buffer, buffer + sizeof buffer, d, std::chars_format::scientific);
    std::string text(buffer, r.ptr);
    // "1e-07" -> "1e-7", as JavaScript writes exponents.
    if (auto e = text.find('e'); e != std::string::npos) {
        // digits starts after the exponent's sign; leading zeros are removed while at least one
        // digit remains.
        std::size_t digits = e + 2;
        while (digits + 1 < text.size() && text[digits] == '0')
            text.erase(digits, 1);
    }
    return Widen(text);
}

void LogRefused(const char* what, const char* name)
{
    Skarn::Logger::Instance().LogFormat("web view: %s \"%s\" refused", what, name ? name : "(null)");
}

void Bind(BindingKind kind, const char* name, jsNativeFunction fn, const char* what)
{
    // A null name or function, or a name that cannot be a global name on a page, is logged and not
    // bound.
    if (!name || !fn || !IsScriptName(name)) {
        LogRefused(what, name);
        return;
    }
    BindingTable& table = Table();
    std::lock_guard guard(table.lock);
    table.kinds[static_cast<int>(kind)][name] = fn;
}

}  // namespace

CJsExecState::CJsExecState(std::vector<JsArgument> arguments) : m_arguments(std::move(arguments))
{
    // Reserved once so KeepText never reallocates, and the pointers it hands out stay valid until
    // the state is destroyed.
    m_texts.reserve(kTextsPerCall);
}

const JsArgument* CJsExecState::Argument(int index) const
{
    if (index < 0 || index >= ArgumentCount())
        return nullptr;
    return &m_arguments[static_cast<std::size_t>(index)];
}

const char16_t* CJsExecState::KeepText(std::u16string text)
{
    // The 65th text and later get a static empty text, because growing the vector would move the
    // texts already handed out.
    if (m_texts.size() == m_texts.capacity())
        return u"";
    m_texts.push_back(std::move(text));
    return m_texts.back().c_str();
}

std::int32_t ToInt32(const JsArgument& value)
{
    double d = 0;
    switch (value.kind) {
    case JsArgument::Kind::Undefined:
    case JsArgument::Kind::Null:
        return 0;
    case JsArgument::Kind::Boolean:
    case JsArgument::Kind::Number:
        d = value.number;
        break;
    case JsArgument::Kind::String:
        d = TextToNumber(value.text);
        break;
    }
    // NaN and the infinities give 0, as in JavaScript; so does a text that is not a number.
    if (!std::isfinite(d))
        return 0;
    // Truncated, brought into [0, 2^32), then read as signed: 3e9 stays 3000000000 and becomes
    // -1294967296; -1 becomes 4294967295 and so -1 again.
    double m = std::fmod(std::trunc(d), 4294967296.0);
    if (m < 0)
        m += 4294967296.0;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(m));
}

std::u16string ToText(const JsArgument& value)
{
    switch (value.kind) {
    case JsArgument::Kind::Undefined:
    case JsArgument::Kind::Null:
        return {};
    case JsArgument::Kind::Boolean:
        // A Boolean keeps 0 or 1 in number.
        return value.number != 0 ? u"true" : u"false";
    case JsArgument::Kind::Number:
        return NumberToText(value.number);
    case JsArgument::Kind::String:
        return value.text;
    }
    return {};
}

std::vector<std::string> BoundNames(BindingKind kind)
{
    BindingTable& table = Table();
    std::lock_guard guard(table.lock);
    std::vector<std::string> names;
    for (const auto& entry : table.kinds[static_cast<int>(kind)])
        names.push_back(entry.first);
    return names;
}

bool IsScriptName(std::string_view name)
{
    // ASCII only: a name with any other character is refused, even one that JavaScript allows.
    if (name.empty() || name.size() > 64 || (name[0] >= '0' && name[0] <= '9'))
        return false;
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
        if (!ok)
            return false;
    }
    return true;
}

bool Invoke(BindingKind kind, const std::string& name, std::vector<JsArgument> arguments, JsArgument* result)
{
    // The function pointer is copied out and the lock released before the call, so a binding may
    // itself bind, list or clear bindings without locking the mutex twice.
    jsNativeFunction fn = nullptr;
    {
        BindingTable& table = Table();
        std::lock_guard guard(table.lock);
        auto& map = table.kinds[static_cast<int>(kind)];
        auto it = map.find(name);
        if (it == map.end())
            return false;
        fn = it->second;
    }
    CJsExecState state(std::move(arguments));
    jsValue value = jsUndefined();
    try {
        // A function that throws leaves value undefined.
        value = fn(&state);
    } catch (const std::exception& e) {
        Skarn::Logger::Instance().LogFormat("web view: \"%s\" failed: %s", name.c_str(), e.what());
    } catch (...) {
        Skarn::Logger::Instance().LogFormat("web view: \"%s\" failed", name.c_str());
    }
    // An argument handle is resolved while the state still holds the arguments; an index out of
    // range, or any other tag, gives undefined.
    if (result) {
        if (TagOf(value) == kTagInt)
            *result = JsArgument::Number(static_cast<std::int32_t>(PayloadOf(value)));
        else if (TagOf(value) == kTagArgument && state.Argument(static_cast<int>(PayloadOf(value))))
            *result = *state.Argument(static_cast<int>(PayloadOf(value)));
        else
            *result = JsArgument::Undefined();
    }
    return true;
}

void ClearBindings()
{
    BindingTable& table = Table();
    std::lock_guard guard(table.lock);
    for (auto& map : table.kinds)
        map.clear();
}

}  // namespace wke

using wke::BindingKind;
using wke::JsArgument;

void jsBindFunction(const char* name, jsNativeFunction fn, unsigned int /*argCount*/)
{
    wke::Bind(BindingKind::Function, name, fn, "function");
}

void jsBindGetter(const char* name, jsNativeFunction fn)
{
    wke::Bind(BindingKind::Getter, name, fn, "getter");
}

void jsBindSetter(const char* name, jsNativeFunction fn)
{
    wke::Bind(BindingKind::Setter, name, fn, "setter");
}

int jsArgCount(jsExecState es)
{
    return es ? es->ArgumentCount() : 0;
}

jsValue jsArg(jsExecState es, int argIdx)
{
    // A handle is made only for an argument the call has; past the end the answer is undefined.
    if (!es || !es->Argument(argIdx))
        return jsUndefined();
    return wke::MakeValue(wke::kTagArgument, static_cast<std::uint32_t>(argIdx));
}

namespace {

JsArgument Resolve(jsExecState es, jsValue v)
{
    switch (wke::TagOf(v)) {
    case wke::kTagInt:
        return JsArgument::Number(static_cast<std::int32_t>(wke::PayloadOf(v)));
    case wke::kTagArgument:
        // Checked again, because the handle may come from another call or be any integer the
        // binding built.
        if (const JsArgument* argument = es ? es->Argument(static_cast<int>(wke::PayloadOf(v))) : nullptr)
            return *argument;
        return JsArgument::Undefined();
    default:
        return JsArgument::Undefined();
    }
}

}  // namespace

std::int32_t jsToInt(jsExecState es, jsValue v)
{
    return wke::ToInt32(Resolve(es, v));
}

const char16_t* jsToStringW(jsExecState es, jsValue v)
{
    // Without a state there is nowhere to keep a text, so the static empty literal is returned.
    if (!es)
        return u"";
    return es->KeepText(wke::ToText(Resolve(es, v)));
}

jsValue jsInt(int n)
{
    // The int's bits are kept as they are, negative values included.
    return wke::MakeValue(wke::kTagInt, static_cast<std::uint32_t>(n));
}

jsValue jsUndefined()
{
    return wke::MakeValue(wke::kTagUndefined, 0);
}
