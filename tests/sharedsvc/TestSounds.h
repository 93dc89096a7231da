// Sounds made by the tests: 16-bit stereo PCM WAV files of a quiet tone.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace testsounds {

inline void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
inline void PutU16(std::vector<std::uint8_t>& out, std::uint16_t v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// A WAV file of `ms` milliseconds of a 440 Hz tone at 44100 Hz.
inline std::vector<std::uint8_t> ToneWav(unsigned ms)
{
    const std::uint32_t rate = 44100;
    const std::uint32_t frames = rate * ms / 1000;
    const std::uint32_t dataBytes = frames * 4;
    std::vector<std::uint8_t> out;
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    PutU32(out, 36 + dataBytes);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    PutU32(out, 16);
    PutU16(out, 1);  // PCM
    PutU16(out, 2);
    PutU32(out, rate);
    PutU32(out, rate * 4);
    PutU16(out, 4);
    PutU16(out, 16);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    PutU32(out, dataBytes);
    for (std::uint32_t i = 0; i < frames; ++i) {
        auto sample = static_cast<std::int16_t>(3000 * std::sin(2 * 3.14159265 * 440 * i / rate));
        PutU16(out, static_cast<std::uint16_t>(sample));
        PutU16(out, static_cast<std::uint16_t>(sample));
    }
    return out;
}

}  // namespace testsounds
