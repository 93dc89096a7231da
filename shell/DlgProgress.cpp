/*
 * Builds the progress pop-up from a fixed template and drives it through the skin dialog's hooks.
 * ShowProgress creates the window once and starts the timer, and each tick advances the frame and
 * repaints the animation cell. HideProgress destroys the window, so the next ShowProgress creates
 * it again and restarts the timer.
 */
#include "shell/DlgProgress.h"

#include "platform/kavrel/FontManager.h"
#include "platform/kavrel/KavrelText.h"
#include "platform/kavrel/SkinAttribute.h"
#include "platform/kavrel/SkinImage.h"
#include "platform/win32/Folders.h"
#include "platform/win32/MessageQueue.h"
#include "platform/win32/Window.h"

#include <QPainter>

namespace {

// Template 136: a 216 by 34 pop-up with a border and the Cancel button.
Kavrel::DlgTemplate ProgressTemplate()
{
    Kavrel::DlgTemplate t;
    t.cx = 216;
    t.cy = 34;
    t.title = "";
    t.style = 0;
    t.items = {{CDlgProgress::kCancelButton, Kavrel::ControlKind::Button, 167, 10, 44, 14, "取消"}};
    return t;
}

constexpr QRect kAnimationCell(10, 10, 32, 32);
constexpr COLORREF kColourKey = 0xFF00FF;

}  // namespace

CDlgProgress::CDlgProgress() : CSkinDialogEx(ProgressTemplate())
{
    setWindowFlag(Qt::WindowStaysOnTopHint);
    OnCommand(kCancelButton, [this] { OnCancelButton(); });
}

void CDlgProgress::DoDataExchange(Kavrel::CDataExchange* pDX)
{
    CSkinDialogEx::DoDataExchange(pDX);
    Kavrel::DDX_Control(pDX, kCancelButton, m_btnCancel);
}

bool CDlgProgress::ShowProgress(const char* gbkText, HWND owner)
{
    if (!IsWindow()) {
        Create();
        SetTimer(kAnimationTimer, kAnimationMs);
        if (m_btnCancel != nullptr)
            m_btnCancel->hide();
    }
    m_pOwner = owner;
    m_strText = gbkText != nullptr ? gbkText : "";
    Invalidate();
    ShowWindow(Kavrel::SW_SHOW);
    return true;
}

bool CDlgProgress::HideProgress(HWND owner)
{
    if (owner != nullptr && owner != m_pOwner)
        return false;
    DestroyWindow();
    return true;
}

void CDlgProgress::OnTimer(UINT_PTR id)
{
    if (id != kAnimationTimer)
        return;
    // Frames run 0 to 7 and then wrap, so after frame 7 comes 0; only the 32 by 32 cell at (10,
    // 10) is repainted.
    m_wFrame = static_cast<WORD>((m_wFrame + 1) % 8);
    InvalidateRect(kAnimationCell);
}

void CDlgProgress::OnCancelButton()
{
    // The owner is checked on each click because it may be gone while the pop-up stays up. Posting
    // returns at once, without waiting for the owner to handle the command.
    if (m_pOwner != nullptr && ::IsWindow(m_pOwner))
        ::PostMessage(m_pOwner, WM_COMMAND, kCancelCommand, 0);
}

void CDlgProgress::OnPaint(QPainter& painter)
{
    const Kavrel::CSkinAttribute& skin = Kavrel::SkinAttribute();
    const QRect client(QPoint(0, 0), ClientRect().size());
    painter.fillRect(client, Kavrel::ToQColor(skin.m_crBackground));
    // The strip is loaded on the first paint and kept; if loading fails the image stays null and
    // is retried on the next paint.
    if (m_strip.isNull())
        m_strip = QImage(QString::fromStdString(win32::ProgramFolderPath() + "/Res/Progress.bmp"));
    // Frame n is cut from the strip at x = n * 32, so frame 3 starts at pixel 96.
    Kavrel::AlphaDrawImage(painter, 10, 10, 32, 32, m_strip, m_wFrame * 32, 0, 32, 32, kColourKey);
    painter.setFont(Kavrel::CFontManager::Instance().GetPixelFont("宋体", 12, 400));
    painter.setPen(Kavrel::ToQColor(skin.m_crText));
    painter.drawText(QRect(60, 20, client.width() - 60, client.height() - 20), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                     Kavrel::FromGbk(m_strText));
}
