/*
 * Keeps the three pointers the main frame publishes in file-local globals that start null; each
 * getter returns whatever the last setter stored.
 */
#include "lobby/LobbyConnection.h"

#include "lobby/MainFrameLink.h"

namespace {
ILobbyConnection* g_connection = nullptr;
IItemPurchaseGuard* g_guard = nullptr;
IMainFrameLink* g_frame = nullptr;
}  // namespace

ILobbyConnection* GetLobbyConnection() { return g_connection; }

IItemPurchaseGuard* GetItemPurchaseGuard() { return g_guard; }

// Sets both pointers together, so passing null for each withdraws them in one call.
void SetLobbyConnection(ILobbyConnection* connection, IItemPurchaseGuard* guard)
{
    g_connection = connection;
    g_guard = guard;
}

IMainFrameLink* GetMainFrameLink() { return g_frame; }

void SetMainFrameLink(IMainFrameLink* frame) { g_frame = frame; }
