#include "tests/platform/zeltor/EventPump.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>

#include <cstdlib>

#include <unistd.h>

namespace ZeltorTest {

void EnsureApplication()
{
#ifdef TARNWICK_TEST_PROGRAM_DIR
    // Where the component loader finds libZeltor.so; kept when CTest set it.
    ::setenv("TARNWICK_PROGRAM_DIR", TARNWICK_TEST_PROGRAM_DIR, 0);
#endif
    if (QCoreApplication::instance() != nullptr) return;
    static int argc = 1;
    static char name[] = "test_zeltor";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    (void)app;
}

bool PumpUntil(const std::function<bool()>& done, int safetyMs)
{
    EnsureApplication();
    QDeadlineTimer deadline(safetyMs);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (!done()) usleep(100);
    }
    return true;
}

void PumpPending()
{
    EnsureApplication();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace ZeltorTest
