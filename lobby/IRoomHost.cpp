#include "lobby/IRoomHost.h"

#include <algorithm>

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
    g_roomLimit = std::clamp(limit, 1, 3);
}

std::optional<RoomKey> GetFiringRoom()
{
    return g_firingRoom;
}

CFiringRoomScope::CFiringRoomScope(RoomKey room) : m_previous(g_firingRoom)
{
    g_firingRoom = room;
}

CFiringRoomScope::~CFiringRoomScope()
{
    g_firingRoom = m_previous;
}
