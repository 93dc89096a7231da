/*
 * Wraps CEGUI windows in the program's Window handles and runs the window system that owns them.
 * WindowSys::Wrap makes one handle per CEGUI window the first time it sees it. Forget, called from
 * the global destruction event that Attach subscribes, drops that handle together with every
 * pointer held to it. Input from InputSys arrives through the sink methods, which inject into the
 * GUI context, manage the shared tooltip and keyboard state, and then call FlushUnsubscribes.
 * Program handlers run through HandlerSlot, which counts how deeply handlers nest, so an
 * unsubscribe made inside a handler waits until no handler runs.
 */
#include "platform/skarn/SkarnCore.h"

#include "platform/skarn/FormKeys.h"
#include "platform/skarn/GuiCore.h"
#include "platform/skarn/GuiFont.h"
#include "platform/skarn/GuiRenderer.h"
#include "platform/skarn/GuiResources.h"
#include "platform/skarn/GuiText.h"
#include "platform/skarn/LaterScripts.h"
#include "platform/skarn/Logger.h"
#include "platform/skarn/SkarnAnimation.h"

#include <CEGUI/CoordConverter.h>
#include <CEGUI/Exceptions.h>
#include <CEGUI/Font.h>
#include <CEGUI/GUIContext.h>
#include <CEGUI/GlobalEventSet.h>
#include <CEGUI/ImageManager.h>
#include <CEGUI/InputEvent.h>
#include <CEGUI/Property.h>
#include <CEGUI/System.h>
#include <CEGUI/Window.h>
#include <CEGUI/WindowFactoryManager.h>
#include <CEGUI/widgets/Tooltip.h>
#include <CEGUI/WindowManager.h>
#include <CEGUI/widgets/PopupMenu.h>
#include <CEGUI/widgets/ProgressBar.h>
#include <CEGUI/widgets/RadioButton.h>
#include <CEGUI/widgets/Scrollbar.h>
#include <CEGUI/widgets/Slider.h>
#include <CEGUI/widgets/TabButton.h>
#include <CEGUI/widgets/TabControl.h>
#include <CEGUI/widgets/ToggleButton.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <utility>

