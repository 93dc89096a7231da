// The exposures of a window of another client, through Qt's own X connection.
#include "platform/win32/widgets/FrameWidget.h"
#include "platform/win32/widgets/XcbDesktop.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>

#include <xcb/xcb.h>

namespace win32 {

namespace {

class ExposureFilter final : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (window == 0 || type != "xcb_generic_event_t")
            return false;
        auto* event = static_cast<xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7F) != XCB_EXPOSE)
            return false;
        if (static_cast<xcb_expose_event_t*>(message)->window != window)
            return false;  // one of Qt's own windows
        if (onExposed)
            onExposed();
        return true;
    }

    std::uint32_t window = 0;
    std::function<void()> onExposed;
};

// Lives as long as the process; installed in the application object of the moment.
ExposureFilter* Filter()
{
    static ExposureFilter* filter = new ExposureFilter;
    static QCoreApplication* installedIn = nullptr;
    if (installedIn != QCoreApplication::instance() && QCoreApplication::instance() != nullptr) {
        installedIn = QCoreApplication::instance();
        installedIn->installNativeEventFilter(filter);
        QObject::connect(installedIn, &QObject::destroyed, [] { installedIn = nullptr; });
    }
    return filter;
}

}  // namespace

void WatchWindowExposure(std::uint64_t xWindow, std::function<void()> onExposed)
{
    xcb_connection_t* connection = xcbdesktop::QtConnection();
    if (connection == nullptr)
        return;
    ExposureFilter* filter = Filter();
    filter->window = onExposed ? static_cast<std::uint32_t>(xWindow) : 0;
    filter->onExposed = std::move(onExposed);
    if (filter->window == 0)
        return;
    // Every client chooses the events it hears of a window; the engine's own choice stays.
    const std::uint32_t mask = XCB_EVENT_MASK_EXPOSURE;
    xcb_change_window_attributes(connection, filter->window, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection);
}

}  // namespace win32
