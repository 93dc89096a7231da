// The frames of the program's other running copies, through Qt's own X connection.
#include "platform/win32/widgets/FrameWidget.h"
#include "platform/win32/widgets/XcbDesktop.h"

#include <QGuiApplication>
#include <QScreen>

#include <cstdlib>
#include <unistd.h>

namespace win32 {

std::vector<QPoint> OtherFramePlaces(const std::string& className)
{
    std::vector<QPoint> places;
    xcb_connection_t* connection = xcbdesktop::QtConnection();
    QScreen* screen = QGuiApplication::primaryScreen();
    if (connection == nullptr || screen == nullptr)
        return places;
    const xcb_window_t root = xcbdesktop::Root(connection);
    const xcb_atom_t role = xcbdesktop::Atom(connection, "WM_WINDOW_ROLE");
    const xcb_atom_t pid = xcbdesktop::Atom(connection, "_NET_WM_PID");
    // Device pixels per logical pixel, or 1 when the screen reports none. X positions are in
    // device pixels, so 300 at a ratio of 1.5 becomes 200.
    const qreal ratio = screen->devicePixelRatio() > 0 ? screen->devicePixelRatio() : 1.0;
    for (xcb_window_t window : xcbdesktop::TopLevelWindows(connection, root)) {
        if (xcbdesktop::WindowClass(connection, window) != className ||
            xcbdesktop::Text(connection, window, role) != kFrameWindowRole)
            continue;
        // Windows of this process are skipped. A window without _NET_WM_PID counts as another
        // copy's.
        const std::vector<std::uint32_t> maker = xcbdesktop::Values32(connection, window, pid, XCB_ATOM_CARDINAL);
        if (!maker.empty() && maker[0] == static_cast<std::uint32_t>(getpid()))
            continue;
        // This is the window's own origin relative to the root. A failed request simply leaves the
        // window out, and free accepts the null reply.
        xcb_translate_coordinates_reply_t* corner = xcb_translate_coordinates_reply(
            connection, xcb_translate_coordinates(connection, window, root, 0, 0), nullptr);
        if (corner != nullptr)
            places.emplace_back(static_cast<int>(corner->dst_x / ratio), static_cast<int>(corner->dst_y / ratio));
        std::free(corner);
    }
    return places;
}

}  // namespace win32
