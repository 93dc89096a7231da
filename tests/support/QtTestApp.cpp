#include "tests/support/QtTestApp.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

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
    return finished || done();
}

void AllowLoopsAgain()
{
    // Qt forgets an earlier exit when its application loop starts; this one ends at once.
    QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

}  // namespace testsupport
