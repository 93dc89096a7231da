/*
 * Keeps the program's image handles in step with CEGUI's images and the renderer's textures. Two
 * registries are shared by every imageset: which image names each imageset defines, and one heap
 * handle per "set:name". Each CEGUI image, once made, is kept for as long as the system runs;
 * undefining or detaching points it at a placeholder texture with an empty area. Pixel loads end
 * in StoreRgba. It scales the pixels into the area of a shared texture, or else gives the image a
 * texture of its own sized to the picture. ImagesetManager::Reset drops both registries and every
 * handle.
 */
#include "platform/skarn/SkarnCore.h"

#include "platform/skarn/GuiCore.h"
#include "platform/skarn/GuiRenderer.h"
#include "platform/skarn/GuiResources.h"
#include "platform/skarn/GuiText.h"
#include "platform/skarn/Logger.h"
#include "platform/win32/CodePage.h"

#include <CEGUI/BasicImage.h>
#include <CEGUI/DataContainer.h>
#include <CEGUI/ImageManager.h>
#include <CEGUI/System.h>

#include <OGRE/OgreHardwarePixelBuffer.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>

namespace Skarn {

namespace {

// CEGUI keeps an image's area to itself; this reads it.
struct BasicImageAccess : CEGUI::BasicImage {
    // Derives from BasicImage only so it may form pointers to its protected members; applying such
    // a pointer to any BasicImage reads the field from outside.
    static const CEGUI::Rectf& Area(const CEGUI::BasicImage& image) { return image.*(&BasicImageAccess::d_area); }
    static CEGUI::Texture* TextureOf(const CEGUI::BasicImage& image) { return image.*(&BasicImageAccess::d_texture); }
};

// ReadRgba and blit compare a texture's name against this to tell an image that has no pixels from
// one that has.
constexpr const char* kBlankTexture = "Skarn/Blank";

// The defined images of every imageset, by imageset name.
std::map<std::string, std::set<std::string>>& DefinedImages()
{
    // Keyed by imageset name. It feeds Image::IsDefined and GetImageNames, and Reset empties it.
    static std::map<std::string, std::set<std::string>> images;
    return images;
}

// Image handles by "set:name"; they live until the GUI core stops.
std::map<std::string, std::unique_ptr<Image>>& ImageHandles()
{
    // Each handle is held by unique_ptr, so the Image* handed out keeps its address while the map
    // grows. GetImage makes handles on demand, and only ImagesetManager::Reset frees them.
    static std::map<std::string, std::unique_ptr<Image>> images;
    return images;
}

CEGUI::String GuiImageName(const std::string& set, const std::string& name)
{
    // The CEGUI name uses '/': set "Faces" and name "p1" give "Faces/p1".
    return ToGui(set + "/" + name);
}

// The transparent texture that images point at while they are undefined: CEGUI's
// windows keep pointers to the images they show, so images are never destroyed while
// the system runs.
CEGUI::Texture* BlankTexture()
{
    // Made on the first call that finds a renderer, then reused. Without a renderer it is null,
    // and PlaceImage then stores a null texture.
    CGuiRenderer* renderer = Renderer();
    if (renderer == nullptr)
        return nullptr;
    if (!renderer->isTextureDefined(kBlankTexture))
        renderer->createTexture(kBlankTexture, CEGUI::Sizef(2, 2));
    return &renderer->getTexture(kBlankTexture);
}

// Null when there is no renderer, when CEGUI has no image of that name, or when the image is not a
// BasicImage.
CEGUI::BasicImage* GuiImage(const std::string& set, const std::string& name)
{
    if (Renderer() == nullptr)
        return nullptr;
    const CEGUI::String full = GuiImageName(set, name);
    CEGUI::ImageManager& images = CEGUI::ImageManager::getSingleton();
    return images.isDefined(full) ? dynamic_cast<CEGUI::BasicImage*>(&images.get(full)) : nullptr;
}

// Makes the CEGUI image when missing and points it at a texture area.
CEGUI::BasicImage* PlaceImage(const std::string& set, const std::string& name, CEGUI::Texture* texture,
                              const CEGUI::Rectf& area)
{
    // An existing image is changed in place, so the windows that hold its pointer draw the new
    // texture and area. The zero offset and disabled auto-scaling draw the area at its pixel size.
    CEGUI::BasicImage* image = GuiImage(set, name);
    if (image == nullptr) {
        if (Renderer() == nullptr)
            return nullptr;
        image = dynamic_cast<CEGUI::BasicImage*>(
            &CEGUI::ImageManager::getSingleton().create("BasicImage", GuiImageName(set, name)));
        if (image == nullptr)
            return nullptr;
    }
    image->setTexture(texture);
    image->setArea(area);
    image->setOffset(CEGUI::Vector2f(0, 0));
    image->setAutoScaled(CEGUI::ASM_Disabled);
    return image;
}

void BlankImage(const std::string& set, const std::string& name)
{
    // Only images CEGUI already has are blanked; none is created here.
    if (GuiImage(set, name) != nullptr)
        PlaceImage(set, name, BlankTexture(), CEGUI::Rectf(0, 0, 0, 0));
}

// A ':' wins over a '/': "a:b/c" splits into "a" and "b/c", and "x/y" into "x" and "y". "Faces",
// ":p1" and "Faces:" all fail because a part would be empty.
bool SplitImageName(const std::string& full, std::string& set, std::string& name)
{
    std::size_t at = full.find(':');
    if (at == std::string::npos)
        at = full.find('/');
    if (at == std::string::npos || at == 0 || at + 1 >= full.size())
        return false;
    set = full.substr(0, at);
    name = full.substr(at + 1);
    return true;
}

bool ReadWholeFile(const std::string& path, std::string& data)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // Binary mode keeps the bytes as they are. An empty file still succeeds with empty data;
    // decoding then rejects it.
    return !in.bad();
}

}  // namespace

