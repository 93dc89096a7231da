// Message boxes and the GUI application object. Texts are GBK.
#pragma once

#include <functional>
#include <memory>

#include "platform/win32/WinTypes.h"

class QCoreApplication;

namespace win32 {

constexpr unsigned MB_OK = 0x0000;
constexpr unsigned MB_ICONERROR = 0x0010;
constexpr unsigned MB_ICONINFORMATION = 0x0040;

// A modal message box with an OK button. Without a display (no GUI application, or a
// platform that shows nothing) the text goes to standard error instead.
int MessageBox(const char* gbkText, const char* gbkCaption, unsigned type);

// Whether an X display can be opened (DISPLAY set and the server answers).
bool CanOpenDisplay();

// The GUI application when a display can be opened (or Qt is told to use another
// platform), else a core application: the program then runs without windows.
// `onXDisplay`, when given, runs once the X display has answered, just before the
// toolkit connects to it (not when the toolkit shows nothing or another platform).
std::unique_ptr<QCoreApplication> CreateApplication(int& argc, char** argv,
                                                    const std::function<void()>& onXDisplay = {});

// The desktop's work area size; 1024 by 768 without a display.
void GetWorkAreaSize(int& width, int& height);

// Names the program's windows for the desktop (the X window class of the frame), so that
// searches by class find them. Call before the first window is made.
void RegisterWindowClass(const char* className);

// True when widgets can be created (a GUI application exists).
bool HasGuiApplication();

// Starts now what the toolkit starts with the first window shown: its accessibility
// bridge, which connects to the session bus from a thread of its own.
void StartAccessibility();

}  // namespace win32
