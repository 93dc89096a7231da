/*
 * Serves data-table files from the engine's resource groups through one file-scope opener that
 * Install registers and Remove unregisters only while it is still the registered one.
 */
#include "shell/EngineResourceOpener.h"

#include "foundation/PathParts.h"
#include "platform/win32/CodePage.h"

#include <OGRE/OgreException.h>
#include <OGRE/OgreResourceGroupManager.h>

namespace {

constexpr const char* kTableGroup = "UIResource";

CEngineResourceOpener g_opener;

}  // namespace

bool CEngineResourceOpener::ReadResource(const std::string& name, std::vector<char>& data)
{
    data.clear();
    if (name.empty() || name == "." || name == ".." || FindLastPathSeparator(name) != std::string::npos)
        return false;
    Ogre::ResourceGroupManager* groups = Ogre::ResourceGroupManager::getSingletonPtr();
    if (groups == nullptr)
        return false;
    const Ogre::String file = win32::GbkToUtf8(name);
    // The table group comes first and every other group follows once, so a file found in several
    // groups is read from UIResource.
    Ogre::StringVector order{kTableGroup};
    for (const Ogre::String& group : groups->getResourceGroups())
        if (group != kTableGroup)
            order.push_back(group);
    try {
        for (const Ogre::String& group : order) {
            if (!groups->resourceExists(group, file))
                continue;
            Ogre::DataStreamPtr stream = groups->openResource(file, group, nullptr, false);
            if (!stream)
                continue;
            data.resize(stream->size());
            // The second resize trims the buffer to the bytes actually read when the stream
            // delivers fewer than it reported.
            data.resize(stream->read(data.data(), data.size()));
            return true;
        }
    } catch (const Ogre::Exception&) {
        // An engine exception during lookup or reading leaves data empty and the call returns
        // false.
        data.clear();
    }
    return false;
}

void InstallEngineResourceOpener() { SetDataResourceOpener(&g_opener); }

void RemoveEngineResourceOpener()
{
    // Swapping in null returns whichever opener was registered.
    IDataResourceOpener* previous = SetDataResourceOpener(nullptr);
    if (previous != &g_opener)
        SetDataResourceOpener(previous);  // someone else's: left in place
}
