#include "shell/GuiInputRouter.h"

#include "platform/skarn/SkarnCore.h"
#include "platform/win32/Tick.h"

#include <cstdlib>

namespace {
constexpr int kKeyF3 = 0x3D;
constexpr int kRightButton = 1;
}  // namespace

int CGuiInputRouter::MapMouseButton(int oisButton)
{
    switch (oisButton) {
    case 1: return 2;
    case 2: return 1;
    default: return 0;
    }
}

bool CGuiInputRouter::IsCursorOutsideGui(const MouseSample& mouse) const
{
    if (mouse.absX < 1 || mouse.absX >= mouse.width || mouse.absY < 0 || mouse.absY >= mouse.height)
        return true;
    int over = m_host.cursorOverMainWindow ? m_host.cursorOverMainWindow() : -1;
    if (over < 0)
        return false;
    return over == 0;
}

void CGuiInputRouter::Frame(UINT message, const MouseSample& mouse)
{
    if (m_host.frameButton)
        m_host.frameButton(message, mouse.absX, mouse.absY);
}

void CGuiInputRouter::MouseMoved(const MouseSample& mouse)
{
    Frame(WM_MOUSEMOVE, mouse);
    if (IsCursorOutsideGui(mouse))
        return;
    auto& input = Skarn::InputSys::Instance();
    if (mouse.relZ != 0) {
        // A poll may bring motion and the wheel together (the pointer moved onto a list and
        // turned its wheel): the wheel turns what is under the pointer where it is now.
        FollowPointer(mouse);
        input.InjectMouseWheel(static_cast<float>(mouse.relZ) / 120.0f, 0);
        return;
    }
    float w = static_cast<float>(mouse.width > 0 ? mouse.width : 1);
    float h = static_cast<float>(mouse.height > 0 ? mouse.height : 1);
    input.InjectMouseMove(static_cast<float>(mouse.absX) / w, static_cast<float>(mouse.absY) / h,
                          static_cast<float>(mouse.relX) / w, static_cast<float>(mouse.relY) / h);
}

// The input device reports the buttons of a poll before its motion: a press or release
// that comes with the pointer elsewhere first moves the GUI's pointer to it.
void CGuiInputRouter::FollowPointer(const MouseSample& mouse)
{
    const float w = static_cast<float>(mouse.width > 0 ? mouse.width : 1);
    const float h = static_cast<float>(mouse.height > 0 ? mouse.height : 1);
    const Skarn::Point at{static_cast<float>(mouse.absX) / w, static_cast<float>(mouse.absY) / h};
    auto& input = Skarn::InputSys::Instance();
    const Skarn::Point gui = input.GetMouseAbsPos();
    if (gui.x != at.x || gui.y != at.y)
        input.InjectMouseMove(at.x, at.y, 0, 0);
}

void CGuiInputRouter::MousePressed(const MouseSample& mouse, int oisButton)
{
    if (IsCursorOutsideGui(mouse))
        return;
    FollowPointer(mouse);
    auto& input = Skarn::InputSys::Instance();
    Skarn::Window* window = Skarn::getWindowSys()->GetWindowAt(input.GetMouseAbsPos(), 0);
    const std::string windowName = window != nullptr ? window->GetAbsoluteWindowName() : std::string();
    if (m_nameProbe) {
        if (m_host.debugOutput)
            m_host.debugOutput(window ? windowName + "\n" : std::string("No Window\n"));
        m_nameProbe = false;
    }
    const bool left = oisButton == 0;
    const std::uint32_t now = mouse.time != 0 ? mouse.time : GetTickCount();
    const bool twice = left && now - m_lastClick <= kDoubleClickMs && std::abs(mouse.absX - m_lastClickX) <= kDoubleClickPixels &&
                       std::abs(mouse.absY - m_lastClickY) <= kDoubleClickPixels;
    // The second press of a double click on another window than the first one's (a window
    // that appeared under the pointer after the first click, as a room's screen in place of
    // the room list) is not meant for it: neither the press nor its release reach the GUI.
    const bool stray = twice && (window != m_firstWindow || windowName != m_firstWindowName);
    if (!stray && !(m_host.hitCaption && m_host.hitCaption())) {
        m_pressed = true;
        input.InjectMouseDown(MapMouseButton(oisButton), 0);
    }
    if (left) {
        Frame(twice ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN, mouse);
        m_lastClick = twice ? 0 : now;
        m_lastClickX = mouse.absX;
        m_lastClickY = mouse.absY;
        m_firstWindow = window;
        m_firstWindowName = windowName;
    }
}

void CGuiInputRouter::MouseReleased(const MouseSample& mouse, int oisButton)
{
    if (oisButton == 0)
        Frame(WM_LBUTTONUP, mouse);
    if (m_pressed) {
        if (!IsCursorOutsideGui(mouse))
            FollowPointer(mouse);
        Skarn::InputSys::Instance().InjectMouseUp(MapMouseButton(oisButton), 0);
        if (oisButton == kRightButton)
            Skarn::ClearDragItem();
    }
    m_pressed = false;
}

void CGuiInputRouter::KeyPressed(int oisKey)
{
    Skarn::InputSys::Instance().InjectKeyDown(oisKey, 0);
    if (oisKey == kKeyF3)
        m_nameProbe = true;
}

void CGuiInputRouter::KeyReleased(int oisKey)
{
    Skarn::InputSys::Instance().InjectKeyUp(oisKey, 0);
}
