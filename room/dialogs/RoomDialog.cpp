/*
 * Shared helpers of the room's dialogs: menu styling from COLORREF colours, a tracing switch read
 * from the environment, and tooltips for input limits. A CRoomDialog keeps at most one notice: the
 * previous one is withdrawn before a new one is shown, and again on destruction. MakeInput trims
 * text that goes over the limit as it is typed. SendableText turns an input's text into program
 * text through TypedProgramText, or shows the refusal as a notice. While tracing is on, control
 * rectangles are logged shortly after each show.
 */
#include "room/dialogs/RoomDialog.h"

#include <QAbstractButton>
#include <QMenu>
#include <QTextCursor>
#include <QTimer>
#include <QToolTip>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/WireRecord.h"
#include "platform/kavrel/DialogsAside.h"
#include "platform/kavrel/KavrelText.h"
#include "platform/kavrel/SkinAttribute.h"
#include "platform/skarn/Logger.h"

void StyleRoomMenu(QMenu& menu, std::uint32_t left, std::uint32_t selected)
{
    // The selected colour fills both %2 slots, background and border, so the selected item's
    // border matches its fill.
    const QString selectedName = Kavrel::ToQColor(selected).name();
    menu.setStyleSheet(QString("QMenu { border-left: 3px solid %1; } "
                               "QMenu::item:selected { background: %2; border: 1px solid %2; color: white; } "
                               "QMenu::item:disabled { color: %3; }")
                           .arg(Kavrel::ToQColor(left).name(), selectedName,
                                Kavrel::ToQColor(Kavrel::SkinAttribute().m_crDisabledText).name()));
}

bool TracingPlaces()
{
    // The static local reads the environment once, on the first call, and later changes are
    // ignored; only the exact value "1" turns tracing on.
    static const bool tracing = [] {
        const char* value = std::getenv("TARNWICK_UI_TRACE");
        return value != nullptr && std::strcmp(value, "1") == 0;
    }();
    return tracing;
}

void ShowInputLimit(QWidget& input, int limit, InputLimit unit)
{
    char text[96];
    // Example: a limit of 31 gives "31 letters or 15 Chinese characters", since the division is
    // integer.
    if (unit == InputLimit::Bytes)
        std::snprintf(text, sizeof text, "最多可输入 %d 个字母或 %d 个汉字", limit, limit / 2);
    else
        std::snprintf(text, sizeof text, "最多可输入 %d 个字", limit);
    QToolTip::showText(input.mapToGlobal(QPoint(0, input.height())), Kavrel::FromGbk(text), &input);
    Skarn::Logger::Instance().LogFormat("UI: input limit %d", limit);
}

namespace {

// The length of an input's text in the unit of its limit.
std::size_t InputLength(const QTextEdit& edit, InputLimit unit)
{
    const QString text = edit.toPlainText();
    // Bytes counts the text converted to program text; Characters counts UTF-16 units, so a
    // character above U+FFFF counts as 2.
    return unit == InputLimit::Bytes ? Kavrel::ToGbk(text).size() : static_cast<std::size_t>(text.size());
}

}  // namespace

CRoomDialog::CRoomDialog(Kavrel::DlgTemplate dialogTemplate, const char* traceName, QWidget* parent)
    : CSkinDialogEx(std::move(dialogTemplate), parent), m_traceName(traceName)
{
    MoveByBody();
}

CRoomDialog::~CRoomDialog()
{
    // A notice still showing is withdrawn, because its closing handler refers to this dialog.
    if (m_notice != 0)
        Kavrel::WithdrawMessageBox(m_notice);
}

bool CRoomDialog::IsChecked(int id) const
{
    // dynamic_cast makes an id of a control that is not a button read as unchecked, the same as a
    // missing id.
    const auto* button = Item<QAbstractButton>(id);
    return button != nullptr && button->isChecked();
}

void CRoomDialog::SetCheck(int id, bool checked)
{
    if (auto* button = Item<QAbstractButton>(id))
        button->setChecked(checked);
}

void CRoomDialog::EnableItem(int id, bool enable)
{
    if (QWidget* item = GetDlgItem(id))
        item->setEnabled(enable);
}

bool CRoomDialog::IsItemEnabled(int id) const
{
    const QWidget* item = GetDlgItem(id);
    return item != nullptr && item->isEnabled();
}

void CRoomDialog::FocusItem(int id)
{
    if (QWidget* item = GetDlgItem(id))
        item->setFocus();
}

void CRoomDialog::PlaceItem(int id, int x, int y, int width, int height)
{
    if (QWidget* item = GetDlgItem(id))
        item->setGeometry(x, y, width, height);
}

void CRoomDialog::ShowAndRaise()
{
    ShowWindow(Kavrel::SW_SHOW);
    raise();
    activateWindow();
}

unsigned ShowRoomNotice(const char* gbkText, unsigned seconds, QWidget* parent, std::function<void()> onClosed,
                        const std::string& key)
{
    Kavrel::tagMesssageBox box;
    box.bAutoClose = true;
    box.uSeconds = seconds;
    box.uStyle = Kavrel::MB_ICONINFORMATION;
    CopyWireText(box.szText, gbkText, std::strlen(gbkText));
    CopyWireText(box.szTitle, "提示信息", std::strlen("提示信息"));
    Skarn::Logger::Instance().LogFormat("UI: notice %s", box.szText);
    return Kavrel::AskMessageBox(
        box,
        [onClosed = std::move(onClosed)](int) {
            Skarn::Logger::Instance().LogFormat("UI: notice closed");
            onClosed();
        },
        parent, key);
}

