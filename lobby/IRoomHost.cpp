/*
 * Holds the lobby's process-wide room state: the room host pointer, the room limit and the firing
 * room, plus the name table for GameQuestionAfter.
 */
#include "lobby/IRoomHost.h"

#include <algorithm>
#include <cstring>

namespace {

IRoomHost* g_roomHost = nullptr;
int g_roomLimit = 5;
std::optional<RoomKey> g_firingRoom;

}  // namespace

IRoomHost* GetRoomHost()
{
    return g_roomHost;
}

void SetRoomHost(IRoomHost* host)
{
    g_roomHost = host;
}

int GetRoomLimit()
{
    return g_roomLimit;
}

void SetRoomLimit(int limit)
{
    // Example: 0 becomes 1 and 5 becomes 3; only the starting 5 lies outside this range.
    g_roomLimit = std::clamp(limit, 1, 3);
}

namespace {
constexpr std::pair<GameQuestionAfter, const char*> kAfterNames[] = {
    {GameQuestionAfter::LeaveRoom, "leave"},
    {GameQuestionAfter::CloseLobby, "close"},
    {GameQuestionAfter::LogOff, "logoff"},
};
}  // namespace

const char* GameQuestionAfterName(GameQuestionAfter after)
{
    for (const auto& [value, name] : kAfterNames) {
        if (value == after)
            return name;
    }
    // A value outside the table falls back to "leave".
    return "leave";
}

std::optional<GameQuestionAfter> GameQuestionAfterOf(const char* name)
{
    for (const auto& [value, known] : kAfterNames) {
        // A null name finds nothing.
        if (name != nullptr && std::strcmp(name, known) == 0)
            return value;
    }
    return std::nullopt;
}

std::optional<RoomKey> GetFiringRoom()
{
    return g_firingRoom;
}

// Saving the outer room lets scopes nest: when the inner scope ends, the outer room is restored.
CFiringRoomScope::CFiringRoomScope(RoomKey room) : m_previous(g_firingRoom)
{
    g_firingRoom = room;
}

CFiringRoomScope::~CFiringRoomScope()
{
    g_firingRoom = m_previous;
}
