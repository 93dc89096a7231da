// The frame listener of the 3D engine: reads the mouse with OIS from the render window,
// takes keys from the frame window's key events and hands both to the GUI through the input
// router. The render engine advances it once per frame of the loop, before the frame is
// drawn (Advance): the GUI's handlers run there, never inside the engine's drawing.
#pragma once

#include "shell/GuiInputRouter.h"

#include <OGRE/OgreFrameListener.h>
#include <OIS.h>

#include <cstdint>
#include <string>

namespace Ogre {
class Camera;
class RenderWindow;
}  // namespace Ogre

class GuiFrameListener : public Ogre::FrameListener, public OIS::MouseListener, public OIS::KeyListener {
public:
    // `oisWindow` is the X window the mouse is read from: the render window's own child
    // window, where no other client selects button presses. Raises OIS::Exception when
    // the mouse cannot be had.
    GuiFrameListener(Ogre::RenderWindow* window, Ogre::Camera* camera, std::uint64_t oisWindow,
                     CGuiInputRouter::Host host);
    ~GuiFrameListener() override;

    // False once the render window is closed (no more frames then).
    bool frameStarted(const Ogre::FrameEvent& event) override;
    // The frame's time went on by `seconds`: the mouse's events (when `takeInput`) and the
    // GUI's timers.
    void Advance(float seconds, bool takeInput);

    bool keyPressed(const OIS::KeyEvent& event) override;
    bool keyReleased(const OIS::KeyEvent& event) override;
    bool mouseMoved(const OIS::MouseEvent& event) override;
    bool mousePressed(const OIS::MouseEvent& event, OIS::MouseButtonID button) override;
    bool mouseReleased(const OIS::MouseEvent& event, OIS::MouseButtonID button) override;

    // A key of the frame window (an OIS key code), delivered as the keyboard would.
    void InjectFrameKey(int oisKey, bool down);

    // The render window's size changed: the mouse area follows.
    void windowResized(Ogre::RenderWindow* window);
    // The render window closes: the input devices are released.
    void windowClosed(Ogre::RenderWindow* window);

    void showDebugOverlay(bool) {}
    CGuiInputRouter& Router() { return m_router; }

private:
    MouseSample Sample(const OIS::MouseState& state) const;

    Ogre::RenderWindow* m_window;
    Ogre::Camera* m_camera;
    OIS::InputManager* m_inputManager = nullptr;
    OIS::Mouse* m_mouse = nullptr;
    OIS::JoyStick* m_joystick = nullptr;
    CGuiInputRouter m_router;
    bool m_closed = false;
};
