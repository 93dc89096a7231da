// Our CEGUI renderer on OGRE: CEGUI's geometry, textures and render targets drawn with
// OGRE's render system (fixed-function, as our GL render system runs).
//
// Every pixel buffer it makes is OGRE's own texture memory; nothing is copied and kept
// aside (the stock renderer kept a copy of every picture loaded from memory, glyph pages
// included). Without a render window the renderer runs headless: textures keep their
// sizes, geometry is collected and nothing is drawn; a recording of the drawn batches can
// be switched on for tests.
//
// Colours: every vertex colour is multiplied by the global diffuse colour and the global
// ambient colour is added (clamped), as the fixed-function lighting of a lit GUI would;
// the texture is then modulated by the result.
#pragma once

#include <CEGUI/GeometryBuffer.h>
#include <CEGUI/Quaternion.h>
#include <CEGUI/Rect.h>
#include <CEGUI/Renderer.h>
#include <CEGUI/Size.h>
#include <CEGUI/String.h>
#include <CEGUI/Texture.h>
#include <CEGUI/TextureTarget.h>
#include <CEGUI/Vector.h>

#include <OGRE/OgreHardwareVertexBuffer.h>
#include <OGRE/OgreMatrix4.h>
#include <OGRE/OgreTexture.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Ogre {
class RenderSystem;
class RenderTarget;
class RenderWindow;
class Viewport;
class VertexData;
}  // namespace Ogre

namespace Skarn {

class CGuiRenderer;

// The most pixels a decoded picture may have (4096 by 4096).
inline constexpr std::int64_t kMaxPicturePixels = std::int64_t{4096} * 4096;

// Decodes a picture (PNG, JPEG, BMP, GIF, ...) into RGBA bytes (R, G, B, A in memory
// order, rows top to bottom, no padding). False for data that is not a picture, that tells
// no size before it is decoded, or that claims or decodes to more than kMaxPicturePixels.
bool DecodePicture(const void* data, std::size_t size, std::vector<std::uint8_t>& rgba, int& width, int& height);
// Scales RGBA pixels (smoothly) to another size.
std::vector<std::uint8_t> ScaleRgba(const std::vector<std::uint8_t>& rgba, int width, int height, int newWidth,
                                    int newHeight);

// Small textures (glyph sheets, the look's pictures, images of their own) share large
// engine textures: the text and the imagery of a window then draw in few batches, where a
// texture of their own for each would cost a draw call per change (Chinese text changes
// glyph sheet often). A page is cleared and uploaded whole when it is made (4 MB at 1024
// pixels a side).
class CGuiAtlas {
public:
    static constexpr int kPageSize = 1024;
    static constexpr int kLargest = 512;  // larger textures get one of their own
    static constexpr int kPadding = 2;    // clear pixels around each region

    struct Region {
        Ogre::TexturePtr texture;  // the shared page; null: no region
        int x = 0, y = 0, width = 0, height = 0;
        int shelf = -1;
        int slotWidth = 0;  // the width taken on the shelf (padding included)
    };

    explicit CGuiAtlas(CGuiRenderer& owner) : m_owner(owner) {}
    ~CGuiAtlas();
    // A region of that size (contents undefined); false when none can be had.
    bool Allocate(int width, int height, Region& out);
    // Gives a region back. A shelf whose regions are all back is free for any size again,
    // and a page left empty goes (but the first).
    void Free(const Region& region);
    std::size_t PageCount() const { return m_pages.size(); }

private:
    struct Shelf {
        int y, height, used;
        int live = 0;
        std::vector<std::pair<int, int>> holes;  // (x, width) given back on this shelf
    };
    struct Page {
        Ogre::TexturePtr texture;
        std::vector<Shelf> shelves;
        int top = 0;  // where the next shelf starts
    };
    bool AllocateIn(Page& page, int width, int height, Region& out);

