/*
 * Holds what the script families share: a registrar for row lists, two seams held in file-local
 * state (the lobby service and the wall clock), a decimal amount reader and the path of the client
 * settings file. Each seam falls back to the program's service or the system time while nothing is
 * installed.
 */
#include "lobby/scriptapi/LuaApiSupport.h"

#include "lobby/service/LobbyService.h"
#include "platform/win32/CodePage.h"

#include <unistd.h>

#include <ctime>
#include <limits>

namespace {

// Null until a test installs a service; ScriptLobbyService checks it on every call.
CLobbyService* g_service = nullptr;

std::function<std::int64_t()>& WallClock()
{
    // A function-local static, built on first use; while empty, ScriptWallTime reads the system
    // time.
    static std::function<std::int64_t()> clock;
    return clock;
}

}  // namespace

void RegisterLuaFunctions(LuaPlus::LuaState* state, std::span<const LuaFunctionRow> rows)
{
    CLuaBinder binder(state);
    for (const LuaFunctionRow& row : rows)
        binder.Def(row.name, row.function);
}

CLobbyService& ScriptLobbyService()
{
    return g_service != nullptr ? *g_service : CLobbyService::GetInstance();
}

void SetScriptLobbyService(CLobbyService* service)
{
    g_service = service;
}

std::int64_t ScriptWallTime()
{
    return WallClock() ? WallClock()() : static_cast<std::int64_t>(std::time(nullptr));
}

void SetScriptWallClock(std::function<std::int64_t()> clock)
{
    WallClock() = std::move(clock);
}

std::optional<std::int64_t> ParseAmountText(std::string_view text)
{
    std::size_t i = 0;
    // Blanks are the space and the characters from tab through carriage return.
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    // Collected as a negative number, whose range holds the smallest 64-bit value too.
    std::int64_t value = 0;
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const int digit = text[i] - '0';
        // Tested before the step: with digit 8, (kMin + 8) / 10 is -922337203685477580, and any
        // smaller value would pass kMin after value * 10 - 8.
        if (value < (kMin + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (negative)
        return value;
    // Only "9223372036854775808" without a minus ends here at kMin, and it has no positive
    // counterpart.
    if (value == kMin)
        return std::nullopt;
    return -value;
}

std::int64_t ArgInt64(const LuaPlus::LuaStack& args, int index)
{
    const LuaPlus::LuaStackObject arg = args[index];
    return LuaPlus::detail::ToInteger64(arg.GetState()->GetCState(), arg.GetIndex());
}

std::string ClientIniPath()
{
    char folder[4096];
    // When the folder cannot be read, the bare file name is returned, relative to the current
    // folder.
    if (getcwd(folder, sizeof folder) == nullptr)
        return "GameClient.INI";
    return win32::Utf8ToGbk(folder) + "/GameClient.INI";
}
