// One running copy of the program per user and name.
//
// The first instance to take a name holds it (a lock on a file, released by the system
// when the process ends, even by a crash) and listens on a socket file beside the lock;
// a second instance learns that the name is taken and can ask the first to come to the
// front. Both files are in the user's private folder, held open, and made, bound and
// reached through its descriptor (PrivateFolder.h): "$XDG_RUNTIME_DIR/tarnwick" when the
// runtime folder can be trusted, else "instance" in the configuration folder, so no other
// user can take, watch or reach them; no abstract socket name is used. A socket file left
// by a first instance that was killed is replaced by the next first. Instances with other
// runtime folders (other sessions, test runs) neither hold nor hear each other. Only
// requests from the same user are taken. Names are GBK text; any text is fine (it never
// becomes a path as it stands).
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace win32 {

class CDescriptorWatch;
class CPrivateFolder;

class CSingleInstance {
public:
    enum class Role { None, First, Second, Failed };

    explicit CSingleInstance(const char* name);
    ~CSingleInstance();
    CSingleInstance(const CSingleInstance&) = delete;
    CSingleInstance& operator=(const CSingleInstance&) = delete;

    // Takes the name: First when no other instance holds it (held until this object
    // goes), Second when one does, Failed when the lock file cannot be made.
    Role Acquire();
    Role GetRole() const { return m_role; }

    // First: the listening descriptor, readable when a second instance asked; -1 when the
    // request channel could not be opened (the name is held all the same).
    int RequestDescriptor() const { return m_listener; }
    // First: what to do when a second instance asks (on the thread that handles requests).
    void SetActivateCallback(std::function<void()> onActivate) { m_onActivate = std::move(onActivate); }
    // First: takes every waiting request without blocking and calls the callback once for
    // each that comes from this user. Returns the number of requests taken.
    int HandleRequests();
    // First: handles requests on the GUI thread through a descriptor watch (the Qt
    // application object must exist).
    void WatchRequests(std::function<void()> onActivate);

    // Second: asks the first instance to come to the front. False when it cannot be
    // reached or is not this user's.
    bool AskFirstToActivate();

    // Why XDG_RUNTIME_DIR, set, was not used for the lock (for the log); empty when it was.
    const std::string& FolderNote() const { return m_folderNote; }

private:
    std::string m_name;
    std::shared_ptr<CPrivateFolder> m_folder;  // of the lock and the socket, once acquired
    std::string m_folderNote;
    Role m_role = Role::None;
    int m_lockFile = -1;
    int m_listener = -1;
    std::function<void()> m_onActivate;
    std::unique_ptr<CDescriptorWatch> m_watch;
};

}  // namespace win32
