// Small types shared by the GUI library's interface.
#pragma once

#include <cstdint>

namespace Skarn {

// A second press of the left button within this time and this many pixels across and
// down from the first is a double click: for the GUI's click count and for the frame.
constexpr std::uint32_t kDoubleClickMs = 500;
constexpr int kDoubleClickPixels = 4;

class Window;

struct Point {
    float x = 0;
    float y = 0;
};

struct Rect {
    float left = 0;
    float top = 0;
    float right = 0;
    float bottom = 0;
    float Width() const { return right - left; }
    float Height() const { return bottom - top; }
    bool Contains(Point p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
};

// Receives what the input system was given (the window system by default, tests' probes).
class IInputSink {
public:
    virtual ~IInputSink() = default;
    virtual void OnMouseMove(Point position, Point delta) = 0;
    virtual void OnMouseWheel(float notches) = 0;
    virtual void OnMouseButton(int button, bool down) = 0;
    virtual void OnKey(int keyCode, bool down) = 0;
    virtual void OnChar(unsigned gbkChar) = 0;
    // The pointer left the GUI's window.
    virtual void OnMouseLeave() {}
    // Another window of the program (a pop-up menu, a modal dialog or box, a window that has
    // the keyboard) came over the GUI's window (true), or the last of them has gone (false).
    virtual void OnOtherWindows(bool /*open*/) {}
};

}  // namespace Skarn
