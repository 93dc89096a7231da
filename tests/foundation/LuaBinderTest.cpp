/*
 * Exercises the Lua binding helpers against the fixture's script state. CLuaBinder registers plain
 * C functions under global or dotted names, CLuaClassBinder registers member functions of a C++
 * class and publishes objects as boxed pointers, and HasArgs tests argument kinds. Most checks run
 * a snippet with Run and then evaluate a Lua expression with Holds, so results are seen from the
 * script side. Both binders keep temporary values in the global table cpp_private, and several
 * tests check that its temp_function_ and temp_object_ fields are cleared afterwards.
 */
#include <stdexcept>
#include <string>

#include "foundation/LuaBinder.h"
#include "foundation/LuaClassBinder.h"
#include "tests/support/ScriptFixture.h"

using LuaPlus::LuaObject;
using LuaPlus::LuaStack;
using LuaPlus::LuaState;

namespace {

// A function in the registered-function convention: the first argument is tested, the
// result is a text or nil.
int ServerName(LuaState* s)
{
    LuaStack args(s);
    // A missing or non-integer first argument returns zero values, so the script gets no result at
    // all rather than nil. The checks use select('#', ...) to tell these apart.
    if (!args[1].IsInteger()) {
        return 0;
    }
    const int index = args[1].GetInteger();
    // An index outside 0..1 pushes exactly one nil, so GetLogonServerName(2) gives a count of 1.
    if (index < 0 || index > 1) {
        s->PushNil();
        return 1;
    }
    s->PushString(index == 0 ? "电信一区" : "网通一区");
    return 1;
}

int Doubled(LuaState* s)
{
    LuaStack args(s);
    // Returns one value, twice the first argument: 21 gives 42.
    s->PushInteger(args[1].GetInteger() * 2);
    return 1;
}

// The binder turns this C++ exception into a Lua error that pcall catches, and the message text
// survives.
int Throws(LuaState*) { throw std::runtime_error("lobby service gone"); }

class LuaBinderTest : public ScriptFixture {};

TEST_F(LuaBinderTest, DefRegistersChainedFunctions)
{
    // Def returns the binder, so the calls chain on one temporary that is destroyed at the end of
    // the statement.
    CLuaBinder(state).Def("GetLogonServerName", &ServerName).Def("Doubled", &Doubled);
    // The last check proves the scratch field that carries each function is emptied after a
    // definition succeeds.
    const char* checks[] = {
        "GetLogonServerName(0) == '电信一区'",
        "GetLogonServerName('1') == '网通一区'",
        "GetLogonServerName(2) == nil and select('#', GetLogonServerName(2)) == 1",
        "select('#', GetLogonServerName('x')) == 0",
        "select('#', GetLogonServerName()) == 0",
        "Doubled(21) == 42",
        "cpp_private.temp_function_ == nil",
    };
    for (const char* check : checks) {
        EXPECT_TRUE(Holds(check)) << check;
    }
}

TEST_F(LuaBinderTest, ScratchTableIsMadeWhenMissingOrNotATable)
{
    struct Case {
        const char* before;
        const char* after;
    } cases[] = {
        {"cpp_private = 12", "type(cpp_private) == 'table' and next(cpp_private) == nil"},
        {"cpp_private = 'text'", "type(cpp_private) == 'table' and next(cpp_private) == nil"},
        {"cpp_private = nil", "type(cpp_private) == 'table' and next(cpp_private) == nil"},
        {"cpp_private = {kept = 1}", "cpp_private.kept == 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        Run(c.before);
        // Constructing a binder replaces a cpp_private that is a number, text or nil with a new
        // empty table, and keeps an existing table with its contents.
        CLuaBinder binder(state);
        // With a state bound, IsValid answers true for the flag true and false for the flag false
        // in every case here.
        EXPECT_TRUE(binder.IsValid(true));
        EXPECT_FALSE(binder.IsValid(false));
        EXPECT_TRUE(Holds(c.after));
    }
}

TEST_F(LuaBinderTest, DottedNamesNeedTheirLeadingTables)
{
    Run("Bank = {}");
    CLuaBinder binder(state);
    binder.Def("Bank.Doubled", &Doubled);
    EXPECT_TRUE(Holds("Bank.Doubled(2) == 4 and cpp_private.temp_function_ == nil"));

    // No table "Missing": the function stays undefined and waits in the scratch field
    // until the next Def replaces it.
    binder.Def("Missing.Doubled", &Doubled);
    // The leading table must already exist. Without it the assignment fails, and the function
    // stays in the scratch field until the next successful Def clears it.
    EXPECT_TRUE(Holds("Missing == nil and cpp_private.temp_function_ ~= nil"));
    binder.Def("Doubled", &Doubled);
    EXPECT_TRUE(Holds("cpp_private.temp_function_ == nil and Doubled(1) == 2"));

    // Not an assignable expression at all.
    binder.Def("1 + ", &Doubled);
    // A name that is not assignable fails the same way and leaves the function in the scratch
    // field.
    EXPECT_TRUE(Holds("type(cpp_private.temp_function_) == 'function'"));
}

TEST_F(LuaBinderTest, ANameDefinedTwiceKeepsItsFirstDefinitionAndIsLogged)
{
    CLuaBinder(state).Def("Doubled", &Doubled).Def("GetLogonServerName", &ServerName);
    CLuaBinder(state).Def("Doubled", &ServerName);
    // The second binder did not replace Doubled: Doubled(3) still gives 6, not ServerName's
    // answer.
    EXPECT_TRUE(Holds("Doubled(3) == 6"));
    EXPECT_NE(LogText().find("\"Doubled\" is defined twice"), std::string::npos) << LogText();
    // DefinedNames lists each name once, in the order of first definition, across both binders.
    EXPECT_EQ(LuaBinding::DefinedNames(state), (std::vector<std::string>{"Doubled", "GetLogonServerName"}));
}

TEST_F(LuaBinderTest, NullStateNameOrFunctionRegistersNothing)
{
    CLuaBinder detached(nullptr);
    EXPECT_FALSE(detached.IsValid(true));
    // A binder with no state registers nothing, and Def must still return without failing.
    detached.Def("Doubled", &Doubled);

    CLuaBinder binder(state);
    // A null name or a null function is skipped: no global appears and nothing is left in the
    // scratch field.
    binder.Def(nullptr, &Doubled).Def("Nothing", nullptr);
    EXPECT_TRUE(Holds("Doubled == nil and Nothing == nil and cpp_private.temp_function_ == nil"));
    Run("ok, err = pcall(function() return Nothing() end)");
    EXPECT_TRUE(Holds("ok == false"));
}

TEST_F(LuaBinderTest, ExceptionInABoundFunctionBecomesAScriptError)
{
    CLuaBinder(state).Def("StoreGold", &Throws);
    Run("ok, err = pcall(StoreGold, 100)");
    EXPECT_TRUE(Holds("ok == false and err:find('lobby service gone', 1, true) ~= nil"));
    // The state still evaluates after the error, so the exception left it usable.
    EXPECT_TRUE(Holds("2 * 2 == 4"));
}

// Stand-ins for a GUI window and the custom-face object.
struct Window {
    int id;
};

// Each member records its argument and bumps calls (except Scale and Explode), so tests can prove
// that a method ran or never ran.
class FaceStub {
public:
    void BindToWindow(Window* window) { bound = window; ++calls; }
    bool SetMaskWindow(Window* window) { mask = window; ++calls; return true; }
    // Returns false for an empty path, which is what the call with no argument produces in the
    // test.
    bool LoadUserFaceFromFile(const char* path) { loaded = path; ++calls; return !loaded.empty(); }
    void PreviewSelectedPhoto() { ++calls; }
    // Doubles only when flag is true, so Scale(50) with the flag missing gives 50.
    int Scale(int percent, bool flag) { return flag ? percent * 2 : percent; }
    void Explode(Window*) { throw std::runtime_error("face failure"); }

    Window* bound = nullptr;
    Window* mask = nullptr;
    std::string loaded;
    int calls = 0;
};

// A second class with a same-named method, used to prove that one class's methods refuse objects
// of the other.
class OtherStub {
public:
    void BindToWindow(Window*) { ++calls; }
    int calls = 0;
};

class LuaClassBinderTest : public ScriptFixture {
protected:
    void SetUp() override
    {
        ScriptFixture::SetUp();
        CLuaClassBinder<FaceStub> binder(state);
        // The template-argument form drops the member's return value, so SetMaskWindow's bool
        // reaches scripts as no value. The pointer-argument form passes the result back.
        binder.DefMethod<&FaceStub::BindToWindow>("BindToWindow")
            .DefMethod<&FaceStub::SetMaskWindow>("SetMaskWindow")
            .DefMethod("LoadUserFaceFromFile", &FaceStub::LoadUserFaceFromFile)
            .DefMethod("PreviewSelectedPhoto", &FaceStub::PreviewSelectedPhoto)
            .DefMethod("Scale", &FaceStub::Scale)
            .DefMethod<&FaceStub::Explode>("Explode");
        // Published objects point at fixture members, so they stay valid for every script call in
        // a test.
        binder.PublishObject("UIShowCustomFace", &face);
        binder.PublishObject("SecondFace", &second);

        CLuaClassBinder<OtherStub> other(state);
        other.DefMethod<&OtherStub::BindToWindow>("BindToWindow");
        other.PublishObject("Other", &otherObject);

        // The window reaches scripts as the global win. The next tests show that other values
        // passed as a window arrive as null.
        LuaObject window = state->BoxPointer(&mainWindow);
        state->GetGlobals().SetObject("win", window);
    }

    FaceStub face;
    FaceStub second;
    OtherStub otherObject;
    Window mainWindow{7};
};

TEST_F(LuaClassBinderTest, PublishedObjectsCallTheirOwnMembers)
{
    // Colon syntax passes each object as self. Each call reaches only its own object, so face.mask
    // stays null.
    Run("UIShowCustomFace:BindToWindow(win) SecondFace:SetMaskWindow(win)");
    EXPECT_EQ(face.bound, &mainWindow);
    EXPECT_EQ(second.mask, &mainWindow);
    EXPECT_EQ(face.mask, nullptr);
    EXPECT_TRUE(Holds("select('#', UIShowCustomFace:SetMaskWindow(win)) == 0")) << "first form returns nothing";

    EXPECT_TRUE(Holds("UIShowCustomFace:LoadUserFaceFromFile('face.jpg') == true"));
    EXPECT_EQ(face.loaded, "face.jpg");
    // With no path argument the member returns false.
    EXPECT_TRUE(Holds("UIShowCustomFace:LoadUserFaceFromFile() == false"));
    // The numeric text '50' converts to an integer argument, and a missing boolean arrives as
    // false.
    EXPECT_TRUE(Holds("UIShowCustomFace:Scale('50', true) == 100 and SecondFace:Scale(50) == 50"));
    Run("UIShowCustomFace:PreviewSelectedPhoto()");
}

TEST_F(LuaClassBinderTest, WindowArgumentThatIsNoWindowArrivesAsNull)
{
    // A published object is a box of another class: never taken for a window.
    for (const char* argument : {"5", "'win'", "nil", "{}", "", "SecondFace", "Other", "io.stdout"}) {
        SCOPED_TRACE(argument);
        // The field is reset to the window before each call, so null afterwards shows the call ran
        // and received null.
        face.bound = &mainWindow;
        Run(std::string("UIShowCustomFace:BindToWindow(") + argument + ")");
        EXPECT_EQ(face.bound, nullptr);
    }
}

TEST_F(LuaClassBinderTest, MembersAreNeverCalledOnAForeignObject)
{
    // Dot syntax with a first argument that is not an object of the method's class. Each call must
    // raise 'not an object' before any member runs.
    const char* refused[] = {
        "UIShowCustomFace.BindToWindow(win)",
        "UIShowCustomFace.LoadUserFaceFromFile('x.jpg')",
        "UIShowCustomFace.BindToWindow(Other, win)",
        "UIShowCustomFace.LoadUserFaceFromFile(Other, 'x.jpg')",
        "UIShowCustomFace.BindToWindow(5, win)",
        "UIShowCustomFace.Scale({}, 1)",
        "Other.BindToWindow(UIShowCustomFace, win)",
    };
    for (const char* call : refused) {
        SCOPED_TRACE(call);
        Run(std::string("ok, err = pcall(function() ") + call + " end)");
        EXPECT_TRUE(Holds("ok == false and err:find('not an object', 1, true) ~= nil"));
    }
    // All counters at zero prove no member ran, including the other class's method.
    EXPECT_EQ(face.calls, 0);
    EXPECT_EQ(second.calls, 0);
    EXPECT_EQ(otherObject.calls, 0);
    // The window's id is unchanged, so no call wrote through the window pointer as if it were an
    // object.
    EXPECT_EQ(mainWindow.id, 7);

    Run("ok, err = pcall(function() UIShowCustomFace:Explode(win) end)");
    EXPECT_TRUE(Holds("ok == false and err:find('face failure', 1, true) ~= nil"));
}

TEST_F(LuaClassBinderTest, EachObjectHasItsOwnTableSharingTheClassIndex)
{
    // The class key starts with "cpp_private.". An object key is the class key followed by the
    // object's address in lowercase hex, so an object at 0x1a2b gets classKey + "1a2b".
    const std::string classKey = CLuaClassBinder<FaceStub>::ClassKey();
    const std::string firstKey = CLuaClassBinder<FaceStub>::ObjectKey(&face);
    const std::string secondKey = CLuaClassBinder<FaceStub>::ObjectKey(&second);
    EXPECT_EQ(classKey.rfind("cpp_private.", 0), 0u);
    EXPECT_NE(classKey, CLuaClassBinder<OtherStub>::ClassKey());
    EXPECT_NE(firstKey, secondKey);
    char address[32];
    std::snprintf(address, sizeof address, "%lx", reinterpret_cast<unsigned long>(&face));
    EXPECT_EQ(firstKey, classKey + address);

    // Passes the keys into the script as globals so the checks can index _G with them.
    Run("classKey = '" + classKey + "' firstKey = '" + firstKey + "' secondKey = '" + secondKey + "'");
    // Each object gets its own metatable whose __index is the class table, and the class table
    // indexes itself, so method lookups fall through to the class.
    const char* checks[] = {
        "getmetatable(UIShowCustomFace) == _G[firstKey]",
        "getmetatable(SecondFace) == _G[secondKey]",
        "_G[firstKey] ~= _G[secondKey]",
        "_G[firstKey].__index == _G[classKey] and _G[secondKey].__index == _G[classKey]",
        "_G[classKey].__index == _G[classKey]",
        "_G[firstKey].__newindex == nil",
        "cpp_private.temp_object_ == nil",
        "type(cpp_private) == 'table'",
    };
    for (const char* check : checks) {
        EXPECT_TRUE(Holds(check)) << check;
    }
}

TEST_F(LuaClassBinderTest, NewIndexIsCopiedOnlyWhenItIsAFunction)
{
    const std::string classKey = CLuaClassBinder<FaceStub>::ClassKey();
    FaceStub third;
    FaceStub fourth;
    // A function __newindex on the class table is copied into the table of an object published
    // later. A table value is not copied.
    Run("_G['" + classKey + "'].__newindex = function(t, k, v) rawset(t, k, v) end");
    CLuaClassBinder<FaceStub>(state).PublishObject("Third", &third);
    Run("_G['" + classKey + "'].__newindex = {}");
    // A new temporary binder reuses the existing class table and its methods.
    CLuaClassBinder<FaceStub>(state).PublishObject("Fourth", &fourth);
    EXPECT_TRUE(Holds("type(getmetatable(Third).__newindex) == 'function'"));
    EXPECT_TRUE(Holds("getmetatable(Fourth).__newindex == nil"));
    // A later binder of the class finds the metatable with its methods.
    EXPECT_TRUE(Holds("Fourth:Scale(3, true) == 6"));
}

TEST_F(LuaClassBinderTest, SetupWithoutOwnTableUsesTheClassMetatable)
{
    CLuaClassBinder<FaceStub> binder(state);
    LuaObject box;
    // With false, the box's metatable is the class table itself rather than a per-object table. A
    // null object makes the setup fail.
    ASSERT_TRUE(binder.SetupMetatable(box, &face, false));
    EXPECT_TRUE(box.GetMetatable().RawEqual(state->GetGlobal(CLuaClassBinder<FaceStub>::ClassKey().c_str())));
    EXPECT_EQ(box.GetUserData(), &face);
    EXPECT_FALSE(binder.SetupMetatable(box, nullptr, true));
}

TEST_F(LuaClassBinderTest, NothingIsPublishedWithoutObjectOrState)
{
    // A null object publishes nothing and leaves no scratch object behind.
    CLuaClassBinder<FaceStub>(state).PublishObject("Nobody", nullptr);
    EXPECT_TRUE(Holds("Nobody == nil and cpp_private.temp_object_ == nil"));

    CLuaClassBinder<FaceStub> detached(nullptr);
    EXPECT_FALSE(detached.IsValid(true));
    // Without a state, method definitions and publishing have no effect.
    detached.DefMethod<&FaceStub::BindToWindow>("Bind").DefMethod("Scale", &FaceStub::Scale);
    detached.PublishObject("Detached", &face);
    EXPECT_TRUE(Holds("Detached == nil"));
}

}  // namespace

namespace {

class ArgumentTest : public ScriptFixture {
protected:
    // Calls the probe with the script's argument list and gives its answer for `kinds`.
    bool Probe(const std::string& kinds, const std::string& arguments)
    {
        // The kinds are kept in a static because ProbeFunction is registered as a plain function
        // pointer and has no other way to receive them.
        s_kinds = kinds;
        Run("__answer = Probe(" + arguments + ")");
        // Holds reads back the boolean global that the probe's answer was stored in.
        return Holds("__answer");
    }
    static int ProbeFunction(LuaState* s)
    {
        // HasArgs takes one letter of the kinds text for each leading argument, in order.
        s->PushBoolean(HasArgs(LuaStack(s), s_kinds.c_str()));
        return 1;
    }
    static inline std::string s_kinds;
};

TEST_F(ArgumentTest, LeadingArgumentsAreTestedByKind)
{
    CLuaBinder(state).Def("Probe", &ProbeFunction);
    struct Case {
        const char* kinds;
        const char* arguments;
        bool expected;
    };
    // Kind letters: 'i' is an integer or numeric text, 's' is text or a number, 'b' is only a
    // boolean, '.' is any value including nil. Extra arguments are ignored and missing ones fail,
    // so "i...i" with four arguments fails.
    const Case cases[] = {
        {"", "", true},
        {"i", "7", true},
        {"i", "'7'", true},  // a numeric text is an integer
        {"i", "'x'", false},
        {"i", "", false},
        {"s", "'x'", true},
        {"s", "7", true},  // a number is a text
        {"s", "nil", false},
        {"b", "false", true},
        {"b", "0", false},
        {"iib", "1, 2, true", true},
        {"iib", "1, 2", false},
        {"ii", "1, 2, 'anything after'", true},
        {"is", "1, {}", false},
        {"i...i", "1, {}, nil, 'x', 5", true},  // '.' lets an argument through untested
        {"i...i", "1, {}, nil, 'x'", false},
        {".s", "nil, 'x'", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Probe(c.kinds, c.arguments), c.expected) << c.kinds << " (" << c.arguments << ")";
}

}  // namespace
