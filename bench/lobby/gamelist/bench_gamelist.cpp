// Filling the game list from the log-on server's messages (10 types, 200 games, 400
// stations, 10,000 rooms of which every tenth is a match room), beside copying the same
// record bytes into fresh arrays of plain records made to size, as a client that keeps the
// wire records would; both run in every iteration and their medians are compared, on memory
// that the process keeps (no run pays for pages given back to the system).
// The fill may cost at most three times the copy. Then the list events for those rooms are
// fired into a script handler (the completed list, and every game's room list), and their
// cost is printed per event.
#include "foundation/GameListRecords.h"
#include "foundation/WireRecord.h"
#include "lobby/gamelist/GameListData.h"
#include "lobby/scriptapi/GameListLuaApi.h"
#include "lobby/gamelist/PlazaGameList.h"
#include "platform/luaplus/LuaPlus.h"
#include "platform/skarn/ScriptManager.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kTypes = 10;
constexpr int kKinds = 200;
constexpr int kStationsPerKind = 2;
constexpr int kRoomsPerKind = 50;

struct Message {
    std::uint16_t sub;
    std::vector<std::uint8_t> body;
};

// The messages a log-on server sends for the list; room messages stay below 64 KiB.
const std::vector<Message>& ListMessages()
{
    static const std::vector<Message> messages = [] {
        std::vector<Message> out;
        CRecordWriter types;
        for (int t = 1; t <= kTypes; ++t) {
            tagGameType type;
            type.wTypeID = static_cast<std::uint16_t>(t);
            std::snprintf(type.szTypeName, sizeof type.szTypeName, "类型%d", t);
            WriteRecord(types, type);
        }
        out.push_back({SUB_GP_LIST_TYPE, types.Data()});
        CRecordWriter kinds;
        CRecordWriter stations;
        for (int k = 0; k < kKinds; ++k) {
            tagGameKind kind;
            kind.wTypeID = static_cast<std::uint16_t>(k % kTypes + 1);
            kind.wKindID = static_cast<std::uint16_t>(k + 5);
            std::snprintf(kind.szKindName, sizeof kind.szKindName, "游戏%d", k);
            std::snprintf(kind.szProcessName, sizeof kind.szProcessName, "Game%dVD.exe", k);
            WriteRecord(kinds, kind);
            for (int s = 1; s <= kStationsPerKind; ++s) {
                tagGameStation station;
                station.wKindID = kind.wKindID;
                station.wStationID = static_cast<std::uint16_t>(s);
                std::snprintf(station.szStationName, sizeof station.szStationName, "分区%d", s);
                WriteRecord(stations, station);
            }
        }
        out.push_back({SUB_GP_LIST_KIND, kinds.Data()});
        out.push_back({SUB_GP_LIST_STATION, stations.Data()});
        CRecordWriter rooms;
        for (int k = 0; k < kKinds; ++k) {
            for (int r = 0; r < kRoomsPerKind; ++r) {
                tagGameServer room;
                room.wKindID = static_cast<std::uint16_t>(k + 5);
                room.wServerID = static_cast<std::uint16_t>(r + 1);
                room.wStationID = static_cast<std::uint16_t>(r % 3);  // 0: under the game
                room.wServerFlags = r % 10 == 9 ? SERVER_FLAG_MATCH : (r % 10 == 0 ? SERVER_FLAG_TRAINING : 0);
                room.dwOnLineCount = static_cast<std::uint32_t>(r * 7);
                room.dwServerAddr = 0x0100007F;
                room.wServerPort = 9000;
                std::snprintf(room.szServerName, sizeof room.szServerName, "房间%d-%d", k, r);
                std::snprintf(room.Match.szMatchText, sizeof room.Match.szMatchText, "比赛%d", r);
                if (rooms.Size() + room.WireSize() > 65535) {
                    out.push_back({SUB_GP_LIST_SERVER, rooms.Data()});
                    rooms = CRecordWriter();
                }
                WriteRecord(rooms, room);
            }
        }
        out.push_back({SUB_GP_LIST_SERVER, rooms.Data()});
        return out;
    }();
    return messages;
}

