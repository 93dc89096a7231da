#include "platform/skarn/FormKeys.h"

#include <CEGUI/GUIContext.h>
#include <CEGUI/Window.h>
#include <CEGUI/widgets/Combobox.h>
#include <CEGUI/widgets/Editbox.h>
#include <CEGUI/widgets/FrameWindow.h>
#include <CEGUI/widgets/GroupBox.h>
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

// A box to type in: an edit box that is not read-only.
bool IsTypingField(const CEGUI::Window* window)
{
    if (const auto* edit = dynamic_cast<const CEGUI::Editbox*>(window))
        return !edit->isReadOnly();
    if (const auto* multi = dynamic_cast<const CEGUI::MultiLineEditbox*>(window))
        return !multi->isReadOnly();
    return false;
}

bool IsEditableMultiLine(const CEGUI::Window* window)
{
    const auto* multi = dynamic_cast<const CEGUI::MultiLineEditbox*>(window);
    return multi != nullptr && !multi->isReadOnly();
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

void SortByPlace(std::vector<CEGUI::Window*>& windows)
{
    win32::SortReadingOrder(windows, [](const CEGUI::Window* window) {
        const CEGUI::Rectf rect = window->getUnclippedOuterRect().get();
        return win32::ReadingBox{rect.top(), rect.bottom(), rect.left()};
    });
}

// The group box a field lies in (the outermost), else the field itself.
CEGUI::Window* GroupOf(CEGUI::Window* field)
{
    CEGUI::Window* group = field;
    for (CEGUI::Window* at = field->getParent(); at != nullptr; at = at->getParent())
        if (dynamic_cast<CEGUI::GroupBox*>(at) != nullptr)
            group = at;
    return group;
}

// Reading order, a group box's fields kept together: the groups (and the fields outside
// any) in reading order by their places, each group's fields in reading order within it.
// Two groups side by side are read one after the other, not row by row across both.
void SortReadingOrder(std::vector<CEGUI::Window*>& windows)
{
    SortByPlace(windows);
    std::vector<CEGUI::Window*> groups;
    for (CEGUI::Window* window : windows)
        if (CEGUI::Window* group = GroupOf(window); std::find(groups.begin(), groups.end(), group) == groups.end())
            groups.push_back(group);
    SortByPlace(groups);
    std::vector<CEGUI::Window*> sorted;
    sorted.reserve(windows.size());
    for (CEGUI::Window* group : groups)
        for (CEGUI::Window* window : windows)
            if (GroupOf(window) == group)
                sorted.push_back(window);
    windows = std::move(sorted);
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

// The button that shows the default look (the look's property "IsDefault"), a button of a
// bar pressed and the keyboard's owner before that press: forgotten when they go away.
constexpr const char* kDefaultProperty = "IsDefault";
CEGUI::Window* g_defaultLook = nullptr;
CEGUI::Window* g_barButton = nullptr;
CEGUI::Window* g_beforePress = nullptr;

// Whether a button lies on a bar: a window above it has the user string "ButtonBar".
bool OnBar(CEGUI::Window* button)
{
    for (CEGUI::Window* at = button->getParent(); at != nullptr; at = at->getParent())
        if (at->isUserStringDefined("ButtonBar"))
            return true;
    return false;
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
    if (name.empty())
        return nullptr;  // the window's Return or Escape presses no button
    for (CEGUI::Window* at = carrier; at != nullptr; at = at->getParent()) {
        if (CEGUI::Window* button = at->getChildRecursive(name); button != nullptr && IsButton(button))
            return button;
    }
    return nullptr;
}

CEGUI::Window* DefaultButtonOf(CEGUI::Window* from)
{
    CEGUI::Window* carrier = nullptr;
    CEGUI::Window* button = NamedButton(from, "DefaultButton", carrier);
    return button != nullptr && Usable(button) ? button : nullptr;
}

void PressDefault(CEGUI::Window* from)
{
    if (CEGUI::Window* button = DefaultButtonOf(from))
        Press(button);
}

// Escape: the cancel button; a notice without one shown, its default button; a frame window
// without any, its close button's work (a panel closes as by its ×).
void PressCancel(CEGUI::GUIContext& context, CEGUI::Window* from)
{
    CEGUI::Window* carrier = nullptr;
    if (CEGUI::Window* button = NamedButton(from, "CancelButton", carrier)) {
        if (Usable(button))
            Press(button);
        else if (!button->isEffectiveVisible())
            PressDefault(carrier);
        return;
    }
    auto* frame = dynamic_cast<CEGUI::FrameWindow*>(FormOf(context, from));
    if (frame != nullptr && frame->isCloseButtonEnabled() && Usable(frame)) {
        CEGUI::WindowEventArgs args(frame);
        frame->fireEvent(CEGUI::FrameWindow::EventCloseClicked, args, CEGUI::FrameWindow::EventNamespace);
    }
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

CEGUI::Window* FormAround(CEGUI::GUIContext& context, CEGUI::Window* window)
{
    return FormOf(context, window);
}

void GiveKeyboardToFirstField(CEGUI::Window* window)
{
    std::vector<CEGUI::Window*> fields;
    Collect(window, IsTypingField, fields);
    SortReadingOrder(fields);
    GiveKeyboard(fields.empty() ? window : fields.front());
}

CEGUI::Window* ReturnButton(CEGUI::GUIContext& context)
{
    CEGUI::Window* from = KeyboardWindow(context);
    if (from == nullptr)
        return nullptr;
    if (from == g_mark.button)
        return Usable(from) ? from : nullptr;
    // A multi-line box keeps Return for its new lines.
    return IsEditableMultiLine(from) ? nullptr : DefaultButtonOf(from);
}

void UpdateDefaultLook(CEGUI::GUIContext& context, bool keyboardHere)
{
    CEGUI::Window* button = keyboardHere ? ReturnButton(context) : nullptr;
    if (button != nullptr && !button->isPropertyPresent(kDefaultProperty))
        button = nullptr;
    if (button == g_defaultLook)
        return;
    if (g_defaultLook != nullptr)
        g_defaultLook->setProperty(kDefaultProperty, "false");
    g_defaultLook = button;
    if (button != nullptr)
        button->setProperty(kDefaultProperty, "true");
}

void NotePress(CEGUI::GUIContext& context, CEGUI::Window* pressed)
{
    const bool barButton = pressed != nullptr && IsButton(pressed) && OnBar(pressed);
    g_barButton = barButton ? pressed : nullptr;
    g_beforePress = barButton ? KeyboardWindow(context) : nullptr;
}

void EndPress(CEGUI::GUIContext& context)
{
    CEGUI::Window* button = std::exchange(g_barButton, nullptr);
    CEGUI::Window* before = std::exchange(g_beforePress, nullptr);
    // What the click did may have given the keyboard elsewhere (a panel it opened): then
    // that stays.
    if (button == nullptr || before == nullptr || before == button || KeyboardWindow(context) != button)
        return;
    if (Usable(before))
        before->activate();
}

void ForgetFormWindow(CEGUI::Window* window)
{
    if (g_defaultLook == window)
        g_defaultLook = nullptr;
    if (g_barButton == window)
        g_barButton = nullptr;
    if (g_beforePress == window)
        g_beforePress = nullptr;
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
        if (CEGUI::Window* button = ReturnButton(context))
            Press(button);
        break;
    case kScanEscape: PressCancel(context, from); break;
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
