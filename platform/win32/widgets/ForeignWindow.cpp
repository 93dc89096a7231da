/*
 * Acts on other programs' X windows through Qt's own xcb connection. Requests that can fail on a
 * bad window id use the checked xcb calls and read the error back, which makes each such call wait
 * for the server's answer. Tree supplies the root and the parent, which serve both to address the
 * window manager and to climb from a window toward an ancestor.
 */
#include "platform/win32/widgets/ForeignWindow.h"

#include "platform/win32/widgets/XcbDesktop.h"

#include <cstdlib>
#include <vector>

namespace win32 {
namespace {

using xcbdesktop::Atom;
xcb_connection_t* Connection() { return xcbdesktop::QtConnection(); }

// The error of a checked request, freed; true when the server took the request.
bool Succeeded(xcb_connection_t* connection, xcb_void_cookie_t cookie)
{
    // xcb_request_check waits until the server has handled the request; freeing a null error does
    // nothing, and only whether the pointer was null is read afterwards.
    xcb_generic_error_t* error = xcb_request_check(connection, cookie);
    std::free(error);
    return error == nullptr;
}

// The root and parent of a window; false when there is no such window.
bool Tree(xcb_connection_t* connection, xcb_window_t window, xcb_window_t& root, xcb_window_t& parent)
{
    // A null reply covers both an unknown window and a broken connection.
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
    const std::vector<std::uint32_t> pid =
        xcbdesktop::Values32(connection, window, Atom(connection, "_NET_WM_PID"), XCB_ATOM_CARDINAL);
    // Only the first CARDINAL is read; a window without the property gives an empty list and so 0.
    return pid.empty() ? 0 : static_cast<pid_t>(pid[0]);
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
    // The answer of this call reports the raise only; the activation request below is sent
    // unchecked.
    const bool raised =
        Succeeded(connection, xcb_configure_window_checked(connection, window, XCB_CONFIG_WINDOW_STACK_MODE, &above));
    // The window manager's part (a pager's request: source indication 2).
    xcb_client_message_event_t message {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = Atom(connection, "_NET_ACTIVE_WINDOW");
    // Source indication 2 marks the request as a pager's, and the second word carries no
    // timestamp.
    message.data.data32[0] = 2;
    message.data.data32[1] = XCB_CURRENT_TIME;
    // When the atom cannot be had, the raise alone is done.
    if (message.type != XCB_ATOM_NONE)
        xcb_send_event(connection, 0, root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&message));
    // Flushed because the unchecked send would otherwise stay in the connection's output buffer.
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
        // A failed query or a missing parent ends the climb without meeting the ancestor.
        if (!Tree(connection, at, root, parent) || parent == XCB_WINDOW_NONE)
            return false;
        if (parent == ancestor)
            return true;
        // Reaching the root without meeting the ancestor means the window is not inside it: for
        // window, frame, root the answer is false unless the frame is the ancestor.
        if (parent == root)
            return false;
        at = parent;
    }
    // A chain longer than 64 steps answers false.
    return false;
}

}  // namespace win32
