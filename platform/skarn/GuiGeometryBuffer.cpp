/*
 * Collects CEGUI's vertices for one geometry buffer and draws them through OGRE's render system.
 * appendGeometry copies each vertex with its texture coordinates moved into its texture's region,
 * and groups runs of vertices that share an engine texture and a clipping state into batches. Sync
 * packs them into one hardware vertex buffer, with colours shaded by the renderer, only when the
 * vertices or the renderer's generation changed. draw binds each batch's texture, scissor and
 * blend through the renderer and renders its range, once per pass of a render effect; when the
 * renderer records, each batch's bounds, texture, colour and vertex count go to it first.
 * Translation, rotation and pivot are folded lazily into one matrix that drawing and Unproject
 * share.
 */
#include "platform/skarn/GuiRenderer.h"

#include <CEGUI/Quaternion.h>
#include <CEGUI/RenderEffect.h>
#include <CEGUI/Vertex.h>

#include <OGRE/OgreHardwareBufferManager.h>
#include <OGRE/OgreQuaternion.h>
#include <OGRE/OgreRenderOperation.h>
#include <OGRE/OgreRenderSystem.h>

#include <algorithm>
#include <cstring>

namespace Skarn {

namespace {

// The vertex as the render system reads it: position, colour (R, G, B, A bytes), uv.
struct HardwareVertex {
    // Offset 0, read as a VET_FLOAT3 position.
    float x, y, z;
    // Offset 12; Sync fills red, green, blue and alpha from the renderer's shaded ARGB, for
    // VET_UBYTE4_NORM.
    std::uint8_t rgba[4];
    float u, v;
};
// With no padding the declaration's offsets 0, 12 and 16 in Sync match these fields: 12 + 4 + 8
// bytes.
static_assert(sizeof(HardwareVertex) == 24, "packed vertex");

}  // namespace

CGuiGeometryBuffer::CGuiGeometryBuffer(CGuiRenderer& owner) : m_owner(owner) {}

CGuiGeometryBuffer::~CGuiGeometryBuffer() = default;

// Each transform setter only marks the matrix stale; UpdateMatrix rebuilds it when the buffer is
// drawn or a point unprojected.
void CGuiGeometryBuffer::setTranslation(const CEGUI::Vector3f& v)
{
    m_translation = v;
    m_matrixValid = false;
}

void CGuiGeometryBuffer::setRotation(const CEGUI::Quaternion& r)
{
    m_rotation = r;
    m_matrixValid = false;
}

void CGuiGeometryBuffer::setPivot(const CEGUI::Vector3f& p)
{
    m_pivot = p;
    m_matrixValid = false;
}

void CGuiGeometryBuffer::setClippingRegion(const CEGUI::Rectf& region)
{
    // Clamped at 0 on every side, so the scissor rectangle SetScissor receives never has a
    // negative edge.
    m_clip = CEGUI::Rectf(std::max(0.0f, region.left()), std::max(0.0f, region.top()),
                          std::max(0.0f, region.right()), std::max(0.0f, region.bottom()));
}

void CGuiGeometryBuffer::appendVertex(const CEGUI::Vertex& vertex)
{
    // A single vertex extends the current batch or starts a new one, as a run of one.
    appendGeometry(&vertex, 1);
}

void CGuiGeometryBuffer::appendGeometry(const CEGUI::Vertex* const vbuff, CEGUI::uint vertexCount)
{
    if (vertexCount == 0)
        return;
    const auto first = static_cast<std::uint32_t>(m_vertices.size());
    // Textures sharing an engine texture (the atlas) draw in one batch; their texture
    // coordinates are moved into their region.
    const auto* texture = static_cast<const CGuiTexture*>(m_activeTexture);
    // Two textures with the same key share an engine texture, so one batch and one binding serve
    // both; a run without a texture has key null.
    const void* key = texture ? texture->BatchKey() : nullptr;
    // A new batch starts when the key or the clipping state changes; the batch keeps the first
    // texture of its run, whose engine texture the rest share.
    if (m_batches.empty() || m_batches.back().key != key || m_batches.back().clipped != m_clippingActive)
        m_batches.push_back({m_activeTexture, key, first, 0, m_clippingActive});
    m_batches.back().count += vertexCount;
    // A region (0.5, 0.25)-(0.75, 0.5) takes a vertex's uv (1, 1) to (0.75, 0.5); without a
    // texture the coordinates stay as given.
    const CEGUI::Rectf uv = texture ? texture->UvArea() : CEGUI::Rectf(0, 0, 1, 1);
    const float uScale = uv.getWidth(), vScale = uv.getHeight();
    m_vertices.reserve(m_vertices.size() + vertexCount);
    for (CEGUI::uint i = 0; i < vertexCount; ++i) {
        const CEGUI::Vertex& in = vbuff[i];
        m_vertices.push_back({in.position.d_x, in.position.d_y, in.position.d_z, in.colour_val.getARGB(),
                              uv.left() + in.tex_coords.d_x * uScale, uv.top() + in.tex_coords.d_y * vScale});
    }
    // Marks the hardware copy stale; the next Sync writes every vertex again, not only the new
    // ones.
    m_synced = false;
}

void CGuiGeometryBuffer::setActiveTexture(CEGUI::Texture* texture)
{
    m_activeTexture = texture;
}

// Drops vertices, batches and the active texture; the hardware buffer and its declaration are kept
// for reuse.
void CGuiGeometryBuffer::reset()
{
    m_vertices.clear();
    m_batches.clear();
    m_activeTexture = nullptr;
    m_synced = false;
}

void CGuiGeometryBuffer::UpdateMatrix() const
{
    if (m_matrixValid)
        return;
    Ogre::Matrix4 toPivot;
    toPivot.makeTrans(m_translation.d_x + m_pivot.d_x, m_translation.d_y + m_pivot.d_y,
                      m_translation.d_z + m_pivot.d_z);
    Ogre::Matrix4 rotation(Ogre::Quaternion(m_rotation.d_w, m_rotation.d_x, m_rotation.d_y, m_rotation.d_z));
    Ogre::Matrix4 fromPivot;
    fromPivot.makeTrans(-m_pivot.d_x, -m_pivot.d_y, -m_pivot.d_z);
    // Rotates about the pivot, then translates: a point p goes to R(p - pivot) + pivot +
    // translation.
    m_matrix = toPivot * rotation * fromPivot;
    m_matrixValid = true;
}

CEGUI::Vector2f CGuiGeometryBuffer::Unproject(const CEGUI::Vector2f& point) const
{
    UpdateMatrix();
    // The inverse maps a target point back into the buffer's own plane at z 0.
    const Ogre::Vector3 local = m_matrix.inverse() * Ogre::Vector3(point.d_x, point.d_y, 0);
    return CEGUI::Vector2f(local.x, local.y);
}

void CGuiGeometryBuffer::Sync() const
{
    Ogre::RenderSystem* system = m_owner.GetRenderSystem();
    // Nothing is uploaded without a render system (headless), or when neither the vertices nor the
    // renderer's generation changed since the last upload.
    if (system == nullptr || (m_synced && m_syncedGeneration == m_owner.Generation()))
        return;
    const std::size_t count = m_vertices.size();
    // An empty buffer counts as uploaded for this generation.
    if (count == 0) {
        m_synced = true;
        m_syncedGeneration = m_owner.Generation();
        return;
    }
    if (!m_hardware || m_hardware->getNumVertices() < count) {
        // Capacity doubles from 64 until the vertices fit: 100 vertices get room for 128; a buffer
        // already large enough is reused.
        std::size_t capacity = 64;
        while (capacity < count)
            capacity *= 2;
        m_hardware = Ogre::HardwareBufferManager::getSingleton().createVertexBuffer(
            sizeof(HardwareVertex), capacity, Ogre::HardwareBuffer::HBU_DYNAMIC_WRITE_ONLY_DISCARDABLE);
        // The declaration is made once; only the binding moves to each new hardware buffer.
        if (!m_vertexData) {
            m_vertexData = std::make_unique<Ogre::VertexData>();
            Ogre::VertexDeclaration* declaration = m_vertexData->vertexDeclaration;
            declaration->addElement(0, 0, Ogre::VET_FLOAT3, Ogre::VES_POSITION);
            declaration->addElement(0, 12, Ogre::VET_UBYTE4_NORM, Ogre::VES_DIFFUSE);
            declaration->addElement(0, 16, Ogre::VET_FLOAT2, Ogre::VES_TEXTURE_COORDINATES);
        }
        m_vertexData->vertexBufferBinding->setBinding(0, m_hardware);
    }
    std::vector<HardwareVertex> out(count);
    for (std::size_t i = 0; i < count; ++i) {
        const Vertex& in = m_vertices[i];
        // Colours are shaded here, so the uploaded colours follow the renderer's global colours as
        // they stand at upload time.
        const std::uint32_t argb = m_owner.Shade(in.colour);
        out[i] = {in.x,
                  in.y,
                  in.z,
                  {static_cast<std::uint8_t>(argb >> 16), static_cast<std::uint8_t>(argb >> 8),
                   static_cast<std::uint8_t>(argb), static_cast<std::uint8_t>(argb >> 24)},
                  in.u,
                  in.v};
    }
    // Passing true discards the buffer's old contents before the write.
    m_hardware->writeData(0, count * sizeof(HardwareVertex), out.data(), true);
    m_synced = true;
    m_syncedGeneration = m_owner.Generation();
}

void CGuiGeometryBuffer::draw() const
{
    if (m_vertices.empty())
        return;
    UpdateMatrix();
    // Recording needs no render system or target; each batch's bounds are taken on the target, cut
    // to the clip region when clipped, with its first vertex's shaded colour.
    if (m_owner.IsRecording()) {
        for (const Batch& batch : m_batches) {
            RecordedBatch record;
            record.texture = batch.texture ? std::string(batch.texture->getName().c_str()) : std::string();
            // Starting beyond any point lets the first vertex set all four edges.
            float left = 1e30f, top = 1e30f, right = -1e30f, bottom = -1e30f;
            for (std::uint32_t i = batch.first; i < batch.first + batch.count; ++i) {
                const Ogre::Vector3 p = m_matrix * Ogre::Vector3(m_vertices[i].x, m_vertices[i].y, m_vertices[i].z);
                left = std::min(left, p.x);
                top = std::min(top, p.y);
                right = std::max(right, p.x);
                bottom = std::max(bottom, p.y);
            }
            if (batch.clipped) {
                left = std::max(left, m_clip.left());
                top = std::max(top, m_clip.top());
                right = std::min(right, m_clip.right());
                bottom = std::min(bottom, m_clip.bottom());
            }
            record.bounds = CEGUI::Rectf(left, top, right, bottom);
            record.colour = m_owner.Shade(m_vertices[batch.first].colour);
            record.vertices = batch.count;
            m_owner.Record(std::move(record));
        }
    }
    // Headless, or with no target activated, nothing is drawn.
    if (m_owner.GetRenderSystem() == nullptr || m_owner.ActiveTarget() == nullptr)
        return;
    Sync();
    Ogre::RenderSystem* system = m_owner.GetRenderSystem();
    m_owner.ApplyMatrices(m_matrix);
    m_owner.BindBlend(d_blendMode);
    Ogre::RenderOperation operation;
    operation.vertexData = m_vertexData.get();
    operation.operationType = Ogre::RenderOperation::OT_TRIANGLE_LIST;
    operation.useIndexes = false;
    // Each pass of a render effect draws all batches again.
    const int passes = m_effect ? m_effect->getPassCount() : 1;
    for (int pass = 0; pass < passes; ++pass) {
        if (m_effect)
            m_effect->performPreRenderFunctions(pass);
        for (const Batch& batch : m_batches) {
            // A clipped batch under an empty clip region would draw nothing, so it is skipped.
            if (batch.clipped && (m_clip.getWidth() <= 0 || m_clip.getHeight() <= 0))
                continue;
            m_owner.BindTexture(batch.texture);
            m_owner.SetScissor(batch.clipped ? &m_clip : nullptr);
            // All batches share one vertex buffer; each renders only its own range of it.
            m_vertexData->vertexStart = batch.first;
            m_vertexData->vertexCount = batch.count;
            system->_render(operation);
        }
    }
    if (m_effect)
        m_effect->performPostRenderFunctions();
}

}  // namespace Skarn
