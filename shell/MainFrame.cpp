#include "shell/MainFrame.h"

#include "platform/skarn/Logger.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/MessageQueue.h"
#include "platform/win32/widgets/Dialogs.h"
#include "platform/win32/widgets/FrameWidget.h"
#include "platform/win32/widgets/HotKeys.h"
#include "shell/GuiFrameListener.h"
#include "shell/KeyMap.h"
#include "shell/RenderEngine.h"

#include <QApplication>
#include <QCursor>

#include <cstdio>

void HotKeyCodeToChord(unsigned code, UINT& modifiers, UINT& virtualKey)
{
    modifiers = 0;
    if (code & 0x100)
        modifiers |= win32::MOD_SHIFT;
    if (code & 0x200)
        modifiers |= win32::MOD_CONTROL;
    if (code & 0x400)
        modifiers |= win32::MOD_ALT;
    if (code & 0x800)
        modifiers |= win32::MOD_WIN;
    virtualKey = code & 0xFF;
}

CMainFrame::CMainFrame(CRenderEngine& engine, unsigned bossHotKey) : m_engine(engine), m_bossHotKey(bossHotKey) {}

CMainFrame::~CMainFrame()
{
    if (GetSafeHwnd()) {
        win32::DetachFrameWidget(GetSafeHwnd());
        UnregisterHotKey(GetSafeHwnd(), kBossHotKeyId);
    }
}

bool CMainFrame::Create(const std::string& className, const FrameRect& rect)
{
    if (win32::HasGuiApplication()) {
        m_widget = std::make_unique<win32::FrameWidget>(this, className);
        m_widget->setGeometry(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
        m_widget->show();
        m_widget->SurfaceWindowId();  // the native window exists from here on
    }
    return CWindow::Create();
}

LRESULT CMainFrame::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (m_hook)
        return m_hook(GetSafeHwnd(), message, wParam, lParam);
    return OwnWindowProc(message, wParam, lParam);
}

Skarn::WNDPROC CMainFrame::Subclass(Skarn::WNDPROC proc)
{
    Skarn::WNDPROC previous = m_hook ? m_hook : &CMainFrame::FrameProc;
    m_hook = proc;
    return previous;
}

LRESULT CMainFrame::FrameProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* frame = dynamic_cast<CMainFrame*>(win32::CWindow::FromHandle(hWnd));
    return frame ? frame->OwnWindowProc(message, wParam, lParam) : 0;
}

LRESULT CMainFrame::OwnWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        return OnCreate();
    case WM_CLOSE:
        OnClose();
        return 0;
    case WM_TIMER:
        if (wParam == kFinalCloseTimer) {
            KillTimer(kFinalCloseTimer);
            DestroyWindow();
            return 0;
        }
        break;
    case WM_HOTKEY:
        if (wParam == kBossHotKeyId) {
            OnBossKey();
            return 0;
        }
        break;
    case WM_DESTROY:
        if (m_widget)
            m_widget->hide();
        // The main window's end ends the message loop.
        PostQuitMessage(0);
        return 0;
    default:
        break;
    }
    return DefWindowProc(message, wParam, lParam);
}

