// A file or folder the program keeps for the user (the key store, the password key,
// "Users.dat", the settings files, the logs, the face pictures, the download folder),
// reached by its name.
//
// A symbolic link at that name is the user's choice when the link and what it leads to
// are the user's own, in folders nobody else may write (a dot-files layout, a download
// folder on another disk). Such a link is followed once, step by step and never by
// asking the kernel to resolve a path: the folder that holds the link is the user's and
// writable by nobody else; each folder on the way to its target is root's or the user's
// and writable by nobody else, or sticky (where nobody else may rename or remove what is
// the user's); a link met on the way is followed only when it is root's or the user's
// (at most kMaxStoredLinks in all); the folder that holds the target is the user's and
// writable by nobody else; and the target, when it is there, is the user's own file (or
// folder, writable by nobody else) of the kind asked for. What the link leads to is held from then on: the folder
// that holds it, by descriptor, and its name there. Every read, write, move aside and
// removal then reaches it through that folder, and the link stays a link.
//
// Any other link (another user's, one in or through a folder others may change, one that
// leads to a device or to another user's file) is refused: it is left as it is, nothing
// is read, written or moved through it or over it, and the refusal is reported once for
// that link (platform/win32/Report.h), with the reason.
#pragma once

#include <fcntl.h>
#include <string>

namespace win32 {

inline constexpr int kMaxStoredLinks = 40;

enum class StoredKind { File, Folder };

class CStoredEntry {
public:
    CStoredEntry() = default;
    ~CStoredEntry();
    CStoredEntry(const CStoredEntry&) = delete;
    CStoredEntry& operator=(const CStoredEntry&) = delete;

    // Reaches `path` (relative to the folder open in `at` when it is relative): its folder
    // is opened as the path names it, and a link at its last name followed as above. 0, or
    // the errno value: ENOENT when the path names no entry or a folder on the way is not
    // there, ENOTDIR when its folder is none, ELOOP for a link that is refused. What a
    // link leads to need not be there (a file is then made there).
    int Reach(int at, const std::string& path, StoredKind kind);
    int Reach(const std::string& path, StoredKind kind) { return Reach(AT_FDCWD, path, kind); }

    // The folder that holds what was reached (a readable descriptor, held with the object)
    // and its name in that folder.
    int Folder() const { return m_folder; }
    const std::string& Name() const { return m_name; }
    // The path of that folder and of the entry, to name them in reports and notes: the
    // path given, or, through a link, the path the link leads to.
    const std::string& FolderPath() const { return m_folderPath; }
    std::string Path() const;
    // Whether a link was followed to reach it.
    bool ThroughLink() const { return m_linked; }
    // Why a link was refused ("" when none was).
    const std::string& Refusal() const { return m_refusal; }

private:
    void Clear();
    int Refuse(const std::string& path, const struct stat& link, std::string why);
    int Follow(int& links);

    int m_folder = -1;
    std::string m_name;
    std::string m_folderPath;
    bool m_linked = false;
    std::string m_refusal;
};

// The stored folder `path` opened (with `flags`, O_DIRECTORY and O_NOFOLLOW added), a link
// at its name followed as above; -1 with errno (ELOOP for a refused link).
int OpenStoredFolder(const std::string& path, int flags);

}  // namespace win32