// --- Image -----------------------------------------------------------------------------

Image::Image(Imageset* imageset, std::string name) : m_imageset(imageset), m_name(std::move(name)) {}

std::string Image::GetFullName() const
{
    // Always joined with ':', whatever separator the caller used.
    return m_imageset->GetName() + ":" + m_name;
}

bool Image::IsDefined() const
{
    // Both checks are needed: Detach clears the imageset's flag without touching the registry
    // until ClearImages runs, and UndefineImage removes only the name.
    if (!m_imageset->IsDefined())
        return false;
    auto it = DefinedImages().find(m_imageset->GetName());
    return it != DefinedImages().end() && it->second.count(m_name) != 0;
}

namespace {

// The area of a defined image on its texture (pixels); empty when it is not defined.
CEGUI::Rectf AreaOf(const Image& image)
{
    const CEGUI::BasicImage* defined =
        image.IsDefined() ? GuiImage(image.GetImageset()->GetName(), image.GetName()) : nullptr;
    // CEGUI is asked again on every call, so the getters follow an area that DefineImage has
    // moved. The float edges are truncated to int.
    return defined ? BasicImageAccess::Area(*defined) : CEGUI::Rectf(0, 0, 0, 0);
}

}  // namespace

int Image::GetX() const { return static_cast<int>(AreaOf(*this).left()); }
int Image::GetY() const { return static_cast<int>(AreaOf(*this).top()); }
int Image::GetWidth() const { return static_cast<int>(AreaOf(*this).getWidth()); }
int Image::GetHeight() const { return static_cast<int>(AreaOf(*this).getHeight()); }

void Image::ReleaseOwnTexture()
{
    // Only an image that has a texture of its own has anything to release.
    if (m_ownTexture.empty())
        return;
    // The CEGUI image is blanked before the texture is destroyed, so no window is left drawing
    // from a freed texture.
    BlankImage(m_imageset->GetName(), m_name);
    if (CGuiRenderer* renderer = Renderer())
        renderer->destroyTexture(ToGui(m_ownTexture));
    m_ownTexture.clear();
}

