// What the frame listener does with each mouse and key event: the decisions of the GUI's
// input, apart from the devices that produce the events. Positions are in pixels of the
// render window, as the mouse device reports them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/skarn/SkarnTypes.h"
#include "platform/win32/WinTypes.h"

struct MouseSample {
    int absX = 0, absY = 0;
    int relX = 0, relY = 0, relZ = 0;
    int width = 1, height = 1;  // the mouse area: the render window's size
    // When the press or release happened, in milliseconds of the device's own clock; 0 when
    // it does not tell (then the time it is handled counts).
    std::uint32_t time = 0;
};

class CGuiInputRouter {
public:
    // Seams to the frame and the desktop.
    struct Host {
        // Whether the window under the screen cursor is the main window; nullopt-like
        // "unknown" is given as -1 (then the cursor counts as inside), else 0 or 1.
        std::function<int()> cursorOverMainWindow;
        // CMainFrame::HitCaption(false): the GUI window under the mouse is the bare root.
        std::function<bool()> hitCaption;
        // Where the name of the window under the pointer goes when F3 asked for it (the
        // press after F3); nothing else is written there.
        std::function<void(const std::string&)> debugOutput;
        // The frame's own mouse messages (WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK for
        // the left button, WM_MOUSEMOVE) at a position in pixels of the render window, as the
        // frame window receives them beside the GUI.
        std::function<void(UINT message, int x, int y)> frameButton;
    };
    // A second press of the left button within this time and distance of the first is a
    // double click (the GUI counts its clicks the same way). The time is the presses' own
    // when the device tells it, so that a frame drawn slowly between them does not part
    // them.
    static constexpr std::uint32_t kDoubleClickMs = Skarn::kDoubleClickMs;
    static constexpr int kDoubleClickPixels = Skarn::kDoubleClickPixels;

    explicit CGuiInputRouter(Host host) : m_host(std::move(host)) {}

    // OIS button to GUI button: left 0 -> 0, right 1 -> 2, middle 2 -> 1, others -> 0.
    static int MapMouseButton(int oisButton);

    bool IsCursorOutsideGui(const MouseSample& mouse) const;

    void MouseMoved(const MouseSample& mouse);
    void MousePressed(const MouseSample& mouse, int oisButton);
    void MouseReleased(const MouseSample& mouse, int oisButton);
    void KeyPressed(int oisKey);
    void KeyReleased(int oisKey);

    bool IsPressed() const { return m_pressed; }
    bool IsNameProbeArmed() const { return m_nameProbe; }

private:
    void FollowPointer(const MouseSample& mouse);
    Host m_host;
    void Frame(UINT message, const MouseSample& mouse);

    bool m_pressed = false;
    bool m_nameProbe = false;
    std::uint32_t m_lastClick = 0;
    int m_lastClickX = -100, m_lastClickY = -100;
    // The GUI window under the last first press (compared, never used).
    const Skarn::Window* m_firstWindow = nullptr;
    std::string m_firstWindowName;
};
