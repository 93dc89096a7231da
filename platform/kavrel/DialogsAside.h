// The program's dialogs stepping aside for a box drawn inside the frame window.
//
// The lobby's questions and notices are drawn by the GUI inside the frame, so any window of
// the program (a dialog is a window of its own) covers them, and a modal dialog keeps the
// frame from every click. While such a box waits for the user, the dialogs step aside:
// each one shown is hidden and comes back as it was when the last box has gone; a dialog
// shown meanwhile (a private chat a message opens) waits with them. Message boxes of the
// program stay, being boxes to read themselves, and so does a dialog that runs a modal
// loop of its own (hiding it would end the loop). GUI thread only.
#pragma once

class QWidget;

namespace Kavrel {

class CSkinDialogEx;

// Steps the dialogs aside (true) or brings them back (false); again with the same value:
// nothing. Coming back, the window that had the keyboard before gets it again.
void SetDialogsAside(bool aside);
bool DialogsAside();
// Whether a dialog is held aside: hidden by SetDialogsAside, or shown while they were aside.
bool IsHeldAside(const QWidget& dialog);
// While the dialogs are moved aside or back: their hiding and showing is not the user's.
bool MovingDialogsAside();

// For CSkinDialogEx::setVisible: true when `dialog` waits aside instead of showing; a
// dialog hidden by its own code is no longer brought back.
bool HoldAside(CSkinDialogEx& dialog, bool visible);

}  // namespace Kavrel
