/*
 * Fires UI events from C++ through the CUIGroupInterface singleton into a Lua handler and checks
 * what that handler saw in the globals arg1 to arg9. SetUp registers a 'PROBE' handler that stores
 * each arg global as a "type:value" string in the table seen and counts its calls in seen.count.
 * Raw and Count read that record back after each fire. The tests cover each kind of C++ argument,
 * nine values in order, the reset of the event's own arguments once the handlers have run, the
 * form with no arguments, events fired before the script side is attached, and a handler that
 * fails.
 */
#include <cstdint>
#include <functional>
#include <string>

#include "platform/skarn/UIGroupInterface.h"
#include "tests/support/ScriptFixture.h"

using Skarn::CUIGroupInterface;

namespace {

// kRoomMatch is passed as an enumeration so that one case checks an enum reaches the script as its
// plain number, 3.
enum RoomKind { kRoomNormal = 0, kRoomMatch = 3 };

class UiEventTest : public ScriptFixture {
protected:
    void SetUp() override
    {
        ScriptFixture::SetUp();
        // The handler records what it saw of the nine argument globals.
        Run(R"(
            seen = {}
            RegisterEventHandler('PROBE', function(name)
                seen.name = name
                seen.count = (seen.count or 0) + 1
                for i = 1, 9 do
                    local v = _G['arg' .. i]
                    seen[i] = type(v) .. ':' .. tostring(v)
                end
            end)
        )");
    }
    // What the handler saw of "arg<i>" ("type:value").
    std::string Raw(int i)
    {
        // Copies seen[i] into the global __seen so that Global can return it as text, for example
        // "number:-5" after an int -5 was fired.
        Run("__seen = seen[" + std::to_string(i) + "]");
        return Global("__seen");
    }
    // The handler adds one to seen.count on each call, so a case compares this value before and
    // after its fire to prove the handler ran exactly once.
    int Count() { return state->GetGlobal("seen").GetByName("count").GetInteger(); }

    CUIGroupInterface& ui = CUIGroupInterface::Instance();
};

TEST_F(UiEventTest, EachArgumentKindReachesTheScript)
{
    // A writable array, so that the "non-const text" case passes a char* rather than a const char*
    // and checks that overload as well.
    char writable[] = "mutable";
    struct Case {
        const char* what;
        std::function<void()> fire;
        const char* seen;
    } cases[] = {
        {"int", [&] { ui.FireUiEvent("PROBE", -5); }, "number:-5"},
        {"enumeration", [&] { ui.FireUiEvent("PROBE", kRoomMatch); }, "number:3"},
        {"16-bit 65535", [&] { ui.FireUiEvent("PROBE", std::uint16_t{65535}); }, "number:65535"},
        {"8-bit 255", [&] { ui.FireUiEvent("PROBE", std::uint8_t{255}); }, "number:255"},
        {"32-bit unsigned", [&] { ui.FireUiEvent("PROBE", std::uint32_t{4294967295u}); }, "number:4294967295"},
        {"unsigned int", [&] { ui.FireUiEvent("PROBE", 3000000000u); }, "number:3000000000"},
        {"unsigned long", [&] { ui.FireUiEvent("PROBE", 4294967295ul); }, "number:4294967295"},
        {"signed 64-bit", [&] { ui.FireUiEvent("PROBE", std::int64_t{-5000000000}); }, "number:-5000000000"},
        {"float", [&] { ui.FireUiEvent("PROBE", 1.5f); }, "number:1.5"},
        {"true", [&] { ui.FireUiEvent("PROBE", true); }, "boolean:true"},
        {"false", [&] { ui.FireUiEvent("PROBE", false); }, "boolean:false"},
        {"text literal", [&] { ui.FireUiEvent("PROBE", "BANK"); }, "string:BANK"},
        {"GBK text", [&] { ui.FireUiEvent("PROBE", static_cast<const char*>("银行")); }, "string:银行"},
        {"non-const text", [&] { ui.FireUiEvent("PROBE", static_cast<char*>(writable)); }, "string:mutable"},
        {"empty text", [&] { ui.FireUiEvent("PROBE", ""); }, "string:"},
        {"null text", [&] { ui.FireUiEvent("PROBE", static_cast<const char*>(nullptr)); }, "nil:nil"},
    };
    // For each case the handler runs once, sees the value in arg1 and nil in arg2 (only one value
    // was given), and arg1 is nil again once the fire returns.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int before = Count();
        c.fire();
        EXPECT_EQ(Count(), before + 1);
        EXPECT_EQ(Raw(1), c.seen);
        EXPECT_EQ(Raw(2), "nil:nil");
        EXPECT_TRUE(state->GetGlobal("arg1").IsNil()) << "reset after the handlers ran";
    }
}

