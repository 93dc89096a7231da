// The user's own photo as a face: the script GUI loads a picture into a face texture shown
// in a GUI window, lets the user place a selection frame (the mask window) over it,
// previews the selected part and sends it to the lobby server as a JPEG. The same object
// copies the rendered picture of any GUI window to the clipboard.
//
// One object, published whole to the scripts as "UIShowCustomFace" (lobby/scriptapi/LobbyLuaApi.h);
// scripts call its methods with ':':
//
//   UIShowCustomFace:BindToWindow(window)         the window that shows the face
//   UIShowCustomFace:SetMaskWindow(window)        the selection frame, a child of that window
//   UIShowCustomFace:LoadUserFaceFromFile(path)   a picture file (PNG, JPEG, BMP, GIF)
//   UIShowCustomFace:PreviewSelectedPhoto()       the selection into "RotatePlate:facepreview"
//   UIShowCustomFace:SaveSelectedPhoto()          the selection to the lobby server (25/8)
//   UIShowCustomFace:PrintWindow(window)          the window's pixels to the clipboard
//
// The face texture is the engine texture "_user_header_texture" of the group "UIResource";
// the object keeps no pointer to it (the engine's texture manager owns it), nor to the
// windows, which it keeps by name and looks up again on every use: a destroyed window or
// a stopped engine is simply gone. Without the 3D engine (or its render system) every
// operation does nothing.
//
// GUI thread only.
#pragma once

#include "platform/skarn/SkarnCore.h"
#include "platform/skarn/SkarnWindow.h"

#include <OGRE/OgreTexture.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace LuaPlus {
class LuaState;
}

// An area of the face texture in pixels (left, top, width, height).
struct FacePixelRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// Where a picture of `pictureWidth` × `pictureHeight` goes in a texture of
// `textureWidth` × `textureHeight`: centred at its own size, and along an axis where it is
// larger filling the texture (scaled down). Right and bottom as the far edges.
struct FacePlacement {
    int left, top, right, bottom;
};
FacePlacement PlaceFacePicture(int pictureWidth, int pictureHeight, int textureWidth, int textureHeight);

// The mask window's area in texture pixels: its position and size inside the bound window
// (fractions of the render window, as the GUI reports them) scaled to the used size of the
// texture, each rounded to the nearest pixel (halves away from zero). Nothing when the
// parent has no size.
std::optional<FacePixelRect> MaskAreaOnTexture(const Skarn::Rect& parent, float maskLeft, float maskTop,
                                               float maskWidth, float maskHeight, int usedWidth, int usedHeight);

class CUIShowCustomFace final : public Skarn::ICustomDraw {
public:
    static constexpr const char* kTextureName = "_user_header_texture";
    static constexpr const char* kTextureGroup = "UIResource";
    static constexpr const char* kPreviewImage = "RotatePlate:facepreview";
    // The photo record: user id (4), size (2), 1 (1), a spare byte, then the JPEG.
    static constexpr std::size_t kRecordSize = 8192;
    static constexpr std::size_t kRecordHead = 8;
    static constexpr std::size_t kMaxJpegSize = kRecordSize - kRecordHead;

    CUIShowCustomFace();
    ~CUIShowCustomFace() override;
    CUIShowCustomFace(const CUIShowCustomFace&) = delete;
    CUIShowCustomFace& operator=(const CUIShowCustomFace&) = delete;

    // --- script methods
    void BindToWindow(Skarn::Window* window);
    void SetMaskWindow(Skarn::Window* window);
    void LoadUserFaceFromFile(const char* path);
    void SaveSelectedPhoto();
    void PreviewSelectedPhoto();
    void PrintWindow(Skarn::Window* window);

    // Forgets the texture and both windows (the frame closes, the object ends).
    void Reset();
    // Makes the face texture at least `width` × `height` (an existing one that is large
    // enough stays) and records that size as the used size.
    void CreateTexture(int width, int height);
    std::optional<FacePixelRect> GetMaskRect() const;
    // Copies the render window's pixels in `area` (left, top, right, bottom; device
    // pixels) as RGBA rows; throws std::runtime_error when the area is not on the window
    // or the pixels cannot be read.
    std::vector<std::uint8_t> CaptureWindowToImage(int left, int top, int right, int bottom) const;

    // The JPEG of the selection as SaveSelectedPhoto sends it (nothing when there is no
    // selection, no picture or it cannot be made small enough).
    std::optional<std::vector<std::uint8_t>> EncodeSelectedPhoto() const;

    // The face texture, or null.
    Ogre::TexturePtr GetTexture() const;
    int GetUsedWidth() const { return m_usedWidth; }
    int GetUsedHeight() const { return m_usedHeight; }

    // Skarn::ICustomDraw: draws the face texture over the bound window.
    void Draw(Skarn::Window* window) override;

private:
    Skarn::Window* BoundWindow() const;
    Skarn::Window* MaskWindow() const;
    // The selection's pixels, scaled to the mask window's size in pixels.
    bool ReadSelection(std::vector<std::uint8_t>& rgba, int& width, int& height) const;

    // Drops the face texture from the engine.
    void ReleaseTexture();

    int m_usedWidth = 0;
    int m_usedHeight = 0;
    std::string m_maskWindow;   // absolute names ("" when none)
    std::string m_boundWindow;
};

// The one object, made when first asked for.
CUIShowCustomFace& GetUIShowCustomFace();

// Publishes the object in the state under "UIShowCustomFace" with its six methods.
void PublishUIShowCustomFace(LuaPlus::LuaState* state);