bool Image::StoreRgba(const std::vector<std::uint8_t>& rgba, int width, int height)
{
    CGuiRenderer* renderer = Renderer();
    if (renderer == nullptr || !IsDefined())
        return false;
    // With a shared texture, the pixels are fitted to the image's area. A 64x64 picture stored in
    // a 32x32 area at (96, 0) is scaled to 32x32 and written into columns 96 to 127.
    Texture* shared = m_imageset->GetTexture();
    if (shared != nullptr) {
        const int w = GetWidth(), h = GetHeight();
        if (w <= 0 || h <= 0)
            return false;
        const std::vector<std::uint8_t> fitted = ScaleRgba(rgba, width, height, w, h);
        const bool written = shared->WriteRgba(fitted.data(), w, h, GetX(), GetY());
        // Redraws even when the write failed.
        InvalidateAll();  // the windows that show the image draw it anew
        return written;
    }
    // An image of its own: a texture of the picture's size.
    bool ok = false;
    Guarded("loading an image", [&] {
        Texture* own = nullptr;
        // A texture of its own is reused while the renderer still has it; otherwise a fresh unique
        // name is made under the prefix.
        if (!m_ownTexture.empty() && renderer->isTextureDefined(ToGui(m_ownTexture))) {
            own = &static_cast<Texture&>(renderer->getTexture(ToGui(m_ownTexture)));
        } else {
            const CEGUI::String name = renderer->NewTextureName("Skarn/Image/");
            own = &static_cast<Texture&>(renderer->createTexture(name));
            own->KeepOwnTexture();
            // The name is remembered so that ReleaseOwnTexture and later loads find this texture.
            m_ownTexture = FromGui(name);
        }
        // rgba must hold width*height*4 bytes; the sizes are taken as given. The image's area then
        // becomes the whole picture.
        own->loadFromMemory(rgba.data(), CEGUI::Sizef(static_cast<float>(width), static_cast<float>(height)),
                            CEGUI::Texture::PF_RGBA);
        PlaceImage(m_imageset->GetName(), m_name, own,
                   CEGUI::Rectf(0, 0, static_cast<float>(width), static_cast<float>(height)));
        ok = true;
    });
    InvalidateAll();
    return ok;
}

bool Image::loadfromfile_inmemory(const void* data, std::size_t size)
{
    if (!IsDefined())
        return false;
    std::vector<std::uint8_t> rgba;
    int width = 0, height = 0;
    // Undefined images are rejected first, so nothing is decoded for them.
    if (!DecodePicture(data, size, rgba, width, height)) {
        Logger::Instance().LogFormat("GUI: image %s: not a picture (%zu bytes)", GetFullName().c_str(), size);
        return false;
    }
    return StoreRgba(rgba, width, height);
}

bool Image::Clear()
{
    const int w = GetWidth(), h = GetHeight();
    // An undefined image measures 0 by 0. So does an image waiting on the blank texture, so Clear
    // fails for both.
    if (!IsDefined() || w <= 0 || h <= 0)
        return false;
    // The sizes are multiplied as size_t to avoid int overflow; a 32x32 area gives 4096 zero
    // bytes.
    return StoreRgba(std::vector<std::uint8_t>(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4, 0), w, h);
}

bool Image::ReadRgba(std::vector<std::uint8_t>& rgba, int& width, int& height) const
{
    const CEGUI::BasicImage* image = IsDefined() ? GuiImage(m_imageset->GetName(), m_name) : nullptr;
    const auto* texture = image != nullptr ? static_cast<const Texture*>(BasicImageAccess::TextureOf(*image)) : nullptr;
    // The blank texture means the image has no picture yet.
    if (texture == nullptr || texture->getName() == kBlankTexture)
        return false;
    const std::vector<std::uint8_t> whole = texture->ReadRgba();
    const auto textureWidth = static_cast<int>(texture->getSize().d_width);
    const auto textureHeight = static_cast<int>(texture->getSize().d_height);
    const CEGUI::Rectf area = BasicImageAccess::Area(*image);
    const auto left = static_cast<int>(area.left()), top = static_cast<int>(area.top());
    const auto w = static_cast<int>(area.getWidth()), h = static_cast<int>(area.getHeight());
    // The area must lie wholly inside the texture, and the texture must have returned pixels.
    if (whole.empty() || w <= 0 || h <= 0 || left < 0 || top < 0 || left + w > textureWidth || top + h > textureHeight)
        return false;
    rgba.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    for (int row = 0; row < h; ++row) {
        // Each row is copied out of the whole texture. With a texture 256 wide, left 96 and top
        // 32, row 0 starts at byte (32*256 + 96)*4 = 33152.
        const auto from = whole.begin() + (static_cast<std::ptrdiff_t>(top + row) * textureWidth + left) * 4;
        std::copy(from, from + static_cast<std::ptrdiff_t>(w) * 4, rgba.begin() + static_cast<std::ptrdiff_t>(row) * w * 4);
    }
    width = w;
    height = h;
    return true;
}

