// What a room asks of the bridge to its game program: start, stop and watch the program,
// relay room-server messages to it, send it channel messages, and keep what arrives for it
// before its handshake. CGameBridge (GameBridgeImpl.h) is the bridge of the program.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class IUserItem;

class IGameBridge {
public:
    virtual ~IGameBridge() = default;

    // Makes what the room's game needs before anything can start (the room's token and
    // shared block); false when it cannot.
    virtual bool Open() = 0;
    // After an Open that failed: why, in a sentence for the user (GBK) when the cause is one
    // they can act on or should know (a full disk, a disk that takes no new file, no private
    // folder, a channel that cannot be opened); empty otherwise (every name tried was
    // taken).
    virtual std::string OpenProblem() const = 0;
    // 2: a running game with a window was shown (with the handshake again when asked);
    // 1: a program was started (or is still starting); 0: it could not be started.
    virtual int StartGameProcess(bool sendRoomData) = 0;
    // Asks the program to end and ends it; the room lets go of it at once (nothing here
    // waits for it: it is ended and collected in the background).
    virtual void StopGameProcess() = 0;
    virtual bool IsGameProcessRunning() const = 0;
    // The game has announced its window (its handshake is done).
    virtual bool HasGameWindow() const = 0;
    // A room-server message for the game, unchanged (kept until the handshake).
    virtual void RelayToGame(std::uint16_t main, std::uint16_t sub, const void* data, std::uint16_t size) = 0;
    // A channel message for the game; false when there is no game to take it.
    virtual bool SendToGame(std::uint16_t main, std::uint16_t sub, const void* data, std::uint16_t size) = 0;
    // Keeps a channel message of a kind (the queue kinds of room/messages/RoomContext.h)
    // until the handshake.
    virtual void QueueForGame(int kind, std::uint16_t main, std::uint16_t sub, const void* data,
                              std::uint16_t size) = 0;
    virtual void DropQueue() = 0;
    // A user of the game's table (3/1).
    virtual void SendUserToGame(const IUserItem& user) = 0;
    virtual void ShowGameWindow(bool hide) = 0;
    // A system text of a type, relayed as 20/300.
    virtual void SendSystemMessage(const char* text, std::uint16_t type) = 0;
    // Timer 106: the game's liveness.
    virtual void OnLivenessTimer() = 0;
    // The room closes: the program stops and everything made by Open goes.
    virtual void Close() = 0;
};
