/*
 * Tracks one left-button drag at a time: Press records the pointer and window positions, Move
 * waits for the drag distance and then either hands the move to the window manager or moves the
 * window itself by the pointer's offset, and Release forgets the press.
 */
#include "platform/kavrel/WindowDrag.h"

#include "platform/win32/widgets/WindowMove.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

namespace Kavrel {

void CWindowDrag::Press(QWidget& widget, const QMouseEvent& event)
{
    // A new press drops any earlier one, so a press of another button leaves nothing to follow.
    Release();
    if (event.button() != Qt::LeftButton)
        return;
    m_pressAt = event.globalPosition().toPoint();
    m_windowAt = widget.window()->pos();
}

void CWindowDrag::Move(QWidget& widget, const QMouseEvent& event)
{
    if (!m_pressAt || (event.buttons() & Qt::LeftButton) == 0) {
        Release();
        return;
    }
    QWidget* window = widget.window();
    const QPoint moved = event.globalPosition().toPoint() - *m_pressAt;
    if (!m_following) {
        if (moved.manhattanLength() < QApplication::startDragDistance())
            return;
        if (win32::HandMoveToWindowManager(*window, *m_pressAt)) {
            Release();  // the window manager has the pointer until the button is let go
            return;
        }
        m_following = true;
    }
    window->move(m_windowAt + moved);
}

void CWindowDrag::Release()
{
    m_pressAt.reset();
    m_following = false;
}

}  // namespace Kavrel
