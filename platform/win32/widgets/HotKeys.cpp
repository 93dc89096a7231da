// Xlib lives in this file only: its macros clash with Qt's and OGRE's names.
#include "platform/win32/widgets/HotKeys.h"

#include "platform/win32/MessageQueue.h"
#include "platform/win32/Window.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>

#include <map>

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>

namespace win32 {

namespace {

// One registered chord: the keycode and X modifier mask grabbed on the root window, and the
// callback run when the filter sees it pressed.
struct Grab {
    unsigned modifiers;  // X modifier mask
    int keycode;
    std::function<void(int)> onPressed;
};

// Lock keys change the event's state but not the chord.
constexpr unsigned kIgnoredMasks[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};
// Only these bits of an event's state are compared with a grab, so lock keys being on never stop a
// match. X matches grabbed modifiers exactly, so each chord is grabbed once for every entry of
// kIgnoredMasks.
constexpr unsigned kChordMask = ShiftMask | ControlMask | Mod1Mask | Mod4Mask;

// Grabs go on the display Qt opened, so the grabbed presses arrive as Qt's native events for the
// filter below. Null without a Qt X11 GUI application.
Display* XDisplay()
{
    auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    auto* app = gui ? gui->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return app ? app->display() : nullptr;
}

bool g_grabFailed = false;
// Installed only around the XGrabKey calls. It absorbs every X error meanwhile and records only
// BadAccess, which X raises when another client already grabs that key and modifiers.
int RecordGrabError(Display*, XErrorEvent* error)
{
    if (error->error_code == BadAccess)
        g_grabFailed = true;
    return 0;
}

// Sees each native event on Qt's connection. A key press matching a grab is consumed (true), so Qt
// does not also deliver it to a widget.
class HotKeyFilter : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        auto* event = static_cast<xcb_generic_event_t*>(message);
        // The top bit of response_type marks events sent with SendEvent; masking it matches those
        // key presses too.
        if ((event->response_type & 0x7F) != XCB_KEY_PRESS)
            return false;
        auto* key = static_cast<xcb_key_press_event_t*>(message);
        for (auto& [id, grab] : grabs) {
            if (grab.keycode == key->detail && (key->state & kChordMask) == grab.modifiers) {
                // The callback and id are copied before the call because the callback may register
                // or unregister hot keys and erase this very entry. Returning right after keeps
                // the loop off the changed map.
                auto callback = grab.onPressed;
                int which = id;
                callback(which);
                return true;
            }
        }
        return false;
    }
    std::map<int, Grab> grabs;
};

// The filter lives as long as the process and is installed in the application object of
// the moment (a test may make several, one after the other).
QCoreApplication* g_installedIn = nullptr;

// One filter per process, never deleted, installed once per application object. After that object
// is destroyed, the next call installs it in the new one and drops the grabs made through the old
// connection.
HotKeyFilter* Filter()
{
    static HotKeyFilter* filter = new HotKeyFilter;
    if (!g_installedIn && QCoreApplication::instance()) {
        g_installedIn = QCoreApplication::instance();
        filter->grabs.clear();  // grabs made through an earlier application's connection are gone
        g_installedIn->installNativeEventFilter(filter);
        QObject::connect(g_installedIn, &QObject::destroyed, [] { g_installedIn = nullptr; });
    }
    return filter;
}

// Releases the same four lock-key variants that RegisterGlobalHotKey grabs.
void Ungrab(Display* display, const Grab& grab)
{
    Window root = DefaultRootWindow(display);
    for (unsigned extra : kIgnoredMasks)
        XUngrabKey(display, grab.keycode, grab.modifiers | extra, root);
}

}  // namespace

// Letters map to the lower-case keysyms ('C', 0x43, gives XK_a + 2, that is XK_c). Digits and
// F1..F24 map by offset (0x74 gives XK_F5), and the rest go through the table. 0 makes
// registration fail.
unsigned long VirtualKeyToKeySym(unsigned vk)
{
    if (vk >= 'A' && vk <= 'Z')
        return XK_a + (vk - 'A');
    if (vk >= '0' && vk <= '9')
        return XK_0 + (vk - '0');
    if (vk >= 0x70 && vk <= 0x87)  // F1..F24
        return XK_F1 + (vk - 0x70);
    if (vk >= 0x60 && vk <= 0x69)  // numeric keypad 0..9
        return XK_KP_0 + (vk - 0x60);
    switch (vk) {
    case 0x08: return XK_BackSpace;
    case 0x09: return XK_Tab;
    case 0x0D: return XK_Return;
    case 0x13: return XK_Pause;
    case 0x1B: return XK_Escape;
    case 0x20: return XK_space;
    case 0x21: return XK_Prior;
    case 0x22: return XK_Next;
    case 0x23: return XK_End;
    case 0x24: return XK_Home;
    case 0x25: return XK_Left;
    case 0x26: return XK_Up;
    case 0x27: return XK_Right;
    case 0x28: return XK_Down;
    case 0x2D: return XK_Insert;
    case 0x2E: return XK_Delete;
    case 0x6A: return XK_KP_Multiply;
    case 0x6B: return XK_KP_Add;
    case 0x6D: return XK_KP_Subtract;
    case 0x6E: return XK_KP_Decimal;
    case 0x6F: return XK_KP_Divide;
    case 0xBA: return XK_semicolon;
    case 0xBB: return XK_equal;
    case 0xBC: return XK_comma;
    case 0xBD: return XK_minus;
    case 0xBE: return XK_period;
    case 0xBF: return XK_slash;
    case 0xC0: return XK_grave;
    case 0xDB: return XK_bracketleft;
    case 0xDC: return XK_backslash;
    case 0xDD: return XK_bracketright;
    case 0xDE: return XK_apostrophe;
    default: return 0;
    }
}

