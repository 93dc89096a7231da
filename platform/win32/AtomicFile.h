// Replacing a whole file so that a reader (or the next start after a crash) sees either the
// old content or the new one, never a mixture or an empty file.
#pragma once

#include <functional>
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

// The same replacement made on a writer thread of the program's own, so that the caller
// does not wait for the disk: returns at once. Writes run one after another in the order
// they were handed over; `done`, when given, runs on the writer thread after its write
// with the result (0 or an errno value). The content is on the disk, as durable as
// WriteFileAtomically makes it, once `done` has run; writes still waiting when the
// program ends are made before it ends.
void WriteFileAtomicallyInBackground(std::string path, std::string content, mode_t mode,
                                     std::function<void(int)> done = {});

// Waits until every write handed to WriteFileAtomicallyInBackground so far has ended.
void WaitForBackgroundWrites();

// Starts the writer thread now rather than with the first write (a thread start can wait
// while another thread loads a large library).
void StartBackgroundWriter();

// Reads a whole file. Returns 0 or the errno value (ENOENT for a missing file).
int ReadWholeFile(const std::string& path, std::string& content);

}  // namespace win32
