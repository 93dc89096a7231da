// Writing files below one folder only, whatever names an archive, a package or a patch list
// brings: no name leaves the folder, no link is followed out of it, and no file is replaced
// before its new content is complete.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <sys/types.h>
#include <string>
#include <string_view>
#include <vector>

// The relative native path (UTF-8, "/" between folders) of an entry name written with "\"
// or "/" (GBK unless `utf8`), or "" with `why` filled when the name is refused: empty, absolute,
// with a drive or stream (":"), a ".." component, a control byte, or too long. "." and empty
// components are dropped. `isFolder` tells that the name ends with a separator.
std::string CheckEntryName(std::string_view name, bool utf8, std::string* why = nullptr, bool* isFolder = nullptr);

// Whether a system error number says that a folder takes no more files: it is full (or the
// user's quota or file size limit is reached: ENOSPC, EDQUOT, EFBIG) or not writable (EROFS,
// EACCES, EPERM). Such a failure is the folder's, not the data's.
bool IsFolderRefusal(int error);
bool IsFolderFull(int error);

// One file being written into a contained folder: bytes go to a temporary file beside the
// target, which Commit renames over the target in one step. Dropped without Commit, the
// temporary file is removed and the target is untouched.
class CContainedFile {
public:
    ~CContainedFile();
    CContainedFile(const CContainedFile&) = delete;
    CContainedFile& operator=(const CContainedFile&) = delete;

    bool Write(const void* data, std::size_t size);
    // Closes the file and puts it in place. A file that begins like a native program
    // (ELF) is made executable (0755, else 0644). False when anything failed on the way.
    bool Commit();
    // The same with the permissions `mode` in place of those its first bytes would give (a
    // copy keeps those of what it copies).
    bool Commit(mode_t mode);
    // The system's error number of the first step that failed; 0 when none did.
    int Error() const { return m_error; }

private:
    friend class CContainedFolder;
    CContainedFile(int dirFd, std::string name, std::string tempName, int fd);
    void Discard();

    int m_dirFd;
    std::string m_name;
    std::string m_tempName;
    int m_fd;
    bool m_failed = false;
    int m_error = 0;
    unsigned char m_head[4] = {};
    std::size_t m_headSize = 0;
};

class CContainedFolder {
public:
    // A root folder (native path): created when missing, trusted as it stands, and opened
    // once. What is reached below it from then on goes through its descriptor, never by a
    // path again (a folder made inside, a staging folder, is handed on by descriptor).
    explicit CContainedFolder(const std::string& root);
    // The folder held by the descriptor `folderFd` (duplicated: the caller keeps its own),
    // whose path `root` is only told in messages.
    CContainedFolder(int folderFd, const std::string& root);
    ~CContainedFolder();
    CContainedFolder(const CContainedFolder&) = delete;
    CContainedFolder& operator=(const CContainedFolder&) = delete;

    bool IsOpen() const { return m_rootFd >= 0; }
    const std::string& Root() const { return m_root; }

    // Starts a file at a relative path made by CheckEntryName; its folders are created on
    // the way. Null with `why` filled when a link or a file stands in the way.
    std::unique_ptr<CContainedFile> CreateFile(const std::string& relative, std::string* why = nullptr);
    // Creates the folders of a relative path (all of it).
    bool CreateFolders(const std::string& relative, std::string* why = nullptr);
    // Opens the file at a relative path for reading (the caller closes it): only a plain
    // file of this user's, reached without following a link. -1 when it is missing or is
    // anything else (LastError: ELOOP for a link, ENODEV for no plain file, EPERM for
    // another user's).
    int OpenFile(const std::string& relative);
    // Removes the file at a relative path (never a folder, never what a link points to).
    // True when it is gone.
    bool RemoveFile(const std::string& relative);
    // The descriptor (the caller closes it) of the folder that holds the last component of a
    // relative path, with `leaf` that component; its folders are created on the way unless
    // `create` is false. -1 when a link or a file stands in the way, a folder is missing
    // (without `create`) or the folder refuses (LastError).
    int OpenParentFolder(const std::string& relative, std::string* leaf, bool create = true);
    // The system's error number of the last opening or creation that failed here.
    int LastError() const { return m_lastError; }

    // A descriptor of the folder itself, for the *at calls (kept by the object).
    int Descriptor() const { return m_rootFd; }

private:
    // The descriptor of the folder that holds the last component; -1 on failure.
    int OpenParent(const std::string& relative, bool includeLast, std::string* leaf, std::string* why,
                   bool create = true);

    std::string m_root;
    int m_rootFd = -1;
    int m_lastError = 0;
};

// The names in the folder held by `folderFd` ("." and ".." left out), listed through a
// descriptor of its own, in the order the file system gives; at most `limit` of them (the
// rest is not read).
std::vector<std::string> FolderNames(int folderFd, std::size_t limit = SIZE_MAX);

// Removes `name` from the folder held by `parentFd` and, when it is a folder, everything
// in it, reached through descriptors only: no link is followed (a link is removed as a
// file), a folder of another user's is not entered, and the removal stays on the file
// system of the folder it began in (what is mounted below it is left). True when `name` is
// gone; what could not go is logged.
bool RemoveTreeAt(int parentFd, const std::string& name);
