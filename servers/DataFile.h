// The simulated server's data files (accounts, game list): UTF-8 text read whole, lines of
// tab-separated cells.
#pragma once

#include <string>
#include <vector>

namespace SimServer {

// The whole file into `text`; false with `error` ("cannot read PATH") when it does not open.
bool ReadDataFile(const std::string& path, std::string& text, std::string& error);

// The cells of one line, split at every tab (an empty line gives one empty cell).
std::vector<std::string> SplitTabs(const std::string& line);

}  // namespace SimServer
