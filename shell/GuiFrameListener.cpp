#include "shell/GuiFrameListener.h"

#include "platform/skarn/Logger.h"
#include "platform/skarn/SkarnCore.h"

#include <OGRE/OgreRenderWindow.h>

GuiFrameListener::GuiFrameListener(Ogre::RenderWindow* window, Ogre::Camera* camera, std::uint64_t oisWindow,
                                   CGuiInputRouter::Host host)
    : m_window(window), m_camera(camera), m_router(std::move(host))
{
    Skarn::Logger::Instance().LogMsg("*** Initializing OIS ***");
    OIS::ParamList params;
    params.insert({"WINDOW", std::to_string(oisWindow)});
    // Nothing is grabbed: the pointer and the keyboard stay the desktop's.
    params.insert({"x11_mouse_grab", "false"});
    params.insert({"x11_mouse_hide", "false"});
    params.insert({"x11_keyboard_grab", "false"});
    params.insert({"XAutoRepeatOn", "true"});
    m_inputManager = OIS::InputManager::createInputSystem(params);
    try {
        m_mouse = static_cast<OIS::Mouse*>(m_inputManager->createInputObject(OIS::OISMouse, true, ""));
    } catch (...) {
        OIS::InputManager::destroyInputSystem(m_inputManager);
        m_inputManager = nullptr;
        throw;
    }
    m_mouse->setEventCallback(this);
    // The mouse starts where OIS put the pointer (6, 6 of the window), not at 0, 0.
    const OIS::MouseState& state = m_mouse->getMouseState();
    const_cast<OIS::MouseState&>(state).X.abs = 6;
    const_cast<OIS::MouseState&>(state).Y.abs = 6;
    if (m_inputManager->getNumberOfDevices(OIS::OISJoyStick) > 0) {
        try {
            m_joystick = static_cast<OIS::JoyStick*>(m_inputManager->createInputObject(OIS::OISJoyStick, true, ""));
        } catch (const OIS::Exception&) {
            m_joystick = nullptr;
        }
    }
    windowResized(window);
    Skarn::Logger::Instance().LogMsg("*** Initializing OIS OK*****");
}

GuiFrameListener::~GuiFrameListener()
{
    windowClosed(m_window);
}

bool GuiFrameListener::frameStarted(const Ogre::FrameEvent&)
{
    return !m_closed;
}

void GuiFrameListener::Advance(float seconds, bool takeInput)
{
    if (m_closed)
        return;
    if (takeInput) {
        if (m_mouse)
            m_mouse->capture();
        if (m_joystick)
            m_joystick->capture();
    }
    Skarn::getTimerSys()->Update(seconds);
}

bool GuiFrameListener::keyPressed(const OIS::KeyEvent& event)
{
    m_router.KeyPressed(event.key);
    return true;
}

bool GuiFrameListener::keyReleased(const OIS::KeyEvent& event)
{
    m_router.KeyReleased(event.key);
    return true;
}

MouseSample GuiFrameListener::Sample(const OIS::MouseState& state) const
{
    MouseSample sample;
    sample.absX = state.X.abs;
    sample.absY = state.Y.abs;
    sample.relX = state.X.rel;
    sample.relY = state.Y.rel;
    sample.relZ = state.Z.rel;
    sample.width = state.width;
    sample.height = state.height;
    return sample;
}

bool GuiFrameListener::mouseMoved(const OIS::MouseEvent& event)
{
    m_router.MouseMoved(Sample(event.state));
    return true;
}

bool GuiFrameListener::mousePressed(const OIS::MouseEvent& event, OIS::MouseButtonID button)
{
    m_router.MousePressed(Sample(event.state), static_cast<int>(button));
    return false;
}

bool GuiFrameListener::mouseReleased(const OIS::MouseEvent& event, OIS::MouseButtonID button)
{
    m_router.MouseReleased(Sample(event.state), static_cast<int>(button));
    return false;
}

void GuiFrameListener::InjectFrameKey(int oisKey, bool down)
{
    OIS::KeyEvent event(nullptr, static_cast<OIS::KeyCode>(oisKey), 0);
    if (down)
        keyPressed(event);
    else
        keyReleased(event);
}

void GuiFrameListener::windowResized(Ogre::RenderWindow* window)
{
    if (!window || !m_mouse)
        return;
    const OIS::MouseState& state = m_mouse->getMouseState();
    state.width = static_cast<int>(window->getWidth());
    state.height = static_cast<int>(window->getHeight());
}

void GuiFrameListener::windowClosed(Ogre::RenderWindow* window)
{
    if (window != m_window || !m_inputManager)
        return;
    if (m_mouse)
        m_inputManager->destroyInputObject(m_mouse);
    if (m_joystick)
        m_inputManager->destroyInputObject(m_joystick);
    m_mouse = nullptr;
    m_joystick = nullptr;
    OIS::InputManager::destroyInputSystem(m_inputManager);
    m_inputManager = nullptr;
    m_closed = true;
}
