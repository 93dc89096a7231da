// A burst of 10,000 lobby chat lines (30/1) handed to the lobby service, which reads each
// line and fires "CHAT_RECV_MSG" to a script handler, beside firing the same 10,000 events
// directly in the same run. Prints both times and their ratio (the service should take at
// most 1.5 times the direct events).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/WireRecord.h"
#include "lobby/service/LobbyService.h"
#include "lobby/SelfUserRecord.h"
#include "platform/luaplus/LuaPlus.h"
#include "platform/skarn/ScriptManager.h"
#include "platform/skarn/UIGroupInterface.h"

namespace {

// Each round sends every line once, so 7 rounds of 10,000 lines give 70,000 events per pass.
constexpr int kLines = 10000;
constexpr int kRounds = 7;

// The handler counts only events whose first two values, name and text, arrived. The global
// `received` is read back after both passes, so it sums the direct and the service events.
const char kHandler[] = R"(
    received = 0
    RegisterEventHandler("CHAT_RECV_MSG", function()
        local name, text, kind, sender = arg1, arg2, arg3, arg4
        if name and text then received = received + 1 end
    end)
)";

// Each line keeps its decoded fields for the direct pass and its encoded bytes for the service
// pass, so both passes carry the same content.
struct Line {
    std::uint32_t sender;
    std::string name;
    std::string text;
    std::vector<std::uint8_t> wire;
};

std::vector<Line> MakeLines()
{
    std::vector<Line> lines;
    for (int i = 0; i < kLines; ++i) {
        Line line;
        line.sender = 800000 + static_cast<std::uint32_t>(i % 500);
        line.name = "玩家" + std::to_string(i % 500);
        line.text = "大家好，今天第" + std::to_string(i) + "局一起来吧！";
        // Record layout: sender (U32), text length (U16), name length (U16), then the name bytes
        // and the text bytes, with no terminators. The lengths are UTF-8 byte counts.
        CRecordWriter out;
        out.U32(line.sender).U16(static_cast<std::uint16_t>(line.text.size()));
        out.U16(static_cast<std::uint16_t>(line.name.size()));
        out.Bytes(line.name.data(), line.name.size()).Bytes(line.text.data(), line.text.size());
        line.wire = out.Data();
        lines.push_back(std::move(line));
    }
    return lines;
}

// Runs `work` kRounds times and keeps the fastest run. A one-off stall then does not count.
// Starting at 1e30 makes the first round always replace it.
template <typename Work>
double BestMilliseconds(Work work)
{
    double best = 1e30;
    for (int round = 0; round < kRounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        work();
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

}  // namespace

int main()
{
    Skarn::CScriptManager& scripts = Skarn::CScriptManager::Instance();
    // The handler must be registered before any event fires, or the count would miss lines.
    if (!scripts.Start() || !scripts.DoScript(kHandler, "bench")) {
        std::fprintf(stderr, "the script system did not start\n");
        return 1;
    }
    std::vector<Line> lines = MakeLines();
    SelfUserRecord user;
    CLobbyService::Environment environment;
    environment.user = &user;
    CLobbyService service(environment);
    Skarn::CUIGroupInterface& ui = Skarn::CUIGroupInterface::Instance();

    // The direct pass passes kind 2 and the sender id, matching what the service fires for a 30/1
    // line.
    const double direct = BestMilliseconds([&] {
        for (const Line& line : lines)
            ui.FireUiEvent("CHAT_RECV_MSG", line.name.c_str(), line.text.c_str(), 2, line.sender);
    });
    const double throughService = BestMilliseconds([&] {
        for (Line& line : lines)
            service.OnSystemChatMessage(CMD_Command{30, 1}, line.wire.data(), static_cast<std::uint16_t>(line.wire.size()),
                                        nullptr);
    });
    // `received` sums both passes, and both ran for every round.
    const long received = static_cast<long>(scripts.GetLuaState()->GetGlobal("received").GetNumber());
    std::printf("%d chat lines, best of %d rounds\n", kLines, kRounds);
    std::printf("  events fired directly:      %8.2f ms\n", direct);
    std::printf("  lines through the service:  %8.2f ms\n", throughService);
    std::printf("  ratio %.2f (target at most 1.50); the handler ran %ld times\n", throughService / direct, received);
    scripts.Stop();
    // Succeeds only if the handler ran 2 × 10,000 × 7 = 140,000 times, meaning every line of every
    // round reached the script in both passes.
    return received == 2L * kLines * kRounds ? 0 : 1;
}
