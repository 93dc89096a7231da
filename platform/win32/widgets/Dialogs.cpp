/*
 * Builds the Qt application object and the few dialogs and desktop queries the program needs,
 * falling back to standard error or fixed sizes when there is no display. CreateApplication probes
 * the X display with xcb before it chooses between QApplication and QCoreApplication.
 * HasGuiApplication is the test the other calls use to decide whether widgets can be made.
 */
#include "platform/win32/widgets/Dialogs.h"

#include "platform/win32/CodePage.h"

#include <QAccessible>
#include <QApplication>
#include <QMessageBox>
#include <QScreen>

#include <cstdio>
#include <cstdlib>

#include <xcb/xcb.h>

namespace win32 {

int MessageBox(const char* gbkText, const char* gbkCaption, unsigned type)
{
    QString text = QString::fromStdString(GbkToUtf8(gbkText ? gbkText : ""));
    QString caption = QString::fromStdString(GbkToUtf8(gbkCaption ? gbkCaption : ""));
    // The offscreen and minimal platforms have a GUI application but show nothing, so they are
    // handled as if there were no display.
    if (!HasGuiApplication() || QGuiApplication::platformName() == QLatin1String("offscreen") ||
        QGuiApplication::platformName() == QLatin1String("minimal")) {
        std::fprintf(stderr, "%s: %s\n", caption.toLocal8Bit().constData(), text.toLocal8Bit().constData());
        return IDOK;
    }
    // Only the MB_ICONERROR bit changes the icon; any other type, MB_ICONINFORMATION included,
    // shows the information icon.
    QMessageBox box((type & MB_ICONERROR) ? QMessageBox::Critical : QMessageBox::Information, caption, text,
                    QMessageBox::Ok);
    box.exec();
    return IDOK;
}

namespace {

// A connection to the X server of DISPLAY, or null when there is none or it refuses.
xcb_connection_t* ConnectToDisplay()
{
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
        return nullptr;
    xcb_connection_t* connection = xcb_connect(display, nullptr);
    // xcb_connect reports failure through the connection's error flag rather than a null pointer,
    // so a failed connection is still disconnected here.
    if (connection != nullptr && xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        connection = nullptr;
    }
    return connection;
}

}  // namespace

bool CanOpenDisplay()
{
    xcb_connection_t* connection = ConnectToDisplay();
    if (connection != nullptr)
        xcb_disconnect(connection);
    return connection != nullptr;
}

std::unique_ptr<QCoreApplication> CreateApplication(int& argc, char** argv, const std::function<void()>& onXDisplay)
{
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    // Any QT_QPA_PLATFORM value that does not begin with xcb, such as wayland or offscreen, skips
    // the probe and always gets a widget application.
    bool otherPlatform = platform && *platform && std::string_view(platform).substr(0, 3) != "xcb";
    if (otherPlatform)
        return std::make_unique<QApplication>(argc, argv);
    // The probe stays connected until the toolkit has its own connection: an X server
    // whose last client leaves resets itself, and the toolkit would wait for that.
    if (xcb_connection_t* probe = ConnectToDisplay()) {
        if (onXDisplay)
            onXDisplay();
        auto application = std::make_unique<QApplication>(argc, argv);
        // The probe is dropped only once QApplication has been built, so the server never sees its
        // client count fall to zero in between.
        xcb_disconnect(probe);
        return application;
    }
    // No answering display gives a core application, on which HasGuiApplication is false.
    return std::make_unique<QCoreApplication>(argc, argv);
}

bool HasGuiApplication()
{
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

void StartAccessibility()
{
    // Calling isActive is what sets the bridge going here; its answer is not used.
    if (HasGuiApplication())
        QAccessible::isActive();
}

}  // namespace win32

namespace win32 {

void RegisterWindowClass(const char* className)
{
    // A null or empty name leaves the application name as it was.
    if (className && *className)
        QCoreApplication::setApplicationName(QString::fromStdString(GbkToUtf8(className)));
}

void GetWorkAreaSize(int& width, int& height)
{
    QScreen* screen = HasGuiApplication() ? QGuiApplication::primaryScreen() : nullptr;
    QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    width = area.width();
    height = area.height();
}

}  // namespace win32
