// The Qt application object and nested event loops for tests (no display needed).
#pragma once

#include <functional>

namespace testsupport {

// Makes a QCoreApplication when none exists (kept to the end of the process).
void EnsureQtApplication();

// Runs a nested Qt event loop (as a modal dialog does) until `done` answers true (checked
// every millisecond). Gives up after `safetyMs` of real time and answers false.
bool RunNestedLoopUntil(const std::function<bool()>& done, int safetyMs = 5000);

// A quit taken inside a nested loop ends every Qt loop and keeps later ones from running
// (the program is ending then). Lets Qt's loops run again for the tests that follow in the
// same process; call it at the top level, after the quit was taken with PeekMessage.
void AllowLoopsAgain();

}  // namespace testsupport
