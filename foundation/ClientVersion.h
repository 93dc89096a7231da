// The program's version, compiled in from the project's version in CMake. The log-on and
// lobby requests carry it as the version word.
#pragma once

#include <cstdint>

struct ClientVersion {
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::uint32_t build = 0;
    std::uint32_t revision = 0;
};

ClientVersion GetClientVersion();

// The version word of the requests: byte by byte (first byte on the wire first) the low
// bytes of major, minor, build and revision.
std::uint32_t MakeVersionWord(const ClientVersion& version);
inline std::uint32_t GetClientVersionWord() { return MakeVersionWord(GetClientVersion()); }