void Fill(CPlazaGameList& plaza)
{
    for (const Message& m : ListMessages())
        plaza.OnServerListMessage(CMD_Command{MDM_GP_SERVER_LIST, m.sub}, m.body.data(),
                                  static_cast<std::uint16_t>(m.body.size()));
}

template <std::size_t N>
struct PlainRecord {
    std::uint8_t bytes[N];
};

// The yardstick: every record's bytes copied into a zero-filled plain record of its kind, in
// fresh arrays made to size (so they never grow), as the list is fresh too.
std::size_t CopyPlainRecords()
{
    std::vector<PlainRecord<38>> types;
    std::vector<PlainRecord<84>> kinds;
    std::vector<PlainRecord<40>> stations;
    std::vector<PlainRecord<188>> servers;
    types.reserve(kTypes);
    kinds.reserve(kKinds);
    stations.reserve(kKinds * kStationsPerKind);
    servers.reserve(kKinds * kRoomsPerKind);
    for (const Message& m : ListMessages()) {
        const std::uint8_t* at = m.body.data();
        const std::uint8_t* end = at + m.body.size();
        auto copyAll = [&](auto& into, std::size_t size) {
            for (; at + size <= end; at += size) {
                into.emplace_back();
                std::memcpy(into.back().bytes, at, size);
            }
        };
        switch (m.sub) {
        case SUB_GP_LIST_TYPE:
            copyAll(types, 38);
            break;
        case SUB_GP_LIST_KIND:
            copyAll(kinds, 84);
            break;
        case SUB_GP_LIST_STATION:
            copyAll(stations, 40);
            break;
        case SUB_GP_LIST_SERVER:
            while (at + 108 <= end) {
                const std::size_t size = (at[32] & SERVER_FLAG_MATCH) != 0 ? 188 : 108;
                if (at + size > end)
                    break;
                servers.emplace_back();
                std::memset(servers.back().bytes, 0, 188);
                std::memcpy(servers.back().bytes, at, size);
                at += size;
            }
            break;
        }
    }
    benchmark::DoNotOptimize(servers.data());
    benchmark::DoNotOptimize(kinds.data());
    benchmark::ClobberMemory();
    return servers.size();
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Both in every iteration, one right after the other, so that the machine's load of the
// moment weighs on both alike; the medians of the iterations are compared.
void BM_FillBesideCopy(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    std::vector<double> fills;
    std::vector<double> copies;
    std::size_t rooms = 0;
    std::size_t copied = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        copied = CopyPlainRecords();
        const auto copyEnd = Clock::now();
        auto list = std::make_unique<CGameListData>();
        CPlazaGameList plaza(*list);
        list->Initialize(&plaza.GetTree());
        Fill(plaza);
        benchmark::DoNotOptimize(list.get());
        const auto fillEnd = Clock::now();
        rooms = static_cast<std::size_t>(list->GetServerCount());
        list.reset();  // not timed
        copies.push_back(std::chrono::duration<double, std::micro>(copyEnd - start).count());
        fills.push_back(std::chrono::duration<double, std::micro>(fillEnd - copyEnd).count());
        state.SetIterationTime(std::chrono::duration<double>(fillEnd - start).count());
    }
    if (rooms != copied)
        state.SkipWithError("the list and the copy hold different room counts");
    state.counters["rooms"] = static_cast<double>(rooms);
    state.counters["fill_us"] = Median(fills);
    state.counters["copy_us"] = Median(copies);
}
BENCHMARK(BM_FillBesideCopy)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

const char kHandler[] = R"(
    events = 0
    local function count(event)
        local a, b, c, d, e, f, g, h, i = arg1, arg2, arg3, arg4, arg5, arg6, arg7, arg8, arg9
        events = events + 1
    end
    for _, name in ipairs({"ADD_GAME_TYPE", "ADD_GAME_KIND", "GAME_KIND_FINISH", "EXPAND_GAME_TYPE",
                           "UPDATE_MATTCH_ROOM_USER_CNT", "ADD_SERVER_ITEM", "ADD_MATCH_SERVER_ITEM",
                           "BEGIN_EDUCATE_SERVER_ITEM", "BEGIN_NORMAL_SERVER_ITEM", "BEGIN_MATCH_SERVER_ITEM"}) do
        RegisterEventHandler(name, count)
    end
    function ListEveryGame()
        for kind = 5, 204 do UpdateAllServerItem(kind) end
    end
)";

