// GUI windows and the window system, on CEGUI.
//
// A Skarn::Window is the program's handle on one CEGUI window; every text that crosses
// it is GBK on our side and converted once to CEGUI's Unicode (and back). Handles are
// made on first use and dropped when their CEGUI window is destroyed, so a pointer kept
// past that is invalid: keep names, or look windows up again (scripts get objects that
// turn into "destroyed" instead).
//
// Geometry comes in two units. Areas set and read with SetArea/GetArea are fractions of
// the parent. The window system's absolute values (GetAbsoluteRect, GetLeft, GetTop,
// GetWidth, GetHeight) are fractions of the render window; the render system's pixel
// width and height turn them into pixels.
#pragma once

#include "platform/skarn/SkarnTypes.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace CEGUI {
class EventArgs;
class GUIContext;
class Window;
}  // namespace CEGUI

namespace Skarn {

class Window;

// What a window event carries (fields that the event has no use for stay 0).
struct WindowEvent {
    std::string name;         // CEGUI's event name ("Clicked", "MouseButtonDown", ...)
    Window* window = nullptr;
    float x = 0, y = 0;       // the mouse, in pixels of the render window
    int button = -1;          // 0 left, 1 middle, 2 right (mouse events)
    int clicks = 0;
    float wheel = 0;          // notches
    int key = 0;              // keyboard scan code
    unsigned codePoint = 0;   // the character typed (Unicode)
};

// A window's handler; answering true marks the event handled (it goes no further up).
using WindowHandler = std::function<bool(const WindowEvent&)>;

// Drawing of a window by the program (window operation 33). Draw runs while the window's
// imagery is rebuilt, which happens every frame while a window with a drawer is shown.
class ICustomDraw {
public:
    virtual ~ICustomDraw() = default;
    virtual void Draw(Window* window) = 0;
    virtual void OnAttached(Window* /*window*/) {}
    virtual void OnDetached(Window* /*window*/) {}
    virtual void OnSized(Window* /*window*/) {}
    // A mouse press inside the window; true when the drawer took it.
    virtual bool OnMouseDown(Window* /*window*/, Point /*position*/) { return false; }
};

class Window {
public:
    explicit Window(CEGUI::Window* window);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    CEGUI::Window* GetCEGUIWindow() const { return m_window; }

    // --- identity and tree -----------------------------------------------------------
    std::string GetName() const;
    // The window's type ("Tarnwick/Button", "DefaultWindow", ...).
    std::string GetType() const;
    Window* GetParent() const;
    // The names from the root down, joined by "/".
    std::string GetAbsoluteWindowName() const;
    std::size_t GetChildCount() const;
    Window* GetChildAt(std::size_t index) const;
    // A child by name, or by a path of names joined by "/"; null when there is none.
    Window* GetChild(const std::string& name) const;
    // The first window of that name below this one (breadth first); null when none.
    Window* GetGrandChild(const std::string& name) const;
    // Whether `other` is this window or lies below it.
    bool IsAncestorOf(const Window* other) const;
    // A new child of a type of the look ("Button", "Tarnwick/Button" or a CEGUI type);
    // null (and a log line) when the type is unknown or the name is taken.
    Window* CreateChild(const std::string& type, const std::string& name);
    // A plain container window as a child.
    Window* AddChild(const std::string& name);
    // Moves `child` under this window; false when the name is taken there or `child` is
    // this window or one of its ancestors.
    bool AttachChild(Window* child);
    // Destroys the window and everything below it (this handle is gone afterwards).
    void Destroy();

    // --- geometry ----------------------------------------------------------------------
    // Position and size as fractions of the parent.
    void SetArea(const Rect& area);
    Rect GetArea() const;
    // Position and size in pixels from the parent's top-left corner.
    void SetPixelArea(float x, float y, float width, float height);
    // Window operation 5: the window's rectangle, fractions of the render window.
    Rect GetAbsoluteRect() const;
    // Window operations 6, 7: the distance from the parent's left and top edge;
    // 10, 11: the window's width and height; all fractions of the render window.
    float GetLeft() const;
    float GetTop() const;
    float GetWidth() const;
    float GetHeight() const;

    // --- state -------------------------------------------------------------------------
    void SetVisible(bool visible);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    // True when the window and every window above it are shown.
    bool IsVisible() const;
    void SetEnabled(bool enabled);
    bool IsEnabled() const;
    void Activate();
    // The keyboard to the first box to type in below the window (reading order), else to
    // the window itself.
    void ActivateFirstField();
    // In front of its siblings, and its parents in front of theirs; the window takes the
    // keyboard (CEGUI activates it).
    void MoveToFront();
    // Shows the window in front of its siblings (and its parents in front of theirs) without
    // activating it: the keyboard stays where it is (a note that comes while the user types).
    void ShowInFront();
    // Modal: only this window (and what lies below it) takes input until it is hidden.
    void SetModal(bool modal);
    // Redraws the window's imagery at the next frame.
    void Invalidate();