bool Image::loadfromfile(const std::string& path)
{
    std::string data;
    if (!ReadWholeFile(path, data)) {
        Logger::Instance().LogFormat("GUI: image %s: cannot read %s", GetFullName().c_str(), path.c_str());
        return false;
    }
    // Past the file read, this takes the same path as loading from memory.
    return loadfromfile_inmemory(data.data(), data.size());
}

bool Image::loadfromresource(const std::string& file, const std::string& group)
{
    CGuiResourceProvider* resources = Resources();
    if (resources == nullptr)
        return false;
    CEGUI::RawDataContainer data;
    if (!Guarded("reading a picture", [&] {
            // An empty group means kResourceGroup.
            resources->loadRawDataContainer(ToGui(file), data, ToGui(group.empty() ? kResourceGroup : group));
        }))
        return false;
    const bool ok = loadfromfile_inmemory(data.getDataPtr(), data.getSize());
    // The container is released whatever the decode gave; when reading failed, nothing is
    // released.
    resources->unloadRawDataContainer(data);
    return ok;
}

bool Image::blit(const Ogre::TexturePtr& source, int srcLeft, int srcTop, int srcRight, int srcBottom, int dstLeft,
                 int dstTop, int dstRight, int dstBottom)
{
    if (!source || !IsDefined())
        return false;
    // Four zeros stand for the whole image: (0, 0, GetWidth(), GetHeight()).
    if (dstLeft == 0 && dstTop == 0 && dstRight == 0 && dstBottom == 0) {
        dstRight = GetWidth();
        dstBottom = GetHeight();
    }
    // Right and bottom are exclusive. For example, source (0, 0, 64, 64) into the whole of a 32x32
    // image gives sw = 64 and dw = 32, so the copy is halved.
    const int sw = srcRight - srcLeft, sh = srcBottom - srcTop, dw = dstRight - dstLeft, dh = dstBottom - dstTop;
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0 || srcLeft < 0 || srcTop < 0 ||
        srcRight > static_cast<int>(source->getWidth()) || srcBottom > static_cast<int>(source->getHeight()) ||
        dstLeft < 0 || dstTop < 0 || dstRight > GetWidth() || dstBottom > GetHeight())
        return false;
    // Four bytes per pixel, matching the PF_BYTE_RGBA box the engine converts into.
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(sw) * static_cast<std::size_t>(sh) * 4);
    if (!Guarded("copying a texture", [&] {
            source->getBuffer()->blitToMemory(
                Ogre::Box(static_cast<Ogre::uint32>(srcLeft), static_cast<Ogre::uint32>(srcTop),
                          static_cast<Ogre::uint32>(srcRight), static_cast<Ogre::uint32>(srcBottom)),
                Ogre::PixelBox(static_cast<Ogre::uint32>(sw), static_cast<Ogre::uint32>(sh), 1, Ogre::PF_BYTE_RGBA,
                               pixels.data()));
        }))
        return false;
    const std::vector<std::uint8_t> scaled = ScaleRgba(pixels, sw, sh, dw, dh);
    CGuiRenderer* renderer = Renderer();
    const CEGUI::BasicImage* image = GuiImage(m_imageset->GetName(), m_name);
    if (renderer == nullptr || image == nullptr)
        return false;
    auto* texture = static_cast<Texture*>(BasicImageAccess::TextureOf(*image));
    // An image still on the blank texture has no pixels to draw into.
    if (texture == nullptr || texture->getName() == kBlankTexture)
        return false;
    // Destination coordinates are relative to the image, so they are offset by the area's position
    // on the texture.
    return texture->WriteRgba(scaled.data(), dw, dh, GetX() + dstLeft, GetY() + dstTop);
}

// --- Imageset --------------------------------------------------------------------------

Imageset::Imageset(std::string name) : m_name(std::move(name)) {}

Imageset::~Imageset() = default;

