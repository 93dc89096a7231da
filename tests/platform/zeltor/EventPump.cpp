/*
 * Gives the component tests one Qt application and two ways to run its event loop: until a
 * condition holds, or just through what is queued now.
 */
#include "tests/platform/zeltor/EventPump.h"

#include <QCoreApplication>
#include <QEventLoop>

#include "tests/support/ProgramFolder.h"
#include "tests/support/QtTestApp.h"

namespace ZeltorTest {

void EnsureApplication()
{
    testsupport::ProgramFolder();  // where the component loader finds libZeltor.so
    testsupport::EnsureQtApplication();
}

bool PumpUntil(const std::function<bool()>& done, int safetyMs)
{
    EnsureApplication();
    return testsupport::RunNestedLoopUntil(done, safetyMs);
}

void PumpPending()
{
    EnsureApplication();
    // Several rounds, since handling one event can post another.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace ZeltorTest
