/*
 * Builds frameless Qt dialogs from a template of controls sized in dialog units, with an optional
 * caption band and a message-layer handle that carries timers, posted messages and WM_COMMAND.
 * Create, or DoModal which calls it, makes the handle, builds the controls, runs OnInitDialog,
 * orders the tab stops and centres the dialog; DestroyWindow undoes this so the same object can be
 * created again. Clicks of push buttons, the caption's close button, Enter, Escape, the window
 * manager's close and posted WM_COMMAND all reach SendCommand, where a registered handler wins
 * over the OnOK/OnCancel defaults. The DDX helpers move values between members and controls
 * through GetDlgItemText and SetDlgItemText, and each one does nothing once the exchange has
 * failed.
 */
#include "platform/kavrel/SkinDialog.h"

#include "platform/kavrel/DialogsAside.h"
#include "platform/kavrel/KavrelText.h"
#include "platform/kavrel/MessageBox.h"
#include "platform/kavrel/SkinAttribute.h"
#include "platform/kavrel/WindowDrag.h"
#include "platform/win32/MessageQueue.h"
#include "platform/win32/ReadingOrder.h"
#include "platform/win32/Window.h"
#include "platform/win32/widgets/FrameWidget.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPainter>
#include <QRadioButton>
#include <QScreen>
#include <QStyleOption>
#include <QTextEdit>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace Kavrel {

// The dialog's window of the message layer: its messages go to the dialog.
class CSkinDialogEx::Handle final : public win32::CWindow {
public:
    explicit Handle(CSkinDialogEx* dialog) : m_dialog(dialog) {}
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // Every message the message layer delivers to this window goes through the dialog's
        // virtual WindowProc, so a derived dialog can override it.
        return m_dialog->WindowProc(message, wParam, lParam);
    }

private:
    // Not owned; the dialog's destructor resets the handle before anything else, so this pointer
    // cannot outlive the dialog.
    CSkinDialogEx* m_dialog;
};