Texture* Imageset::GetTexture() const
{
    CGuiRenderer* renderer = Renderer();
    // The texture is looked up by name each time, so one the renderer has destroyed yields null
    // rather than a stale pointer.
    if (!m_defined || m_textureName.empty() || renderer == nullptr || !renderer->isTextureDefined(ToGui(m_textureName)))
        return nullptr;
    return &static_cast<Texture&>(renderer->getTexture(ToGui(m_textureName)));
}

void Imageset::Attach(Texture* texture, int width, int height, bool ownsTexture)
{
    m_defined = true;
    // A null texture leaves a defined imageset with no texture and a size of 0. Ownership is kept
    // only when there is a texture.
    m_textureName = texture ? FromGui(texture->getName()) : std::string();
    m_ownsTexture = texture != nullptr && ownsTexture;
    m_width = texture ? width : 0;
    m_height = texture ? height : 0;
    // Cell allocation restarts at the top-left. Images already defined are left as they are.
    m_cursorX = m_cursorY = m_rowHeight = 0;
}

void Imageset::Detach()
{
    // Images are blanked first, so none still points at the texture when it is destroyed. Their
    // handles remain and report undefined.
    ClearImages();
    CGuiRenderer* renderer = Renderer();
    // Only a texture the imageset owns is destroyed; a texture of the look stays.
    if (m_ownsTexture && renderer != nullptr && !m_textureName.empty())
        renderer->destroyTexture(ToGui(m_textureName));
    m_textureName.clear();
    m_ownsTexture = false;
    m_defined = false;
    m_width = m_height = 0;
}

Image* Imageset::GetImage(const std::string& name)
{
    if (!m_defined || name.empty())
        return nullptr;
    // Images that the look's imageset files load exist in CEGUI but not in the registry. An
    // imageset attached from the look, with a texture it does not own, adopts them on first
    // request.
    std::set<std::string>& defined = DefinedImages()[m_name];
    // Images of an imageset file of the look are CEGUI's own from the start.
    if (defined.count(name) == 0 && !m_ownsTexture && !m_textureName.empty() && GuiImage(m_name, name) != nullptr)
        defined.insert(name);
    if (defined.count(name) == 0)
        return nullptr;
    // One handle per "set:name", reused across redefinitions, so a revived image is the same
    // object.
    auto& handle = ImageHandles()[m_name + ":" + name];
    if (!handle)
        handle = std::make_unique<Image>(this, name);
    return handle.get();
}

Image* Imageset::DefineImage(const std::string& name, int x, int y, int width, int height)
{
    if (!m_defined || name.empty() || Renderer() == nullptr)
        return nullptr;
    Texture* texture = GetTexture();
    // Without a texture, the coordinates are ignored. The image points at the blank texture with
    // an empty area until StoreRgba gives it a texture of its own.
    if (texture == nullptr) {
        // Without a texture the image waits for its first picture.
        if (GuiImage(m_name, name) == nullptr && !Guarded("defining an image", [&] { BlankImage(m_name, name); }))
            return nullptr;
        PlaceImage(m_name, name, BlankTexture(), CEGUI::Rectf(0, 0, 0, 0));
    } else {
        // The area must fit the recorded size. On a 256-wide texture, x 224 with width 32 fits,
        // and width 33 does not.
        if (x < 0 || y < 0 || width <= 0 || height <= 0 || x + width > m_width || y + height > m_height)
            return nullptr;
        // An image that had its own texture now draws from the shared one, so the own texture
        // goes.
        if (Image* existing = GetImage(name))
            existing->ReleaseOwnTexture();
        if (!Guarded("defining an image", [&] {
                PlaceImage(m_name, name, texture,
                           CEGUI::Rectf(static_cast<float>(x), static_cast<float>(y), static_cast<float>(x + width),
                                        static_cast<float>(y + height)));
            }))
            return nullptr;
    }
    // The name is registered only after CEGUI has the image, so a failure leaves it undefined.
    DefinedImages()[m_name].insert(name);
    InvalidateAll();
    return GetImage(name);
}

