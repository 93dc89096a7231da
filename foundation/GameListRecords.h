// The records of the game list as the log-on server sends them (main command 72), and the
// online-count entries of the lobby server: game types, games (game kinds), match kinds,
// stations that group rooms, and the rooms (game servers).
//
// Wire layouts, little-endian, texts GBK in fixed fields (see foundation/WireRecord.h):
//
//   type 38 bytes (sub 100)        +0 u16 display number  +2 u16 type id  +4 u16 expand flag
//                                  +6 name[32]
//   game kind 84 bytes (sub 101)   +0 u32 required version (major in the top byte, then minor,
//                                  build, revision)  +4 u32 online count  +8 4 bytes kept
//                                  +12 u16 order number  +14 u16 type id  +16 u16 kind id
//                                  +18 u16 display number  +20 name[32]  +52 process name[32]
//   match kind 84 bytes (sub 106)  +0 u16 kept  +2 u16 type id  +4 u16 match kind id
//                                  +6 10 bytes kept  +16 u32 online count  +20 name[32]
//                                  +52 process name[32]
//   station 40 bytes (sub 102)     +0 u16 kept  +2 u16 kind id  +4 u16 kept  +6 u16 station id
//                                  +8 name[32]
//   server (room) 108 or 188 bytes (sub 103)
//                                  +0 u32 IPv4 address (first byte = first number)
//                                  +4 u32 online count  +8 u32 figures[3]  +20 u16 kept
//                                  +22 u16 kind id  +24 u16 server id  +26 u16 station id
//                                  (0: the room hangs under its game)  +28 u16 base port
//                                  +30 u16 kept  +32 u16 flags  +34 name[32]
//                                  +66 host name[32]  +98 10 bytes kept
//                                  +108 the 80-byte match block, on the wire only when the
//                                  flags have SERVER_FLAG_MATCH; zero otherwise:
//                                  +108 u16 first match number  +110 u16 second match number
//                                  +112 u16 match length in minutes  +114 u16 start hour
//                                  +116 u16 start minute  +118 u16 end hour  +120 u16 end minute
//                                  +122 u16 day code  +124 match text[24]
//                                  +148 u16 entry match number  +150 6 bytes kept
//                                  +156 description[32]
//   online count 8 bytes (lobby main 30, sub 5)
//                                  +0 u32 online count  +4 u16 kind id  +6 u16 server id
//
// "Kept" bytes mean nothing to the lobby; they are read and written back unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

class CRecordReader;
class CRecordWriter;

inline constexpr std::uint16_t MDM_GP_SERVER_LIST = 72;
enum : std::uint16_t {
    SUB_GP_LIST_TYPE = 100,
    SUB_GP_LIST_KIND = 101,
    SUB_GP_LIST_STATION = 102,
    SUB_GP_LIST_SERVER = 103,
    SUB_GP_LIST_FINISH = 104,
    SUB_GP_LIST_EXPAND = 105,
    SUB_GP_LIST_MATCH_KIND = 106,
};

// Bits of tagGameServer::wServerFlags.
enum : std::uint16_t {
    SERVER_FLAG_MATCH = 0x0004,     // a match room: the record carries the match block
    SERVER_FLAG_TRAINING = 0x0008,  // a training room
};

struct tagGameType {
    static constexpr std::size_t kWireSize = 38;
    std::uint16_t wDisplayNumber = 0;
    std::uint16_t wTypeID = 0;
    std::uint16_t wExpand = 0;
    char szTypeName[33] = {};
};

struct tagGameKind {
    static constexpr std::size_t kWireSize = 84;
    std::uint32_t dwRequiredVersion = 0;
    std::uint32_t dwOnLineCount = 0;
    std::uint8_t cbKept8[4] = {};
    std::uint16_t wSortID = 0;
    std::uint16_t wTypeID = 0;
    std::uint16_t wKindID = 0;
    std::uint16_t wDisplayNumber = 0;
    char szKindName[33] = {};
    char szProcessName[33] = {};
};

struct tagGameMatchKind {
    static constexpr std::size_t kWireSize = 84;
    std::uint16_t wKept0 = 0;
    std::uint16_t wTypeID = 0;
    std::uint16_t wMatchKindID = 0;
    std::uint8_t cbKept6[10] = {};
    std::uint32_t dwOnLineCount = 0;
    char szName[33] = {};
    char szProcessName[33] = {};
};

