// Plain X windows of a test's own connection, and their properties, for the tests of the
// frame's X11 side on a real server.
#pragma once

#include <cstdlib>
#include <vector>

#include <X11/Xlib.h>

namespace e2etest {

inline bool HasDisplay()
{
    const char* display = std::getenv("DISPLAY");
    return display != nullptr && *display != '\0';
}

inline Atom AtomOf(Display* display, const char* name) { return XInternAtom(display, name, False); }

inline void SetItems(Display* display, Window window, const char* property, Atom type, const std::vector<long>& items)
{
    XChangeProperty(display, window, AtomOf(display, property), type, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(items.data()), static_cast<int>(items.size()));
}

// A plain top-level window of the test's connection at (x, y), mapped unless `map` is false.
class PlainWindow {
public:
    explicit PlainWindow(Display* display, int x = 100, int y = 100, bool map = true) : m_display(display)
    {
        XSetWindowAttributes attributes{};
        attributes.override_redirect = False;
        window = XCreateWindow(display, DefaultRootWindow(display), x, y, 300, 200, 0, CopyFromParent, InputOutput,
                               CopyFromParent, CWOverrideRedirect, &attributes);
        if (map)
            XMapRaised(display, window);
        XSync(display, False);
    }
    ~PlainWindow()
    {
        XDestroyWindow(m_display, window);
        XSync(m_display, False);
    }
    Window window = 0;

private:
    Display* m_display;
};

}  // namespace e2etest
