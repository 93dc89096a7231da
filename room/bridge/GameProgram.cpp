/*
 * Builds what a room needs to start its game program: a token from the room record, the clock and
 * 64 random bits, the program's path and its four fixed arguments, and three values from the game
 * folder's Config.INI. Each reader finds that file through GameConfigFile and falls back to a
 * fixed value when the game has no folder.
 */
#include "room/bridge/GameProgram.h"

#include "foundation/FrameSettings.h"
#include "platform/win32/Profile.h"

#include <cerrno>
#include <cstdio>
#include <random>
#include <sys/random.h>

std::string MakeRoomToken(const tagGameServer& server, std::time_t now, std::uint64_t secret)
{
    char token[64];
    // The address is cast to int32 first, so a high address prints as a negative number. The
    // 64-byte buffer holds the longest case: 3 + 11 + 5 + 20 + 20 = 59 characters and the NUL.
    std::snprintf(token, sizeof token, "0x8%ld%ld%ld%llu", static_cast<long>(static_cast<std::int32_t>(server.dwServerAddr)),
                  static_cast<long>(server.wServerPort), static_cast<long>(now),
                  static_cast<unsigned long long>(secret));
    return token;
}

std::uint64_t MakeTokenSecret()
{
    std::uint64_t secret = 0;
    auto* bytes = reinterpret_cast<unsigned char*>(&secret);
    std::size_t got = 0;
    // getrandom may return fewer bytes than asked, so the loop goes on filling from where it
    // stopped; EINTR retries, and any other error ends the loop.
    while (got < sizeof secret) {
        const ssize_t n = ::getrandom(bytes + got, sizeof secret - got, 0);
        if (n > 0)
            got += static_cast<std::size_t>(n);
        else if (n < 0 && errno != EINTR)
            break;
    }
    // When the loop ended short, two 32-bit draws fill the low and high halves and are XORed over
    // whatever bytes were already got.
    if (got < sizeof secret)
        secret ^= std::random_device{}() | std::uint64_t{std::random_device{}()} << 32;  // no getrandom: the library's source
    return secret;
}

std::optional<std::string> GameProgramPath(const std::string& programFolder, const tagGameKind& kind)
{
    const std::optional<std::string> name = GameProgramName(kind.szProcessName);
    if (!name || programFolder.empty())
        return std::nullopt;
    return programFolder + "/" + *name;
}

std::vector<std::string> GameArguments(const std::string& token, std::uint16_t roomTypeFlags, bool hideUserInfo,
                                       const tagGameKind& kind)
{
    return {"/RoomToken:" + token, "/ServerType:" + std::to_string(roomTypeFlags),
            std::string("/HideUserInfo:") + (hideUserInfo ? "1" : "0"),
            std::string("/ProcessName:") + kind.szProcessName};
}

std::string GameConfigFile(const std::string& programFolder, const tagGameKind* kind)
{
    const std::string folder = kind != nullptr ? GetGameFolderName(*kind) : std::string();
    if (folder.empty())
        return {};
    return programFolder + "/" + folder + "/Config.INI";
}

int ReadTableAnimateId(const std::string& programFolder, const tagGameKind* kind)
{
    if (GetFrameSettings().m_nEnableTableAnimate == 0)
        return 0;
    const std::string file = GameConfigFile(programFolder, kind);
    // A game without a folder gets the same 519 that a missing key would give.
    if (file.empty())
        return 519;
    return static_cast<int>(win32::GetPrivateProfileIntA("TABLE", "AnimateID", 519, file.c_str()));
}

bool ReadMinimizeOnStart(const std::string& programFolder, const tagGameKind* kind)
{
    const std::string file = GameConfigFile(programFolder, kind);
    return !file.empty() && win32::GetPrivateProfileIntA("GameOption", "MiniFrame", 0, file.c_str()) != 0;
}

std::uint32_t ReadHandshakeTimeoutMs(const std::string& programFolder, const tagGameKind* kind)
{
    constexpr std::uint32_t kDefaultSeconds = 30;
    const std::string file = GameConfigFile(programFolder, kind);
    const std::uint32_t seconds =
        file.empty() ? kDefaultSeconds
                     : win32::GetPrivateProfileIntA("GameOption", "HandshakeTimeout", kDefaultSeconds, file.c_str());
    // Only values from 1 to 600 are taken: 45 gives 45000 ms, while 0 or 700 give 30000 ms.
    return (seconds >= 1 && seconds <= 600 ? seconds : kDefaultSeconds) * 1000;
}
