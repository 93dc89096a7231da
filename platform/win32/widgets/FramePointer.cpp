/*
 * Keeps a private X connection that selects button and motion events on one window, so its presses
 * and their implicit grabs land on this connection and not on Qt's. Open checks the display, the
 * window and the event selection in that order and gives up at the first failure. Next drains the
 * waiting events without blocking and records each press; SendMoveResize later passes that button
 * and root position to the window manager. HandPressToWindowManager ungrabs and sends the move on
 * this same connection.
 */
#include "platform/win32/widgets/FramePointer.h"

#include "platform/win32/widgets/XcbDesktop.h"

#include <cstdlib>

namespace win32 {

// Owns the xcb connection and disconnects it when destroyed, so every early return of Open closes
// the connection by dropping the unique_ptr.
struct FramePointer::Connection {
    xcb_connection_t* x = nullptr;
    xcb_window_t window = XCB_WINDOW_NONE;
    xcb_window_t root = XCB_WINDOW_NONE;
    xcb_atom_t moveResize = XCB_ATOM_NONE;
    // The last press: its button and where it was on the screen.
    std::uint32_t pressButton = 0;
    std::int16_t pressRootX = 0, pressRootY = 0;

    ~Connection()
    {
        if (x != nullptr)
            xcb_disconnect(x);
    }
};

std::unique_ptr<FramePointer> FramePointer::Open(std::uint32_t window, std::string& error)
{
    auto connection = std::make_unique<Connection>();
    // A null display name makes xcb use DISPLAY.
    connection->x = xcb_connect(nullptr, nullptr);
    // xcb_connect does not return null on failure; the error flag reports it, and the Connection
    // destructor closes the failed connection.
    if (xcb_connection_has_error(connection->x)) {
        error = "the X display does not answer";
        return nullptr;
    }
    xcb_connection_t* x = connection->x;
    // The tree query doubles as a test that the window exists and gives the root that window
    // manager requests are sent to.
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(x, xcb_query_tree(x, window), nullptr);
    if (tree == nullptr) {
        error = "no window " + std::to_string(window);
        return nullptr;
    }
    connection->window = window;
    connection->root = tree->root;
    std::free(tree);
    // One connection at a time may take a window's presses.
    const std::uint32_t events =
        XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION;
    // Checked so the refusal arrives at once: the X server lets only one client select button
    // presses on a window, so a second selector is refused with an access error.
    xcb_generic_error_t* refused =
        xcb_request_check(x, xcb_change_window_attributes_checked(x, window, XCB_CW_EVENT_MASK, &events));
    if (refused != nullptr) {
        error = "the presses of window " + std::to_string(window) + " cannot be had (X error " +
                std::to_string(refused->error_code) + ")";
        std::free(refused);
        return nullptr;
    }
    // Looked up once here and used by every later SendMoveResize.
    connection->moveResize = xcbdesktop::Atom(x, "_NET_WM_MOVERESIZE");
    return std::unique_ptr<FramePointer>(new FramePointer(std::move(connection)));
}

FramePointer::FramePointer(std::unique_ptr<Connection> connection) : m_connection(std::move(connection)) {}

FramePointer::~FramePointer() = default;

bool FramePointer::Position(int& x, int& y)
{
    xcb_connection_t* c = m_connection->x;
    xcb_query_pointer_reply_t* reply = xcb_query_pointer_reply(c, xcb_query_pointer(c, m_connection->window), nullptr);
    // same_screen is false when the pointer is on another screen, and its window coordinates then
    // mean nothing.
    const bool here = reply != nullptr && reply->same_screen;
    if (here) {
        x = reply->win_x;
        y = reply->win_y;
    }
    std::free(reply);
    return here;
}

bool FramePointer::Next(Event& event)
{
    for (;;) {
        // Polling returns at once; no waiting event ends the call with false.
        xcb_generic_event_t* next = xcb_poll_for_event(m_connection->x);
        if (next == nullptr)
            return false;
        // The top bit only marks an event sent by another client, so masking it handles such
        // events like the server's own.
        const std::uint8_t type = next->response_type & 0x7F;
        bool taken = true;
        if (type == XCB_MOTION_NOTIFY) {
            const auto* motion = reinterpret_cast<const xcb_motion_notify_event_t*>(next);
            event = {Kind::Motion, motion->event_x, motion->event_y, 0, motion->time};
        } else if (type == XCB_BUTTON_PRESS || type == XCB_BUTTON_RELEASE) {
            // Press and release events have one layout.
            const auto* button = reinterpret_cast<const xcb_button_press_event_t*>(next);
            const bool press = type == XCB_BUTTON_PRESS;
            event = {press ? Kind::Press : Kind::Release, button->event_x, button->event_y, button->detail,
                     button->time};
            // Only presses are remembered; a release leaves the last press's button and position
            // in place for a move that still has to be cancelled.
            if (press) {
                m_connection->pressButton = button->detail;
                m_connection->pressRootX = button->root_x;
                m_connection->pressRootY = button->root_y;
            }
        } else {
            taken = false;  // an error of a request sent without a check: nothing to tell
        }
        // Every event is freed whatever its type; an event that is not taken loops on to the next
        // one.
        std::free(next);
        if (taken)
            return true;
    }
}

bool FramePointer::WindowManagerMoves()
{
    return xcbdesktop::WindowManagerSupports(m_connection->x, m_connection->root, "_NET_WM_MOVERESIZE");
}

void FramePointer::SendMoveResize(std::uint32_t topLevel, std::uint32_t action)
{
    xcbdesktop::SendMoveResize(m_connection->x, m_connection->root, m_connection->moveResize, topLevel,
                               m_connection->pressRootX, m_connection->pressRootY, action, m_connection->pressButton);
}

void FramePointer::HandPressToWindowManager(std::uint32_t topLevel)
{
    // XCB_CURRENT_TIME lets go of whatever grab this connection holds at that moment.
    xcb_ungrab_pointer(m_connection->x, XCB_CURRENT_TIME);
    SendMoveResize(topLevel, xcbdesktop::kMoveResizeMove);
    // Flushed so the ungrab and the move request reach the server together and in order.
    xcb_flush(m_connection->x);
}

void FramePointer::CancelWindowManagerMove(std::uint32_t topLevel)
{
    // Carries the same press button and position as the move request it cancels.
    SendMoveResize(topLevel, xcbdesktop::kMoveResizeCancel);
    xcb_flush(m_connection->x);
}

}  // namespace win32
