// One test of the running test program in a process of its own: the program is started
// again with a filter that names that test (a DISABLED_ one too). For tests that kill a
// process on purpose (at a moment of their choice, or as it begins to rename a file), that
// change its files under it at a step of its own (as another process would, but at the same
// step on every run), or that need a process in a mount namespace of its own (where it may
// mount a small file system that nobody else sees and that goes with it).
#pragma once

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace testsupport {

struct ChildTestOptions {
    std::vector<std::string> environment;  // "NAME=value" added to this process's
    // In a mount namespace of its own: with unshare(CLONE_NEWNS) where this process may,
    // else in a user namespace of its own as well (the user is root there).
    bool ownMounts = false;
};

// The child's pid; -1 with `why` filled when it could not be started (for ownMounts: when
// this machine allows no mount namespace).
pid_t StartChildTest(const std::string& test, const ChildTestOptions& options, std::string* why);

// Waits for the child: its exit status, or 128 plus the signal that ended it.
int WaitForChildTest(pid_t pid);

// Runs the test in a process of its own, traced, and kills it (SIGKILL) as it begins its
// `renames`-th renaming of a file on any of its threads (rename, renameat, renameat2): the
// moment a process dies between two steps of a move. Its exit status, 128 + SIGKILL when it
// was killed so (it had at least that many renames); -1 with `why` filled when this machine
// lets no process be traced so. The calling process has no other child meanwhile (the
// child's threads are waited for as any child).
int RunChildTestKilledAtRename(const std::string& test, const ChildTestOptions& options, int renames,
                               std::string* why);
// The same, killed as it begins its `changes`-th renaming or removal of a file or folder
// (unlink, unlinkat, rmdir as well): the moment a process dies in the middle of clearing a
// folder away.
int RunChildTestKilledAtChange(const std::string& test, const ChildTestOptions& options, int changes,
                               std::string* why);

// A step of a traced child: the `count`-th time one of its threads begins a call that makes
// or renames an entry of a folder (mkdir, mkdirat, rename, renameat, renameat2) whose new
// name's last component is `name`.
struct ChildStep {
    std::string name;
    int count = 1;
};

// Runs the test in a process of its own, traced; at `step` the child is held there (the call
// not begun) while `change` runs in this process, then it goes on. Its exit status; -1 with
// `why` filled when this machine lets no process be traced so. `change` is not called when
// the child never comes to the step.
int RunChildTestChangedAt(const std::string& test, const ChildTestOptions& options, const ChildStep& step,
                          const std::function<void()>& change, std::string* why);

}  // namespace testsupport
