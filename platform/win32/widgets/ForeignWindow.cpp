#include "platform/win32/widgets/ForeignWindow.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace win32 {
namespace {

xcb_connection_t* Connection()
{
    auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    auto* x11 = gui ? gui->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// The error of a checked request, freed; true when the server took the request.
bool Succeeded(xcb_connection_t* connection, xcb_void_cookie_t cookie)
{
    xcb_generic_error_t* error = xcb_request_check(connection, cookie);
    std::free(error);
    return error == nullptr;
}

xcb_atom_t Atom(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

// The root and parent of a window; false when there is no such window.
bool Tree(xcb_connection_t* connection, xcb_window_t window, xcb_window_t& root, xcb_window_t& parent)
{
    xcb_query_tree_reply_t* reply = xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr);
    if (reply == nullptr)
        return false;
    root = reply->root;
    parent = reply->parent;
    std::free(reply);
    return true;
}

}  // namespace

pid_t ForeignWindowProcess(std::uint32_t window)
{
    xcb_connection_t* connection = Connection();
    if (connection == nullptr || window == 0)
        return 0;
    const xcb_atom_t property = Atom(connection, "_NET_WM_PID");
    if (property == XCB_ATOM_NONE)
        return 0;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, XCB_ATOM_CARDINAL, 0, 1), nullptr);
    pid_t pid = 0;
    if (reply != nullptr && reply->format == 32 && xcb_get_property_value_length(reply) == 4) {
        std::uint32_t value;
        std::memcpy(&value, xcb_get_property_value(reply), sizeof value);
        pid = static_cast<pid_t>(value);
    }
    std::free(reply);
    return pid;
}

bool ShowForeignWindow(std::uint32_t window, bool show)
{
    xcb_connection_t* connection = Connection();
    if (connection == nullptr || window == 0)
        return false;
    return Succeeded(connection, show ? xcb_map_window_checked(connection, window)
                                      : xcb_unmap_window_checked(connection, window));
}

bool ActivateForeignWindow(std::uint32_t window)
{
    xcb_connection_t* connection = Connection();
    xcb_window_t root = 0, parent = 0;
    if (connection == nullptr || window == 0 || !Tree(connection, window, root, parent))
        return false;
    const std::uint32_t above = XCB_STACK_MODE_ABOVE;
    const bool raised =
        Succeeded(connection, xcb_configure_window_checked(connection, window, XCB_CONFIG_WINDOW_STACK_MODE, &above));
    // The window manager's part (a pager's request: source indication 2).
    xcb_client_message_event_t message {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = Atom(connection, "_NET_ACTIVE_WINDOW");
    message.data.data32[0] = 2;
    message.data.data32[1] = XCB_CURRENT_TIME;
    if (message.type != XCB_ATOM_NONE)
        xcb_send_event(connection, 0, root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&message));
    xcb_flush(connection);
    return raised;
}

bool IsDescendantWindow(std::uint32_t window, std::uint32_t ancestor)
{
    xcb_connection_t* connection = Connection();
    if (connection == nullptr || window == 0 || ancestor == 0 || window == ancestor)
        return false;
    xcb_window_t at = window;
    // Windows nest a few levels deep; the bound only guards against a server that answers
    // nonsense.
    for (int depth = 0; depth < 64; ++depth) {
        xcb_window_t root = 0, parent = 0;
        if (!Tree(connection, at, root, parent) || parent == XCB_WINDOW_NONE)
            return false;
        if (parent == ancestor)
            return true;
        if (parent == root)
            return false;
        at = parent;
    }
    return false;
}

}  // namespace win32
