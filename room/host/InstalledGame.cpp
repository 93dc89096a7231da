#include "room/host/InstalledGame.h"

#include "download/StagedInstall.h"
#include "foundation/GameListRecords.h"
#include "foundation/PathParts.h"
#include "platform/skarn/Logger.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <string_view>
#include <tuple>

std::optional<GameVersion> ParseGameVersion(const std::string& text)
{
    std::uint32_t parts[4] = {};
    int count = 0;
    std::size_t at = 0;
    while (count < 4) {
        std::size_t end = at;
        std::uint64_t value = 0;
        while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])) && value <= 0xFFFFFFFFu) {
            value = value * 10 + static_cast<std::uint64_t>(text[end] - '0');
            ++end;
        }
        if (end == at || value > 0xFFFFFFFFu)
            return std::nullopt;
        parts[count++] = static_cast<std::uint32_t>(value);
        at = end;
        if (at >= text.size() || text[at] != '.')
            break;
        ++at;
    }
    // Only blanks and a line end may follow.
    for (; at < text.size(); ++at) {
        if (!std::isspace(static_cast<unsigned char>(text[at])))
            return std::nullopt;
    }
    return GameVersion{parts[0], parts[1], parts[2], parts[3]};
}

GameVersion RequiredGameVersion(std::uint32_t word)
{
    return GameVersion{word >> 24, (word >> 16) & 0xFF, (word >> 8) & 0xFF, word & 0xFF};
}

bool IsOlderGame(const GameVersion& installed, const GameVersion& required)
{
    // Each installed part counts with its low 8 bits, as the required parts are bytes.
    return std::make_tuple(installed.major & 0xFF, installed.minor & 0xFF, installed.build & 0xFF) <
           std::make_tuple(required.major, required.minor, required.build);
}

GameInstall CheckInstalledGame(const std::string& programFolder, const tagGameKind& kind)
{
    const std::optional<std::string> name = GameProgramName(kind.szProcessName);
    if (!name)
        return GameInstall::BadName;
    // An install that is moving the game into place, or was cut off while it did (this
    // user's, or another's in a program folder they share), has not finished: the game is
    // not there yet.
    if (IsUnfinishedInstall(programFolder, {*name, *name + ".ver"}))
        return GameInstall::Missing;
    const std::string program = programFolder + "/" + *name;
    struct stat info {};
    if (::stat(program.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || ::access(program.c_str(), X_OK) != 0)
        return GameInstall::Missing;
    std::ifstream file(program + ".ver");
    std::string line;
    std::optional<GameVersion> installed;
    if (file && std::getline(file, line))
        installed = ParseGameVersion(line);
    if (!installed) {
        Skarn::Logger::Instance().LogFormat("Game %s: no readable version in %s.ver; taken as up to date",
                                            name->c_str(), name->c_str());
        return GameInstall::Ready;
    }
    return IsOlderGame(*installed, RequiredGameVersion(kind.dwRequiredVersion)) ? GameInstall::Outdated
                                                                                : GameInstall::Ready;
}