void Imageset::UndefineImage(const std::string& name)
{
    auto it = DefinedImages().find(m_name);
    if (it == DefinedImages().end() || it->second.count(name) == 0)
        return;
    // The handle stays for later revival; only its own texture is dropped.
    if (auto handle = ImageHandles().find(m_name + ":" + name); handle != ImageHandles().end())
        handle->second->ReleaseOwnTexture();
    // The CEGUI image is kept because windows may still point at it; it is blanked instead.
    BlankImage(m_name, name);
    it->second.erase(name);
    InvalidateAll();
}

void Imageset::ClearImages()
{
    // GetImageNames returns a copy, so UndefineImage may erase from the registry while this loop
    // runs.
    for (const std::string& name : GetImageNames())
        UndefineImage(name);
    m_cursorX = m_cursorY = m_rowHeight = 0;
}

std::vector<std::string> Imageset::GetImageNames() const
{
    auto it = DefinedImages().find(m_name);
    if (it == DefinedImages().end())
        return {};
    return std::vector<std::string>(it->second.begin(), it->second.end());
}

bool Imageset::HasRoomFor(int cellWidth, int cellHeight, int count) const
{
    if (!m_defined || cellWidth <= 0 || cellHeight <= 0 || count < 0 || m_textureName.empty())
        return false;
    // Runs the allocation on copies of the cursor, leaving the imageset unchanged. On a 256x256
    // texture with the cursor at (224, 0) and 32x32 cells, two cells fit: the second wraps to (0,
    // 32). A count of 0 is always true for a defined imageset with a texture.
    int x = m_cursorX, y = m_cursorY, row = m_rowHeight;
    for (int i = 0; i < count; ++i) {
        if (x + cellWidth > m_width) {
            x = 0;
            y += row;
            row = 0;
        }
        // A cell wider than the texture never fits, even on a fresh row.
        if (cellWidth > m_width || y + cellHeight > m_height)
            return false;
        x += cellWidth;
        row = std::max(row, cellHeight);
    }
    return true;
}

Image* Imageset::DefineNextCell(int width, int height, const std::string& name)
{
    // An existing name is returned as it is, even at another size, and the cursor does not move.
    if (Image* existing = GetImage(name))
        return existing;
    if (!HasRoomFor(width, height, 1))
        return nullptr;
    // Wraps the same way HasRoomFor does, so the cell lands where the room was found.
    if (m_cursorX + width > m_width) {
        m_cursorX = 0;
        m_cursorY += m_rowHeight;
        m_rowHeight = 0;
    }
    Image* image = DefineImage(name, m_cursorX, m_cursorY, width, height);
    // The cursor advances only when the image was really defined.
    if (image != nullptr) {
        m_cursorX += width;
        m_rowHeight = std::max(m_rowHeight, height);
    }
    return image;
}

// --- ImagesetManager -------------------------------------------------------------------

ImagesetManager& ImagesetManager::Instance()
{
    static ImagesetManager instance;
    return instance;
}

Imageset* ImagesetManager::Handle(const std::string& name)
{
    // A linear search by name. An imageset made here is undefined until Attach, and unique_ptr
    // keeps it at one address as the vector grows.
    for (const auto& set : m_imagesets)
        if (set->GetName() == name)
            return set.get();
    m_imagesets.push_back(std::make_unique<Imageset>(name));
    return m_imagesets.back().get();
}

Imageset* ImagesetManager::GetImageset(const std::string& name)
{
    CGuiRenderer* renderer = Renderer();
    if (renderer == nullptr || name.empty())
        return nullptr;
    // Undefined handles are skipped here; only a texture of the same name can define them again.
    for (const auto& set : m_imagesets)
        if (set->GetName() == name && set->IsDefined())
            return set.get();
    // An imageset of the look: CEGUI named its texture after it.
    const CEGUI::String textureName = ToGui(name);
    if (!renderer->isTextureDefined(textureName))
        return nullptr;
    // The look's imagesets are taken on without owning their texture, sized from the texture
    // itself.
    auto& texture = static_cast<Texture&>(renderer->getTexture(textureName));
    Imageset* set = Handle(name);
    set->Attach(&texture, static_cast<int>(texture.getSize().d_width), static_cast<int>(texture.getSize().d_height),
                false);
    return set;
}

