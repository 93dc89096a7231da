// The lobby ("property") server connection as lobby code reaches it. The main frame owns
// the connection (its socket, the server addresses, the fall-over between them and the
// keep-alive) and publishes it here while it exists; lobby and room code send through it
// and register sinks for the replies they wait for, without knowing the frame.
//
// Replies reach their readers in two ways (docs/lobby/connection.md):
// - every reply of main commands 22 to 31 goes first to the lobby service's handler of its
//   main command, and main 72 to the log-on window;
// - then each registered sink whose main command is the reply's receives it too, in the
//   order the sinks were added. Registered sinks also hear of every connection attempt's
//   outcome and of the connection's end.
//
// GUI thread only.
#pragma once

#include <cstdint>

#include "platform/zeltor/ClientSocket.h"

class ILobbyConnection {
public:
    // True when the connection is up; otherwise starts an attempt and answers whether the
    // connection is up now (an attempt answers later, so usually false).
    virtual bool EnsureLobbyConnected() = 0;
    // Registers `sink` for the replies of `mainCommand` (a sink is registered at most once;
    // adding it again changes its main command). When the connection is up, the sink
    // receives OnSocketConnect(0, "", socket) at once.
    virtual void AddSocketSink(IClientSocketSink* sink, std::uint16_t mainCommand) = 0;
    // Forgets the sink; safe inside the sink's own notification.
    virtual void RemoveSocketSink(IClientSocketSink* sink) = 0;
    // Sends one message (without data when `data` is null or `size` 0). When the
    // connection is not up, starts an attempt, tells the user "正在连接大厅服务器，请稍后..."
    // and answers false.
    virtual bool SendLobbyData(std::uint16_t main, std::uint16_t sub, const void* data = nullptr,
                               std::uint16_t size = 0) = 0;

protected:
    ~ILobbyConnection() = default;
};

// Whether the user may buy items now: false (and the user is told to leave the game room
// first) while a game room is in play.
class IItemPurchaseGuard {
public:
    virtual bool CanBuyItems() = 0;

protected:
    ~IItemPurchaseGuard() = default;
};

// The connection of the running lobby, or null while there is no main frame.
ILobbyConnection* GetLobbyConnection();
IItemPurchaseGuard* GetItemPurchaseGuard();
// Published by the main frame for its lifetime (null withdraws them).
void SetLobbyConnection(ILobbyConnection* connection, IItemPurchaseGuard* guard);
