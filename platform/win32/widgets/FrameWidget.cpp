/*
 * Hosts the 3D engine's native surface inside a frameless top-level Qt window and passes its
 * input, its size and its window-state changes to an IFrameWidgetSink. RenderSurface turns keys,
 * typed text, input-method commits and preedit text into sink calls, and it answers the input
 * method's caret queries from the sink. FrameWidget watches every top-level window through an
 * application-wide event filter and tells the sink whether other windows are open over it. It
 * maximizes through the window manager or, failing that, by setting the work area as its own
 * geometry. A map from HWND to widget lets code that holds only a handle find the widget.
 */
#include "platform/win32/widgets/FrameWidget.h"
#include "platform/win32/widgets/XcbDesktop.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QInputMethod>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <map>

namespace win32 {

RenderSurface::RenderSurface(IFrameWidgetSink* sink, QWidget* parent) : QWidget(parent), m_sink(sink)
{
    // A native window of its own gives the engine an X window id to draw into (SurfaceWindowId),
    // and the paint attributes keep Qt from drawing a background over the engine's pixels.
    setAttribute(Qt::WA_NativeWindow);
    setAttribute(Qt::WA_PaintOnScreen);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_InputMethodEnabled);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(false);
}

QVariant RenderSurface::inputMethodQuery(Qt::InputMethodQuery query) const
{
    switch (query) {
    case Qt::ImEnabled:
        // Always enabled, so input methods attach to the surface whatever the engine shows.
        return true;
    case Qt::ImCursorRectangle: {
        int x = 0, y = 0, w = 1, h = 1;
        // When the sink reports no caret, a 1 by 1 rectangle at the origin is answered.
        if (!m_sink->GetFrameCaret(x, y, w, h))
            return QRect(0, 0, 1, 1);
        // Device pixels of the surface to its logical pixels.
        const qreal ratio = devicePixelRatioF() > 0 ? devicePixelRatioF() : 1.0;
        // At ratio 2, a caret at (100, 40) of 2 by 30 device pixels becomes (50, 20) of 1 by 15;
        // max keeps width and height at 1 or more.
        return QRect(static_cast<int>(x / ratio), static_cast<int>(y / ratio), std::max(1, static_cast<int>(w / ratio)),
                     std::max(1, static_cast<int>(h / ratio)));
    }
    default:
        return QWidget::inputMethodQuery(query);
    }
}

void RenderSurface::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    qreal ratio = devicePixelRatioF();
    // The sink gets device pixels: an 800 by 600 widget at ratio 1.5 reports 1200 by 900.
    m_sink->OnRenderSurfaceResized(static_cast<int>(width() * ratio), static_cast<int>(height() * ratio));
}

void RenderSurface::Key(QKeyEvent* event, bool down)
{
    // Only the keypad flag of the modifiers is folded into the key code, so keypad keys stay apart
    // from their main-keyboard twins.
    const int keypad = (event->modifiers() & Qt::KeypadModifier) ? static_cast<int>(Qt::KeypadModifier) : 0;
    m_sink->OnFrameKey(event->key() | keypad, event->nativeScanCode(), down, event->isAutoRepeat());
    if (down && !event->text().isEmpty()) {
        const QString text = event->text();
        // Control characters other than backspace, tab and return are not text.
        std::u16string typed;
        for (QChar c : text)
            if (c.unicode() >= 0x20 || c == u'\b' || c == u'\t' || c == u'\r')
                typed.push_back(c.unicode());
        // A lone DEL character is not sent as text.
        if (!typed.empty() && typed != u"\x7f")
            m_sink->OnFrameText(typed);
    }
    // Accepted so the key does not travel on to the parent frame.
    event->accept();
}

void RenderSurface::keyPressEvent(QKeyEvent* event) { Key(event, true); }
void RenderSurface::keyReleaseEvent(QKeyEvent* event) { Key(event, false); }

void RenderSurface::leaveEvent(QEvent* event)
{
    m_sink->OnFrameMouseLeave();
    QWidget::leaveEvent(event);
}

void RenderSurface::inputMethodEvent(QInputMethodEvent* event)
{
    const QString commit = event->commitString();
    if (!commit.isEmpty())
        m_sink->OnFrameText(std::u16string(reinterpret_cast<const char16_t*>(commit.utf16()),
                                           static_cast<std::size_t>(commit.size())));
    const QString preedit = event->preeditString();
    // The preedit goes to the sink on every event, empty or not.
    m_sink->OnFramePreedit(std::u16string(reinterpret_cast<const char16_t*>(preedit.utf16()),
                                          static_cast<std::size_t>(preedit.size())));
    // The input method's window follows the caret.
    if (QGuiApplication::inputMethod() != nullptr)
        QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle);
    event->accept();
}

FrameWidget::FrameWidget(IFrameWidgetSink* sink, const std::string& className)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), m_sink(sink), m_className(className)
{
    setObjectName(QString::fromStdString(className));
    setWindowRole(QString::fromLatin1(kFrameWindowRole));
    setAttribute(Qt::WA_NativeWindow);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_surface = new RenderSurface(sink, this);
    layout->addWidget(m_surface);
    // Focus given to the frame passes to the surface, where the keys and the input method are
    // handled.
    setFocusProxy(m_surface);
    // A filter on the application sees the events of every object, which is how other top-level
    // windows' show, hide and activation reach eventFilter.
    if (QCoreApplication* application = QCoreApplication::instance())
        application->installEventFilter(this);
}