Imageset* ImagesetManager::CreateImageset(const std::string& name, Texture* texture, int width, int height)
{
    if (texture == nullptr || name.empty() || Renderer() == nullptr)
        return nullptr;
    if (Imageset* existing = GetImageset(name)) {
        // The texture passed in is destroyed unless the existing imageset already uses it, so the
        // caller must not use it afterwards.
        if (existing->GetTexture() != texture)
            RenderSys::Instance().GetRender()->destroyTexture(texture);
        return existing;
    }
    Imageset* set = Handle(name);
    // The size is clipped to the texture: a width of 300 on a 256-wide texture becomes 256.
    set->Attach(texture, std::min(width, static_cast<int>(texture->getSize().d_width)),
                std::min(height, static_cast<int>(texture->getSize().d_height)), true);
    return set;
}

Imageset* ImagesetManager::LoadImageset(const std::string& file, const std::string& group)
{
    CGuiResourceProvider* resources = Resources();
    if (resources == nullptr)
        return nullptr;
    std::string name;
    const bool ok = Guarded(("loading the imageset " + file).c_str(), [&] {
        const std::string text = resources->ReadAll(ToGui(file), ToGui(group.empty() ? kResourceGroup : group));
        std::smatch match;
        // The name is taken from the file's Imageset tag (name="Faces" gives "Faces"), and there
        // must be whitespace before name=. GetImageset then finds the imageset through the texture
        // CEGUI named after it.
        if (std::regex_search(text, match, std::regex("<Imageset[^>]*\\sname=\"([^\"]+)\"")))
            name = win32::Utf8ToGbk(match[1].str());
        CEGUI::ImageManager::getSingleton().loadImagesetFromString(FromUtf8(text));
    });
    return ok && !name.empty() ? GetImageset(name) : nullptr;
}

void ImagesetManager::DestroyImageset(const std::string& name)
{
    // Each imageset stays in the list, undefined; an unknown name does nothing.
    for (const auto& set : m_imagesets)
        if (set->GetName() == name)
            set->Detach();
}

void ImagesetManager::Reset()
{
    // The program's imagesets go with their textures; the look's stay as CEGUI has them.
    for (const auto& set : m_imagesets)
        if (set->IsDefined() && (set->OwnsTexture() || set->GetTexture() == nullptr))
            set->Detach();
    ImageHandles().clear();
    DefinedImages().clear();
    // After this, every Image* and Imageset* handed out is freed.
    m_imagesets.clear();
}

// --- the helper and the free functions ---------------------------------------------------

bool CImagesetHelper::capacity(int cellWidth, int cellHeight, int count) const
{
    // A helper with no imageset has no room.
    return m_imageset != nullptr && m_imageset->HasRoomFor(cellWidth, cellHeight, count);
}

Image* CImagesetHelper::define(int width, int height, const std::string& name)
{
    return m_imageset ? m_imageset->DefineNextCell(width, height, name) : nullptr;
}

void CImagesetHelper::clear()
{
    if (m_imageset != nullptr)
        m_imageset->ClearImages();
}

// Finds only images that are already defined or that the look supplies; nothing is created.
Image* String2Image(const char* name)
{
    std::string set, image;
    if (name == nullptr || !SplitImageName(name, set, image))
        return nullptr;
    Imageset* imageset = ImagesetManager::Instance().GetImageset(set);
    return imageset ? imageset->GetImage(image) : nullptr;
}

std::string Image2String(const Image* image)
{
    return image ? image->GetFullName() : std::string();
}

Image* CreateImage(const char* name)
{
    std::string set, image;
    if (name == nullptr || !SplitImageName(name, set, image) || Renderer() == nullptr)
        return nullptr;
    ImagesetManager& manager = ImagesetManager::Instance();
    Imageset* imageset = manager.GetImageset(set);
    // A missing imageset is made defined and without a texture, so DefineImage takes its blank
    // path and ignores the zero area.
    if (imageset == nullptr) {
        imageset = manager.Handle(set);
        imageset->Attach(nullptr, 0, 0, false);
    }
    if (Image* existing = imageset->GetImage(image))
        return existing;
    // On an imageset with a texture, the zero area fails DefineImage's check, so only an image
    // that is already defined comes back.
    return imageset->DefineImage(image, 0, 0, 0, 0);
}

void DestroyAllImages()
{
    ImagesetManager::Instance().Reset();
}

}  // namespace Skarn
