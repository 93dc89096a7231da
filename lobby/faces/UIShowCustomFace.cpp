/*
 * Lets scripts load a picture into a shared engine texture drawn over a GUI window, cut out the
 * part under a selection window, and preview it or send it to the lobby server as a JPEG; it also
 * copies a window's screen pixels to the clipboard. Windows are stored by absolute name and the
 * texture is fetched from the engine's texture manager each time it is needed. As a result, every
 * operation first checks that the engine and its render system exist and then looks up what it
 * needs again. The texture's used size, written by CreateTexture, is what Draw, the mask mapping
 * and the selection read all scale against. Loading must therefore happen before previewing,
 * saving or drawing will show anything.
 */
#include "lobby/faces/UIShowCustomFace.h"

#include "foundation/FileHelpers.h"
#include "foundation/LuaClassBinder.h"
#include "lobby/faces/JpegPhoto.h"
#include "lobby/LobbyConnection.h"
#include "lobby/LobbyMessages.h"
#include "lobby/SelfUserRecord.h"
#include "platform/skarn/Logger.h"
#include "platform/win32/widgets/Clipboard.h"
#include "platform/brannic/LittleEndian.h"

#include <OGRE/OgreDataStream.h>
#include <OGRE/OgreException.h>
#include <OGRE/OgreHardwarePixelBuffer.h>
#include <OGRE/OgreImage.h>
#include <OGRE/OgreRenderWindow.h>
#include <OGRE/OgreRoot.h>
#include <OGRE/OgreTextureManager.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace {

// Main and sub command of the photo upload message passed to SendLobbyData.
constexpr std::uint16_t kMainUserService = 25;
constexpr std::uint16_t kSubUploadPhoto = 8;

// Relative units of the GUI to pixels: the nearest integer, halves away from zero.
int ToPixels(float fraction, float pixels)
{
    // For example, 0.25 of an 800-pixel width gives 200, and 0.5 of 3 pixels gives 1.5, which
    // rounds to 2.
    return static_cast<int>(std::lround(static_cast<double>(fraction) * pixels));
}

bool HasRenderSystem()
{
    Ogre::Root* root = Ogre::Root::getSingletonPtr();
    // The texture manager is checked as well because GetTexture, CreateTexture and ReleaseTexture
    // all use its singleton.
    return root != nullptr && root->getRenderSystem() != nullptr && Ogre::TextureManager::getSingletonPtr() != nullptr;
}

Skarn::Window* WindowNamed(const std::string& name)
{
    Skarn::WindowSys* windows = Skarn::getWindowSys();
    // An empty name means no window and is answered without asking the window system.
    return name.empty() || windows == nullptr ? nullptr : windows->GetWindow(name);
}

// The image codec's name for picture bytes, by their first bytes ("" when unknown): the
// engine's codecs are asked by name, whatever the file is called.
const char* PictureType(const std::vector<char>& bytes)
{
    const auto starts = [&](const char* magic, std::size_t length) {
        // Comparing only when the data is at least `length` bytes long keeps memcmp inside the
        // buffer for short files.
        return bytes.size() >= length && std::memcmp(bytes.data(), magic, length) == 0;
    };
    if (starts("\x89PNG\r\n\x1a\n", 8))
        return "png";
    if (starts("\xFF\xD8\xFF", 3))
        return "jpg";
    if (starts("BM", 2))
        return "bmp";
    if (starts("GIF87a", 6) || starts("GIF89a", 6))
        return "gif";
    // An unknown format gives the empty name, and the codec choice is then left to the engine's
    // image loader.
    return "";
}

std::string NameOf(const Skarn::Window* window)
{
    return window != nullptr ? window->GetAbsoluteWindowName() : std::string();
}

}  // namespace

FacePlacement PlaceFacePicture(int pictureWidth, int pictureHeight, int textureWidth, int textureHeight)
{
    FacePlacement place;
    // Integer halves of the free space centre the picture. A picture wider than the texture gets 0
    // here and the texture width as right, so the blit squeezes it into the whole width. For
    // example, 100×80 in 200×150 gives left 50, top 35, right 150, bottom 115, and 300×100 in
    // 200×150 gives 0, 25, 200, 125.
    place.left = std::max(0, (textureWidth - pictureWidth) / 2);
    place.top = std::max(0, (textureHeight - pictureHeight) / 2);
    place.right = std::min(textureWidth, place.left + pictureWidth);
    place.bottom = std::min(textureHeight, place.top + pictureHeight);
    return place;
}

