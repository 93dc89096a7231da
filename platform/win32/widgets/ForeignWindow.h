// Top-level windows of other programs, named by their X11 window ids: shown, hidden and
// brought to the front as ShowWindow and SetActiveWindow do with another program's window,
// and asked which process made them and which window holds them.
//
// The calls go through the program's own X connection (Qt's); an id that names no window
// is an error the X server answers to us, never a failure of the program. Without an X
// display (headless tests) every call does nothing and answers false or 0.
#pragma once

#include <cstdint>
#include <sys/types.h>

namespace win32 {

// The process that made `window`, as the window says (_NET_WM_PID); 0 when unknown.
pid_t ForeignWindowProcess(std::uint32_t window);
// Maps (`show`) or unmaps the window; false when there is no such window.
bool ShowForeignWindow(std::uint32_t window, bool show);
// Raises the window and asks the window manager to make it the active one.
bool ActivateForeignWindow(std::uint32_t window);
// True when `window` lies inside `ancestor` (a child, grandchild, ...), not when they are
// the same window.
bool IsDescendantWindow(std::uint32_t window, std::uint32_t ancestor);

}  // namespace win32
