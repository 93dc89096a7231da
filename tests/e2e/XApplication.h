// The widget application of the tests that need the real X server: one for the whole test
// program. An application made again after another was deleted leaves parts of the one
// before (its X connection's and its bus's objects) behind.
#pragma once

#include <QApplication>

#include <cstdlib>

#include "tests/support/QtTestApp.h"

namespace e2etest {

inline void MakeXApplication()
{
    ::unsetenv("QT_QPA_PLATFORM");
    static int argc = 1;
    static char name[] = "Tarnwick";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

[[maybe_unused]] inline const bool kXApplicationRegistered =
    testsupport::RegisterQtApplication(testsupport::QtAppKind::Widgets, MakeXApplication);

}  // namespace e2etest