struct tagGameStation {
    static constexpr std::size_t kWireSize = 40;
    std::uint16_t wKept0 = 0;
    std::uint16_t wKindID = 0;
    std::uint16_t wKept4 = 0;
    std::uint16_t wStationID = 0;
    char szStationName[33] = {};
};

struct tagMatchBlock {
    static constexpr std::size_t kWireSize = 80;
    std::uint16_t wFirstMatchNumber = 0;
    std::uint16_t wSecondMatchNumber = 0;
    std::uint16_t wMatchMinutes = 0;
    std::uint16_t wStartHour = 0;
    std::uint16_t wStartMinute = 0;
    std::uint16_t wEndHour = 0;
    std::uint16_t wEndMinute = 0;
    std::uint16_t wDayCode = 0;
    char szMatchText[25] = {};
    std::uint16_t wEntryMatchNumber = 0;
    std::uint8_t cbKept150[6] = {};
    char szDescription[33] = {};
};

struct tagGameServer {
    static constexpr std::size_t kWireSize = 188;      // with the match block
    static constexpr std::size_t kShortWireSize = 108;  // without it
    std::uint32_t dwServerAddr = 0;
    std::uint32_t dwOnLineCount = 0;
    std::uint32_t dwFigures[3] = {};
    std::uint16_t wKept20 = 0;
    std::uint16_t wKindID = 0;
    std::uint16_t wServerID = 0;
    std::uint16_t wStationID = 0;
    std::uint16_t wServerPort = 0;
    std::uint16_t wKept30 = 0;
    std::uint16_t wServerFlags = 0;
    char szServerName[33] = {};
    char szHostName[33] = {};
    std::uint8_t cbKept98[10] = {};
    tagMatchBlock Match;

    bool IsMatchRoom() const { return (wServerFlags & SERVER_FLAG_MATCH) != 0; }
    bool IsTrainingRoom() const { return (wServerFlags & SERVER_FLAG_TRAINING) != 0; }
    // Bytes of this record on the wire: 188 for a match room, else 108.
    std::size_t WireSize() const { return IsMatchRoom() ? kWireSize : kShortWireSize; }
};

struct tagOnLineCountInfo {
    static constexpr std::size_t kWireSize = 8;
    std::uint32_t dwOnLineCount = 0;
    std::uint16_t wKindID = 0;
    std::uint16_t wServerID = 0;
};

// Each reads one record from the reader's position (check the reader's Ok() after).
void ReadRecord(CRecordReader& in, tagGameType& record);
void ReadRecord(CRecordReader& in, tagGameKind& record);
void ReadRecord(CRecordReader& in, tagGameMatchKind& record);
void ReadRecord(CRecordReader& in, tagGameStation& record);
// Reads the 108 bytes of every room, then the match block when the flags announce it; the
// block of an ordinary room is left zero.
void ReadRecord(CRecordReader& in, tagGameServer& record);
void ReadRecord(CRecordReader& in, tagMatchBlock& record);
void ReadRecord(CRecordReader& in, tagOnLineCountInfo& record);

// Each writes the record's wire form (a room: 108 or 188 bytes, as its flags say).
void WriteRecord(CRecordWriter& out, const tagGameType& record);
void WriteRecord(CRecordWriter& out, const tagGameKind& record);
void WriteRecord(CRecordWriter& out, const tagGameMatchKind& record);
void WriteRecord(CRecordWriter& out, const tagGameStation& record);
void WriteRecord(CRecordWriter& out, const tagGameServer& record);
void WriteRecord(CRecordWriter& out, const tagMatchBlock& record);
void WriteRecord(CRecordWriter& out, const tagOnLineCountInfo& record);

// The game's folder below the program folder, named after its process name: the name cut
// before "VD", else before its first "." ("LandVD.exe" and "Land.exe" give "Land"). Empty
// when the process name is not one plain file name (IsPlainFileName) or nothing is left.
std::string GetGameFolderName(const tagGameKind& kind);
// The game's program in the program folder, named after its process name without its
// ".exe" ending (any case): "Land.exe" gives "Land". Nothing when the process name is not
// one plain file name of at most 31 bytes, or nothing is left.
std::optional<std::string> GameProgramName(const char* processName);
