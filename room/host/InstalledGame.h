// Whether a room's game is installed and new enough.
//
// The game-kind record's process name must be one plain file name; its ".exe" ending (any
// case) is dropped, and the game is the executable of that name in the program folder.
// Its version is the text "A.B.C.D" of "<name>.ver" beside it. The game is outdated when
// (major, minor, build) is below the record's required version, compared in that order;
// the revision does not count. A game whose version cannot be read (no "<name>.ver", or
// one that is not a version) counts as ready: its package may carry none, and taking it
// as 0.0.0.0 would download it again at every entry. The check logs it. A game whose program
// or version file an unfinished install names (download/StagedInstall.h) is missing: its
// install has not finished, or was cut off and is put back at the next start, or was cut
// off in an installs' folder the lobby does not use (another user's) and waits for an
// install of the game.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "foundation/GameListRecords.h"

struct GameVersion {
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::uint32_t build = 0;
    std::uint32_t revision = 0;
};

enum class GameInstall {
    Ready,
    Missing,   // no such program: download it
    Outdated,  // older than required: download it
    BadName,   // the process name is not one plain file name: refused
};

// "A.B.C.D" (missing parts 0); nothing for other text.
std::optional<GameVersion> ParseGameVersion(const std::string& text);
// The four parts of a required version word (major in the top byte).
GameVersion RequiredGameVersion(std::uint32_t word);
bool IsOlderGame(const GameVersion& installed, const GameVersion& required);

// The check against the program folder (a native path).
GameInstall CheckInstalledGame(const std::string& programFolder, const tagGameKind& kind);
