/*
 * Packs the compiled-in version numbers into one 32-bit word.
 */
#include "foundation/ClientVersion.h"

ClientVersion GetClientVersion()
{
    return ClientVersion{TARNWICK_VERSION_MAJOR, TARNWICK_VERSION_MINOR, TARNWICK_VERSION_BUILD,
                         TARNWICK_VERSION_REVISION};
}

std::uint32_t MakeVersionWord(const ClientVersion& version)
{
    return (version.major & 0xFFu) | ((version.minor & 0xFFu) << 8) | ((version.build & 0xFFu) << 16) |
           ((version.revision & 0xFFu) << 24);
}
