/*
 * Keeps recently played rooms as numbered subkeys under a per-user registry key, each holding the
 * values GameKindID, ServerID and HeightTime. LoadPlayedRecords makes sure the first `count`
 * subkeys exist, ReadPlayedRecord reads one of them back, and ListRecentServers reads up to the
 * configured maximum and fires one UI event for each room still in the game list.
 */
#include "lobby/gamelist/PlayedRecords.h"

#include "lobby/gamelist/GameListData.h"
#include "lobby/gamelist/GameListEvents.h"
#include "foundation/FrameSettings.h"
#include "platform/win32/Registry.h"
#include "platform/win32/ScopedKey.h"

namespace {

constexpr const char* kPlayedRecordParent = "Software\\MiravelGame\\MiravelClient\\PlayedRecord";
constexpr std::uint16_t kHistoryTypeID = 101;

// A value counts only when the query succeeds, its type is REG_DWORD and it fills exactly four
// bytes; anything else gives nullopt.
std::optional<std::uint32_t> ReadNumber(win32::HKEY key, const char* name)
{
    std::uint32_t type = 0;
    std::uint32_t value = 0;
    std::uint32_t size = sizeof value;
    if (win32::RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<std::uint8_t*>(&value), &size) !=
            win32::ERROR_SUCCESS ||
        type != win32::REG_DWORD || size != sizeof value)
        return std::nullopt;
    return value;
}

}  // namespace

std::string PlayedRecordKey(int index)
{
    // Index 3 gives "...\\PlayedRecord\\Record[3]".
    return std::string(kPlayedRecordParent) + "\\Record[" + std::to_string(index) + "]";
}

void LoadPlayedRecords(int count)
{
    win32::CScopedKey parent;
    // When the parent key cannot be made, no record is created at all.
    if (win32::RegCreateKeyA(win32::HKEY_CURRENT_USER, kPlayedRecordParent, parent.Out()) != win32::ERROR_SUCCESS)
        return;
    for (int i = 0; i < count; ++i) {
        const std::string path = PlayedRecordKey(i);
        win32::CScopedKey existing;
        // An existing record is left untouched, so loading keeps the history; only missing records
        // are made, with all three values set to 0.
        if (win32::RegOpenKeyA(win32::HKEY_CURRENT_USER, path.c_str(), existing.Out()) == win32::ERROR_SUCCESS)
            continue;
        win32::CScopedKey created;
        if (win32::RegCreateKeyA(win32::HKEY_CURRENT_USER, path.c_str(), created.Out()) != win32::ERROR_SUCCESS)
            continue;
        const std::uint32_t zero = 0;
        for (const char* name : {"GameKindID", "HeightTime", "ServerID"})
            win32::RegSetValueExA(created.Get(), name, 0, win32::REG_DWORD,
                                  reinterpret_cast<const std::uint8_t*>(&zero), sizeof zero);
    }
}

std::optional<PlayedRecord> ReadPlayedRecord(int index)
{
    win32::CScopedKey key;
    if (win32::RegOpenKeyA(win32::HKEY_CURRENT_USER, PlayedRecordKey(index).c_str(), key.Out()) !=
        win32::ERROR_SUCCESS)
        return std::nullopt;
    const auto kind = ReadNumber(key.Get(), "GameKindID");
    const auto server = ReadNumber(key.Get(), "ServerID");
    if (!kind || !server)
        return std::nullopt;
    // A missing kind or server drops the record, while a missing HeightTime reads as 0.
    return PlayedRecord{*kind, *server, ReadNumber(key.Get(), "HeightTime").value_or(0)};
}

void ListRecentServers(const CGameListData& list)
{
    const CFrameSettings& settings = GetFrameSettings();
    // Recent rooms are listed only when the list has type 101 or the GameHistory setting is
    // nonzero.
    if (list.FindType(kHistoryTypeID) == nullptr && settings.m_nGameHistory == 0)
        return;
    int shown = 0;
    for (int i = 0; i < settings.m_nMaxHistoryItem; ++i) {
        const std::optional<PlayedRecord> record = ReadPlayedRecord(i);
        // List ids are 16 bits, so larger stored ids are skipped rather than truncated.
        if (!record || record->dwKindID > 0xFFFF || record->dwServerID > 0xFFFF)
            continue;
        const CGameListServerItem* server = list.FindServer(static_cast<std::uint16_t>(record->dwKindID),
                                                            static_cast<std::uint16_t>(record->dwServerID));
        if (server == nullptr)
            continue;
        // A match room uses the match event, with the room's own kind id as the kind argument.
        if (server->GetServerInfo().IsMatchRoom())
            FireAddMatchServerItem(shown, server->GetServerInfo().wKindID, *server);
        else
            FireAddRecentServerItem(shown, *server);
        // Only fired items are counted, so indexes stay consecutive; if only records 0 and 2
        // resolve, they are sent as 0 and 1.
        ++shown;
    }
}
