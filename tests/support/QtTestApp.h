// The Qt application object and nested event loops for tests (no display needed).
#pragma once

#include <chrono>
#include <functional>

namespace testsupport {

// The kinds of Qt application a test program may need, weakest first.
enum class QtAppKind { Core, Gui, Widgets };
using QtAppMaker = void (*)();

// Registers, while the program starts (from a namespace-scope initialiser of the support
// code that needs it), a kind of application stronger than the core and how to make it.
// A program has one application for its whole run, made by whichever test comes first, so
// it must be of the strongest kind that any of its tests needs, whatever their order.
bool RegisterQtApplication(QtAppKind kind, QtAppMaker make);

// Makes the program's application when none exists: the strongest kind registered, else a
// QCoreApplication. Kept to the end of the process.
void EnsureQtApplication();

// Runs a nested Qt event loop (as a modal dialog does) until `done` answers true (checked
// every millisecond). Gives up after `safetyMs` of real time and answers false.
bool RunNestedLoopUntil(const std::function<bool()>& done, int safetyMs = 5000);

// How a pass of the loop is timed by LongestLoopStall.
enum class StallClock {
    // Real time less the time the thread waited for a processor of a busy machine (the
    // kernel counts it in /proc/thread-self/schedstat): a wait of the loop's own, in poll or
    // waitpid, is a stall.
    RealLessRunQueueWait,
    // The thread's own processor time: what the loop's work costs, whatever else the
    // machine (or the machine it runs on) does meanwhile.
    ThreadProcessorTime,
};

// Runs a nested loop as RunNestedLoopUntil does, with `act` done in its first pass, and
// answers the longest time between two passes as `clock` tells it: the loop's longest
// stall, `act` and what the loop ran meanwhile included. `finished` (when given) says
// whether `done` answered true in time.
std::chrono::milliseconds LongestLoopStall(const std::function<void()>& act, const std::function<bool()>& done,
                                           int safetyMs = 10000, bool* finished = nullptr,
                                           StallClock clock = StallClock::RealLessRunQueueWait);

// A quit taken inside a nested loop ends every Qt loop and keeps later ones from running
// (the program is ending then). Lets Qt's loops run again for the tests that follow in the
// same process; call it at the top level, after the quit was taken with PeekMessage.
void AllowLoopsAgain();

}  // namespace testsupport
