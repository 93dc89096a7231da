// The window manager's move of a top-level window of the program, asked while the left
// button pressed in it is held (a dialog dragged by its caption band).
#pragma once

#include <QPoint>

class QWidget;

namespace win32 {

// Lets the press go on Qt's connection, which holds the pointer from the press, and asks the
// window manager to move `window` with the pointer from `pressAt` (logical pixels of the
// desktop) until the button goes up: the point pressed stays under the pointer however far
// it went before. False, asking nothing, without an X display or a window manager that moves
// windows on request (_NET_WM_MOVERESIZE).
bool HandMoveToWindowManager(QWidget& window, QPoint pressAt);

}  // namespace win32
