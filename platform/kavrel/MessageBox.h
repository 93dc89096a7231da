// The skinned message box: a text, an icon, an OK button (OK and Cancel, Yes and No), the
// title "提示信息" unless another is given, and an optional count-down after which it
// closes by itself as if OK were pressed.
#pragma once

#include <functional>
#include <string>
#include <vector>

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
// Modal means a nested loop: prefer AskMessageBox below wherever the caller can go on
// without the answer. While a quit is pending no box is shown and the answer is IDCANCEL.
int ShowMessageBox(const char* gbkText, unsigned style = MB_ICONINFORMATION, unsigned seconds = 0,
                   QWidget* parent = nullptr, const char* gbkTitle = nullptr);
int ShowMessageBox(const tagMesssageBox& box, QWidget* parent = nullptr);

// ---- boxes that do not wait ----------------------------------------------------------------
//
// AskMessageBox shows a box and returns at once: no nested loop runs, so the frame keeps
// drawing, timers and sockets keep running and a quit is never held up by a box. The answer
// reaches `onAnswer` later, from the message loop, never inside the call: the button pressed
// (IDOK, IDYES, IDNO, IDCANCEL), the default button when the count-down runs out, and for a
// box closed by its close button or Escape IDNO (a Yes/No box) or IDCANCEL (any other).
//
//   Kavrel::AskMessageBox(box, [this](int answer) { if (answer == Kavrel::IDYES) Leave(); },
//                         this, "leave-room");
//
// - With a parent the box stays above it and is modal to it (its input waits for the answer,
//   without a nested loop); without one it stands alone.
// - A key makes a question that is asked once at a time: while a box of that key is open,
//   asking again shows nothing more and gives the open box's id (its answer still goes to
//   the first answer function). Without a key every call shows a box of its own.
// - An owner that goes away first withdraws its box (WithdrawMessageBox): the box closes and
//   its answer function is not called. A box whose parent is destroyed goes the same way.
// - With a message-box hook installed (below) the hook is asked at once and its answer is
//   delivered as the user's would be; without a GUI application the text goes to standard
//   error and the answer is IDOK. Either way the box counts as open until the answer is
//   delivered.
// GUI thread only.
using MessageBoxAnswer = std::function<void(int answer)>;
unsigned AskMessageBox(const tagMesssageBox& box, MessageBoxAnswer onAnswer = {}, QWidget* parent = nullptr,
                       const std::string& key = {});
// The same with a text (title "提示信息", no count-down).
unsigned AskMessageBox(const char* gbkText, unsigned style, MessageBoxAnswer onAnswer = {},
                       QWidget* parent = nullptr, const std::string& key = {});
// Answers an open box as if the user pressed `answer`: the box closes and its answer
// function runs now. False when no box of that id is open.
bool AnswerMessageBox(unsigned id, int answer);
// Closes an open box without calling its answer function. False when none of that id is open.
bool WithdrawMessageBox(unsigned id);
// The ids of the open boxes, oldest first.
std::vector<unsigned> OpenMessageBoxes();
// An open box's parameters (title filled in), or null.
const tagMesssageBox* FindOpenMessageBox(unsigned id);

// Where message boxes go instead of the screen: tests and programs without a display
// install one (null restores the screen). Returns the previous one.
using MessageBoxHook = std::function<int(const tagMesssageBox& box)>;
MessageBoxHook SetMessageBoxHook(MessageBoxHook hook);

}  // namespace Kavrel
