/*
 * Small blocking queries on Qt's own X connection: atoms, window properties, the running window
 * manager's EWMH hints, the top-level windows, and the client message that asks for a move. Each
 * query waits for its reply and frees it. A null connection, window or atom gives an empty result,
 * not an error. Property feeds Values32 and Text, which in turn feed RunningWindowManager,
 * WindowManagerSupports, TopLevelWindows and WindowClass.
 */
#include "platform/win32/widgets/XcbDesktop.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace win32::xcbdesktop {

namespace {

// xcb replies are allocated with malloc and must be released with free.
struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
using PropertyReply = std::unique_ptr<xcb_get_property_reply_t, FreeReply>;

// Reads up to `longs` 32-bit units from offset 0 without deleting the property. The reply may
// carry another type than `type`, so callers check it.
PropertyReply Property(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                       std::uint32_t longs)
{
    if (connection == nullptr || window == XCB_WINDOW_NONE || property == XCB_ATOM_NONE)
        return nullptr;
    return PropertyReply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, type, 0, longs), nullptr));
}

}  // namespace

// Null unless Qt runs as a GUI application on its X11 (xcb) platform.
xcb_connection_t* QtConnection()
{
    auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    auto* x11 = gui != nullptr ? gui->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 != nullptr ? x11->connection() : nullptr;
}

// EWMH request layout: root x, y, action, button, then source 1 (an application). It goes to the
// root with the substructure masks, which is how the window manager receives requests about client
// windows.
void SendMoveResize(xcb_connection_t* connection, xcb_window_t root, xcb_atom_t moveResize, xcb_window_t window,
                    int x, int y, std::uint32_t action, std::uint32_t button)
{
    constexpr std::uint32_t kFromApplication = 1;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = moveResize;
    message.data.data32[0] = static_cast<std::uint32_t>(x);
    message.data.data32[1] = static_cast<std::uint32_t>(y);
    message.data.data32[2] = action;
    message.data.data32[3] = button;
    message.data.data32[4] = kFromApplication;
    xcb_send_event(connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
}

// The root of the connection's first screen, or none without a connection or screens.
xcb_window_t Root(xcb_connection_t* connection)
{
    if (connection == nullptr)
        return XCB_WINDOW_NONE;
    const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    return screens.rem > 0 ? screens.data->root : xcb_window_t{XCB_WINDOW_NONE};
}

// only_if_exists is 0, so the server creates a missing atom; NONE comes back only on failure.
xcb_atom_t Atom(xcb_connection_t* connection, const char* name)
{
    if (connection == nullptr)
        return XCB_ATOM_NONE;
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

std::vector<std::uint32_t> Values32(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
                                    xcb_atom_t type, std::uint32_t limit)
{
    std::vector<std::uint32_t> values;
    PropertyReply reply = Property(connection, window, property, type, limit);
    // An absent property comes back with type NONE and format 0, so it yields an empty vector, as
    // does a property of another type.
    if (reply == nullptr || reply->format != 32 || reply->type != type)
        return values;
    const int bytes = xcb_get_property_value_length(reply.get());
    // Only whole 32-bit values are kept, capped by limit: a 12-byte value gives 3.
    const std::size_t count = std::min<std::size_t>(bytes > 0 ? static_cast<std::size_t>(bytes) / 4 : 0, limit);
    values.resize(count);
    if (count > 0)
        std::memcpy(values.data(), xcb_get_property_value(reply.get()), count * 4);
    return values;
}

std::string Text(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property)
{
    // 256 units allow 1024 bytes, and a longer value is cut there. Embedded NULs are kept, which
    // WindowClass relies on.
    PropertyReply reply = Property(connection, window, property, XCB_ATOM_STRING, 256);
    if (reply == nullptr || reply->format != 8 || reply->type != XCB_ATOM_STRING)
        return {};
    const int bytes = xcb_get_property_value_length(reply.get());
    if (bytes <= 0)
        return {};
    return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())), static_cast<std::size_t>(bytes));
}

// The window named on the root must name itself in the same property. A root property left behind
// by a window manager that has exited fails this test, so its hints are not believed.
xcb_window_t RunningWindowManager(xcb_connection_t* connection, xcb_window_t root)
{
    const xcb_atom_t check = Atom(connection, "_NET_SUPPORTING_WM_CHECK");
    const std::vector<std::uint32_t> named = Values32(connection, root, check, XCB_ATOM_WINDOW);
    if (named.empty() || named[0] == XCB_WINDOW_NONE)
        return XCB_WINDOW_NONE;
    const std::vector<std::uint32_t> itself = Values32(connection, named[0], check, XCB_ATOM_WINDOW);
    return !itself.empty() && itself[0] == named[0] ? named[0] : xcb_window_t{XCB_WINDOW_NONE};
}

bool WindowManagerSupports(xcb_connection_t* connection, xcb_window_t root, const char* name)
{
    if (RunningWindowManager(connection, root) == XCB_WINDOW_NONE)
        return false;
    // An atom that failed to intern never counts as supported.
    const xcb_atom_t wanted = Atom(connection, name);
    // Window managers name a few hundred hints at most.
    for (std::uint32_t atom : Values32(connection, root, Atom(connection, "_NET_SUPPORTED"), XCB_ATOM_ATOM, 4096))
        if (atom == wanted && wanted != XCB_ATOM_NONE)
            return true;
    return false;
}

// Uses the window manager's client list when offered. Otherwise it takes the root's viewable
// children that are not override-redirect, at one round trip each.
std::vector<xcb_window_t> TopLevelWindows(xcb_connection_t* connection, xcb_window_t root)
{
    if (WindowManagerSupports(connection, root, "_NET_CLIENT_LIST"))
        return Values32(connection, root, Atom(connection, "_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 65536);
    std::vector<xcb_window_t> windows;
    std::unique_ptr<xcb_query_tree_reply_t, FreeReply> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr));
    if (tree == nullptr)
        return windows;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    for (int i = 0; i < count; ++i) {
        std::unique_ptr<xcb_get_window_attributes_reply_t, FreeReply> attributes(xcb_get_window_attributes_reply(
            connection, xcb_get_window_attributes(connection, children[i]), nullptr));
        if (attributes != nullptr && attributes->map_state == XCB_MAP_STATE_VIEWABLE &&
            !attributes->override_redirect)
            windows.push_back(children[i]);
    }
    return windows;
}

std::string WindowClass(xcb_connection_t* connection, xcb_window_t window)
{
    // Two texts, each ended by a NUL: the instance's name, then the class.
    const std::string both = Text(connection, window, XCB_ATOM_WM_CLASS);
    // A value "inst", NUL, "Cls", NUL gives "Cls"; a value with no NUL gives an empty class.
    const std::size_t end = both.find('\0');
    if (end == std::string::npos)
        return {};
    const std::string rest = both.substr(end + 1);
    return rest.substr(0, rest.find('\0'));
}

}  // namespace win32::xcbdesktop
