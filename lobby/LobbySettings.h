// The values of section [GameFrame] of "GameClient.INI" that the lobby's own code reads.
// They are read once, when the log-on window is made, with the defaults below for missing
// keys or a missing file; the main frame reads its own values from the same section.
#pragma once

#include <string>

struct CLobbySettings {
    // Money figures shown to the scripts are divided by this when it is above 1 (values
    // below 1 count as 1, so it never divides by 0).
    int nFloatDividend = 1;
    // 1: the single-list lobby ("UpdateAllGames" with type 0 lists every game; the
    // recently played rooms are not listed when the game list completes).
    int nOvikLobby = 0;
    // Non-zero: the recently played rooms are listed even without game type 101.
    int nGameHistory = 0;
    // Length of the list of recently played rooms (0 or more).
    int nMaxHistoryItem = 3;

    // Reads the values from the INI file (program text path).
    void Load(const std::string& iniPath);
};

// The program's settings.
CLobbySettings& GetLobbySettings();