    // --- text and properties (GBK) ---------------------------------------------------
    void SetText(const std::string& text);
    std::string GetText() const;
    void AppendText(const std::string& text);
    // False (and a log line) for a property the window does not have or a bad value.
    // Image properties take "imageset:image" names.
    bool SetProperty(const std::string& name, const std::string& value);
    std::string GetProperty(const std::string& name) const;
    bool HasProperty(const std::string& name) const;
    // Shows an image over the window (its look's "Image" property) tinted with `colour`
    // (ARGB); an empty name shows none.
    void SetBackground(const std::string& imageName, std::uint32_t colour);

    // --- selection state of check boxes, radio buttons and tab buttons -----------------
    bool IsSelected() const;
    void SetSelected(bool selected);
    // Progress bars: 0 to 1.
    void SetProgress(float progress);
    float GetProgress() const;
    // Scroll bars and sliders.
    void SetScrollPosition(float position);
    float GetScrollPosition() const;

    // --- items of lists and combo boxes (indexes from 0; -1 is none) -------------------
    int AddItem(const std::string& text, std::int64_t data = 0);
    int InsertItem(int index, const std::string& text, std::int64_t data = 0);
    bool RemoveItem(int index);
    void ClearItems();
    int GetItemCount() const;
    std::string GetItemText(int index) const;
    bool SetItemText(int index, const std::string& text);
    std::int64_t GetItemData(int index) const;
    bool SetItemData(int index, std::int64_t data);
    bool SetItemColour(int index, std::uint32_t argb);
    int GetSelectedIndex() const;
    bool SetSelectedIndex(int index);
    bool IsItemSelected(int index) const;
    int FindItem(const std::string& text) const;
    void EnsureItemVisible(int index);
    // Reorders the items by `before` (given two items' data; a strict weak order).
    void SortItems(const std::function<bool(std::int64_t, std::int64_t)>& before);
    // The data of every item, in the items' order (for a reader that goes through a long
    // list at once); empty for a window without items.
    void GetAllItemData(std::vector<std::int64_t>& data) const;
    // Puts the items in a new order: `order[i]` is the index of the item that goes to place
    // i. Nothing moves, and false, unless `order` names every item exactly once.
    bool ReorderItems(std::span<const std::size_t> order);

    // --- multi-column lists (rows and columns from 0) ----------------------------------
    int AddColumn(const std::string& title, float width);
    int AddRow(std::int64_t data = 0);
    bool RemoveRow(int row);
    int GetRowCount() const;
    bool SetCell(int row, int column, const std::string& text);
    std::string GetCell(int row, int column) const;
    std::int64_t GetRowData(int row) const;
    bool SetRowData(int row, std::int64_t data);
    int GetSelectedRow() const;
    bool SetSelectedRow(int row);
    // The row under a point of the screen (pixels), -1 when none is there.
    int GetRowAt(float x, float y) const;

    // --- trees (items by id; 0 is the top) ---------------------------------------------
    int AddTreeItem(int parent, const std::string& text, std::int64_t data = 0);
    bool RemoveTreeItem(int item);
    std::string GetTreeItemText(int item) const;
    bool SetTreeItemText(int item, const std::string& text);
    std::int64_t GetTreeItemData(int item) const;
    int GetSelectedTreeItem() const;
    bool SetSelectedTreeItem(int item);
    bool ExpandTreeItem(int item, bool open);
    // Where a shown item lies (fractions of the display, as GetAbsoluteRect); false when it
    // is not shown (under a closed item or scrolled out of the tree's area).
    bool GetTreeItemRect(int item, Rect& rect) const;

    // --- tab controls ------------------------------------------------------------------
    bool AddTab(Window* page);
    bool RemoveTab(Window* page);
    int GetTabCount() const;
    int GetSelectedTab() const;
    bool SetSelectedTab(int index);

    // --- popup menus -------------------------------------------------------------------
    // Opens a popup menu at a pixel position of the render window (the mouse when < 0).
    void OpenPopup(float x = -1, float y = -1);
    void ClosePopup();

