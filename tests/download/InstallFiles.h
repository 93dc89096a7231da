// What the install tests compare: the files of a program folder with their contents.
#pragma once

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "download/StagedInstall.h"

// Every file below a folder with its content; the installs' own folder, and such folders
// set aside (".install.damaged-..."), are left out.
inline std::map<std::string, std::string> FilesBelow(const std::string& root)
{
    std::map<std::string, std::string> files;
    using Walk = std::filesystem::recursive_directory_iterator;
    for (auto it = Walk(root); it != Walk(); ++it) {
        const std::string relative = it->path().lexically_relative(root).string();
        if (relative.rfind(kInstallFolderName, 0) == 0) {
            it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file()) {
            std::FILE* f = std::fopen(it->path().c_str(), "rb");
            std::string content;
            char buffer[4096];
            for (std::size_t n; f != nullptr && (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
                content.append(buffer, n);
            if (f != nullptr)
                std::fclose(f);
            files[relative] = content;
        }
    }
    return files;
}
