/*
 * Turns the render window's input into GUI calls through the router. The constructor opens a
 * pointer reader on an X window and an OIS input system with an optional joystick. Each Advance
 * drains queued pointer events into m_mouse, the MouseSample handed to the router, then ticks the
 * GUI's timers. Keys come in through the OIS key callbacks or InjectFrameKey. A left press handed
 * to the window manager is tracked by m_leftHeld, m_movedWindow and m_pressHandedOver, so the GUI
 * still hears one release for it.
 */
#include "shell/GuiFrameListener.h"

#include "platform/skarn/Logger.h"
#include "platform/skarn/SkarnCore.h"
#include "platform/win32/widgets/FramePointer.h"

#include <OGRE/OgreRenderWindow.h>

#include <stdexcept>

namespace {
// The device's button numbers of X's buttons 1 (left), 2 (middle) and 3 (right).
constexpr int kMouseButtons[] = {0, 0, 2, 1};
// The router's number for the left button, used when a press handed to the window manager is ended
// for the GUI.
constexpr int kLeftButton = 0;
// One notch of the wheel, as the device counts it.
constexpr int kWheelNotch = 120;
}  // namespace

GuiFrameListener::GuiFrameListener(Ogre::RenderWindow* window, Ogre::Camera* camera, std::uint64_t mouseWindow,
                                   CGuiInputRouter::Host host)
    : m_window(window), m_camera(camera), m_router(std::move(host))
{
    Skarn::Logger::Instance().LogMsg("*** Initializing OIS ***");
    std::string error;
    // Without a pointer reader no frame could take mouse input, so construction throws with the
    // reader's reason rather than leave m_pointer null.
    m_pointer = win32::FramePointer::Open(static_cast<std::uint32_t>(mouseWindow), error);
    if (m_pointer == nullptr)
        throw std::runtime_error("the mouse cannot be read: " + error);
    // The mouse starts where the pointer is; it is not moved.
    if (!m_pointer->Position(m_mouse.absX, m_mouse.absY))
        m_mouse.absX = m_mouse.absY = -1;
    OIS::ParamList params;
    // The same X window id goes to OIS as a decimal string; only a joystick is created from this
    // system here.
    params.insert({"WINDOW", std::to_string(mouseWindow)});
    m_inputManager = OIS::InputManager::createInputSystem(params);
    if (m_inputManager->getNumberOfDevices(OIS::OISJoyStick) > 0) {
        try {
            // A joystick that is listed but fails to open leaves m_joystick null, which Advance
            // and windowClosed both check.
            m_joystick = static_cast<OIS::JoyStick*>(m_inputManager->createInputObject(OIS::OISJoyStick, true, ""));
        } catch (const OIS::Exception&) {
            m_joystick = nullptr;
        }
    }
    // Fills the mouse area before the first poll, so the router never works with the default 1x1
    // size.
    windowResized(window);
    Skarn::Logger::Instance().LogMsg("*** Initializing OIS OK*****");
}

GuiFrameListener::~GuiFrameListener()
{
    // windowClosed ignores a repeat call, so this does nothing when the window already closed.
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
        TakeMouseEvents();
        if (m_joystick)
            m_joystick->capture();
    }
    // Timers advance even on frames that take no input.
    Skarn::getTimerSys()->Update(seconds);
}

