// The widget application of the shared-services tests: Qt Widgets on the offscreen
// platform (unless a platform is named), made once per process.
#pragma once

#include <QApplication>

#include <cstdlib>

namespace sharedsvctest {

inline void EnsureWidgetApplication()
{
    if (QCoreApplication::instance() != nullptr)
        return;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "test_sharedsvc";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
}

}  // namespace sharedsvctest
