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

// The ids of "nobody": another local user.
inline constexpr uid_t kAnotherUser = 65534;

// Runs `body` in a child process made by fork that gives root up for the ids of "nobody"
// (kAnotherUser), touching no file: another local user. Returns what `body` returns, 125
// when the ids could not be taken (this is not root), -1 when the child ended another way.
// Only system calls in `body`: the test process may have threads.
int RunAsNobody(const std::function<int()>& body);

// As "nobody", writes the new file `path` (in a folder anyone may write, as /tmp) until the
// disk is full: 0 when it got that far (ENOSPC), else the error or RunAsNobody's 125.
int FillAsNobody(const std::string& path);

}  // namespace testsupport
