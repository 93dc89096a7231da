// The folder where this user's channels and shared blocks live, so that no other local
// user can list, watch, take, open or connect to them.
//
// It is a private folder of this user's (platform/win32/PrivateFolder.h), the first of:
//   - the folder named by kFolderVariable, when it is set: the lobby sets it for every
//     program it starts, so a game finds its room's names there (it is only checked,
//     never made);
//   - "$XDG_RUNTIME_DIR/tarnwick", made when missing;
//   - a folder this process makes under /tmp ("/tmp/tarnwick-<pid>-XXXXXX", mode 0700),
//     once, and removes again when it ends. A lobby that died leaves its folder behind:
//     RemoveEndedFolders clears those.
// In it a channel named N is the socket "channel-N" and a block named N the file "block-N".
#pragma once

#include <string>

namespace ostrel {

inline constexpr const char* kFolderVariable = "TARNWICK_CHANNEL_FOLDER";
inline constexpr const char* kChannelPrefix = "channel-";
inline constexpr const char* kBlockPrefix = "block-";

// The folder, checked (made first where this process makes it); empty when there is none
// to be had, with the reason in `problem`.
std::string ChannelFolder(std::string* problem = nullptr);

// The path of the file `prefix` + `name` in the folder; empty (with the reason) when the
// name is not usable (empty, with "/" or a zero byte, too long for a file name) or there
// is no folder.
std::string PathInFolder(const char* prefix, const std::string& name, std::string* problem = nullptr);

// Removes the /tmp folders (with what they hold) of this user's processes that have
// ended. Returns how many went.
int RemoveEndedFolders();

}  // namespace ostrel
