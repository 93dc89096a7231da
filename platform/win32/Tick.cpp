/*
 * Reads the monotonic clock as milliseconds; GetTickCount keeps only the low 32 bits of that
 * count.
 */
#include "platform/win32/Tick.h"

#include <ctime>

std::uint64_t GetTickCount64()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Whole seconds become milliseconds and the nanoseconds are cut down to whole milliseconds: 2
    // s and 345678901 ns give 2345.
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
}

DWORD GetTickCount() { return static_cast<DWORD>(GetTickCount64()); }
