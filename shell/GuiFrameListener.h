// The frame listener of the 3D engine: reads the mouse from the render window (through an X
// connection of its own, platform/win32/widgets/FramePointer.h), takes keys from the frame
// window's key events and hands both to the GUI through the input router. The render engine
// advances it once per frame of the loop, before the frame is drawn (Advance): the GUI's
// handlers run there, never inside the engine's drawing.
#pragma once

#include "shell/GuiInputRouter.h"

#include <OGRE/OgreFrameListener.h>
#include <OIS.h>

#include <cstdint>
#include <memory>
#include <string>

namespace win32 {
class FramePointer;
}

namespace Ogre {
class Camera;
class RenderWindow;
}  // namespace Ogre

class GuiFrameListener : public Ogre::FrameListener, public OIS::KeyListener {
public:
    // `mouseWindow` is the X window the mouse is read from: the render window's own child
    // window, where no other client takes button presses. Raises std::runtime_error when
    // the mouse cannot be had.
    GuiFrameListener(Ogre::RenderWindow* window, Ogre::Camera* camera, std::uint64_t mouseWindow,
                     CGuiInputRouter::Host host);
    ~GuiFrameListener() override;

    // False once the render window is closed (no more frames then).
    bool frameStarted(const Ogre::FrameEvent& event) override;
    // The frame's time went on by `seconds`: the mouse's events (when `takeInput`) and the
    // GUI's timers.
    void Advance(float seconds, bool takeInput);

    bool keyPressed(const OIS::KeyEvent& event) override;
    bool keyReleased(const OIS::KeyEvent& event) override;

    // A key of the frame window (an OIS key code), delivered as the keyboard would.
    void InjectFrameKey(int oisKey, bool down);

    // While the left button is held from a press on the render window: hands that press to
    // the window manager, which moves `topLevel` (the frame's X window) with the pointer
    // until the button goes up; the GUI hears the press end when the event it is handling
    // now is over. False (nothing handed over) when no window manager moves windows on
    // request or the button is not held.
    bool MoveByWindowManager(std::uint64_t topLevel);

    // The render window's size changed: the mouse area follows.
    void windowResized(Ogre::RenderWindow* window);
    // The render window closes: the input devices are released.
    void windowClosed(Ogre::RenderWindow* window);

    void showDebugOverlay(bool) {}
    CGuiInputRouter& Router() { return m_router; }

private:
    // The mouse's events that wait, as one poll of the mouse device: its motion summed up
    // (told after the buttons, with the wheel's turns), and at most one press or release of
    // a button, so that the GUI handles each click in a frame of its own.
    void TakeMouseEvents();
    // The press handed to the window manager ends for the GUI.
    void EndHandedPress();

    Ogre::RenderWindow* m_window;
    Ogre::Camera* m_camera;
    OIS::InputManager* m_inputManager = nullptr;
    OIS::JoyStick* m_joystick = nullptr;
    std::unique_ptr<win32::FramePointer> m_pointer;
    MouseSample m_mouse;
    bool m_started = false;  // the first frame took the mouse's events
    bool m_leftHeld = false;
    // A press was handed to the window manager and the GUI has yet to hear it end.
    bool m_pressHandedOver = false;
    // The window the window manager was last asked to move, until the next press: a release
    // that comes here meanwhile means it never took the pointer.
    std::uint64_t m_movedWindow = 0;
    CGuiInputRouter m_router;
    bool m_closed = false;
};
