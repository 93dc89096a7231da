// Questions to the X server about the desktop, through an xcb connection: atoms, window
// properties, the window manager that runs and what it supports, and the top-level windows
// of the desktop. Errors come back with their request's reply: a window that is gone gives
// an empty answer, never a failure of the program. For the X11 side of platform/win32.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <string>
#include <vector>

namespace win32::xcbdesktop {

// Qt's own connection; null without an X display.
xcb_connection_t* QtConnection();

// The root window of the connection's first screen; XCB_WINDOW_NONE without a connection.
xcb_window_t Root(xcb_connection_t* connection);

// The atom of `name`; XCB_ATOM_NONE when the server did not answer.
xcb_atom_t Atom(xcb_connection_t* connection, const char* name);

// The 32-bit values of a window's property of that type; empty when it has none (or there
// is no such window). At most `limit` values are read.
std::vector<std::uint32_t> Values32(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
                                    xcb_atom_t type, std::uint32_t limit = 1);

// A window's text property (STRING) as it stands, up to 1024 bytes; empty when it has none.
std::string Text(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property);

// The window manager's check window when one runs: the root names it and it names itself
// (a window manager that ended leaves the root's property naming a window that is gone).
// XCB_WINDOW_NONE when none runs.
xcb_window_t RunningWindowManager(xcb_connection_t* connection, xcb_window_t root);

// Whether a window manager runs and says it supports the hint `name` (_NET_SUPPORTED).
bool WindowManagerSupports(xcb_connection_t* connection, xcb_window_t root, const char* name);

// _NET_WM_MOVERESIZE's actions used here, and the message asking the window manager to do
// one to `window` with `button` held, from the pointer's place (x, y) on the root (as an
// application's own request); `moveResize` is the atom _NET_WM_MOVERESIZE. Sent, not flushed.
inline constexpr std::uint32_t kMoveResizeMove = 8;
inline constexpr std::uint32_t kMoveResizeCancel = 11;
void SendMoveResize(xcb_connection_t* connection, xcb_window_t root, xcb_atom_t moveResize, xcb_window_t window,
                    int x, int y, std::uint32_t action, std::uint32_t button);

// The top-level windows of the desktop that applications made: those the running window
// manager manages (_NET_CLIENT_LIST), else the mapped children of the root that are not
// override-redirect (menus, tooltips).
std::vector<xcb_window_t> TopLevelWindows(xcb_connection_t* connection, xcb_window_t root);

// The class part of a window's WM_CLASS ("vmplay" of "tarnwick\0vmplay\0"); empty when it has
// none.
std::string WindowClass(xcb_connection_t* connection, xcb_window_t window);

}  // namespace win32::xcbdesktop