bool FrameWidget::OtherWindowsOpen() const
{
    const QWidget* active = QApplication::activeWindow();
    for (const QWidget* window : QApplication::topLevelWidgets()) {
        if (window == this || !window->isVisible() || window->windowType() == Qt::ToolTip ||
            window->windowType() == Qt::Desktop)
            continue;
        // A modeless window the user has left for the frame (a private chat kept open) does
        // not count: the frame's tooltips would be gone for as long as it stays open.
        if (window->windowType() == Qt::Popup || window->isModal() || window == active)
            return true;
    }
    return false;
}

bool FrameWidget::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
        // Told once the window has finished appearing or going (the loop's next turn), so
        // that a window replaced by another in one go leaves the frame covered throughout.
        if (auto* widget = qobject_cast<QWidget*>(watched); widget != nullptr && widget != this && widget->isWindow() &&
                                                            !m_checkPending) {
            m_checkPending = true;
            // The context object this drops the call when the frame is destroyed before the loop's
            // next turn.
            QTimer::singleShot(0, this, [this] { CheckOtherWindows(); });
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void FrameWidget::CheckOtherWindows()
{
    m_checkPending = false;
    // The sink is told only of a change, never the same state twice in a row.
    if (OtherWindowsOpen() != m_otherWindows)
        TellOtherWindows();
}

void FrameWidget::TellOtherWindows()
{
    // Recomputed here rather than taken from the caller, so the sink always gets the state at the
    // moment of telling.
    m_otherWindows = OtherWindowsOpen();
    m_sink->OnFrameOtherWindows(m_otherWindows);
}

std::uint64_t FrameWidget::SurfaceWindowId()
{
    // winId makes the native window if it does not exist yet.
    return static_cast<std::uint64_t>(m_surface->winId());
}

int FrameWidget::SurfacePixelWidth() const
{
    return static_cast<int>(m_surface->width() * m_surface->devicePixelRatioF());
}

int FrameWidget::SurfacePixelHeight() const
{
    return static_cast<int>(m_surface->height() * m_surface->devicePixelRatioF());
}

void FrameWidget::BringToFront()
{
    // Only the minimised bit is cleared, so a maximized state survives the restore.
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

namespace {
bool WindowManagerMaximizes()
{
    xcb_connection_t* connection = xcbdesktop::QtConnection();
    const xcb_window_t root = xcbdesktop::Root(connection);
    return xcbdesktop::WindowManagerSupports(connection, root, "_NET_WM_STATE_MAXIMIZED_VERT") &&
           xcbdesktop::WindowManagerSupports(connection, root, "_NET_WM_STATE_MAXIMIZED_HORZ");
}
}  // namespace

void FrameWidget::Maximize()
{
    // The window manager's maximize is used only when it supports both directions and no manual
    // maximize is in force already.
    if (WindowManagerMaximizes() && !m_restoreGeometry.has_value()) {
        showMaximized();
        return;
    }
    // Saved only when nothing is stored yet, so a second Maximize keeps the original geometry
    // instead of the maximized one.
    if (!m_restoreGeometry.has_value())
        m_restoreGeometry = geometry();
    setGeometry(WorkArea());
    show();
}

void FrameWidget::Restore()
{
    // A saved geometry means the manual path maximized; otherwise showNormal undoes the window
    // manager's state.
    if (m_restoreGeometry.has_value()) {
        setGeometry(*m_restoreGeometry);
        m_restoreGeometry.reset();
        show();
        return;
    }
    showNormal();
}

bool FrameWidget::IsMaximized() const
{
    // True for either way of maximizing.
    return m_restoreGeometry.has_value() || isMaximized();
}

void FrameWidget::closeEvent(QCloseEvent* event)
{
    // Closing is the frame's decision: it hears WM_CLOSE and destroys itself when done.
    event->ignore();
    m_sink->OnFrameClose();
}

namespace {
std::map<HWND, FrameWidget*>& Attached()
{
    // Made on first use; an entry stays until DetachFrameWidget removes it.
    static std::map<HWND, FrameWidget*> widgets;
    return widgets;
}
}  // namespace

void AttachFrameWidget(HWND hWnd, FrameWidget* widget)
{
    // A null handle or widget is ignored; attaching again under the same handle replaces the
    // widget.
    if (hWnd && widget)
        Attached()[hWnd] = widget;
}

void DetachFrameWidget(HWND hWnd)
{
    Attached().erase(hWnd);
}

FrameWidget* FrameWidgetFromHandle(HWND hWnd)
{
    auto it = Attached().find(hWnd);
    return it == Attached().end() ? nullptr : it->second;
}

void FrameWidget::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Every window-state change reports the minimised state, also one where only maximizing
    // changed.
    if (event->type() == QEvent::WindowStateChange)
        m_sink->OnFrameMinimized(isMinimized());
}

QRect WorkArea()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    // The primary screen's available area, or 1024 by 768 when there is no screen.
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

}  // namespace win32