TEST_F(UiEventTest, NineValuesArriveInOrder)
{
    // One of the nine-value lists in use: (text, WORD, WORD, WORD, BYTE, text, int, bool, BYTE).
    const std::uint16_t kind = 65535, server = 7, room = 0;
    const std::uint8_t table = 255, seat = 0;
    // The event name is a std::string here, and the uint8_t 255 must arrive as the number 255, not
    // as a character.
    ui.FireUiEvent(std::string("PROBE"), "玩家", kind, server, room, table, "room name", -1, true, seat);
    const char* expected[] = {"string:玩家", "number:65535", "number:7", "number:0", "number:255",
                              "string:room name", "number:-1", "boolean:true", "number:0"};
    for (int i = 1; i <= 9; ++i) {
        EXPECT_EQ(Raw(i), expected[i - 1]) << "arg" << i;
        EXPECT_TRUE(state->GetGlobal(("arg" + std::to_string(i)).c_str()).IsNil());
    }
    EXPECT_STREQ(state->GetGlobal("seen").GetByName("name").GetString(), "PROBE");
}

TEST_F(UiEventTest, ArgumentsAreSetWhileHandlersRunAndResetToTheirCountAfter)
{
    // arg1 is preset so the event must overwrite it; arg4 lies outside this three-value event, so
    // the handler sees "kept" and the value survives the reset.
    Run("arg4 = 'kept'; arg1 = 'stale'");
    ui.FireUiEvent(std::string("PROBE"), 1, "two", false);
    EXPECT_EQ(Raw(1), "number:1");
    EXPECT_EQ(Raw(2), "string:two");
    EXPECT_EQ(Raw(3), "boolean:false");
    EXPECT_EQ(Raw(4), "string:kept");
    EXPECT_TRUE(Holds("arg1 == nil and arg2 == nil and arg3 == nil"));
    EXPECT_EQ(Global("arg4"), "kept") << "only the event's own three arguments are reset";
}

TEST_F(UiEventTest, ZeroArgumentFormSetsNoGlobals)
{
    Run("arg1 = 'stale'");
    // Given only the event name, onGameEvent sets no arg globals, so the handler sees the stale
    // arg1 and it is still there afterwards.
    ui.onGameEvent("PROBE");
    EXPECT_EQ(Count(), 1);
    EXPECT_EQ(Raw(1), "string:stale");
    EXPECT_EQ(Global("arg1"), "stale");
}

TEST_F(UiEventTest, EventBeforeTheScriptSideIsUpIsDropped)
{
    Skarn::CScriptManager::Instance().Stop();
    ui.FireUiEvent(std::string("BANK_STATE"), 1, -1);  // no state at all: nothing happens

    ASSERT_TRUE(Skarn::CScriptManager::Instance().Start());
    // state is read again from the manager after Start, so Holds and Run below work on the state
    // that was just started.
    state = Skarn::CScriptManager::Instance().GetLuaState();
    ui.DetachScriptState();  // a state exists, but the script side is not up yet
    ui.FireUiEvent(std::string("BANK_STATE"), 1, -1);
    // While the script side is detached, the event leaves no arg globals behind.
    EXPECT_TRUE(Holds("arg1 == nil and arg2 == nil"));

    ui.AttachScriptState(state);
    // Each BANK_STATE appends "arg1,arg2 ", so the two events after attaching give "3,0 2,3 ",
    // with the uint8_t 2 joined as "2".
    Run("states = '' RegisterEventHandler('BANK_STATE', function() states = states .. arg1 .. ',' .. arg2 .. ' ' end)");
    ui.FireUiEvent(std::string("BANK_STATE"), 3, 0);
    ui.FireUiEvent(std::string("BANK_STATE"), std::uint8_t{2}, 3);
    EXPECT_EQ(Global("states"), "3,0 2,3 ");
}

TEST_F(UiEventTest, FailingHandlerStillResetsTheArguments)
{
    // A second PROBE handler that raises an error; the probe handler from SetUp still records
    // arg1, the arguments are still reset, and the error text reaches the log.
    Run("RegisterEventHandler('PROBE', function() error('late failure') end)");
    ui.FireUiEvent(std::string("PROBE"), 5, "x");
    EXPECT_EQ(Raw(1), "number:5");
    EXPECT_TRUE(Holds("arg1 == nil and arg2 == nil"));
    EXPECT_NE(LogText().find("late failure"), std::string::npos);
}

}  // namespace
