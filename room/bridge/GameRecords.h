// The records a room hands its game program, built field by field (little-endian, texts
// GBK in fixed fields of at most width - 1 bytes and a zero):
//
// Room record (2/1), 212 bytes:
//   +0 u32 the signed-in user's id        +4 u32 the room record's u32 at 8
//   +8 u32 room information value at 4     +12 u32 value at 0     +16 u32 value at 8
//   +20 u16 the user's table   +22 u16 chair   +24 u16 kind id   +26 u16 server id
//   +28 u16 room-type flags    +30 u16 chairs per table
//   +32 kind name[32]   +64 room name[32]   +96 process name[32]
//   +128 u16 second room flags   +130 the room record's bytes 108 to 187 (80)   +210 2 zeros
//
// Game-kind record (5/1), 66 bytes: u16 kind id, kind name[32], process name[32].
//
// User record (3/1): a 48-byte head, then packet fields (u16 size, u16 type, data) in a
// buffer of kUserFieldCapacity bytes:
//   head  +0 i64 gold   +8 i64 score   +16 u32 user id   +20 u32 game id   +24 u32 kept value
//         +28 u32 custom-face version   +32 u16 face id   +34 u16 level   +36 u16 table
//         +38 u16 chair   +40 u8 flags   +41 u8 member order   +42 u8 status   +43 5 zeros
//   fields 13 nickname, 304 one byte (the record's byte 181), 9 and 301 texts (each with
//         its zero), 312 the four game counters and the experience (20 bytes); for users at
//         the signed-in user's table 26 (the third amount, 8 bytes) and 27 (a text of the
//         signed-in user, with its zero); in match rooms 311 (24 bytes: rank, two values,
//         contest state, further score, u16 match group, u8 contest level, u8).
//
// System message to the game (relayed as 20/300): u16 type, u16 length of the text with its
// zero, the text (at most 1023 bytes) and its zero.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/GameListRecords.h"
#include "room/users/UserRecord.h"

inline constexpr std::size_t kGameRoomRecordSize = 212;
inline constexpr std::size_t kGameKindRecordSize = 66;
inline constexpr std::size_t kUserHeadSize = 48;
inline constexpr std::size_t kUserFieldCapacity = 8144;
inline constexpr std::size_t kSystemTextMax = 1023;

struct GameRoomFacts {
    std::uint32_t userId = 0;
    std::uint16_t table = kNoTable;
    std::uint16_t chair = kNoChair;
    const tagGameServer* server = nullptr;
    const tagGameKind* kind = nullptr;  // null: no names
    std::uint16_t roomTypeFlags = 0;
    std::uint16_t chairsPerTable = 0;
    std::uint16_t secondFlags = 0;
    std::uint32_t roomValues[3] = {};  // room information values at 0, 4 and 8
};

std::vector<std::uint8_t> BuildGameRoomRecord(const GameRoomFacts& facts);
std::vector<std::uint8_t> BuildGameKindRecord(const tagGameKind& kind);
// `sameTable`: the user sits at the signed-in user's table (fields 26 and 27, with
// `selfText`); `matchRoom`: room-type bit 0x4 (field 311).
std::vector<std::uint8_t> BuildGameUserRecord(const UserRecord& user, bool sameTable, const char* selfText,
                                              bool matchRoom);
std::vector<std::uint8_t> BuildGameSystemMessage(const char* text, std::uint16_t type);
