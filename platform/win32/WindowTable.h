// Internal: the link between window objects and the message queue's handle table.
#pragma once

#include "platform/win32/WinTypes.h"

namespace win32 {
class CWindow;

namespace detail {
// Gives the window a fresh handle; null when no queue lives on this thread.
HWND RegisterWindow(CWindow* window);
// Retires the handle and stops its timers.
void RetireWindow(HWND hWnd);
// The live window of a handle, or null.
CWindow* FindWindowObject(HWND hWnd);
}  // namespace detail
}  // namespace win32
