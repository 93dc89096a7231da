/*
 * Hands out one process-wide IClock that reads GetTickCount64, built on the first call as a
 * function-local static.
 */
#include "platform/win32/Clock.h"

#include "platform/win32/Tick.h"

namespace win32 {

namespace {
class CSystemClock final : public IClock {
public:
    std::uint64_t NowMs() const override { return GetTickCount64(); }
};
}  // namespace

IClock& SystemClock()
{
    static CSystemClock clock;
    return clock;
}

}  // namespace win32
