// A small X client for the end-to-end tests: finds top-level windows by class, reads
// their size, asks them to close as a window manager would (WM_DELETE_WINDOW), tells the
// topmost one, and can put a plain window over everything.
//
//   x11probe geometry <class>   prints "WIDTHxHEIGHT" of the mapped window of that class
//   x11probe inner <class>      prints "WIDTHxHEIGHT" of its innermost first child window
//                               (where the 3D engine renders)
//   x11probe close <class>      sends WM_DELETE_WINDOW to it
//   x11probe top                prints the class of the topmost mapped top-level window
//   x11probe cover              maps a window over the screen and waits to be killed
// Exit status 1 when no such window exists, 2 on bad use or no display.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

std::string ClassOf(Display* display, Window window)
{
    XClassHint hint{};
    if (!XGetClassHint(display, window, &hint))
        return {};
    std::string name = hint.res_class ? hint.res_class : "";
    if (hint.res_name)
        XFree(hint.res_name);
    if (hint.res_class)
        XFree(hint.res_class);
    return name;
}

bool IsMapped(Display* display, Window window, XWindowAttributes* attributes)
{
    return XGetWindowAttributes(display, window, attributes) && attributes->map_state == IsViewable;
}

// The topmost mapped child of the root with that class (any class when empty).
Window FindTopLevel(Display* display, const std::string& wanted, XWindowAttributes* attributes)
{
    Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (!XQueryTree(display, root, &root, &parent, &children, &count))
        return 0;
    for (unsigned i = count; i-- > 0 && !found;) {
        XWindowAttributes a;
        if (!IsMapped(display, children[i], &a) || a.override_redirect)
            continue;
        if (wanted.empty() || ClassOf(display, children[i]) == wanted) {
            found = children[i];
            *attributes = a;
        }
    }
    if (children)
        XFree(children);
    return found;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return 2;
    std::string command = argv[1];
    std::string wanted = argc > 2 ? argv[2] : "";
    XWindowAttributes attributes{};

    if (command == "geometry") {
        Window window = FindTopLevel(display, wanted, &attributes);
        if (!window)
            return 1;
        std::printf("%dx%d\n", attributes.width, attributes.height);
    } else if (command == "inner") {
        Window window = FindTopLevel(display, wanted, &attributes);
        if (!window)
            return 1;
        for (;;) {
            Window root = 0, parent = 0, *children = nullptr;
            unsigned count = 0;
            if (!XQueryTree(display, window, &root, &parent, &children, &count) || count == 0) {
                if (children)
                    XFree(children);
                break;
            }
            window = children[0];
            XFree(children);
        }
        XGetWindowAttributes(display, window, &attributes);
        std::printf("%dx%d\n", attributes.width, attributes.height);
    } else if (command == "top") {
        Window window = FindTopLevel(display, "", &attributes);
        if (!window)
            return 1;
        std::printf("%s\n", ClassOf(display, window).c_str());
    } else if (command == "close") {
        Window window = FindTopLevel(display, wanted, &attributes);
        if (!window)
            return 1;
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, window, False, NoEventMask, &event);
        XFlush(display);
    } else if (command == "cover") {
        int screen = DefaultScreen(display);
        Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0,
                                            static_cast<unsigned>(DisplayWidth(display, screen)),
                                            static_cast<unsigned>(DisplayHeight(display, screen)), 0, 0,
                                            WhitePixel(display, screen));
        XClassHint hint{};
        char name[] = "cover";
        hint.res_name = name;
        hint.res_class = name;
        XSetClassHint(display, window, &hint);
        XMapRaised(display, window);
        XFlush(display);
        for (;;)
            pause();
    } else {
        return 2;
    }
    XCloseDisplay(display);
    return 0;
}