namespace {

// The caption band: the title, a close button, and dragging the dialog by it.
class CaptionBar final : public QWidget {
public:
    CaptionBar(QWidget* parent, const QString& title, std::function<void()> onClose) : QWidget(parent)
    {
        // The object names are what the skin's style sheet selects on, so renaming them drops the
        // caption's styling.
        setObjectName(QStringLiteral("KavrelCaption"));
        setAttribute(Qt::WA_StyledBackground);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(10, 0, 4, 0);
        m_title = new QLabel(title, this);
        m_title->setObjectName(QStringLiteral("KavrelCaptionTitle"));
        layout->addWidget(m_title, 1);
        auto* close = new CSkinButton(this);
        close->setObjectName(QStringLiteral("KavrelClose"));
        close->setFixedSize(20, 20);
        close->setFocusPolicy(Qt::NoFocus);
        close->setToolTip(FromGbk("关闭"));
        // The skin's close image is used when it names one; otherwise the button shows a
        // multiplication sign as its glyph.
        if (!SkinAttribute().m_strCloseImage.empty())
            close->SetButtonImage(QImage(QString::fromStdString(SkinAttribute().m_strCloseImage)));
        else
            close->setText(QStringLiteral("\u00D7"));
        // The close button does not close the window itself; the dialog's callback decides, which
        // BuildControls wires to the IDCANCEL command.
        QObject::connect(close, &QPushButton::clicked, this, [onClose] { onClose(); });
        layout->addWidget(close);
    }
    void SetTitle(const QString& title) { m_title->setText(title); }

protected:
    // Dragging the band moves the whole dialog through CWindowDrag, since the dialog is frameless
    // and has no system title bar.
    void mousePressEvent(QMouseEvent* event) override { m_drag.Press(*this, *event); }
    void mouseMoveEvent(QMouseEvent* event) override { m_drag.Move(*this, *event); }
    void mouseReleaseEvent(QMouseEvent*) override { m_drag.Release(); }

private:
    QLabel* m_title;
    CWindowDrag m_drag;
};

QWidget* MakeControl(const DlgItem& item, QWidget* parent)
{
    const QString text = FromGbk(item.text != nullptr ? item.text : "");
    // A template item with its own factory keeps its class; the template text is applied only when
    // the made widget is a button, line edit or label.
    if (item.create != nullptr) {
        QWidget* control = item.create(parent);
        if (auto* button = dynamic_cast<QAbstractButton*>(control))
            button->setText(text);
        else if (auto* edit = dynamic_cast<QLineEdit*>(control))
            edit->setText(text);
        else if (auto* label = dynamic_cast<QLabel*>(control))
            label->setText(text);
        return control;
    }
    // Each kind maps to one widget class; only Button and DefButton share a case, and DefButton
    // differs only in default and auto-default.
    switch (item.kind) {
    case ControlKind::Static: {
        auto* label = new QLabel(text, parent);
        label->setWordWrap(true);
        return label;
    }
    case ControlKind::Button:
    case ControlKind::DefButton: {
        auto* button = new CSkinButton(parent);
        button->setText(text);
        button->setDefault(item.kind == ControlKind::DefButton);
        button->setAutoDefault(item.kind == ControlKind::DefButton);
        return button;
    }
    case ControlKind::CheckBox:
        return new QCheckBox(text, parent);
    case ControlKind::Radio:
        return new QRadioButton(text, parent);
    case ControlKind::Edit:
    case ControlKind::PasswordEdit: {
        auto* edit = new CSkinEdit(parent, item.kind == ControlKind::PasswordEdit);
        edit->setText(text);
        return edit;
    }
    case ControlKind::RichEdit: {
        auto* edit = new CSkinRichEdit(parent);
        edit->setPlainText(text);
        return edit;
    }
    case ControlKind::ListCtrl:
        return new CSkinListCtrl(parent);
    case ControlKind::ComboBox:
        return new CSkinComboBox(parent);
    case ControlKind::Picture:
        return new CSkinPicture(parent);
    case ControlKind::HyperLink: {
        auto* link = new CSkinHyperLink(parent);
        link->setText(text);
        return link;
    }
    case ControlKind::GroupBox:
        return new QGroupBox(text, parent);
    case ControlKind::TabCtrl:
        return new CSkinTabCtrl(parent);
    }
    // Reached only for a kind value outside the enum; BuildControls then skips the item.
    return nullptr;
}

// The controls that take the keyboard by Tab, below `dialog`: not the parts of a control
// (a combo box's edit, a list's viewport) nor widgets that hand the keyboard to another.
std::vector<QWidget*> TabStops(QWidget* dialog)
{
    std::vector<QWidget*> stops;
    for (QWidget* widget : dialog->findChildren<QWidget*>()) {
        // Widgets without Tab focus, separate windows and widgets that forward focus to a proxy
        // are never stops.
        if ((widget->focusPolicy() & Qt::TabFocus) == 0 || widget->isWindow() || widget->focusProxy() != nullptr)
            continue;
        bool part = false;
        // Walks every ancestor up to the dialog; one combo box, spin box or scroll area above
        // makes the widget part of that control, so only the outer control is a stop.
        for (QWidget* up = widget->parentWidget(); up != nullptr && up != dialog; up = up->parentWidget())
            part = part || qobject_cast<QComboBox*>(up) != nullptr || qobject_cast<QAbstractSpinBox*>(up) != nullptr ||
                   qobject_cast<QAbstractScrollArea*>(up) != nullptr;
        if (!part)
            stops.push_back(widget);
    }
    return stops;
}

// A box to type in: an edit box, a spin box or a combo box that takes typing.
bool IsTypingField(const QWidget* widget)
{
    // A read-only edit, text box or spin box is not a typing field, and a combo box counts only
    // when it is editable.
    if (const auto* line = qobject_cast<const QLineEdit*>(widget))
        return !line->isReadOnly();
    if (const auto* text = qobject_cast<const QTextEdit*>(widget))
        return !text->isReadOnly();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget))
        return !plain->isReadOnly();
    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(widget))
        return !spin->isReadOnly();
    if (const auto* combo = qobject_cast<const QComboBox*>(widget))
        return combo->isEditable();
    return false;
}

