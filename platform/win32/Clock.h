// The clock seam: window timers, the render loop and anything else paced in milliseconds
// read time through IClock, so tests drive them with a fake clock instead of waiting.
#pragma once

#include <cstdint>

namespace win32 {

class IClock {
public:
    virtual ~IClock() = default;
    // Monotonic milliseconds; only differences matter.
    virtual std::uint64_t NowMs() const = 0;
};

// The real monotonic clock (GetTickCount64).
IClock& SystemClock();

}  // namespace win32
