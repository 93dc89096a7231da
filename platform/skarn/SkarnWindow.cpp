#include "platform/skarn/SkarnCore.h"

#include <OGRE/OgreResourceGroupManager.h>
#include <OGRE/OgreRoot.h>

#include <algorithm>

namespace Skarn {

namespace {
constexpr std::uint32_t kRootFill = 0xFF20242C;  // the root's colour when it has no picture
}

Window::Window(std::string name, Window* parent) : m_name(std::move(name)), m_parent(parent) {}

Window::~Window() = default;

std::string Window::GetAbsoluteWindowName() const
{
    return m_parent ? m_parent->GetAbsoluteWindowName() + "/" + m_name : m_name;
}

Rect Window::GetAbsoluteRect() const
{
    if (!m_parent)
        return m_area;
    Rect outer = m_parent->GetAbsoluteRect();
    float w = outer.Width(), h = outer.Height();
    return {outer.left + m_area.left * w, outer.top + m_area.top * h, outer.left + m_area.right * w,
            outer.top + m_area.bottom * h};
}

void Window::SetBackground(const std::string& imageName, std::uint32_t colour)
{
    m_background = imageName;
    m_colour = colour;
}

Window* Window::AddChild(const std::string& name)
{
    m_children.push_back(std::make_unique<Window>(name, this));
    return m_children.back().get();
}

Window* Window::GetWindowAt(Point position)
{
    if (!m_visible || !GetAbsoluteRect().Contains(position))
        return nullptr;
    for (auto it = m_children.rbegin(); it != m_children.rend(); ++it)
        if (Window* hit = (*it)->GetWindowAt(position))
            return hit;
    return this;
}

void Window::Draw(QuadRenderer& render) const
{
    if (!m_visible)
        return;
    const Image* image = m_background.empty() ? nullptr : String2Image(m_background.c_str());
    if (image && !image->GetTextureName().empty()) {
        render.DrawQuad(GetAbsoluteRect(), image->GetTextureName(), {0, 0, 1, 1}, m_colour,
                        image->HasAlpha() || (m_colour >> 24) != 0xFF);
    } else if (!m_background.empty() || !m_parent) {
        std::uint32_t colour = m_parent ? m_colour : kRootFill;
        render.DrawQuad(GetAbsoluteRect(), "", {0, 0, 1, 1}, colour, (colour >> 24) != 0xFF);
    }
    for (const auto& child : m_children)
        child->Draw(render);
}

void WindowSys::SetRootName(const char* name)
{
    Reset();
    m_root = std::make_unique<Window>(name ? name : "", nullptr);
    std::string imageName = m_root->GetName() + ":background";
    auto* groups = Ogre::ResourceGroupManager::getSingletonPtr();
    if (groups && groups->resourceGroupExists("UIResource") &&
        groups->resourceExists("UIResource", "background.png")) {
        Image* image = CreateImage(imageName.c_str());
        if (image && image->loadfromfile("background.png", "UIResource"))
            m_root->SetBackground(imageName, 0xFFFFFFFF);
    }
}

Window* WindowSys::GetWindowAt(Point position, int)
{
    return m_root ? m_root->GetWindowAt(position) : nullptr;
}

void WindowSys::Draw(QuadRenderer& render) const
{
    if (m_root)
        m_root->Draw(render);
}

void WindowSys::setGlobalColor(std::uint32_t diffuse, std::uint32_t ambient)
{
    m_diffuse = diffuse;
    m_ambient = ambient;
}

void WindowSys::GlobalReplace(const char* from, const char* to)
{
    m_replaceFrom = from ? from : "";
    m_replaceTo = (to && !m_replaceFrom.empty()) ? to : "";
}

void WindowSys::AddWindowEventListener(IWindowEventListener* listener)
{
    if (listener && std::find(m_eventListeners.begin(), m_eventListeners.end(), listener) == m_eventListeners.end())
        m_eventListeners.push_back(listener);
}

void WindowSys::RemoveWindowEventListener(IWindowEventListener* listener)
{
    m_eventListeners.erase(std::remove(m_eventListeners.begin(), m_eventListeners.end(), listener),
                           m_eventListeners.end());
}

void WindowSys::FireWindowEvent(int type, Window* window)
{
    // A listener may remove itself while it is told.
    const std::vector<IWindowEventListener*> listeners = m_eventListeners;
    for (IWindowEventListener* listener : listeners)
        if (std::find(m_eventListeners.begin(), m_eventListeners.end(), listener) != m_eventListeners.end())
            listener->OnWindowEvent(type, window);
}

void WindowSys::Reset()
{
    m_hover = m_pressed = m_dragItem = nullptr;
    m_root.reset();
    m_layers.clear();
}

void WindowSys::OnMouseMove(Point position, Point)
{
    m_hover = GetWindowAt(position, 0);
}

void WindowSys::OnMouseButton(int, bool down)
{
    m_pressed = down ? GetWindowAt(InputSys::Instance().GetMouseAbsPos(), 0) : nullptr;
    if (down && m_pressed)
        FireWindowEvent(kWindowEventMouseDown, m_pressed);
}

WindowSys* getWindowSys()
{
    static WindowSys windows;
    return &windows;
}

void ClearDragItem()
{
    getWindowSys()->ClearDragItem();
}

}  // namespace Skarn