// The frame a dialog made without a parent belongs to, as a window without an owner belongs
// to the program's main window: the program's frame that shows (the active one, should
// several show), or none.
QWidget* OwnerFrame()
{
    QWidget* shown = nullptr;
    // Returns the first active visible frame at once; otherwise the first visible one met in
    // top-level order, or null when no frame shows.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (dynamic_cast<win32::FrameWidget*>(window) == nullptr || !window->isVisible())
            continue;
        if (window->isActiveWindow())
            return window;
        if (shown == nullptr)
            shown = window;
    }
    return shown;
}

}  // namespace

void OrderTabStops(QWidget* dialog)
{
    std::vector<QWidget*> stops = TabStops(dialog);
    // A multi-line box passes Tab on too, as a dialog's boxes do; it types no tab character.
    for (QWidget* stop : stops) {
        // Without this, Tab inside a multi-line box would insert a tab character and trap the
        // keyboard there.
        if (auto* text = qobject_cast<QTextEdit*>(stop))
            text->setTabChangesFocus(true);
        else if (auto* plain = qobject_cast<QPlainTextEdit*>(stop))
            plain->setTabChangesFocus(true);
    }
    struct Place {
        QWidget* widget;
        QRect rect;
    };
    std::vector<Place> places;
    for (QWidget* stop : stops)
        places.push_back({stop, QRect(stop->mapTo(dialog, QPoint(0, 0)), stop->size())});
    // The sort key is the control's top, bottom and left edge; SortReadingOrder groups boxes into
    // rows by their vertical extent and orders each row by left edge.
    win32::SortReadingOrder(places, [](const Place& place) {
        return win32::ReadingBox{static_cast<double>(place.rect.top()), static_cast<double>(place.rect.top() + place.rect.height()),
                                 static_cast<double>(place.rect.left())};
    });
    // Chains neighbours pairwise: for sorted stops A, B, C it calls setTabOrder(A, B) then (B, C);
    // with zero or one stop nothing changes.
    for (std::size_t i = 1; i < places.size(); ++i)
        QWidget::setTabOrder(places[i - 1].widget, places[i].widget);
}

