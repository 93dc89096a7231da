// The binding calls over a fake argument source: JavaScript's conversions of a page's
// values, the handles of jsArg, and the names a binding may have.
#include "platform/wke/Wke.h"
#include "platform/wke/WebBrowser.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using wke::JsArgument;

TEST(WkeConversions, NumbersAsJavaScriptReadsThem)
{
    struct Case {
        JsArgument value;
        std::int32_t integer;
        std::u16string text;
    };
    // ToInt32 truncates toward zero and wraps modulo 2^32: 4294967297 is 2^32 + 1 and gives 1,
    // 2147483648 is 2^31 and wraps to -2147483648, -42.9 gives -42. Strings are read as numbers
    // first: surrounding spaces are dropped, "0x1F" reads hex as 31, "-8.5e1" is -85, and text
    // that does not read as a whole finite number, such as "12abc", "1e" or "0x", gives 0. ToText
    // keeps strings exactly and prints numbers as a page would.
    const Case cases[] = {
        {JsArgument::Undefined(), 0, u""},  // an argument the page did not give
        {JsArgument::Null(), 0, u""},
        {JsArgument::Boolean(true), 1, u"true"},
        {JsArgument::Boolean(false), 0, u"false"},
        {JsArgument::Number(42), 42, u"42"},
        {JsArgument::Number(-42.9), -42, u"-42.9"},
        {JsArgument::Number(0.5), 0, u"0.5"},
        {JsArgument::Number(-0.0), 0, u"0"},
        {JsArgument::Number(4294967297.0), 1, u"4294967297"},   // wraps as ToInt32
        {JsArgument::Number(2147483648.0), -2147483648, u"2147483648"},
        {JsArgument::Number(1e21), -559939584, u"1e+21"},  // (1e21) | 0 in a page
        {JsArgument::Number(1e-7), 0, u"1e-7"},
        {JsArgument::Number(NAN), 0, u"NaN"},
        {JsArgument::Number(INFINITY), 0, u"Infinity"},
        {JsArgument::String(u"  17 "), 17, u"  17 "},
        {JsArgument::String(u"0x1F"), 31, u"0x1F"},
        {JsArgument::String(u"-8.5e1"), -85, u"-8.5e1"},
        {JsArgument::String(u""), 0, u""},
        {JsArgument::String(u"12abc"), 0, u"12abc"},          // not a number
        {JsArgument::String(u"Infinity"), 0, u"Infinity"},
        {JsArgument::String(u"\u4e2d\u6587"), 0, u"\u4e2d\u6587"},
        {JsArgument::String(u"1e"), 0, u"1e"},
        {JsArgument::String(u"+.5"), 0, u"+.5"},
        {JsArgument::String(u"0x"), 0, u"0x"},
    };
    for (const Case& c : cases) {
        // Each UTF-16 unit is narrowed to a char for the failure message, so only the ASCII cases
        // print readably.
        EXPECT_EQ(wke::ToInt32(c.value), c.integer) << std::string(c.text.begin(), c.text.end());
        EXPECT_EQ(wke::ToText(c.value), c.text);
    }
}

// Recorder stores what it saw here so the test can check it after Invoke returns; g_seenCount
// starts at -1 so a Recorder that never ran differs from a call with no arguments.
jsValue g_seen[4];
int g_seenCount = -1;
std::u16string g_texts[2];

jsValue Recorder(jsExecState es)
{
    // Reads four argument slots whatever the call gave; slots past the given count must come back
    // as undefined.
    g_seenCount = jsArgCount(es);
    for (int i = 0; i < 4; ++i)
        g_seen[i] = jsArg(es, i);
    // Texts stay valid until the call returns, however many are asked for.
    const char16_t* first = jsToStringW(es, jsArg(es, 0));
    // The second text is taken before the first is copied, so the first pointer must still be
    // valid when it is read.
    const char16_t* second = jsToStringW(es, jsArg(es, 1));
    g_texts[0] = first;
    g_texts[1] = second;
    // Returns twice the second argument, so 21 comes back as the 42 checked in result.number.
    return jsInt(jsToInt(es, jsArg(es, 1)) * 2);
}

TEST(WkeBindings, ArgumentsPastThoseGivenAreUndefined)
{
    wke::ClearBindings();
    // Bound with arity 2; the call below gives two arguments, and slots 2 and 3 are then read as
    // undefined.
    jsBindFunction("js_Record", Recorder, 2);
    JsArgument result;
    ASSERT_TRUE(wke::Invoke(wke::BindingKind::Function, "js_Record",
                            {JsArgument::String(u"\u73a9\u5bb6"), JsArgument::Number(21)}, &result));
    EXPECT_EQ(g_seenCount, 2);
    EXPECT_EQ(g_seen[2], jsUndefined());
    EXPECT_EQ(g_seen[3], jsUndefined());
    EXPECT_EQ(g_texts[0], u"\u73a9\u5bb6");
    EXPECT_EQ(g_texts[1], u"21");
    EXPECT_EQ(result.number, 42);
    // With a null exec state, jsToInt still reads the integer, while jsToStringW gives an empty
    // text.
    EXPECT_EQ(jsToInt(nullptr, jsInt(-5)), -5);
    EXPECT_EQ(jsToStringW(nullptr, jsInt(5)), std::u16string(u""));

    // Bindings are looked up by kind as well as name, so the function is not found as a getter,
    // and an unbound name fails too.
    EXPECT_FALSE(wke::Invoke(wke::BindingKind::Getter, "js_Record", {}));  // bound as a function only
    EXPECT_FALSE(wke::Invoke(wke::BindingKind::Function, "js_Missing", {}));
}

