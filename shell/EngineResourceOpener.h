// The data tables' resources in the running program: files of the 3D engine's resource
// groups, looked up in "UIResource" first and then in every other group. The 3D set-up
// installs it once the groups are ready (InstallEngineResourceOpener) and takes it away
// before the engine goes (RemoveEngineResourceOpener). GUI thread only.
#pragma once

#include "foundation/DBCFile.h"

class CEngineResourceOpener final : public IDataResourceOpener {
public:
    // `name` is one plain file name (GBK); anything with a folder in it is refused.
    bool ReadResource(const std::string& name, std::vector<char>& data) override;
};

void InstallEngineResourceOpener();
void RemoveEngineResourceOpener();
