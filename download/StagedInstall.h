// Installing a game into the program folder, which the lobby and every game share, so that
// an install that fails or is cut off never leaves a half game that counts as installed.
//
// The package is unpacked into a staging folder of the install's own inside the program
// folder (so on the same file system), "<program>/.install/XXXXXX/files". Only when every
// entry is written there does Commit move the files into place, one rename each, in the
// order of their names; the file that stood at a place waits in "old" meanwhile. A move that
// fails puts every file back and removes the folders it made. The move is recorded before it
// begins, and the record is renamed "done" at its end:
//
//   <program>/.install/lock              held (flock) by a move or a recovery: one at a time
//   <program>/.install/XXXXXX/           held (flock) by its install while its process lives
//   <program>/.install/XXXXXX/files/...  what was unpacked and not moved yet
//   <program>/.install/XXXXXX/placed     which file the move places at each line of its
//                                        record: "device inode size mtime" ("-" for a folder)
//   <program>/.install/XXXXXX/moving     the record: one line for each folder the move makes
//                                        ("name/"), then one for each file (its relative path)
//   <program>/.install/XXXXXX/old/<n>    the file that stood at the place of the n-th line
//   <program>/.install/XXXXXX/done       the record, once the move ended: the install is whole
//   <program>/.install/unfinished        the files that the records of a folder set aside
//                                        named (below), one relative path a line
//
// ".install" is used only as a folder of this user's, not a link, that nobody else can
// write; it is opened once, and every lock, staging folder, recovery and removal goes
// through that descriptor (and those of the folders in it), never through a link. Anything
// else at its name (a link, a file, another user's folder, one others may write) is never
// written: an install renames it aside (".install.damaged-<time>") and says so (SetAside);
// the start leaves it alone. A folder there that is not a link is still read (its records
// and its "unfinished", bounded, never through a link) for the files it names: in a program
// folder that users share, another user's install cut off in its move leaves a mixed game,
// and so does this user's in a folder opened to others since. Those files count as not
// installed, and an install that sets the folder aside carries their names over into its
// own "unfinished" (the folder takes its name back when they cannot be written). A move
// that ends drops from there the files it placed and those that are gone; the records of a
// folder set aside are never acted upon.
//
// A file named in a "moving" record belongs to an install that has not finished
// (IsUnfinishedInstall): the game whose program it is does not count as installed. A staging
// folder whose lock nobody holds was left by a process that ended (killed, crashed):
// RecoverInstalls puts what its unfinished move changed back as it was and removes it (its
// record first, so that a removal cut off leaves nothing that is acted upon), newest move
// first; each new install does so first, and so does the lobby at its start. A recovery
// moves back only a file its own move placed, known by the identity noted in "placed" (a
// record without it, written by an older lobby, proves nothing: the file at such a place is
// left), and puts an older file back only where the place is free. An older file that cannot
// be put back (its folder is gone, another file stands at its place) keeps its staging
// folder, its record and the file in "old" for a later recovery; once an install of this
// lobby has placed its own file at that place, the older file is superseded and dropped, and
// so is one whose folder was gone before an install that names the record's files placed
// them (the user removed it: the game is whole without it). Commit settles, before it moves,
// every record of a dead install that names its files.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "download/ContainedFolder.h"

// The folder, inside the program folder, of the installs' staging folders.
constexpr const char* kInstallFolderName = ".install";

class CStagedInstall {
public:
    // Recovers what ended installs left (RecoverInstalls), then makes this install's staging
    // folder. Native paths.
    explicit CStagedInstall(const std::string& programFolder);
    // Removes the staging folder; what Commit did not move into place is dropped. (Not when a
    // failed move could not put every older file back: the next recovery finishes it.)
    ~CStagedInstall();
    CStagedInstall(const CStagedInstall&) = delete;
    CStagedInstall& operator=(const CStagedInstall&) = delete;

    bool IsOpen() const { return m_stagingFd >= 0; }
    // Where the entries are unpacked: the staging folder's "files", held from its making.
    // The unpacking writes through it, never by a path.
    CContainedFolder& Files() { return *m_files; }
    // Its path, for what the log and the user are told.
    const std::string& FilesFolder() const { return m_files->Root(); }
    // Moves every unpacked file and folder into the program folder. True when all are in
    // place; false when a move failed (Error), a name is refused (Refused) or the staging
    // folder was displaced (Displaced): the program folder is then as it was before.
    bool Commit();
    // The system's error number of the step that failed (making the staging folder, a move).
    int Error() const { return m_error; }
    // The package names a place inside the installs' own folder.
    bool Refused() const { return m_refused; }
    // The staging folder that the unpacking filled is no longer where the records of
    // installs are looked for: ".install", the staging folder or its "files" was renamed,
    // moved away or replaced (by a link, say) while the install ran. Commit refuses to move
    // anything then: a move whose record nobody would find could not be put back.
    bool Displaced() const { return m_displaced; }
    // What stood at ".install" when it was not the installs' own folder (a link, a file,
    // another user's folder) and was renamed aside: "" when nothing was.
    const std::string& Problem() const { return m_problem; }
    // The name (native path) it was renamed to; "" when it could not be (the install is not
    // open then) or nothing was.
    const std::string& SetAside() const { return m_setAside; }

private:
    std::string m_programFolder;
    std::unique_ptr<CContainedFolder> m_program;  // opened once, by the constructor
    std::string m_stagingName;  // XXXXXX
    std::unique_ptr<CContainedFolder> m_files;  // <program>/.install/XXXXXX/files
    int m_installsFd = -1;      // <program>/.install, checked
    int m_stagingFd = -1;       // holds the staging folder's lock
    std::string m_problem;
    std::string m_setAside;
    // A failed move whose older files could not all be put back: the staging folder keeps
    // them, with the record, for the next recovery.
    bool m_leftForRecovery = false;
    int m_error = 0;
    bool m_refused = false;
    bool m_displaced = false;
};

// Puts back, and removes, what installs of processes that ended left in the program folder.
// Does not wait: while another install holds the installs' lock (moving a game into place,
// or recovering), nothing is done, and that install or the next recovers instead.
void RecoverInstalls(const std::string& programFolder);

// Whether any of these files of the program folder (relative paths, "/" between folders) is
// named by an install that is moving it into place or was cut off while it did: in the
// installs' folder, whoever's it is, or carried over from one set aside.
bool IsUnfinishedInstall(const std::string& programFolder, const std::vector<std::string>& relatives);
// The same, in the program folder held by `programFd` (`programFolder` names it in the log):
// the installs' folder and its records are reached through it, never by a path.
bool IsUnfinishedInstall(int programFd, const std::string& programFolder, const std::vector<std::string>& relatives);

// The line a move notes in its "placed" file for the file at `path` (a native path), the
// file it places; "-" when there is none. For laying out a move as it lies on the disk.
std::string PlacedLine(const std::string& path);
