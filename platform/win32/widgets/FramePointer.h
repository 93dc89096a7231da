// The mouse over one X window (the 3D engine's own window inside the frame), read through
// an X connection of the program's own, and the window manager's move of the frame started
// from a press held there.
//
// From each press to its release the X server gives the pointer to the connection that
// takes the window's presses (an implicit grab), and only that connection can let it go:
// while it holds the pointer, a window manager asked to move the frame cannot take it. So
// the press is let go here, on the connection that holds it, and the request to move goes
// out right after on the same connection: the server carries them out in that order, and
// the window manager hears of the move only once the pointer is free.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace win32 {

class FramePointer {
public:
    enum class Kind { Motion, Press, Release };
    struct Event {
        Kind kind = Kind::Motion;
        int x = 0, y = 0;     // pixels of the window
        unsigned button = 0;  // X's numbers: 1 left, 2 middle, 3 right, 4 and 5 the wheel
        std::uint32_t time = 0;  // the X server's milliseconds
    };

    // Connects to the display that DISPLAY names and takes the window's motion, presses and
    // releases. Null, with `error` saying why, when the display does not answer, there is no
    // such window, or another connection takes its presses already.
    static std::unique_ptr<FramePointer> Open(std::uint32_t window, std::string& error);
    ~FramePointer();
    FramePointer(const FramePointer&) = delete;
    FramePointer& operator=(const FramePointer&) = delete;

    // Where the pointer is over the window now; false when it is on another screen.
    bool Position(int& x, int& y);
    // Takes the next event that waits, without waiting for one; false when none does.
    bool Next(Event& event);

    // Whether a window manager runs that moves a window on request (_NET_WM_MOVERESIZE).
    bool WindowManagerMoves();
    // Lets the last press go and asks the window manager to move `topLevel` (the frame's
    // own window) with the pointer, from where the press was, until that button goes up.
    void HandPressToWindowManager(std::uint32_t topLevel);
    // Asks the window manager to end the move it was asked for (the button went up before
    // it took the pointer: the release came here instead).
    void CancelWindowManagerMove(std::uint32_t topLevel);

private:
    struct Connection;
    explicit FramePointer(std::unique_ptr<Connection> connection);
    void SendMoveResize(std::uint32_t topLevel, std::uint32_t action);

    std::unique_ptr<Connection> m_connection;
};

}  // namespace win32
