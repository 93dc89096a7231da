/*
 * The drop-down button's behaviour. A left press on the body starts a click that a release
 * completes and a drag outside cancels. A left press on the right strip builds a fresh menu, pops
 * it up through showMenu and keeps the shown state until a posted reset after the menu hides. Both
 * the click and a chosen item reach the owner through Command, which does nothing while onCommand
 * is unset. Keys are passed on to the window's focused widget, and painting adds the divider and
 * arrow over the base button.
 */
#include "room/dialogs/MenuButton.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include "platform/kavrel/KavrelText.h"
#include "platform/kavrel/SkinAttribute.h"

CMenuButton::CMenuButton(int controlId, QWidget* parent) : CSkinButton(parent), m_id(controlId)
{
    // popup returns at once, so a choice arrives later through the triggered signal, never as a
    // return value.
    showMenu = [](Kavrel::CSkinMenu& menu, QPoint screen) { menu.popup(screen); };
}

void CMenuButton::DropMenu(QPoint screen)
{
    // Each drop builds a new menu; assigning destroys the previous one together with its
    // connections.
    m_menu = std::make_unique<Kavrel::CSkinMenu>();
    BuildDropMenu(*m_menu);
    // Item ids travel in each action's data; an action without data gives 0.
    QObject::connect(m_menu.get(), &QMenu::triggered, this,
                     [this](QAction* action) { Command(action->data().toUInt()); });
    // The shown state ends once the press that may have closed the menu has been handled:
    // a press on the strip while the menu is open only closes it.
    QObject::connect(m_menu.get(), &QMenu::aboutToHide, this, [this] {
        QTimer::singleShot(0, this, [this] {
            m_bMenuShown = false;
            update();
        });
    });
    showMenu(*m_menu, screen);
}

void CMenuButton::SetMenuColors(std::uint32_t left, std::uint32_t selected)
{
    m_crMenuLeft = left;
    m_crMenuSelected = selected;
}

void CMenuButton::BuildDropMenu(Kavrel::CSkinMenu& menu) const
{
    StyleRoomMenu(menu, m_crMenuLeft, m_crMenuSelected);
    menu.AppendMenu(Kavrel::CSkinMenu::MF_STRING, kJoinGame, "加入游戏");
    if (!m_bHideFindSeat)
        menu.AppendMenu(Kavrel::CSkinMenu::MF_STRING, kFindSeat, "查找座位");
}

bool CMenuButton::AddMenuItem(unsigned id, const char* gbkText, unsigned flags)
{
    const bool added = m_ownMenu.AppendMenu(flags, id, gbkText);
    // The flag only accumulates: nothing shown here clears it, so one success keeps it at 1.
    m_dwMenuChanged |= added ? 1u : 0u;
    return added;
}

bool CMenuButton::RemoveMenuItem(unsigned id, unsigned flags)
{
    const bool removed = m_ownMenu.RemoveMenu(id, flags);
    m_dwMenuChanged |= removed ? 1u : 0u;
    return removed;
}

unsigned CMenuButton::EnableMenuItem(unsigned id, unsigned flags)
{
    const unsigned before = m_ownMenu.EnableMenuItem(id, flags);
    // Unlike adding and removing, the menu's answer is ORed in as it is, so bits other than 1 can
    // appear.
    m_dwMenuChanged |= before;
    return before;
}

unsigned CMenuButton::CheckMenuItem(unsigned id, unsigned flags) { return m_ownMenu.CheckMenuItem(id, flags); }

void CMenuButton::OnQuickSeatMessage() { Command(kJoinGame); }

void CMenuButton::Command(unsigned id)
{
    if (onCommand)
        onCommand(id);
}

bool CMenuButton::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride: {
        QWidget* screen = window();
        // When nothing in the window has focus, its focus proxy takes the key instead.
        QWidget* owner = screen->focusWidget() != nullptr ? screen->focusWidget() : screen->focusProxy();
        // A key is never re-sent to the button itself, which would loop into this handler; either
        // way the event counts as handled.
        if (owner != nullptr && owner != this)
            QCoreApplication::sendEvent(owner, event);
        return true;
    }
    default:
        return CSkinButton::event(event);
    }
}

void CMenuButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        CSkinButton::mousePressEvent(event);
        return;
    }
    // A press while the menu is shown only clears the state; the menu's own hide also posts the
    // same reset.
    if (m_bMenuShown) {
        m_bMenuShown = false;
        update();
        return;
    }
    if (InStrip(event->position().toPoint())) {
        // The keyboard stays where it is: the menu takes it while it is open and gives it
        // back on closing, however it closes (a button of the screen never keeps it).
        m_bMenuShown = true;
        update();
        DropMenu(mapToGlobal(QPoint(0, height())));
        return;
    }
    // The pending click is tracked here because the base class's click signal is not used.
    m_bPressed = true;
    update();
    CSkinButton::mousePressEvent(event);
}

void CMenuButton::mouseMoveEvent(QMouseEvent* event)
{
    CSkinButton::mouseMoveEvent(event);
    // Once the pointer leaves, the click is gone for good: moving back inside does not restore it.
    if (m_bPressed && !rect().contains(event->position().toPoint())) {
        m_bPressed = false;
        setDown(false);
        update();
    }
}

void CMenuButton::mouseReleaseEvent(QMouseEvent* event)
{
    // A release after a cancelled drag, or of another button, sends no command.
    const bool click = m_bPressed && event->button() == Qt::LeftButton;
    if (click) {
        m_bPressed = false;
        update();
    }
    // The base's own click is not used: the command goes to the owner from here.
    setDown(false);
    if (click)
        Command(static_cast<unsigned>(m_id));
}

void CMenuButton::DrawDropArrow(QPainter& painter, int x, int y)
{
    // Row r spans x-r..x+r at y-r: the tip is the single pixel (x, y), and row 3 runs from x-3 to
    // x+3 at y-3.
    for (int row = 0; row < 4; ++row)
        painter.drawLine(x - row, y - row, x + row, y - row);
}

void CMenuButton::paintEvent(QPaintEvent* event)
{
    CSkinButton::paintEvent(event);
    QPainter painter(this);
    const QColor line = Kavrel::ToQColor(Kavrel::SkinAttribute().m_crControlBorder);
    painter.setPen(line);
    // The divider sits 16 pixels from the right edge, from y 4 to height-5; the arrow is centred
    // in the strip with its tip at height/2+2.
    const int strip = width() - kStripWidth;
    painter.drawLine(strip, 4, strip, height() - 5);
    painter.setPen(isEnabled() ? Kavrel::ToQColor(Kavrel::SkinAttribute().m_crButtonText)
                               : Kavrel::ToQColor(Kavrel::SkinAttribute().m_crDisabledText));
    DrawDropArrow(painter, strip + kStripWidth / 2, height() / 2 + 2);
}