CSkinDialogEx::CSkinDialogEx(DlgTemplate dialogTemplate, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_template(std::move(dialogTemplate))
{
    EnsureStyleSheet();
    setObjectName(QStringLiteral("KavrelDialog"));
    setAttribute(Qt::WA_StyledBackground);
    // Exposes the caption style as a dynamic property that the style sheet can match with a
    // property selector.
    setProperty("caption", (m_template.style & kDlgCaption) != 0);
    setWindowTitle(FromGbk(m_template.title != nullptr ? m_template.title : ""));
}

CSkinDialogEx::~CSkinDialogEx()
{
    // The handle goes first: nothing reaches a half-destroyed dialog.
    m_handle.reset();
}

HWND CSkinDialogEx::GetSafeHwnd() const { return m_handle ? m_handle->GetSafeHwnd() : nullptr; }

QRect CSkinDialogEx::ClientRect() const { return m_client != nullptr ? m_client->geometry() : rect(); }

void CSkinDialogEx::BuildControls()
{
    const bool caption = (m_template.style & kDlgCaption) != 0;
    const int width = DluToPixelX(m_template.cx);
    const int height = DluToPixelY(m_template.cy);
    const int top = caption ? kCaptionHeight : 0;
    // Example: cx 200 and cy 100 dialog units give 300 by 150 pixels; with a caption the fixed
    // size is 302 by 180, the two extra pixels being the frame on each side.
    setFixedSize(width + 2, height + top + 2);  // and a one-pixel frame
    if (caption)
        m_caption = new CaptionBar(this, windowTitle(), [this] { SendCommand(IDCANCEL); });
    if (m_caption != nullptr)
        m_caption->setGeometry(1, 1, width, kCaptionHeight);
    m_client = new QWidget(this);
    m_client->setObjectName(QStringLiteral("KavrelClient"));
    // Controls are children of the dialog, not of this panel; lowering it keeps it painted beneath
    // them, so it serves as the client's background and geometry.
    m_client->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    m_client->setGeometry(1, 1 + top, width, height);
    m_client->lower();
    for (const DlgItem& item : m_template.items) {
        QWidget* control = MakeControl(item, this);
        if (control == nullptr)
            continue;
        // Template coordinates are client-relative, so each control is shifted past the one-pixel
        // frame and the caption band.
        control->setGeometry(1 + DluToPixelX(item.x), 1 + top + DluToPixelY(item.y), DluToPixelX(item.cx),
                             DluToPixelY(item.cy));
        control->setProperty("kavrelId", item.id);
        // Check boxes and radio buttons toggle without sending a command; every other button sends
        // its id through SendCommand on click.
        if (auto* button = dynamic_cast<QAbstractButton*>(control);
            button != nullptr && item.kind != ControlKind::CheckBox && item.kind != ControlKind::Radio) {
            const int id = item.id;
            connect(button, &QAbstractButton::clicked, this, [this, id] { SendCommand(id); });
        }
        // Lookup for GetDlgItem and the DDX helpers; a later item with the same id replaces the
        // earlier one here.
        m_controls[item.id] = control;
    }
}

void CSkinDialogEx::DestroyControls()
{
    // Deletes the controls first, then the caption and client panel, and resets the pointers so
    // BuildControls can run again on the next Create.
    for (auto& [id, control] : m_controls)
        delete control;
    m_controls.clear();
    delete m_caption;
    m_caption = nullptr;
    delete m_client;
    m_client = nullptr;
}

bool CSkinDialogEx::Create()
{
    if (m_created)
        return false;
    m_handle = std::make_unique<Handle>(this);
    if (!m_handle->Create())
        m_handle.reset();  // no message layer: the dialog works without timers and posts
    // Controls exist and m_created is set before OnInitDialog, so its DDX_Control calls find them;
    // tab order comes after, covering any controls OnInitDialog added.
    BuildControls();
    m_created = true;
    OnInitDialog();
    OrderTabStops(this);
    if ((m_template.style & kDlgNoCenter) == 0) {
        const QWidget* over = parentWidget() != nullptr ? parentWidget()->window() : OwnerFrame();
        // Centres over the parent's window, else the owner frame, else the primary screen's
        // available area, else a fixed 1024 by 768 area.
        QRect area = over != nullptr ? over->geometry()
                     : QApplication::primaryScreen() != nullptr ? QApplication::primaryScreen()->availableGeometry()
                                                                 : QRect(0, 0, 1024, 768);
        // Example: area (0,0,1024,768) has centre (511,383); a 302 by 180 dialog has rect centre
        // (150,89), so it moves to (361,294).
        move(area.center() - rect().center());
    }
    return true;
}

bool CSkinDialogEx::DestroyWindow()
{
    if (!m_created)
        return false;
    // Hidden first so nothing shows while the handle and controls go away; the handle goes before
    // the controls so no timer or posted message arrives mid-teardown.
    hide();
    if (m_handle)
        m_handle->DestroyWindow();
    m_handle.reset();
    DestroyControls();
    m_created = false;
    return true;
}

void CSkinDialogEx::setVisible(bool visible)
{
    if (visible)
        StandOverOwner();
    // When HoldAside holds the request, the base setVisible is skipped and the dialog's visibility
    // stays as it was.
    if (!HoldAside(*this, visible))
        QDialog::setVisible(visible);
}

void CSkinDialogEx::StandOverOwner()
{
    // Only parentless dialogs need this; one with a parent already has its parent's window as
    // transient parent.
    if (parentWidget() != nullptr)
        return;  // Qt makes it transient for its parent's window
    QWidget* frame = OwnerFrame();
    if (frame == nullptr || frame->windowHandle() == nullptr)
        return;
    // Forces the native window to exist so windowHandle() is non-null and the transient parent is
    // set before the window is mapped.
    winId();  // the dialog's window, told whom it belongs to before the window manager sees it
    if (QWindow* window = windowHandle(); window != nullptr && window->transientParent() != frame->windowHandle())
        window->setTransientParent(frame->windowHandle());
}

int CSkinDialogEx::DoModal()
{
    // The program is ending: a loop of its own would only hold the end up.
    if (const auto* queue = win32::CMessageQueue::Current(); queue != nullptr && queue->IsQuitPending())
        return IDCANCEL;
    // Creates the dialog only when it is not created yet; a dialog made modeless with Create is
    // run modally as it stands.
    if (!m_created && !Create())
        return IDCANCEL;
    m_inModal = true;
    m_ended = false;
    const int result = exec();
    m_inModal = false;
    // The dialog is destroyed after every modal run, so the next DoModal rebuilds the controls and
    // runs OnInitDialog again.
    DestroyWindow();
    // A loop that ended without EndDialog (a quit) answers as a closed dialog does.
    return m_ended ? result : IDCANCEL;
}

void CSkinDialogEx::EndDialog(int result)
{
    m_ended = true;
    // In a modal loop done() ends exec; a modeless dialog is only hidden and stays created.
    if (m_inModal)
        done(result);
    else
        hide();
    setResult(result);
}

bool CSkinDialogEx::UpdateData(bool saveAndValidate)
{
    // The exchange records the direction and the first failure; DoDataExchange's DDX calls read
    // and write it in order.
    CDataExchange exchange(this, saveAndValidate);
    DoDataExchange(&exchange);
    return !exchange.m_bFailed;
}

QWidget* CSkinDialogEx::GetDlgItem(int id) const
{
    auto it = m_controls.find(id);
    return it != m_controls.end() ? it->second : nullptr;
}

void CSkinDialogEx::SetDlgItemText(int id, const char* gbk)
{
    QWidget* control = GetDlgItem(id);
    const QString text = FromGbk(gbk != nullptr ? gbk : "");
    // The casts are tried in order, so a widget derived from several of these classes takes the
    // first match; an unknown id gives null and changes nothing.
    if (auto* edit = dynamic_cast<QLineEdit*>(control))
        edit->setText(text);
    else if (auto* rich = dynamic_cast<QTextEdit*>(control))
        rich->setPlainText(text);
    else if (auto* label = dynamic_cast<QLabel*>(control))
        label->setText(text);
    else if (auto* button = dynamic_cast<QAbstractButton*>(control))
        button->setText(text);
    else if (auto* group = dynamic_cast<QGroupBox*>(control))
        group->setTitle(text);
}

std::string CSkinDialogEx::GetDlgItemText(int id) const
{
    QWidget* control = GetDlgItem(id);
    if (auto* edit = dynamic_cast<QLineEdit*>(control))
        return ToGbk(edit->text());
    if (auto* rich = dynamic_cast<QTextEdit*>(control))
        return ToGbk(rich->toPlainText());
    if (auto* label = dynamic_cast<QLabel*>(control))
        return ToGbk(label->text());
    if (auto* button = dynamic_cast<QAbstractButton*>(control))
        return ToGbk(button->text());
    // A combo box reports its current text, while a group box's title is not read, so the two text
    // accessors are not symmetric.
    if (auto* combo = dynamic_cast<QComboBox*>(control))
        return ToGbk(combo->currentText());
    return {};
}

void CSkinDialogEx::SetWindowText(const char* gbk)
{
    setWindowTitle(FromGbk(gbk != nullptr ? gbk : ""));
    // The caption band keeps its own label, so it must be told the new title; without a caption
    // band only the window title changes.
    if (auto* caption = dynamic_cast<CaptionBar*>(m_caption))
        caption->SetTitle(windowTitle());
}

std::string CSkinDialogEx::GetWindowText() const { return ToGbk(windowTitle()); }

void CSkinDialogEx::ShowWindow(int command)
{
    // SW_HIDE hides; every other command shows the dialog and raises it above its siblings.
    if (command == SW_HIDE) {
        hide();
    } else {
        show();
        raise();
    }
}

// Shifts client coordinates to widget coordinates: with a caption the client starts at (1,29), so
// (0,0,10,10) repaints (1,29,10,10).
void CSkinDialogEx::InvalidateRect(const QRect& clientRect) { update(clientRect.translated(ClientRect().topLeft())); }

void CSkinDialogEx::Invalidate() { update(); }

// Without a handle no timer runs and 0 is returned, as a failed SetTimer does.
UINT_PTR CSkinDialogEx::SetTimer(UINT_PTR id, UINT elapseMs) { return m_handle ? m_handle->SetTimer(id, elapseMs) : 0; }

BOOL CSkinDialogEx::KillTimer(UINT_PTR id) { return m_handle ? m_handle->KillTimer(id) : FALSE; }

BOOL CSkinDialogEx::PostMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return m_handle ? m_handle->PostMessage(message, wParam, lParam) : FALSE;
}

