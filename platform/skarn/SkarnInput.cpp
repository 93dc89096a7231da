#include "platform/skarn/SkarnCore.h"

#include <OGRE/OgreRenderWindow.h>

namespace Skarn {

InputSys& InputSys::Instance()
{
    static InputSys instance;
    return instance;
}

IInputSink* InputSys::Sink()
{
    return m_sink ? m_sink : getWindowSys();
}

void InputSys::InjectMouseMove(float x, float y, float dx, float dy)
{
    m_mouse = {x, y};
    Sink()->OnMouseMove(m_mouse, {dx, dy});
}

void InputSys::InjectMouseWheel(float notches, int)
{
    Sink()->OnMouseWheel(notches);
}

void InputSys::InjectMouseDown(int button, int)
{
    Sink()->OnMouseButton(button, true);
}

void InputSys::InjectMouseUp(int button, int)
{
    Sink()->OnMouseButton(button, false);
}

void InputSys::InjectKeyDown(int keyCode, int)
{
    if (keyCode >= 0 && keyCode < static_cast<int>(m_keys.size()))
        m_keys[static_cast<std::size_t>(keyCode)] = true;
    Sink()->OnKey(keyCode, true);
}

void InputSys::InjectKeyUp(int keyCode, int)
{
    if (keyCode >= 0 && keyCode < static_cast<int>(m_keys.size()))
        m_keys[static_cast<std::size_t>(keyCode)] = false;
    Sink()->OnKey(keyCode, false);
}

void InputSys::InjectChar(unsigned gbkChar)
{
    Sink()->OnChar(gbkChar);
}

bool InputSys::IsKeyDown(int keyCode) const
{
    return keyCode >= 0 && keyCode < static_cast<int>(m_keys.size()) && m_keys[static_cast<std::size_t>(keyCode)];
}

void InputSys::Reset()
{
    m_mouse = {};
    m_keys.assign(m_keys.size(), false);
}

void TimerSys::Update(float seconds)
{
    if (seconds > 0)
        m_time += seconds;
    ++m_frames;
}

void TimerSys::Reset()
{
    m_time = 0;
    m_frames = 0;
}

TimerSys* getTimerSys()
{
    static TimerSys timers;
    return &timers;
}

RenderSys& RenderSys::Instance()
{
    static RenderSys instance;
    return instance;
}

float RenderSys::GetPixelWidth() const
{
    return m_window ? static_cast<float>(m_window->getWidth()) : 1.0f;
}

float RenderSys::GetPixelHeight() const
{
    return m_window ? static_cast<float>(m_window->getHeight()) : 1.0f;
}

void QuadRenderer::DrawQuad(const Rect& area, const std::string& texture, const Rect& uv, std::uint32_t colour,
                            bool blend)
{
    m_quads.push_back({area, texture, uv, colour, blend});
}

}  // namespace Skarn