jsValue Throws(jsExecState)
{
    // The exception leaves the binding; Invoke is expected to catch it.
    throw std::runtime_error("bad");
}

TEST(WkeBindings, NamesThatCannotBeScriptNamesAreRefused)
{
    wke::ClearBindings();
    // Each of these names is refused: empty, starting with a digit, or holding a hyphen, space,
    // dot or quote. Together with the null callback below, none is recorded.
    for (const char* name : {"", "1abc", "a-b", "a b", "window.x", "a\"b", "x');alert(1);('"})
        jsBindFunction(name, Recorder, 0);
    jsBindFunction("js_Null", nullptr, 0);
    EXPECT_TRUE(wke::BoundNames(wke::BindingKind::Function).empty());

    jsBindFunction("$ok_Name9", Recorder, 0);
    jsBindGetter("testCount", Recorder);
    jsBindFunction("js_Throws", Throws, 0);
    // A leading "$" and digits after the first character are accepted; names are listed in the
    // order shown.
    EXPECT_EQ(wke::BoundNames(wke::BindingKind::Function), (std::vector<std::string>{"$ok_Name9", "js_Throws"}));
    EXPECT_EQ(wke::BoundNames(wke::BindingKind::Getter), std::vector<std::string>{"testCount"});
    // A binding that throws is caught at the page's door.
    JsArgument result = JsArgument::Number(1);
    // Invoke reports success even though the binding threw, and the result, which held a Number,
    // is reset to undefined.
    EXPECT_TRUE(wke::Invoke(wke::BindingKind::Function, "js_Throws", {}, &result));
    EXPECT_EQ(result.kind, JsArgument::Kind::Undefined);
}

TEST(WkeOrigins, AnAddressesOriginHasItsSchemeHostAndPort)
{
    const std::pair<const char*, const char*> cases[] = {
        {"https://Pay.Example.COM/a?b=1#c", "https://pay.example.com:443"},
        {"http://pay.example.com/", "http://pay.example.com:80"},
        {"http://pay.example.com:80/x", "http://pay.example.com:80"},
        {"HTTPS://pay.example.com:8443", "https://pay.example.com:8443"},
        {"http://user:pw@127.0.0.1:8080/p", "http://127.0.0.1:8080"},
        {"http://[::1]:81/", "http://[::1]:81"},
        {"https://b\xC3\xBC" "cher.example/", "https://xn--bcher-kva.example:443"},  // as the address bar has it
        {"ftp://pay.example.com/", ""},
        {"file:///etc/passwd", ""},
        {"about:blank", ""},
        {"javascript:alert(1)", ""},
        {"data:text/html,x", ""},
        {"https://", ""},
        {"not an address", ""},
        {"", ""},
    };
    for (const auto& [url, origin] : cases)
        EXPECT_EQ(wke::OriginOf(url), origin) << url;
}

TEST(WkeOrigins, OnlyThePlatformsOwnOriginsAreAnswered)
{
    // None at start: no page is answered.
    EXPECT_FALSE(wke::IsBindingOrigin("https://pay.example.com/"));

    // Only bare http or https origins are kept, with or without a trailing slash; entries with a
    // path, query, user info, fragment, another scheme or no scheme are dropped, so 3 of the 11
    // count.
    EXPECT_EQ(wke::SetBindingOrigins({"https://pay.example.com", "http://127.0.0.1:8080/", "https://b.example:8443",
                                      // left out: not a bare origin, or not the web
                                      "https://pay.example.com/path", "https://x.example/?q", "https://u:p@y.example",
                                      "https://z.example/#f", "file:///etc", "about:blank", "pay.example.com", ""}),
              3u);
    const std::pair<const char*, bool> cases[] = {
        {"https://pay.example.com/logon?t=1", true},
        {"https://PAY.example.com:443/", true},
        {"http://pay.example.com/logon", false},        // the same host without https
        {"https://pay.example.com:444/", false},        // another port
        {"https://evil.pay.example.com/", false},       // another host below it
        {"https://pay.example.com.evil.example/", false},
        {"http://127.0.0.1:8080/page.html", true},
        {"http://127.0.0.1:8081/page.html", false},
        {"http://127.0.0.1/page.html", false},
        {"https://b.example:8443/", true},
        {"https://b.example/", false},
        {"about:blank", false},
        {"file:///etc/passwd", false},
        {"", false},
    };
    for (const auto& [url, answered] : cases)
        EXPECT_EQ(wke::IsBindingOrigin(url), answered) << url;

    // A new list replaces the old one; an empty one answers nobody.
    EXPECT_EQ(wke::SetBindingOrigins({"https://b.example:8443"}), 1u);
    // Replacement drops the earlier list entirely, so the first origin is no longer answered.
    EXPECT_FALSE(wke::IsBindingOrigin("https://pay.example.com/"));
    EXPECT_EQ(wke::SetBindingOrigins({}), 0u);
    EXPECT_FALSE(wke::IsBindingOrigin("https://b.example:8443/"));
}

}  // namespace
