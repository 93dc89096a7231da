/*
 * Gives the build's program folder, setting the environment variable from the compiled-in path
 * only when it is not already set.
 */
#include "tests/support/ProgramFolder.h"

#include <cstdlib>

namespace testsupport {

std::string ProgramFolder()
{
    ::setenv("TARNWICK_PROGRAM_DIR", TARNWICK_TEST_PROGRAM_DIR, 0);  // CTest's value stays
    return std::getenv("TARNWICK_PROGRAM_DIR");
}

}  // namespace testsupport
