// The frame window on Qt: a borderless top-level window whose whole client area is a
// native child widget (the render surface) for the 3D engine to render into. The widget
// reports closing, resizing, keys and committed text (input method included) to a sink;
// it does nothing else on its own, so the frame's behaviour stays with its owner.
#pragma once

#include "platform/win32/WinTypes.h"
#include "platform/win32/widgets/FrameWidgetSink.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace win32 {

// The frame window's role for the window manager (WM_WINDOW_ROLE): the program's other
// windows share its class.
inline constexpr const char* kFrameWindowRole = "frame";

class RenderSurface : public QWidget {
public:
    explicit RenderSurface(IFrameWidgetSink* sink, QWidget* parent);
    QPaintEngine* paintEngine() const override { return nullptr; }
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent*) override {}
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool focusNextPrevChild(bool) override { return false; }  // Tab is a key like any other

private:
    void Key(QKeyEvent* event, bool down);
    IFrameWidgetSink* m_sink;
};

class FrameWidget : public QWidget {
public:
    // `className` names the window for the window manager (WM_CLASS) and for searches.
    FrameWidget(IFrameWidgetSink* sink, const std::string& className);

    RenderSurface* Surface() const { return m_surface; }
    // The X window id of the render surface (its native window is created here).
    std::uint64_t SurfaceWindowId();
    // The render surface's size in device pixels.
    int SurfacePixelWidth() const;
    int SurfacePixelHeight() const;
    const std::string& ClassName() const { return m_className; }

    // Restores a minimised frame, raises it and asks for the input focus.
    void BringToFront();

    // Maximised to the work area, and back: by the window manager when one maximises
    // windows (_NET_WM_STATE_MAXIMIZED_*), else by the frame itself, which keeps its place
    // and size to go back to.
    void Maximize();
    void Restore();
    bool IsMaximized() const;

    // Whether another window of the program is over the frame for its tooltips: a pop-up
    // menu, a modal dialog or message box, or any window of the program that has the
    // keyboard (not a tooltip, nor a modeless window while the frame has the keyboard).
    bool OtherWindowsOpen() const;
    // Tells the sink whether other windows are open now (OnFrameOtherWindows), and tells it
    // again only when that changes: for an owner that starts listening after windows of
    // the program may have appeared.
    void TellOtherWindows();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    // Watches the program's windows appear, go and take or lose the keyboard, for
    // OnFrameOtherWindows.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CheckOtherWindows();

    IFrameWidgetSink* m_sink;
    RenderSurface* m_surface;
    std::string m_className;
    std::optional<QRect> m_restoreGeometry;  // maximised by the frame itself: where it goes back
    bool m_otherWindows = false;
    bool m_checkPending = false;
};

// The frame widget that shows the window of a handle (null when none does).
void AttachFrameWidget(HWND hWnd, FrameWidget* widget);
void DetachFrameWidget(HWND hWnd);
FrameWidget* FrameWidgetFromHandle(HWND hWnd);

// The desktop's work area (the primary screen without panels), in logical pixels.
QRect WorkArea();

// The top-left corners (logical pixels of the desktop) of the frames that other running
// copies of the program show on this display: top-level windows of the class `className`
// in a frame's role (kFrameWindowRole), made by another process. Empty without an X display.
std::vector<QPoint> OtherFramePlaces(const std::string& className);

// Calls `onExposed` on the GUI thread whenever a part of the X window `xWindow` is uncovered
// and must be drawn again (a dialog over it closed or moved, the frame came back from the
// task bar): a window of another client inside the render surface, the 3D engine's, whose
// exposures Qt does not see. One window at a time; 0 or an empty function stops watching.
// Nothing happens without an X display.
void WatchWindowExposure(std::uint64_t xWindow, std::function<void()> onExposed);

}  // namespace win32
