/*
 * Reads the lobby's [GameFrame] integers with GetPrivateProfileIntA and keeps them in one
 * function-local static.
 */
#include "lobby/LobbySettings.h"

#include "platform/win32/Profile.h"

#include <algorithm>

namespace {

int ReadInt(const char* key, int fallback, const std::string& iniPath)
{
    return static_cast<int>(win32::GetPrivateProfileIntA("GameFrame", key, fallback, iniPath.c_str()));
}

}  // namespace

void CLobbySettings::Load(const std::string& iniPath)
{
    // Clamped after reading, so a file value of 0 or -5 becomes 1 and a negative MaxHistoryItem
    // becomes 0; OvikLobby and GameHistory are kept as read.
    nFloatDividend = std::max(ReadInt("FloatDividend", 1, iniPath), 1);
    nOvikLobby = ReadInt("OvikLobby", 0, iniPath);
    nGameHistory = ReadInt("GameHistory", 0, iniPath);
    nMaxHistoryItem = std::max(ReadInt("MaxHistoryItem", 3, iniPath), 0);
}

CLobbySettings& GetLobbySettings()
{
    static CLobbySettings settings;
    return settings;
}
