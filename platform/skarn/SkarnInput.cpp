/*
 * Turns the frame's mouse, keyboard and character input into calls on an input sink, which is the
 * window system unless another sink is set. Along the way it keeps the pointer position, which
 * keys are down and the pending composition text. Every Inject call opens a DispatchScope before
 * it forwards. GetCaretRect finds where the caret of the active edit box sits, so the composition
 * overlay can be placed beside it. The Render functions create and destroy GUI textures through
 * the renderer. DrawTexture appends a textured quad to the window named by g_customDrawWindow, so
 * it draws only while a custom drawer has set that window.
 */
#include "platform/skarn/SkarnCore.h"

#include "platform/skarn/GuiCore.h"
#include "platform/skarn/GuiRenderer.h"
#include "platform/skarn/GuiText.h"

#include <CEGUI/Font.h>
#include <CEGUI/GUIContext.h>
#include <CEGUI/GeometryBuffer.h>
#include <CEGUI/Vertex.h>
#include <CEGUI/Window.h>
#include <CEGUI/widgets/Editbox.h>
#include <CEGUI/widgets/MultiLineEditbox.h>

#include <OGRE/OgreTextureManager.h>

namespace Skarn {

// The geometry of the window being drawn by a custom drawer (SkarnWindow.cpp).
extern CEGUI::Window* g_customDrawWindow;

InputSys& InputSys::Instance()
{
    // A function-local static, built on the first call.
    static InputSys instance;
    return instance;
}

IInputSink* InputSys::Sink()
{
    // With no sink of its own, input goes to the window system.
    return m_sink ? m_sink : getWindowSys();
}

void InputSys::InjectMouseMove(float x, float y, float dx, float dy)
{
    const DispatchScope dispatching;
    // The window system multiplies these by the display size, so x and y are fractions of the
    // display from 0 to 1.
    m_mouse = {x, y};
    Sink()->OnMouseMove(m_mouse, {dx, dy});
}

void InputSys::InjectMouseLeave()
{
    const DispatchScope dispatching;
    Sink()->OnMouseLeave();
}

void InputSys::InjectOtherWindows(bool open)
{
    const DispatchScope dispatching;
    Sink()->OnOtherWindows(open);
}

void InputSys::InjectMouseWheel(float notches, int)
{
    const DispatchScope dispatching;
    Sink()->OnMouseWheel(notches);
}

void InputSys::InjectMouseDown(int button, int)
{
    const DispatchScope dispatching;
    Sink()->OnMouseButton(button, true);
}

void InputSys::InjectMouseUp(int button, int)
{
    const DispatchScope dispatching;
    Sink()->OnMouseButton(button, false);
}

void InputSys::InjectKeyDown(int keyCode, int)
{
    const DispatchScope dispatching;
    // A code outside the key table is not recorded, but it is still passed to the sink.
    if (keyCode >= 0 && keyCode < static_cast<int>(m_keys.size()))
        m_keys[static_cast<std::size_t>(keyCode)] = true;
    Sink()->OnKey(keyCode, true);
}

void InputSys::InjectKeyUp(int keyCode, int)
{
    const DispatchScope dispatching;
    if (keyCode >= 0 && keyCode < static_cast<int>(m_keys.size()))
        m_keys[static_cast<std::size_t>(keyCode)] = false;
    Sink()->OnKey(keyCode, false);
}

void InputSys::InjectChar(unsigned gbkChar)
{
    const DispatchScope dispatching;
    Sink()->OnChar(gbkChar);
}

bool InputSys::IsKeyDown(int keyCode) const
{
    // Codes outside the table read as up.
    return keyCode >= 0 && keyCode < static_cast<int>(m_keys.size()) && m_keys[static_cast<std::size_t>(keyCode)];
}

void InputSys::SetCompositionText(const std::string& text)
{
    // Repeating the same text does nothing, so the overlay is not rebuilt for an unchanged
    // composition.
    if (text == m_composition)
        return;
    m_composition = text;
    getWindowSys()->ShowComposition(text);
}

// Fills `pixels` with a one-pixel-wide caret bar in display pixels. For an Editbox it sits 4
// pixels in from the left plus the width of the visual text before the caret, centred on one line.
// For example, inner rect 100..300 by 50..80, line spacing 20 and 30 pixels of text give x = 134,
// y = 55 and a rect of 134,55,135,75. It returns false with no active Editbox or MultiLineEditbox.
bool InputSys::GetCaretRect(Rect& pixels) const
{
    CEGUI::GUIContext* context = Context();
    CEGUI::Window* root = context ? context->getRootWindow() : nullptr;
    CEGUI::Window* active = root ? root->getActiveChild() : nullptr;
    if (active == nullptr)
        return false;
    const auto* edit = dynamic_cast<const CEGUI::Editbox*>(active);
    const auto* multi = dynamic_cast<const CEGUI::MultiLineEditbox*>(active);
    if (edit == nullptr && multi == nullptr)
        return false;
    const CEGUI::Rectf inner = active->getUnclippedInnerRect().get();
    const CEGUI::Font* font = active->getFont();
    // Without a font the bar is as tall as the whole inner rect.
    const float lineHeight = font ? font->getLineSpacing() : inner.getHeight();
    float x = inner.left() + 4;
    float y = inner.top();
    if (edit != nullptr && font != nullptr) {
        const CEGUI::String& text = edit->getTextVisual();
        // The caret index is clamped so substr never runs past the text.
        const std::size_t caret = std::min<std::size_t>(edit->getCaretIndex(), text.length());
        x += font->getTextExtent(text.substr(0, caret));
        y = inner.top() + (inner.getHeight() - lineHeight) / 2;
    } else if (multi != nullptr) {
        // For a multi-line box the caret's line is not worked out: the bar sits on the last line,
        // and never above the top.
        y = std::max(inner.top(), inner.bottom() - lineHeight);
    }
    x = std::min(x, inner.right());
    pixels = {x, y, x + 1, y + lineHeight};
    return true;
}

void InputSys::Reset()
{
    m_mouse = {};
    // Every key is set to up, and the table keeps its size.
    m_keys.assign(m_keys.size(), false);
    m_composition.clear();
}

Texture* Render::createTexture(int width, int height, int)
{
    CGuiRenderer* renderer = Renderer();
    // A non-positive size, or one above the renderer's largest texture, gives nullptr without
    // asking the renderer.
    if (renderer == nullptr || width <= 0 || height <= 0 || width > static_cast<int>(renderer->getMaxTextureSize()) ||
        height > static_cast<int>(renderer->getMaxTextureSize()))
        return nullptr;
    Texture* texture = nullptr;
    // `texture` is set only when createTexture returns, so a failure leaves nullptr.
    Guarded("creating a texture", [&] {
        texture = &static_cast<CGuiTexture&>(renderer->createTexture(
            renderer->NewTextureName("Skarn/Program/"),
            CEGUI::Sizef(static_cast<float>(width), static_cast<float>(height))));
    });
    return texture;
}

void Render::destroyTexture(Texture* texture)
{
    // Does nothing without a renderer or for a null texture.
    if (CGuiRenderer* renderer = Renderer(); renderer != nullptr && texture != nullptr)
        renderer->destroyTexture(*texture);
}

void Render::DrawTexture(const Ogre::TexturePtr& texture, const Rect& area, const Rect& uv, std::uint32_t colour)
{
    CGuiRenderer* renderer = Renderer();
    if (renderer == nullptr || g_customDrawWindow == nullptr || !texture)
        return;
    // One GUI texture per engine texture name, following the texture that has it now.
    const CEGUI::String name = "Skarn/Engine/" + FromUtf8(texture->getName());
    // When the name is already wrapped but belongs to a different engine texture object, the old
    // wrap is destroyed and the new texture is wrapped under the same name.
    CGuiTexture* wrapped = renderer->isTextureDefined(name) ? &static_cast<CGuiTexture&>(renderer->getTexture(name))
                                                            : &renderer->WrapTexture(name, texture);
    if (wrapped->OgreTexture() != texture) {
        renderer->destroyTexture(name);
        wrapped = &renderer->WrapTexture(name, texture);
    }
    // `area` is in display fractions; it is turned into pixels relative to the window's outer
    // corner. For example, a 1000-pixel-wide display, area.left 0.1 and the window at x 50 give l
    // = 100 - 50 = 50.
    const CEGUI::Vector2f origin = g_customDrawWindow->getUnclippedOuterRect().get().d_min;
    const float w = renderer->getDisplaySize().d_width, h = renderer->getDisplaySize().d_height;
    const float l = area.left * w - origin.d_x, t = area.top * h - origin.d_y;
    const float r = area.right * w - origin.d_x, b = area.bottom * h - origin.d_y;
    const CEGUI::Colour tint(colour);
    CEGUI::Vertex corners[6];
    // Two triangles, (l,t)(l,b)(r,b) and (r,b)(r,t)(l,t), each corner carrying its UV and the same
    // tint.
    const float positions[6][4] = {{l, t, uv.left, uv.top},     {l, b, uv.left, uv.bottom},
                                   {r, b, uv.right, uv.bottom}, {r, b, uv.right, uv.bottom},
                                   {r, t, uv.right, uv.top},    {l, t, uv.left, uv.top}};
    for (int i = 0; i < 6; ++i) {
        corners[i].position = CEGUI::Vector3f(positions[i][0], positions[i][1], 0);
        corners[i].tex_coords = CEGUI::Vector2f(positions[i][2], positions[i][3]);
        corners[i].colour_val = tint;
    }
    CEGUI::GeometryBuffer& geometry = g_customDrawWindow->getGeometryBuffer();
    // The texture is made active before the append so that the quad is drawn with it.
    geometry.setActiveTexture(wrapped);
    geometry.appendGeometry(corners, 6);
}

}  // namespace Skarn
