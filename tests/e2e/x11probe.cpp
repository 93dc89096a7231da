// A small X client for the end-to-end tests: finds top-level windows by class, reads
// their size, asks them to close as a window manager would (WM_DELETE_WINDOW), tells the
// topmost one, and can put a plain window over everything. Under a window manager the
// top-level windows are the ones it manages, in its stacking order
// (_NET_CLIENT_LIST_STACKING); on a bare server, the children of the root.
//
//   x11probe geometry <class>   prints "WIDTHxHEIGHT" of the mapped window of that class
//   x11probe inner <class>      prints "WIDTHxHEIGHT" of its innermost first child window
//                               (where the 3D engine renders)
//   x11probe close <class>      sends WM_DELETE_WINDOW to it
//   x11probe top                prints the class of the topmost mapped top-level window
//   x11probe topname            prints the title of the topmost mapped top-level window
//   x11probe wm                 prints the name of the running window manager
//   x11probe cover              maps a window over the screen and waits to be killed
// Exit status 1 when no such window exists, 2 on bad use or no display.
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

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

// A window property of 32-bit items of that type; empty when there is none (or no window).
std::vector<unsigned long> Items(Display* display, Window window, const char* property, Atom wanted)
{
    std::vector<unsigned long> items;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, XInternAtom(display, property, False), 0, 65536, False, wanted, &type,
                           &format, &count, &after, &data) == Success &&
        type == wanted && format == 32)
        items.assign(reinterpret_cast<unsigned long*>(data), reinterpret_cast<unsigned long*>(data) + count);
    if (data)
        XFree(data);
    return items;
}

// The running window manager's check window, 0 without one (a window manager that ended
// may leave its properties on the root: the window they name is gone then).
Window WindowManager(Display* display)
{
    const std::vector<unsigned long> check =
        Items(display, DefaultRootWindow(display), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
    if (check.empty() || Items(display, check[0], "_NET_SUPPORTING_WM_CHECK", XA_WINDOW) != check)
        return 0;
    return check[0];
}

// The windows a running window manager manages, bottom first; empty without one.
std::vector<Window> ManagedWindows(Display* display)
{
    if (WindowManager(display) == 0)
        return {};
    const std::vector<unsigned long> stacking =
        Items(display, DefaultRootWindow(display), "_NET_CLIENT_LIST_STACKING", XA_WINDOW);
    return std::vector<Window>(stacking.begin(), stacking.end());
}

// The topmost mapped top-level window with that class (any class when empty).
Window FindTopLevel(Display* display, const std::string& wanted, XWindowAttributes* attributes)
{
    std::vector<Window> candidates = ManagedWindows(display);
    if (candidates.empty()) {
        Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, root, &root, &parent, &children, &count))
            return 0;
        candidates.assign(children, children + count);
        if (children)
            XFree(children);
    }
    for (auto it = candidates.rbegin(); it != candidates.rend(); ++it) {
        XWindowAttributes a;
        if (!IsMapped(display, *it, &a) || a.override_redirect)
            continue;
        if (wanted.empty() || ClassOf(display, *it) == wanted) {
            *attributes = a;
            return *it;
        }
    }
    return 0;
}

// The window's title (_NET_WM_NAME in UTF-8, else WM_NAME).
std::string NameOf(Display* display, Window window)
{
    std::string name;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), 0, 1024, False, utf8, &type,
                           &format, &count, &after, &data) == Success &&
        type == utf8 && format == 8)
        name.assign(reinterpret_cast<char*>(data), count);
    if (data)
        XFree(data);
    char* plain = nullptr;
    if (name.empty() && XFetchName(display, window, &plain) && plain) {
        name = plain;
        XFree(plain);
    }
    return name;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return 2;
    // A window that went meanwhile answers with an error: it is not there.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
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
    } else if (command == "wm") {
        const Window manager = WindowManager(display);
        if (!manager)
            return 1;
        std::printf("%s\n", NameOf(display, manager).c_str());
    } else if (command == "topname") {
        Window window = FindTopLevel(display, "", &attributes);
        if (!window)
            return 1;
        std::printf("%s\n", NameOf(display, window).c_str());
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
