#include "platform/skarn/SkarnCore.h"

#include "platform/skarn/Logger.h"

#include <OGRE/OgreDataStream.h>
#include <OGRE/OgreImage.h>
#include <OGRE/OgreResourceGroupManager.h>
#include <OGRE/OgreRoot.h>
#include <OGRE/OgreTextureManager.h>

#include <cstring>
#include <map>

namespace Skarn {

namespace {

std::map<std::string, std::unique_ptr<Image>>& Images()
{
    static std::map<std::string, std::unique_ptr<Image>> images;
    return images;
}

unsigned g_textureSerial = 0;

// The codec for a picture by its first bytes; empty when it is not a picture we know.
const char* PictureType(const unsigned char* data, std::size_t size)
{
    if (size >= 8 && !std::memcmp(data, "\x89PNG\r\n\x1a\n", 8))
        return "png";
    if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF)
        return "jpg";
    if (size >= 2 && data[0] == 'B' && data[1] == 'M')
        return "bmp";
    if (size >= 6 && (!std::memcmp(data, "GIF87a", 6) || !std::memcmp(data, "GIF89a", 6)))
        return "gif";
    return "";
}

std::string TextureGroup()
{
    auto& groups = Ogre::ResourceGroupManager::getSingleton();
    return groups.resourceGroupExists("UIResource") ? std::string("UIResource")
                                                     : Ogre::ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME;
}

}  // namespace

Image::Image(std::string name) : m_name(std::move(name)) {}

Image::~Image()
{
    if (!m_texture.empty() && Ogre::TextureManager::getSingletonPtr())
        Ogre::TextureManager::getSingleton().remove(m_texture, TextureGroup());
}

bool Image::LoadDecoded(void* decoded)
{
    auto& picture = *static_cast<Ogre::Image*>(decoded);
    auto& textures = Ogre::TextureManager::getSingleton();
    std::string group = TextureGroup();
    std::string name = "Skarn/Image/" + m_name + "#" + std::to_string(++g_textureSerial);
    textures.loadImage(name, group, picture, Ogre::TEX_TYPE_2D, 0);
    if (!m_texture.empty())
        textures.remove(m_texture, group);
    m_texture = name;
    m_width = static_cast<int>(picture.getWidth());
    m_height = static_cast<int>(picture.getHeight());
    m_hasAlpha = picture.getHasAlpha();
    return true;
}

bool Image::loadfromfile_inmemory(const void* data, std::size_t size)
{
    if (!data || !size || !Ogre::Root::getSingletonPtr() || !Ogre::TextureManager::getSingletonPtr())
        return false;
    const char* type = PictureType(static_cast<const unsigned char*>(data), size);
    if (!*type)
        return false;
    try {
        Ogre::DataStreamPtr stream(new Ogre::MemoryDataStream(const_cast<void*>(data), size, false, true));
        Ogre::Image picture;
        picture.load(stream, type);
        return LoadDecoded(&picture);
    } catch (const Ogre::Exception& e) {
        Logger::Instance().LogFormat("image %s: %s", m_name.c_str(), e.getDescription().c_str());
        return false;
    }
}

bool Image::loadfromfile(const std::string& file, const std::string& group)
{
    if (!Ogre::Root::getSingletonPtr() || !Ogre::TextureManager::getSingletonPtr())
        return false;
    try {
        Ogre::Image picture;
        picture.load(file, group);
        return LoadDecoded(&picture);
    } catch (const Ogre::Exception& e) {
        Logger::Instance().LogFormat("image %s: %s", m_name.c_str(), e.getDescription().c_str());
        return false;
    }
}

Image* String2Image(const char* name)
{
    if (!name)
        return nullptr;
    auto it = Images().find(name);
    return it == Images().end() ? nullptr : it->second.get();
}

Image* CreateImage(const char* name)
{
    if (!name || !*name)
        return nullptr;
    auto& slot = Images()[name];
    if (!slot)
        slot = std::make_unique<Image>(name);
    return slot.get();
}

void DestroyAllImages()
{
    Images().clear();
}

}  // namespace Skarn
