/*
 * Implements CEGUI's renderer on OGRE's render system: it owns the geometry buffers, textures and
 * texture targets CEGUI asks for, and holds the render state their drawing shares. A frame runs
 * beginRendering, which sets fixed 2D render states and resets the state caches; buffers then draw
 * through an activated target, which sets the viewport and projection, and call back into
 * ApplyMatrices, BindBlend, BindTexture and SetScissor, each skipping state already set;
 * endRendering switches scissor and texture off and ends the frame. Without a window or render
 * system the renderer is headless: textures and targets still exist and draws can be recorded, but
 * nothing reaches the GPU. Shade applies the global diffuse and ambient colours to vertex colours.
 */
#include "platform/skarn/GuiRenderer.h"

#include "platform/skarn/GuiCore.h"

#include <CEGUI/Exceptions.h>
#include <CEGUI/PropertyHelper.h>
#include <CEGUI/RenderQueue.h>

#include <OGRE/OgreGpuProgramParams.h>
#include <OGRE/OgreHardwarePixelBuffer.h>
#include <OGRE/OgreRenderSystem.h>
#include <OGRE/OgreRenderTexture.h>
#include <OGRE/OgreRenderWindow.h>
#include <OGRE/OgreResourceGroupManager.h>
#include <OGRE/OgreRoot.h>
#include <OGRE/OgreTextureManager.h>
#include <OGRE/OgreViewport.h>

#include <algorithm>

namespace Skarn {

namespace {

// Target pixels (left, top, width, height) to clip space; `upward` for targets whose rows
// run bottom to top in memory (GL render textures).
Ogre::Matrix4 Orthographic(float left, float top, float width, float height, bool upward)
{
    // A zero size gives a zero scale rather than a division by zero.
    const float sx = width > 0 ? 2.0f / width : 0.0f;
    const float sy = height > 0 ? 2.0f / height : 0.0f;
    Ogre::Matrix4 m = Ogre::Matrix4::ZERO;
    m[0][0] = sx;
    // Maps x = left to -1 and x = left + width to +1: for left 0 and width 800, sx is 0.0025 and x
    // 400 lands on 0.
    m[0][3] = -1.0f - left * sx;
    if (upward) {
        m[1][1] = sy;
        m[1][3] = -1.0f - top * sy;
    } else {
        // Rows running downward: y = top maps to +1 and y = top + height to -1.
        m[1][1] = -sy;
        m[1][3] = 1.0f + top * sy;
    }
    m[3][3] = 1.0f;
    return m;
}

// What both kinds of target share: an area, the viewport they draw through and drawing.
template <class Base>
class TargetBase : public Base, public CGuiRenderTarget {
public:
    explicit TargetBase(CGuiRenderer& owner) : m_owner(owner) {}
    // The target owns its viewport.
    ~TargetBase() override { delete m_viewport; }

    void draw(const CEGUI::GeometryBuffer& buffer) override { buffer.draw(); }
    void draw(const CEGUI::RenderQueue& queue) override { queue.draw(); }

    void setArea(const CEGUI::Rectf& area) override
    {
        m_area = area;
        CEGUI::RenderTargetEventArgs args(this);
        // Fires CEGUI's area-changed event so those watching the target follow the new area.
        this->fireEvent(CEGUI::RenderTarget::EventAreaChanged, args);
    }
    const CEGUI::Rectf& getArea() const override { return m_area; }

    void activate() override
    {
        // Marked active before the early return, so the renderer knows its target even with no
        // viewport to set.
        m_owner.SetActiveTarget(this);
        Ogre::RenderSystem* system = m_owner.GetRenderSystem();
        if (system == nullptr || m_viewport == nullptr)
            return;
        m_viewport->_updateDimensions();
        system->_setViewport(m_viewport);
        // The projection covers the target's area; targets that need texture flipping get the
        // upward mapping.
        m_projection = Orthographic(m_area.left(), m_area.top(), m_area.getWidth(), m_area.getHeight(),
                                    m_viewport->getTarget()->requiresTextureFlipping());
    }

    void deactivate() override { m_owner.SetActiveTarget(nullptr); }

