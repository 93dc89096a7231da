// The keys every form of the GUI answers alike, whatever script runs it (the GUI library's
// internals, used by WindowSys::OnKey).
//
// A form is the frame window (or the modal window, or the child of the root) around the
// window that has the keyboard. Its fields are the edit boxes, check boxes and radio buttons
// shown and enabled in it, in reading order (rows from top to bottom, each from left to
// right), the fields of a group box together (two groups side by side are read one after
// the other).
//
// - Tab and Shift+Tab move the keyboard to the next and the previous field, around; an edit
//   box reached so has its text selected. A form without fields moves among its buttons; a
//   button reached so shows the look's keyboard mark (its property "KeyboardFocus") until
//   the keyboard leaves it or the mouse is pressed.
// - Return presses the button that has the keyboard while its mark shows, else the form's
//   default button: the user string "DefaultButton" of the window with the keyboard or of
//   its nearest ancestor that has one names it (looked up below that window, then below its
//   ancestors). A button that has the keyboard unmarked (clicked, or given it by a script)
//   is not pressed: nothing shows the user that it would be. The button Return would press
//   shows the look's default look (its property "IsDefault"), kept up to date once a frame.
// - Escape presses the cancel button ("CancelButton", found the same way); when that button
//   is hidden, the default button of the same window (a notice with only 确定 closes so).
// - Space presses the button that has the keyboard, or ticks its check box or radio button.
// - Ctrl+A selects all the text of the edit box that has the keyboard.
//
// - A press on a button of a bar (below a window with the user string "ButtonBar") leaves the
//   keyboard where it was: the bar's buttons are clicked, never typed at.
//
// Return, Escape and Space reach the windows first: a script handler that answers them
// (a box's "TextAccepted", a "KeyDown") keeps them from the form.
#pragma once

namespace CEGUI {
class GUIContext;
class Window;
}  // namespace CEGUI

namespace Skarn {

// Keyboard scan codes.
inline constexpr int kScanEscape = 0x01;
inline constexpr int kScanTab = 0x0F;
inline constexpr int kScanReturn = 0x1C;
inline constexpr int kScanLeftControl = 0x1D;
inline constexpr int kScanA = 0x1E;
inline constexpr int kScanLeftShift = 0x2A;
inline constexpr int kScanRightShift = 0x36;
inline constexpr int kScanSpace = 0x39;
inline constexpr int kScanNumpadEnter = 0x9C;
inline constexpr int kScanRightControl = 0x9D;

// Tab, Shift+Tab and Ctrl+A, before the windows see them: true when the key was taken.
bool TakeFormKey(CEGUI::GUIContext& context, int key, bool shift, bool control);
// Return, Escape and Space, after the windows had them and no script handler took them.
void FinishFormKey(CEGUI::GUIContext& context, int key);

// Takes the keyboard's mark off the button that shows it (a mouse press does).
void ClearKeyboardMark();

// Gives a window the keyboard; an edit box has its text selected then (typing replaces it).
void GiveKeyboard(CEGUI::Window* window);

// Gives the keyboard to the first box to type in below `window` (an edit box shown, enabled
// and not read-only, in reading order), else to the window itself.
void GiveKeyboardToFirstField(CEGUI::Window* window);

// The button Return would press now (null when none): the look shows it as the default.
CEGUI::Window* ReturnButton(CEGUI::GUIContext& context);
// Once a frame: the default look on the button Return would press, and on no other; on
// none while another window of the program has the keyboard (`keyboardHere` false), where
// Return goes then.
void UpdateDefaultLook(CEGUI::GUIContext& context, bool keyboardHere);

// Around a mouse press: the keyboard's owner before it, and after its release the keyboard
// given back when the press was on a button of a bar.
void NotePress(CEGUI::GUIContext& context, CEGUI::Window* pressed);
void EndPress(CEGUI::GUIContext& context);

// A window goes away: nothing of the form keys holds it any more.
void ForgetFormWindow(CEGUI::Window* window);

// The form around a window: the modal window, a frame window or a child of the root.
CEGUI::Window* FormAround(CEGUI::GUIContext& context, CEGUI::Window* window);

// The window that has the keyboard (the deepest active window), or null.
CEGUI::Window* KeyboardWindow(CEGUI::GUIContext& context);

}  // namespace Skarn
