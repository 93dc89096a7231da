// Link hover and clicks, the link cursor, the shadow settings and animations.
#include "richtext/HtmlTextDrawer.h"

#include <algorithm>
#include <cmath>

#include "platform/win32/CodePage.h"
#include "platform/win32/MessageQueue.h"
#include "platform/win32/Process.h"

namespace richtext {

// Offsets are kept within plus or minus kMaxLength, darkness within 0..100 and both spreads within
// 0..255.
void CHtmlTextDrawer::SetShadow(int dx, int dy, int darkness, int kind, int spreadX, int spreadY)
{
    m_shadowDx = std::clamp(dx, -kMaxLength, kMaxLength);
    m_shadowDy = std::clamp(dy, -kMaxLength, kMaxLength);
    m_shadowDarkness = std::clamp(darkness, 0, 100);
    m_shadowKind = kind;
    m_shadowSpreadX = std::clamp(spreadX, 0, 255);
    m_shadowSpreadY = std::clamp(spreadY, 0, 255);
    // Darkness maps to a grey from white to black: 50 gives lround(127.5) = 128, 100 gives 0 and 0
    // gives 255.
    const int grey = static_cast<int>(std::lround(255.0 * (100 - m_shadowDarkness) / 100.0));
    m_shadowColor = RGB(grey, grey, grey);
}

void CHtmlTextDrawer::LoadHandCursor()
{
    if (!m_linkCursor)
        m_linkCursor = std::make_shared<const CCursor>();
}

void CHtmlTextDrawer::SetHandCursor(HCURSOR cursor)
{
    // Passing the cursor already held does nothing, and a null cursor falls back to the one
    // LoadHandCursor makes.
    if (cursor && cursor == m_linkCursor)
        return;
    m_linkCursor = std::move(cursor);
    if (!m_linkCursor)
        LoadHandCursor();
}

void CHtmlTextDrawer::SetHoverNotify(HWND window, UINT message, LPARAM param)
{
    m_hoverWindow = window;
    // Without a window the message and parameter are zeroed, so NotifyHover then sends nothing.
    m_hoverMessage = window ? message : 0;
    m_hoverParam = window ? param : 0;
}

void CHtmlTextDrawer::SetLinkNotify(HWND window, UINT message, LPARAM param)
{
    m_linkWindow = window;
    m_linkMessage = window ? message : 0;
    m_linkParam = window ? param : 0;
}

void CHtmlTextDrawer::NotifyHover()
{
    // The hovered link number travels in wParam through LPARAM, so -2 is sign-extended and the
    // receiver can cast it back to a negative number.
    if (m_hoverWindow && m_hoverMessage)
        ::SendMessage(m_hoverWindow, m_hoverMessage, static_cast<WPARAM>(static_cast<LPARAM>(m_hoveredLink)),
                      m_hoverParam);
}

bool CHtmlTextDrawer::OnMouseMove(Point point)
{
    // Where areas overlap, the first one holding the point wins.
    auto hit = std::find_if(m_linkAreas.begin(), m_linkAreas.end(),
                            [&](const HtmlLinkArea& area) { return area.rect.Holds(point); });
    if (hit == m_linkAreas.end()) {
        // -2 marks that no link is hovered, and a notification goes out only when the hovered
        // number changes.
        if (m_hoveredLink != -2) {
            m_hoveredLink = -2;
            NotifyHover();
        }
        return false;
    }
    const bool withTarget = !hit->target.empty();
    if (m_hoveredLink != hit->number) {
        m_hoveredLink = hit->number;
        NotifyHover();  // may change the areas: nothing of `hit` is read after this
    }
    // The cursor handler runs on every move over a link with a target, not only on entering it. A
    // link without a target returns false, the same as empty space.
    if (withTarget && m_linkCursor) {
        if (m_cursorHandler)
            m_cursorHandler(m_linkCursor);
        return true;
    }
    return false;
}

void CHtmlTextDrawer::OnClick(Point point)
{
    auto hit = std::find_if(m_linkAreas.begin(), m_linkAreas.end(),
                            [&](const HtmlLinkArea& area) { return area.rect.Holds(point); });
    if (hit == m_linkAreas.end() || hit->target.empty())
        return;
    const std::string target = win32::Utf8ToGbk(hit->target);  // the areas may change meanwhile
    // Kind 1 opens the target through OpenLink, and kind 2 hands its GBK text to the owner's
    // window. The wParam pointer refers to the local copy, so it is valid only while SendMessage
    // runs.
    if (hit->kind == 1)
        OpenLink(target.c_str(), 5);
    else if (hit->kind == 2 && m_linkWindow && m_linkMessage)
        ::SendMessage(m_linkWindow, m_linkMessage, reinterpret_cast<WPARAM>(target.c_str()), m_linkParam);
}

bool CHtmlTextDrawer::OpenLink(const char* target, int showCommand)
{
    (void)showCommand;
    if (!target || !win32::IsOpenableUrl(target))
        return false;  // local files and programs are never opened from a link
    return win32::OpenUrl(target);
}

bool CHtmlTextDrawer::StepAnimations()
{
    bool changed = false;
    for (HtmlAnimation& animation : m_animations) {
        if (animation.frameCount <= 0)
            continue;
        // A frame lasts ticksPerFrame calls and wraps at frameCount: with 3 and 4 the frame moves
        // 0,1,2,3,0, one step every third call. The result tells whether any frame moved.
        if (++animation.tick >= animation.ticksPerFrame) {
            animation.tick = 0;
            animation.frame = animation.frame + 1 >= animation.frameCount ? 0 : animation.frame + 1;
            changed = true;
        }
    }
    return changed;
}

}  // namespace richtext
