// The folder where this user's channels and shared blocks live, so that no other local
// user can list, watch, take, open or connect to them.
//
// It is a private folder of this user's, held open (platform/win32/PrivateFolder.h), the
// first of:
//   - the folder named by kFolderVariable, when it is set: the lobby sets it for every
//     program it starts, so a game finds its room's names there (it is only checked,
//     never made);
//   - "$XDG_RUNTIME_DIR/tarnwick", made when missing, when the runtime folder is this
//     user's, nobody else can write it and it is short enough (win32::OpenRuntimeFolder);
//   - a folder this process makes under /tmp ("/tmp/tarnwick-<pid>-XXXXXX", mode 0700),
//     once, and removes again when it ends. The process holds a lock on it while it lives
//     (the file "held" in it says the lock was taken). A lobby that died leaves its folder
//     behind: RemoveEndedFolders clears the folders whose lock nobody holds any more.
// In it the channel of a name N (a room token) is the socket "channel-<hash of N>" and its
// block the file "block-<hash of N>" (win32::HashedName): every name has the same length,
// whatever N is.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "platform/win32/PrivateFolder.h"

namespace ostrel {

inline constexpr const char* kFolderVariable = "TARNWICK_CHANNEL_FOLDER";
inline constexpr const char* kChannelPrefix = "channel-";
inline constexpr const char* kBlockPrefix = "block-";

using Folder = std::shared_ptr<win32::CPrivateFolder>;

// The folder, checked and open (made first where this process makes it); null when there
// is none to be had, with the reason in `problem`. `passedOver` gets why XDG_RUNTIME_DIR
// was not used, whenever the folder is one this process makes under /tmp (for a log line).
Folder OpenChannelFolder(std::string* problem = nullptr, std::string* passedOver = nullptr);
// The name in the folder of the channel or block (`prefix`) of `name`, of one length
// whatever `name` is; empty when `name` is not usable: empty, with "/" or a zero byte, or
// longer than NAME_MAX less the prefix (a bound on what is hashed, not on the name made).
std::string NameInFolder(const char* prefix, const std::string& name);

// How many folders of the name of this process's /tmp folders one clean-up looks into, at
// most: names of that shape that anyone may make in /tmp cost the caller no more than this.
inline constexpr std::size_t kEndedFolderChecks = 4096;

// Removes the /tmp folders (with what they hold) of this user's lobbies that have ended:
// those whose lock is free. Only a process that has a folder of its own there (it uses the
// /tmp fall-back, OpenChannelFolder) clears /tmp; it looks into `examineAtMost` folders of
// that name at most, and `stoppedAtCap` tells whether it stopped there. Returns how many
// went.
int RemoveEndedFolders(std::size_t examineAtMost = kEndedFolderChecks, bool* stoppedAtCap = nullptr);

}  // namespace ostrel
