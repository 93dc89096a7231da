// The program's folders on Linux.
//
// - Program folder: the folder of the executable (from /proc/self/exe). It holds the
//   program's modules and data. A build tree or test run names another one with the
//   environment variable TARNWICK_PROGRAM_DIR.
// - Documents folder: $XDG_DOCUMENTS_DIR, else the XDG_DOCUMENTS_DIR line of
//   $XDG_CONFIG_HOME/user-dirs.dirs, else ~/Documents.
// - Configuration folder: $XDG_CONFIG_HOME/Tarnwick (default ~/.config/Tarnwick).
// - Data folder: $XDG_DATA_HOME/Tarnwick (default ~/.local/share/Tarnwick): what the lobby
//   keeps for the user between runs that is neither configuration nor a document (the
//   cached face pictures).
//
// The ...Path functions give native paths (UTF-8, "/" between folders, no trailing "/");
// the Windows-shaped calls give GBK text, as the program's own path building expects.
#pragma once

#include <cstdint>
#include <string>

namespace win32 {

std::string ProgramFolderPath();
std::string DocumentsFolderPath();
std::string ConfigFolderPath();
std::string DataFolderPath();

// The user's home folder: $HOME, else the password database's entry.
std::string HomeFolderPath();

// Creates the folder (a native path) and every missing folder above it; new folders get
// `mode` less the umask. True when the folder exists afterwards; false with errno set
// (ENOTDIR when a file stands in the way).
bool CreateFolderPath(const std::string& path, unsigned mode = 0777);

// Folder ids of SHGetSpecialFolderPathA that exist here.
enum : int {
    CSIDL_PERSONAL = 0x0005,  // documents
    CSIDL_APPDATA = 0x001A,   // configuration folder
};

// The executable's full path as GBK text (module must be null: only the program itself
// is known). Cut to size - 1 bytes like the original; returns the bytes copied, 0 on
// failure.
std::uint32_t GetModuleFileNameA(void* module, char* fileName, std::uint32_t size);

// Writes the folder's GBK path into `path` (260 bytes, as on Windows) and creates it when `create`
// is set. False for an unknown id or a path that does not fit.
bool SHGetSpecialFolderPathA(void* window, char* path, int folderId, bool create);

}  // namespace win32