    CGuiRenderer& m_owner;
    std::vector<Page> m_pages;
};

// A CEGUI texture over an OGRE texture of its own or a region of a shared one (null when
// headless).
class CGuiTexture final : public CEGUI::Texture {
public:
    CGuiTexture(CGuiRenderer& owner, const CEGUI::String& name);
    // Wraps a texture made elsewhere; it is not destroyed with this object.
    CGuiTexture(CGuiRenderer& owner, const CEGUI::String& name, const Ogre::TexturePtr& texture);
    ~CGuiTexture() override;

    const CEGUI::String& getName() const override { return m_name; }
    const CEGUI::Sizef& getSize() const override { return m_size; }
    const CEGUI::Sizef& getOriginalDataSize() const override { return m_dataSize; }
    const CEGUI::Vector2f& getTexelScaling() const override { return m_texelScaling; }
    void loadFromFile(const CEGUI::String& filename, const CEGUI::String& resourceGroup) override;
    void loadFromMemory(const void* buffer, const CEGUI::Sizef& bufferSize, PixelFormat pixelFormat) override;
    void blitFromMemory(const void* sourceData, const CEGUI::Rectf& area) override;
    void blitToMemory(void* targetData) override;
    bool isPixelFormatSupported(const PixelFormat format) const override;

    // Makes a blank texture of that size (transparent black); keeps the old one when the
    // size is the same.
    void CreateBlank(int width, int height);
    // Copies RGBA pixels into an area of the texture (no scaling); false outside it.
    bool WriteRgba(const std::uint8_t* rgba, int width, int height, int left, int top);
    // The texture's pixels as RGBA (empty when headless).
    std::vector<std::uint8_t> ReadRgba() const;

    // The engine texture to bind (a shared page for a region).
    const Ogre::TexturePtr& OgreTexture() const { return m_region.texture ? m_region.texture : m_texture; }
    bool InAtlas() const { return static_cast<bool>(m_region.texture); }
    // Texture coordinates of the whole texture within what OgreTexture binds.
    CEGUI::Rectf UvArea() const;
    // What batches of geometry are told apart by: the engine texture bound.
    const void* BatchKey() const;
    // The texture of a render target (stays a texture of its own).
    void SetRenderTargetTexture(const Ogre::TexturePtr& texture, int width, int height);
    // Keeps the texture out of the atlas (pictures that change size often).
    void KeepOwnTexture() { m_shareable = false; }

private:
    void Release();
    void SetSizes(float width, float height);
    bool EnsureTexture(int width, int height);
    // Writes pixels of `format` at an area of the texture.
    void Upload(const void* pixels, Ogre::PixelFormat format, int left, int top, int width, int height);

    CGuiRenderer& m_owner;
    CEGUI::String m_name;
    CEGUI::Sizef m_size{0, 0};
    CEGUI::Sizef m_dataSize{0, 0};
    CEGUI::Vector2f m_texelScaling{0, 0};
    Ogre::TexturePtr m_texture;
    CGuiAtlas::Region m_region;
    bool m_owned = true;
    bool m_shareable = true;  // may live in the atlas
};

// A target that CEGUI renders into: the render window, or a texture.
class CGuiRenderTarget {
public:
    virtual ~CGuiRenderTarget() = default;
    // The projection from target pixels to clip space.
    const Ogre::Matrix4& Projection() const { return m_projection; }
    virtual bool IsTexture() const = 0;
    // The viewport the target is drawn through (null when headless).
    Ogre::Viewport* GetViewport() const { return m_viewport; }

protected:
    Ogre::Matrix4 m_projection = Ogre::Matrix4::IDENTITY;
    Ogre::Viewport* m_viewport = nullptr;
};

class CGuiGeometryBuffer final : public CEGUI::GeometryBuffer {
public:
    explicit CGuiGeometryBuffer(CGuiRenderer& owner);
    ~CGuiGeometryBuffer() override;

