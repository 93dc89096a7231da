// The skinned dialog that every dialog of the lobby and the rooms derives from: a template
// of controls (in dialog units, with command ids), member pointers bound to the controls
// in DoDataExchange, data exchanged with UpdateData, and handlers for commands, timers and
// painting. The dialog's look (body, caption band, border, controls) comes from the skin's
// style sheet; a dialog holds no styling code.
//
// Every dialog is also a window of the program's message layer while it exists: it has a
// handle (GetSafeHwnd) to which messages can be posted and on which window timers run, so
// its timers keep running in modal loops and tests drive them with a fake clock.
//
//   class CDlgExample : public Kavrel::CSkinDialogEx {
//   public:
//       CDlgExample() : CSkinDialogEx(kTemplate) { OnCommand(1001, [this] { OnRefresh(); }); }
//   protected:
//       void DoDataExchange(Kavrel::CDataExchange* pDX) override
//       {
//           CSkinDialogEx::DoDataExchange(pDX);
//           Kavrel::DDX_Control(pDX, IDOK, m_btnOK);
//           Kavrel::DDX_Text(pDX, 1002, m_strName);
//       }
//       Kavrel::CSkinButton* m_btnOK = nullptr;
//       std::string m_strName;
//   };
#pragma once

#include <QDialog>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/kavrel/SkinControls.h"
#include "platform/win32/WinTypes.h"

namespace Kavrel {

enum class ControlKind {
    Static,       // a text (QLabel)
    Button,       // CSkinButton
    DefButton,    // CSkinButton, the default for Enter
    CheckBox,     // QCheckBox
    Radio,        // QRadioButton
    Edit,         // CSkinEdit
    PasswordEdit, // CSkinEdit that hides what is typed
    RichEdit,     // CSkinRichEdit
    ListCtrl,     // CSkinListCtrl
    ComboBox,     // CSkinComboBox
    Picture,      // CSkinPicture
    HyperLink,    // CSkinHyperLink
    GroupBox,     // QGroupBox
    TabCtrl,      // CSkinTabCtrl
};

// One control of a template: id, kind, position and size in dialog units, text (GBK), and
// the control's own class when the dialog uses one derived from the kind's class (made by
// `create`, as a dialog subclasses a control of its template).
struct DlgItem {
    int id;
    ControlKind kind;
    int x, y, cx, cy;
    const char* text = "";
    QWidget* (*create)(QWidget* parent) = nullptr;
};

// The `create` of a template's control of class `Control`.
template <typename Control>
QWidget* CreateControl(QWidget* parent)
{
    return new Control(parent);
}

// Dialog styles.
enum : unsigned {
    kDlgCaption = 0x1,  // a caption band with the title and a close button (Escape's path)
    kDlgNoCenter = 0x2, // not centred on its parent (or the program's frame, or the screen)
};

struct DlgTemplate {
    int cx = 0;  // client size in dialog units
    int cy = 0;
    const char* title = "";
    unsigned style = kDlgCaption;
    std::vector<DlgItem> items;
};

// Dialog units as pixels (for the skin's 9-point font).
constexpr int DluToPixelX(int dlu) { return dlu * 3 / 2; }
constexpr int DluToPixelY(int dlu) { return dlu * 3 / 2; }
// The height of the caption band in pixels.
constexpr int kCaptionHeight = 28;

constexpr int SW_HIDE = 0;
constexpr int SW_SHOW = 5;

class CSkinDialogEx;
class CWindowDrag;

// Tab and Shift+Tab move through the controls below `dialog` in reading order (rows from top
// to bottom, each from left to right), out of a multi-line box too. A dialog orders its own
// once it is made; one that adds controls later orders them again.
void OrderTabStops(QWidget* dialog);

class CDataExchange {
public:
    CDataExchange(CSkinDialogEx* dialog, bool save) : m_pDlgWnd(dialog), m_bSaveAndValidate(save) {}
    // A value did not validate: the exchange stops and UpdateData answers false.
    void Fail() { m_bFailed = true; }

    CSkinDialogEx* m_pDlgWnd;
    bool m_bSaveAndValidate;
    bool m_bFailed = false;
};

class CSkinDialogEx : public QDialog {
public:
    explicit CSkinDialogEx(DlgTemplate dialogTemplate, QWidget* parent = nullptr);
    ~CSkinDialogEx() override;

