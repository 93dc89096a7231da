/*
 * Reads data files whole in binary mode, so line ends reach the parsers untouched, and splits
 * lines into tab-separated cells.
 */
#include "servers/DataFile.h"

#include <fstream>
#include <sstream>

namespace SimServer {

bool ReadDataFile(const std::string& path, std::string& text, std::string& error)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot read " + path;
        return false;
    }
    std::ostringstream content;
    content << file.rdbuf();
    text = content.str();
    return true;
}

std::vector<std::string> SplitTabs(const std::string& line)
{
    std::vector<std::string> cells;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        // Every tab ends a cell, so two tabs in a row give an empty cell between them and a
        // trailing tab gives an empty last cell.
        cells.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos)
            return cells;
        start = tab + 1;
    }
}

}  // namespace SimServer