// Events fired per run, and the list they were fired from.
struct EventRun {
    CGameListData list;
    CPlazaGameList plaza{list};
    EventRun()
    {
        list.Initialize(&plaza.GetTree());
        Fill(plaza);
    }
};

int EventsSoFar()
{
    return Skarn::CScriptManager::Instance().GetLuaState()->GetGlobal("events").GetInteger();
}

void BM_ListCompleteEvents(benchmark::State& state)
{
    Skarn::CScriptManager::Instance().Start();
    Skarn::CScriptManager::Instance().DoScript(kHandler, "bench");
    EventRun run;
    for (auto _ : state)
        run.plaza.OnServerListMessage(CMD_Command{MDM_GP_SERVER_LIST, SUB_GP_LIST_FINISH}, nullptr, 0);
    state.counters["events"] = benchmark::Counter(EventsSoFar(), benchmark::Counter::kAvgIterations);
    Skarn::CScriptManager::Instance().Stop();
}
BENCHMARK(BM_ListCompleteEvents)->Unit(benchmark::kMicrosecond);

void BM_RoomListEvents(benchmark::State& state)
{
    Skarn::CScriptManager::Instance().Start();
    Skarn::CScriptManager::Instance().DoScript(kHandler, "bench");
    EventRun run;
    SetScriptGameList(&run.list);
    RegisterGameListRoomsMatchesLuaApi(Skarn::CScriptManager::Instance().GetLuaState());
    for (auto _ : state)
        Skarn::CScriptManager::Instance().DoScript("ListEveryGame()", "bench");
    state.counters["events"] = benchmark::Counter(EventsSoFar(), benchmark::Counter::kAvgIterations);
    SetScriptGameList(nullptr);
    Skarn::CScriptManager::Instance().Stop();
}
BENCHMARK(BM_RoomListEvents)->Unit(benchmark::kMicrosecond);

class RecordingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Iteration || r.iterations == 0)
                continue;
            nanos[r.benchmark_name()] = r.GetAdjustedRealTime() * 1000.0;  // the unit is microseconds
            const auto events = r.counters.find("events");
            if (events != r.counters.end())
                eventsPerRun[r.benchmark_name()] = events->second.value;
            const auto fill = r.counters.find("fill_us");
            const auto copy = r.counters.find("copy_us");
            if (fill != r.counters.end() && copy != r.counters.end()) {
                fillMicros = fill->second.value;
                copyMicros = copy->second.value;
            }
        }
    }
    std::map<std::string, double> nanos;
    std::map<std::string, double> eventsPerRun;
    double fillMicros = 0;
    double copyMicros = 0;
};

}  // namespace

int main(int argc, char** argv)
{
    // Freed memory stays with the process, so that no run pays for the pages that an earlier
    // run gave back: both sides are measured on warm memory.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
    benchmark::Initialize(&argc, argv);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const double fill = reporter.fillMicros;
    const double copy = reporter.copyMicros;
    if (fill > 0 && copy > 0) {
        const double ratio = fill / copy;
        std::printf("\nfill the game list: %.1f us | copy into plain records: %.1f us | fill / copy: %.2f "
                    "(target <= 3.00) %s (medians)\n",
                    fill, copy, ratio, ratio <= 3.0 ? "met" : "NOT met");
    }
    for (const char* name : {"BM_ListCompleteEvents", "BM_RoomListEvents"}) {
        const double events = reporter.eventsPerRun[name];
        if (events > 0)
            std::printf("%s: %.0f events per run, %.0f ns per event\n", name, events, reporter.nanos[name] / events);
    }
    return 0;
}
