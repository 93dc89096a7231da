// Monotonic millisecond tick, for intervals only (never for a time shown or stored).
#pragma once

#include <cstdint>

#include "platform/win32/WinTypes.h"

// Milliseconds since an arbitrary start; wraps after about 49.7 days like the original.
DWORD GetTickCount();
// The same tick without wrapping.
std::uint64_t GetTickCount64();