std::optional<FacePixelRect> MaskAreaOnTexture(const Skarn::Rect& parent, float maskLeft, float maskTop,
                                               float maskWidth, float maskHeight, int usedWidth, int usedHeight)
{
    // A zero-sized parent would make the divisions below infinite or NaN.
    if (parent.Width() <= 0 || parent.Height() <= 0)
        return std::nullopt;
    FacePixelRect area;
    // Each mask value becomes a fraction of the parent and is then scaled to the used texture
    // size. For example, a mask left of 0.1 in a parent 0.5 wide, with a used width of 400, gives
    // 0.2 × 400 = 80 pixels.
    area.left = ToPixels(maskLeft / parent.Width(), static_cast<float>(usedWidth));
    area.top = ToPixels(maskTop / parent.Height(), static_cast<float>(usedHeight));
    area.width = ToPixels(maskWidth / parent.Width(), static_cast<float>(usedWidth));
    area.height = ToPixels(maskHeight / parent.Height(), static_cast<float>(usedHeight));
    return area;
}

CUIShowCustomFace::CUIShowCustomFace() = default;

// The object holds no engine resource of its own, so there is nothing to give back at
// exit, when the engine and the GUI may be gone already (the frame resets it when it
// closes).
CUIShowCustomFace::~CUIShowCustomFace() = default;

Skarn::Window* CUIShowCustomFace::BoundWindow() const
{
    return WindowNamed(m_boundWindow);
}

Skarn::Window* CUIShowCustomFace::MaskWindow() const
{
    return WindowNamed(m_maskWindow);
}

Ogre::TexturePtr CUIShowCustomFace::GetTexture() const
{
    if (!HasRenderSystem())
        return {};
    return Ogre::TextureManager::getSingleton().getByName(kTextureName, kTextureGroup);
}

void CUIShowCustomFace::ReleaseTexture()
{
    if (HasRenderSystem() && GetTexture())
        Ogre::TextureManager::getSingleton().remove(kTextureName, kTextureGroup);
}

void CUIShowCustomFace::Reset()
{
    // The custom draw is taken away only if it is still this object, so a window that another
    // drawer has taken over keeps that drawer.
    if (Skarn::Window* bound = BoundWindow(); bound != nullptr && bound->GetCustomDraw() == this)
        bound->SetCustomDraw(nullptr);
    ReleaseTexture();
    m_usedWidth = m_usedHeight = 0;
    m_maskWindow.clear();
    m_boundWindow.clear();
}

void CUIShowCustomFace::BindToWindow(Skarn::Window* window)
{
    // Only a different, still-existing window that draws through this object is unhooked. Binding
    // the same window again leaves it hooked.
    if (Skarn::Window* previous = BoundWindow(); previous != nullptr && previous != window &&
                                                 previous->GetCustomDraw() == this)
        previous->SetCustomDraw(nullptr);
    // A null window clears the name, so later lookups find no bound window.
    m_boundWindow = NameOf(window);
    if (window != nullptr)
        window->SetCustomDraw(this);
}

void CUIShowCustomFace::SetMaskWindow(Skarn::Window* window)
{
    m_maskWindow = NameOf(window);
}

void CUIShowCustomFace::CreateTexture(int width, int height)
{
    if (!HasRenderSystem() || width <= 0 || height <= 0)
        return;
    const Ogre::TexturePtr existing = GetTexture();
    const int currentWidth = existing ? static_cast<int>(existing->getWidth()) : 0;
    const int currentHeight = existing ? static_cast<int>(existing->getHeight()) : 0;
    // The texture is recreated when it is too small on either axis, at exactly the requested size.
    // For example, a 256×256 texture asked for 200×300 becomes 200×300.
    if (currentWidth < width || height > currentHeight) {
        ReleaseTexture();
        Ogre::TextureManager::getSingleton().createManual(
            kTextureName, kTextureGroup, Ogre::TEX_TYPE_2D, static_cast<Ogre::uint>(width),
            static_cast<Ogre::uint>(height), 0, Ogre::PF_A8R8G8B8, Ogre::TU_STATIC_WRITE_ONLY);
    }
    // The used size is recorded even when a larger texture is kept; Draw and the mask mapping then
    // use only that top-left part.
    m_usedWidth = width;
    m_usedHeight = height;
}

