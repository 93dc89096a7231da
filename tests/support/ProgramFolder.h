// The program folder of the build, where the program's modules and the test helper
// programs are placed.
#pragma once

#include <string>

namespace testsupport {

// Also makes sure that win32::ProgramFolderPath() names it, when a test is started by
// hand rather than by CTest.
std::string ProgramFolder();

}  // namespace testsupport