    void draw() const override;
    void setTranslation(const CEGUI::Vector3f& v) override;
    void setRotation(const CEGUI::Quaternion& r) override;
    void setPivot(const CEGUI::Vector3f& p) override;
    void setClippingRegion(const CEGUI::Rectf& region) override;
    void appendVertex(const CEGUI::Vertex& vertex) override;
    void appendGeometry(const CEGUI::Vertex* const vbuff, CEGUI::uint vertexCount) override;
    void setActiveTexture(CEGUI::Texture* texture) override;
    void reset() override;
    CEGUI::Texture* getActiveTexture() const override { return m_activeTexture; }
    CEGUI::uint getVertexCount() const override { return static_cast<CEGUI::uint>(m_vertices.size()); }
    CEGUI::uint getBatchCount() const override { return static_cast<CEGUI::uint>(m_batches.size()); }
    void setRenderEffect(CEGUI::RenderEffect* effect) override { m_effect = effect; }
    CEGUI::RenderEffect* getRenderEffect() override { return m_effect; }
    void setClippingActive(const bool active) override { m_clippingActive = active; }
    bool isClippingActive() const override { return m_clippingActive; }

    // A point of the target in this buffer's own (untransformed) coordinates.
    CEGUI::Vector2f Unproject(const CEGUI::Vector2f& point) const;

private:
    struct Vertex {
        float x, y, z;
        std::uint32_t colour;  // ARGB as CEGUI gave it
        float u, v;
    };
    struct Batch {
        CEGUI::Texture* texture;  // the first of its textures (all bind the same)
        const void* key;
        std::uint32_t first;
        std::uint32_t count;
        bool clipped;
    };
    void UpdateMatrix() const;
    void Sync() const;

    CGuiRenderer& m_owner;
    CEGUI::Texture* m_activeTexture = nullptr;
    std::vector<Vertex> m_vertices;
    std::vector<Batch> m_batches;
    CEGUI::Rectf m_clip{0, 0, 0, 0};
    bool m_clippingActive = true;
    CEGUI::Vector3f m_translation{0, 0, 0};
    CEGUI::Quaternion m_rotation = CEGUI::Quaternion::IDENTITY;
    CEGUI::Vector3f m_pivot{0, 0, 0};
    CEGUI::RenderEffect* m_effect = nullptr;

    mutable Ogre::Matrix4 m_matrix = Ogre::Matrix4::IDENTITY;
    mutable bool m_matrixValid = false;
    mutable bool m_synced = false;
    mutable std::uint64_t m_syncedGeneration = 0;
    mutable Ogre::HardwareVertexBufferSharedPtr m_hardware;
    mutable std::unique_ptr<Ogre::VertexData> m_vertexData;
};

// What the headless renderer records of each drawn batch (tests look at it).
struct RecordedBatch {
    std::string texture;     // the CEGUI texture's name, empty for none
    CEGUI::Rectf bounds;     // the batch's vertices' bounding box on the target, in pixels
    std::uint32_t colour;    // the first vertex's colour after the global colours (ARGB)
    std::size_t vertices;
};

class CGuiRenderer final : public CEGUI::Renderer {
public:
    // Draws into the render window's area; a null window runs headless with a display
    // of `headlessSize`.
    CGuiRenderer(Ogre::RenderWindow* window, CEGUI::Sizef headlessSize);
    ~CGuiRenderer() override;

