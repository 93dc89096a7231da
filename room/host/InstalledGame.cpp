#include "room/host/InstalledGame.h"

#include "download/Descriptor.h"
#include "download/StagedInstall.h"
#include "foundation/GameListRecords.h"
#include "foundation/PathParts.h"
#include "platform/skarn/Logger.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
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

namespace {

// The first line of the file `name` in the folder held by `folder` (at most 256 bytes of it),
// without its end; nothing when the file cannot be read.
std::optional<std::string> FirstLineAt(int folder, const std::string& name)
{
    const CFd file(::openat(folder, name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (!file.IsOpen() || ::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    char text[256];
    ssize_t got;
    while ((got = ::read(file.Get(), text, sizeof text)) < 0 && errno == EINTR) {
    }
    if (got <= 0)
        return std::nullopt;
    const std::string_view read(text, static_cast<std::size_t>(got));
    return std::string(read.substr(0, read.find('\n')));
}

}  // namespace

GameInstall CheckInstalledGame(const std::string& programFolder, const tagGameKind& kind)
{
    const std::optional<std::string> name = GameProgramName(kind.szProcessName);
    if (!name)
        return GameInstall::BadName;
    // The program folder, opened once: the game's files are looked at through it.
    const CFd folder(::open(programFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.IsOpen())
        return GameInstall::Missing;
    // An install that is moving the game into place, or was cut off while it did (this
    // user's, or another's in a program folder they share), has not finished: the game is
    // not there yet.
    if (IsUnfinishedInstall(folder.Get(), programFolder, {*name, *name + ".ver"}))
        return GameInstall::Missing;
    struct stat info {};
    if (::fstatat(folder.Get(), name->c_str(), &info, 0) != 0 || !S_ISREG(info.st_mode) ||
        ::faccessat(folder.Get(), name->c_str(), X_OK, 0) != 0)
        return GameInstall::Missing;
    std::optional<GameVersion> installed;
    if (const std::optional<std::string> line = FirstLineAt(folder.Get(), *name + ".ver"))
        installed = ParseGameVersion(*line);
    if (!installed) {
        Skarn::Logger::Instance().LogFormat("Game %s: no readable version in %s.ver; taken as up to date",
                                            name->c_str(), name->c_str());
        return GameInstall::Ready;
    }
    return IsOlderGame(*installed, RequiredGameVersion(kind.dwRequiredVersion)) ? GameInstall::Outdated
                                                                                : GameInstall::Ready;
}