void CRoomDialog::ShowNotice(const char* gbkText)
{
    // Only the latest notice is kept; it closes itself after 3 seconds and takes the dialog as
    // parent only once its window exists.
    if (m_notice != 0)
        Kavrel::WithdrawMessageBox(m_notice);
    // The handler clears the id so that the destructor and the next notice do not withdraw a box
    // that has already gone.
    m_notice = ShowRoomNotice(gbkText, 3, IsWindow() ? this : nullptr, [this] { m_notice = 0; });
}

void CRoomDialog::MakeInput(int id, int limit, InputLimit unit)
{
    auto* edit = Item<Kavrel::CSkinRichEdit>(id);
    if (edit == nullptr)
        return;
    edit->setReadOnly(false);
    edit->setAcceptRichText(false);  // pasted text comes in plain
    edit->setTextInteractionFlags(Qt::TextEditorInteraction);
    // A limit of 0 or below still makes the control editable, but nothing is trimmed.
    if (limit <= 0)
        return;
    QObject::connect(edit, &QTextEdit::textChanged, edit, [edit, limit, unit] {
        // Example, Bytes with a limit of 10: "abcdefgh" followed by two pasted Chinese characters
        // is 12 bytes, so deleting the character before the cursor once leaves 10.
        const auto most = static_cast<std::size_t>(limit);
        if (InputLength(*edit, unit) <= most)
            return;
        // What was just typed or pasted goes: the characters before the cursor.
        QTextCursor cursor = edit->textCursor();
        // Without the blocker, each deletion would emit textChanged again and re-enter this
        // handler.
        const QSignalBlocker quiet(edit);
        // The empty check ends the loop even if the limit can never be met.
        while (InputLength(*edit, unit) > most && !edit->document()->isEmpty()) {
            // When the cursor is at the start, the characters after it go instead.
            if (cursor.atStart())
                cursor.deleteChar();
            else
                cursor.deletePreviousChar();
        }
        edit->setTextCursor(cursor);
        ShowInputLimit(*edit, limit, unit);
    });
}

void CRoomDialog::LimitInput(int id, int limitBytes)
{
    auto* edit = Item<Kavrel::CSkinEdit>(id);
    if (edit == nullptr)
        return;
    // Trimming here is left to the edit itself; only the notice is supplied.
    edit->LimitText(limitBytes);
    edit->onLimit = [edit, limitBytes] { ShowInputLimit(*edit, limitBytes); };
}

std::optional<std::string> TypedProgramText(const QString& typed, std::string& refusal)
{
    const QString beyond = Kavrel::FirstCharacterBeyondGbk(typed);
    if (beyond.isEmpty())
        return Kavrel::ToGbk(typed);
    // The character itself cannot be shown in program text: its code point is.
    char notice[128];
    std::snprintf(notice, sizeof notice, "消息中有无法发送的字符（U+%04X），请删去后再试！",
                  static_cast<unsigned>(beyond.toUcs4().value(0)));
    refusal = notice;
    return std::nullopt;
}

std::optional<std::string> CRoomDialog::SendableText(int id)
{
    QString typed;
    // The rich edit is tried first; if the control is neither kind, typed stays empty.
    if (const auto* rich = Item<Kavrel::CSkinRichEdit>(id))
        typed = rich->toPlainText();
    else if (const auto* edit = Item<Kavrel::CSkinEdit>(id))
        typed = edit->text();
    std::string refusal;
    std::optional<std::string> text = TypedProgramText(typed, refusal);
    if (!text)
        ShowNotice(refusal.c_str());
    return text;
}

QRect CRoomDialog::ScreenRect(const QWidget& widget) { return QRect(widget.mapToGlobal(QPoint(0, 0)), widget.size()); }

std::vector<std::pair<int, QRect>> CRoomDialog::TracedPlaces() const
{
    std::vector<std::pair<int, QRect>> places;
    // Only controls listed in the template and visible are reported; subclasses override this to
    // add others.
    for (const Kavrel::DlgItem& item : m_template.items)
        if (const QWidget* control = GetDlgItem(item.id); control != nullptr && control->isVisible())
            places.emplace_back(item.id, ScreenRect(*control));
    return places;
}

void CRoomDialog::TracePlaces() const
{
    if (!TracingPlaces() || !isVisible())
        return;
    for (const auto& [id, place] : TracedPlaces())
        Skarn::Logger::Instance().LogFormat("UI: place %s.%d %d %d %d %d", m_traceName, id, place.left(), place.top(),
                                            place.right() + 1, place.bottom() + 1);
}

void CRoomDialog::showEvent(QShowEvent* event)
{
    CSkinDialogEx::showEvent(event);
    // MovingDialogsAside tells a dialog brought back after being set aside from one newly shown,
    // and likewise aside from closed on hide.
    Skarn::Logger::Instance().LogFormat("UI: dialog %s %s", m_traceName, Kavrel::MovingDialogsAside() ? "back" : "shown");
    // Once the window is laid out and placed.
    if (TracingPlaces())
        QTimer::singleShot(100, this, [this] { TracePlaces(); });
}

void CRoomDialog::hideEvent(QHideEvent* event)
{
    CSkinDialogEx::hideEvent(event);
    Skarn::Logger::Instance().LogFormat("UI: dialog %s %s", m_traceName, Kavrel::MovingDialogsAside() ? "aside" : "closed");
}
