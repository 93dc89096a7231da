// Paths in the channel folder (platform/ostrel/ChannelFolder.h), for tests that look at its
// files from outside.
#pragma once

#include <string>

#include "platform/ostrel/ChannelFolder.h"

namespace testsupport {

// The channel folder's path; empty, with the reason in `problem`, when there is none.
inline std::string ChannelFolderPath(std::string* problem = nullptr)
{
    const ostrel::Folder folder = ostrel::OpenChannelFolder(problem);
    return folder != nullptr ? folder->Path() : std::string();
}

// The path of the file of the shared block `name` in it; empty when there is none.
inline std::string SharedBlockPath(const std::string& name)
{
    const std::string file = ostrel::NameInFolder(ostrel::kBlockPrefix, name);
    const ostrel::Folder folder = file.empty() ? nullptr : ostrel::OpenChannelFolder();
    return folder != nullptr ? folder->PathOf(file) : std::string();
}

}  // namespace testsupport