void CUIShowCustomFace::LoadUserFaceFromFile(const char* path)
{
    Skarn::Window* bound = BoundWindow();
    if (!HasRenderSystem() || bound == nullptr || path == nullptr)
        return;
    std::vector<char> bytes;
    // A file that cannot be read, or that is empty, leaves the current texture as it was.
    if (ReadWholeFile(path, bytes) == 0)
        return;
    Ogre::Image picture;
    try {
        // The stream neither frees nor writes the bytes, which stay alive in `bytes` while the
        // image decodes them.
        Ogre::DataStreamPtr stream(new Ogre::MemoryDataStream(bytes.data(), bytes.size(), false, true));
        picture.load(stream, PictureType(bytes));
    } catch (const Ogre::Exception& error) {
        Skarn::Logger::Instance().LogFormat("Custom face: %s is no picture (%s)", path, error.getDescription().c_str());
        return;
    }
    Skarn::RenderSys& render = Skarn::RenderSys::Instance();
    // The texture is released first so the create below always makes one that is exactly the bound
    // window's size in screen pixels.
    ReleaseTexture();
    CreateTexture(ToPixels(bound->GetWidth(), render.GetPixelWidth()),
                  ToPixels(bound->GetHeight(), render.GetPixelHeight()));
    // The texture is looked up again because CreateTexture does nothing when the size is not
    // positive.
    const Ogre::TexturePtr texture = GetTexture();
    if (!texture)
        return;
    const int textureWidth = static_cast<int>(texture->getWidth());
    const int textureHeight = static_cast<int>(texture->getHeight());
    const FacePlacement place = PlaceFacePicture(static_cast<int>(picture.getWidth()),
                                                 static_cast<int>(picture.getHeight()), textureWidth, textureHeight);
    try {
        // A clear texture, then the picture scaled (bilinear) into its place.
        std::vector<std::uint8_t> clear(static_cast<std::size_t>(textureWidth) * textureHeight * 4, 0);
        const Ogre::HardwarePixelBufferSharedPtr buffer = texture->getBuffer();
        buffer->blitFromMemory(Ogre::PixelBox(static_cast<Ogre::uint32>(textureWidth),
                                              static_cast<Ogre::uint32>(textureHeight), 1, Ogre::PF_BYTE_RGBA,
                                              clear.data()));
        // An empty placement, such as from a 0-pixel picture, skips the second blit and leaves
        // only the cleared texture.
        if (place.right > place.left && place.bottom > place.top)
            buffer->blitFromMemory(picture.getPixelBox(),
                                   Ogre::Box(static_cast<Ogre::uint32>(place.left), static_cast<Ogre::uint32>(place.top),
                                             static_cast<Ogre::uint32>(place.right),
                                             static_cast<Ogre::uint32>(place.bottom)));
    } catch (const Ogre::Exception& error) {
        Skarn::Logger::Instance().LogFormat("Custom face: the picture did not reach the texture (%s)",
                                            error.getDescription().c_str());
    }
    // The window is invalidated even after a failed blit, so it redraws whatever the texture now
    // holds.
    bound->Invalidate();
}

std::optional<FacePixelRect> CUIShowCustomFace::GetMaskRect() const
{
    Skarn::Window* mask = MaskWindow();
    // The mask is measured against its own parent window, which is expected to be the bound
    // window.
    Skarn::Window* parent = mask != nullptr ? mask->GetParent() : nullptr;
    if (parent == nullptr)
        return std::nullopt;
    return MaskAreaOnTexture(parent->GetAbsoluteRect(), mask->GetLeft(), mask->GetTop(), mask->GetWidth(),
                             mask->GetHeight(), m_usedWidth, m_usedHeight);
}

bool CUIShowCustomFace::ReadSelection(std::vector<std::uint8_t>& rgba, int& width, int& height) const
{
    Skarn::Window* mask = MaskWindow();
    const Ogre::TexturePtr texture = GetTexture();
    const std::optional<FacePixelRect> area = GetMaskRect();
    if (mask == nullptr || !texture || !area)
        return false;
    // The selection's far edges are its position plus its size, kept on the texture.
    const int left = std::clamp(area->left, 0, static_cast<int>(texture->getWidth()));
    const int top = std::clamp(area->top, 0, static_cast<int>(texture->getHeight()));
    const int right = std::clamp(area->left + area->width, left, static_cast<int>(texture->getWidth()));
    const int bottom = std::clamp(area->top + area->height, top, static_cast<int>(texture->getHeight()));
    Skarn::RenderSys& render = Skarn::RenderSys::Instance();
    // The output has the mask window's size in screen pixels, not the size of the texture area.
    // The scale below stretches or shrinks the area to fit it.
    width = ToPixels(mask->GetWidth(), render.GetPixelWidth());
    height = ToPixels(mask->GetHeight(), render.GetPixelHeight());
    if (right <= left || bottom <= top || width <= 0 || height <= 0)
        return false;
    try {
        Ogre::Image selection(Ogre::PF_BYTE_RGBA, static_cast<Ogre::uint32>(right - left),
                              static_cast<Ogre::uint32>(bottom - top));
        texture->getBuffer()->blitToMemory(
            Ogre::Box(static_cast<Ogre::uint32>(left), static_cast<Ogre::uint32>(top), static_cast<Ogre::uint32>(right),
                      static_cast<Ogre::uint32>(bottom)),
            selection.getPixelBox());
        // rgba is resized and zeroed before the scale writes into it through the PixelBox, which
        // only points at its data.
        rgba.assign(static_cast<std::size_t>(width) * height * 4, 0);
        Ogre::PixelBox scaled(static_cast<Ogre::uint32>(width), static_cast<Ogre::uint32>(height), 1,
                              Ogre::PF_BYTE_RGBA, rgba.data());
        Ogre::Image::scale(selection.getPixelBox(), scaled, Ogre::Image::FILTER_BILINEAR);
    } catch (const Ogre::Exception& error) {
        Skarn::Logger::Instance().LogFormat("Custom face: the selection could not be read (%s)",
                                            error.getDescription().c_str());
        return false;
    }
    return true;
}

