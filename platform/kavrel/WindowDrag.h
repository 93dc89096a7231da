// Moving a top-level window by its caption band or its body, as on a desktop: a press and
// then motion past the drag distance hands the move to the window manager, which keeps the
// point pressed under the pointer until the button is let go; without a window manager that
// moves windows, the window follows the pointer itself. A click moves nothing: a press let
// go before the window manager took the pointer would leave the window stuck to it. GUI
// thread only.
#pragma once

#include <QPoint>

#include <optional>

class QMouseEvent;
class QWidget;

namespace Kavrel {

class CWindowDrag {
public:
    // The events of the widget that the user drags by (the window is its window()).
    void Press(QWidget& widget, const QMouseEvent& event);
    void Move(QWidget& widget, const QMouseEvent& event);
    void Release();

private:
    std::optional<QPoint> m_pressAt;  // where the left button went down, on the desktop
    QPoint m_windowAt;                // and where its window was then
    bool m_following = false;         // the window follows the pointer itself
};

}  // namespace Kavrel
