// Replacing a whole file so that a reader (or the next start after a crash) sees either the
// old content or the new one, never a mixture or an empty file.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace win32 {

// Writes `content` to a new file beside `path`, flushes it to disk, renames it over `path`
// and flushes the folder. Every step goes through the folder held by descriptor, and only
// in a folder of this process's user (EPERM otherwise, told). The new file is made new
// (O_EXCL, never through a link) and the rename replaces the name itself: a symbolic link
// there is never written through; it is moved aside ("<path>.link", replacing an older
// one) with a report, and the file takes its place. A plain file there that may not be
// read is somebody's all the same: it is left as it is, reported, and EACCES returned.
// The new file gets `mode` (not reduced by the umask) when `mode` is given; otherwise it
// keeps the permissions of the file it replaces, and a new file gets 0666 less the umask.
// On failure the old file is untouched, the temporary file is removed and the errno value
// is returned; 0 on success.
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

// Reads a file the program keeps for the user (a store it wrote itself), as far as it can
// be trusted to be one: only a regular file, never through a symbolic link, never waiting
// on a FIFO or a device, and at most `limit` bytes. Returns 0 or the errno value: ENOENT
// for a missing file, ELOOP for a symbolic link, EISDIR for a folder, ENODEV for any other
// kind of file (a FIFO, a device, a socket), EACCES for one that may not be read, EFBIG
// for a file longer than `limit` (`content` then holds its first `limit` bytes).
int ReadStoreFile(const std::string& path, std::string& content, std::size_t limit);

// Whether an error of ReadStoreFile says that what is there is no store of ours (a link,
// a folder, a FIFO or device, a file longer than a store is), rather than that the file
// could not be read this time: no descriptor or memory left, a read error of the disk
// (EIO), or no permission to read it (EACCES, EPERM). A file of this second kind is the
// user's store all the same: it is left as it is, never removed or written over.
bool IsOddStoreFile(int error);

// Makes `path` with `content` unless something of that name is there (EEXIST): written to
// a temporary file beside it, synced and linked into place, so it is there whole or not at
// all. The file gets `mode`, not reduced by the umask. Returns 0 or the errno value.
int CreateFileAtomically(const std::string& path, std::string_view content, mode_t mode);
// The same for `name` in the folder open in `at` (which may be O_PATH), the caller's checked
// folder.
int CreateFileAtomicallyAt(int at, const std::string& name, std::string_view content, mode_t mode);

// Moves what `path` names (a file, a link, anything) aside to `path` + `suffix` in the same
// folder, held as the writes hold it, never following it; an older copy of that name is
// replaced, so that one copy of each kind is kept. Returns 0 or the errno value.
int MoveAside(const std::string& path, const std::string& suffix);
// Keeps what `path` names under `path` + `suffix` as well: a hard link to the same file,
// replacing an older copy of that name; on a file system without hard links the file is
// moved there. Returns 0 or the errno value.
int LinkAside(const std::string& path, const std::string& suffix);

// The temporary files of these writes are named "<file>.tmp<pid>.<n>" beside the file they
// replace or make, and each writer holds a lock (flock) on its temporary from before the
// name can be taken for a leftover until the name is gone. A temporary left by a writer
// that died holds what was written (saved accounts, for one): these remove such leftovers,
// never a temporary that a live writer holds (in this process or another).
//
// Removes the leftovers beside `path` (a file or one that is not there); the number removed.
int RemoveStrayTemporaries(const std::string& path);
// The same beside `name` in the folder open in `at` (which may be O_PATH).
int RemoveStrayTemporariesAt(int at, const std::string& name);
// Whether `name` (a file name) is the name of such a temporary.
bool IsTemporaryFileName(std::string_view name);
// Removes `file` when it is such a temporary (by its name) that no live writer holds.
bool RemoveStrayTemporary(const std::string& file);

// The same rule for temporaries named otherwise (a download's): a writer takes the lock on
// the file it has just made under `name` (HoldAsWriter: false when a cleaner removed the name
// before the lock, and a new file is to be made), and RemoveUnheldFile removes a plain file
// whose lock no live writer holds.
bool HoldAsWriter(int fd, const std::string& name);
// The same, for a file made under `name` in the folder open in `at`.
bool HoldAsWriterAt(int fd, int at, const std::string& name);
bool RemoveUnheldFile(const std::string& file);
// Removes the files of `folder` whose names `matches` and whose lock no live writer holds;
// their paths. Removals reach only a folder of this process's user, held by descriptor,
// and only plain files in it (never through a link).
std::vector<std::string> RemoveUnheldFiles(const std::string& folder,
                                           const std::function<bool(std::string_view name)>& matches);
// The same in the folder open in `at` (which may be O_PATH), the caller's checked folder;
// `folder` only names it in the paths returned.
std::vector<std::string> RemoveUnheldFilesAt(int at, const std::string& folder,
                                             const std::function<bool(std::string_view name)>& matches);

}  // namespace win32
