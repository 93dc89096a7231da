/*
 * Sets up a Qt widget application for tests and gives dialog tests a fixture. The maker function
 * is registered as the widget kind, so whichever test starts Qt first builds a QApplication.
 * DialogTest prepares the application and the shipped skin once per suite. Each test gets a fresh
 * message queue on the fixture's clock. RunFor pumps that queue and Qt's events.
 */
#include "tests/support/widgets/WidgetTestApp.h"

#include "platform/kavrel/MessageBox.h"
#include "platform/kavrel/SkinAttribute.h"
#include "tests/support/QtTestApp.h"

#include <QApplication>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

namespace widgettest {

namespace {

void MakeWidgetApplication()
{
    // Offscreen rendering needs no display, and it must be set before the QApplication is built.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // These are static because QApplication keeps references to argc and argv for as long as it
    // lives.
    static int argc = 1;
    static char name[] = "kavrel-test";
    static char* argv[] = {name, nullptr};
    // Never deleted, so the application lasts for the whole test process.
    new QApplication(argc, argv);
}

// A program that links the widget tests makes a widget application, whichever test is first.
[[maybe_unused]] const bool kRegistered = testsupport::RegisterQtApplication(testsupport::QtAppKind::Widgets, MakeWidgetApplication);

}  // namespace

void EnsureWidgetApplication()
{
    testsupport::EnsureQtApplication();
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
        // Widgets without a QApplication abort inside Qt with no hint of the cause.
        std::fprintf(stderr, "a test made a Qt application without widgets before a widget test ran\n");
        std::abort();
    }
}

void ApplyShippedSkin()
{
    Kavrel::CSkinRecordFile record;
    record.Open(TARNWICK_SKIN_DIR);
    Kavrel::SkinAttribute().LoadSkinAttribute(record);
}

void DialogTest::SetUpTestSuite()
{
    EnsureWidgetApplication();
    ApplyShippedSkin();
}

void DialogTest::SetUp() { queue = std::make_unique<win32::CMessageQueue>(clock); }

void DialogTest::TearDown()
{
    QApplication::closeAllWindows();
    // Windows closed above are deleted here, while the queue they may use still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    queue.reset();
}

void DialogTest::RunFor(std::uint64_t ms)
{
    // Time advances in 100 ms steps, so RunFor(250) runs steps at 0, 100 and 200 and moves the
    // clock 300 ms; RunFor(0) does nothing.
    for (std::uint64_t done = 0; done < ms; done += 100) {
        clock.Advance(100);
        MSG msg;
        while (PeekMessage(&msg, PM_REMOVE))
            DispatchMessage(&msg);
        QCoreApplication::processEvents();
    }
}

void DialogTest::Shot(QWidget& widget, const std::string& name)
{
    // Pictures are saved only when KAVREL_SHOTS names a folder, as <folder>/<name>.png.
    const char* folder = std::getenv("KAVREL_SHOTS");
    if (folder == nullptr || *folder == '\0')
        return;
    widget.grab().save(QString::fromStdString(std::string(folder) + "/" + name + ".png"));
}

}  // namespace widgettest