    // --- events and drawing ------------------------------------------------------------
    // Subscribes a handler to a CEGUI event of the window ("Clicked", "TextChanged", ...);
    // gives the subscription's id (WindowSys::Unsubscribe ends it). An event the window
    // never fires is accepted and never calls.
    int Subscribe(const std::string& event, WindowHandler handler);
    // Window operation 33: the program draws the window (null: no more).
    void SetCustomDraw(ICustomDraw* drawer);
    ICustomDraw* GetCustomDraw() const { return m_drawer; }

private:
    friend class WindowSys;
    bool OnRenderingEnded(const CEGUI::EventArgs& args);
    CEGUI::Window* m_window;
    ICustomDraw* m_drawer = nullptr;
    std::unique_ptr<struct CustomDrawHook> m_drawHook;
};

// Window events the window system reports to its listeners: an event type and the
// window it concerns.
constexpr int kWindowEventMouseDown = 16;  // a mouse button went down over the window

class IWindowEventListener {
public:
    virtual ~IWindowEventListener() = default;
    virtual void OnWindowEvent(int type, Window* window) = 0;
};

// What the GUI system tells its one system listener; every callback may be ignored.
class ISystemListener {
public:
    virtual ~ISystemListener() = default;
    virtual void OnSystemStarted() {}
    virtual void OnActiveWindowChanged(Window* /*window*/) {}
    // The display (render window) changed to this size in pixels.
    virtual void OnDisplaySizeChanged(int /*width*/, int /*height*/) {}
    virtual void OnMouseCursorChanged() {}
    virtual void OnSystemShutdown() {}
};

class WindowSys : public IInputSink {
public:
    // The colours every window is drawn with: diffuse ARGB (alpha in the top byte) and
    // ambient RGB. Each vertex colour is multiplied by the diffuse colour, the ambient
    // colour is added (clamped), and the texture is modulated by the result.
    void setGlobalColor(std::uint32_t diffuse, std::uint32_t ambient);
    std::uint32_t GetGlobalDiffuse() const { return m_diffuse; }
    std::uint32_t GetGlobalAmbient() const { return m_ambient; }
    // Every text shown by a window has `from` replaced by `to` (one pair; an empty `from`
    // removes the replacement). Texts set before the call keep what they show.
    void GlobalReplace(const char* from, const char* to);
    const std::string& GetReplaceFrom() const { return m_replaceFrom; }
    const std::string& GetReplaceTo() const { return m_replaceTo; }
    // Listeners of window events; adding one twice keeps one entry.
    void AddWindowEventListener(IWindowEventListener* listener);
    void RemoveWindowEventListener(IWindowEventListener* listener);
    void FireWindowEvent(int type, Window* window);
    // The one system listener (null: none).
    void setSystemListener(ISystemListener* listener) { m_systemListener = listener; }
    ISystemListener* GetSystemListener() const { return m_systemListener; }

    // Operation 1: makes the root sheet of that name, the window every other lies on.
    // It shows the image "<name>:background" (from "background.png" of the group
    // "UIResource" when there is one), else a dark fill. Then it runs the interface's
    // root script "<name>.lua" of that group, when there is one.
    void SetRootName(const char* name);
    Window* GetRootWindow() const;
    // Operation 14: the GUI's mouse buttons (0 left, 1 middle, 2 right, 3, 4) to the
    // window system's (CEGUI: 0 left, 1 right, 2 middle, 3, 4). The program gives
    // 0, 2, 1, 3, 4, which is also the map before the call.
    void SetMouseButtonMap(const std::vector<int>& map);
    const std::vector<int>& GetMouseButtonMap() const { return m_buttonMap; }
    // Operation 7: the window at an absolute position (fractions of the render window);
    // the root sheet where no other window is; null outside. `flags` 1 also finds
    // disabled windows.
    Window* GetWindowAt(Point position, int flags);

    // A window by name: a path of names from the root sheet ("Logon/OK", the root's own
    // name first also accepted), or a bare name found anywhere below the root (breadth
    // first). Null when none.
    Window* GetWindow(const std::string& name);
    // A window of a type of the look, below `parent` (the root sheet when null).
    Window* CreateWindow(const std::string& type, const std::string& name, Window* parent = nullptr);
    // Loads a layout file of the "UIResource" group below `parent` (the root sheet when
    // null); gives its top window, or null (and a log line) on failure.
    Window* LoadLayout(const std::string& file, Window* parent = nullptr);
    void DestroyWindow(Window* window);

    // The handle of a CEGUI window (made on first use); null for null.
    Window* Wrap(CEGUI::Window* window);
    // The window under the mouse (null when none).
    Window* GetHoverWindow() const;
    Window* GetPressedWindow() const { return m_pressed; }
    // A window that turns modal takes the keyboard; the window that had it gets it back when
    // the modal window lets go.
    void KeepKeyboardOwner(CEGUI::Window* modal);
    void ReturnKeyboard(CEGUI::Window* modal);
    void NoteKeyboard(CEGUI::Window* window);
    // Counts the events a handler of the program answered as handled.
    void CountHandledEvent() { ++m_handledEvents; }
    void ClearDragItem() { m_dragItem = nullptr; }
    void SetDragItem(Window* item) { m_dragItem = item; }
    Window* GetDragItem() const { return m_dragItem; }

