// What the bridge to a room's game program asks of its room: the room's records and
// figures for the records the game gets, its users, the seat the relay queue belongs to,
// the room's timers and clock, and the requests and commands the game program may ask for.
// The room session answers it (room/session/RoomGameLink.h); tests answer it with a fake.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "foundation/GameListRecords.h"
#include "room/users/UserManager.h"

class IGameBridgeRoom {
public:
    // --- the room
    virtual const tagGameServer& ServerRecord() const = 0;
    // Null when the room has no game-kind record.
    virtual const tagGameKind* KindRecord() const = 0;
    virtual std::uint16_t RoomTypeFlags() const = 0;
    // The room information's second flag word (13/100 at 32).
    virtual std::uint16_t SecondFlags() const = 0;
    virtual bool IsHideUserInfo() const = 0;
    // The room information's values at 0, 4 and 8 of 13/100.
    virtual std::uint32_t RoomInfoValue(int index) const = 0;
    virtual std::uint16_t ChairsPerTable() const = 0;
    // The program folder (GBK), where the game's program and its folder are.
    virtual const std::string& ProgramFolder() const = 0;

    // --- users
    virtual IUserManager& Users() = 0;
    // The signed-in user's item in this room; null until the room knows it.
    virtual IUserItem* OwnUser() const = 0;
    // The seat the relay queue was filled for (kNoTable, kNoChair: none).
    virtual void GetQueuedSeat(std::uint16_t& table, std::uint16_t& chair) const = 0;
    virtual void SetQueuedSeat(std::uint16_t table, std::uint16_t chair) = 0;

    // --- the room's services
    virtual void SetTimer(unsigned id, unsigned elapseMs) = 0;
    virtual void KillTimer(unsigned id) = 0;
    virtual std::uint64_t NowMs() const = 0;  // monotonic
    virtual std::time_t Now() const = 0;      // wall seconds
    virtual void MinimizeFrame() = 0;
    // The signed-in user's figures to the scripts and to every open room.
    virtual void UpdateUserInfo() = 0;
    // The user manager shows a changed user again.
    virtual void UserChanged(IUserItem& item) = 0;

    // --- what the game program asks for
    virtual bool SendRequest(std::uint16_t main, std::uint16_t sub, const void* data, std::uint16_t size) = 0;
    virtual void RequestSitDown(std::uint16_t table, std::uint16_t chair) = 0;
    virtual void QuickStart() = 0;
    virtual void RequestRevive() = 0;
    virtual void RequestJoinGame() = 0;
    virtual void CancelMatchApply() = 0;
    virtual void SendRoomChat(const char* text) = 0;
    virtual void SendLobbyChat(const char* text) = 0;

    // --- what the user is told
    // A short note in the room (a line of its chat, GBK): what became of the game.
    virtual void TellUser(const char* text) = 0;

    // --- the room's share of starting and stopping the game
    // Before a start: in rooms that hide user information, timer 280 stops and the table
    // view's contest count becomes -1.
    virtual void OnGameStarting() = 0;
    // On a stop: the table view's contest step 0, count -1, redraw mode 0, redrawn.
    virtual void OnGameStopping() = 0;

protected:
    ~IGameBridgeRoom() = default;
};