void GuiFrameListener::TakeMouseEvents()
{
    m_mouse.relX = m_mouse.relY = m_mouse.relZ = 0;
    // The GUI learns where the pointer stands in the first frame, before it first draws.
    bool moved = !m_started && m_mouse.absX >= 0;
    m_started = true;
    win32::FramePointer::Event event;
    while (m_pointer->Next(event)) {
        // A press or release tells where it was too.
        if (event.x != m_mouse.absX || event.y != m_mouse.absY) {
            // Example: pointer at (10,10), a motion to (15,12), then a press there: relX becomes 5
            // and relY 2, the press is routed, and MouseMoved with that sum follows after the
            // loop.
            m_mouse.relX += event.x - m_mouse.absX;
            m_mouse.relY += event.y - m_mouse.absY;
            m_mouse.absX = event.x;
            m_mouse.absY = event.y;
            moved = true;
        }
        if (event.kind == win32::FramePointer::Kind::Motion)
            continue;
        m_mouse.time = event.time;
        // The wheel: a notch each time its button goes up.
        if (event.button == 4 || event.button == 5) {
            if (event.kind == win32::FramePointer::Kind::Release) {
                // Two releases of button 4 in one poll give relZ 240, which the router divides by
                // 120 into a wheel step of 2.0.
                m_mouse.relZ += event.button == 4 ? kWheelNotch : -kWheelNotch;
                moved = true;
            }
            continue;
        }
        if (event.button < 1 || event.button > 3)
            continue;
        const int button = kMouseButtons[event.button];
        if (event.kind == win32::FramePointer::Kind::Press) {
            // Any press resets m_leftHeld and forgets an earlier handover, so only a left press
            // still down allows MoveByWindowManager.
            m_leftHeld = event.button == 1;
            m_movedWindow = 0;
            m_router.MousePressed(m_mouse, button);
        } else {
            if (event.button == 1)
                m_leftHeld = false;
            if (event.button == 1 && m_movedWindow != 0) {
                // The window manager was asked to move the frame but never took the pointer:
                // the GUI heard this press end already.
                m_pointer->CancelWindowManagerMove(static_cast<std::uint32_t>(m_movedWindow));
                m_movedWindow = 0;
                // This release was never routed, so the loop goes on and may still deliver a click
                // this frame.
                continue;
            }
            m_router.MouseReleased(m_mouse, button);
        }
        // If the GUI's handler called MoveByWindowManager, it hears the left release right after
        // that handler; the break leaves later events queued for the next frame.
        EndHandedPress();
        break;
    }
    if (moved)
        m_router.MouseMoved(m_mouse);
    EndHandedPress();
}

bool GuiFrameListener::MoveByWindowManager(std::uint64_t topLevel)
{
    if (!m_pointer || !m_leftHeld || topLevel == 0 || !m_pointer->WindowManagerMoves())
        return false;
    m_pointer->HandPressToWindowManager(static_cast<std::uint32_t>(topLevel));
    // Clearing m_leftHeld stops a second handover of the same press; m_movedWindow stays until the
    // next press so a release arriving here can cancel the move.
    m_leftHeld = false;
    m_movedWindow = topLevel;
    m_pressHandedOver = true;
    return true;
}

void GuiFrameListener::EndHandedPress()
{
    if (!m_pressHandedOver)
        return;
    m_pressHandedOver = false;
    m_router.MouseReleased(m_mouse, kLeftButton);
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

void GuiFrameListener::InjectFrameKey(int oisKey, bool down)
{
    // Goes through keyPressed and keyReleased with no device and no text, so injected keys reach
    // the router the same way OIS keys do.
    OIS::KeyEvent event(nullptr, static_cast<OIS::KeyCode>(oisKey), 0);
    if (down)
        keyPressed(event);
    else
        keyReleased(event);
}

void GuiFrameListener::windowResized(Ogre::RenderWindow* window)
{
    if (!window)
        return;
    m_mouse.width = static_cast<int>(window->getWidth());
    m_mouse.height = static_cast<int>(window->getHeight());
}

void GuiFrameListener::windowClosed(Ogre::RenderWindow* window)
{
    if (window != m_window || m_closed)
        return;
    m_pointer.reset();
    if (m_inputManager) {
        // The joystick is destroyed through the input system before that system is destroyed.
        if (m_joystick)
            m_inputManager->destroyInputObject(m_joystick);
        m_joystick = nullptr;
        OIS::InputManager::destroyInputSystem(m_inputManager);
        m_inputManager = nullptr;
    }
    // From here frameStarted returns false and Advance returns at once.
    m_closed = true;
}
