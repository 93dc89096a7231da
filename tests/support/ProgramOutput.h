// Running a program for what it prints.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

// What a program prints on its standard output, run with `arguments` (the first is its path)
// and without a shell, so that a path with a space or a quote stays one argument; it ends
// before this returns. Empty when it cannot be started.
std::string OutputOf(const std::vector<std::string>& arguments);

}  // namespace testsupport
