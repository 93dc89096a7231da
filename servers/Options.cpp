/*
 * Turns the platform server's command-line words into ServerOptions, and a dotted version text
 * into a version word. ParseServerOptions walks the arguments as pairs of name and value; only
 * --help and -h stand alone. It checks each value with ParseUnsigned or inet_pton and stops at the
 * first bad one, with a message in `error`; a later repeat of an option overwrites the earlier
 * value. After the walk it derives the rooms' first port from the lobby's unless --room-port was
 * named. ParseVersionWord packs four numbers of 0 to 255 into one word, the first number in the
 * lowest byte.
 */
#include "servers/Options.h"

#include <arpa/inet.h>
#include <charconv>

namespace SimServer {

// The usage text; its defaults of 9910, 9920 and 9930 are the ones set by ServerOptions and by the
// room-port derivation at the end of ParseServerOptions.
const char* const kServerUsage =
    "usage: PlatformServer [--bind ADDRESS] [--logon-port PORT] [--accounts FILE]\n"
    "                      [--faults FILE] [--log FILE] [--min-version A.B.C.D]\n"
    "                      [--lobby-address TEXT] [--game-list FILE]\n"
    "                      [--lobby-port PORT] [--items FILE] [--wheel-seed N] [--room-port PORT]\n"
    "                      [--match-countdown MS] [--match-time MS]\n"
    "The log-on server listens on PORT, PORT+1 and PORT+2 (default 9910; 0 finds free ports),\n"
    "the lobby server on its port and the two after it (default 9920), the room servers on\n"
    "runs of three ports from --room-port on, one run per room (default: 10 after the lobby's\n"
    "port, 9930; free ports when the lobby's port is 0; 0: free ports).\n"
    "\"READY logon=PORT lobby=PORT\" is printed once the server listens.\n";

namespace {

// Accepts only a whole text of decimal digits no larger than `limit`. On any other character
// from_chars stops short of the end, so "80x" fails. It reports an error on empty text or on a
// number beyond 64 bits. For an unsigned target it takes no sign, so "-1" fails too.
bool ParseUnsigned(const std::string& text, std::uint64_t limit, std::uint64_t& value)
{
    const char* end = text.data() + text.size();
    auto [at, ec] = std::from_chars(text.data(), end, value);
    return !text.empty() && ec == std::errc() && at == end && value <= limit;
}

}  // namespace

bool ParseVersionWord(const std::string& text, std::uint32_t& word)
{
    std::uint32_t result = 0;
    std::size_t start = 0;
    for (int i = 0; i < 4; ++i) {
        // Each of the first three numbers must be followed by a dot and the fourth by none. With
        // "1.2.3" the search at i = 2 finds no dot and fails; with "1.2.3.4.5" the search at i = 3
        // finds one and fails.
        const std::size_t dot = text.find('.', start);
        if ((i < 3) == (dot == std::string::npos))
            return false;
        std::uint64_t part = 0;
        // An empty part, as in "1..2.3", fails here because ParseUnsigned rejects empty text.
        if (!ParseUnsigned(text.substr(start, dot == std::string::npos ? std::string::npos : dot - start), 255, part))
            return false;
        result |= static_cast<std::uint32_t>(part) << (8 * i);
        start = dot + 1;
    }
    // `word` is written only on success, so a failed parse leaves the caller's value as it was.
    word = result;
    return true;
}

bool ParseServerOptions(const std::vector<std::string>& arguments, ServerOptions& options, std::string& error)
{
    // Set by --room-port. Without it the rooms' first port is derived after the walk: lobby 9920
    // gives 9930, while lobby 0 or a lobby above 65523 gives 0, free ports, because 65523 + 10 is
    // the last start that leaves room for three ports.
    bool roomPortGiven = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& name = arguments[i];
        if (name == "--help" || name == "-h") {
            options.help = true;
            continue;
        }
        // Every option but --help takes the next argument as its value. A last word with no value
        // is reported as a missing value when it starts with "--", and as an unknown argument
        // otherwise.
        if (i + 1 >= arguments.size()) {
            error = name.rfind("--", 0) == 0 ? name + " needs a value" : "unknown argument " + name;
            return false;
        }
        const std::string& value = arguments[++i];
        std::uint64_t number = 0;
        if (name == "--bind") {
            in_addr address{};
            if (inet_pton(AF_INET, value.c_str(), &address) != 1) {
                error = "--bind needs an IPv4 address";
                return false;
            }
            options.bindAddress = value;
        } else if (name == "--logon-port") {
            // Ports go up to 65533 only, because each server also listens on the two ports after
            // its own.
            if (!ParseUnsigned(value, 65533, number)) {
                error = "--logon-port needs a port of 0 to 65533";
                return false;
            }
            options.logonPort = static_cast<std::uint16_t>(number);
        } else if (name == "--accounts") {
            options.accountsFile = value;
        } else if (name == "--faults") {
            options.faultsFile = value;
        } else if (name == "--log") {
            options.logFile = value;
        } else if (name == "--min-version") {
            if (!ParseVersionWord(value, options.minVersionWord)) {
                error = "--min-version needs four numbers such as 1.0.0.1";
                return false;
            }
        } else if (name == "--lobby-address") {
            options.lobbyAddress = value;
        } else if (name == "--game-list") {
            options.gameListFile = value;
        } else if (name == "--lobby-port") {
            if (!ParseUnsigned(value, 65533, number)) {
                error = "--lobby-port needs a port of 0 to 65533";
                return false;
            }
            options.lobbyPort = static_cast<std::uint16_t>(number);
        } else if (name == "--items") {
            options.itemsFile = value;
        } else if (name == "--room-port") {
            if (!ParseUnsigned(value, 65533, number)) {
                error = "--room-port needs a port of 0 to 65533";
                return false;
            }
            options.roomPort = static_cast<std::uint16_t>(number);
            // Remembered so that an explicit --room-port 0, meaning free ports, is not replaced by
            // the default derived from the lobby.
            roomPortGiven = true;
        } else if (name == "--match-countdown" || name == "--match-time") {
            // Zero is refused as well; the upper bound of 86400000 ms is one day.
            if (!ParseUnsigned(value, 86400000, number) || number == 0) {
                error = name + " needs a time of 1 to 86400000 ms";
                return false;
            }
            (name == "--match-countdown" ? options.matchCountdownMs : options.matchTimeMs) =
                static_cast<std::uint32_t>(number);
        } else if (name == "--wheel-seed") {
            if (!ParseUnsigned(value, 0xFFFFFFFFu, number)) {
                error = "--wheel-seed needs a number";
                return false;
            }
            options.wheelSeed = static_cast<std::uint32_t>(number);
        } else {
            error = "unknown option " + name;
            return false;
        }
    }
    // Rooms follow a lobby on fixed ports on fixed ports of their own, so that a server
    // started again is found where the clients' game lists say; with a lobby on free ports
    // the rooms take free ports too.
    if (!roomPortGiven)
        options.roomPort = options.lobbyPort != 0 && options.lobbyPort <= 65533 - kRoomPortsAfterLobby
                               ? static_cast<std::uint16_t>(options.lobbyPort + kRoomPortsAfterLobby)
                               : 0;
    return true;
}

}  // namespace SimServer
