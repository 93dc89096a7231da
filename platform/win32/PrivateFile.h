// Files that hold what only the user may read: the private chats' logs, the program's own
// logs (which name accounts and servers), the crash dump, saved conversations. They are
// mode 0600 in folders of mode 0700, and no write goes through a symbolic link that the
// user did not make: a link planted at the name (in a folder others may write, say) could
// lead the write into any file the user may write. A link the user made (the link and what
// it leads to the user's own, in folders nobody else may write) is followed once, and what
// it leads to is opened and held (platform/win32/StoredEntry.h).
//
// A folder of the program's below a folder of the user's (the documents folder) is made
// with mode 0700; one of the user's that is there already and open to others is narrowed
// to 0700 through a descriptor held on it (never by its path, which could be changed
// between a check and the change). Another user's folder in its place, or a link that is
// refused, is refused: what it leads to is no folder of the program's.
#pragma once

#include <cstdio>
#include <fcntl.h>
#include <string>

namespace win32 {

// The folders `below` (names separated by "/", no "." or "..") inside the folder `base`
// (opened as it is, made with mode 0700 when missing), each made with mode 0700 when
// missing and narrowed to 0700 when it is this user's and others may open it. A readable
// descriptor of the last one (the caller closes it); -1 with errno: ELOOP for a symbolic
// link that is refused, ENOTDIR for no folder, EPERM for another user's folder.
int OpenPrivateFolder(const std::string& base, const std::string& below);

// The file `name` of the folder `folder` (a descriptor; AT_FDCWD for a path of its own)
// opened for writing at its end: made with mode 0600 when missing, emptied when `empty`.
// Opened without following a link (but a link the user made, to what it leads to) and
// without waiting on a FIFO; refused unless it is a plain file of this user's (-1 with
// errno: ELOOP for a link that is refused, EISDIR for a folder, ENODEV
// for another kind of file, EPERM for another user's file); a file of this user's that
// others may read or write is narrowed to 0600. The descriptor is closed on exec.
int OpenPrivateFileAt(int folder, const std::string& name, bool empty);
inline int OpenPrivateFile(const std::string& path, bool empty) { return OpenPrivateFileAt(AT_FDCWD, path, empty); }

// OpenPrivateFile as a stream for appending; null with errno.
std::FILE* OpenPrivateLog(const std::string& path, bool empty);

}  // namespace win32
