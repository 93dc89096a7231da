// Firing a UI event with nine values to one Lua handler, beside the hand-written C-API
// sequence that sets the same nine globals and calls the same handler. Prints both and
// their ratio (the bridge should cost at most twice the hand-written sequence).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

#include "platform/skarn/ScriptManager.h"
#include "platform/skarn/UIGroupInterface.h"
#include "platform/skarn/UIGroupInterface.h"

namespace {

const char kHandler[] = R"(
    received = 0
    function OnUserInfo(event)
        local a, b, c, d, e, f, g, h, i = arg1, arg2, arg3, arg4, arg5, arg6, arg7, arg8, arg9
        if a and i then received = received + 1 end
    end
    RegisterEventHandler("UPDATE_USER_INFO", OnUserInfo)
)";

lua_State* StartScripts()
{
    Skarn::CScriptManager& scripts = Skarn::CScriptManager::Instance();
    scripts.Start();
    scripts.DoScript(kHandler, "bench");
    return scripts.GetLuaState()->GetCState();
}

// One of the nine-value lists in use: (text, WORD, WORD, WORD, BYTE, text, int, bool, BYTE).
const char* const kNick = "player";
const std::uint16_t kKind = 65535, kServer = 7, kRoom = 3;
const std::uint8_t kTable = 255, kSeat = 2;
const char* const kRoomName = "room";

void BM_FireUiEvent(benchmark::State& run)
{
    StartScripts();
    Skarn::CUIGroupInterface& ui = Skarn::CUIGroupInterface::Instance();
    for (auto _ : run) {
        ui.FireUiEvent(std::string("UPDATE_USER_INFO"), kNick, kKind, kServer, kRoom, kTable, kRoomName,
                       -1, true, kSeat);
    }
    Skarn::CScriptManager::Instance().Stop();
}
BENCHMARK(BM_FireUiEvent);

void BM_HandWrittenCApi(benchmark::State& run)
{
    lua_State* L = StartScripts();
    for (auto _ : run) {
        lua_pushstring(L, kNick);
        lua_setfield(L, LUA_GLOBALSINDEX, "arg1");
        lua_pushinteger(L, kKind);
        lua_setfield(L, LUA_GLOBALSINDEX, "arg2");
        lua_pushinteger(L, kServer);
        lua_setfield(L, LUA_GLOBALSINDEX, "arg3");
        lua_pushinteger(L, kRoom);
        lua_setfield(L, LUA_GLOBALSINDEX, "arg4");
        lua_pushinteger(L, kTable);
        lua_setfield(L, LUA_GLOBALSINDEX, "arg5");
        lua_pushstring(L, kRoomName);
        lua_setfield(L, LUA_GLOBALSINDEX, "arg6");
        lua_pushinteger(L, -1);
        lua_setfield(L, LUA_GLOBALSINDEX, "arg7");
        lua_pushboolean(L, 1);
        lua_setfield(L, LUA_GLOBALSINDEX, "arg8");
        lua_pushinteger(L, kSeat);
        lua_setfield(L, LUA_GLOBALSINDEX, "arg9");
        lua_getfield(L, LUA_GLOBALSINDEX, "OnUserInfo");
        lua_pushstring(L, "UPDATE_USER_INFO");
        if (lua_pcall(L, 1, 0, 0) != 0) {
            lua_pop(L, 1);
        }
    }
    Skarn::CScriptManager::Instance().Stop();
}
BENCHMARK(BM_HandWrittenCApi);

// Prints the usual table, then the ratio of the two figures.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            m_nanoseconds[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const double fire = m_nanoseconds["BM_FireUiEvent"];
        const double hand = m_nanoseconds["BM_HandWrittenCApi"];
        if (fire > 0 && hand > 0) {
            std::printf("FireUiEvent %.0f ns, hand-written C API %.0f ns, ratio %.2f (limit 2.00)\n", fire,
                        hand, fire / hand);
        }
    }

private:
    std::map<std::string, double> m_nanoseconds;
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
