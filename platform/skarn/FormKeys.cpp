#include "platform/skarn/FormKeys.h"

#include <CEGUI/GUIContext.h>
#include <CEGUI/Window.h>
#include <CEGUI/widgets/Combobox.h>
#include <CEGUI/widgets/Editbox.h>
#include <CEGUI/widgets/FrameWindow.h>
#include <CEGUI/widgets/MultiLineEditbox.h>
#include <CEGUI/widgets/PushButton.h>
#include <CEGUI/widgets/RadioButton.h>
#include <CEGUI/widgets/ToggleButton.h>

#include "platform/win32/ReadingOrder.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace Skarn {

namespace {

bool Usable(const CEGUI::Window* window)
{
    return window->isEffectiveVisible() && !window->isEffectiveDisabled();
}

bool IsButton(const CEGUI::Window* window)
{
    return dynamic_cast<const CEGUI::PushButton*>(window) != nullptr && !window->isAutoWindow();
}

// An edit box of a combo box counts even when it is read-only: it chooses from the list.
bool IsField(const CEGUI::Window* window)
{
    if (const auto* edit = dynamic_cast<const CEGUI::Editbox*>(window))
        return !edit->isReadOnly() || dynamic_cast<const CEGUI::Combobox*>(edit->getParent()) != nullptr;
    if (const auto* multi = dynamic_cast<const CEGUI::MultiLineEditbox*>(window))
        return !multi->isReadOnly();
    return dynamic_cast<const CEGUI::ToggleButton*>(window) != nullptr;
}

void Collect(CEGUI::Window* window, bool (*wanted)(const CEGUI::Window*), std::vector<CEGUI::Window*>& found)
{
    for (std::size_t i = 0; i < window->getChildCount(); ++i) {
        CEGUI::Window* child = window->getChildAtIdx(i);
        if (!Usable(child))
            continue;
        if (wanted(child)) {
            found.push_back(child);
            continue;
        }
        Collect(child, wanted, found);
    }
}

void SortReadingOrder(std::vector<CEGUI::Window*>& windows)
{
    win32::SortReadingOrder(windows, [](const CEGUI::Window* window) {
        const CEGUI::Rectf rect = window->getUnclippedOuterRect().get();
        return win32::ReadingBox{rect.top(), rect.bottom(), rect.left()};
    });
}

// The form around a window: the modal window, a frame window or a child of the root.
CEGUI::Window* FormOf(CEGUI::GUIContext& context, CEGUI::Window* window)
{
    CEGUI::Window* modal = context.getModalWindow();
    for (CEGUI::Window* at = window; at != nullptr; at = at->getParent()) {
        if (at == modal || (dynamic_cast<CEGUI::FrameWindow*>(at) != nullptr && !at->isAutoWindow()) ||
            at->getParent() == context.getRootWindow() || at->getParent() == nullptr)
            return at;
    }
    return nullptr;
}

// The button that Tab or Shift+Tab moved the keyboard to shows a mark (the look's property
// "KeyboardFocus") until the keyboard leaves it. The mark's watch on the button is let go
// at the next mark or mouse press, never inside the button's own event.
constexpr const char* kMarkProperty = "KeyboardFocus";

struct KeyboardMark {
    CEGUI::Window* button = nullptr;
    CEGUI::Event::Connection deactivated;
    CEGUI::Event::Connection destroyed;
};
KeyboardMark g_mark;

void Unmark(bool destroying)
{
    CEGUI::Window* button = std::exchange(g_mark.button, nullptr);
    if (button != nullptr && !destroying && button->isPropertyPresent(kMarkProperty))
        button->setProperty(kMarkProperty, "false");
}

void LetGoOfMarkEvents()
{
    for (CEGUI::Event::Connection* connection : {&g_mark.deactivated, &g_mark.destroyed}) {
        if (connection->isValid())
            (*connection)->disconnect();
        *connection = CEGUI::Event::Connection();
    }
}

void Mark(CEGUI::Window* button)
{
    ClearKeyboardMark();
    if (!IsButton(button) || !button->isPropertyPresent(kMarkProperty) || !button->isActive())
        return;
    button->setProperty(kMarkProperty, "true");
    g_mark.button = button;
    g_mark.deactivated = button->subscribeEvent(CEGUI::Window::EventDeactivated, [](const CEGUI::EventArgs&) {
        Unmark(false);
        return false;
    });
    g_mark.destroyed = button->subscribeEvent(CEGUI::Window::EventDestructionStarted, [](const CEGUI::EventArgs&) {
        Unmark(true);
        return false;
    });
}

bool MoveAmongFields(CEGUI::GUIContext& context, bool backwards)
{
    CEGUI::Window* current = KeyboardWindow(context);
    CEGUI::Window* form = current != nullptr ? FormOf(context, current) : nullptr;
    if (form == nullptr)
        return false;
    std::vector<CEGUI::Window*> stops;
    Collect(form, IsField, stops);
    if (stops.empty())
        Collect(form, IsButton, stops);
    if (stops.empty())
        return false;
    SortReadingOrder(stops);
    // The stop that has the keyboard, or whose part has it (a combo box's list, say).
    auto at = std::find_if(stops.begin(), stops.end(), [&](CEGUI::Window* stop) {
        return current != nullptr && (current == stop || current->isAncestor(stop));
    });
    const auto count = static_cast<std::ptrdiff_t>(stops.size());
    std::ptrdiff_t next = 0;
    if (at != stops.end())
        next = ((at - stops.begin()) + (backwards ? count - 1 : 1)) % count;
    else if (backwards)
        next = count - 1;
    GiveKeyboard(stops[static_cast<std::size_t>(next)]);
    Mark(stops[static_cast<std::size_t>(next)]);
    return true;
}

bool SelectAll(CEGUI::Window* window)
{
    if (auto* edit = dynamic_cast<CEGUI::Editbox*>(window)) {
        edit->setSelection(0, edit->getText().length());
        return true;
    }
    if (auto* multi = dynamic_cast<CEGUI::MultiLineEditbox*>(window)) {
        // Its text always ends with a line break of its own.
        const CEGUI::String& text = multi->getText();
        multi->setSelection(0, text.empty() || text[text.length() - 1] != '\n' ? text.length() : text.length() - 1);
        return true;
    }
    return false;
}

void Press(CEGUI::Window* button)
{
    CEGUI::WindowEventArgs args(button);
    button->fireEvent(CEGUI::PushButton::EventClicked, args, CEGUI::PushButton::EventNamespace);
}

// The button a user string names for the window with the keyboard: the user string of that
// window or of its nearest ancestor that has one; the button below that window, else below
// its ancestors. `carrier` gets the window whose user string it was.
CEGUI::Window* NamedButton(CEGUI::Window* from, const CEGUI::String& which, CEGUI::Window*& carrier)
{
    carrier = nullptr;
    for (CEGUI::Window* at = from; at != nullptr; at = at->getParent()) {
        if (at->isUserStringDefined(which)) {
            carrier = at;
            break;
        }
    }
    if (carrier == nullptr)
        return nullptr;
    const CEGUI::String& name = carrier->getUserString(which);
    for (CEGUI::Window* at = carrier; at != nullptr; at = at->getParent()) {
        if (CEGUI::Window* button = at->getChildRecursive(name); button != nullptr && IsButton(button))
            return button;
    }
    return nullptr;
}

void PressDefault(CEGUI::Window* from)
{
    CEGUI::Window* carrier = nullptr;
    if (CEGUI::Window* button = NamedButton(from, "DefaultButton", carrier); button != nullptr && Usable(button))
        Press(button);
}

void PressCancel(CEGUI::Window* from)
{
    CEGUI::Window* carrier = nullptr;
    CEGUI::Window* button = NamedButton(from, "CancelButton", carrier);
    if (button == nullptr)
        return;
    if (Usable(button))
        Press(button);
    else if (!button->isEffectiveVisible())
        PressDefault(carrier);
}

}  // namespace