void CSkinDialogEx::OnCommand(int id, std::function<void()> handler) { m_commands[id] = std::move(handler); }

void CSkinDialogEx::SendCommand(int id)
{
    auto it = m_commands.find(id);
    // A registered but empty handler is passed over, so IDOK and IDCANCEL fall back to OnOK and
    // OnCancel; any other unhandled id is ignored.
    if (it != m_commands.end() && it->second) {
        it->second();
        return;
    }
    if (id == IDOK)
        OnOK();
    else if (id == IDCANCEL)
        OnCancel();
}

bool CSkinDialogEx::OnInitDialog()
{
    // Pushes the members into the controls and binds DDX_Control pointers, since CDataExchange
    // built with false does not save.
    UpdateData(false);
    return true;
}

void CSkinDialogEx::DoDataExchange(CDataExchange*) {}

void CSkinDialogEx::OnOK()
{
    // The dialog ends only when every value validated; a failed DDX has already shown its message
    // box and the dialog stays open.
    if (UpdateData(true))
        EndDialog(IDOK);
}

void CSkinDialogEx::OnCancel() { EndDialog(IDCANCEL); }

void CSkinDialogEx::OnTimer(UINT_PTR) {}

void CSkinDialogEx::OnPaint(QPainter&) {}

LRESULT CSkinDialogEx::WindowProc(UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_TIMER:
        OnTimer(wParam);
        return 0;
    case WM_COMMAND:
        // The command id is the low 16 bits of wParam; the high bits are dropped.
        SendCommand(static_cast<int>(wParam & 0xFFFF));
        return 0;
    default:
        // Every other message is accepted and ignored with 0.
        return 0;
    }
}

