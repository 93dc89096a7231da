// Running a part of a test as a user who may not read what only its owner may, also when
// the tests run as root (who reads a file of mode 0000 all the same).
#pragma once

#include <functional>
#include <string>
#include <sys/types.h>

namespace testsupport {

// Runs `body` as this process's user when that is not root. As root, runs it in a child
// process made by fork, which gives root up for the ids of "nobody" (65534) after `folder`
// and everything below it were handed to that user; the child ends with _exit, and then
// everything below `folder` is handed back to root. Returns what `body` returns (-1 when
// the child ended another way).
int RunUnprivileged(const std::string& folder, const std::function<int()>& body);

// Runs `body` as another user ("nobody", 65534) in a child process made by fork, handing
// nothing over: what another local user can do to the program's files. Only root can give
// itself up so: -1 otherwise (and when the child ended another way).
int RunAsAnotherUser(const std::function<int()>& body);
inline constexpr uid_t kAnotherUser = 65534;

}  // namespace testsupport
