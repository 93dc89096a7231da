// Folders of this user's own for names that no other local user may see or take: the room
// channels and shared blocks (platform/ostrel) and the single-instance lock and socket.
//
// A private folder is a real folder (never a symbolic link) owned by this user with no
// group or other permission bits. Its owner and mode are checked with lstat and, through
// a descriptor opened without following links, with fstat, before every use: a folder that
// fails either check is refused, never repaired.
#pragma once

#include <string>

namespace win32 {

// True when `path` is a private folder of this user; else false, with the reason in
// `problem`.
bool IsPrivateFolder(const std::string& path, std::string* problem = nullptr);
// Makes the folder `path` (mode 0700, its parent must exist) when it is missing, then
// checks it as IsPrivateFolder does.
bool MakePrivateFolder(const std::string& path, std::string* problem = nullptr);
// The program's own folder under $XDG_RUNTIME_DIR ("<it>/tarnwick") in `folder` (empty
// when the variable is unset or not an absolute path); true when it is there (made when
// missing) and private, else false with the reason in `problem`.
bool RuntimeSubfolder(std::string& folder, std::string* problem = nullptr);

}  // namespace win32