void CSkinDialogEx::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    // Drawing PE_Widget is what paints a QWidget subclass's style-sheet background and border;
    // without it the skin's body would not show.
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    // OnPaint works in client coordinates and cannot draw over the caption band or the frame.
    painter.translate(ClientRect().topLeft());
    painter.setClipRect(QRect(QPoint(0, 0), ClientRect().size()));
    OnPaint(painter);
}

// Enter and Escape (and the window manager's close) come here as the commands they are.
void CSkinDialogEx::accept() { SendCommand(IDOK); }

// Escape, and the base dialog's other rejection paths, come through here, so a registered IDCANCEL
// handler can refuse to close.
void CSkinDialogEx::reject() { SendCommand(IDCANCEL); }

void CSkinDialogEx::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A dialog returning from aside keeps whatever focus it had.
    if (MovingDialogsAside())
        return;
    const QWidget* focus = focusWidget();
    if (focus != nullptr && IsTypingField(focus) && focus->isVisibleTo(this) && focus->isEnabled())
        return;
    // Walks the focus chain once around from the dialog and stops at the first enabled, visible
    // typing field that takes Tab focus; with none, focus stays as the base class left it.
    for (QWidget* next = nextInFocusChain(); next != nullptr && next != this; next = next->nextInFocusChain()) {
        if (IsTypingField(next) && next->isVisibleTo(this) && next->isEnabled() && (next->focusPolicy() & Qt::TabFocus) != 0) {
            next->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

// Once set, the body drag stays for the dialog's lifetime and all press, move and release events
// on the body go to it instead of the base class.
void CSkinDialogEx::MoveByBody() { m_bodyDrag = std::make_unique<CWindowDrag>(); }

void CSkinDialogEx::mousePressEvent(QMouseEvent* event)
{
    if (m_bodyDrag)
        m_bodyDrag->Press(*this, *event);
    else
        QDialog::mousePressEvent(event);
}

void CSkinDialogEx::mouseMoveEvent(QMouseEvent* event)
{
    if (m_bodyDrag)
        m_bodyDrag->Move(*this, *event);
    else
        QDialog::mouseMoveEvent(event);
}

void CSkinDialogEx::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_bodyDrag)
        m_bodyDrag->Release();
    else
        QDialog::mouseReleaseEvent(event);
}

