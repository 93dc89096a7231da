// The progress pop-up: a small borderless window that tells the user to wait, with an
// animation of eight frames turning every 200 ms at its left and one line of text beside
// it, drawn in the skin's colours. A caller shows it with a text and an owner window, may
// show it again with another text, and hides it when the wait is over; its Cancel command
// is posted to the owner as WM_COMMAND 32776.
#pragma once

#include "platform/kavrel/SkinDialog.h"

#include <QImage>

#include <string>

class CDlgProgress : public Kavrel::CSkinDialogEx {
public:
    static constexpr int kCancelButton = 1028;
    static constexpr WPARAM kCancelCommand = 32776;
    static constexpr UINT_PTR kAnimationTimer = 1;
    static constexpr UINT kAnimationMs = 200;

    CDlgProgress();

    // Creates the window when there is none (centred, Cancel hidden, the animation
    // started), then takes the owner and the text and repaints. Always true.
    bool ShowProgress(const char* gbkText, HWND owner);
    // Destroys the window unless `owner` is given and is not the owner of the last
    // ShowProgress (then false and nothing changes).
    bool HideProgress(HWND owner);

    int CurrentFrame() const { return m_wFrame; }
    HWND Owner() const { return m_pOwner; }
    const std::string& Text() const { return m_strText; }

protected:
    void DoDataExchange(Kavrel::CDataExchange* pDX) override;
    // Enter, Escape and the window manager's close leave the pop-up open.
    void OnOK() override {}
    void OnCancel() override {}
    void OnTimer(UINT_PTR id) override;
    void OnPaint(QPainter& painter) override;

private:
    void OnCancelButton();

    WORD m_wFrame = 0;
    HWND m_pOwner = nullptr;
    std::string m_strText;
    Kavrel::CSkinButton* m_btnCancel = nullptr;
    QImage m_strip;  // the animation's eight frames side by side, magenta transparent
};