bool RegisterGlobalHotKey(int id, unsigned modifiers, unsigned vk, std::function<void(int)> onPressed)
{
    Display* display = XDisplay();
    unsigned long sym = VirtualKeyToKeySym(vk);
    if (!display || !sym || !onPressed)
        return false;
    // Uses the current keyboard map; 0 when no key produces the keysym.
    int keycode = XKeysymToKeycode(display, sym);
    if (!keycode)
        return false;
    // The id's earlier chord is released first, so if the new grab then fails the id is left with
    // none.
    UnregisterGlobalHotKey(id);

    Grab grab;
    grab.keycode = keycode;
    // For example, MOD_CONTROL | MOD_ALT (0x3) gives ControlMask | Mod1Mask.
    grab.modifiers = ((modifiers & MOD_SHIFT) ? ShiftMask : 0) | ((modifiers & MOD_CONTROL) ? ControlMask : 0) |
                     ((modifiers & MOD_ALT) ? Mod1Mask : 0) | ((modifiers & MOD_WIN) ? Mod4Mask : 0);
    grab.onPressed = std::move(onPressed);

    Window root = DefaultRootWindow(display);
    // The first sync passes errors from earlier requests to the previous handler. The second waits
    // for the grabs' replies, so any BadAccess is recorded before that handler is restored.
    XSync(display, False);
    g_grabFailed = false;
    XErrorHandler previous = XSetErrorHandler(RecordGrabError);
    for (unsigned extra : kIgnoredMasks)
        XGrabKey(display, keycode, grab.modifiers | extra, root, False, GrabModeAsync, GrabModeAsync);
    XSync(display, False);
    XSetErrorHandler(previous);
    // Some variants may have been grabbed before another failed; all four are released so no
    // partial grab is left.
    if (g_grabFailed) {
        Ungrab(display, grab);
        XFlush(display);
        return false;
    }
    // Only a complete grab is stored. Filter() also installs the filter in the application on
    // first use.
    Filter()->grabs[id] = std::move(grab);
    return true;
}

bool UnregisterGlobalHotKey(int id)
{
    Display* display = XDisplay();
    if (!display)
        return false;
    auto& grabs = Filter()->grabs;
    auto it = grabs.find(id);
    if (it == grabs.end())
        return false;
    // The X grab is released before the entry and its callback are erased.
    Ungrab(display, it->second);
    XFlush(display);
    grabs.erase(it);
    return true;
}

}  // namespace win32

BOOL RegisterHotKey(HWND hWnd, int id, UINT modifiers, UINT vk)
{
    if (!IsWindow(hWnd))
        return FALSE;
    // The modifiers go in the low word and the key in the high word: MOD_CONTROL with 'A' gives
    // 0x00410002.
    LPARAM lParam = static_cast<LPARAM>((modifiers & 0xFFFF) | ((vk & 0xFFFF) << 16));
    return win32::RegisterGlobalHotKey(id, modifiers, vk, [hWnd, lParam](int which) {
               PostMessage(hWnd, WM_HOTKEY, static_cast<WPARAM>(which), lParam);
           })
               ? TRUE
               : FALSE;
}

// The window is not consulted, because ids live in one table for the whole process.
BOOL UnregisterHotKey(HWND, int id)
{
    return win32::UnregisterGlobalHotKey(id) ? TRUE : FALSE;
}

// For example, 0x341 sets Shift (0x100) and Ctrl (0x200), giving MOD_SHIFT | MOD_CONTROL (0x6) and
// virtual key 0x41.
void HotKeyCodeToChord(unsigned code, UINT& modifiers, UINT& virtualKey)
{
    modifiers = 0;
    if (code & 0x100)
        modifiers |= win32::MOD_SHIFT;
    if (code & 0x200)
        modifiers |= win32::MOD_CONTROL;
    if (code & 0x400)
        modifiers |= win32::MOD_ALT;
    if (code & 0x800)
        modifiers |= win32::MOD_WIN;
    virtualKey = code & 0xFF;
}
