/*
 * Tests a Lua binding layer by running script snippets in a fresh state and checking what C++
 * callbacks saw or returned. Each test gets the state from the fixture, registers free functions,
 * direct-dispatch functions or member functions on a table, and then asserts through `Holds`.
 * `Holds` reads a global that the script itself computes. Other tests cover pointer boxing and
 * unboxing, `DoString` error reporting, `LuaObject` table access and mapping a raw `lua_State`
 * back to its owner. Every test must leave the Lua stack empty, because teardown checks it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "platform/luaplus/LuaPlus.h"

using LuaPlus::LuaObject;
using LuaPlus::LuaStack;
using LuaPlus::LuaState;

namespace {

class LuaPlusTest : public ::testing::Test {
protected:
    // The `ASSERT` in `SetUp` stops the test before its body runs when no state could be made, so
    // the body never sees a null `state`.
    void SetUp() override { state = LuaState::Create(true); ASSERT_NE(state, nullptr); }
    void TearDown() override
    {
        // A test that pushes values, directly or through `UnBoxPointer` checks, must pop them all
        // again, or this check fails after the test body.
        EXPECT_EQ(state->GetTop(), 0) << "stack not balanced";
        LuaState::Destroy(state);
    }

    void Run(const std::string& script)
    {
        // This fatal assertion only leaves `Run` itself, so a test body keeps going after a failed
        // script; its later checks then see stale globals.
        ASSERT_EQ(state->DoString(script.c_str()), 0) << state->GetLastError();
    }
    // Evaluates a script expression that must be true.
    bool Holds(const std::string& expression)
    {
        // Comparing with `== true` makes only a real boolean true pass, so a truthy value such as
        // 1 yields false; for example `"1 + 1 == 2"` becomes `__holds = (1 + 1 == 2) == true`.
        const std::string script = "__holds = (" + expression + ") == true";
        if (state->DoString(script.c_str()) != 0) {
            ADD_FAILURE() << state->GetLastError();
            return false;
        }
        // The result is left in the global `__holds`, and each later call overwrites it.
        return state->GetGlobal("__holds").GetBoolean();
    }

    LuaState* state = nullptr;
};

// What a registered function saw of its first argument.
struct ArgumentView {
    bool isInteger, isString, isBoolean, isNil;
    int integer;
    std::string text;
    bool boolean;
};
// Written by `Probe` on every call and read by the test right after the matching `Run`, so each
// case sees only its own call.
ArgumentView g_seen;

int Probe(LuaState* s)
{
    LuaStack args(s);
    // Every accessor is called whatever the argument's type, so the table below records what each
    // one yields for mismatched types too.
    g_seen = {args[1].IsInteger(), args[1].IsString(), args[1].IsBoolean(), args[1].IsNil(),
              args[1].GetInteger(), args[1].GetString(), args[1].GetBoolean()};
    // Returning 0 means the script call gives back no values.
    return 0;
}

struct ConversionCase {
    const char* argument;  // script text of argument 1, "" for none
    bool isInteger, isString, isBoolean, isNil;
    int integer;
    const char* text;
    bool boolean;
};

TEST_F(LuaPlusTest, ArgumentsFollowLuaCoercions)
{
    // Worked rows: `'0x10'` reads as integer 16, `4294967295` becomes -1 in an `int`, and `3.9`
    // truncates to 3. An empty argument means `Probe()`, where `IsNil` is false, unlike an
    // explicit `nil`.
    const ConversionCase cases[] = {
        {"42", true, true, false, false, 42, "42", true},
        {"'100'", true, true, false, false, 100, "100", true},
        {"' 7 '", true, true, false, false, 7, " 7 ", true},
        {"'0x10'", true, true, false, false, 16, "0x10", true},
        {"'abc'", false, true, false, false, 0, "abc", true},
        {"''", false, true, false, false, 0, "", true},
        {"true", false, false, true, false, 0, "", true},
        {"false", false, false, true, false, 0, "", false},
        {"nil", false, false, false, true, 0, "", false},
        {"", false, false, false, false, 0, "", false},  // none, not nil
        {"3.9", true, true, false, false, 3, "3.9", true},
        {"-3.9", true, true, false, false, -3, "-3.9", true},
        {"4294967295", true, true, false, false, -1, "4294967295", true},
        {"65535", true, true, false, false, 65535, "65535", true},
        {"1e300", true, true, false, false, 0, "1e+300", true},
        {"0/0", true, true, false, false, 0, nullptr, true},
        {"{}", false, false, false, false, 0, "", true},
    };
    // `Register` stores `Probe` as a global, so the scripts below can call it by name.
    state->GetGlobals().Register("Probe", &Probe);
    for (const ConversionCase& c : cases) {
        SCOPED_TRACE(c.argument);
        Run(std::string("Probe(") + c.argument + ")");
        EXPECT_EQ(g_seen.isInteger, c.isInteger);
        EXPECT_EQ(g_seen.isString, c.isString);
        EXPECT_EQ(g_seen.isBoolean, c.isBoolean);
        EXPECT_EQ(g_seen.isNil, c.isNil);
        EXPECT_EQ(g_seen.integer, c.integer);
        // A null `text`, used only for `0/0`, skips the text check for that case.
        if (c.text != nullptr) {
            EXPECT_EQ(g_seen.text, c.text);
        }
        EXPECT_EQ(g_seen.boolean, c.boolean);
    }
}

int PushResults(LuaState* s)
{
    s->PushInteger(7);
    s->PushString("seven");
    s->PushBoolean(true);
    s->PushNil();
    // The return count tells Lua how many pushed values are results; the trailing nil still
    // counts, so `select('#', ...)` sees 4.
    return 4;
}

TEST_F(LuaPlusTest, StateFunctionResultsReachTheScriptInOrder)
{
    state->GetGlobals().Register("Results", &PushResults);
    EXPECT_TRUE(Holds("select('#', Results()) == 4"));
    EXPECT_TRUE(Holds("(function() local a, b, c, d = Results(); return a == 7 and b == 'seven' and c == true and d == nil end)()"));
}

int ThrowStd(LuaState*) { throw std::runtime_error("boom"); }
int ThrowOther(LuaState*) { throw 42; }

TEST_F(LuaPlusTest, ExceptionInRegisteredFunctionBecomesLuaError)
{
    // `Register` returns the table object, so calls chain on the same globals.
    state->GetGlobals().Register("ThrowStd", &ThrowStd).Register("ThrowOther", &ThrowOther);
    Run("ok1, err1 = pcall(ThrowStd); ok2, err2 = pcall(ThrowOther)");
    // The fourth `string.find` argument `true` turns off pattern matching, so the message is
    // matched as plain text.
    EXPECT_TRUE(Holds("ok1 == false and string.find(err1, 'C++ exception: boom', 1, true) ~= nil"));
    EXPECT_TRUE(Holds("ok2 == false and string.find(err2, 'unknown C++ exception', 1, true) ~= nil"));
    // An unprotected call fails the chunk, and the state stays usable.
    EXPECT_EQ(state->DoString("ThrowStd()"), LUA_ERRRUN);
    // `GetLastError` keeps the text of the failed chunk until the next `DoString`.
    EXPECT_NE(std::string(state->GetLastError()).find("boom"), std::string::npos);
    EXPECT_TRUE(Holds("1 + 1 == 2"));
}

int Twice(LuaState* s)
{
    LuaStack args(s);
    // `args` is built from the state passed to the callback, which here is the coroutine's, so
    // argument 1 is the value passed inside it.
    s->PushInteger(args[1].GetInteger() * 2);
    return 1;
}

TEST_F(LuaPlusTest, RegisteredFunctionReadsTheStackOfTheCallingCoroutine)
{
    state->GetGlobals().Register("Twice", &Twice);
    // Trace: the wrapped function gets x = 21, `Twice` pushes 42, and the yield hands 42 back as
    // the result of the wrap call.
    EXPECT_TRUE(Holds("coroutine.wrap(function(x) local y = Twice(x); coroutine.yield(y) end)(21) == 42"));
}

int Sum(int a, int b) { return a + b; }
std::string Join(const char* a, bool flag) { return std::string(a) + (flag ? "+" : "-"); }
double Half(double v) { return v / 2; }
std::uint32_t Same32(std::uint32_t v) { return v; }
std::uint16_t Same16(std::uint16_t v) { return v; }
void Fails(int) { throw std::logic_error("direct failure"); }
const char* NullText() { return nullptr; }

TEST_F(LuaPlusTest, DirectDispatchConvertsArgumentsAndResult)
{
    state->GetGlobals()
        .RegisterDirect("Sum", &Sum)
        .RegisterDirect("Join", &Join)
        .RegisterDirect("Half", &Half)
        .RegisterDirect("Same32", &Same32)
        .RegisterDirect("Same16", &Same16)
        .RegisterDirect("Fails", &Fails)
        .RegisterDirect("NullText", &NullText);
    // Traces: `Sum('x', nil)` reads both unconvertible arguments as 0, `Same32(-1)` comes back as
    // 4294967295, and `Same16(65536)` wraps to 0. `NullText` yields exactly one nil value.
    const char* checks[] = {
        "Sum(2, 3) == 5",
        "Sum('100', 5) == 105",
        "Sum('x', nil) == 0",
        "Sum() == 0",
        "Join('a', true) == 'a+'",
        "Join(12, false) == '12-'",
        "Join(nil, nil) == '-'",
        "Half(3) == 1.5",
        "Same32(4294967295) == 4294967295",
        "Same32(-1) == 4294967295",
        "Same16(65535) == 65535",
        "Same16(65536) == 0",
        "NullText() == nil",
        "select('#', NullText()) == 1",
        "(function() local ok, e = pcall(Fails, 1); return not ok and e:find('direct failure', 1, true) ~= nil end)()",
    };
    for (const char* check : checks) {
        EXPECT_TRUE(Holds(check)) << check;
    }
}

class Counter {
public:
    // `Add` returns the running total, so the checks below depend on their order: 5, then 7, then
    // 8.
    int Add(int amount) { return total += amount; }
    std::string Name() const { return "counter"; }
    bool Fail() { throw std::runtime_error("member failure"); }
    int total = 0;
};
class Other {
public:
    int value = 0;
};

TEST_F(LuaPlusTest, MemberDispatchAcceptsOnlyObjectsOfItsClass)
{
    Counter counter;
    Other other;
    LuaObject methods;
    methods.AssignNewTable(state);
    // A table that is its own `__index` lets any box with this metatable find the methods through
    // `counter:Add` syntax.
    methods.SetObject("__index", methods);
    // The null pointer carries only the class type, which the registration uses to check the
    // receiver of each call.
    methods.RegisterObjectDirect("Add", static_cast<Counter*>(nullptr), &Counter::Add)
        .RegisterObjectDirect("Name", static_cast<Counter*>(nullptr), &Counter::Name)
        .RegisterObjectDirect("Fail", static_cast<Counter*>(nullptr), &Counter::Fail);
    LuaObject globals = state->GetGlobals();
    // Passing `typeid(Counter)` tags the box with its class; member dispatch below refuses boxes
    // with another tag or none.
    LuaObject box = state->BoxPointer(&counter, &typeid(Counter));
    box.SetMetatable(methods);
    globals.SetObject("counter", box);
    globals.SetObject("methods", methods);
    // Boxes that carry another class or no class at all, dressed in the same metatable.
    LuaObject foreign = state->BoxPointer(&other, &typeid(Other));
    foreign.SetMetatable(methods);
    globals.SetObject("foreign", foreign);
    LuaObject untyped = state->BoxPointer(&other);
    untyped.SetMetatable(methods);
    globals.SetObject("untyped", untyped);

    EXPECT_TRUE(Holds("counter:Add(5) == 5"));
    EXPECT_TRUE(Holds("counter:Add('2') == 7"));
    EXPECT_TRUE(Holds("counter:Name() == 'counter'"));
    // A table whose `__object` field holds the box is accepted as the receiver as well, which
    // brings the total to 8.
    EXPECT_TRUE(Holds("methods.Add({__object = counter}, 1) == 8"));
    EXPECT_EQ(counter.total, 8);

    const char* refused[] = {
        "counter.Add(5)",
        "foreign:Add(5)",
        "untyped:Add(5)",
        "methods.Add(5, 5)",
        "methods.Add('counter', 5)",
        "methods.Add({__object = foreign}, 5)",
        "methods.Add({}, 5)",
        "methods.Add(io.stdout, 5)",
    };
    for (const char* call : refused) {
        SCOPED_TRACE(call);
        // Wrapping each call in `pcall` keeps the refusal from failing `Run`, and leaves `ok` and
        // `err` as globals for `Holds`.
        Run(std::string("ok, err = pcall(function() return ") + call + " end)");
        EXPECT_TRUE(Holds("ok == false and err:find('not an object', 1, true) ~= nil"));
    }
    // An unchanged total shows that no refused call reached `Counter::Add` or touched `Other`.
    EXPECT_EQ(counter.total, 8);
    EXPECT_EQ(other.value, 0);

    Run("ok, err = pcall(counter.Fail, counter)");
    EXPECT_TRUE(Holds("ok == false and err:find('member failure', 1, true) ~= nil"));
}

TEST_F(LuaPlusTest, UnBoxPointerTellsBoxesFromOtherValues)
{
    int target = 0;
    LuaObject box = state->BoxPointer(&target);
    EXPECT_EQ(box.GetUserData(), &target);
    box.Push();
    EXPECT_EQ(state->UnBoxPointer(-1), &target);
    // A box made without a class never matches a typed unbox.
    EXPECT_EQ(state->UnBoxPointer(-1, typeid(int)), nullptr) << "a box made without a class";
    state->Pop();

    LuaObject typed = state->BoxPointer(&target, &typeid(int));
    typed.Push();
    EXPECT_EQ(state->UnBoxPointer(-1, typeid(int)), &target);
    EXPECT_EQ(state->UnBoxPointer(-1, typeid(long)), nullptr);
    state->Pop();

    // A pointer for a parameter of a known type: untyped boxes and light userdata pass,
    // a box made for another type does not.
    typed.Push();
    EXPECT_EQ(state->UnBoxPointerFor(-1, typeid(int)), &target);
    EXPECT_EQ(state->UnBoxPointerFor(-1, typeid(long)), nullptr);
    box.Push();
    // `UnBoxPointerFor` lets an untyped box through for any type; it refuses only a box tagged
    // with a different class.
    EXPECT_EQ(state->UnBoxPointerFor(-1, typeid(long)), &target);
    // Pops both pushed boxes at once to keep the stack balanced.
    state->Pop(2);

    lua_pushlightuserdata(state->GetCState(), &target);
    EXPECT_EQ(state->UnBoxPointer(-1), &target);
    EXPECT_EQ(state->UnBoxPointerFor(-1, typeid(long)), &target);
    state->Pop();

    // Userdata made by someone else, and plain values, hold no pointer of ours.
    for (const char* script : {"return io.stdout", "return newproxy()", "return 'text'", "return 12"}) {
        SCOPED_TRACE(script);
        // The raw C API is used because `DoString` leaves no results on the stack (see the `return
        // 1, 2, 3` case below).
        ASSERT_EQ(luaL_loadstring(state->GetCState(), script), 0);
        ASSERT_EQ(lua_pcall(state->GetCState(), 0, 1, 0), 0);
        EXPECT_EQ(state->UnBoxPointer(-1), nullptr);
        state->Pop();
    }
}

TEST_F(LuaPlusTest, DoStringReportsFailuresAndKeepsTheStack)
{
    struct Case {
        const char* script;
        int status;
        const char* message;  // part of the error text, or "" for success
    } cases[] = {
        {"x = 1", 0, ""},
        {"return 1, 2, 3", 0, ""},
        {"x = = 1", LUA_ERRSYNTAX, "unexpected symbol"},
        {"error('custom')", LUA_ERRRUN, "custom"},
        {"error({})", LUA_ERRRUN, "not a text"},
        {"nosuch.field = 1", LUA_ERRRUN, "nosuch"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(state->DoString(c.script), c.status);
        // The stack is empty after success and failure alike, so results such as `return 1, 2, 3`
        // are discarded.
        EXPECT_EQ(state->GetTop(), 0);
        const std::string error = state->GetLastError();
        if (c.status == 0) {
            EXPECT_EQ(error, "");
        } else {
            EXPECT_NE(error.find(c.message), std::string::npos) << error;
        }
    }
    // A null script is reported as a syntax error rather than run.
    EXPECT_EQ(state->DoString(nullptr), LUA_ERRSYNTAX);
}

TEST_F(LuaPlusTest, ObjectsReferToTablesAndValues)
{
    LuaObject globals = state->GetGlobals();
    LuaObject table = globals.CreateTable("settings", 0, 2);
    table.SetInteger("count", 3).SetString("name", "lobby").SetBoolean("on", true).SetNumber("ratio", 0.5);
    EXPECT_TRUE(Holds("settings.count == 3 and settings.name == 'lobby' and settings.on and settings.ratio == 0.5"));
    EXPECT_TRUE(globals.GetByName("settings").RawEqual(table));
    EXPECT_EQ(table.GetByName("count").GetInteger(), 3);
    EXPECT_STREQ(table.GetByName("name").GetString(), "lobby");
    EXPECT_STREQ(table.GetByName("count").GetString(), "") << "only a string is read as text";
    EXPECT_TRUE(table.GetByName("missing").IsNil());

    // Copying a `LuaObject` shares the referenced table, so a change through one object shows
    // through the other.
    LuaObject copy = table;
    table.SetNil("count");
    EXPECT_TRUE(copy.GetByName("count").IsNil()) << "copies refer to the same table";
    // `Reset` clears only this reference; the table itself stays reachable through `table`.
    copy.Reset();
    EXPECT_TRUE(copy.IsNil());
    EXPECT_TRUE(table.IsTable());

    // Table operations on values that are no table do nothing.
    LuaObject number = table.GetByName("ratio");
    number.SetInteger("x", 1);
    EXPECT_TRUE(number.GetByName("x").IsNil());
    EXPECT_TRUE(number.CreateTable("t").IsTable());
    EXPECT_FALSE(LuaObject().IsTable());
    EXPECT_TRUE(LuaObject().GetByName("x").IsNil());
}

TEST_F(LuaPlusTest, TableAccessIgnoresScriptMetamethods)
{
    // A script that guards its globals with erroring metamethods cannot make the object
    // layer raise an error outside a protected call.
    Run("setmetatable(_G, {__index = function() error('read') end, __newindex = function() error('write') end})");
    LuaObject globals = state->GetGlobals();
    // Neither the read nor the write runs the erroring metamethods set above, so both succeed
    // outside any protected call.
    EXPECT_TRUE(globals.GetByName("undeclared").IsNil());
    globals.SetInteger("declared", 5);
    EXPECT_EQ(state->GetGlobal("declared").GetInteger(), 5);
}

TEST_F(LuaPlusTest, CastStateFindsTheOwnerOnly)
{
    EXPECT_EQ(LuaState::CastState(state->GetCState()), state);
    lua_State* thread = lua_newthread(state->GetCState());
    // A thread created from the state maps back to the same owning `LuaState`.
    EXPECT_EQ(LuaState::CastState(thread), state);
    // Pops the thread that `lua_newthread` pushed, to keep the stack balanced.
    state->Pop();
    lua_State* foreign = luaL_newstate();
    // A state created directly with `luaL_newstate` has no owning `LuaState`, so the result is
    // null.
    EXPECT_EQ(LuaState::CastState(foreign), nullptr);
    lua_close(foreign);
}

}  // namespace
