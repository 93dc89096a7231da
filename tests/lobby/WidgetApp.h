// The Qt application of the lobby's tests: a widget application on the offscreen platform
// (the dialogs need widgets; the sockets and the message queue need its event loop), with
// the shipped skin's attributes. Header only.
#pragma once

#include <QApplication>

#include <cstdlib>

#include "platform/kavrel/SkinAttribute.h"

inline void EnsureWidgetApplication()
{
    if (QCoreApplication::instance() != nullptr)
        return;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "lobby-test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
    Kavrel::CSkinRecordFile record;
    record.Open(TARNWICK_SKIN_DIR);
    Kavrel::SkinAttribute().LoadSkinAttribute(record);
}
