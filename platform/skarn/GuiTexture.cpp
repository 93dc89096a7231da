#include "platform/skarn/GuiRenderer.h"

#include <CEGUI/DataContainer.h>
#include <CEGUI/Exceptions.h>
#include <CEGUI/ResourceProvider.h>
#include <CEGUI/System.h>

#include <OGRE/OgreHardwarePixelBuffer.h>
#include <OGRE/OgreResourceGroupManager.h>
#include <OGRE/OgreTextureManager.h>

#include <QImage>

#include <cstring>

namespace Skarn {

bool DecodePicture(const void* data, std::size_t size, std::vector<std::uint8_t>& rgba, int& width, int& height)
{
    if (data == nullptr || size == 0 || size > static_cast<std::size_t>(INT32_MAX))
        return false;
    QImage picture;
    if (!picture.loadFromData(static_cast<const uchar*>(data), static_cast<int>(size)) || picture.isNull())
        return false;
    picture = picture.convertToFormat(QImage::Format_RGBA8888);
    width = picture.width();
    height = picture.height();
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    rgba.resize(row * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
        std::memcpy(rgba.data() + row * static_cast<std::size_t>(y), picture.constScanLine(y), row);
    return true;
}

std::vector<std::uint8_t> ScaleRgba(const std::vector<std::uint8_t>& rgba, int width, int height, int newWidth,
                                    int newHeight)
{
    if (width == newWidth && height == newHeight)
        return rgba;
    const QImage source(rgba.data(), width, height, width * 4, QImage::Format_RGBA8888);
    const QImage scaled = source.scaled(newWidth, newHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                              .convertToFormat(QImage::Format_RGBA8888);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(newWidth) * static_cast<std::size_t>(newHeight) * 4);
    const std::size_t row = static_cast<std::size_t>(newWidth) * 4;
    for (int y = 0; y < newHeight; ++y)
        std::memcpy(out.data() + row * static_cast<std::size_t>(y), scaled.constScanLine(y), row);
    return out;
}

namespace {

// The OGRE format of CEGUI's pixel formats (byte orders as the fonts and codecs write).
Ogre::PixelFormat OgreFormat(CEGUI::Texture::PixelFormat format)
{
    switch (format) {
    case CEGUI::Texture::PF_RGB: return Ogre::PF_BYTE_RGB;
    case CEGUI::Texture::PF_RGBA: return Ogre::PF_BYTE_RGBA;
    case CEGUI::Texture::PF_RGBA_4444: return Ogre::PF_A4R4G4B4;
    case CEGUI::Texture::PF_RGB_565: return Ogre::PF_R5G6B5;
    default: return Ogre::PF_UNKNOWN;
    }
}

const Ogre::String& TextureGroup()
{
    return Ogre::ResourceGroupManager::INTERNAL_RESOURCE_GROUP_NAME;
}

}  // namespace

CGuiTexture::CGuiTexture(CGuiRenderer& owner, const CEGUI::String& name) : m_owner(owner), m_name(name) {}

CGuiTexture::CGuiTexture(CGuiRenderer& owner, const CEGUI::String& name, const Ogre::TexturePtr& texture)
    : m_owner(owner), m_name(name), m_texture(texture), m_owned(false)
{
    if (m_texture)
        SetSizes(static_cast<float>(m_texture->getWidth()), static_cast<float>(m_texture->getHeight()));
}

CGuiTexture::~CGuiTexture()
{
    Release();
}

void CGuiTexture::Release()
{
    if (m_texture && m_owned && Ogre::TextureManager::getSingletonPtr())
        Ogre::TextureManager::getSingleton().remove(m_texture);
    m_texture.reset();
    m_owned = true;
}

void CGuiTexture::SetSizes(float width, float height)
{
    m_size = CEGUI::Sizef(width, height);
    m_dataSize = m_size;
    m_texelScaling = CEGUI::Vector2f(width > 0 ? 1.0f / width : 0.0f, height > 0 ? 1.0f / height : 0.0f);
}

bool CGuiTexture::EnsureTexture(int width, int height)
{
    if (width <= 0 || height <= 0)
        return false;
    if (!m_owner.IsHeadless()) {
        const bool same = m_texture && m_owned && static_cast<int>(m_texture->getWidth()) == width &&
                          static_cast<int>(m_texture->getHeight()) == height;
        if (!same) {
            Release();
            const std::string ogreName(m_owner.NewTextureName("Skarn/Texture/").c_str());
            m_texture = Ogre::TextureManager::getSingleton().createManual(
                ogreName, TextureGroup(), Ogre::TEX_TYPE_2D, static_cast<Ogre::uint>(width),
                static_cast<Ogre::uint>(height), 0, Ogre::PF_BYTE_RGBA, Ogre::TU_STATIC);
        }
    }
    SetSizes(static_cast<float>(width), static_cast<float>(height));
    return true;
}

void CGuiTexture::loadFromFile(const CEGUI::String& filename, const CEGUI::String& resourceGroup)
{
    CEGUI::ResourceProvider* provider = CEGUI::System::getSingleton().getResourceProvider();
    CEGUI::RawDataContainer data;
    provider->loadRawDataContainer(filename, data, resourceGroup.empty() ? CEGUI::String("UIResource") : resourceGroup);
    std::vector<std::uint8_t> rgba;
    int width = 0, height = 0;
    const bool decoded = DecodePicture(data.getDataPtr(), data.getSize(), rgba, width, height);
    provider->unloadRawDataContainer(data);
    if (!decoded)
        CEGUI_THROW(CEGUI::FileIOException("not a picture: " + filename));
    loadFromMemory(rgba.data(), CEGUI::Sizef(static_cast<float>(width), static_cast<float>(height)), PF_RGBA);
}

void CGuiTexture::loadFromMemory(const void* buffer, const CEGUI::Sizef& bufferSize, PixelFormat pixelFormat)
{
    const Ogre::PixelFormat format = OgreFormat(pixelFormat);
    if (format == Ogre::PF_UNKNOWN)
        CEGUI_THROW(CEGUI::InvalidRequestException("pixel format not supported by the GUI renderer"));
    const int width = static_cast<int>(bufferSize.d_width);
    const int height = static_cast<int>(bufferSize.d_height);
    if (!EnsureTexture(width, height) || !m_texture)
        return;
    Ogre::PixelBox source(static_cast<Ogre::uint32>(width), static_cast<Ogre::uint32>(height), 1, format,
                          const_cast<void*>(buffer));
    m_texture->getBuffer()->blitFromMemory(source);
}

void CGuiTexture::blitFromMemory(const void* sourceData, const CEGUI::Rectf& area)
{
    if (!m_texture)
        return;
    const auto left = static_cast<Ogre::uint32>(area.left());
    const auto top = static_cast<Ogre::uint32>(area.top());
    const auto width = static_cast<Ogre::uint32>(area.getWidth());
    const auto height = static_cast<Ogre::uint32>(area.getHeight());
    Ogre::PixelBox source(width, height, 1, Ogre::PF_BYTE_RGBA, const_cast<void*>(sourceData));
    m_texture->getBuffer()->blitFromMemory(source, Ogre::Box(left, top, left + width, top + height));
}

void CGuiTexture::blitToMemory(void* targetData)
{
    if (!m_texture)
        return;
    Ogre::PixelBox target(static_cast<Ogre::uint32>(m_texture->getWidth()),
                          static_cast<Ogre::uint32>(m_texture->getHeight()), 1, Ogre::PF_BYTE_RGBA, targetData);
    m_texture->getBuffer()->blitToMemory(target);
}

bool CGuiTexture::isPixelFormatSupported(const PixelFormat format) const
{
    return OgreFormat(format) != Ogre::PF_UNKNOWN;
}

void CGuiTexture::CreateBlank(int width, int height)
{
    if (!EnsureTexture(width, height) || !m_texture)
        return;
    std::vector<std::uint8_t> clear(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
    WriteRgba(clear.data(), width, height, 0, 0);
}

bool CGuiTexture::WriteRgba(const std::uint8_t* rgba, int width, int height, int left, int top)
{
    if (width <= 0 || height <= 0 || left < 0 || top < 0 || left + width > static_cast<int>(m_size.d_width) ||
        top + height > static_cast<int>(m_size.d_height))
        return false;
    if (!m_texture)
        return true;
    Ogre::PixelBox source(static_cast<Ogre::uint32>(width), static_cast<Ogre::uint32>(height), 1,
                          Ogre::PF_BYTE_RGBA, const_cast<std::uint8_t*>(rgba));
    m_texture->getBuffer()->blitFromMemory(
        source, Ogre::Box(static_cast<Ogre::uint32>(left), static_cast<Ogre::uint32>(top),
                          static_cast<Ogre::uint32>(left + width), static_cast<Ogre::uint32>(top + height)));
    return true;
}

std::vector<std::uint8_t> CGuiTexture::ReadRgba() const
{
    std::vector<std::uint8_t> pixels;
    if (!m_texture)
        return pixels;
    const auto width = static_cast<Ogre::uint32>(m_texture->getWidth());
    const auto height = static_cast<Ogre::uint32>(m_texture->getHeight());
    pixels.resize(static_cast<std::size_t>(width) * height * 4);
    Ogre::PixelBox target(width, height, 1, Ogre::PF_BYTE_RGBA, pixels.data());
    m_texture->getBuffer()->blitToMemory(target);
    return pixels;
}

void CGuiTexture::SetRenderTargetTexture(const Ogre::TexturePtr& texture, int width, int height)
{
    Release();
    m_texture = texture;
    m_owned = true;
    SetSizes(static_cast<float>(width), static_cast<float>(height));
}

}  // namespace Skarn
