// The web view's script bindings: the calls by which the program gives the pages of its
// embedded browser global JavaScript functions, a getter and a setter.
//
// A function bound here is a global function of that name on every page that a web view
// loads (the views are made by platform/wke/engine). When a page calls it, the program's
// function runs on the GUI thread with the page's arguments, read through jsArg and
// converted with jsToInt and jsToStringW. What the function returns does not reach the
// page: calls travel to the program asynchronously, and the page's call has already
// returned undefined. A getter and a setter bind a global property: the page reads the
// value the program's getter gave last (asked again after every call from a page), and a
// write reaches the program's setter with the value as argument 0.
//
// Bind at start-up, before the first view is made; a later binding reaches the pages
// loaded after it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace wke {

// One value as the page gave it. Objects and functions arrive as their text (String(v)),
// numbers that are not finite as "NaN", "Infinity" or "-Infinity".
struct JsArgument {
    enum class Kind { Undefined, Null, Boolean, Number, String };
    Kind kind = Kind::Undefined;
    double number = 0;     // Boolean: 0 or 1; Number: the value
    std::u16string text;   // String

    static JsArgument Undefined() { return {}; }
    static JsArgument Null() { return {Kind::Null, 0, {}}; }
    static JsArgument Boolean(bool b) { return {Kind::Boolean, b ? 1.0 : 0.0, {}}; }
    static JsArgument Number(double d) { return {Kind::Number, d, {}}; }
    static JsArgument String(std::u16string s) { return {Kind::String, 0, std::move(s)}; }
};

// The state of one call from a page: its arguments, and the texts handed out by
// jsToStringW, which stay valid until the call returns.
class CJsExecState {
public:
    explicit CJsExecState(std::vector<JsArgument> arguments);
    CJsExecState(const CJsExecState&) = delete;
    CJsExecState& operator=(const CJsExecState&) = delete;

    int ArgumentCount() const { return static_cast<int>(m_arguments.size()); }
    const JsArgument* Argument(int index) const;
    const char16_t* KeepText(std::u16string text);

private:
    std::vector<JsArgument> m_arguments;
    std::vector<std::u16string> m_texts;  // reserved up front: pointers into it stay valid
};

// JavaScript's conversions: ToInt32 (a text is read as a JavaScript number; what is not a
// number gives 0) and ToString (a whole number without a fraction; undefined and null give
// an empty text, as an argument the page did not give).
std::int32_t ToInt32(const JsArgument& value);
std::u16string ToText(const JsArgument& value);

enum class BindingKind { Function, Getter, Setter };

// The names bound so far, for the views' page script.
std::vector<std::string> BoundNames(BindingKind kind);
// True when the name can be a global name on a page (letters, digits, '_' and '$', not
// starting with a digit, at most 64 characters).
bool IsScriptName(std::string_view name);

// Runs the bound function, getter or setter `name` with the arguments. False when nothing
// of that kind is bound under the name. Exceptions of the program's function are caught
// and logged. `result` (may be null) takes what the function returned.
bool Invoke(BindingKind kind, const std::string& name, std::vector<JsArgument> arguments,
            JsArgument* result = nullptr);

// Removes every binding (tests).
void ClearBindings();

}  // namespace wke

// The calls the bindings are written with. A jsValue is a handle: an argument of the call
// in progress, a whole number, or undefined.
using jsExecState = wke::CJsExecState*;
using jsValue = std::int64_t;
using jsNativeFunction = jsValue (*)(jsExecState es);

// Binds `fn` as the global function `name` (`argCount`, the arguments the function
// reads, is for the reader: a page may give more or fewer). A name that cannot be a script
// name, or a null function, is refused (logged).
void jsBindFunction(const char* name, jsNativeFunction fn, unsigned int argCount);
void jsBindGetter(const char* name, jsNativeFunction fn);
void jsBindSetter(const char* name, jsNativeFunction fn);

int jsArgCount(jsExecState es);
// Argument `argIdx` of the call; undefined past the arguments the page gave.
jsValue jsArg(jsExecState es, int argIdx);
std::int32_t jsToInt(jsExecState es, jsValue v);
// The value as UTF-16 text, valid until the call returns; never null.
const char16_t* jsToStringW(jsExecState es, jsValue v);
jsValue jsInt(int n);
jsValue jsUndefined();