std::optional<std::vector<std::uint8_t>> CUIShowCustomFace::EncodeSelectedPhoto() const
{
    std::vector<std::uint8_t> rgba;
    int width = 0, height = 0;
    if (!HasRenderSystem() || !ReadSelection(rgba, width, height))
        return std::nullopt;
    // The limit leaves room for the record head inside the fixed record size, so at most 8184
    // bytes are allowed.
    return EncodeJpegWithin(rgba.data(), width, height, kMaxJpegSize);
}

void CUIShowCustomFace::SaveSelectedPhoto()
{
    if (!HasRenderSystem() || MaskWindow() == nullptr || !GetTexture())
        return;
    const std::optional<std::vector<std::uint8_t>> jpeg = EncodeSelectedPhoto();
    // When no quality level fits, or nothing could be read, an error string is shown to the user
    // and nothing is sent.
    if (!jpeg) {
        // Never sent cut: the server would store a broken picture.
        ShowErrorString("头像图片太大，无法上传，请选择较小的区域！", true, 10);
        return;
    }
    std::vector<std::uint8_t> record(kRecordHead + jpeg->size(), 0);
    const std::uint32_t userId = GetSelfUserRecord().dwUserID;
    // The size fits 16 bits because the JPEG is at most kMaxJpegSize bytes, and the whole record
    // is at most kRecordSize, so its size cast below fits too.
    const auto size = static_cast<std::uint16_t>(jpeg->size());
    LittleEndian::PutU32(record.data(), userId);
    LittleEndian::PutU16(record.data() + 4, size);
    // Bytes 0 to 3 hold the user id and 4 to 5 the JPEG size, both little-endian. Byte 6 is the 1
    // the record layout asks for. Byte 7 stays 0 from the zero-filled vector.
    record[6] = 1;
    std::memcpy(record.data() + kRecordHead, jpeg->data(), jpeg->size());
    if (ILobbyConnection* connection = GetLobbyConnection())
        connection->SendLobbyData(kMainUserService, kSubUploadPhoto, record.data(),
                                  static_cast<std::uint16_t>(record.size()));
    else
        Skarn::Logger::Instance().LogMsg("Custom face: no lobby connection for the photo");
}

void CUIShowCustomFace::PreviewSelectedPhoto()
{
    Skarn::Image* preview = Skarn::String2Image(kPreviewImage);
    const Ogre::TexturePtr texture = GetTexture();
    // The mask area is only computed when both the preview image and the texture exist, so one
    // check of `area` covers all three.
    const std::optional<FacePixelRect> area = preview != nullptr && texture ? GetMaskRect() : std::nullopt;
    if (!area)
        return;
    // The source box passed is left, top, right, bottom in texture pixels, with the far edges made
    // from position plus size.
    preview->blit(texture, area->left, area->top, area->left + area->width, area->top + area->height, 0, 0, 0, 0);
}

