// The skinned message box: a text, an icon, an OK button (OK and Cancel, Yes and No), the
// title "提示信息" unless another is given, and an optional count-down after which it
// closes by itself as if OK were pressed.
#pragma once

#include <functional>
#include <string>

#include "platform/kavrel/SkinDialog.h"

namespace Kavrel {

constexpr unsigned MB_OK = 0x0000;
constexpr unsigned MB_OKCANCEL = 0x0001;
constexpr unsigned MB_YESNO = 0x0004;
constexpr unsigned MB_ICONERROR = 0x0010;
constexpr unsigned MB_ICONQUESTION = 0x0020;
constexpr unsigned MB_ICONWARNING = 0x0030;
constexpr unsigned MB_ICONINFORMATION = 0x0040;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// The parameters of a message box as the dialogs fill them.
struct tagMesssageBox {
    bool bAutoClose = false;
    char szText[512] = {};
    char szTitle[32] = {};
    unsigned uStyle = MB_ICONINFORMATION;
    unsigned uSeconds = 10;
};

class CDlgMessageBox : public CSkinDialogEx {
public:
    explicit CDlgMessageBox(const tagMesssageBox& box, QWidget* parent = nullptr);
    // The seconds left before it closes by itself (0 when it does not).
    unsigned SecondsLeft() const { return m_secondsLeft; }

protected:
    bool OnInitDialog() override;
    void OnTimer(UINT_PTR id) override;
    void OnPaint(QPainter& painter) override;

private:
    void ShowCountDown();
    tagMesssageBox m_box;
    unsigned m_secondsLeft = 0;
};

// Shows a message box modally and answers the button (IDOK, IDCANCEL, IDYES, IDNO). The
// title is "提示信息" when `gbkTitle` is null; `seconds` above 0 closes it by itself.
int ShowMessageBox(const char* gbkText, unsigned style = MB_ICONINFORMATION, unsigned seconds = 0,
                   QWidget* parent = nullptr, const char* gbkTitle = nullptr);
int ShowMessageBox(const tagMesssageBox& box, QWidget* parent = nullptr);

// Where message boxes go instead of the screen: tests and programs without a display
// install one (null restores the screen). Returns the previous one.
using MessageBoxHook = std::function<int(const tagMesssageBox& box)>;
MessageBoxHook SetMessageBoxHook(MessageBoxHook hook);

}  // namespace Kavrel
