// The system's standard dialogs as the lobby opens them: the colour chooser and the
// open-file dialog, both modal over their owner window. Texts are GBK.
//
// Without a GUI application they answer nothing, as a cancelled dialog does. Tests and
// programs that answer the dialogs themselves may install a hook instead.
#pragma once

#include "platform/win32/WinTypes.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace Kavrel {

// The colour chooser, opened fully expanded with every colour allowed and `initial`
// selected. Colours are COLORREF values (0x00BBGGRR). Nothing when cancelled.
std::optional<COLORREF> ChooseColor(HWND owner, COLORREF initial);

// The open-file dialog over all files, in the current folder: the chosen file's path, or
// nothing when cancelled. The current folder is the same afterwards.
std::optional<std::string> GetOpenFileName(HWND owner);

// What answers the dialogs instead of a user (an empty hook restores the dialogs); each
// returns the previous hook.
using ColorDialogHook = std::function<std::optional<COLORREF>(COLORREF initial)>;
using OpenFileDialogHook = std::function<std::optional<std::string>()>;
ColorDialogHook SetColorDialogHook(ColorDialogHook hook);
OpenFileDialogHook SetOpenFileDialogHook(OpenFileDialogHook hook);

}  // namespace Kavrel
