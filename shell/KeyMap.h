// Keys from Qt's key events as the keyboard scan codes the GUI takes (OIS key codes).
#pragma once

#include <cstdint>

// The OIS key code of a Qt key; 0 (unassigned) for keys the GUI does not know.
// `nativeScanCode` (the X key code, or 0) tells the right-hand modifier keys apart.
int QtKeyToOisKey(int qtKey, std::uint32_t nativeScanCode);
