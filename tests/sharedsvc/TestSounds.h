// Sounds made by the tests: 16-bit stereo PCM WAV files of a quiet tone.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/brannic/LittleEndian.h"

namespace testsounds {

using LittleEndian::AppendU16;
using LittleEndian::AppendU32;

// A WAV file of `ms` milliseconds of a 440 Hz tone at 44100 Hz.
inline std::vector<std::uint8_t> ToneWav(unsigned ms)
{
    const std::uint32_t rate = 44100;
    const std::uint32_t frames = rate * ms / 1000;
    const std::uint32_t dataBytes = frames * 4;
    std::vector<std::uint8_t> out;
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    AppendU32(out, 36 + dataBytes);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    AppendU32(out, 16);
    AppendU16(out, 1);  // PCM
    AppendU16(out, 2);
    AppendU32(out, rate);
    AppendU32(out, rate * 4);
    AppendU16(out, 4);
    AppendU16(out, 16);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    AppendU32(out, dataBytes);
    for (std::uint32_t i = 0; i < frames; ++i) {
        auto sample = static_cast<std::int16_t>(3000 * std::sin(2 * 3.14159265 * 440 * i / rate));
        AppendU16(out, static_cast<std::uint16_t>(sample));
        AppendU16(out, static_cast<std::uint16_t>(sample));
    }
    return out;
}

}  // namespace testsounds