int CMainFrame::OnCreate()
{
    Skarn::Logger::Instance().LogMsg("*** CMainFrame::OnCreate *****");
    if (m_widget)
        win32::AttachFrameWidget(GetSafeHwnd(), m_widget.get());

    m_engine.SetSubclasser([this](HWND, Skarn::WNDPROC proc) { return Subclass(proc); });
    CGuiInputRouter::Host host;
    host.hitCaption = [this] { return HitCaption(false); };
    host.cursorOverMainWindow = [this]() -> int {
        if (!m_widget)
            return -1;
        QWidget* top = QApplication::topLevelAt(QCursor::pos());
        return top == m_widget.get() ? 1 : 0;
    };
    // The debugger output of the GUI's input: standard error.
    host.debugOutput = [](const std::string& text) { std::fputs(text.c_str(), stderr); };
    m_engine.SetInputHost(host);

    bool ok = false;
    try {
        ok = m_widget && m_engine.Setup(GetSafeHwnd(), GetSafeHwnd());
    } catch (const std::exception& e) {
        Skarn::Logger::Instance().LogFormat("*** 3D set-up: %s *****", e.what());
        ok = false;
    } catch (...) {
        ok = false;
    }
    if (!ok) {
        if (m_widget)
            m_widget->hide();
        m_3dFailed = true;
        if (!m_engine.FailureText().empty())
            Skarn::Logger::Instance().LogFormat("*** 3D set-up: %s *****", m_engine.FailureText().c_str());
        Skarn::Logger::Instance().LogMsg("*** D3d setup Failed *****");
        return 0;
    }
    m_widget->showNormal();

    // The boss key is the one the user configured, registered now (the desktop's own
    // chords such as Win+D are not taken).
    UINT modifiers = 0, key = 0;
    HotKeyCodeToChord(m_bossHotKey, modifiers, key);
    m_bossKeyRegistered = RegisterHotKey(GetSafeHwnd(), kBossHotKeyId, modifiers, key) == TRUE;
    if (!m_bossKeyRegistered)
        Skarn::Logger::Instance().LogFormat("*** Boss key 0x%04X not registered *****", m_bossHotKey);
    m_created = true;
    return 0;
}

void CMainFrame::OnClose()
{
    m_created = false;
    SetTimer(kFinalCloseTimer, kFinalCloseMs);
    if (m_widget)
        m_widget->hide();
}

void CMainFrame::OnBossKey()
{
    if (!m_widget)
        return;
    if (m_widget->isHidden()) {
        m_widget->BringToFront();
        SetIconic(false);
    } else {
        m_widget->showMinimized();
        m_widget->hide();
        SetIconic(true);
    }
}

bool CMainFrame::HitCaption(bool) const
{
    Skarn::WindowSys* windows = Skarn::getWindowSys();
    Skarn::Window* under = windows->GetWindowAt(Skarn::InputSys::Instance().GetMouseAbsPos(), 0);
    return under && under == windows->GetRootWindow();
}

void CMainFrame::MaximizeFrame()
{
    if (m_enableMaxWindow == 0)
        return;
    m_maximized = true;
    if (m_widget)
        m_widget->showMaximized();
}

void CMainFrame::RestoreFrame()
{
    m_maximized = false;
    if (m_widget)
        m_widget->showNormal();
}

void CMainFrame::MinimizeFrame()
{
    if (m_widget)
        m_widget->showMinimized();
}

void CMainFrame::BringToFront()
{
    // A frame that is closing stays hidden.
    if (!m_widget || !m_created)
        return;
    m_widget->BringToFront();
    SetIconic(false);
}

void CMainFrame::HideFrame()
{
    if (m_widget)
        m_widget->hide();
}

void CMainFrame::OnFrameClose()
{
    PostMessage(WM_CLOSE);
}

void CMainFrame::OnRenderSurfaceResized(int pixelWidth, int pixelHeight)
{
    m_engine.OnSurfaceResized(pixelWidth, pixelHeight);
}

void CMainFrame::OnFrameKey(int qtKey, std::uint32_t nativeScanCode, bool down, bool autoRepeat)
{
    // The keyboard device reports a held key once; the repeats are text only.
    if (autoRepeat)
        return;
    int key = QtKeyToOisKey(qtKey, nativeScanCode);
    if (key != 0)
        m_engine.OnFrameKey(key, down);
}

void CMainFrame::OnFrameText(const std::u16string& text)
{
    // Characters reach the GUI as the frame's character messages: one byte each, or a
    // GBK double-byte character (lead byte high) as one message.
    std::string gbk = win32::Utf16ToGbk(text);
    for (std::size_t i = 0; i < gbk.size(); ++i) {
        auto byte = static_cast<unsigned char>(gbk[i]);
        if (win32::IsGbkLeadByte(byte) && i + 1 < gbk.size()) {
            auto trail = static_cast<unsigned char>(gbk[++i]);
            SendMessage(Skarn::kMsgImeChar, static_cast<WPARAM>((byte << 8) | trail), 0);
        } else {
            SendMessage(Skarn::kMsgChar, byte, 0);
        }
    }
}
