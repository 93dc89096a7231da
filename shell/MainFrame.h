// The lobby's main frame window: its window object, the Qt frame that shows it, the
// frame-window hook of the GUI library, the 3D set-up run by its creation, the boss key
// and closing. The frame's servers, timers and the rest of its behaviour build on this.
#pragma once

#include "platform/skarn/SkarnCore.h"
#include "platform/win32/Window.h"
#include "platform/win32/widgets/FrameWidgetSink.h"

#include <functional>
#include <memory>
#include <string>

class CRenderEngine;
namespace win32 {
class FrameWidget;
}

struct FrameRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

class CMainFrame : public win32::CWindow, public win32::IFrameWidgetSink {
public:
    static constexpr int kBossHotKeyId = 256;
    static constexpr UINT_PTR kFinalCloseTimer = 436;
    static constexpr UINT kFinalCloseMs = 1500;

    // `engine` runs the 3D set-up while the frame is created; `bossHotKey` is the
    // hot-key code (low byte virtual key, high byte modifier flags) registered then.
    CMainFrame(CRenderEngine& engine, unsigned bossHotKey);
    ~CMainFrame() override;

    // Creates the frame on screen (class name, rectangle), then its window object, whose
    // WM_CREATE runs OnCreate. False when the window could not be made at all.
    bool Create(const std::string& className, const FrameRect& rect);

    // The 3D set-up failed during creation (the frame is hidden then).
    bool Is3DFailed() const { return m_3dFailed; }
    bool IsCreated() const { return m_created; }
    bool IsBossKeyRegistered() const { return m_bossKeyRegistered; }

    // Every message first goes through the hook when one is installed.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // Installs `proc` in front of the frame's own procedure; returns the previous one.
    Skarn::WNDPROC Subclass(Skarn::WNDPROC proc);
    // The frame's own procedure, for a handle of a frame.
    static LRESULT FrameProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

    // True when the GUI window under the mouse is the GUI's root (the bare background).
    bool HitCaption(bool allowLogon) const;
    int GetEnableMaxWindow() const { return m_enableMaxWindow; }
    void SetEnableMaxWindow(int value) { m_enableMaxWindow = value; }
    void MaximizeFrame();
    void RestoreFrame();
    void MinimizeFrame();
    bool IsMaximizedMark() const { return m_maximized; }

    win32::FrameWidget* Widget() const { return m_widget.get(); }
    // Brings the frame to the front (asked by a second instance).
    void BringToFront();
    void HideFrame();

    // IFrameWidgetSink
    void OnFrameClose() override;
    void OnRenderSurfaceResized(int pixelWidth, int pixelHeight) override;
    void OnFrameKey(int qtKey, std::uint32_t nativeScanCode, bool down, bool autoRepeat) override;
    void OnFrameText(const std::u16string& text) override;
    void OnFrameMinimized(bool minimized) override { SetIconic(minimized); }

protected:
    virtual LRESULT OwnWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual int OnCreate();
    virtual void OnClose();
    virtual void OnBossKey();

private:
    CRenderEngine& m_engine;
    unsigned m_bossHotKey;
    std::unique_ptr<win32::FrameWidget> m_widget;
    Skarn::WNDPROC m_hook = nullptr;
    int m_enableMaxWindow = 1;
    bool m_maximized = false;
    bool m_3dFailed = false;
    bool m_created = false;
    bool m_bossKeyRegistered = false;
};

// Hot-key code (low byte virtual key, high byte HOTKEYF_* flags) to MOD_* bits and key.
void HotKeyCodeToChord(unsigned code, UINT& modifiers, UINT& virtualKey);