    CEGUI::RenderTarget& getDefaultRenderTarget() override;
    CEGUI::GeometryBuffer& createGeometryBuffer() override;
    void destroyGeometryBuffer(const CEGUI::GeometryBuffer& buffer) override;
    void destroyAllGeometryBuffers() override;
    CEGUI::TextureTarget* createTextureTarget() override;
    void destroyTextureTarget(CEGUI::TextureTarget* target) override;
    void destroyAllTextureTargets() override;
    CEGUI::Texture& createTexture(const CEGUI::String& name) override;
    CEGUI::Texture& createTexture(const CEGUI::String& name, const CEGUI::String& filename,
                                  const CEGUI::String& resourceGroup) override;
    CEGUI::Texture& createTexture(const CEGUI::String& name, const CEGUI::Sizef& size) override;
    void destroyTexture(CEGUI::Texture& texture) override;
    void destroyTexture(const CEGUI::String& name) override;
    void destroyAllTextures() override;
    CEGUI::Texture& getTexture(const CEGUI::String& name) const override;
    bool isTextureDefined(const CEGUI::String& name) const override;
    void beginRendering() override;
    void endRendering() override;
    void setDisplaySize(const CEGUI::Sizef& size) override;
    const CEGUI::Sizef& getDisplaySize() const override { return m_displaySize; }
    const CEGUI::Vector2f& getDisplayDPI() const override { return m_dpi; }
    CEGUI::uint getMaxTextureSize() const override { return 4096; }
    const CEGUI::String& getIdentifierString() const override;

    // A CEGUI texture showing an OGRE texture made elsewhere (not destroyed with it).
    CGuiTexture& WrapTexture(const CEGUI::String& name, const Ogre::TexturePtr& texture);
    // A new unique texture name.
    CEGUI::String NewTextureName(const char* prefix);
    CGuiAtlas& Atlas() { return m_atlas; }
    // A texture moved within the atlas: geometry made with it is out of date.
    void NotifyTextureMoved();

    bool IsHeadless() const { return m_system == nullptr; }
    Ogre::RenderSystem* GetRenderSystem() const { return m_system; }
    Ogre::RenderWindow* GetRenderWindow() const { return m_window; }

    void SetGlobalColours(std::uint32_t diffuse, std::uint32_t ambient);
    // The colour a vertex of colour `argb` is drawn with.
    std::uint32_t Shade(std::uint32_t argb) const;

    void SetRecording(bool on);
    const std::vector<RecordedBatch>& Recorded() const { return m_recorded; }

    // Used by the geometry buffers while drawing.
    void Record(RecordedBatch batch) { m_recorded.push_back(std::move(batch)); }
    bool IsRecording() const { return m_recording; }
    void SetActiveTarget(CGuiRenderTarget* target) { m_activeTarget = target; }
    CGuiRenderTarget* ActiveTarget() const { return m_activeTarget; }
    void BindTexture(const CEGUI::Texture* texture);
    void BindBlend(CEGUI::BlendMode mode);
    void ApplyMatrices(const Ogre::Matrix4& world);
    void SetScissor(const CEGUI::Rectf* clip);
    std::uint64_t Generation() const { return m_colourGeneration; }

private:
    void SetRenderStates();

    Ogre::RenderWindow* m_window;
    Ogre::RenderSystem* m_system = nullptr;
    CEGUI::Sizef m_displaySize;
    CEGUI::Vector2f m_dpi{96, 96};
    std::unique_ptr<CGuiRenderTarget> m_defaultTarget;
    CGuiRenderTarget* m_activeTarget = nullptr;
    std::vector<std::unique_ptr<CGuiGeometryBuffer>> m_buffers;
    std::vector<std::unique_ptr<CEGUI::TextureTarget>> m_textureTargets;
    CGuiAtlas m_atlas{*this};
    std::map<CEGUI::String, std::unique_ptr<CGuiTexture>, CEGUI::StringFastLessCompare> m_textures;
    std::uint32_t m_diffuse = 0xFFFFFFFF;
    std::uint32_t m_ambient = 0;
    std::uint64_t m_colourGeneration = 0;
    std::uint64_t m_serial = 0;
    bool m_recording = false;
    std::vector<RecordedBatch> m_recorded;
    // State last given to the render system within one rendering pass.
    const void* m_boundTexture = nullptr;  // the engine texture bound
    bool m_textureBound = false;
    CEGUI::BlendMode m_boundBlend = CEGUI::BM_INVALID;
    bool m_scissorOn = false;
    CEGUI::Rectf m_scissor{0, 0, 0, 0};
};

}  // namespace Skarn
