// The room-server message dispatch: one table of handlers per main command, each row a
// sub command and the handler of what it carries. A handler reads its record with a
// record reader, answers false for a wrong size (the dispatcher logs it and the message
// changes nothing) and true otherwise. A sub command nobody handles is logged and
// dropped; so is a main command outside 11 to 23.
//
//   11 log-on replies          LogonMessages.cpp
//   12 users, seats, scores    UserMessages.cpp, SeatResultMessages.cpp
//      faces, chat             FaceMessages.cpp, ChatMessages.cpp
//   13 room information        RoomInfoMessages.cpp
//   14 table status            TableStatusMessages.cpp
//   15                         ignored
//   16 system messages, GM replies    SystemMessages.cpp
//   17 matches                 MatchMessages.cpp
//   18 online counts           SystemMessages.cpp
//   19, 21                     relayed to the game program
//   20                         handled (RelayMessages.cpp), then relayed
//   22, 23                     the lobby service's item and bank handlers
#pragma once

#include <cstdint>
#include <span>

#include "room/messages/RoomContext.h"

using RoomMessageHandler = bool (*)(CRoomContext& room, const std::uint8_t* data, std::uint16_t size);

struct RoomHandlerRow {
    std::uint16_t sub;
    const char* name;
    RoomMessageHandler handle;
};

// The rows of each main command.
std::span<const RoomHandlerRow> LogonHandlers();       // 11
std::span<const RoomHandlerRow> UserHandlers();        // 12
std::span<const RoomHandlerRow> RoomInfoHandlers();    // 13
std::span<const RoomHandlerRow> TableStatusHandlers(); // 14
std::span<const RoomHandlerRow> SystemHandlers();      // 16
std::span<const RoomHandlerRow> MatchHandlers();       // 17
std::span<const RoomHandlerRow> OnlineHandlers();      // 18
std::span<const RoomHandlerRow> RelayHandlers();       // 20

// Hands one message to its handler. The room's last-receive time is set first.
void DispatchRoomMessage(CRoomContext& room, CMD_Command command, void* data, std::uint16_t size,
                         IClientSocket* socket);

// Handlers other files call.
bool OnContestLevel(CRoomContext& room, const std::uint8_t* data, std::uint16_t size);
// Stores the room's online count in the game list and tells the scripts.
void UpdateServerOnline(CRoomContext& room, std::uint32_t count);