void CSkinDialogEx::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Enter with no modifier, or only the keypad flag, is always consumed, even when ReturnButton
    // finds no button; Enter with other modifiers goes to the base class.
    if (enter && (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier)) {
        if (QPushButton* button = ReturnButton(this))
            button->click();
        return;
    }
    // Escape reaches the base class here, which calls reject and so sends IDCANCEL.
    QDialog::keyPressEvent(event);
}

void CSkinDialogEx::closeEvent(QCloseEvent* event)
{
    // The close is ignored so the window stays; the IDCANCEL command decides whether the dialog
    // ends.
    event->ignore();
    SendCommand(IDCANCEL);
}

// ---- data exchange ----

void DDX_Text(CDataExchange* pDX, int id, std::string& value)
{
    // Every DDX and DDV helper returns at once after an earlier failure, so only the first invalid
    // field shows a message.
    if (pDX->m_bFailed)
        return;
    if (pDX->m_bSaveAndValidate)
        value = pDX->m_pDlgWnd->GetDlgItemText(id);
    else
        pDX->m_pDlgWnd->SetDlgItemText(id, value.c_str());
}

void DDX_Text(CDataExchange* pDX, int id, int& value)
{
    if (pDX->m_bFailed)
        return;
    if (!pDX->m_bSaveAndValidate) {
        pDX->m_pDlgWnd->SetDlgItemText(id, std::to_string(value).c_str());
        return;
    }
    const std::string text = pDX->m_pDlgWnd->GetDlgItemText(id);
    char* end = nullptr;
    const long number = std::strtol(text.c_str(), &end, 10);
    // strtol skips leading whitespace itself; trailing spaces and tabs are skipped here so " 42 "
    // parses as 42.
    while (end != nullptr && (*end == ' ' || *end == '\t'))
        ++end;
    // Fails on empty text, trailing characters such as "12a", text with no digits such as "abc"
    // (end stays at 'a'), or a value outside 32-bit int range.
    if (text.empty() || end == nullptr || *end != '\0' || number < INT32_MIN || number > INT32_MAX) {
        ShowMessageBox("请输入一个整数。", MB_ICONINFORMATION, 0, pDX->m_pDlgWnd);
        pDX->Fail();
        return;
    }
    value = static_cast<int>(number);
}

void DDX_Check(CDataExchange* pDX, int id, int& value)
{
    if (pDX->m_bFailed)
        return;
    // A missing control or one that is no button leaves the member unchanged in both directions.
    auto* button = dynamic_cast<QAbstractButton*>(pDX->m_pDlgWnd->GetDlgItem(id));
    if (button == nullptr)
        return;
    if (pDX->m_bSaveAndValidate)
        value = button->isChecked() ? 1 : 0;
    else
        button->setChecked(value != 0);
}

void DDV_MaxChars(CDataExchange* pDX, const std::string& value, int maxBytes)
{
    // Checks only when saving, after the matching DDX_Text has read the value.
    if (pDX->m_bFailed || !pDX->m_bSaveAndValidate)
        return;
    // Counts bytes of the GBK text, so a two-byte character counts twice against maxBytes.
    if (static_cast<int>(value.size()) > maxBytes) {
        const std::string text = "输入的内容太长，最多" + std::to_string(maxBytes) + "个字符。";
        ShowMessageBox(text.c_str(), MB_ICONINFORMATION, 0, pDX->m_pDlgWnd);
        pDX->Fail();
    }
}

}  // namespace Kavrel
