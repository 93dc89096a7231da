// Keys from Qt's key events as the keyboard scan codes the GUI takes (OIS key codes).
#pragma once

#include <cstdint>

// The OIS key code of a Qt key; 0 (unassigned) for keys the GUI does not know.
// `qtKey` carries Qt::KeypadModifier for the keys of the keypad, which have codes of their
// own (the keypad's "*" is KC_MULTIPLY, the "*" typed with Shift is the key of "8").
// `nativeScanCode` (the X key code, or 0) tells the right-hand modifier keys apart.
int QtKeyToOisKey(int qtKey, std::uint32_t nativeScanCode);