    void unprojectPoint(const CEGUI::GeometryBuffer& buffer, const CEGUI::Vector2f& in,
                        CEGUI::Vector2f& out) const override
    {
        // Buffers this renderer makes are CGuiGeometryBuffers; the cast relies on that.
        out = static_cast<const CGuiGeometryBuffer&>(buffer).Unproject(in);
    }

protected:
    CGuiRenderer& m_owner;
    CEGUI::Rectf m_area{0, 0, 0, 0};
};

class WindowTarget final : public TargetBase<CEGUI::RenderTarget> {
public:
    WindowTarget(CGuiRenderer& owner, Ogre::RenderWindow* window) : TargetBase(owner)
    {
        // Headless there is no viewport, and activate sets nothing. The viewport has no camera and
        // covers the whole window (relative 0, 0, 1, 1) at z-order 0.
        if (window != nullptr)
            m_viewport = new Ogre::Viewport(nullptr, window, 0, 0, 1, 1, 0);
    }
    bool isImageryCache() const override { return false; }
    bool IsTexture() const override { return false; }
};

class TextureTarget final : public TargetBase<CEGUI::TextureTarget> {
public:
    explicit TextureTarget(CGuiRenderer& owner)
        : TargetBase(owner), m_texture(owner.createTexture(owner.NewTextureName("Skarn/Target/")))
    {
        // Starts at 128 by 128 so the texture exists before CEGUI declares a size.
        declareRenderSize(CEGUI::Sizef(128, 128));
    }
    ~TextureTarget() override
    {
        // The viewport goes before its texture, and is nulled so the base destructor does not
        // delete it a second time.
        delete m_viewport;
        m_viewport = nullptr;
        m_owner.destroyTexture(m_texture);
    }

    bool isImageryCache() const override { return true; }
    bool IsTexture() const override { return true; }
    bool isRenderingInverted() const override { return false; }
    CEGUI::Texture& getTexture() const override { return m_texture; }

    void clear() override
    {
        Ogre::RenderSystem* system = m_owner.GetRenderSystem();
        if (system == nullptr || m_viewport == nullptr)
            return;
        // Clears through the target's own viewport and restores the one that was set, so a clear
        // inside a frame leaves the current target drawing where it was.
        Ogre::Viewport* previous = system->_getViewport();
        system->_setViewport(m_viewport);
        system->clearFrameBuffer(Ogre::FBT_COLOUR, Ogre::ColourValue(0, 0, 0, 0));
        if (previous != nullptr)
            system->_setViewport(previous);
    }

