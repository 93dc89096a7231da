/*
 * Passes a pointer drag of a top-level window to the window manager over Qt's own X connection,
 * using the xcbdesktop helpers.
 */
#include "platform/win32/widgets/WindowMove.h"

#include "platform/win32/widgets/XcbDesktop.h"

#include <QWidget>

namespace win32 {

bool HandMoveToWindowManager(QWidget& window, QPoint pressAt)
{
    xcb_connection_t* connection = xcbdesktop::QtConnection();
    const xcb_window_t root = xcbdesktop::Root(connection);
    if (connection == nullptr || !xcbdesktop::WindowManagerSupports(connection, root, "_NET_WM_MOVERESIZE"))
        return false;
    // _NET_WM_MOVERESIZE takes root coordinates in device pixels. A press at (100, 40) with a
    // ratio of 2 is sent as (200, 80), with the move action and button 1.
    const qreal ratio = window.devicePixelRatioF();
    xcb_ungrab_pointer(connection, XCB_CURRENT_TIME);
    xcbdesktop::SendMoveResize(connection, root, xcbdesktop::Atom(connection, "_NET_WM_MOVERESIZE"),
                               static_cast<xcb_window_t>(window.winId()), qRound(pressAt.x() * ratio),
                               qRound(pressAt.y() * ratio), xcbdesktop::kMoveResizeMove, 1);
    xcb_flush(connection);
    return true;
}

}  // namespace win32