std::vector<std::uint8_t> CUIShowCustomFace::CaptureWindowToImage(int left, int top, int right, int bottom) const
{
    Skarn::ISystemCore* core = Skarn::GetSystemCore();
    Ogre::RenderWindow* target = core != nullptr ? core->GetRenderWindow() : nullptr;
    if (target == nullptr)
        throw std::runtime_error("Custom face: no render window to capture");
    // The box must lie on the render window with right ≥ left and bottom ≥ top, so the unsigned
    // casts below cannot wrap.
    if (left < 0 || top < 0 || right < left || bottom < top || right > static_cast<int>(target->getWidth()) ||
        bottom > static_cast<int>(target->getHeight()))
        throw std::runtime_error("Custom face: the area is not on the render window");
    const auto width = static_cast<Ogre::uint32>(right - left);
    const auto height = static_cast<Ogre::uint32>(bottom - top);
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4);
    // A zero-width or zero-height box returns the empty vector without reading the window.
    if (rgba.empty())
        return rgba;
    try {
        target->copyContentsToMemory(Ogre::Box(static_cast<Ogre::uint32>(left), static_cast<Ogre::uint32>(top),
                                               static_cast<Ogre::uint32>(right), static_cast<Ogre::uint32>(bottom)),
                                     Ogre::PixelBox(width, height, 1, Ogre::PF_BYTE_RGBA, rgba.data()));
    } catch (const Ogre::Exception& error) {
        // Engine exceptions are rethrown as std::runtime_error so that callers only have to deal
        // with the one type that the header names.
        throw std::runtime_error("Custom face: cannot read the render window: " + error.getDescription());
    }
    return rgba;
}

void CUIShowCustomFace::PrintWindow(Skarn::Window* window)
{
    if (window == nullptr || !HasRenderSystem())
        return;
    const Skarn::Rect rect = window->GetAbsoluteRect();
    Skarn::RenderSys& render = Skarn::RenderSys::Instance();
    // The window's absolute rect is in fractions of the render window, so it is scaled by the
    // render system's pixel size.
    const int x = ToPixels(rect.left, render.GetPixelWidth());
    const int y = ToPixels(rect.top, render.GetPixelHeight());
    const int width = ToPixels(rect.Width(), render.GetPixelWidth());
    const int height = ToPixels(rect.Height(), render.GetPixelHeight());
    if (width <= 0 || height <= 0)
        return;
    // The part of the window that is on the render window.
    Skarn::ISystemCore* core = Skarn::GetSystemCore();
    Ogre::RenderWindow* target = core != nullptr ? core->GetRenderWindow() : nullptr;
    if (target == nullptr)
        return;
    // The rect is clipped to the render window. Because of this, CaptureWindowToImage can only
    // throw on a failed read, and such an exception is not caught here.
    const int left = std::max(0, x), top = std::max(0, y);
    const int right = std::min(static_cast<int>(target->getWidth()), x + width);
    const int bottom = std::min(static_cast<int>(target->getHeight()), y + height);
    if (right <= left || bottom <= top)
        return;
    const std::vector<std::uint8_t> rgba = CaptureWindowToImage(left, top, right, bottom);
    // The clipboard receives the clipped size, which may be smaller than the window.
    if (!win32::SetClipboardImage(rgba.data(), rgba.size(), right - left, bottom - top))
        Skarn::Logger::Instance().LogMsg("Custom face: the clipboard took no picture");
}

void CUIShowCustomFace::Draw(Skarn::Window* window)
{
    const Ogre::TexturePtr texture = window != nullptr ? GetTexture() : Ogre::TexturePtr();
    if (!texture || texture->getWidth() == 0 || texture->getHeight() == 0)
        return;
    // The texture coordinates cover only the used part of the texture. For example, a used size of
    // 200×150 in a 256×256 texture gives 0.78 by 0.59.
    const Skarn::Rect uv{0, 0, static_cast<float>(m_usedWidth) / static_cast<float>(texture->getWidth()),
                         static_cast<float>(m_usedHeight) / static_cast<float>(texture->getHeight())};
    Skarn::RenderSys::Instance().GetRender()->DrawTexture(texture, window->GetAbsoluteRect(), uv, 0xFFFFFFFFu);
}

CUIShowCustomFace& GetUIShowCustomFace()
{
    static CUIShowCustomFace face;
    return face;
}

void PublishUIShowCustomFace(LuaPlus::LuaState* state)
{
    CLuaClassBinder<CUIShowCustomFace> binder(state);
    binder.DefMethod<&CUIShowCustomFace::BindToWindow>("BindToWindow")
        .DefMethod<&CUIShowCustomFace::SetMaskWindow>("SetMaskWindow")
        .DefMethod("LoadUserFaceFromFile", &CUIShowCustomFace::LoadUserFaceFromFile)
        .DefMethod("SaveSelectedPhoto", &CUIShowCustomFace::SaveSelectedPhoto)
        .DefMethod("PreviewSelectedPhoto", &CUIShowCustomFace::PreviewSelectedPhoto)
        .DefMethod<&CUIShowCustomFace::PrintWindow>("PrintWindow");
    // The scripts get the address of the one shared object, so script calls and C++ callers see
    // the same state.
    binder.PublishObject("UIShowCustomFace", &GetUIShowCustomFace());
}
