// The recently played rooms, kept in the key store (the registry of the original platform)
// under "Software\MiravelGame\MiravelClient\PlayedRecord\Record[i]", i from 0 to
// [GameFrame] MaxHistoryItem - 1, each key with the numbers (REG_DWORD) "GameKindID",
// "ServerID" and "HeightTime" (when the room was last entered). The room windows write
// them; the lobby creates the keys and lists the rooms they name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

class CGameListData;

struct PlayedRecord {
    std::uint32_t dwKindID = 0;
    std::uint32_t dwServerID = 0;
    std::uint32_t dwTime = 0;  // "HeightTime"; 0 when missing
};

// The key path of record `index`.
std::string PlayedRecordKey(int index);

// Creates the parent key and every missing record key of 0 to count - 1 with the three
// numbers 0. Existing keys are left as they are.
void LoadPlayedRecords(int count);

// Record `index`, or nothing when its key does not open or lacks "GameKindID" or
// "ServerID".
std::optional<PlayedRecord> ReadPlayedRecord(int index);

// Lists the recently played rooms to the scripts: nothing unless the game list holds type
// 101 or [GameFrame] GameHistory is non-zero; otherwise, for each record that names a room
// of the list, "ADD_MATCH_SERVER_ITEM" for a match room and "ADD_RECENT_SERVER_ITEM" for
// any other, with a running index of the rooms listed.
void ListRecentServers(const CGameListData& list);
