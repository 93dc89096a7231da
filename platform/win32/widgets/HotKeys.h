// System-wide hot keys on X11: a key chord grabbed on the root window, reported while
// any window has the focus. The chord is given as on Windows: MOD_* modifier bits and a
// virtual-key code. Without an X display nothing can be registered.
#pragma once

#include "platform/win32/WinTypes.h"

#include <cstdint>
#include <functional>

namespace win32 {

constexpr unsigned MOD_ALT = 0x0001;
constexpr unsigned MOD_CONTROL = 0x0002;
constexpr unsigned MOD_SHIFT = 0x0004;
constexpr unsigned MOD_WIN = 0x0008;

// The X key symbol of a virtual-key code; 0 for a code with no key here.
unsigned long VirtualKeyToKeySym(unsigned vk);

// Grabs the chord and calls `onPressed(id)` on the GUI thread each time it is pressed.
// False when there is no X display, the key is unknown, or another client holds the
// chord. Registering an id again replaces its chord.
bool RegisterGlobalHotKey(int id, unsigned modifiers, unsigned vk, std::function<void(int)> onPressed);
bool UnregisterGlobalHotKey(int id);

}  // namespace win32

// The Windows shape: WM_HOTKEY (wParam id, lParam modifiers | vk << 16) is posted to the
// window each time the chord is pressed. GUI thread.
BOOL RegisterHotKey(HWND hWnd, int id, UINT modifiers, UINT vk);
BOOL UnregisterHotKey(HWND hWnd, int id);

// Hot-key code (low byte virtual key, high byte HOTKEYF_* flags: 0x100 Shift, 0x200 Ctrl,
// 0x400 Alt, 0x800 the Windows key) to MOD_* bits and key.
void HotKeyCodeToChord(unsigned code, UINT& modifiers, UINT& virtualKey);

namespace win32 {

}  // namespace win32
