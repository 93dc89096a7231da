// Replacing a whole file so that a reader (or the next start after a crash) sees either the
// old content or the new one, never a mixture or an empty file.
#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>

namespace win32 {

// Writes `content` to a new file beside `path`, flushes it to disk, renames it over `path`
// and flushes the folder. When `path` names a symbolic link, the file it points to is
// replaced. The new file gets `mode` (not reduced by the umask) when `mode` is given;
// otherwise it keeps the permissions of the file it replaces, and a new file gets 0666
// less the umask. On failure the old file is untouched, the temporary file is removed
// and the errno value is returned; 0 on success.
inline constexpr mode_t kKeepMode = static_cast<mode_t>(-1);
int WriteFileAtomically(const std::string& path, std::string_view content, mode_t mode = kKeepMode);

// Reads a whole file. Returns 0 or the errno value (ENOENT for a missing file).
int ReadWholeFile(const std::string& path, std::string& content);

}  // namespace win32
