// Cases of a table that give a file or folder to another user, which only root can do.
#pragma once

#include <cstdio>
#include <unistd.h>

namespace testsupport {

// True when the case `what` can run: it needs no root, or this is root. Otherwise the case
// is said to be skipped, in a line as the test framework writes its own.
inline bool CaseCanRun(bool needsRoot, const char* what)
{
    if (!needsRoot || ::geteuid() == 0)
        return true;
    std::printf("[ SKIPPED  ] %s: only root can give a folder to another user\n", what);
    return false;
}

}  // namespace testsupport
