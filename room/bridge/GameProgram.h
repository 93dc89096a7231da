// What a room needs to start its game's program: the room token, the program's path and
// arguments, and the values of "Config.INI" in the game's folder.
//
// The program is the kind's process name without ".exe" (foundation/GameListRecords.h
// GameProgramName) in the program folder, started by that absolute path: a process name
// that is not one plain file name names no program. The game's folder is GetGameFolderName
// of the same process name (docs/rooms.md, "The game's folder").
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "foundation/GameListRecords.h"

// "0x8" then, as decimal numbers, the room record's address (as a signed 32-bit number),
// its base port, the time and `secret`, 64 bits from the system's random source: the
// token, and the names made from it, cannot be guessed by another user.
std::string MakeRoomToken(const tagGameServer& server, std::time_t now, std::uint64_t secret);
// 64 bits from the system's random source.
std::uint64_t MakeTokenSecret();

// The game program's absolute path (GBK), or nothing for a process name that names none
// (or without a program folder).
std::optional<std::string> GameProgramPath(const std::string& programFolder, const tagGameKind& kind);

// The arguments after the program's own name: "/RoomToken:<token>", "/ServerType:<flags>",
// "/HideUserInfo:<0 or 1>", "/ProcessName:<process name>".
std::vector<std::string> GameArguments(const std::string& token, std::uint16_t roomTypeFlags, bool hideUserInfo,
                                       const tagGameKind& kind);

// "Config.INI" of the game's folder (GBK); empty when the game has no folder.
std::string GameConfigFile(const std::string& programFolder, const tagGameKind* kind);
// The table animation: [TABLE] AnimateID (519 when missing) when [GameFrame]
// EnableTableAnimate of "GameClient.INI" is set, else 0.
int ReadTableAnimateId(const std::string& programFolder, const tagGameKind* kind);
// [GameOption] MiniFrame: the lobby's frame is minimised when the game starts.
bool ReadMinimizeOnStart(const std::string& programFolder, const tagGameKind* kind);
// [GameOption] HandshakeTimeout: the seconds a started game has to announce itself (from 1
// to 600; 30 when missing or out of range), in milliseconds.
std::uint32_t ReadHandshakeTimeoutMs(const std::string& programFolder, const tagGameKind* kind);