    // Creates the controls and the handle, runs OnInitDialog and shows the dialog modally;
    // returns what EndDialog was given (IDCANCEL when closed otherwise, or when a quit ends
    // the loop or is pending already: then nothing is shown).
    int DoModal();
    // Creates the dialog without showing it (a modeless dialog); `owner` is the window
    // whose handle it reports to, or none. False when it exists already.
    bool Create();
    // Destroys the controls and the handle (its timers stop); the object stays and can be
    // created again.
    bool DestroyWindow();
    bool IsWindow() const { return m_created; }
    // Whether DoModal's loop runs.
    bool IsInModalLoop() const { return m_inModal; }
    // Showing waits while the dialogs are aside for a box of the frame (DialogsAside.h). A
    // dialog without a parent is shown as the program's frame's (StandOverOwner).
    void setVisible(bool visible) override;
    HWND GetSafeHwnd() const;
    void EndDialog(int result);

    // Runs DoDataExchange: true reads the controls into the members, false the opposite.
    bool UpdateData(bool saveAndValidate = true);

    QWidget* GetDlgItem(int id) const;
    void SetDlgItemText(int id, const char* gbk);
    std::string GetDlgItemText(int id) const;
    void SetWindowText(const char* gbk);
    std::string GetWindowText() const;
    void ShowWindow(int command);
    // Repaints the client rectangle (client coordinates), or all of it.
    void InvalidateRect(const QRect& clientRect);
    void Invalidate();

    UINT_PTR SetTimer(UINT_PTR id, UINT elapseMs);
    BOOL KillTimer(UINT_PTR id);
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

    // Registers the handler of a command (a button's click, or WM_COMMAND posted to the
    // handle). IDOK and IDCANCEL go to OnOK and OnCancel unless a handler is registered.
    void OnCommand(int id, std::function<void()> handler);
    // Sends a command as a button click does.
    void SendCommand(int id);

    // The client area (below the caption band) in widget coordinates.
    QRect ClientRect() const;

protected:
    virtual bool OnInitDialog();
    virtual void DoDataExchange(CDataExchange* pDX);
    virtual void OnOK();
    virtual void OnCancel();
    virtual void OnTimer(UINT_PTR id);
    // Draws over the dialog's body; the painter's origin is the client area's.
    virtual void OnPaint(QPainter& painter);
    // Every message sent or posted to the handle. The default turns WM_TIMER into OnTimer
    // and WM_COMMAND into the command's handler.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);

    void paintEvent(QPaintEvent* event) override;
    void accept() override;
    void reject() override;
    void closeEvent(QCloseEvent* event) override;
    // Shown ready for typing: unless the keyboard is in a box to type in already (the
    // dialog's code put it there, or the user left it there), the first box to type in, in
    // tab order, gets it. A dialog coming back from aside keeps what it had.
    void showEvent(QShowEvent* event) override;
    // Return presses the button ReturnButton names (the one Tab marked, else the default),
    // as the buttons show it; Escape cancels.
    void keyPressEvent(QKeyEvent* event) override;
    // The dialog moves when dragged by its body too (presses its controls pass on included),
    // as by its caption band (WindowDrag.h).
    void MoveByBody();
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

    DlgTemplate m_template;

private:
    class Handle;
    friend class Handle;
    void BuildControls();
    void DestroyControls();
    // A dialog without a parent belongs to the program's frame, as an ownerless dialog
    // belongs to the main window: the window manager keeps it above the frame (a click on
    // the frame does not bury it) and shows it with the frame.
    void StandOverOwner();

    std::unique_ptr<Handle> m_handle;
    std::map<int, QWidget*> m_controls;
    std::map<int, std::function<void()>> m_commands;
    QWidget* m_caption = nullptr;
    QWidget* m_client = nullptr;
    bool m_created = false;
    bool m_inModal = false;
    bool m_ended = false;  // EndDialog ended the modal loop
    std::unique_ptr<CWindowDrag> m_bodyDrag;  // set by MoveByBody
};

// Binds the control of `id` to a member pointer (null when the control is missing or of
// another kind).
template <typename Control>
void DDX_Control(CDataExchange* pDX, int id, Control*& control)
{
    if (!pDX->m_bSaveAndValidate || control == nullptr)
        control = dynamic_cast<Control*>(pDX->m_pDlgWnd->GetDlgItem(id));
}

// A control's text and a member (GBK).
void DDX_Text(CDataExchange* pDX, int id, std::string& value);
// A control's text as a number; a text that is no number fails the exchange with a message.
void DDX_Text(CDataExchange* pDX, int id, int& value);
// A check box or radio button: 1 checked, 0 not.
void DDX_Check(CDataExchange* pDX, int id, int& value);
// Fails the exchange when the text is longer than `maxBytes` bytes.
void DDV_MaxChars(CDataExchange* pDX, const std::string& value, int maxBytes);

}  // namespace Kavrel
