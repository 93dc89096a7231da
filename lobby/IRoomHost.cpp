#include "lobby/IRoomHost.h"

#include <algorithm>

namespace {

IRoomHost* g_roomHost = nullptr;
int g_roomLimit = 5;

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