void GiveKeyboard(CEGUI::Window* window)
{
    window->activate();
    if (auto* edit = dynamic_cast<CEGUI::Editbox*>(window)) {
        const std::size_t length = edit->getText().length();
        edit->setSelection(0, length);
        edit->setCaretIndex(length);
    }
}

void ClearKeyboardMark()
{
    Unmark(false);
    LetGoOfMarkEvents();
}

CEGUI::Window* KeyboardWindow(CEGUI::GUIContext& context)
{
    // As CEGUI routes keys: inside the modal window, or the modal window itself.
    if (CEGUI::Window* modal = context.getModalWindow()) {
        CEGUI::Window* active = modal->getActiveChild();
        return active != nullptr ? active : modal;
    }
    CEGUI::Window* root = context.getRootWindow();
    return root != nullptr ? root->getActiveChild() : nullptr;
}

bool TakeFormKey(CEGUI::GUIContext& context, int key, bool shift, bool control)
{
    if (key == kScanTab && !control)
        return MoveAmongFields(context, shift);
    if (key == kScanA && control && !shift)
        return SelectAll(KeyboardWindow(context));
    return false;
}

void FinishFormKey(CEGUI::GUIContext& context, int key)
{
    CEGUI::Window* from = KeyboardWindow(context);
    if (from == nullptr)
        return;
    switch (key) {
    case kScanReturn:
    case kScanNumpadEnter:
        if (IsButton(from) && Usable(from))
            Press(from);
        else if (auto* multi = dynamic_cast<CEGUI::MultiLineEditbox*>(from); multi == nullptr || multi->isReadOnly())
            PressDefault(from);
        break;
    case kScanEscape: PressCancel(from); break;
    case kScanSpace:
        if (!Usable(from))
            break;
        if (IsButton(from))
            Press(from);
        else if (auto* radio = dynamic_cast<CEGUI::RadioButton*>(from))
            radio->setSelected(true);
        else if (auto* toggle = dynamic_cast<CEGUI::ToggleButton*>(from))
            toggle->setSelected(!toggle->isSelected());
        break;
    default: break;
    }
}

}  // namespace Skarn
