#include "platform/win32/CrtRand.h"

#include <cstdint>

namespace win32 {
namespace {

std::uint32_t g_state = 1;  // the run-time's state before any seed

}  // namespace

void CrtSrand(unsigned int seed) { g_state = seed; }

int CrtRand()
{
    g_state = g_state * 214013u + 2531011u;
    return static_cast<int>((g_state >> 16) & kCrtRandMax);
}

}  // namespace win32