namespace Skarn {

// The window whose imagery a custom drawer is adding to right now (SkarnInput.cpp draws
// into its geometry).
CEGUI::Window* g_customDrawWindow = nullptr;

namespace {

// The name of the root's child that shows composition text; ShowComposition looks it up and
// creates it.
constexpr const char* kCompositionName = "__SkarnComposition";

CEGUI::Sizef DisplaySize()
{
    CGuiRenderer* renderer = Renderer();
    // With no renderer the size is 1x1, so callers that divide by it never divide by zero.
    return renderer ? renderer->getDisplaySize() : CEGUI::Sizef(1, 1);
}

// "set:image" to CEGUI's "set/image" for properties that hold an image.
CEGUI::String ImageValueToGui(const std::string& value)
{
    // Only the first colon is changed, and only when the value has no slash, so a value already in
    // CEGUI form passes unchanged. For example, "Set:img" becomes "Set/img".
    std::string converted = value;
    if (std::size_t colon = converted.find(':'); colon != std::string::npos && converted.find('/') == std::string::npos)
        converted[colon] = '/';
    return ToGui(converted);
}

std::string ImageValueFromGui(const CEGUI::String& value)
{
    // The reverse of ImageValueToGui for the first slash: "Set/img" becomes "Set:img".
    std::string converted = FromGui(value);
    if (std::size_t slash = converted.find('/'); slash != std::string::npos)
        converted[slash] = ':';
    return converted;
}

bool IsImageProperty(const CEGUI::Window* window, const CEGUI::String& name)
{
    CEGUI::Property* property = nullptr;
    // A name with no property instance is treated as not an image.
    try {
        property = window->getPropertyInstance(name);
    } catch (const CEGUI::Exception&) {
        return false;
    }
    return property != nullptr && property->getDataType() == "Image";
}

// A window event as the program's handlers see it.
WindowEvent MakeEvent(const CEGUI::String& name, const CEGUI::EventArgs& args)
{
    // Fields are filled by the kind of args: window for window events, position, button, clicks
    // and wheel for mouse events, key and code point for key events.
    WindowEvent event;
    event.name = ToUtf8(name);
    if (const auto* windowArgs = dynamic_cast<const CEGUI::WindowEventArgs*>(&args))
        event.window = getWindowSys()->Wrap(windowArgs->window);
    if (const auto* mouse = dynamic_cast<const CEGUI::MouseEventArgs*>(&args)) {
        event.x = mouse->position.d_x;
        event.y = mouse->position.d_y;
        // CEGUI buttons map to 0 to 4 (left, middle, right, X1, X2); anything else maps to -1.
        switch (mouse->button) {
        case CEGUI::LeftButton: event.button = 0; break;
        case CEGUI::MiddleButton: event.button = 1; break;
        case CEGUI::RightButton: event.button = 2; break;
        case CEGUI::X1Button: event.button = 3; break;
        case CEGUI::X2Button: event.button = 4; break;
        default: event.button = -1; break;
        }
        event.clicks = static_cast<int>(mouse->clickCount);
        event.wheel = mouse->wheelChange;
    }
    if (const auto* key = dynamic_cast<const CEGUI::KeyEventArgs*>(&args)) {
        // The key is CEGUI's scan code as an int.
        event.key = static_cast<int>(key->scancode);
        event.codePoint = key->codepoint;
    }
    return event;
}

}  // namespace

// One subscription: its connection, and whether its handler may still run.
struct WindowSys::Subscription {
    CEGUI::Event::Connection connection;
    // Shared with the HandlerSlot, so Unsubscribe can stop the handler even while CEGUI still
    // holds the slot.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

namespace {

// How deep the program's handlers are nested right now: CEGUI walks an event's handlers
// while they run, so a subscription ended inside one is only cut off then, and
// disconnected once no handler runs.
int g_handlerDepth = 0;

// The slot CEGUI keeps: calls the handler while its subscription lives; forgets the
// subscription when CEGUI lets the slot go (its window is destroyed).
class HandlerSlot {
public:
    // Every copy of a HandlerSlot shares one Token. When CEGUI frees the last copy, its destructor
    // removes the subscription's entry from the window system.
    struct Token {
        int id;
        ~Token() { getWindowSys()->DropSubscription(id); }
    };
    // The handler is held through a shared_ptr, so every copy of the slot calls the same handler.
    HandlerSlot(CEGUI::String name, WindowHandler handler, std::shared_ptr<bool> alive, std::shared_ptr<Token> token)
        : m_name(std::move(name)),
          m_handler(std::make_shared<WindowHandler>(std::move(handler))),
          m_alive(std::move(alive)),
          m_token(std::move(token))
    {
    }
    bool operator()(const CEGUI::EventArgs& args) const
    {
        // A dead subscription reports the event as not handled.
        if (!*m_alive)
            return false;
        // Held here: the handler may end its own subscription.
        const std::shared_ptr<WindowHandler> handler = m_handler;
        const WindowEvent event = MakeEvent(m_name, args);
        // The depth is raised around the handler and lowered again before an exception is
        // rethrown, so Unsubscribe never sees a count left over from a throw.
        ++g_handlerDepth;
        bool handled = false;
        try {
            handled = (*handler)(event);
        } catch (...) {
            --g_handlerDepth;
            throw;
        }
        --g_handlerDepth;
        // Counted so that OnKey can tell whether any handler took a key.
        if (handled)
            getWindowSys()->CountHandledEvent();
        return handled;
    }

private:
    CEGUI::String m_name;
    std::shared_ptr<WindowHandler> m_handler;
    std::shared_ptr<bool> m_alive;
    std::shared_ptr<Token> m_token;
};

}  // namespace

// The render-ended and sized connections of a custom-drawn window, always disconnected together.
struct CustomDrawHook {
    CEGUI::Event::Connection rendering;
    CEGUI::Event::Connection sized;
};

// --- Window ----------------------------------------------------------------------------

Window::Window(CEGUI::Window* window) : m_window(window) {}

// Both connections call into this object, so they are cut before it goes.
Window::~Window()
{
    if (m_drawHook) {
        m_drawHook->rendering->disconnect();
        m_drawHook->sized->disconnect();
    }
}

std::string Window::GetName() const
{
    return FromGui(m_window->getName());
}

std::string Window::GetType() const
{
    return FromGui(m_window->getType());
}

Window* Window::GetParent() const
{
    return getWindowSys()->Wrap(m_window->getParent());
}

std::string Window::GetAbsoluteWindowName() const
{
    return FromGui(m_window->getNamePath());
}

std::size_t Window::GetChildCount() const
{
    return m_window->getChildCount();
}

Window* Window::GetChildAt(std::size_t index) const
{
    // An index past the last child gives nullptr.
    return index < m_window->getChildCount() ? getWindowSys()->Wrap(m_window->getChildAtIdx(index)) : nullptr;
}

Window* Window::GetChild(const std::string& name) const
{
    const CEGUI::String path = ToGui(name);
    // isChild is checked first, so an empty or unknown path gives nullptr.
    if (path.empty() || !m_window->isChild(path))
        return nullptr;
    return getWindowSys()->Wrap(m_window->getChild(path));
}

Window* Window::GetGrandChild(const std::string& name) const
{
    const CEGUI::String wanted = ToGui(name);
    // Breadth-first: a shallower match wins over a deeper one, and at equal depth the lower child
    // index wins. The window itself is not tested.
    std::deque<CEGUI::Window*> queue;
    for (std::size_t i = 0; i < m_window->getChildCount(); ++i)
        queue.push_back(m_window->getChildAtIdx(i));
    while (!queue.empty()) {
        CEGUI::Window* window = queue.front();
        queue.pop_front();
        if (window->getName() == wanted)
            return getWindowSys()->Wrap(window);
        for (std::size_t i = 0; i < window->getChildCount(); ++i)
            queue.push_back(window->getChildAtIdx(i));
    }
    return nullptr;
}

bool Window::IsAncestorOf(const Window* other) const
{
    // True for the window itself as well as for its descendants.
    return other != nullptr && (other == this || other->m_window->isAncestor(m_window));
}

Window* Window::CreateChild(const std::string& type, const std::string& name)
{
    return getWindowSys()->CreateWindow(type, name, this);
}

Window* Window::AddChild(const std::string& name)
{
    return CreateChild("DefaultWindow", name);
}

bool Window::AttachChild(Window* child)
{
    // Refuses null, the window itself, or one of its own ancestors, which would make a cycle.
    if (child == nullptr || child == this || m_window->isAncestor(child->m_window))
        return false;
    // Already a child here: true, with nothing changed.
    if (child->m_window->getParent() == m_window)
        return true;
    // A sibling with the same name makes it refuse and log.
    if (m_window->isChild(child->m_window->getName())) {
        Logger::Instance().LogFormat("GUI: %s already has a child named %s", GetAbsoluteWindowName().c_str(),
                                     child->GetName().c_str());
        return false;
    }
    return Guarded("attaching a window", [&] { m_window->addChild(child->m_window); });
}

void Window::Destroy()
{
    getWindowSys()->DestroyWindow(this);
}

void Window::SetArea(const Rect& area)
{
    // Relative parts only: every edge is a fraction of the parent and every pixel offset is zero.
    m_window->setArea(CEGUI::URect(CEGUI::UDim(area.left, 0), CEGUI::UDim(area.top, 0), CEGUI::UDim(area.right, 0),
                                   CEGUI::UDim(area.bottom, 0)));
}

Rect Window::GetArea() const
{
    const CEGUI::Window* parent = m_window->getParent();
    // The result is in fractions of the parent's inner size, or of the display for a root. For
    // example, a parent 400 pixels wide and a left edge at 100 pixels give 0.25. A zero size
    // counts as 1.
    const CEGUI::Sizef base = parent ? parent->getUnclippedInnerRect().get().getSize() : DisplaySize();
    const CEGUI::Rectf pixels = CEGUI::CoordConverter::asAbsolute(m_window->getArea(), base);
    const float w = base.d_width > 0 ? base.d_width : 1, h = base.d_height > 0 ? base.d_height : 1;
    return {pixels.left() / w, pixels.top() / h, pixels.right() / w, pixels.bottom() / h};
}

void Window::SetPixelArea(float x, float y, float width, float height)
{
    // Pixel offsets only, with every relative part zero.
    m_window->setArea(CEGUI::UVector2(CEGUI::UDim(0, x), CEGUI::UDim(0, y)),
                      CEGUI::USize(CEGUI::UDim(0, width), CEGUI::UDim(0, height)));
}

Rect Window::GetAbsoluteRect() const
{
    // Fractions of the whole display, not of the parent.
    const CEGUI::Rectf pixels = m_window->getUnclippedOuterRect().get();
    const CEGUI::Sizef display = DisplaySize();
    return {pixels.left() / display.d_width, pixels.top() / display.d_height, pixels.right() / display.d_width,
            pixels.bottom() / display.d_height};
}

float Window::GetLeft() const
{
    const CEGUI::Window* parent = m_window->getParent();
    // The offset is taken from the parent's outer left edge but divided by the display width. For
    // example, a parent at 100, a window at 300 and an 800-pixel display give 0.25.
    const float origin = parent ? parent->getUnclippedOuterRect().get().left() : 0;
    return (m_window->getUnclippedOuterRect().get().left() - origin) / DisplaySize().d_width;
}

float Window::GetTop() const
{
    const CEGUI::Window* parent = m_window->getParent();
    const float origin = parent ? parent->getUnclippedOuterRect().get().top() : 0;
    return (m_window->getUnclippedOuterRect().get().top() - origin) / DisplaySize().d_height;
}

float Window::GetWidth() const
{
    return m_window->getUnclippedOuterRect().get().getWidth() / DisplaySize().d_width;
}

float Window::GetHeight() const
{
    return m_window->getUnclippedOuterRect().get().getHeight() / DisplaySize().d_height;
}

void Window::SetVisible(bool visible)
{
    Guarded("showing a window", [&] { m_window->setVisible(visible); });
}

bool Window::IsVisible() const
{
    // Effective visibility: false when any ancestor is hidden.
    return m_window->isEffectiveVisible();
}

void Window::SetEnabled(bool enabled)
{
    Guarded("enabling a window", [&] { m_window->setEnabled(enabled); });
}

bool Window::IsEnabled() const
{
    return !m_window->isEffectiveDisabled();
}

void Window::Activate()
{
    Guarded("activating a window", [&] { GiveKeyboard(m_window); });
}

void Window::ActivateFirstField()
{
    Guarded("activating a window", [&] { GiveKeyboardToFirstField(m_window); });
}

void Window::MoveToFront()
{
    Guarded("raising a window", [&] { m_window->moveToFront(); });
}

namespace {

// Draws `window` after every sibling of its kind (always on top or not), as CEGUI's
// moveToFront does, but without its activation.
void RaiseAmongSiblings(CEGUI::Window* window)
{
    // Needs a parent; ShowInFront stops its walk before the root.
    CEGUI::Window* parent = window->getParent();
    CEGUI::Window* front = window;
    // Finds the sibling with the highest z-index among those with the same always-on-top flag.
    // Only when that is another window is this one moved in front of it.
    for (std::size_t i = 0; i < parent->getChildCount(); ++i) {
        CEGUI::Window* sibling = parent->getChildAtIdx(i);
        if (sibling->isAlwaysOnTop() == window->isAlwaysOnTop() && sibling->getZIndex() > front->getZIndex())
            front = sibling;
    }
    if (front != window)
        window->moveInFront(front);
}

}  // namespace

void Window::ShowInFront()
{
    Guarded("showing a window in front", [&] {
        m_window->setVisible(true);
        // Raises each window from this one up to the root, so the whole chain is in front within
        // its own parent.
        for (CEGUI::Window* window = m_window; window->getParent() != nullptr; window = window->getParent())
            RaiseAmongSiblings(window);
    });
}

void Window::SetModal(bool modal)
{
    Guarded("modal window", [&] {
        CEGUI::GUIContext* context = Context();
        if (context == nullptr)
            return;
        // Clearing modal acts only on the window that is modal now.
        if (!modal && context->getModalWindow() != m_window)
            return;
        // The keyboard owner is recorded before setModalState and handed back only after modal is
        // cleared.
        if (modal)
            getWindowSys()->KeepKeyboardOwner(m_window);
        m_window->setModalState(modal);
        if (!modal)
            getWindowSys()->ReturnKeyboard(m_window);
    });
}

void Window::Invalidate()
{
    m_window->invalidate(true);
}

void Window::SetText(const std::string& text)
{
    Guarded("setting a text", [&] { m_window->setText(ToGui(text)); });
}

std::string Window::GetText() const
{
    return FromGui(m_window->getText());
}

void Window::AppendText(const std::string& text)
{
    Guarded("appending a text", [&] { m_window->appendText(ToGui(text)); });
}

bool Window::SetProperty(const std::string& name, const std::string& value)
{
    const CEGUI::String property = ToGui(name);
    if (!m_window->isPropertyPresent(property)) {
        Logger::Instance().LogFormat("GUI: %s has no property %s", GetAbsoluteWindowName().c_str(), name.c_str());
        return false;
    }
    // Image properties take the program's "set:image" form and are converted.
    const CEGUI::String converted = IsImageProperty(m_window, property) ? ImageValueToGui(value) : ToGui(value);
    return Guarded("setting a property", [&] { m_window->setProperty(property, converted); });
}

std::string Window::GetProperty(const std::string& name) const
{
    const CEGUI::String property = ToGui(name);
    // A missing property, or a read that fails, gives an empty string.
    if (!m_window->isPropertyPresent(property))
        return {};
    std::string value;
    Guarded("reading a property", [&] {
        const CEGUI::String raw = m_window->getProperty(property);
        value = IsImageProperty(m_window, property) ? ImageValueFromGui(raw) : FromGui(raw);
    });
    return value;
}

bool Window::HasProperty(const std::string& name) const
{
    return m_window->isPropertyPresent(ToGui(name));
}

void Window::SetBackground(const std::string& imageName, std::uint32_t colour)
{
    if (!HasProperty("Image")) {
        Logger::Instance().LogFormat("GUI: %s shows no image", GetAbsoluteWindowName().c_str());
        return;
    }
    // The colour is written as eight hex digits and set the same on all four corners; for example,
    // 0xFFFFFFFF becomes "FFFFFFFF".
    char colours[16];
    std::snprintf(colours, sizeof colours, "%08X", colour);
    // An empty image name clears the image.
    const CEGUI::String image = imageName.empty() ? CEGUI::String() : ImageValueToGui(imageName);
    Guarded("window image", [&] {
        // An unknown image is logged and leaves Image as it was; the colours are still applied.
        if (!image.empty() && !CEGUI::ImageManager::getSingleton().isDefined(image))
            Logger::Instance().LogFormat("GUI: no image %s", imageName.c_str());
        else
            m_window->setProperty("Image", image);
        if (m_window->isPropertyPresent("ImageColours"))
            m_window->setProperty("ImageColours", CEGUI::String("tl:") + colours + " tr:" + colours + " bl:" + colours +
                                                      " br:" + colours);
    });
}

bool Window::IsSelected() const
{
    // Only toggle and tab buttons have a selected state; every other window reads false.
    if (const auto* toggle = dynamic_cast<const CEGUI::ToggleButton*>(m_window))
        return toggle->isSelected();
    if (const auto* tab = dynamic_cast<const CEGUI::TabButton*>(m_window))
        return tab->isSelected();
    return false;
}

void Window::SetSelected(bool selected)
{
    Guarded("selecting", [&] {
        if (auto* toggle = dynamic_cast<CEGUI::ToggleButton*>(m_window))
            toggle->setSelected(selected);
        else if (auto* tab = dynamic_cast<CEGUI::TabButton*>(m_window))
            tab->setSelected(selected);
    });
}

void Window::SetProgress(float progress)
{
    // Clamped to 0..1; windows that are not progress bars are left alone.
    if (auto* bar = dynamic_cast<CEGUI::ProgressBar*>(m_window))
        Guarded("progress", [&] { bar->setProgress(std::clamp(progress, 0.0f, 1.0f)); });
}

float Window::GetProgress() const
{
    const auto* bar = dynamic_cast<const CEGUI::ProgressBar*>(m_window);
    return bar ? bar->getProgress() : 0.0f;
}

void Window::SetScrollPosition(float position)
{
    Guarded("scrolling", [&] {
        // A scrollbar takes the value as a scroll position and a slider as its value; other
        // windows ignore it.
        if (auto* bar = dynamic_cast<CEGUI::Scrollbar*>(m_window))
            bar->setScrollPosition(position);
        else if (auto* slider = dynamic_cast<CEGUI::Slider*>(m_window))
            slider->setCurrentValue(position);
    });
}

float Window::GetScrollPosition() const
{
    if (const auto* bar = dynamic_cast<const CEGUI::Scrollbar*>(m_window))
        return bar->getScrollPosition();
    if (const auto* slider = dynamic_cast<const CEGUI::Slider*>(m_window))
        return slider->getCurrentValue();
    return 0.0f;
}

bool Window::AddTab(Window* page)
{
    auto* tabs = dynamic_cast<CEGUI::TabControl*>(m_window);
    // Short-circuit: the tab is added only when both the control and the page exist.
    return tabs != nullptr && page != nullptr && Guarded("adding a tab", [&] { tabs->addTab(page->m_window); });
}

bool Window::RemoveTab(Window* page)
{
    auto* tabs = dynamic_cast<CEGUI::TabControl*>(m_window);
    return tabs != nullptr && page != nullptr &&
           Guarded("removing a tab", [&] { tabs->removeTab(page->m_window->getName()); });
}

int Window::GetTabCount() const
{
    const auto* tabs = dynamic_cast<const CEGUI::TabControl*>(m_window);
    return tabs ? static_cast<int>(tabs->getTabCount()) : 0;
}

int Window::GetSelectedTab() const
{
    const auto* tabs = dynamic_cast<const CEGUI::TabControl*>(m_window);
    // -1 when there are no tabs or the window is not a tab control.
    return tabs && tabs->getTabCount() > 0 ? static_cast<int>(tabs->getSelectedTabIndex()) : -1;
}

bool Window::SetSelectedTab(int index)
{
    auto* tabs = dynamic_cast<CEGUI::TabControl*>(m_window);
    // Out-of-range indices give false and change nothing.
    if (tabs == nullptr || index < 0 || static_cast<std::size_t>(index) >= tabs->getTabCount())
        return false;
    return Guarded("selecting a tab", [&] { tabs->setSelectedTabAtIndex(static_cast<std::size_t>(index)); });
}

void Window::OpenPopup(float x, float y)
{
    auto* menu = dynamic_cast<CEGUI::PopupMenu*>(m_window);
    if (menu == nullptr)
        return;
    Guarded("opening a menu", [&] {
        CEGUI::Vector2f at(x, y);
        // A negative coordinate uses the cursor's pixel position. The point is then kept on the
        // display and made relative to the parent's inner corner. For example, an 800-pixel
        // display, a 200-pixel menu and x 700 give x 600.
        if (x < 0 || y < 0)
            at = Context()->getMouseCursor().getPosition();
        const CEGUI::Window* parent = m_window->getParent();
        const CEGUI::Vector2f origin = parent ? parent->getUnclippedInnerRect().get().d_min : CEGUI::Vector2f(0, 0);
        // Kept inside the display.
        const CEGUI::Sizef size = m_window->getPixelSize();
        const CEGUI::Sizef display = DisplaySize();
        at.d_x = std::max(0.0f, std::min(at.d_x, display.d_width - size.d_width));
        at.d_y = std::max(0.0f, std::min(at.d_y, display.d_height - size.d_height));
        m_window->setPosition(CEGUI::UVector2(CEGUI::UDim(0, at.d_x - origin.d_x), CEGUI::UDim(0, at.d_y - origin.d_y)));
        menu->openPopupMenu();
    });
}

void Window::ClosePopup()
{
    if (auto* menu = dynamic_cast<CEGUI::PopupMenu*>(m_window))
        Guarded("closing a menu", [&] { menu->closePopupMenu(); });
}

int Window::Subscribe(const std::string& event, WindowHandler handler)
{
    // An empty handler gives 0, the same as a failed subscription; real ids start at 1.
    if (!handler)
        return 0;
    return getWindowSys()->AddSubscription(m_window, event, std::move(handler));
}

void Window::SetCustomDraw(ICustomDraw* drawer)
{
    // Setting the same drawer does nothing.
    if (drawer == m_drawer)
        return;
    // The old drawer is told and dropped before the new one is attached.
    if (m_drawer != nullptr) {
        m_drawer->OnDetached(this);
        getWindowSys()->RemoveCustomDrawn(this);
    }
    m_drawer = drawer;
    if (m_drawer == nullptr) {
        if (m_drawHook) {
            m_drawHook->rendering->disconnect();
            m_drawHook->sized->disconnect();
            m_drawHook.reset();
        }
        m_window->invalidate();
        return;
    }
    // The hook is made once and kept across drawers, which is why the sized handler checks
    // m_drawer.
    if (!m_drawHook) {
        m_drawHook = std::make_unique<CustomDrawHook>();
        m_drawHook->rendering = m_window->subscribeEvent(
            CEGUI::Window::EventRenderingEnded, CEGUI::Event::Subscriber(&Window::OnRenderingEnded, this));
        m_drawHook->sized = m_window->subscribeEvent(CEGUI::Window::EventSized, [this](const CEGUI::EventArgs&) {
            if (m_drawer != nullptr)
                m_drawer->OnSized(this);
            // Reports the event as not handled.
            return false;
        });
    }
    getWindowSys()->AddCustomDrawn(this);
    m_drawer->OnAttached(this);
    m_window->invalidate();
}

bool Window::OnRenderingEnded(const CEGUI::EventArgs&)
{
    if (m_drawer == nullptr)
        return false;
    // The previous window is saved and restored, so drawing nested inside another drawer's turn
    // leaves the outer window current again.
    CEGUI::Window* previous = g_customDrawWindow;
    g_customDrawWindow = m_window;
    Guarded("custom drawing", [this] { m_drawer->Draw(this); });
    g_customDrawWindow = previous;
    return false;
}

// --- WindowSys -------------------------------------------------------------------------

WindowSys* getWindowSys()
{
    // One window system for the whole program, built on the first call.
    static WindowSys windows;
    return &windows;
}

void ClearDragItem()
{
    getWindowSys()->ClearDragItem();
}

void WindowSys::Attach()
{
    // Subscribes the global events once per attachment.
    if (m_attached)
        return;
    m_attached = true;
    CEGUI::GlobalEventSet& events = CEGUI::GlobalEventSet::getSingleton();
    const CEGUI::String ns = CEGUI::Window::EventNamespace + "/";
    // Drops the handle and every pointer to the window while the CEGUI window still exists.
    events.subscribeEvent(ns + CEGUI::Window::EventDestructionStarted, [](const CEGUI::EventArgs& args) {
        getWindowSys()->Forget(static_cast<const CEGUI::WindowEventArgs&>(args).window);
        return false;
    });
    events.subscribeEvent(ns + CEGUI::Window::EventTextChanged, [this](const CEGUI::EventArgs& args) {
        // The static flag stops the setText below from replacing again when it raises TextChanged
        // itself. The search resumes after the inserted text, so a replacement that contains
        // `from` is not replaced again. For example, from "a" to "aa" turns "ab" into "aab" and
        // then finds nothing more.
        static bool replacing = false;
        if (m_replaceFrom.empty() || replacing)
            return false;
        CEGUI::Window* window = static_cast<const CEGUI::WindowEventArgs&>(args).window;
        const CEGUI::String from = ToGui(m_replaceFrom), to = ToGui(m_replaceTo);
        CEGUI::String text = window->getText();
        bool changed = false;
        for (std::size_t at = text.find(from); at != CEGUI::String::npos; at = text.find(from, at + to.length())) {
            text.replace(at, from.length(), to);
            changed = true;
        }
        if (changed) {
            replacing = true;
            window->setText(text);
            replacing = false;
        }
        return false;
    });
    events.subscribeEvent(ns + CEGUI::Window::EventActivated, [this](const CEGUI::EventArgs& args) {
        // Keyboard history first, then the tooltip, then the listener.
        NoteKeyboard(static_cast<const CEGUI::WindowEventArgs&>(args).window);
        EndTooltipOutside(static_cast<const CEGUI::WindowEventArgs&>(args).window);
        if (m_systemListener != nullptr)
            m_systemListener->OnActiveWindowChanged(Wrap(static_cast<const CEGUI::WindowEventArgs&>(args).window));
        return false;
    });
    // Puts back the colours stored by setGlobalColor.
    if (CGuiRenderer* renderer = Renderer())
        renderer->SetGlobalColours(m_diffuse, m_ambient);
}

void WindowSys::Detach()
{
    if (!m_attached)
        return;
    m_attached = false;
    // removeAllEvents clears every global event subscription, including the ones Attach made.
    if (CEGUI::GlobalEventSet* events = CEGUI::GlobalEventSet::getSingletonPtr())
        events->removeAllEvents();
}

Window* WindowSys::Wrap(CEGUI::Window* window)
{
    if (window == nullptr)
        return nullptr;
    // operator[] adds an empty slot on first sight. The handle made there is returned for this
    // window until Forget drops it.
    auto& handle = m_handles[window];
    if (!handle)
        handle = std::make_unique<Window>(window);
    return handle.get();
}

void WindowSys::KeepKeyboardOwner(CEGUI::Window* modal)
{
    // The latest window that had the keyboard outside the modal window: raising the modal
    // window (MoveToFront) may have taken the keyboard from it already.
    for (auto it = m_recentKeyboard.rbegin(); it != m_recentKeyboard.rend(); ++it) {
        CEGUI::Window* owner = *it;
        if (owner != modal && !owner->isAncestor(modal)) {
            m_keyboardBeforeModal = {owner, modal};
            return;
        }
    }
}

void WindowSys::NoteKeyboard(CEGUI::Window* window)
{
    // Activation runs from the top window down to the one that takes the keyboard: a deeper
    // step of the same activation replaces the step above it.
    if (!m_recentKeyboard.empty() && (m_recentKeyboard.back() == window || window->isAncestor(m_recentKeyboard.back())))
        m_recentKeyboard.back() = window;
    else
        m_recentKeyboard.push_back(window);
    // Only the last four owners are kept.
    if (m_recentKeyboard.size() > 4)
        m_recentKeyboard.erase(m_recentKeyboard.begin());
}

void WindowSys::ReturnKeyboard(CEGUI::Window* modal)
{
    auto [owner, of] = m_keyboardBeforeModal;
    // Hands the keyboard back only for the modal window that recorded the owner.
    if (of != modal)
        return;
    m_keyboardBeforeModal = {};
    // The old owner is activated again only if it is still visible and enabled.
    if (owner != nullptr && owner->isEffectiveVisible() && !owner->isEffectiveDisabled())
        owner->activate();
}

void WindowSys::Forget(CEGUI::Window* window)
{
    // Every raw pointer to the window is cleared before its handle is deleted.
    ForgetFormWindow(window);
    if (m_tipOwner == window)
        m_tipOwner = nullptr;
    if (m_modalSeen == window)
        m_modalSeen = nullptr;
    if (m_keyboardBeforeModal.first == window || m_keyboardBeforeModal.second == window)
        m_keyboardBeforeModal = {};
    std::erase(m_recentKeyboard, window);
    auto it = m_handles.find(window);
    if (it == m_handles.end())
        return;
    Window* handle = it->second.get();
    if (m_pressed == handle)
        m_pressed = nullptr;
    if (m_dragItem == handle)
        m_dragItem = nullptr;
    RemoveCustomDrawn(handle);
    AnimationManager::Instance().Stop(handle);
    if (m_forgetHook)
        m_forgetHook(handle);
    // Moved out first, so the Window is destroyed only after its map entry has gone.
    std::unique_ptr<Window> gone = std::move(it->second);
    m_handles.erase(it);
}

void WindowSys::setGlobalColor(std::uint32_t diffuse, std::uint32_t ambient)
{
    m_diffuse = diffuse;
    m_ambient = ambient;
    if (CGuiRenderer* renderer = Renderer())
        renderer->SetGlobalColours(diffuse, ambient);
}

void WindowSys::GlobalReplace(const char* from, const char* to)
{
    m_replaceFrom = from ? from : "";
    // `to` is kept only with a non-empty `from`; an empty `from` turns replacing off.
    m_replaceTo = (to && !m_replaceFrom.empty()) ? to : "";
}

void WindowSys::AddWindowEventListener(IWindowEventListener* listener)
{
    if (listener && std::find(m_eventListeners.begin(), m_eventListeners.end(), listener) == m_eventListeners.end())
        m_eventListeners.push_back(listener);
}

void WindowSys::RemoveWindowEventListener(IWindowEventListener* listener)
{
    m_eventListeners.erase(std::remove(m_eventListeners.begin(), m_eventListeners.end(), listener),
                           m_eventListeners.end());
}

void WindowSys::FireWindowEvent(int type, Window* window)
{
    // A listener may remove itself while it is told.
    const std::vector<IWindowEventListener*> listeners = m_eventListeners;
    // Checked again, so a listener removed by an earlier one in this pass is not called.
    for (IWindowEventListener* listener : listeners)
        if (std::find(m_eventListeners.begin(), m_eventListeners.end(), listener) != m_eventListeners.end())
            listener->OnWindowEvent(type, window);
}

void WindowSys::SetRootName(const char* name)
{
    CEGUI::GUIContext* context = Context();
    if (context == nullptr)
        return;
    // The old root and its windows are destroyed before the new root is made.
    Reset();
    const std::string rootName = name ? name : "";
    Guarded("making the root sheet", [&] {
        CEGUI::WindowManager& windows = CEGUI::WindowManager::getSingleton();
        // The sheet type when it is registered, otherwise a DefaultWindow.
        const bool hasSheet = CEGUI::WindowFactoryManager::getSingleton().isFactoryPresent(kSheetType);
        CEGUI::Window* root = windows.createWindow(hasSheet ? kSheetType : "DefaultWindow", ToGui(rootName));
        // The root covers the whole display.
        root->setArea(CEGUI::URect(CEGUI::UDim(0, 0), CEGUI::UDim(0, 0), CEGUI::UDim(1, 0), CEGUI::UDim(1, 0)));
        context->setRootWindow(root);
        // The background is set only when "background.png" exists and loads, under the image name
        // "<root>:background".
        const std::string imageName = rootName + ":background";
        CGuiResourceProvider* resources = Resources();
        if (resources != nullptr && resources->Exists("background.png", kResourceGroup)) {
            Image* image = CreateImage(imageName.c_str());
            if (image != nullptr && image->loadfromresource("background.png", kResourceGroup))
                Wrap(root)->SetBackground(imageName, 0xFFFFFFFF);
        }
    });
    // The interface itself: its root script builds the windows and registers the handlers.
    RunRootScript(rootName);
}

Window* WindowSys::GetRootWindow() const
{
    CEGUI::GUIContext* context = Context();
    return context ? getWindowSys()->Wrap(context->getRootWindow()) : nullptr;
}

void WindowSys::SetMouseButtonMap(const std::vector<int>& map)
{
    m_buttonMap = map;
}

Window* WindowSys::GetWindowAt(Point position, int flags)
{
    CEGUI::GUIContext* context = Context();
    CEGUI::Window* root = context ? context->getRootWindow() : nullptr;
    // Takes display fractions in [0,1); anything outside gives nullptr.
    if (root == nullptr || position.x < 0 || position.y < 0 || position.x >= 1 || position.y >= 1)
        return nullptr;
    const CEGUI::Sizef display = DisplaySize();
    const CEGUI::Vector2f pixel(position.x * display.d_width, position.y * display.d_height);
    if (!root->isVisible() || !root->getUnclippedOuterRect().get().isPointInRect(pixel))
        return nullptr;
    // Bit 0 of flags is passed as CEGUI's allow-disabled argument. With no child hit, the root
    // itself is the result.
    CEGUI::Window* hit = root->getTargetChildAtPosition(pixel, (flags & 1) != 0);
    return Wrap(hit ? hit : root);
}

Window* WindowSys::GetWindow(const std::string& name)
{
    Window* root = GetRootWindow();
    if (root == nullptr || name.empty())
        return nullptr;
    // A bare name matches the root itself, or else the breadth-first search through all windows.
    if (name.find('/') == std::string::npos) {
        if (name == root->GetName())
            return root;
        return root->GetGrandChild(name);
    }
    const std::string rootPrefix = root->GetName() + "/";
    // A path starting with the root's name is first tried whole under the root and then without
    // that prefix. For example, "Main/Dlg/Ok" becomes "Dlg/Ok".
    if (name.compare(0, rootPrefix.size(), rootPrefix) == 0 && !root->GetChild(name))
        return root->GetChild(name.substr(rootPrefix.size()));
    return root->GetChild(name);
}

Window* WindowSys::CreateWindow(const std::string& type, const std::string& name, Window* parent)
{
    if (parent == nullptr)
        parent = GetRootWindow();
    if (parent == nullptr)
        return nullptr;
    CEGUI::WindowFactoryManager& factories = CEGUI::WindowFactoryManager::getSingleton();
    CEGUI::String guiType = ToGui(type);
    // The bare type is tried first, then the same type under kLook.
    if (!factories.isFactoryPresent(guiType) && factories.isFactoryPresent(CEGUI::String(kLook) + "/" + guiType))
        guiType = CEGUI::String(kLook) + "/" + guiType;
    if (!factories.isFactoryPresent(guiType)) {
        Logger::Instance().LogFormat("GUI: no window type %s", type.c_str());
        return nullptr;
    }
    const CEGUI::String guiName = ToGui(name);
    // The duplicate check applies only to non-empty names.
    if (!guiName.empty() && parent->m_window->isChild(guiName)) {
        Logger::Instance().LogFormat("GUI: %s already has a child named %s", parent->GetAbsoluteWindowName().c_str(),
                                     name.c_str());
        return nullptr;
    }
    CEGUI::Window* made = nullptr;
    Guarded("creating a window", [&] {
        made = CEGUI::WindowManager::getSingleton().createWindow(guiType, guiName);
        parent->m_window->addChild(made);
    });
    // `made` stays null when creation fails, and Wrap(nullptr) gives nullptr.
    return Wrap(made);
}

Window* WindowSys::LoadLayout(const std::string& file, Window* parent)
{
    if (parent == nullptr)
        parent = GetRootWindow();
    if (parent == nullptr)
        return nullptr;
    CEGUI::Window* loaded = nullptr;
    const bool ok = Guarded(("loading the layout " + file).c_str(), [&] {
        loaded = CEGUI::WindowManager::getSingleton().loadLayoutFromFile(ToGui(file), kResourceGroup);
        if (loaded == nullptr) {
            Logger::Instance().LogFormat("GUI: the layout %s holds no window", file.c_str());
            return;
        }
        // A top window named like an existing child is logged and destroyed at once.
        if (parent->m_window->isChild(loaded->getName())) {
            Logger::Instance().LogFormat("GUI: %s already has a child named %s", parent->GetAbsoluteWindowName().c_str(),
                                         FromGui(loaded->getName()).c_str());
            CEGUI::WindowManager::getSingleton().destroyWindow(loaded);
            loaded = nullptr;
            return;
        }
        parent->m_window->addChild(loaded);
    });
    // A layout that failed after loading, for example in addChild, is destroyed rather than left
    // unparented.
    if (!ok || loaded == nullptr) {
        if (loaded != nullptr)
            Guarded("dropping a failed layout", [&] { CEGUI::WindowManager::getSingleton().destroyWindow(loaded); });
        return nullptr;
    }
    return Wrap(loaded);
}

void WindowSys::DestroyWindow(Window* window)
{
    if (window == nullptr)
        return;
    CEGUI::Window* target = window->m_window;
    Guarded("destroying a window", [target] {
        CEGUI::GUIContext* context = Context();
        // A root is detached from the context before it is destroyed.
        if (context != nullptr && context->getRootWindow() == target)
            context->setRootWindow(nullptr);
        CEGUI::WindowManager::getSingleton().destroyWindow(target);
    });
}

Window* WindowSys::GetHoverWindow() const
{
    CEGUI::GUIContext* context = Context();
    return context ? getWindowSys()->Wrap(context->getWindowContainingMouse()) : nullptr;
}

int WindowSys::AddSubscription(CEGUI::Window* window, const std::string& event, WindowHandler handler)
{
    // Ids count up from 1, so 0 always means no subscription.
    const int id = ++m_nextSubscription;
    auto token = std::make_shared<HandlerSlot::Token>(HandlerSlot::Token{id});
    auto subscription = std::make_shared<Subscription>();
    const CEGUI::String name = ToGui(event);
    // The entry is added before subscribing and erased again when subscribing fails. Otherwise it
    // goes when Unsubscribe runs or when the slot's Token is freed.
    m_subscriptions[id] = subscription;
    if (!Guarded("subscribing", [&] {
            subscription->connection = window->subscribeEvent(
                name, CEGUI::Event::Subscriber(HandlerSlot(name, std::move(handler), subscription->alive, token)));
        })) {
        m_subscriptions.erase(id);
        return 0;
    }
    return id;
}

void WindowSys::Unsubscribe(int id)
{
    auto it = m_subscriptions.find(id);
    if (it == m_subscriptions.end())
        return;
    std::shared_ptr<Subscription> subscription = it->second;
    m_subscriptions.erase(it);
    *subscription->alive = false;
    if (!subscription->connection.isValid())
        return;
    // Inside a handler CEGUI is still walking the event's handlers, so the disconnect waits for
    // FlushUnsubscribes.
    if (g_handlerDepth > 0)
        m_pendingDisconnects.push_back(subscription);
    else
        subscription->connection->disconnect();
}

void WindowSys::FlushUnsubscribes()
{
    // Runs only when no handler is active; each sink method calls it after injecting.
    if (g_handlerDepth > 0)
        return;
    std::vector<std::shared_ptr<Subscription>> pending;
    // The list is swapped out, so it is empty before any disconnect runs.
    pending.swap(m_pendingDisconnects);
    for (const auto& subscription : pending)
        subscription->connection->disconnect();
}

// Reads the private subscription map for SubscriptionConnection; an unknown id gives an empty
// connection.
struct SubscriptionAccess {
    static CEGUI::Event::Connection Of(const WindowSys& windows, int id)
    {
        auto it = windows.m_subscriptions.find(id);
        return it == windows.m_subscriptions.end() ? CEGUI::Event::Connection() : it->second->connection;
    }
};

CEGUI::Event::Connection SubscriptionConnection(int id)
{
    return SubscriptionAccess::Of(*getWindowSys(), id);
}

void WindowSys::DropSubscription(int id)
{
    // Called from the Token destructor once CEGUI frees the slot.
    m_subscriptions.erase(id);
}

bool WindowSys::IsSubscribed(int id) const
{
    return m_subscriptions.count(id) != 0;
}

void WindowSys::NotifyDisplaySize(int width, int height)
{
    if (m_systemListener != nullptr)
        m_systemListener->OnDisplaySizeChanged(width, height);
}

void WindowSys::AddCustomDrawn(Window* window)
{
    if (std::find(m_customDrawn.begin(), m_customDrawn.end(), window) == m_customDrawn.end())
        m_customDrawn.push_back(window);
}

void WindowSys::RemoveCustomDrawn(Window* window)
{
    m_customDrawn.erase(std::remove(m_customDrawn.begin(), m_customDrawn.end(), window), m_customDrawn.end());
}

void WindowSys::InvalidateCustomDrawn()
{
    // Only what is on screen: a hidden one is drawn again when it is shown.
    for (Window* window : m_customDrawn)
        if (window->GetCEGUIWindow()->isEffectiveVisible())
            window->Invalidate();
}

void WindowSys::ShowComposition(const std::string& text)
{
    Window* root = GetRootWindow();
    if (root == nullptr)
        return;
    Window* overlay = root->GetChild(kCompositionName);
    Rect caret;
    // Empty text or no caret hides the overlay.
    if (text.empty() || !InputSys::Instance().GetCaretRect(caret)) {
        if (overlay != nullptr)
            overlay->Hide();
        return;
    }
    if (overlay == nullptr) {
        overlay = CreateWindow("Composition", kCompositionName, root);
        if (overlay == nullptr)
            return;
        // Made once: clicks pass through it, and it stays above its siblings.
        overlay->GetCEGUIWindow()->setMousePassThroughEnabled(true);
        overlay->GetCEGUIWindow()->setAlwaysOnTop(true);
    }
    overlay->SetText(text);
    CEGUI::Window* window = overlay->GetCEGUIWindow();
    const CEGUI::Font* font = window->getFont();
    // Text width plus 12 and line spacing plus 6 (100 and 16 without a font). The overlay sits 2
    // pixels below the caret, or above it if it would leave the display. For example, on a
    // 600-pixel display with caret bottom 590 and height 26, 592 + 26 > 600, so y = caret.top -
    // 28.
    const float width = (font ? font->getTextExtent(window->getText()) : 100.0f) + 12;
    const float height = (font ? font->getLineSpacing() : 16.0f) + 6;
    const CEGUI::Sizef display = DisplaySize();
    // Kept so that the right edge stays on the display and the left edge never goes below 0.
    const float x = std::max(0.0f, std::min(caret.left, display.d_width - width));
    float y = caret.bottom + 2;
    if (y + height > display.d_height)
        y = caret.top - height - 2;
    overlay->SetPixelArea(x, y, width, height);
    // Shown above everything (it is always on top) without taking the focus from the edit.
    overlay->Show();
}

void WindowSys::Reset()
{
    // Scripts are dropped, held windows cleared and pending disconnects run before any window is
    // destroyed.
    LaterScripts::Drop();
    m_pressed = m_dragItem = nullptr;
    FlushUnsubscribes();
    CEGUI::GUIContext* context = Context();
    if (context != nullptr && context->getRootWindow() != nullptr) {
        CEGUI::Window* root = context->getRootWindow();
        Guarded("dropping the windows", [&] {
            context->setRootWindow(nullptr);
            CEGUI::WindowManager::getSingleton().destroyWindow(root);
            // Windows destroyed here are also freed now rather than later.
            CEGUI::WindowManager::getSingleton().cleanDeadPool();
        });
    }
}

namespace {

// Takes the tooltip down at once. Its state is settled now: a hidden tooltip leaves the
// window tree and is no longer updated, and left active it would not show again.
void PutTooltipAway(CEGUI::Tooltip& tooltip)
{
    // No target, then an update to settle the tooltip, then hidden, in that order as described
    // above.
    tooltip.setTargetWindow(nullptr);
    tooltip.update(0.0f);
    tooltip.hide();
}

}  // namespace

void WindowSys::OnMouseMove(Point position, Point)
{
    CEGUI::GUIContext* context = Context();
    if (context == nullptr)
        return;
    const CEGUI::Sizef display = DisplaySize();
    Guarded("mouse move", [&] {
        // Display fractions become pixels.
        context->injectMousePosition(position.x * display.d_width, position.y * display.d_height);
        // A tooltip ended while the pointer rested on its window comes back once the pointer
        // moves there again with no other window open (onto another window, CEGUI's own
        // entering brings that window's). A move while a modal window is up is a move for
        // that window: the tooltips outside it stay held till the pointer moves after it.
        if (context->getModalWindow() == nullptr)
            m_tipHeld = false;
        // The remembered owner is taken. While other windows are open it is kept; otherwise the
        // tooltip goes back to it only when it has no target and the pointer is over that owner.
        CEGUI::Window* owner = std::exchange(m_tipOwner, nullptr);
        CEGUI::Tooltip* tooltip = context->getDefaultTooltipObject();
        if (m_otherWindows)
            m_tipOwner = owner;
        else if (owner != nullptr && tooltip != nullptr && tooltip->getTargetWindow() == nullptr &&
                 context->getWindowContainingMouse() == owner)
            tooltip->setTargetWindow(owner);
    });
    FlushUnsubscribes();
}

void WindowSys::OnMouseLeave()
{
    CEGUI::GUIContext* context = Context();
    if (context == nullptr)
        return;
    // The tooltip goes at once, not when its display time is over, and none shows until the
    // pointer is back (CEGUI finds the window under the pointer's last place again whenever
    // a window changes).
    m_tipHeld = true;
    Guarded("mouse leave", [&] {
        context->injectMouseLeaves();
        EndTooltip();
    });
    // Cleared after EndTooltip has set it, so leaving forgets the owner.
    m_tipOwner = nullptr;
    FlushUnsubscribes();
}

void WindowSys::OnOtherWindows(bool open)
{
    m_otherWindows = open;
    // Closing does not bring the tooltip back; the next OnMouseMove does.
    if (open)
        Guarded("tooltip", [&] { EndTooltip(); });
}

void WindowSys::EndTooltip()
{
    CEGUI::GUIContext* context = Context();
    CEGUI::Tooltip* tooltip = context != nullptr ? context->getDefaultTooltipObject() : nullptr;
    if (tooltip == nullptr)
        return;
    // Remembered so that OnMouseMove can give the tooltip back to this window.
    if (const CEGUI::Window* target = tooltip->getTargetWindow())
        m_tipOwner = const_cast<CEGUI::Window*>(target);
    PutTooltipAway(*tooltip);
}

void WindowSys::EndTooltipOutside(CEGUI::Window* activated)
{
    CEGUI::GUIContext* context = Context();
    CEGUI::Tooltip* tooltip = context != nullptr ? context->getDefaultTooltipObject() : nullptr;
    CEGUI::Window* target = tooltip != nullptr ? const_cast<CEGUI::Window*>(tooltip->getTargetWindow()) : nullptr;
    // Ends the tooltip only when the activated window sits in a different form from the tooltip's
    // target and is not the tooltip itself.
    if (target != nullptr && activated != tooltip && FormAround(*context, activated) != FormAround(*context, target))
        EndTooltip();
}

namespace {

bool TracingUi()
{
    // The variable is read once and kept.
    static const bool tracing = [] {
        const char* value = std::getenv("TARNWICK_UI_TRACE");
        return value != nullptr && std::strcmp(value, "1") == 0;
    }();
    return tracing;
}

}  // namespace

void WindowSys::UpdateTooltip()
{
    CEGUI::GUIContext* context = Context();
    CEGUI::Tooltip* tooltip = context != nullptr ? context->getDefaultTooltipObject() : nullptr;
    if (tooltip == nullptr)
        return;
    const CEGUI::Window* modal = context->getModalWindow();
    // Acts only when the modal window changes.
    if (modal != m_modalSeen) {
        // A modal window (a box) came up: no tooltip outside it until the pointer moves with
        // it gone. When it goes CEGUI finds the window under the resting pointer again and
        // would show that window's tip, as if the pointer had come onto it.
        if (modal != nullptr)
            m_tipHeld = true;
        m_modalSeen = modal;
    }
    if (CEGUI::Window* target = const_cast<CEGUI::Window*>(tooltip->getTargetWindow())) {
        // The target is in the modal window if it is that window or inside it.
        const bool inModal = modal != nullptr && (target == modal || target->isAncestor(modal));
        const CEGUI::String& tip = target->getTooltipTextIncludingInheritance();
        // Ends the tooltip while other windows are open, or while tips are held outside the modal
        // window. An empty tip or a hidden target puts it away. Otherwise only the text is
        // refreshed.
        if (m_otherWindows || (m_tipHeld && !inModal)) {
            EndTooltip();
        } else if (tip.empty() || !target->isEffectiveVisible()) {
            PutTooltipAway(*tooltip);
        } else if (tooltip->isVisible() && tooltip->getText() != tip) {
            tooltip->setText(tip);
        }
    }
    if (TracingUi()) {
        const std::string shown = tooltip->isVisible() ? FromGui(tooltip->getText()) : std::string();
        // Logs only when the shown tip changes.
        if (shown != m_tracedTip) {
            m_tracedTip = shown;
            if (shown.empty())
                Logger::Instance().LogFormat("UI: tooltip gone");
            else
                Logger::Instance().LogFormat("UI: tooltip %s", shown.c_str());
        }
    }
}

void WindowSys::OnMouseWheel(float notches)
{
    if (CEGUI::GUIContext* context = Context())
        Guarded("mouse wheel", [&] { context->injectMouseWheelChange(notches); });
    FlushUnsubscribes();
}

void WindowSys::OnMouseButton(int button, bool down)
{
    CEGUI::GUIContext* context = Context();
    if (context == nullptr)
        return;
    // A button with no entry in the map, or one mapped outside CEGUI's buttons, is ignored. For
    // example, with the map {0,2,1}, button 1 becomes 2, the right button.
    const int mapped = button >= 0 && static_cast<std::size_t>(button) < m_buttonMap.size()
                           ? m_buttonMap[static_cast<std::size_t>(button)]
                           : -1;
    if (mapped < 0 || mapped >= CEGUI::MouseButtonCount)
        return;
    const auto guiButton = static_cast<CEGUI::MouseButton>(mapped);
    if (!down) {
        // The press ends before CEGUI sees the release.
        m_pressed = nullptr;
        Guarded("mouse button up", [&] {
            context->injectMouseButtonUp(guiButton);
            if (guiButton == CEGUI::LeftButton)
                EndPress(*context);
        });
        FlushUnsubscribes();
        return;
    }
    // The keyboard's mark is for keyboard moves: a press, wherever, takes it away.
    ClearKeyboardMark();
    // The window under the pointer, taken from InputSys's position.
    m_pressed = GetWindowAt(InputSys::Instance().GetMouseAbsPos(), 0);
    if (m_pressed != nullptr && m_pressed->m_drawer != nullptr) {
        const Point mouse = InputSys::Instance().GetMouseAbsPos();
        // A drawer that takes the press stops everything after it: CEGUI never sees the press and
        // no mouse-down event is sent.
        if (m_pressed->m_drawer->OnMouseDown(m_pressed, mouse))
            return;
    }
    Guarded("mouse button down", [&] {
        // The press is noted before injection, with the window found before the press.
        if (guiButton == CEGUI::LeftButton)
            NotePress(*context, m_pressed != nullptr ? m_pressed->GetCEGUIWindow() : nullptr);
        context->injectMouseButtonDown(guiButton);
    });
    FlushUnsubscribes();
    // The press may have destroyed the window: look it up again.
    Window* pressed = GetWindowAt(InputSys::Instance().GetMouseAbsPos(), 0);
    // A window destroyed by the press is not kept, since Forget has already cleared the old
    // pointer.
    m_pressed = pressed;
    if (pressed != nullptr)
        FireWindowEvent(kWindowEventMouseDown, pressed);
}

void WindowSys::OnKey(int keyCode, bool down)
{
    CEGUI::GUIContext* context = Context();
    // Only codes 1 to 255 reach CEGUI.
    if (context == nullptr || keyCode <= 0 || keyCode > 0xFF)
        return;
    const auto scan = static_cast<CEGUI::Key::Scan>(keyCode);
    const InputSys& input = InputSys::Instance();
    // Modifiers come from the keys InputSys has recorded as down.
    const bool shift = input.IsKeyDown(kScanLeftShift) || input.IsKeyDown(kScanRightShift);
    const bool control = input.IsKeyDown(kScanLeftControl) || input.IsKeyDown(kScanRightControl);
    Guarded(down ? "key down" : "key up", [&] {
        if (!down) {
            // Releases go straight to CEGUI, with no form handling.
            context->injectKeyUp(scan);
            return;
        }
        // Form keys come first; a key taken there never reaches CEGUI.
        if (TakeFormKey(*context, keyCode, shift, control))
            return;
        // When no program handler took the key, the form gets its turn after CEGUI.
        const std::uint64_t handledBefore = m_handledEvents;
        context->injectKeyDown(scan);
        if (m_handledEvents == handledBefore)
            FinishFormKey(*context, keyCode);
    });
    FlushUnsubscribes();
}

void WindowSys::OnChar(unsigned gbkChar)
{
    CEGUI::GUIContext* context = Context();
    // GBK input becomes a code point before the filter and the injection.
    const unsigned codePoint = GbkCharToCodePoint(gbkChar);
    // Backspace, tab, return and the other control characters arrive as characters too;
    // their keys already did their work, and an edit box would take them as text.
    if (context == nullptr || codePoint < 0x20 || codePoint == 0x7F)
        return;
    // ListInAllFonts is given each code point before it is injected.
    CGuiFont::ListInAllFonts(codePoint);
    Guarded("character", [&] { context->injectChar(codePoint); });
    FlushUnsubscribes();
}

}  // namespace Skarn
