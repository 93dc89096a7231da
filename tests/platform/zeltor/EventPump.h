// Runs the GUI thread's Qt event loop for the component tests.
#pragma once

#include <functional>

namespace ZeltorTest {

// Makes sure a QCoreApplication exists (one per test program).
void EnsureApplication();
// Processes events until `done` holds; false when it did not within `safetyMs` (a guard
// against hangs, not a measured time).
bool PumpUntil(const std::function<bool()>& done, int safetyMs = 10000);
// Processes whatever is pending now, including zero-delay timers, a few rounds.
void PumpPending();

}  // namespace ZeltorTest
