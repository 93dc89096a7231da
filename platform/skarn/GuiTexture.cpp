/*
 * Turns picture bytes into GPU textures for CEGUI. DecodePicture uses Qt to decode the bytes into
 * tightly packed RGBA and caps the pixel count. CGuiAtlas packs small textures onto shared OGRE
 * page textures, in rows called shelves. Each CGuiTexture is backed by an atlas region, by an OGRE
 * texture of its own, or by nothing when the renderer is headless. The usual path is loadFromFile,
 * then the resource provider, then DecodePicture, then loadFromMemory. From there, EnsureTexture
 * picks or replaces the storage, and Upload blits the pixels at the region's offset. Release must
 * run before storage is replaced, so that the region goes back to the owner's atlas and an owned
 * texture is removed from OGRE.
 */
#include "platform/skarn/GuiRenderer.h"
#include "platform/skarn/Logger.h"

#include <CEGUI/DataContainer.h>
#include <CEGUI/Exceptions.h>
#include <CEGUI/ResourceProvider.h>
#include <CEGUI/System.h>

#include <OGRE/OgreHardwarePixelBuffer.h>
#include <OGRE/OgreResourceGroupManager.h>
#include <OGRE/OgreTextureManager.h>

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace Skarn {

bool DecodePicture(const void* data, std::size_t size, std::vector<std::uint8_t>& rgba, int& width, int& height)
{
    if (data == nullptr || size == 0 || size > static_cast<std::size_t>(INT32_MAX))
        return false;
    // fromRawData wraps the caller's bytes without copying them, so the data must stay valid until
    // the reader is done; this holds because all reading ends inside this function.
    QByteArray bytes = QByteArray::fromRawData(static_cast<const char*>(data), static_cast<qsizetype>(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // No Qt image plugin recognises the data, so it is refused without a log line.
    if (!reader.canRead())
        return false;
    // A few bytes can claim any size: a picture larger than any the GUI shows is refused
    // before it is decoded. A BMP stored top row first claims a negative height. A reader
    // that tells no size would decode whatever the data holds: its picture is refused too.
    const QSize claimed = reader.size();
    if (claimed.width() <= 0 || claimed.height() == 0) {
        Logger::Instance().LogFormat("A picture (%s, %zu bytes) refused: its size is not known before it is decoded",
                                     reader.format().constData(), size);
        return false;
    }
    // The product is taken in 64 bits because 65536 x 65536 would overflow an int. std::abs makes
    // a top-first BMP claiming 1024x-1024 count as 1,048,576 pixels.
    if (std::int64_t{claimed.width()} * std::abs(claimed.height()) > kMaxPicturePixels)
        return false;
    QImage picture = reader.read();
    if (picture.isNull())
        return false;
    // A reader may decode more than its header claimed (an icon holding a larger PNG).
    if (std::int64_t{picture.width()} * picture.height() > kMaxPicturePixels) {
        Logger::Instance().LogFormat("A picture (%s) refused: it claimed %dx%d and holds %dx%d",
                                     reader.format().constData(), claimed.width(), claimed.height(), picture.width(),
                                     picture.height());
        return false;
    }
    // Whatever the source format, the bytes come out in R, G, B, A order. The rows are copied one
    // at a time through constScanLine, so the output is packed at width*4 bytes per row whatever
    // stride the QImage keeps.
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
    // At the same size, the input is returned as a copy with no Qt work. Otherwise rgba must hold
    // width*height*4 bytes.
    if (width == newWidth && height == newHeight)
        return rgba;
    // This QImage constructor wraps the vector's bytes read-only without copying them; the vector
    // outlives the scaling.
    const QImage source(rgba.data(), width, height, width * 4, QImage::Format_RGBA8888);
    // IgnoreAspectRatio stretches the picture to exactly the new size, and SmoothTransformation
    // filters bilinearly.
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
    // An unlisted format maps to PF_UNKNOWN, which loadFromMemory turns into an exception and
    // isPixelFormatSupported reports as false.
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

// --- the atlas ---------------------------------------------------------------------------

CGuiAtlas::~CGuiAtlas()
{
    // If OGRE's texture manager is already gone at shutdown, there is nothing left to remove the
    // pages from.
    if (Ogre::TextureManager::getSingletonPtr() == nullptr)
        return;
    for (Page& page : m_pages)
        Ogre::TextureManager::getSingleton().remove(page.texture);
}

// Every slot is padded by kPadding on each side, so a 30x20 picture needs a slot 30+2*kPadding
// wide. Shelves are never removed from a page, so the shelf index kept in a Region stays valid.
bool CGuiAtlas::AllocateIn(Page& page, int width, int height, Region& out)
{
    const int w = width + 2 * kPadding, h = height + 2 * kPadding;
    auto place = [&](int shelfIndex, int x, int slot) {
        Shelf& shelf = page.shelves[static_cast<std::size_t>(shelfIndex)];
        // The region's x and y point inside the padding. Its slot is the width that Free later
        // gives back as a hole.
        out = {page.texture, x + kPadding, shelf.y + kPadding, width, height, shelfIndex, slot};
        ++shelf.live;
        return true;
    };
    // A hole given back on a shelf of about that height (the smallest that fits), then room
    // left at the end of such a shelf, then an empty shelf of any height that fits, then a
    // new shelf.
    for (std::size_t i = 0; i < page.shelves.size(); ++i) {
        Shelf& shelf = page.shelves[i];
        // Only shelves from h to h + h/2 high are taken here; for h = 20 that means shelves 20 to
        // 30 high.
        if (shelf.height < h || shelf.height > h + h / 2)
            continue;
        // Best fit picks the narrowest hole at least w wide. The whole hole is used and not split,
        // so the slot keeps the hole's width.
        auto best = shelf.holes.end();
        for (auto hole = shelf.holes.begin(); hole != shelf.holes.end(); ++hole)
            if (hole->second >= w && (best == shelf.holes.end() || hole->second < best->second))
                best = hole;
        if (best != shelf.holes.end()) {
            const auto [x, slot] = *best;
            shelf.holes.erase(best);
            return place(static_cast<int>(i), x, slot);
        }
        // The shelf's used width grows by the slot, and the slot's width is exactly w.
        if (shelf.used + w <= kPageSize) {
            const int x = shelf.used;
            shelf.used += w;
            return place(static_cast<int>(i), x, w);
        }
    }
    for (std::size_t i = 0; i < page.shelves.size(); ++i) {
        Shelf& shelf = page.shelves[i];
        // An empty shelf of any height that is at least h is reset and reused from x = 0,
        // including one too tall for the first loop.
        if (shelf.live == 0 && shelf.height >= h) {
            shelf.holes.clear();
            shelf.used = w;
            return place(static_cast<int>(i), 0, w);
        }
    }
    // If the page has no vertical room left, false is returned and Allocate goes on to the next
    // page. The new shelf is h high and starts at page.top.
    if (page.top + h > kPageSize)
        return false;
    page.shelves.push_back({page.top, h, w, 0, {}});
    page.top += h;
    return place(static_cast<int>(page.shelves.size()) - 1, 0, w);
}

bool CGuiAtlas::Allocate(int width, int height, Region& out)
{
    // When this returns false, EnsureTexture gives the texture an OGRE texture of its own.
    if (width <= 0 || height <= 0 || width > kLargest || height > kLargest)
        return false;
    bool placed = false;
    // The first page, in creation order, that has room takes the region.
    for (Page& page : m_pages)
        if ((placed = AllocateIn(page, width, height, out)))
            break;
    if (!placed) {
        // A new page. Its pixels are cleared a region at a time, below: clearing and
        // uploading the whole page at once costs a start more than all its regions.
        Page page;
        page.texture = Ogre::TextureManager::getSingleton().createManual(
            std::string(m_owner.NewTextureName("Skarn/Atlas/").c_str()), TextureGroup(), Ogre::TEX_TYPE_2D,
            kPageSize, kPageSize, 0, Ogre::PF_BYTE_RGBA, Ogre::TU_STATIC);
        m_pages.push_back(std::move(page));
        if (!AllocateIn(m_pages.back(), width, height, out))
            return false;
    }
    // The region and its padding start clear, whatever the page held there (nothing defined
    // on a new page; the pixels of the texture that had the place before).
    const int w = width + 2 * kPadding, h = height + 2 * kPadding;
    // The zero buffer covers the padding as well, w*h*4 bytes. Neighbours sampled at the region's
    // edge therefore meet transparent pixels.
    const std::vector<std::uint8_t> clear(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4, 0);
    const auto left = static_cast<std::uint32_t>(out.x - kPadding), top = static_cast<std::uint32_t>(out.y - kPadding);
    out.texture->getBuffer()->blitFromMemory(
        Ogre::PixelBox(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), 1, Ogre::PF_BYTE_RGBA,
                       const_cast<std::uint8_t*>(clear.data())),
        Ogre::Box(left, top, left + static_cast<std::uint32_t>(w), top + static_cast<std::uint32_t>(h)));
    return true;
}

void CGuiAtlas::Free(const Region& region)
{
    for (auto page = m_pages.begin(); page != m_pages.end(); ++page) {
        if (page->texture != region.texture || region.shelf < 0 ||
            static_cast<std::size_t>(region.shelf) >= page->shelves.size())
            continue;
        Shelf& shelf = page->shelves[static_cast<std::size_t>(region.shelf)];
        // The hole starts where the slot began, before the padding, so the next best-fit reuse
        // puts the new padded slot at the same place.
        shelf.holes.emplace_back(region.x - kPadding, region.slotWidth);
        // Once a shelf's last live region is freed, the shelf is emptied whole, so later
        // allocations can fill it again from x = 0.
        if (--shelf.live == 0) {
            shelf.holes.clear();
            shelf.used = 0;
        }
        // An empty page goes, but the first.
        const bool empty = std::all_of(page->shelves.begin(), page->shelves.end(),
                                       [](const Shelf& s) { return s.live == 0; });
        // The first page stays even when empty; any later page that empties is removed together
        // with its texture. The iterator is erased only just before return.
        if (empty && page != m_pages.begin()) {
            if (Ogre::TextureManager::getSingletonPtr() != nullptr)
                Ogre::TextureManager::getSingleton().remove(page->texture);
            m_pages.erase(page);
        }
        return;
    }
}

// --- textures ----------------------------------------------------------------------------

CGuiTexture::CGuiTexture(CGuiRenderer& owner, const CEGUI::String& name) : m_owner(owner), m_name(name) {}

// This wraps an outside texture: it is not owned, so Release does not remove it from OGRE, and it
// is not shareable, so it never moves into the atlas.
CGuiTexture::CGuiTexture(CGuiRenderer& owner, const CEGUI::String& name, const Ogre::TexturePtr& texture)
    : m_owner(owner), m_name(name), m_texture(texture), m_owned(false), m_shareable(false)
{
    if (m_texture)
        SetSizes(static_cast<float>(m_texture->getWidth()), static_cast<float>(m_texture->getHeight()));
}

CGuiTexture::~CGuiTexture()
{
    Release();
}

// The texture is left with no storage. m_owned goes back to true, so a texture EnsureTexture
// creates later is removed when this one is released.
void CGuiTexture::Release()
{
    if (m_region.texture) {
        m_owner.Atlas().Free(m_region);
        m_region = {};
    }
    if (m_texture && m_owned && Ogre::TextureManager::getSingletonPtr())
        Ogre::TextureManager::getSingleton().remove(m_texture);
    m_texture.reset();
    m_owned = true;
}

void CGuiTexture::SetSizes(float width, float height)
{
    m_size = CEGUI::Sizef(width, height);
    m_dataSize = m_size;
    // A zero size gives a scaling of 0 instead of a division by zero.
    m_texelScaling = CEGUI::Vector2f(width > 0 ? 1.0f / width : 0.0f, height > 0 ? 1.0f / height : 0.0f);
}

// For a region at x = 64, y = 0 sized 32x32, the UVs run from (64/P, 0) to (96/P, 32/P), where P
// is kPageSize. Textures outside the atlas use the whole texture.
CEGUI::Rectf CGuiTexture::UvArea() const
{
    if (!m_region.texture)
        return CEGUI::Rectf(0, 0, 1, 1);
    const float page = static_cast<float>(CGuiAtlas::kPageSize);
    return CEGUI::Rectf(static_cast<float>(m_region.x) / page, static_cast<float>(m_region.y) / page,
                        static_cast<float>(m_region.x + m_region.width) / page,
                        static_cast<float>(m_region.y + m_region.height) / page);
}

// Textures bound to the same OGRE texture object share a key. A texture with none bound is keyed
// by itself.
const void* CGuiTexture::BatchKey() const
{
    const Ogre::TexturePtr& bound = OgreTexture();
    return bound ? static_cast<const void*>(bound.get()) : static_cast<const void*>(this);
}

bool CGuiTexture::EnsureTexture(int width, int height)
{
    if (width <= 0 || height <= 0)
        return false;
    // In headless mode no OGRE texture is made; only the sizes are recorded.
    if (!m_owner.IsHeadless()) {
        // Storage that already matches the size exactly is kept, and its pixels are simply
        // overwritten.
        const bool sameRegion = m_region.texture && m_region.width == width && m_region.height == height;
        const bool sameOwn = m_texture && m_owned && static_cast<int>(m_texture->getWidth()) == width &&
                             static_cast<int>(m_texture->getHeight()) == height;
        if (!sameRegion && !sameOwn) {
            const bool had = m_region.texture || m_texture;
            Release();
            // Only shareable textures try the atlas. When the atlas refuses, because the texture
            // is too large or out of bounds, a texture of exactly that size is created.
            if (!m_shareable || !m_owner.Atlas().Allocate(width, height, m_region)) {
                const std::string ogreName(m_owner.NewTextureName("Skarn/Texture/").c_str());
                m_texture = Ogre::TextureManager::getSingleton().createManual(
                    ogreName, TextureGroup(), Ogre::TEX_TYPE_2D, static_cast<Ogre::uint>(width),
                    static_cast<Ogre::uint>(height), 0, Ogre::PF_BYTE_RGBA, Ogre::TU_STATIC);
            }
            // The owner is notified only when earlier storage was replaced, not when the first
            // storage is made.
            if (had)
                m_owner.NotifyTextureMoved();
        }
    }
    SetSizes(static_cast<float>(width), static_cast<float>(height));
    return true;
}

void CGuiTexture::Upload(const void* pixels, Ogre::PixelFormat format, int left, int top, int width, int height)
{
    const Ogre::TexturePtr& target = OgreTexture();
    if (!target)
        return;
    // The region's origin is added, so callers give coordinates relative to this texture. The
    // rectangle must lie within its size.
    const int x = left + m_region.x, y = top + m_region.y;
    Ogre::PixelBox source(static_cast<Ogre::uint32>(width), static_cast<Ogre::uint32>(height), 1, format,
                          const_cast<void*>(pixels));
    target->getBuffer()->blitFromMemory(
        source, Ogre::Box(static_cast<Ogre::uint32>(x), static_cast<Ogre::uint32>(y), static_cast<Ogre::uint32>(x + width),
                          static_cast<Ogre::uint32>(y + height)));
}

void CGuiTexture::loadFromFile(const CEGUI::String& filename, const CEGUI::String& resourceGroup)
{
    CEGUI::ResourceProvider* provider = CEGUI::System::getSingleton().getResourceProvider();
    CEGUI::RawDataContainer data;
    // An empty group name falls back to "UIResource".
    provider->loadRawDataContainer(filename, data, resourceGroup.empty() ? CEGUI::String("UIResource") : resourceGroup);
    std::vector<std::uint8_t> rgba;
    int width = 0, height = 0;
    const bool decoded = DecodePicture(data.getDataPtr(), data.getSize(), rgba, width, height);
    // The container is unloaded before any throw, so the provider gets its bytes back whether
    // decoding worked or not.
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
    // The float size is truncated to whole pixels. A zero or negative size makes EnsureTexture
    // refuse, and nothing is uploaded.
    const int width = static_cast<int>(bufferSize.d_width);
    const int height = static_cast<int>(bufferSize.d_height);
    if (EnsureTexture(width, height))
        Upload(buffer, format, 0, 0, width, height);
}

void CGuiTexture::blitFromMemory(const void* sourceData, const CEGUI::Rectf& area)
{
    // The area is always read as RGBA bytes, whatever format the texture was loaded with.
    Upload(sourceData, Ogre::PF_BYTE_RGBA, static_cast<int>(area.left()), static_cast<int>(area.top()),
           static_cast<int>(area.getWidth()), static_cast<int>(area.getHeight()));
}

void CGuiTexture::blitToMemory(void* targetData)
{
    const Ogre::TexturePtr& source = OgreTexture();
    if (!source)
        return;
    // Only this texture's own m_size rectangle is read back, starting at its region's origin on a
    // shared page.
    const auto width = static_cast<Ogre::uint32>(m_size.d_width), height = static_cast<Ogre::uint32>(m_size.d_height);
    const auto x = static_cast<Ogre::uint32>(m_region.x), y = static_cast<Ogre::uint32>(m_region.y);
    source->getBuffer()->blitToMemory(Ogre::Box(x, y, x + width, y + height),
                                      Ogre::PixelBox(width, height, 1, Ogre::PF_BYTE_RGBA, targetData));
}

bool CGuiTexture::isPixelFormatSupported(const PixelFormat format) const
{
    return OgreFormat(format) != Ogre::PF_UNKNOWN;
}

void CGuiTexture::CreateBlank(int width, int height)
{
    // Without a texture, as in headless mode, there is nothing to clear.
    if (!EnsureTexture(width, height) || !OgreTexture())
        return;
    std::vector<std::uint8_t> clear(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
    Upload(clear.data(), Ogre::PF_BYTE_RGBA, 0, 0, width, height);
}

bool CGuiTexture::WriteRgba(const std::uint8_t* rgba, int width, int height, int left, int top)
{
    // On a 64x64 texture, left = 60 with width = 8 is refused, because 68 > 64.
    if (width <= 0 || height <= 0 || left < 0 || top < 0 || left + width > static_cast<int>(m_size.d_width) ||
        top + height > static_cast<int>(m_size.d_height))
        return false;
    Upload(rgba, Ogre::PF_BYTE_RGBA, left, top, width, height);
    return true;
}

std::vector<std::uint8_t> CGuiTexture::ReadRgba() const
{
    std::vector<std::uint8_t> pixels;
    if (!OgreTexture())
        return pixels;
    pixels.resize(static_cast<std::size_t>(m_size.d_width) * static_cast<std::size_t>(m_size.d_height) * 4);
    // blitToMemory is a non-const CEGUI override, but it only reads.
    const_cast<CGuiTexture*>(this)->blitToMemory(pixels.data());
    return pixels;
}

void CGuiTexture::SetRenderTargetTexture(const Ogre::TexturePtr& texture, int width, int height)
{
    // The given texture replaces any earlier storage and becomes owned, so Release will remove it.
    // Clearing m_shareable keeps a later EnsureTexture from moving it into the atlas.
    Release();
    m_shareable = false;
    m_texture = texture;
    m_owned = true;
    SetSizes(static_cast<float>(width), static_cast<float>(height));
}

}  // namespace Skarn