    // Subscriptions by id (Window::Subscribe). Ending one inside a handler stops it at
    // once; it is disconnected from CEGUI when no handler runs any more.
    int AddSubscription(CEGUI::Window* window, const std::string& event, WindowHandler handler);
    void Unsubscribe(int id);
    bool IsSubscribed(int id) const;
    // Disconnects what handlers ended (called once no handler runs).
    void FlushUnsubscribes();
    // CEGUI let a handler go (its window is destroyed).
    void DropSubscription(int id);

    // Shows the input method's composition next to the caret (hidden when empty).
    void ShowComposition(const std::string& text);

    // Tells the system listener about a new display size.
    void NotifyDisplaySize(int width, int height);

    // Drops the root and every window (the GUI core stops or starts over).
    void Reset();

    // Input as the window system sees it: injected into the GUI's context.
    void OnMouseMove(Point position, Point delta) override;
    void OnMouseWheel(float notches) override;
    void OnMouseLeave() override;
    void OnMouseButton(int button, bool down) override;
    // While another window of the program is over the GUI's window (InputSys::
    // InjectOtherWindows) no tooltip shows; one ended so comes back when the pointer moves
    // again over its window after the last of them has gone.
    void OnOtherWindows(bool open) override;
    bool OtherWindowsOver() const { return m_otherWindows; }
    // Once a frame: the tooltip tells what its window's tip says now, and goes once that
    // window is hidden, its tip emptied, a modal window (outside which it lies) came up, or
    // another window of the program is open; after a modal window it comes back only when
    // the pointer moves again. With TARNWICK_UI_TRACE=1 it writes what it
    // shows ("UI: tooltip TEXT", "UI: tooltip gone").
    void UpdateTooltip();
    // Tab, Return, Escape, Space and Ctrl+A work in every form as FormKeys.h tells.
    void OnKey(int keyCode, bool down) override;
    void OnChar(unsigned gbkChar) override;

    // The GUI core starts and stops the system's CEGUI side with these.
    void Attach();
    void Detach();
    // Called when a CEGUI window goes away.
    void Forget(CEGUI::Window* window);
    // A hook told of every handle that goes away (the script API uses it).
    void SetForgetHook(std::function<void(Window*)> hook) { m_forgetHook = std::move(hook); }
    // Runs the custom drawers' shown windows' redraw (once per frame).
    void InvalidateCustomDrawn();
    void AddCustomDrawn(Window* window);
    void RemoveCustomDrawn(Window* window);

private:
    friend struct SubscriptionAccess;
    struct Subscription;
    // Ends the tooltip, remembering its window for OnMouseMove.
    void EndTooltip();
    // A window of another form took the keyboard: the tooltip ends.
    void EndTooltipOutside(CEGUI::Window* activated);
    std::unordered_map<CEGUI::Window*, std::unique_ptr<Window>> m_handles;
    std::vector<int> m_buttonMap{0, 2, 1, 3, 4};
    std::uint32_t m_diffuse = 0xFFFFFFFF;
    std::uint32_t m_ambient = 0;
    std::string m_replaceFrom;
    std::string m_replaceTo;
    std::vector<IWindowEventListener*> m_eventListeners;
    ISystemListener* m_systemListener = nullptr;
    Window* m_pressed = nullptr;
    std::uint64_t m_handledEvents = 0;
    std::pair<CEGUI::Window*, CEGUI::Window*> m_keyboardBeforeModal;  // the owner, the modal window
    std::vector<CEGUI::Window*> m_recentKeyboard;                     // the latest windows activated
    Window* m_dragItem = nullptr;
    std::map<int, std::shared_ptr<Subscription>> m_subscriptions;
    int m_nextSubscription = 0;
    std::function<void(Window*)> m_forgetHook;
    std::vector<Window*> m_customDrawn;
    bool m_attached = false;
    std::vector<std::shared_ptr<Subscription>> m_pendingDisconnects;
    bool m_otherWindows = false;         // another window of the program is over the GUI's
    // No tooltip outside the modal window until the pointer moves with none up: the pointer
    // left the GUI's window, or a modal window came up.
    bool m_tipHeld = false;
    const CEGUI::Window* m_modalSeen = nullptr;  // the modal window of the last frame
    CEGUI::Window* m_tipOwner = nullptr; // whose tooltip ended while the pointer was on it
    std::string m_tracedTip;             // the tooltip last written to the log
};
WindowSys* getWindowSys();

// Drops whatever the GUI is dragging.
void ClearDragItem();

}  // namespace Skarn
