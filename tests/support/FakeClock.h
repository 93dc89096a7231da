// A clock that moves only when told to, for timers and loops paced in milliseconds.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/win32/Clock.h"

namespace testsupport {

class FakeClock final : public win32::IClock {
public:
    explicit FakeClock(std::uint64_t start = 1000) : m_now(start) {}
    std::uint64_t NowMs() const override { return m_now.load(); }
    void Advance(std::uint64_t ms) { m_now += ms; }
    void Set(std::uint64_t ms) { m_now = ms; }

private:
    std::atomic<std::uint64_t> m_now;
};

}  // namespace testsupport
