// Modules loaded at run time, named the Windows way.
//
// "X.dll" is looked up as libX.so in the program folder (platform/win32/Folders.h), then
// as given (a plain name through the system's library search, a path as it stands). A name
// with a folder ("Sub\X.dll") looks for libX.so in that folder first. Names are GBK text.
//
// A failure sets the thread's last error (ERROR_MOD_NOT_FOUND, ERROR_PROC_NOT_FOUND) and
// keeps the loader's own explanation (dlerror) for GetModuleErrorText().
#pragma once

#include <string>

namespace win32 {

using HMODULE = struct HINSTANCE__*;

HMODULE LoadLibraryA(const char* fileName);
void* GetProcAddress(HMODULE module, const char* procName);
// Drops one load of the module; false for a null handle.
bool FreeLibrary(HMODULE module);

// The loader's text for the last failed call of this thread (UTF-8), "" when none.
const std::string& GetModuleErrorText();

}  // namespace win32
