// The room-side user record and the two partial records that update it.
//
// `UserRecord` holds what the room server tells of one user of a room. The room fills it
// field by field from the user messages (12/100 head and packet fields, 12/99, 12/101,
// 12/102, 12/107); it is never copied to or from the wire whole. The comment after each
// field is its offset in the 248-byte record that the game program's user messages are
// built from, so the bridge can lay it out byte for byte.
#pragma once

#include <cstdint>

inline constexpr std::uint16_t kNoTable = 0xFFFF;  // table and chair ids of a user without a seat
inline constexpr std::uint16_t kNoChair = 0xFFFF;
inline constexpr std::uint16_t kNoMatchGroup = 0xFFFF;
inline constexpr std::uint16_t kCustomFaceId = 0xFFFF;

// User status values.
enum : std::uint8_t {
    US_LEFT = 0,     // left the room
    US_FREE = 1,     // in the room, no seat
    US_SIT = 2,      // seated
    US_READY = 3,    // seated
    US_LOOKON = 4,   // looking on
    US_PLAYING = 5,  // playing
};

// Bits of UserRecord::cbUserFlags.
enum : std::uint8_t {
    USER_FLAG_SECOND_FACES = 0x01,
    USER_FLAG_ADMIN = 0x10,
    USER_FLAG_MARKED = 0x20,
    USER_FLAG_MASTER_RIGHT = 0x80,
};

// The master-right bit that lets a game master see user tags.
inline constexpr std::uint32_t kMasterRightSeeTags = 0x4000;

struct UserRecord {
    std::int64_t lGold = 0;          // 0
    std::int64_t lSecondAmount = 0;  // 8
    std::int64_t lThirdAmount = 0;   // 16
    std::int64_t lScore = 0;         // 24
    std::uint32_t dwUserID = 0;      // 32
    std::uint32_t dwValue36 = 0;     // 36, copied, not interpreted
    std::uint32_t dwGameID = 0;      // 40, the number shown to players
    std::uint32_t dwUserRight = 0;   // 44
    std::uint32_t dwMasterRight = 0; // 48
    char szNickName[32] = {};        // 52, NUL-ended
    char szText301[32] = {};         // 84, packet field 301
    char szText9[32] = {};           // 116, packet field 9
    std::uint32_t dwGameCounters[4] = {};  // 148: wins, ..., flees at 160; their sum is the games played
    std::uint32_t dwExperience = 0;        // 164
    std::uint32_t dwCustomFaceVersion = 0; // 168
    std::uint16_t wTableID = kNoTable;     // 172
    std::uint16_t wChairID = kNoChair;     // 174
    std::uint16_t wFaceID = 0;             // 176, kCustomFaceId: a custom face
    std::uint16_t wLevel = 0;              // 178
    std::uint8_t cbUserStatus = US_LEFT;   // 180
    std::uint8_t cbValue181 = 0;           // 181
    std::uint8_t cbUserFlags = 0;          // 182
    std::uint8_t cbMemberOrder = 0;        // 183
    std::uint8_t cbGmLevel = 0;            // 184, 0: no game-master level
    std::uint8_t cbPad185[3] = {};         // 185
    // 188-211: packet field 311.
    std::uint32_t dwRankValue = 0;         // 188
    std::uint32_t dwExtraValueA = 0;       // 192
    std::uint32_t dwContestState = 0;      // 196
    std::uint32_t dwExtraValueB = 0;       // 200
    std::uint32_t dwFurtherScore = 0;      // 204
    std::uint16_t wMatchGroup = 0;         // 208, kNoMatchGroup: none
    std::uint8_t cbContestLevel = 0;       // 210
    std::uint8_t cbValue211 = 0;           // 211
    std::uint8_t cbTail[36] = {};          // 212-247, kept as received

    std::uint32_t Wins() const { return dwGameCounters[0]; }
    std::uint32_t Flees() const { return dwGameCounters[3]; }
    // The four counters' sum in 32 bits (IUserItem::GetPlayCount).
    std::uint32_t PlayCount() const
    {
        return dwGameCounters[0] + dwGameCounters[1] + dwGameCounters[2] + dwGameCounters[3];
    }
    // The same sum in 64 bits, which never wraps: what the seat rules judge by and every
    // figure shown counts.
    std::uint64_t GamesPlayed() const
    {
        return std::uint64_t{dwGameCounters[0]} + dwGameCounters[1] + dwGameCounters[2] + dwGameCounters[3];
    }
    bool IsSeated() const { return wTableID != kNoTable; }
};

// The score figures that replace a user's (12/102, 12/107). The comments are the offsets
// of the 72-byte record the game program receives (3/3).
struct UserScoreRecord {
    std::int64_t lScore = 0;               // 0
    std::int64_t lSecondAmount = 0;        // 24, carried to the game only
    std::int64_t lGold = 0;                // 16
    std::int64_t lThirdAmount = 0;         // 32
    std::uint32_t dwGameCounters[4] = {};  // 40
    std::uint32_t dwExperience = 0;        // 56
    std::uint32_t dwLevel = 0;             // 60, carried to the game only
    std::uint32_t dwFurtherScore = 0;      // 64
    std::uint32_t dwRankValue = 0;         // 68

    // The figures of a user's record.
    static UserScoreRecord Of(const UserRecord& record);
};

struct UserStatusRecord {
    std::uint16_t wTableID = kNoTable;
    std::uint16_t wChairID = kNoChair;
    std::uint8_t cbUserStatus = US_FREE;
};
