// Work whose thread outlived its owner's bounded wait for it (a download mission, the
// patcher's worker): held here until the thread has ended, then freed. What holds it is
// never destroyed, so a late thread never outlives what it works on; the process's end
// waits for the rest a bounded time, then leaves those still busy (stuck in the system) to
// end with the process.
#pragma once

#include <functional>
#include <memory>

// Holds `work` until `running` answers false (asked at each sweep, from any thread).
void AdoptLateWork(std::shared_ptr<void> work, std::function<bool()> running);
// Frees the work whose thread has ended; true when none is left.
bool SweepLateWork();