    void declareRenderSize(const CEGUI::Sizef& size) override
    {
        // The area never shrinks: 300 by 100 declared over 128 by 128 gives 300 by 128.
        const int width = static_cast<int>(std::max(size.d_width, m_area.getWidth()));
        const int height = static_cast<int>(std::max(size.d_height, m_area.getHeight()));
        setArea(CEGUI::Rectf(0, 0, static_cast<float>(width), static_cast<float>(height)));
        auto& texture = static_cast<CGuiTexture&>(m_texture);
        // Headless, the texture is made blank at that size and no render texture exists.
        if (m_owner.IsHeadless()) {
            texture.CreateBlank(width, height);
            return;
        }
        // An engine texture at least that large is kept, so the render texture only grows.
        if (texture.OgreTexture() && static_cast<int>(texture.OgreTexture()->getWidth()) >= width &&
            static_cast<int>(texture.OgreTexture()->getHeight()) >= height)
            return;
        delete m_viewport;
        m_viewport = nullptr;
        Ogre::TexturePtr target = Ogre::TextureManager::getSingleton().createManual(
            m_owner.NewTextureName("Skarn/RenderTexture/").c_str(),
            Ogre::ResourceGroupManager::INTERNAL_RESOURCE_GROUP_NAME, Ogre::TEX_TYPE_2D,
            static_cast<Ogre::uint>(width), static_cast<Ogre::uint>(height), 0, Ogre::PF_A8R8G8B8,
            Ogre::TU_RENDERTARGET);
        Ogre::RenderTexture* surface = target->getBuffer()->getRenderTarget();
        // OGRE does not update it on its own; it is drawn only when CEGUI draws into this target.
        surface->setAutoUpdated(false);
        m_viewport = new Ogre::Viewport(nullptr, surface, 0, 0, 1, 1, 0);
        texture.SetRenderTargetTexture(target, width, height);
        // A new render texture starts transparent.
        clear();
    }

private:
    // Lives in the renderer's texture map; the destructor hands it back through destroyTexture.
    CEGUI::Texture& m_texture;
};

}  // namespace

CGuiRenderer::CGuiRenderer(Ogre::RenderWindow* window, CEGUI::Sizef headlessSize)
    : m_window(window), m_displaySize(headlessSize)
{
    // A render system is taken only with a window and an OGRE root; without one the window is
    // dropped and the renderer is headless at headlessSize.
    if (m_window != nullptr && Ogre::Root::getSingletonPtr() != nullptr)
        m_system = Ogre::Root::getSingleton().getRenderSystem();
    if (m_system == nullptr)
        m_window = nullptr;
    if (m_window != nullptr)
        m_displaySize = CEGUI::Sizef(static_cast<float>(m_window->getWidth()), static_cast<float>(m_window->getHeight()));
    m_defaultTarget = std::make_unique<WindowTarget>(*this, m_window);
    // The default target spans the display, as setDisplaySize keeps it.
    static_cast<WindowTarget&>(*m_defaultTarget).setArea(CEGUI::Rectf(CEGUI::Vector2f(0, 0), m_displaySize));
}

CGuiRenderer::~CGuiRenderer()
{
    // Texture targets go first: their destructors give their textures back through destroyTexture,
    // which reads the texture's name, so those textures must still exist.
    destroyAllTextureTargets();
    destroyAllGeometryBuffers();
    destroyAllTextures();
    m_defaultTarget.reset();
}

const CEGUI::String& CGuiRenderer::getIdentifierString() const
{
    static const CEGUI::String identifier("Skarn renderer on OGRE");
    return identifier;
}

CEGUI::RenderTarget& CGuiRenderer::getDefaultRenderTarget()
{
    return static_cast<WindowTarget&>(*m_defaultTarget);
}

CEGUI::GeometryBuffer& CGuiRenderer::createGeometryBuffer()
{
    m_buffers.push_back(std::make_unique<CGuiGeometryBuffer>(*this));
    return *m_buffers.back();
}

void CGuiRenderer::destroyGeometryBuffer(const CEGUI::GeometryBuffer& buffer)
{
    auto it = std::find_if(m_buffers.begin(), m_buffers.end(),
                           [&buffer](const auto& owned) { return owned.get() == &buffer; });
    if (it != m_buffers.end()) {
        // Swapping with the last keeps removal constant-time; the order of buffers is not kept. A
        // buffer not found is ignored.
        std::swap(*it, m_buffers.back());
        m_buffers.pop_back();
    }
}

void CGuiRenderer::destroyAllGeometryBuffers()
{
    m_buffers.clear();
}

CEGUI::TextureTarget* CGuiRenderer::createTextureTarget()
{
    m_textureTargets.push_back(std::make_unique<TextureTarget>(*this));
    return m_textureTargets.back().get();
}

void CGuiRenderer::destroyTextureTarget(CEGUI::TextureTarget* target)
{
    auto it = std::find_if(m_textureTargets.begin(), m_textureTargets.end(),
                           [target](const auto& owned) { return owned.get() == target; });
    // A target not found is ignored.
    if (it != m_textureTargets.end())
        m_textureTargets.erase(it);
}

void CGuiRenderer::destroyAllTextureTargets()
{
    m_textureTargets.clear();
}

CEGUI::Texture& CGuiRenderer::createTexture(const CEGUI::String& name)
{
    // Names are unique: a second texture of a name throws AlreadyExistsException.
    if (m_textures.count(name) != 0)
        CEGUI_THROW(CEGUI::AlreadyExistsException("a texture named " + name + " already exists"));
    auto texture = std::make_unique<CGuiTexture>(*this, name);
    CGuiTexture& made = *texture;
    m_textures.emplace(name, std::move(texture));
    return made;
}

CEGUI::Texture& CGuiRenderer::createTexture(const CEGUI::String& name, const CEGUI::String& filename,
                                            const CEGUI::String& resourceGroup)
{
    CEGUI::Texture& texture = createTexture(name);
    try {
        texture.loadFromFile(filename, resourceGroup);
    } catch (...) {
        destroyTexture(name);
        throw;
    }
    return texture;
}

CEGUI::Texture& CGuiRenderer::createTexture(const CEGUI::String& name, const CEGUI::Sizef& size)
{
    auto& texture = static_cast<CGuiTexture&>(createTexture(name));
    // The size is truncated to whole pixels.
    texture.CreateBlank(static_cast<int>(size.d_width), static_cast<int>(size.d_height));
    return texture;
}

// Wraps an existing engine texture under a CEGUI name, with the same rule on names.
CGuiTexture& CGuiRenderer::WrapTexture(const CEGUI::String& name, const Ogre::TexturePtr& ogreTexture)
{
    if (m_textures.count(name) != 0)
        CEGUI_THROW(CEGUI::AlreadyExistsException("a texture named " + name + " already exists"));
    auto texture = std::make_unique<CGuiTexture>(*this, name, ogreTexture);
    CGuiTexture& made = *texture;
    m_textures.emplace(name, std::move(texture));
    return made;
}

void CGuiRenderer::destroyTexture(CEGUI::Texture& texture)
{
    destroyTexture(texture.getName());
}

void CGuiRenderer::destroyTexture(const CEGUI::String& name)
{
    auto it = m_textures.find(name);
    // An unknown name is ignored.
    if (it == m_textures.end())
        return;
    // The freed engine texture's address may come back for a new one and match the cached key, so
    // the next BindTexture binds again.
    m_textureBound = false;
    m_textures.erase(it);
}

void CGuiRenderer::destroyAllTextures()
{
    m_textures.clear();
    m_textureBound = false;
}

CEGUI::Texture& CGuiRenderer::getTexture(const CEGUI::String& name) const
{
    auto it = m_textures.find(name);
    if (it == m_textures.end())
        CEGUI_THROW(CEGUI::UnknownObjectException("no texture named " + name));
    return *it->second;
}

bool CGuiRenderer::isTextureDefined(const CEGUI::String& name) const
{
    return m_textures.count(name) != 0;
}

CEGUI::String CGuiRenderer::NewTextureName(const char* prefix)
{
    // The serial counts up before use and is shared by every prefix: the first name made ends in
    // 1, and no name repeats within the renderer.
    return CEGUI::String(prefix) + CEGUI::PropertyHelper<CEGUI::uint>::toString(static_cast<CEGUI::uint>(++m_serial));
}

void CGuiRenderer::NotifyTextureMoved()
{
    // Texture coordinates are moved into a texture's region when vertices are appended, so a
    // texture that moves leaves them stale.
    InvalidateAll();
}

void CGuiRenderer::setDisplaySize(const CEGUI::Sizef& size)
{
    if (size == m_displaySize)
        return;
    m_displaySize = size;
    // Setting the area fires the default target's area-changed event.
    static_cast<WindowTarget&>(*m_defaultTarget).setArea(CEGUI::Rectf(CEGUI::Vector2f(0, 0), size));
}

void CGuiRenderer::SetGlobalColours(std::uint32_t diffuse, std::uint32_t ambient)
{
    // Only a real change counts up m_colourGeneration.
    if (diffuse == m_diffuse && ambient == m_ambient)
        return;
    m_diffuse = diffuse;
    m_ambient = ambient;
    ++m_colourGeneration;
}

std::uint32_t CGuiRenderer::Shade(std::uint32_t argb) const
{
    // White diffuse and black ambient leave every colour as it is.
    if (m_diffuse == 0xFFFFFFFF && (m_ambient & 0xFFFFFF) == 0)
        return argb;
    std::uint32_t out = 0;
    for (int shift = 0; shift <= 24; shift += 8) {
        // Each channel is multiplied by diffuse: 0xFF808080 under diffuse 0xFF808080 and ambient
        // 0x00101010 gives red 128 × 128 / 255 = 64, plus 16 is 80, so 0xFF505050.
        std::uint32_t channel = ((argb >> shift) & 0xFF) * ((m_diffuse >> shift) & 0xFF) / 255;
        // Ambient adds to red, green and blue, capped at 255; alpha is only multiplied.
        if (shift < 24)
            channel = std::min<std::uint32_t>(255, channel + ((m_ambient >> shift) & 0xFF));
        out |= channel << shift;
    }
    return out;
}

void CGuiRenderer::SetRecording(bool on)
{
    m_recording = on;
    // Either way the records start empty.
    m_recorded.clear();
}

void CGuiRenderer::beginRendering()
{
    // Records hold only the latest frame.
    if (m_recording)
        m_recorded.clear();
    Ogre::Viewport* viewport = m_defaultTarget->GetViewport();
    // Headless, no frame is begun and no state set.
    if (m_system == nullptr || viewport == nullptr)
        return;
    viewport->_updateDimensions();
    m_system->_setViewport(viewport);
    m_system->_beginFrame();
    SetRenderStates();
}

void CGuiRenderer::endRendering()
{
    if (m_system == nullptr || m_defaultTarget->GetViewport() == nullptr)
        return;
    // The scissor is switched off so whatever draws after the GUI is not clipped.
    if (m_scissorOn)
        m_system->setScissorTest(false);
    m_scissorOn = false;
    // Texture unit 0 is unbound and the cache reset, so the next frame binds afresh.
    m_system->_setTexture(0, false, Ogre::TexturePtr());
    m_textureBound = false;
    m_system->_endFrame();
}

void CGuiRenderer::SetRenderStates()
{
    Ogre::RenderSystem* system = m_system;
    // GPU programs are unbound so the fixed-function stage set below takes effect.
    if (system->isGpuProgramBound(Ogre::GPT_VERTEX_PROGRAM))
        system->unbindGpuProgram(Ogre::GPT_VERTEX_PROGRAM);
    if (system->isGpuProgramBound(Ogre::GPT_FRAGMENT_PROGRAM))
        system->unbindGpuProgram(Ogre::GPT_FRAGMENT_PROGRAM);
    system->setLightingEnabled(false);
    system->setShadingType(Ogre::SO_GOURAUD);
    // No depth test or write: GUI geometry draws in the order given.
    system->_setDepthBufferParams(false, false);
    system->_setDepthBias(0, 0);
    system->_setCullingMode(Ogre::CULL_NONE);
    system->_setPolygonMode(Ogre::PM_SOLID);
    system->_setAlphaRejectSettings(Ogre::CMPF_ALWAYS_PASS, 0, false);
    system->_setTextureCoordCalculation(0, Ogre::TEXCALC_NONE);
    system->_setTextureCoordSet(0, 0);
    system->_setTextureMatrix(0, Ogre::Matrix4::IDENTITY);
    // Only texture unit 0 is used.
    system->_disableTextureUnitsFrom(1);
    Ogre::LayerBlendModeEx colour;
    colour.blendType = Ogre::LBT_COLOUR;
    colour.operation = Ogre::LBX_MODULATE;
    colour.source1 = Ogre::LBS_TEXTURE;
    colour.source2 = Ogre::LBS_DIFFUSE;
    // Stage 0 multiplies texture by vertex colour, for colour here and for alpha next.
    system->_setTextureBlendMode(0, colour);
    Ogre::LayerBlendModeEx alpha = colour;
    alpha.blendType = Ogre::LBT_ALPHA;
    system->_setTextureBlendMode(0, alpha);
    m_textureBound = false;
    // An invalid blend makes the first BindBlend set the blend state.
    m_boundBlend = CEGUI::BM_INVALID;
    m_scissorOn = true;  // switched off by the first unclipped batch
    // A -1 rectangle matches no clip region, which setClippingRegion clamps at 0, so the first
    // clipped batch sets its scissor.
    m_scissor = CEGUI::Rectf(-1, -1, -1, -1);
}

void CGuiRenderer::BindTexture(const CEGUI::Texture* texture)
{
    const Ogre::TexturePtr* ogre = nullptr;
    if (texture != nullptr) {
        const auto& bound = static_cast<const CGuiTexture*>(texture)->OgreTexture();
        if (bound)
            ogre = &bound;
    }
    // The key is the engine texture's address: atlas regions share it and bind once; no texture,
    // or a texture without an engine texture, binds none.
    const void* key = ogre ? static_cast<const void*>(ogre->get()) : nullptr;
    if (m_textureBound && key == m_boundTexture)
        return;
    m_boundTexture = key;
    m_textureBound = true;
    if (ogre == nullptr) {
        m_system->_setTexture(0, false, Ogre::TexturePtr());
        return;
    }
    m_system->_setTexture(0, true, *ogre);
    // Made once: linear magnify and minify, no mipmaps, coordinates clamped at the edges.
    static Ogre::Sampler sampler = [] {
        Ogre::Sampler s;
        s.setFiltering(Ogre::FO_LINEAR, Ogre::FO_LINEAR, Ogre::FO_NONE);
        s.setAddressingMode(Ogre::TAM_CLAMP);
        return s;
    }();
    m_system->_setSampler(0, sampler);
}

void CGuiRenderer::BindBlend(CEGUI::BlendMode mode)
{
    if (mode == m_boundBlend)
        return;
    m_boundBlend = mode;
    Ogre::ColourBlendState blend;
    blend.operation = Ogre::SBO_ADD;
    blend.alphaOperation = Ogre::SBO_ADD;
    if (mode == CEGUI::BM_RTT_PREMULTIPLIED) {
        // Premultiplied render-texture results are added at full strength over what lies below,
        // weighted by their own alpha.
        blend.sourceFactor = blend.sourceFactorAlpha = Ogre::SBF_ONE;
        blend.destFactor = blend.destFactorAlpha = Ogre::SBF_ONE_MINUS_SOURCE_ALPHA;
    } else {
        blend.sourceFactor = Ogre::SBF_SOURCE_ALPHA;
        blend.destFactor = Ogre::SBF_ONE_MINUS_SOURCE_ALPHA;
        // Alpha accumulates as coverage: a draw of alpha 0.5 over alpha 0.5 gives 0.5 × 0.5 + 0.5
        // = 0.75, so texture targets keep how covered each pixel is.
        blend.sourceFactorAlpha = Ogre::SBF_ONE_MINUS_DEST_ALPHA;
        blend.destFactorAlpha = Ogre::SBF_ONE;
    }
    m_system->setColourBlendState(blend);
}

void CGuiRenderer::ApplyMatrices(const Ogre::Matrix4& world)
{
    const Ogre::GpuProgramParametersPtr& params = m_system->getFixedFunctionParams(Ogre::TVC_NONE, Ogre::FOG_NONE);
    // Nothing is set before a target is activated, as the projection comes from it.
    if (!params || m_activeTarget == nullptr)
        return;
    Ogre::Matrix4 projection;
    // The projection is converted to the render system's own convention before it is set.
    m_system->_convertProjectionMatrix(m_activeTarget->Projection(), projection);
    // Constants 0, 4 and 8 carry the world, an identity view and the projection.
    params->setConstant(0, world);
    params->setConstant(4, Ogre::Matrix4::IDENTITY);
    params->setConstant(8, projection);
    m_system->applyFixedFunctionParams(params, Ogre::GPV_ALL);
}

void CGuiRenderer::SetScissor(const CEGUI::Rectf* clip)
{
    if (clip == nullptr) {
        if (m_scissorOn)
            m_system->setScissorTest(false);
        m_scissorOn = false;
        return;
    }
    // An unchanged clip while the scissor is on makes no call.
    if (m_scissorOn && *clip == m_scissor)
        return;
    m_scissorOn = true;
    m_scissor = *clip;
    // Edges are truncated: a clip (10.7, 20.2, 100.9, 50.5) scissors (10, 20, 100, 50).
    m_system->setScissorTest(true, Ogre::Rect(static_cast<long>(clip->left()), static_cast<long>(clip->top()),
                                              static_cast<long>(clip->right()), static_cast<long>(clip->bottom())));
}

}  // namespace Skarn
