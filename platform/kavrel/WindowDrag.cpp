#include "platform/kavrel/WindowDrag.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

namespace Kavrel {

void CWindowDrag::Press(const QMouseEvent& event)
{
    Release();
    if (event.button() == Qt::LeftButton)
        m_pressAt = event.globalPosition().toPoint();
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
        if (window->windowHandle() != nullptr && window->windowHandle()->startSystemMove()) {
            Release();  // the window manager has the pointer until the button is let go
            return;
        }
        m_following = true;
        m_windowAt = window->pos();
    }
    window->move(m_windowAt + moved);
}

void CWindowDrag::Release()
{
    m_pressAt.reset();
    m_following = false;
}

}  // namespace Kavrel
