/*
 * Keeps one Qt application object for the test process and runs nested event loops.
 * RegisterQtApplication keeps the strongest registered maker, and EnsureQtApplication builds from
 * it or falls back to a QCoreApplication. RunNestedLoopUntil polls a condition from a 1 ms timer,
 * LongestLoopStall measures the gaps between those polls, and AllowLoopsAgain lets loops start
 * again after a quit.
 */
#include "tests/support/QtTestApp.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <time.h>

namespace testsupport {

namespace {

struct Registered {
    QtAppKind kind = QtAppKind::Core;
    QtAppMaker make = nullptr;
};

Registered& Strongest()
{
    static Registered strongest;
    return strongest;
}

}  // namespace

bool RegisterQtApplication(QtAppKind kind, QtAppMaker make)
{
    Registered& strongest = Strongest();
    // A kind replaces the kept one only when it is stronger, so Gui then Core keeps Gui, and of
    // equal kinds the first stays.
    if (strongest.make == nullptr || kind > strongest.kind)
        strongest = {kind, make};
    return true;
}

void EnsureQtApplication()
{
    if (QCoreApplication::instance() != nullptr)
        return;
    // Made again when a test's own application object came and went since: the object
    // stays for the rest of the process.
    if (const QtAppMaker make = Strongest().make) {
        make();
        return;
    }
    // Static because QCoreApplication keeps references to argc and argv for as long as it lives.
    static int argc = 1;
    static char name[] = "tarnwick-test";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
}

bool RunNestedLoopUntil(const std::function<bool()>& done, int safetyMs)
{
    if (done())
        return true;
    QEventLoop loop;
    bool finished = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (done()) {
            finished = true;
            loop.quit();
        }
    });
    poll.start(1);
    QTimer safety;
    safety.setSingleShot(true);
    QObject::connect(&safety, &QTimer::timeout, [&] { loop.quit(); });
    safety.start(safetyMs);
    loop.exec();
    // Checks done once more after the loop, so a condition that became true just as the safety
    // timer fired still counts.
    return finished || done();
}

std::chrono::milliseconds LongestLoopStall(const std::function<void()>& act, const std::function<bool()>& done,
                                           int safetyMs, bool* finished, StallClock clock)
{
    auto now = [clock]() -> std::chrono::nanoseconds {
        if (clock == StallClock::ThreadProcessorTime) {
            timespec spent {};
            ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &spent);
            return std::chrono::seconds(spent.tv_sec) + std::chrono::nanoseconds(spent.tv_nsec);
        }
        std::ifstream in("/proc/thread-self/schedstat");
        std::uint64_t onCpu = 0, waiting = 0;
        in >> onCpu >> waiting;
        // The second schedstat field is the thread's time spent waiting on a run queue.
        // Subtracting it from steady time leaves real time without that wait.
        return std::chrono::steady_clock::now().time_since_epoch() - std::chrono::nanoseconds(waiting);
    };
    auto last = now();
    std::chrono::nanoseconds longest{};
    bool acted = false;
    const bool ended = RunNestedLoopUntil(
        [&] {
            const auto at = now();
            longest = std::max(longest, at - last);
            if (!acted) {
                acted = true;
                // act runs inside the first pass, so its cost lands in the gap measured at the
                // next pass.
                act();
            }
            last = at;
            return done();
        },
        safetyMs);
    if (finished != nullptr)
        *finished = ended;
    return std::chrono::duration_cast<std::chrono::milliseconds>(longest);
}

void AllowLoopsAgain()
{
    // Qt forgets an earlier exit when its application loop starts; this one ends at once.
    QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

}  // namespace testsupport
